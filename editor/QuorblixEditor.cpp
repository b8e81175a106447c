/*
 * Builds the plugin window, lays it out at one fixed design size and keeps it in step with the
 * processor. The constructor moves the controls into content, which resized() scales with a single
 * transform, and paint() draws the header and captions through the same transform. A button click
 * runs through a member handler such as onCut to the processor, while attached sliders and
 * switches reach their parameters through attachments. A timer, started last in the constructor,
 * polls the processor about 30 times a second, compares the answers with the values last shown and
 * repaints on a difference.
 */
#include "editor/QuorblixEditor.h"

#include "editor/CardLifetime.h"
#include "editor/Logo.h"
#include "editor/ParameterAttachments.h"
#include "editor/UiLook.h"
#include "editor/UiPlatform.h"
#include "editor/ValueInput.h"
#include "processor/LogWriter.h"
#include "processor/LoopFiles.h"
#include "processor/ParameterIds.h"
#include "processor/ParameterText.h"
#include "processor/QuorblixProcessor.h"
#include "processor/SettingsFile.h"
#include "services/AnswerText.h"
#include "services/UpdateCheck.h"

#include <cmath>

namespace
{
constexpr int timerIntervalMs = 33;
constexpr int tipDelayMs = 600;
// A window opens at no more than twice the design size, though the user may then drag it up to
// maxStoredScale: a stored 2.6 comes back as 2.0.
constexpr double minOpenScale = 0.6, maxOpenScale = 2.0;
constexpr float minStoredScale = 0.6f, maxStoredScale = 3.0f;
constexpr float scaleWriteTolerance = 0.001f;
// These are 0.6 and 3 times 848 by 656, the same factors as minStoredScale and maxStoredScale. The
// lower pair is rounded up (508.8 to 509, 393.6 to 394), so the smallest window does not fall
// below the storable scale.
constexpr int minWindowWidth = 509, minWindowHeight = 394, maxWindowWidth = 2544, maxWindowHeight = 1968;

// Clockwise from twelve o'clock: 1.25 pi is 225 degrees (lower left) and 2.75 pi is 495, which is
// 135 on the next turn (lower right). The knob thus sweeps 270 degrees through the top.
constexpr float rotaryStartRadians = 3.926991f, rotaryEndRadians = 8.63938f;
constexpr int knobDragPx = 220, pitchKnobDragPx = 160;

constexpr float delayShownToleranceMs = 0.05f;
constexpr float fillMarkerTolerance = 0.001f;
// On a bar fraction from 0 to 1 this limits the progress display to roughly 250 repaints per bar.
constexpr float progressTolerance = 0.004f;
constexpr double positionToleranceBeats = 0.005;

// Maps the index of a bar choice button to the number handed to setCaptureBars. The order must
// match LoopDisplay's buttons, since updateCaptureButtons compares by the same index.
constexpr std::array<int, 5> barChoiceBars { 0, 1, 2, 4, 8 };
constexpr int shiftGrabDefaultBars = 4;

// One effect switch. The id serves both as the parameter id for the attachment and as the button's
// component ID.
struct EffectRow
{
    const char* id;
    const char* tooltip;
};

// In the order the buttons are built (and attached).
constexpr std::array<EffectRow, 9> effectRows { {
    { "rev", "REVERSE: CHAOS may play a step backwards, so it swells into the next step" },
    { "pitch", "PITCH: CHAOS may pitch a step up or down, up to 12 semitones" },
    { "pan", "PAN: CHAOS may move a step to the left or right, further with more CHAOS (kicks and snares stay centred with GROOVE)" },
    { "filter", "FILTER: CHAOS may muffle a step (low-pass) or thin it out (high-pass), stronger with more CHAOS" },
    { "stutter", "STUTTER: CHAOS may cut a step in 2 or 4 equal pieces, each playing the slice's start (never 3)" },
    { "volume", "VOLUME: CHAOS may make a step quieter, like a ghost note (-3, -6 or -9 dB); from 50 % it may drop a step out (hollow number), never the downbeat or two in a row" },
    { "reverb", "REVERB: from 30 % CHAOS a step may go to a plate reverb (the delay's echoes go in too): short and bright at 30 %, up to 2 s, darker and lower at 100 %" },
    { "delay", "DELAY: from 30 % CHAOS a step may go to a tape delay, one CUT step long: subtle at 30 %; at 100 % more repeats (about 4 steps long), a resonant 300 Hz - 1.5 kHz band and audible wow and flutter" },
    { "drive", "DRIVE: tube saturation on the whole loop at the top of CHAOS (it starts at 70 % and is clearly heard from 80 %; full at 100 %), as loud as before (oversampled 2x)" },
} };

// The nine effect ids plus groove. hasAdvancedChanges compares these with the defaults of the
// loop's kind, so a new switch that is hidden in the simple view belongs here too.
constexpr std::array<const char*, 10> advancedSwitches { "rev", "pitch", "pan", "filter", "stutter", "volume", "reverb", "delay", "drive", "groove" };

// The parsers in this group return an empty optional for text they can't use, which makes
// onValueBoxCommit leave the parameter alone. The number passed along here equals the knob's
// double-click value in the constructor.
std::optional<double> parseChaosText (const juce::String& text)
{
    return ParameterText::parsePercent (text, 25.0f);
}

std::optional<double> parseMixText (const juce::String& text)
{
    return ParameterText::parsePercent (text, 100.0f);
}

std::optional<double> parseSwingText (const juce::String& text)
{
    return ParameterText::parseSwing (text, 50.0f);
}

std::optional<double> parseTrimText (const juce::String& text)
{
    return ParameterText::parseTrim (text);
}
} // namespace

//==============================================================================
void QuorblixEditor::AboutHotspot::mouseUp (const juce::MouseEvent& e)
{
    // The toolkit sends the release to the component that got the press, even when the mouse has
    // moved off it. The bounds check lets the user back out of a click by dragging away.
    const auto p = e.getPosition();

    if (p.x >= 0 && p.x < getWidth() && p.y >= 0 && p.y < getHeight() && onClick != nullptr)
        onClick();
}

QuorblixEditor::TipWindow::TipWindow (juce::Component* parentToUse)
    : juce::TooltipWindow (parentToUse, tipDelayMs)
{
}

// An empty text means no tip is shown, so tipsOn switches tips off for the whole window without
// touching the tooltip set on each control.
juce::String QuorblixEditor::TipWindow::getTipFor (juce::Component& component)
{
    return tipsOn ? juce::TooltipWindow::getTipFor (component) : juce::String();
}

