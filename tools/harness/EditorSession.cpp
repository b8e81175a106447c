#include "EditorSession.h"

#include "HostParameters.h"
#include "XSession.h"

#include <iostream>

namespace
{
constexpr int dragMotionSteps = 12;
constexpr int dropWaitSlices = 60;
constexpr int dropWindowSize = 200;
constexpr int finalSliceMs = 400;

juce::var point (juce::Point<int> p)
{
    return juce::Array<juce::var> { p.x, p.y };
}

juce::String hex (std::uint32_t argb)
{
    return "#" + juce::String::toHexString (static_cast<int> (argb & 0xffffffu)).paddedLeft ('0', 6);
}

// FNV-1a over the pixels.
std::uint64_t digestOf (const std::vector<std::uint32_t>& pixels)
{
    std::uint64_t digest = 14695981039346656037ull;

    for (const auto pixel : pixels)
    {
        digest ^= pixel;
        digest *= 1099511628211ull;
    }

    return digest;
}

// Keysym names for the modifiers a script names after a click's point.
juce::String modifierKeysym (const juce::String& word)
{
    if (word == "shift")
        return "Shift_L";

    if (word == "ctrl")
        return "Control_L";

    if (word == "alt")
        return "Alt_L";

    return {};
}

// A word that isn't a keysym name of its own is typed a character at a time ("55", "40").
juce::StringArray keysymsOf (const juce::String& word)
{
    static const std::pair<juce::juce_wchar, const char*> named[] = {
        { '.', "period" },
        { '-', "minus" },
        { ' ', "space" },
        { '+', "plus" },
        { ',', "comma" }
    };

    if (word.length() > 1)
        return { word };

    for (const auto& [character, name] : named)
        if (word[0] == character)
            return { name };

    return { word };
}
} // namespace

// Serves the harness's own X connection between steps, so the drop window and the drag source
// answer within a few milliseconds.
class EditorSession::XPump : private juce::Timer
{
public:
    XPump() { startTimer (5); }
    ~XPump() override { stopTimer(); }

private:
    void timerCallback() override { xsession::service(); }
};

EditorSession::EditorSession (std::unique_ptr<juce::AudioPluginInstance>& pluginToEdit, const HostOptions& optionsToUse,
                              juce::AudioBuffer<float> input, const HostAssertions& assertions, std::function<void (int)> onFinished)
    : plugin (pluginToEdit), options (optionsToUse), hostAssertions (assertions), finished (std::move (onFinished)),
      songInput (std::move (input))
{
}

EditorSession::~EditorSession()
{
    stopTimer();
    automation.reset();
    audio.reset();
    editor.reset();
}

juce::String EditorSession::start()
{
    const auto problem = parseEditorScript (juce::File (options.editorScript).loadFileAsString(), steps);

    if (problem.isNotEmpty())
        return options.editorScript + ": " + problem;

    if (! juce::File (options.editorScript).existsAsFile())
        return "no script at " + options.editorScript;

    startMs = juce::Time::getMillisecondCounterHiRes();
    pump = std::make_unique<XPump>();
    xsession::openDropWindow (xsession::screenWidth() - dropWindowSize - windowLeft, windowTop, dropWindowSize, dropWindowSize);

    audio = std::make_unique<EditorAudio> (*plugin, options, std::move (songInput));
    audio->start();

    if (! openEditor())
        return "the plug-in has no editor";

    then (sliceMs, [this]
          { nextStep(); });
    return {};
}

//==============================================================================
void EditorSession::then (int delayMs, std::function<void()> action)
{
    actions.emplace_back (delayMs, std::move (action));

    if (! isTimerRunning())
        startTimer (juce::jmax (1, actions.front().first));
}

void EditorSession::timerCallback()
{
    stopTimer();

    if (actions.empty())
        return;

    auto action = std::move (actions.front().second);
    actions.pop_front();
    action();

    if (! actions.empty())
        startTimer (juce::jmax (1, actions.front().first));
}