//==============================================================================
QuorblixEditor::QuorblixEditor (QuorblixProcessor& processorToEdit)
    : juce::AudioProcessorEditor (processorToEdit), processor (processorToEdit)
{
    loopName.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    loopName.setTooltip ("Choose a loop or a folder");

    for (juce::Component* tag : { static_cast<juce::Component*> (&kindTag), static_cast<juce::Component*> (&mixWithTag), static_cast<juce::Component*> (&fillTag) })
    {
        tag->setMouseCursor (juce::MouseCursor::PointingHandCursor);
        tag->setRepaintsOnMouseActivity (true);
    }

    updateButton.lit = true;
    randomButton.lit = true;

    chaosKnob.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    swingKnob.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    mixKnob.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    sensSlider.setSliderStyle (juce::Slider::LinearVertical);
    trimSlider.setSliderStyle (juce::Slider::LinearVertical);
    pitchKnob.setSliderStyle (juce::Slider::RotaryVerticalDrag);

    for (auto* slider : { &chaosKnob, &swingKnob, &mixKnob, &sensSlider, static_cast<juce::Slider*> (&trimSlider), static_cast<juce::Slider*> (&pitchKnob) })
        slider->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);

    aboutHotspot.setTooltip ("About QUORBLIX");
    tipWindow.tipsOn = true;

    // Only read here; setDarkMode near the end of the constructor applies it, once the boxes and
    // buttons it colours are in place.
    dark = SettingsFile::getDarkSetting();
    // An opaque component must cover its whole area in paint(), which is why paint() begins with
    // fillAll.
    setOpaque (true);

    // The handler is captured by reference because the on... members get their functions further
    // down in the constructor. The button looks the member up at click time, so a later assignment
    // takes effect without rewiring.
    auto addHeaderButton = [this] (SrButton& button, const char* tooltip, std::function<void()>& handler)
    {
        addAndMakeVisible (button);

        if (tooltip != nullptr)
            button.setTooltip (tooltip);

        button.onClick = [&handler]
        {
            if (handler != nullptr)
                handler();
        };
    };

    addHeaderButton (previousButton, "Previous loop", onPreviousLoop);
    addHeaderButton (nextButton, "Next loop", onNextLoop);
    addHeaderButton (randomButton, "Random loop from the folder", onRandomLoop);
    // No tooltip is passed because setDarkMode sets one that names the mode the click leads to.
    addHeaderButton (darkModeButton, nullptr, onDarkMode);

    addAndMakeVisible (loopName);
    loopDisplay.setComponentID ("display");
    addAndMakeVisible (loopDisplay);
    addAndMakeVisible (pile);
    buildCaptureHandlers();

    static constexpr std::array<const char*, 4> cutTexts { "Hits", "1/16", "1/8", "1/4" };
    static constexpr std::array<int, 4> cutCorners { 4, 2, 2, 5 };

    for (size_t i = 0; i < cutButtons.size(); ++i)
    {
        auto button = std::make_unique<SrButton> (cutTexts[i], 0, *this);
        button->fontHeight = 11.0f;
        button->progress = -1.0f;
        button->cornerShape = cutCorners[i];
        button->setTooltip (i == 0 ? juce::String ("Cut at every hit") : "Cut every " + juce::String (cutTexts[i]) + " note");
        button->setComponentID ("cut:" + juce::String (i));
        // The index is copied into the lambda, since the loop variable is gone by the time of a
        // click. It is also the value the cut parameter takes: 0 for Hits up to 3 for 1/4.
        button->onClick = [this, index = static_cast<int> (i)]
        {
            if (onCut != nullptr)
                onCut (index);
        };
        addAndMakeVisible (*button);
        // addAndMakeVisible takes no ownership of a component passed by reference; cutButtons
        // keeps the button alive.
        cutButtons[i] = std::move (button);
    }

    auto& tree = processor.getParameterTree();

    grooveButton.secondLabel = "Groove";
    grooveButton.fontHeight = 13.0f;
    grooveButton.setClickingTogglesState (true);
    grooveButton.setTooltip ("Keep the groove: kick spots only get kicks, snare spots only snares; hats and the rest get thrown around");
    grooveButton.setComponentID ("groove");
    addAndMakeVisible (grooveButton);
    // Slot 0 belongs to GROOVE, and the effect switches below take slots 1 to 9.
    buttonAttachments[0] = ParameterAttachments::attachButton (tree, "groove", grooveButton);

    // Must stay in the order of effectRows: the loop pairs the two by index, so a swap would tie a
    // button to another effect's parameter and tooltip.
    const std::array<SrButton*, 9> effectButtons { &revButton, &pitchButton, &panButton, &filterButton, &stutterButton, &volumeButton, &reverbButton, &delayButton, &driveButton };

    for (size_t i = 0; i < effectRows.size(); ++i)
    {
        auto& button = *effectButtons[i];
        button.setTooltip (effectRows[i].tooltip);
        button.setComponentID (effectRows[i].id);
        button.setClickingTogglesState (true);
        addAndMakeVisible (button);
        buttonAttachments[i + 1] = ParameterAttachments::attachButton (tree, effectRows[i].id, button);
    }

    // The order of these five calls matters. attachKnob counts them to choose the attachment slot,
    // so chaos, swing, mix, transpose and trim must follow one another as listed in
    // attachmentSlots.
    attachKnob (chaosKnob, chaosBox, ParameterIds::chaos, 25.0, parseChaosText);
    attachKnob (swingKnob, swingBox, ParameterIds::swing, 50.0, parseSwingText);
    attachKnob (mixKnob, mixBox, ParameterIds::mix, 100.0, parseMixText);
    attachKnob (pitchKnob, transposeBox, ParameterIds::transpose, 0.0, ValueInput::parseSemitones);
    attachKnob (trimSlider, trimBox, ParameterIds::trim, 0.0, parseTrimText);

    trimSlider.setTooltip ("TRIM: the diced loop's level, -24..+12 dB, all the way down = OFF (silent; MIX WITH LOOP's original stays). "
                           "Drag or scroll (Shift = fine), or click the number to type it (\"off\" too). Double-click = 0 dB");
    pitchKnob.getProperties().set ("bipolar", true);
    pitchKnob.setMouseDragSensitivity (pitchKnobDragPx);
    pitchKnob.setTooltip ("PITCH: the whole loop up or down, -12..+12 semitones (sampler style: higher = faster and shorter). "
                          "Drag or scroll: semitones; hold Shift: cents. Double-click = 0");
    mixKnob.setTooltip ("The loop over what comes in on the track: 100% = the loop alone, lower = the dry track underneath");

    // SENS has no value box, so it is wired by hand instead of through attachKnob. Its number is
    // drawn in paint(), and it takes attachment slot 3, which attachmentSlots leaves out.
    sensSlider.setLookAndFeel (&knobLook);
    sensSlider.setComponentID ("sens");
    sensSlider.setTooltip ("How easily HITS finds a hit: lower = only clear hits, higher = ghost notes and soft hits too");
    addAndMakeVisible (sensSlider);
    sliderAttachments[3] = ParameterAttachments::attachSlider (tree, ParameterIds::sens, sensSlider);
    // Has to come after attachSlider, because the attachment sets its own double-click value, the
    // parameter's default, when it is created.
    sensSlider.setDoubleClickReturnValue (true, 50.0);
    sensSlider.onValueChange = [this]
    {
        if (onSensChange != nullptr)
            onSensChange();
    };

    chaosKnob.setTooltip ("How often and how far steps jump: 0 = the plain loop");
    swingKnob.setTooltip ("50% = straight, 66% = triplet feel, 75% = most. Pushes every second 1/16 (1/8 with the 1/8 and 1/4 cuts)");

    aboutHotspot.setComponentID ("aboutlogo");
    aboutHotspot.onClick = [this]
    {
        if (onAboutClick != nullptr)
            onAboutClick();
    };
    addAndMakeVisible (aboutHotspot);
    aboutPanel.setComponentID (AboutPanel::componentId);
    // Added without being made visible; onAboutClick shows it and brings it to the front.
    addChildComponent (aboutPanel);

    advancedButton.setComponentID ("advanced");
    advancedButton.onClick = [this]
    {
        if (onAdvanced != nullptr)
            onAdvanced();
    };
    addAndMakeVisible (advancedButton);
    updateButton.setComponentID ("update");
    updateButton.onClick = [this]
    {
        if (onUpdate != nullptr)
            onUpdate();
    };
    // Stays hidden until timerCallback finds a version in getUpdateInfo().
    addChildComponent (updateButton);

    startUpdateCheck ("QUORBLIX", versionText);

    kindTag.setComponentID ("kindtag");
    fillTag.setComponentID ("fill");
    mixWithTag.setComponentID ("mixwith");
    addAndMakeVisible (kindTag);
    addAndMakeVisible (fillTag);
    addAndMakeVisible (mixWithTag);
    content.setComponentID ("content");

    // The content itself lets clicks through to the editor behind it, while its children still
    // receive theirs.
    content.setInterceptsMouseClicks (false, true);

    // Walks a copy of the child list, because removeChildComponent changes the real one during the
    // loop. Moving the controls into content lets one transform scale them together. This must run
    // before setResizable adds its corner grip, which should stay at window size and not be scaled
    // with the design.
    for (auto* child : juce::Array<juce::Component*> (getChildren()))
    {
        // The tip window stays a direct child of the editor, outside the scaled content.
        if (child == &tipWindow)
            continue;

        removeChildComponent (child);
        // Plain addChildComponent keeps the visibility each child had, so the about panel and the
        // update button remain hidden.
        content.addChildComponent (child);
    }

    addAndMakeVisible (content);
    tipWindow.toFront (false);

    tipWindow.tipsOn = SettingsFile::getTipsSetting();

    // A scale held by the processor wins over the one in the settings file; zero or less means it
    // has none.
    auto scale = processor.getUiScale() > 0.0 ? processor.getUiScale() : SettingsFile::getUiScaleSetting();
    scale = juce::jlimit (minOpenScale, maxOpenScale, scale);

    setResizable (true, true);
    setResizeLimits (minWindowWidth, minWindowHeight, maxWindowWidth, maxWindowHeight);
    // Calls resized() while constructed is still false, so this first layout stores no scale.
    setSize (juce::roundToInt (designWidth * scale), juce::roundToInt (designHeight * scale));

    // The handlers; each rule of THRU, CAPTURE and Preview lives in the processor.
    onPreviousLoop = [this]
    {
        processor.stepLoop (-1);
        refreshLoopViews();
    };
    onNextLoop = [this]
    {
        processor.stepLoop (1);
        refreshLoopViews();
    };
    onRandomLoop = [this]
    {
        // Started before the pick, and independent of its outcome.
        randomButton.flash();
        processor.pickRandomLoop();
        refreshLoopViews();
    };
    onDarkMode = [this]
    {
        // setDarkMode updates dark, so the log line below names the mode just switched to.
        setDarkMode (! dark);
        LogWriter::writeLogLine (dark ? "Move: dark mode" : "Move: light mode");
    };
    onCaptureBars = [this] (int index)
    {
        // The clamp matches the five entries of barChoiceBars; an index of 7 would give the last
        // one, 8 bars.
        processor.setCaptureBars (barChoiceBars[static_cast<size_t> (juce::jlimit (0, 4, index))]);
        updateCaptureButtons();
    };
    onCut = [this] (int index)
    {
        // The cut buttons have no attachment. The handler writes the parameter itself and
        // refreshes at once, so the pressed button lights up without waiting for the next timer
        // tick.
        processor.setParameterValue (ParameterIds::cut, static_cast<float> (index));
        refreshValueBoxes();
    };
    // The SENS percentage is painted text and not a component, so the editor has to repaint to
    // show a new value.
    onSensChange = [this]
    { repaint(); };
    onAboutClick = [this]
    {
        aboutPanel.setVisible (true);
        aboutPanel.toFront (false);
    };
    onAdvanced = [this]
    {
        // The processor holds the view mode. It has to be changed first, because applyViewMode and
        // resized read it back from there.
        processor.setAdvanced (! processor.isAdvanced());
        applyViewMode();
    };
    onUpdate = []
    {
        // Asks for the info again at click time instead of keeping a copy from the timer. Without
        // a url the click is logged and nothing opens.
        const auto info = getUpdateInfo();
        LogWriter::writeLogLine ("Move: UPDATE clicked (" + AnswerText::clean (info.version) + ")");

        if (info.url.isNotEmpty())
            UiPlatform::get().openUrl (info.url);
    };
    onKnobChange = [this]
    { refreshValueBoxes(); };

    // From here on resized() may store the scale. applyViewMode below calls it, so the opening
    // scale is stored without the user resizing the window.
    constructed = true;
    setDarkMode (dark);
    applyViewMode();
    // Comes last because the callback uses the handlers' targets, the palette and the layout set
    // up above.
    startTimer (timerIntervalMs);
}

QuorblixEditor::~QuorblixEditor()
{
    // Stopped first, so that no tick works on the editor while it is being taken apart.
    stopTimer();
    closeOpenCards (content);
    tipWindow.hideTip();

    // knobLook is a member of this editor. The sliders must let go of it before the members are
    // destroyed, since a component may not point to a look that no longer exists.
    for (auto* slider : { &chaosKnob, &swingKnob, &mixKnob, &sensSlider, static_cast<juce::Slider*> (&pitchKnob), static_cast<juce::Slider*> (&trimSlider) })
        slider->setLookAndFeel (nullptr);
}

// Wires the buttons inside the loop display in two stages: a button calls the member handler, and
// the handler calls the processor. THRU and CAPTURE refresh their buttons at once, whereas Preview
// leaves that to the timer's comparison with isPreviewOn().
void QuorblixEditor::buildCaptureHandlers()
{
    onPreview = [this]
    { processor.togglePlayButton(); };
    onThru = [this]
    {
        processor.clickThru();
        updateCaptureButtons();
        loopDisplay.repaint();
    };
    onCapture = [this] (bool shift)
    {
        processor.clickCapture (shift);
        updateCaptureButtons();
        loopDisplay.repaint();
    };

    loopDisplay.getPreviewButton().onClick = [this]
    {
        if (onPreview != nullptr)
            onPreview();
    };
    loopDisplay.getThruButton().onClick = [this]
    {
        if (onThru != nullptr)
            onThru();
    };
    loopDisplay.getCaptureButton().onClick = [this]
    {
        // onClick carries no mouse event, so the Shift key is read from the current modifiers at
        // the moment of the click.
        if (onCapture != nullptr)
            onCapture (juce::ModifierKeys::getCurrentModifiers().isShiftDown());
    };

    // Passes the button's index and not a bar count; onCaptureBars looks the count up in
    // barChoiceBars.
    for (int k = 0; k < LoopDisplay::numBarChoices; ++k)
        loopDisplay.getBarChoice (k).onClick = [this, k]
        {
            if (onCaptureBars != nullptr)
                onCaptureBars (k);
        };
}