void EditorSession::nextStep()
{
    if (currentRecord != nullptr)
    {
        // The host's assertions that failed while the step ran are named in its record too.
        const auto assertions = hostAssertions.getAssertions();

        if (assertions.size() > assertionsSeen)
        {
            juce::StringArray during (assertions);
            during.removeRange (0, assertionsSeen);
            currentRecord->setProperty ("assertions", during);
            assertionsSeen = assertions.size();
        }

        records.add (juce::var (currentRecord.get()));
        currentRecord = nullptr;
    }

    if (nextStepIndex >= steps.size())
    {
        finishSession();
        return;
    }

    const auto step = steps[nextStepIndex++];
    currentRecord = new juce::DynamicObject();
    currentRecord->setProperty ("line", step.line);
    currentRecord->setProperty ("step", step.text());
    currentRecord->setProperty ("ms", juce::roundToInt (juce::Time::getMillisecondCounterHiRes() - startMs));
    runStep (step);

    // The step's own actions run first; the next step is queued behind them.
    then (sliceMs, [this]
          { nextStep(); });
}

void EditorSession::fail (const juce::String& error)
{
    failed = true;

    if (currentRecord != nullptr)
        currentRecord->setProperty ("error", error);
}

void EditorSession::succeed (const juce::var& result)
{
    if (currentRecord != nullptr)
        currentRecord->setProperty ("result", result);
}

bool EditorSession::openEditor()
{
    editor.reset (plugin->createEditorIfNeeded());

    if (editor == nullptr)
        return false;

    // As a host shows a plug-in's window: the view embeds itself once the window is on the
    // desktop; the host's scale goes to the view as its content scale.
    editor->setTopLeftPosition (windowLeft, windowTop);
    editor->addToDesktop (0);
    editor->setVisible (true);

    if (! juce::approximatelyEqual (hostScale, 1.0f))
        editor->setScaleFactor (hostScale);

    return true;
}

bool EditorSession::mapPoint (const juce::StringArray& words, int index, juce::Point<int>& screen)
{
    ScriptPoint p;

    if (editor == nullptr || ! parseScriptPoint (words, index, p))
        return false;

    const auto bounds = editor->getScreenBounds();

    if (p.windowPixels)
    {
        screen = bounds.getTopLeft() + juce::Point<int> (juce::roundToInt (p.x), juce::roundToInt (p.y));
    }
    else
    {
        // The window shows the design whole at the scale that fits, centred.
        const auto k = juce::jmin (bounds.getWidth() / static_cast<double> (options.designWidth),
                                   bounds.getHeight() / static_cast<double> (options.designHeight));
        const auto left = (bounds.getWidth() - k * options.designWidth) / 2.0;
        const auto top = (bounds.getHeight() - k * options.designHeight) / 2.0;
        screen = bounds.getTopLeft() + juce::Point<int> (juce::roundToInt (left + k * p.x), juce::roundToInt (top + k * p.y));
    }

    currentRecord->setProperty ("point", point (screen));
    return true;
}

void EditorSession::queueClick (juce::Point<int> at, int button, int clicks, const juce::StringArray& modifiers)
{
    then (0, [at]
          { xsession::motion (at.x, at.y); });

    for (const auto& modifier : modifiers)
        then (sliceMs, [modifier]
              { xsession::key (modifierKeysym (modifier).toStdString(), true); });

    for (int i = 0; i < clicks; ++i)
    {
        then (sliceMs, [button]
              { xsession::button (button, true); });
        then (sliceMs, [button]
              { xsession::button (button, false); });
    }

    for (const auto& modifier : modifiers)
        then (sliceMs, [modifier]
              { xsession::key (modifierKeysym (modifier).toStdString(), false); });
}

void EditorSession::queueDrag (juce::Point<int> from, juce::Point<int> to, bool toAnotherWindow)
{
    then (0, [from]
          { xsession::motion (from.x, from.y); });
    then (sliceMs, []
          { xsession::button (1, true); });

    for (int i = 1; i <= dragMotionSteps; ++i)
    {
        const auto p = from + (to - from) * i / dragMotionSteps;
        then (sliceMs, [p]
              { xsession::motion (p.x, p.y); });
    }

    // A drag out to another window needs the target's answer before the release: the drag source
    // sends a position only on a move and only once the window it left has answered, so it gets a
    // few more moves over the target, a pixel inside and onto it again. A drag within the editor
    // waits as long, without them: every move is a value a knob takes. Neither goes past the
    // target, so a drag is as long as the script says and ends on its target.
    constexpr int targetMoves = 4;
    const juce::Point<int> back { juce::jlimit (-1, 1, from.x - to.x), juce::jlimit (-1, 1, from.y - to.y) };

    if (toAnotherWindow)
    {
        for (int i = 0; i < targetMoves; ++i)
        {
            const auto p = i % 2 == 0 ? to + back : to;
            then (sliceMs * 2, [p]
                  { xsession::motion (p.x, p.y); });
        }
    }
    else
    {
        then (sliceMs * 2 * targetMoves, [] {});
    }

    then (sliceMs, []
          { xsession::button (1, false); });
    then (sliceMs * 4, [] {});
}