// Ties a slider, its value box and one parameter together. Dragging goes through the attachment,
// typed text goes through onValueBoxCommit with the parser stored here, and both end in
// refreshValueBoxes, which writes the box text from the parameter.
void QuorblixEditor::attachKnob (juce::Slider& slider, ValueBox& box, const char* id, double doubleClickValue, ParseFunction parse)
{
    if (&slider.getLookAndFeel() != &knobLook)
        slider.setLookAndFeel (&knobLook);

    slider.setRotaryParameters (rotaryStartRadians, rotaryEndRadians, true);
    slider.setMouseDragSensitivity (knobDragPx);
    slider.setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
    slider.setComponentID (id);
    addAndMakeVisible (slider);

    static constexpr std::array<size_t, 5> attachmentSlots { 0, 1, 2, 4, 5 }; // chaos, swing, mix, transpose, trim
    // Takes the next free slot on each call: the fourth call, transpose, lands in slot 4 because
    // slot 3 is for SENS. The table has five entries, so another knob needs a new entry here and
    // room in sliderAttachments.
    sliderAttachments[attachmentSlots[attachedKnobs++]] = ParameterAttachments::attachSlider (processor.getParameterTree(), id, slider);

    // Set after the attachment, which would otherwise replace it with the parameter's default.
    slider.setDoubleClickReturnValue (true, doubleClickValue);
    slider.onValueChange = [this]
    {
        if (onKnobChange != nullptr)
            onKnobChange();
    };

    box.setComponentID ("value:" + juce::String (id));
    addAndMakeVisible (box);

    knobBindings.push_back ({ &slider, &box, id, std::move (parse) });
    // Captures an index and not a reference, because knobBindings may move its elements when a
    // later push_back makes it grow.
    box.onTextCommitted = [this, index = knobBindings.size() - 1] (const juce::String& text)
    { onValueBoxCommit (knobBindings[index], text); };
}

// Handles text typed into a value box. Text the parser rejects changes nothing, and the refresh
// afterwards puts the current value back; accepted text is also rewritten in the standard format,
// since the box is filled from the parameter.
void QuorblixEditor::onValueBoxCommit (const KnobBinding& binding, const juce::String& text)
{
    if (const auto value = binding.parse (text))
        processor.setParameterValue (binding.id, static_cast<float> (*value));

    refreshValueBoxes();
}

// Gives the value in the parameter's own units and not as a 0 to 1 proportion: CHAOS in percent,
// TRANSPOSE in semitones, CUT as an index that callers round.
float QuorblixEditor::readParameter (juce::StringRef id) const
{
    return processor.getRawValue (id);
}

//==============================================================================
void QuorblixEditor::resized()
{
    // The smaller ratio wins, so the whole design fits without distortion. A window of twice the
    // design width but 1.5 times its height gives k = 1.5, and the spare half of the design width
    // is split into equal margins left and right.
    const auto k = juce::jmin (static_cast<float> (getHeight()) / designHeight, static_cast<float> (getWidth()) / designWidth);

    // The content keeps the design size at every window size; the transform does the scaling. The
    // bounds set below are therefore design coordinates and never need multiplying by k.
    content.setBounds (0, 0, designWidth, designHeight);
    contentTransform = juce::AffineTransform::scale (k).translated ((static_cast<float> (getWidth()) - designWidth * k) / 2.0f,
                                                                    (static_cast<float> (getHeight()) - designHeight * k) / 2.0f);
    content.setTransform (contentTransform);

    // A host tearing the window down may size it to nothing; that is no scale to open at.
    if (constructed && k >= minStoredScale && k <= maxStoredScale)
    {
        processor.setUiScale (k);

        // resized() also runs without a change of size, from applyViewMode and the update notice.
        // The tolerance keeps those calls from writing the setting again.
        if (std::abs (static_cast<double> (k) - SettingsFile::getUiScaleSetting()) > scaleWriteTolerance)
            SettingsFile::setUiScaleSetting (k);
    }

    const bool a = processor.isAdvanced();

    darkModeButton.setBounds (782, 49, 26, 26);
    // The header is chained from right to left, each x taken from its neighbour: dark mode 782,
    // random 740, next 706, previous 480. Moving one shifts those to its left, and loopName fills
    // the gap between previous and next (x 510, width 192).
    randomButton.setBounds (darkModeButton.getX() - 42, 49, 26, 26);
    nextButton.setBounds (randomButton.getX() - 34, 49, 26, 26);
    previousButton.setBounds (nextButton.getX() - 226, 49, 26, 26);
    loopName.setBounds (previousButton.getRight() + 4, 40, nextButton.getX() - previousButton.getRight() - 8, 44);
    advancedButton.setBounds (previousButton.getX() - 96, 49, 84, 26);
    updateButton.setBounds (advancedButton.getX() - 76, 49, 66, 26);
    kindTag.setBounds (loopName.getX() + loopName.getWidth() / 2 - 50, loopName.getBottom() - 2, 100, 16);

    // In the advanced view the display ends at 712, which leaves the column from 716 on for TRIM
    // and PITCH.
    loopDisplay.setBounds (40, 116, a ? 672 : 768, 236);
    pile.setBounds (40, 362, 768, 32);

    // The buttons are 25 high at a step of 24, so neighbours overlap by one pixel and their
    // borders fall together.
    for (int i = 0; i < static_cast<int> (cutButtons.size()); ++i)
        cutButtons[static_cast<size_t> (i)]->setBounds (a ? 67 : 241, 422 + 24 * i, 66, 25);

    sensSlider.setBounds (39, 424, 16, 93);
    chaosKnob.setBounds (a ? 222 : 226, 432, 96, 96);
    chaosBox.setBounds (a ? 210 : 214, 538, 120, 24);

    // This is the order on screen, in pairs per row, and differs from effectRows: here PITCH comes
    // first and DELAY before REVERB.
    const std::array<SrButton*, 9> grid { &pitchButton, &revButton, &panButton, &filterButton, &stutterButton, &volumeButton, &delayButton, &reverbButton, &driveButton };
    static constexpr std::array<int, 9> gridCorners { 6, 7, 2, 2, 2, 2, 2, 2, 5 };

    for (int i = 0; i < static_cast<int> (grid.size()); ++i)
    {
        auto& button = *grid[static_cast<size_t> (i)];
        button.cornerShape = gridCorners[static_cast<size_t> (i)];
        // Even indices go to the left column, odd ones to the right. DRIVE, index 8, starts row 4
        // at x 155, y 514, and its width of 49 spans both columns up to 204, where the right
        // column ends too.
        button.setBounds (i % 2 == 0 ? 155 : 179, 422 + 23 * (i / 2), &button == &driveButton ? 49 : 25, 24);
    }

    // In the simple view SWING gets the same place as MIX. That works because applyViewMode hides
    // SWING there.
    swingKnob.setBounds (a ? 376 : 526, 432, 96, 96);
    swingBox.setBounds (a ? 364 : 514, 538, 120, 24);
    mixKnob.setBounds (a ? 530 : 526, 432, 96, 96);
    mixBox.setBounds (a ? 518 : 514, 538, 120, 24);
    fillTag.setBounds (621, 582, 220, 16);
    mixWithTag.setBounds (a ? 518 : 514, 582, 120, 16);

    const auto display = loopDisplay.getBounds();
    // 219 is the height of the whole column, from the top of this slider to the end of the Pitch
    // caption. With the display at 116 and 236 high, the slider starts at 124, the transpose box
    // ends at 327 and its caption ends at 343, which is 124 + 219.
    trimSlider.setBounds (750, display.getY() + (display.getHeight() - 219) / 2, 24, 64);
    trimBox.setBounds (716, trimSlider.getBottom() + 4, 92, 24);
    pitchKnob.setBounds (741, trimBox.getBottom() + 38, 43, 43);
    transposeBox.setBounds (716, trimBox.getBottom() + 87, 92, 24);

    // The width follows the label, and the button stays centred on x = 731, the centre of the
    // Pattern caption in paint().
    const auto grooveWidth = grooveButton.getFitWidth() + 24;
    grooveButton.setBounds (731 - grooveWidth / 2, 462, grooveWidth, 36);

    aboutPanel.setBounds (0, 0, designWidth, designHeight);
    aboutHotspot.setBounds (36, 36, 268, 52);
}

// Brings the window in line with the processor's view mode. Hiding a control leaves its parameter
// as it is, so settings made in the advanced view stay in force; hasAdvancedChanges then marks
// them with a dot.
void QuorblixEditor::applyViewMode()
{
    const bool a = processor.isAdvanced();

    advancedButton.setToggleState (a, juce::dontSendNotification);
    advancedButton.setTooltip (a ? "Back to the simple view (what you set here keeps working)"
                                 : "All the controls: CUT, TRIM, PITCH, SENS, SWING, DELAY, the CHAOS effects, GROOVE, and each slice's "
                                   "pitch, volume and effects (a dot here: some of them are in use)");

    // The controls that exist in the advanced view only. A new one must be added here, otherwise
    // it shows in the simple view as well; CHAOS, MIX and the MIX WITH tag are left out because
    // both views have them.
    for (juce::Component* c : { static_cast<juce::Component*> (&trimSlider), static_cast<juce::Component*> (&trimBox),
                                static_cast<juce::Component*> (&pitchKnob), static_cast<juce::Component*> (&transposeBox),
                                static_cast<juce::Component*> (&sensSlider), static_cast<juce::Component*> (&grooveButton),
                                static_cast<juce::Component*> (&swingKnob), static_cast<juce::Component*> (&swingBox),
                                static_cast<juce::Component*> (&loopDisplay.getDelayBox()), static_cast<juce::Component*> (&fillTag),
                                static_cast<juce::Component*> (&revButton), static_cast<juce::Component*> (&pitchButton),
                                static_cast<juce::Component*> (&panButton), static_cast<juce::Component*> (&filterButton),
                                static_cast<juce::Component*> (&stutterButton), static_cast<juce::Component*> (&volumeButton),
                                static_cast<juce::Component*> (&reverbButton), static_cast<juce::Component*> (&delayButton),
                                static_cast<juce::Component*> (&driveButton) })
        c->setVisible (a);

    for (auto& button : cutButtons)
        button->setVisible (a);

    // A selected slice, a zoom or a hovered slice must not outlive the advanced view, so each is
    // cleared on the way out.
    if (! a)
    {
        if (loopDisplay.getFxBar().isVisible() || loopDisplay.getSelectedSlice() >= 0)
        {
            loopDisplay.clearSliceSelection();
            loopDisplay.repaint();
        }

        loopDisplay.resetZoom();
        loopDisplay.repaint();
        loopDisplay.clearHoveredSlice();
    }

    // Called directly, because the toolkit calls it on a change of size, and a new view mode moves
    // controls without one.
    resized();
    repaint();
    loopDisplay.repaint();
    pile.repaint();
}