void EditorSession::queueKeys (const juce::StringArray& names)
{
    // No window manager hands the keyboard focus to the editor: it goes to the window under the pointer.
    then (0, []
          { xsession::focusWindowUnderPointer(); });

    for (const auto& word : names)
    {
        juce::StringArray keysyms;

        for (const auto& name : keysymsOf (word))
            keysyms.add (name);

        // "55" is no keysym: each character is typed as a key of its own.
        if (word.length() > 1 && ! xsession::isKeysymName (word.toStdString()))
        {
            keysyms.clear();

            for (int i = 0; i < word.length(); ++i)
                keysyms.addArray (keysymsOf (word.substring (i, i + 1)));
        }

        for (const auto& keysym : keysyms)
        {
            then (sliceMs, [this, keysym]
                  {
                      if (! xsession::key (keysym.toStdString(), true))
                          fail ("no key " + keysym); });
            then (sliceMs, [keysym]
                  { xsession::key (keysym.toStdString(), false); });
        }
    }
}

juce::var EditorSession::shoot (const juce::StringArray& words)
{
    auto bounds = editor->getScreenBounds();

    if (words.size() == 5)
    {
        // An area of the window: its corner as a point, its size in the same units.
        juce::Point<int> corner, size;

        if (! mapPoint (words, 1, corner))
            return {};

        juce::StringArray far { juce::String (words[1].getDoubleValue() + words[3].getDoubleValue()) + (words[3].endsWith ("px") ? "px" : ""),
                                juce::String (words[2].getDoubleValue() + words[4].getDoubleValue()) + (words[4].endsWith ("px") ? "px" : "") };

        if (! mapPoint (far, 0, size))
            return {};

        currentRecord->setProperty ("point", point (corner));
        bounds = juce::Rectangle<int>::leftTopRightBottom (corner.x, corner.y, size.x, size.y).getIntersection (bounds);
    }

    const auto& file = words[0];
    std::vector<std::uint32_t> pixels;

    if (! xsession::grab (bounds.getX(), bounds.getY(), bounds.getWidth(), bounds.getHeight(), pixels))
    {
        fail ("the window is off the screen");
        return {};
    }

    juce::Image image (juce::Image::ARGB, bounds.getWidth(), bounds.getHeight(), false);

    for (int y = 0; y < bounds.getHeight(); ++y)
        for (int x = 0; x < bounds.getWidth(); ++x)
            image.setPixelAt (x, y, juce::Colour (pixels[static_cast<size_t> (y * bounds.getWidth() + x)]));

    const auto target = juce::File::getCurrentWorkingDirectory().getChildFile (file);
    target.deleteFile();
    juce::FileOutputStream stream (target);
    juce::PNGImageFormat png;

    if (! stream.openedOk() || ! png.writeImageToStream (image, stream))
    {
        fail ("can't write " + target.getFullPathName());
        return {};
    }

    // A digest of the pixels, so that two shots compare without reading the files back.
    const auto digest = juce::String::toHexString (static_cast<juce::int64> (digestOf (pixels)));
    return target.getFullPathName() + " " + juce::String (bounds.getWidth()) + "x" + juce::String (bounds.getHeight()) + " " + digest;
}