void QuorblixEditor::setDarkMode (bool shouldBeDark)
{
    // The setting is written on each call, the one from the constructor included.
    dark = shouldBeDark;
    SettingsFile::setDarkSetting (dark);

    darkModeButton.setIconKind (dark ? 7 : 6);
    darkModeButton.setTooltip (dark ? "Light mode" : "Dark mode");
    darkModeButton.repaint();

    const auto& P = dark ? darkPalette() : lightPalette();

    // These colours are stored in the boxes themselves, so they have to be set again at each
    // switch. The TextEditor ones are set on the label because it hands its explicit colours to
    // the editor it opens for typing.
    for (auto* box : { &chaosBox, &swingBox, &mixBox, &transposeBox, &trimBox })
    {
        box->setColour (juce::Label::textColourId, P[4]);
        box->setColour (juce::Label::textWhenEditingColourId, P[4]);
        box->setColour (juce::Label::backgroundWhenEditingColourId, juce::Colours::transparentBlack);
        box->setColour (juce::Label::outlineWhenEditingColourId, juce::Colours::transparentBlack);
        box->setColour (juce::TextEditor::highlightColourId, P[2]);
        box->setColour (juce::TextEditor::highlightedTextColourId, P[4]);
        box->setColour (juce::CaretComponent::caretColourId, P[4]);
    }

    tipWindow.setColour (juce::TooltipWindow::backgroundColourId, P[0]);
    tipWindow.setColour (juce::TooltipWindow::textColourId, P[4]);
    tipWindow.setColour (juce::TooltipWindow::outlineColourId, P[2]);

    // Must follow the loop above, which gives transposeBox the normal text colour. The refresh
    // sets the fill colour again if a fill is playing.
    refreshValueBoxes();
    repaint();
    content.repaint();

    for (auto* child : content.getChildren())
        child->repaint();
}

//==============================================================================
void QuorblixEditor::paint (juce::Graphics& g)
{
    const auto& P = dark ? darkPalette() : lightPalette();
    // Fills before the transform is added, so the margins beside the scaled design are covered
    // too.
    g.fillAll (P[0]);
    g.addTransform (contentTransform);

    const auto title = uiFont (22.0f), byLine = uiFont (10.0f), slogan = uiFont (11.0f);
    const auto fontHeight = [] (const juce::Font& f)
    { return f.getAscent() + f.getDescent(); };

    const auto blockHeight = fontHeight (title) + 4.0f + fontHeight (slogan);
    // Centres title and slogan as one block in a band 44 high from y = 40. The middle is 62, level
    // with the header buttons (49 + 13).
    const auto top = (44.0f - blockHeight) / 2.0f + 40.0f;
    const auto titleBaseline = top + title.getAscent();

    drawLogo (g, 40.0f, top + blockHeight / 2.0f - 17.0f, 34.0f, P);

    constexpr float textX = 88.0f, titleTracking = 9.24f, byLineTracking = 0.4f;
    g.setColour (P[4]);
    drawTrackedText (g, title, "QUORBLIX", textX, titleBaseline, titleTracking);
    const auto byX = textX + trackedTextWidth (title, "QUORBLIX", titleTracking) + titleTracking + 4.0f;

    g.setColour (P[5]);
    drawTrackedText (g, byLine, "by pelmarine", byX, titleBaseline, byLineTracking);
    const auto endX = byX + trackedTextWidth (byLine, "by pelmarine", byLineTracking);

    const juce::String sloganText ("ROLL THE TOLMS");
    const auto codePoints = static_cast<float> (sloganText.length());
    // Stretches the slogan so that it ends below the end of the line beside the title. Its 14
    // characters have 13 gaps between them: 65 pixels of spare width would put 5 into each gap.
    const auto sloganTracking = (endX - textX - trackedTextWidth (slogan, sloganText, 0.0f)) / (codePoints - 1.0f);
    drawTrackedText (g, slogan, sloganText, textX, top + fontHeight (title) + 4.0f + slogan.getAscent(), sloganTracking);

    const bool isBypassedNow = bypassed;

    // The layer dims what is painted from here on, while the title and logo above stay at full
    // strength. It must be closed by the matching endTransparencyLayer below. The child components
    // are dimmed separately, in timerCallback.
    if (isBypassedNow)
        g.beginTransparencyLayer (bypassedAlpha);

    const bool a = processor.isAdvanced();
    const auto c = juce::roundToInt (readParameter (ParameterIds::cut));

    g.setFont (uiFont (19.0f));
    g.setColour (P[4]);

    if (a)
    {
        static constexpr std::array<const char*, 4> cutTexts { "Every hit", "1/16 notes", "1/8 notes", "1/4 notes" };
        g.drawText (cutTexts[static_cast<size_t> (juce::jlimit (0, 3, c))], juce::Rectangle<float> (0.0f, 538.0f, 200.0f, 24.0f), juce::Justification::centred, true);
        g.drawText (keepText, juce::Rectangle<float> (631.0f, 538.0f, 200.0f, 24.0f), juce::Justification::centred, true);
    }

    constexpr float captionTop = 564.0f, captionHeight = 14.0f;
    g.setColour (P[5]);

    if (a)
        drawCaption (g, "Cut", 100.0f, captionTop, captionHeight);

    drawCaption (g, "Chaos", a ? 270.0f : 274.0f, captionTop, captionHeight);

    // Names the step that swing shifts: 1/8 for cuts 2 and 3 (1/8 and 1/4), otherwise 1/16, also
    // for Hits.
    if (a)
        drawCaption (g, juce::String ("Swing ") + (c > 1 ? "1/8" : "1/16"), 424.0f, captionTop, captionHeight);

    drawCaption (g, "Mix", a ? 578.0f : 574.0f, captionTop, captionHeight);

    if (a)
    {
        drawCaption (g, "Pattern", 731.0f, captionTop, captionHeight);
        // The boxes' bounds can be used as they are, because they are design coordinates inside
        // content and this drawing runs through the same transform.
        drawCaption (g, "Pitch", 762.0f, static_cast<float> (transposeBox.getBottom() + 2), captionHeight);
        drawCaption (g, "Trim", 762.0f, static_cast<float> (trimBox.getBottom() + 2), captionHeight);

        // The sens setting only acts on the Hits cut.
        constexpr float inactiveSensAlpha = 0.35f;
        auto sensColour = P[5];

        if (c != 0)
            sensColour = sensColour.withAlpha (juce::jmin (1.0f, sensColour.getFloatAlpha() * inactiveSensAlpha));

        g.setColour (sensColour);
        const auto sensTop = static_cast<float> (sensSlider.getBottom() + 4);
        drawCaption (g, juce::String (juce::roundToInt (readParameter (ParameterIds::sens))) + "%", 47.0f, sensTop, captionHeight);
        drawCaption (g, "Sens", 47.0f, sensTop + 14.0f, captionHeight);

        g.setColour (P[4]);
        // A connecting line from the right edge of the effect grid (204) to just inside the CHAOS
        // knob (222). Its middle, y = 480, is the centre of both.
        g.fillRect (juce::Rectangle<float> (204.0f, 479.5f, 20.0f, 1.0f));
    }

    if (isBypassedNow)
    {
        g.endTransparencyLayer();
        // Drawn after the layer is closed, so the notice itself is not dimmed.
        g.setColour (P[6]);
        drawCaption (g, "Bypassed", 424.0f, 602.0f, captionHeight);
    }
}

//==============================================================================
bool QuorblixEditor::isMainPlayerInFill()
{
    return processor.getMainPlayer().isInFill();
}

// Leaves a box alone while the user is typing in it; otherwise the timer would overwrite the input
// within 33 ms. The comparison saves setting a text that is already there.
void QuorblixEditor::setBoxText (ValueBox& box, const juce::String& text)
{
    if (! box.isBeingEdited() && box.getText() != text)
        box.setText (text, juce::dontSendNotification);
}

// Writes the boxes and cut buttons from the parameters, so changes by host automation show up as
// well. It runs on each timer tick and also right after a change made in the window.
void QuorblixEditor::refreshValueBoxes()
{
    setBoxText (chaosBox, ParameterText::percentText (readParameter (ParameterIds::chaos)));
    setBoxText (swingBox, ParameterText::percentText (readParameter (ParameterIds::swing)));
    setBoxText (mixBox, ParameterText::percentText (readParameter (ParameterIds::mix)));

    const bool inFill = isMainPlayerInFill();
    // During a fill the box shows the fill's transpose in another colour, although the parameter
    // keeps its own value and comes back when the fill ends.
    setBoxText (transposeBox, ParameterText::semitoneText (inFill ? processor.getFillTransposeShown() : readParameter (ParameterIds::transpose)));

    const auto& P = dark ? darkPalette() : lightPalette();
    transposeBox.setColour (juce::Label::textColourId, inFill ? P[6] : P[4]);

    setBoxText (trimBox, ParameterText::trimText (readParameter (ParameterIds::trim)));

    const auto c = juce::roundToInt (readParameter (ParameterIds::cut));

    for (size_t i = 0; i < cutButtons.size(); ++i)
        cutButtons[i]->setToggleState (c == static_cast<int> (i), juce::dontSendNotification);

    // SENS acts on the Hits cut, index 0, so the slider is disabled for the other cuts.
    sensSlider.setEnabled (c == 0);

    const bool keep = readParameter (ParameterIds::keep) > 0.5f;

    // The cut name and the swing caption are painted text, so a new cut needs a repaint of the
    // editor. The guard prevents one on each tick.
    if (c != lastCut || keep != lastKeep)
    {
        lastCut = c;
        lastKeep = keep;
        repaint();
    }
}

void QuorblixEditor::updateCaptureButtons()
{
    auto& thru = loopDisplay.getThruButton();
    auto& capture = loopDisplay.getCaptureButton();
    const bool thruOn = processor.isThruOn();
    const bool captureOn = processor.isCaptureOn();

    thru.setToggleState (thruOn, juce::dontSendNotification);
    // CAPTURE is lit while it records and also while a grab is still pending, except when THRU is
    // on, which then has the lit button to itself.
    capture.setToggleState (captureOn || (processor.isGrabPending() && ! thruOn), juce::dontSendNotification);

    for (int k = 0; k < LoopDisplay::numBarChoices; ++k)
        loopDisplay.getBarChoice (k).setToggleState (processor.getCaptureBars() == barChoiceBars[static_cast<size_t> (k)], juce::dontSendNotification);

    // -1 stands for no progress. showProgress compares with what the button shows now, so the last
    // step back to -1 exceeds the tolerance and clears the display.
    const auto f = (thruOn || captureOn) ? processor.getBarFraction() : -1.0f;

    const auto showProgress = [] (SrButton& button, float value)
    {
        if (std::abs (value - button.progress) > progressTolerance)
        {
            button.progress = value;
            button.repaint();
        }
    };

    showProgress (thru, thruOn ? f : -1.0f);
    showProgress (capture, captureOn ? f : -1.0f);

    const auto status = processor.getRecordStatusText();

    if (thruOn != lastThru || status != lastStatus)
    {
        lastThru = thruOn;
        lastStatus = status;
        loopDisplay.repaint();
    }
}

// Repaints straight after an action in the window instead of waiting for the timer to notice it.
void QuorblixEditor::refreshLoopViews()
{
    repaint();
    loopName.repaint();
    loopDisplay.repaint();
}

// Tells whether a setting hidden in the simple view differs from its default, for the dot on the
// ADVANCED button. In the advanced view the answer is false, since the controls are visible there.
bool QuorblixEditor::hasAdvancedChanges() const
{
    if (processor.isAdvanced())
        return false;

    const auto cut = juce::roundToInt (readParameter (ParameterIds::cut));

    // The tolerances keep tiny differences from counting: a swing of 50.4 leaves the dot off, 50.6
    // turns it on. The plain state has cut 2 (1/8), a fill every 2 and fill length 0.
    if (std::abs (readParameter (ParameterIds::trim)) > 0.01f || std::abs (readParameter (ParameterIds::transpose)) > 0.001f || cut != 2
        || std::abs (readParameter (ParameterIds::swing) - 50.0f) > 0.5f || juce::roundToInt (readParameter (ParameterIds::fillEvery)) != 2
        || juce::roundToInt (readParameter (ParameterIds::fillLength)) != 0
        || (cut == 0 && std::abs (readParameter (ParameterIds::sens) - 50.0f) > 0.5f))
        return true;

    for (const auto* id : advancedSwitches)
    {
        // The default of a switch can depend on the kind of loop. One for which getKindDefault
        // leaves the variable untouched counts as on by default.
        float defaultValue = 1.0f;
        processor.getKindDefault (id, defaultValue);

        if ((readParameter (id) > 0.5f) != (defaultValue > 0.5f))
            return true;
    }

    auto& player = processor.getMainPlayer();
    const auto steps = juce::jmin (player.getStepCount(), 256);

    // A single slice with its own pitch, volume or effect mask is enough. The search covers at
    // most the first 256 steps.
    for (int j = 0; j < steps; ++j)
        if (player.getSlicePitch (j) != 0 || player.getSliceVolume (j) != 0 || player.getNeverMask (j) != 0 || player.getAlwaysMask (j) != 0)
            return true;

    return false;
}