//==============================================================================
void EditorSession::runStep (const EditorStep& step)
{
    const auto& verb = step.verb;
    const auto& words = step.words;
    const bool needsEditor = verb.contains ("click") || verb == "drag" || verb == "wheel" || verb == "key" || verb == "shot"
                             || verb == "pixel" || verb == "resize" || verb == "scale" || verb == "close" || verb == "drop";
    const bool needsPlugin = verb != "wait";

    if ((needsPlugin && plugin == nullptr) || (needsEditor && editor == nullptr && verb != "scale"))
    {
        fail (plugin == nullptr ? "the instance is deleted" : "the editor is closed");
        return;
    }

    juce::Point<int> at;

    if (verb == "wait")
    {
        then (words[0].getIntValue(), [] {});
    }
    else if (verb == "click" || verb == "rclick" || verb == "dclick")
    {
        if (! mapPoint (words, 0, at))
            return fail ("no point");

        juce::StringArray modifiers (words);
        modifiers.removeRange (0, 2);
        queueClick (at, verb == "rclick" ? 3 : 1, verb == "dclick" ? 2 : 1, modifiers);
    }
    else if (verb == "drag")
    {
        juce::Point<int> to;

        if (! mapPoint (words, 0, at))
            return fail ("no point");

        if (words[2] == "dropwindow")
            to = { xsession::screenWidth() - dropWindowSize / 2 - windowLeft, windowTop + dropWindowSize / 2 };
        else if (! mapPoint (words, 2, to))
            return fail ("no point");

        currentRecord->setProperty ("point", point (at));
        currentRecord->setProperty ("to", point (to));
        queueDrag (at, to, ! editor->getScreenBounds().contains (to));
    }
    else if (verb == "wheel")
    {
        if (! mapPoint (words, 0, at))
            return fail ("no point");

        const int notches = words[2].getIntValue();
        then (0, [at]
              { xsession::motion (at.x, at.y); });

        for (int i = 0; i < std::abs (notches); ++i)
        {
            const int button = notches > 0 ? 4 : 5;
            then (sliceMs, [button]
                  { xsession::button (button, true); });
            then (sliceMs, [button]
                  { xsession::button (button, false); });
        }
    }
    else if (verb == "key")
    {
        queueKeys (words);
    }
    else if (verb == "shot")
    {
        then (0, [this, words]
              { if (editor != nullptr) succeed (shoot (words)); });
    }
    else if (verb == "pixel")
    {
        if (! mapPoint (words, 0, at))
            return fail ("no point");

        then (0, [this, at]
              {
                  std::vector<std::uint32_t> pixels;

                  if (xsession::grab (at.x, at.y, 1, 1, pixels))
                      succeed (hex (pixels[0]));
                  else
                      fail ("the point is off the screen"); });
    }
    else if (verb == "resize")
    {
        // Through the host's window, as a user drags its corner: the host asks the view's size
        // check, then tells it the size with onSize.
        editor->setSize (words[0].getIntValue(), words[1].getIntValue());
        then (sliceMs * 3, [this]
              { succeed (juce::String (editor->getWidth()) + "x" + juce::String (editor->getHeight())); });
    }
    else if (verb == "scale")
    {
        hostScale = static_cast<float> (words[0].getDoubleValue());

        if (hostScale <= 0.0f)
            return fail ("the scale must be above 0");

        if (editor != nullptr)
            editor->setScaleFactor (hostScale);

        then (sliceMs * 3, [this]
              {
                  if (editor != nullptr)
                      succeed (juce::String (editor->getWidth()) + "x" + juce::String (editor->getHeight())); });
    }
    else if (verb == "close")
    {
        editor.reset();
    }
    else if (verb == "open")
    {
        if (editor != nullptr)
            return fail ("the editor is open");

        if (! openEditor())
            return fail ("the plug-in has no editor");

        then (sliceMs * 3, [this]
              { succeed (juce::String (editor->getWidth()) + "x" + juce::String (editor->getHeight())); });
    }
    else if (verb == "set")
    {
        if (! applySetting (*plugin, { words[0], words[1], false }))
            return fail ("no parameter " + words[0]);

        if (auto* parameter = findHostedParameter (*plugin, words[0]))
            succeed (parameter->getCurrentValueAsText());
    }
    else if (verb == "state")
    {
        juce::MemoryBlock state;
        plugin->getStateInformation (state);
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (words[0]);

        if (! file.replaceWithData (state.getData(), state.getSize()))
            return fail ("can't write " + file.getFullPathName());

        succeed (juce::String (static_cast<juce::int64> (state.getSize())) + " bytes");
    }
    else if (verb == "play" || verb == "stop")
    {
        audio->requestPlaying (verb == "play");
    }
    else if (verb == "jump")
    {
        audio->requestJump (words[0].getDoubleValue());
    }
    else if (verb == "drop")
    {
        if (! mapPoint (words, 1, at))
            return fail ("no point");

        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (words[0]);
        const auto uri = juce::URL (file).toString (false);
        const auto problem = xsession::startFileDrag (uri.toStdString(), at.x, at.y);

        if (! problem.empty())
            return fail (problem);

        for (int i = 0; i < dropWaitSlices; ++i)
            then (sliceMs, [] {});

        then (0, [this]
              { succeed (juce::String (xsession::fileDragOutcome())); });
    }
    else if (verb == "automate")
    {
        if (words[0] == "on")
        {
            automation = std::make_unique<HostAutomation> (*plugin);
            automation->start();
        }
        else if (automation != nullptr)
        {
            automationChanges += automation->getChanges();
            automation.reset();
        }
    }
    else if (verb == "delete")
    {
        // The instance goes with its editor open, as a host closing a project does: the view is
        // removed, then the instance goes at the next message. Not in the same message: the
        // toolkit's host run loop, shared by its VST3 instances, dies with the last one, while the
        // fd callback the view's removal unregisters is only dropped once the current round of the
        // event loop is over; a ready fd later in that round would call into the freed run loop.
        automation.reset();
        audio->halt();
        finalParameters = parameterReport();
        editor.reset();
        then (0, [this]
              {
                  plugin->releaseResources();
                  plugin.reset(); });
    }
}

juce::var EditorSession::parameterReport() const
{
    juce::Array<juce::var> result;

    for (auto* parameter : hostedParameters (*plugin))
    {
        auto* entry = new juce::DynamicObject();
        entry->setProperty ("id", parameter->getParameterID());
        entry->setProperty ("name", parameter->getName (256));
        entry->setProperty ("value", parameter->getValue());
        entry->setProperty ("text", parameter->getCurrentValueAsText());
        result.add (juce::var (entry));
    }

    return result;
}

void EditorSession::finishSession()
{
    if (automation != nullptr)
    {
        automationChanges += automation->getChanges();
        automation.reset();
    }

    if (audio != nullptr)
        audio->halt();

    if (plugin != nullptr)
        finalParameters = parameterReport();

    editor.reset();

    // What the plug-in still has queued runs before the report is made.
    juce::Timer::callAfterDelay (finalSliceMs, [this]
                                 {
        xsession::service();

        auto* report = new juce::DynamicObject();
        report->setProperty ("steps", records);

        juce::Array<juce::var> errors;

        for (const auto& e : xsession::errors())
        {
            auto* entry = new juce::DynamicObject();
            entry->setProperty ("request", juce::String (e.request));
            entry->setProperty ("requestCode", e.requestCode);
            entry->setProperty ("minorCode", e.minorCode);
            entry->setProperty ("errorCode", e.errorCode);
            entry->setProperty ("error", juce::String (e.error));
            entry->setProperty ("resource", juce::String::toHexString (static_cast<juce::int64> (e.resource)));
            entry->setProperty ("fromHarness", e.fromHarness);
            errors.add (juce::var (entry));
        }

        report->setProperty ("xErrors", errors);
        report->setProperty ("assertions", hostAssertions.getAssertions());

        auto* audioReport = new juce::DynamicObject();
        audioReport->setProperty ("blocks", audio != nullptr ? audio->getBlocks() : 0);
        audioReport->setProperty ("samples", audio != nullptr ? audio->getSamples() : 0);
        audioReport->setProperty ("nonFinite", audio != nullptr ? audio->getNonFinite() : 0);
        audioReport->setProperty ("peak", audio != nullptr ? audio->getPeak() : 0.0f);
        audioReport->setProperty ("automationChanges", automationChanges);
        report->setProperty ("audio", juce::var (audioReport));
        report->setProperty ("parameters", finalParameters);

        auto* drops = new juce::DynamicObject();
        juce::StringArray uris;

        for (const auto& uri : xsession::droppedUris())
            uris.add (juce::String (uri));

        drops->setProperty ("uris", uris);
        drops->setProperty ("events", juce::String (xsession::dropWindowEvents()));
        report->setProperty ("dropWindow", juce::var (drops));
        report->setProperty ("ok", ! failed);

        std::cout << juce::JSON::toString (juce::var (report), true).toStdString() << std::endl;

        // The owner may delete this session from the call.
        const auto done = finished;
        done (failed ? 1 : 0); });
}