//==============================================================================
void QuorblixEditor::timerCallback()
{
    // 1. Bypass dimming.
    const bool b = processor.isBypassed();

    if (b != bypassed)
    {
        bypassed = b;

        // Open cards and the about panel are left at full strength, so they stay readable during
        // bypass. A card is recognised by a component ID ending in "Card", such as "questionCard";
        // a new card needs such an ID.
        for (auto* child : content.getChildren())
            if (child != &aboutPanel && ! child->getComponentID().endsWith ("Card"))
                child->setAlpha (b ? bypassedAlpha : 1.0f);

        repaint();
    }

    // 2.
    refreshValueBoxes();

    // 3. Update notice.
    const auto info = getUpdateInfo();

    // The answer of the update check is picked up here by polling. Comparing the version means the
    // button and its tooltip are rebuilt once per new answer and not on each tick.
    if (info.version != updateVersion)
    {
        updateVersion = info.version;
        updateButton.setVisible (updateVersion.isNotEmpty());
        resized();

        auto tip = "QUORBLIX " + AnswerText::clean (updateVersion) + " is out (you have " + versionText + "). Click to get it";
        const auto notes = AnswerText::clean (info.notes);

        if (notes.isNotEmpty())
            tip << ": " << notes;

        updateButton.setTooltip (tip);
    }

    // 4.
    updateCaptureButtons();

    // 5. Delay box (it keeps its own last shown value).
    loopDisplay.getDelayBox().repaintIfChanged();

    // 6.
    const auto changes = processor.getChangeCount();

    // One counter stands for changes in the processor that the comparisons here don't follow one
    // by one.
    if (changes != lastChangeCount)
    {
        lastChangeCount = changes;
        repaint();
        loopDisplay.repaint();
    }

    // 7.
    const auto pileVersion = processor.getPileVersion();

    if (pileVersion != lastPileVersion)
    {
        lastPileVersion = pileVersion;
        pile.repaint();
    }

    // 8. ADVANCED dot.
    const bool dot = hasAdvancedChanges();

    if (dot != advancedButton.showDot)
    {
        advancedButton.showDot = dot;
        advancedButton.repaint();
    }

    // 9.
    const int withTrack = processor.isMixWithTrack() ? 1 : 0;

    if (withTrack != lastMixWithTrack)
    {
        lastMixWithTrack = withTrack;
        mixWithTag.repaint();
    }

    // 10.
    const auto keep = processor.getKeepText();

    if (keep != keepText)
    {
        keepText = keep;
        repaint();
    }

    // 11. Fill markers. At CHAOS 100 % every fill's chaos is 1, so back-to-back fills differ only
    // in their transpose: that is compared too.
    const bool inFill = isMainPlayerInFill();
    // -1 means that no fill is playing, and a chaos value of 0 or more means that one is. The
    // single number therefore also reveals the start and end of a fill.
    const auto v = inFill ? processor.getFillChaosShown() : -1.0f;
    const auto fillTranspose = processor.getFillTransposeShown();

    // Two fills in a row at chaos 1 with transposes of 3 and 5 differ by 0 in the first test but
    // by 2 in the second, so the markers still move.
    if (std::abs (v - fillMarker) > fillMarkerTolerance || (v >= 0.0f && std::abs (fillTranspose - lastFillTranspose) > fillMarkerTolerance))
    {
        fillMarker = v;
        lastFillTranspose = fillTranspose;
        chaosKnob.getProperties().set ("fill", v);
        // The marker is stored as a position along the knob, with -1 for none. On a range of -12
        // to 12, a transpose of 3 gives 15 / 24 = 0.625.
        pitchKnob.getProperties().set ("fill", v < 0.0f ? -1.0 : pitchKnob.valueToProportionOfLength (fillTranspose));
        chaosKnob.repaint();
        pitchKnob.repaint();
    }

    // 12. Fill tag.
    const auto fillText = juce::String (readParameter (ParameterIds::fillLength)) + "/" + juce::String (readParameter (ParameterIds::fillEvery));

    // The tag's component name doubles as the store for its fill length and interval, so no
    // separate last value is needed for the comparison.
    if (fillText != fillTag.getName())
    {
        fillTag.setName (fillText);
        fillTag.repaint();
    }

    // 13.
    const auto kind = processor.getLoopKind();

    if (kind != lastKind)
    {
        lastKind = kind;
        kindTag.repaint();
        loopDisplay.repaint();
    }

    // 14. Preview.
    const bool preview = processor.isPreviewOn();

    // Compares with the processor instead of relying on the click, so the button also follows when
    // preview goes on or off by other means.
    if (preview != lastPreview)
    {
        lastPreview = preview;
        auto& button = loopDisplay.getPreviewButton();
        button.setToggleState (preview, juce::dontSendNotification);
        button.setIconKind (preview ? 5 : 4);
        button.repaint();
    }

    // 15. Play position.
    const bool running = processor.isPlayerRunning();
    auto& player = processor.getMainPlayer();
    const auto step = player.getPublishedStep();
    const auto position = player.getPublishedPosition();

    // Starting and stopping cause a repaint, but position changes count only while running. At 120
    // BPM a tick of 33 ms covers about 0.066 beats, well over the tolerance, so the display then
    // moves on each tick.
    if (running != lastRunning || (running && (step != lastStep || std::abs (position - lastPosition) > positionToleranceBeats)))
    {
        lastRunning = running;
        lastStep = step;
        lastPosition = position;
        loopDisplay.repaint();
    }
}

//==============================================================================
bool QuorblixEditor::isInterestedInFileDrag (const juce::StringArray& files)
{
    // One usable file or folder among those dragged is enough to accept the drag; filesDropped
    // applies the same two tests to pick it out.
    for (const auto& path : files)
    {
        const juce::File file (path);

        if (LoopFiles::isSoundFile (file) || file.isDirectory())
            return true;
    }

    return false;
}

void QuorblixEditor::fileDragEnter (const juce::StringArray&, int, int)
{
    loopDisplay.setDropHighlight (true);
    loopDisplay.repaint();
}

void QuorblixEditor::fileDragExit (const juce::StringArray&)
{
    loopDisplay.setDropHighlight (false);
    loopDisplay.repaint();
}

// Takes the first folder or sound file in the order given and ignores the rest: a text file, a
// loop and a folder dropped together load the loop. If none fits, the views are just repainted.
void QuorblixEditor::filesDropped (const juce::StringArray& files, int, int)
{
    // A drop ends the drag as leaving does, so the highlight comes off here as well. The repaint
    // follows with refreshLoopViews at the end.
    loopDisplay.setDropHighlight (false);

    for (const auto& path : files)
    {
        const juce::File file (path);

        if (file.isDirectory())
        {
            processor.openLoopFolder (file);
            break;
        }

        if (LoopFiles::isSoundFile (file))
        {
            processor.loadLoopFromFile (file);
            break;
        }
    }

    refreshLoopViews();
}
