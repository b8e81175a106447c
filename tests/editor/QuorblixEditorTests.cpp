#include "EditorTestSupport.h"
#include "LoopDisplayTestSupport.h"
#include "processor/AudioPathFixtures.h"

#include "editor/CardLifetime.h"
#include "editor/KnobLook.h"
#include "editor/QuestionCard.h"
#include "editor/QuorblixEditor.h"
#include "editor/UiLook.h"
#include "editor/UiPlatform.h"
#include "processor/ParameterIds.h"
#include "processor/ParameterText.h"
#include "processor/SettingsFile.h"
#include "processor/WavWriter.h"
#include "services/ReportCard.h"
#include "services/UpdateCheck.h"

#include <map>
#include <set>

namespace
{
// Counts the repaints a component asks for, and passes none on to its parent, so each
// component's count is its own.
class CountingImage : public juce::CachedComponentImage
{
public:
    // The counter is held by reference, so the image has to be taken off its component before the
    // counter goes away.
    explicit CountingImage (int& counterToUse) : counter (counterToUse) {}

    // A component with this image draws nothing, which is enough where only repaint requests are
    // counted.
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override { return count(); }
    bool invalidate (const juce::Rectangle<int>&) override { return count(); }
    void releaseResources() override {}

private:
    bool count()
    {
        ++counter;
        // JUCE reads false as handled here and does not pass the repaint on to the parent.
        return false;
    }

    int& counter;
};

// A desktop that records the pages it is asked to open.
class RecordingPlatform : public UiPlatform
{
public:
    bool openUrl (const juce::String& address) const override
    {
        opened.add (address);
        return true;
    }

    // Mutable because openUrl is const in the interface.
    mutable juce::StringArray opened;
};

juce::File updateCacheFile()
{
    return LogWriter::getMakerDataFolder().getChildFile ("QUORBLIX").getChildFile ("update-check.json");
}

// A cache checked just now, so an editor's update check applies it and fetches nothing.
void writeUpdateCache (const juce::String& version, const juce::String& url = {}, const juce::String& notes = {})
{
    // DynamicObject is reference counted: the var made from it below takes ownership, so nothing
    // is deleted by hand.
    auto* cache = new juce::DynamicObject();
    cache->setProperty ("checked", juce::Time::currentTimeMillis());

    // Without a version only the time of the check is written, and the editor has no update to
    // offer.
    if (version.isNotEmpty())
    {
        auto* entry = new juce::DynamicObject();
        entry->setProperty ("version", version);
        entry->setProperty ("url", url);
        entry->setProperty ("notes", notes);
        cache->setProperty ("entry", juce::var (entry));
    }

    // The folder comes first, since the file can't be written into one that doesn't exist.
    ASSERT_TRUE (updateCacheFile().getParentDirectory().createDirectory());
    ASSERT_TRUE (updateCacheFile().replaceWithText (juce::JSON::toString (juce::var (cache))));
}

juce::StringArray readLogTexts()
{
    return CaptureRig::logTexts();
}

void runMessages (int milliseconds = 30)
{
    // Keeps going for the full time, sleeping 1 ms whenever the queue is empty. Timers that fire a
    // little later are therefore run too, which a pump that stops at the first empty queue would
    // miss.
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (milliseconds);

    while (juce::Time::getMillisecondCounter() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}
} // namespace

class QuorblixEditorTest : public EditorTest
{
protected:
    QuorblixEditorTest()
    {
        resetUpdateCheckForTests();
        // A recent check with no entry, so the editor finds its answer in the cache and does not
        // go to the network.
        writeUpdateCache ({});
    }

    ~QuorblixEditorTest() override { resetUpdateCheckForTests(); }

    QuorblixEditor& open()
    {
        // Assigning over an open editor would build the new one before destroying the old, so
        // tests that open another call editor.reset() first.
        editor = std::make_unique<QuorblixEditor> (processor);
        return *editor;
    }

    juce::Component& child (const juce::String& id)
    {
        auto* found = editor->getContent().findChildWithID (id);

        if (found == nullptr)
            found = editor->getLoopDisplay().findChildWithID (id);

        if (found == nullptr)
        {
            // The content is returned only to have a valid reference. The test is already marked
            // as failed by then.
            ADD_FAILURE() << "no component " << id;
            return editor->getContent();
        }

        return *found;
    }

    template <typename Type>
    Type& childAs (const juce::String& id)
    {
        auto* typed = dynamic_cast<Type*> (&child (id));
        EXPECT_NE (typed, nullptr) << id;
        return *typed;
    }

    SrButton& headerButton (const juce::String& name)
    {
        for (auto* c : editor->getContent().getChildren())
            if (auto* button = dynamic_cast<SrButton*> (c); button != nullptr && button->getName() == name)
                return *button;

        ADD_FAILURE() << "no button " << name;
        return *dynamic_cast<SrButton*> (&child ("advanced"));
    }

    // The flag is kept by the processor, and applyViewMode makes the editor lay itself out for it.
    void setAdvanced (bool advanced)
    {
        processor.setAdvanced (advanced);
        editor->applyViewMode();
    }

    juce::Image paintEditor() { return paintComponent (*editor); }

    // Follows the editor's present mode, so it has to be read again after a switch.
    const UiPalette& palette() const { return editor->isDarkMode() ? darkPalette() : lightPalette(); }

    std::unique_ptr<QuorblixEditor> editor;
};

//==============================================================================
TEST_F (QuorblixEditorTest, BothViewsLayTheControlsOutInDesignUnits)
{
    open();

    // Bounds are in the content's 848 x 656 units, whatever the window's scale. The display gives
    // up 96 px of width in the ADVANCED view (768 to 672), and the cut buttons stand 24 px apart,
    // which puts cut:3 at 422 + 3 * 24 = 494.
    const struct
    {
        const char* id;
        juce::Rectangle<int> simple, advanced;
    } rows[] = {
        { "display", { 40, 116, 768, 236 }, { 40, 116, 672, 236 } },
        { "cut:0", { 241, 422, 66, 25 }, { 67, 422, 66, 25 } },
        { "cut:3", { 241, 494, 66, 25 }, { 67, 494, 66, 25 } },
        { "pitch", { 155, 422, 25, 24 }, { 155, 422, 25, 24 } },
        { "drive", { 155, 514, 49, 24 }, { 155, 514, 49, 24 } },
        { "chaos", { 226, 432, 96, 96 }, { 222, 432, 96, 96 } },
        { "value:mix", { 514, 538, 120, 24 }, { 518, 538, 120, 24 } },
        { "trim", { 750, 124, 24, 64 }, { 750, 124, 24, 64 } },
        { "value:transpose", { 716, 303, 92, 24 }, { 716, 303, 92, 24 } },
        { "kindtag", { 556, 82, 100, 16 }, { 556, 82, 100, 16 } },
    };

    // Both views are laid out in one editor, so the second round also tests the switch.
    for (const bool advanced : { false, true })
    {
        setAdvanced (advanced);

        for (const auto& row : rows)
        {
            SCOPED_TRACE (juce::String (row.id) + (advanced ? " ADVANCED" : " simple"));
            EXPECT_EQ (child (row.id).getBounds(), advanced ? row.advanced : row.simple);
        }

        const auto groove = child ("groove").getBounds();
        // Only the centre, to a pixel, and the top are fixed. The width is left open.
        EXPECT_NEAR (groove.getCentreX(), 731, 1);
        EXPECT_EQ (groove.getY(), 462);
    }
}

TEST_F (QuorblixEditorTest, TheSimpleViewHidesExactlyTheAdvancedControls)
{
    open();
    setAdvanced (false);

    // This list is checked in both directions, hidden here and visible in the ADVANCED view, so a
    // control that is never shown fails as well.
    const juce::StringArray hidden { "trim", "value:trim", "transpose", "value:transpose", "sens", "groove", "swing", "value:swing", "fill",
                                     "rev", "pitch", "pan", "filter", "stutter", "volume", "reverb", "delay", "drive",
                                     "cut:0", "cut:1", "cut:2", "cut:3" };
    const juce::StringArray shown { "display", "kindtag", "mixwith", "chaos", "value:chaos", "mix", "value:mix", "aboutlogo", "advanced" };

    for (const auto& id : hidden)
        EXPECT_FALSE (child (id).isVisible()) << id;

    for (const auto& id : shown)
        EXPECT_TRUE (child (id).isVisible()) << id;

    // Reached through its getter, so it stands outside the ID lists.
    EXPECT_FALSE (editor->getLoopDisplay().getDelayBox().isVisible());

    setAdvanced (true);

    for (const auto& id : hidden)
        EXPECT_TRUE (child (id).isVisible()) << id;

    EXPECT_TRUE (editor->getLoopDisplay().getDelayBox().isVisible());
}

//==============================================================================
TEST_F (QuorblixEditorTest, TheWindowOpensAtTheStoredScaleClamped)
{
    // A scale of 0 in the processor means none is stored there, and the setting is used, or 1
    // without one. The setting is held between 0.6 and 2: 2.5 gives 848 * 2 = 1696, and 0.3 gives
    // 848 * 0.6 = 508.8, rounded to 509. In the last row the processor's 1.25 wins over the
    // setting: 848 * 1.25 = 1060.
    const struct
    {
        double uiScale;
        const char* setting;
        int width, height;
    } cases[] = {
        { 0.0, nullptr, 848, 656 },
        { 0.0, "2.5", 1696, 1312 },
        { 0.0, "0.3", 509, 394 },
        { 1.25, "2.5", 1060, 820 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.uiScale) + " / " + (c.setting != nullptr ? c.setting : "none"));
        // Clears the setting the previous case wrote, so the row without one really has none.
        SettingsFile::getSettingsFileLocation().deleteFile();

        if (c.setting != nullptr)
            SettingsFile::writeSetting ("scale", c.setting);

        processor.setUiScale (c.uiScale);
        open();
        EXPECT_EQ (editor->getWidth(), c.width);
        EXPECT_EQ (editor->getHeight(), c.height);
        editor.reset();
    }
}

TEST_F (QuorblixEditorTest, TheContentIsScaledAndCentredInAnyWindow)
{
    open();

    // The scale is the smaller of width / 848 and height / 656, and the space left over is halved.
    // At 1000 x 656 that is 1 and (1000 - 848) / 2 = 76; at 1696 x 1400 it is 2 and (1400 - 1312)
    // / 2 = 44.
    const struct
    {
        int width, height;
        float scale, dx, dy;
    } cases[] = {
        { 1000, 656, 1.0f, 76.0f, 0.0f },
        { 848, 1000, 1.0f, 0.0f, 172.0f },
        { 1696, 1400, 2.0f, 0.0f, 44.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + "x" + juce::String (c.height));
        editor->setSize (c.width, c.height);
        const auto t = editor->getContent().getTransform();
        EXPECT_FLOAT_EQ (t.mat00, c.scale);
        EXPECT_FLOAT_EQ (t.mat11, c.scale);
        EXPECT_FLOAT_EQ (t.mat02, c.dx);
        EXPECT_FLOAT_EQ (t.mat12, c.dy);
        // The content keeps its design size, and only its transform changes with the window.
        EXPECT_EQ (editor->getContent().getBounds(), juce::Rectangle<int> (0, 0, 848, 656));
    }
}

TEST_F (QuorblixEditorTest, AResizeStoresOnlyARealScaleThatMoved)
{
    open();
    editor->setSize (1000, 1000);
    // In a square window the width is the tighter side, so it sets the scale: about 1.179 against
    // 1.524 for the height.
    const auto k = 1000.0 / 848.0;

    // How far the stored setting lies from the new scale, and whether the setting is rewritten.
    const struct
    {
        double settingOffset;
        bool writesSetting;
    } cases[] = { { 0.0004, false }, { 0.002, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.settingOffset);
        SettingsFile::setUiScaleSetting (k - c.settingOffset);
        // Cleared so that the check below sees a scale stored by this resize and not one left from
        // before.
        processor.setUiScale (0.0);
        // JUCE reports a resize only when the size changes, so the window steps away from 1000
        // first. At 999 the scale is about 0.0008 from the stored setting, and in the first case
        // that must not count as a move either.
        editor->setSize (999, 999);
        editor->setSize (1000, 1000);

        EXPECT_NEAR (processor.getUiScale(), k, 1.0e-5);
        EXPECT_NEAR (SettingsFile::getUiScaleSetting(), c.writesSetting ? k : k - c.settingOffset, 1.0e-5);
    }

    // A host tearing the window down sizes it to nothing: nothing is stored.
    SettingsFile::setUiScaleSetting (1.5);
    processor.setUiScale (1.5);
    // A scale worked out from this size would be 0, and storing it would lose the user's 1.5.
    editor->setSize (0, 0);
    EXPECT_DOUBLE_EQ (processor.getUiScale(), 1.5);
    EXPECT_DOUBLE_EQ (SettingsFile::getUiScaleSetting(), 1.5);

    editor.reset();
    open();
    EXPECT_EQ (editor->getWidth(), juce::roundToInt (848 * 1.5));
}

//==============================================================================
TEST_F (QuorblixEditorTest, TheBackgroundAndTheLogoInBothPalettes)
{
    for (const bool dark : { false, true })
    {
        SCOPED_TRACE (dark ? "dark" : "light");
        // Written before open(), since the editor picks its mode as it is built.
        SettingsFile::setDarkSetting (dark);
        open();
        ASSERT_EQ (editor->isDarkMode(), dark);

        const auto image = paintEditor();
        EXPECT_COLOUR_NEAR (pixelAt (image, 2, 2), palette()[0]);
        EXPECT_COLOUR_NEAR (pixelAt (image, 57, 62), palette()[4]);
        editor.reset();
    }
}

TEST_F (QuorblixEditorTest, TheDarkModeButtonSwitchesStoresAndLogs)
{
    open();
    auto& button = headerButton ("Dark mode");
    // The button names the mode a click leads to, so in light mode it reads "Dark mode". Its icon
    // changes with the text, from 6 to 7.
    EXPECT_EQ (button.getTooltip(), "Dark mode");
    EXPECT_EQ (button.getIconKind(), 6);

    clickComponent (button, { 13.0f, 13.0f });

    EXPECT_TRUE (editor->isDarkMode());
    EXPECT_EQ (SettingsFile::readSetting ("dark", {}), "1");
    EXPECT_EQ (button.getTooltip(), "Light mode");
    EXPECT_EQ (button.getIconKind(), 7);
    EXPECT_TRUE (readLogTexts().contains ("Move: dark mode"));
    EXPECT_COLOUR_NEAR (pixelAt (paintEditor(), 2, 2), darkPalette()[0]);
    // The value boxes hold their own text colour, so a switch has to reach them as well as the
    // background.
    EXPECT_EQ (childAs<ValueBox> ("value:chaos").findColour (juce::Label::textColourId), darkPalette()[4]);

    clickComponent (button, { 13.0f, 13.0f });
    EXPECT_FALSE (editor->isDarkMode());
    EXPECT_TRUE (readLogTexts().contains ("Move: light mode"));
}

TEST_F (QuorblixEditorTest, TheSloganEndsWhereTheByLineEnds)
{
    // Measured from the fonts as the header lays them out.
    const auto title = uiFont (22.0f), byLine = uiFont (10.0f), slogan = uiFont (11.0f);
    // The by-line starts one more letter gap (9.24) and 4 px after the title, which itself starts
    // at x 88.
    const auto byX = 88.0f + trackedTextWidth (title, "QUORBLIX", 9.24f) + 9.24f + 4.0f;
    const auto byLineEnd = byX + trackedTextWidth (byLine, "by pelmarine", 0.4f);

    open();
    const auto image = paintEditor();

    // The slogan's row: below the title's baseline, inside the header block.
    const auto blockHeight = title.getAscent() + title.getDescent() + 4.0f + slogan.getAscent() + slogan.getDescent();
    // The title, a 4 px gap and the slogan form one block, centred in the 44 px that start at y
    // 40.
    const auto top = (44.0f - blockHeight) / 2.0f + 40.0f;
    const auto sloganTop = juce::roundToInt (top + title.getAscent() + title.getDescent() + 4.0f);
    const auto sloganBottom = juce::roundToInt (top + blockHeight);
    const auto titleTop = juce::roundToInt (top);
    const auto titleBaseline = juce::roundToInt (top + title.getAscent());

    // Scans from the right and returns the column after the last one that differs from the
    // background, so the result can be compared with an end worked out from text widths. -1 means
    // the rows are empty.
    const auto lastInk = [&image] (int fromY, int toY)
    {
        const auto background = lightPalette()[0];

        // Left of the Advanced button.
        for (int x = 370; x >= 88; --x)
            for (int y = fromY; y < toY; ++y)
                if (! coloursMatch (image.getPixelAt (x, y), background, 24))
                    return x + 1;

        return -1;
    };

    const auto sloganEnd = lastInk (sloganTop, sloganBottom);
    // The by-line stands to the right of the title, so the last ink in the title's rows belongs to
    // it.
    const auto byLineInkEnd = lastInk (titleTop, titleBaseline + 1);
    // The slogan is checked against the computed end and against the painted one, so a mistake in
    // the sum above can't pass alone.
    EXPECT_NEAR (sloganEnd, byLineEnd, 2.0f);
    EXPECT_NEAR (sloganEnd, byLineInkEnd, 2);
}

TEST_F (QuorblixEditorTest, BypassFadesEverythingBelowTheHeader)
{
    open();
    // The first tick brings a new editor up to date, so the two images differ only by the bypass.
    editor->timerCallback();
    const auto before = paintEditor();

    processor.setParameterValue (ParameterIds::bypass, 1.0f);
    editor->timerCallback();
    const auto after = paintEditor();

    // "Bypassed" in the accent colour under the knobs.
    bool accentFound = false;

    // The strip lies around the middle of the 848 px content. Thin glyphs have few pixels in the
    // full colour, so one close match is enough.
    for (int y = 603; y < 615 && ! accentFound; ++y)
        for (int x = 400; x < 450 && ! accentFound; ++x)
            accentFound = coloursMatch (after.getPixelAt (x, y), palette()[6], 40);

    EXPECT_TRUE (accentFound);

    // The title stands at full strength.
    for (int y = 40; y < 84; ++y)
        for (int x = 88; x < 250; ++x)
            ASSERT_EQ (before.getPixelAt (x, y), after.getPixelAt (x, y)) << x << ", " << y;

    // The fade is the components' own alpha, which is why it can be read without looking at
    // pixels.
    EXPECT_NEAR (child ("chaos").getAlpha(), 0.42f, 0.005f);
    EXPECT_NEAR (child ("display").getAlpha(), 0.42f, 0.005f);
}

//==============================================================================
TEST_F (QuorblixEditorTest, BypassDimsEveryChildButTheAboutPanelAndCards)
{
    open();
    // Opened so that the loop below meets a card among the children.
    showQuestionCard (editor->getContent(), lightPalette(), "Sure?", "Really.", "Yes", [] (const juce::String&) {});
    editor->timerCallback();

    // On first and then off, so the second round shows that full alpha comes back.
    for (const bool on : { true, false })
    {
        processor.setParameterValue (ParameterIds::bypass, on ? 1.0f : 0.0f);
        editor->timerCallback();

        for (auto* c : editor->getContent().getChildren())
        {
            SCOPED_TRACE (c->getComponentID() + " " + c->getName());
            // The editor's exceptions, by ID: the about panel and any ID that ends in "Card".
            const bool exempt = c->getComponentID() == "about" || c->getComponentID().endsWith ("Card");
            EXPECT_NEAR (c->getAlpha(), on && ! exempt ? 0.42f : 1.0f, 0.005f);
        }
    }
}

TEST_F (QuorblixEditorTest, TheAdvancedDotShowsWhatTheSimpleViewHides)
{
    processor.installLoop (makeClickLoop(), {});
    open();

    float grooveDefault = 1.0f;
    processor.getKindDefault (ParameterIds::groove, grooveDefault);
    // The groove is a switch of 0 or 1, so the other value is certain to differ from the default
    // of this loop's kind.
    const auto otherGroove = grooveDefault > 0.5f ? 0.0f : 1.0f;

    // Each row changes a processor that otherwise stands at its defaults. Swing at 50.4 gives no
    // dot while 51 does, so a shift too small to change the whole number shown is ignored. Sens
    // counts only while the cut is Hits: at 80 with another cut it gives none.
    const struct
    {
        const char* name;
        std::function<void (QuorblixProcessor&)> change;
        bool dot;
    } cases[] = {
        { "defaults", [] (QuorblixProcessor&) {}, false },
        { "swing 51", [] (QuorblixProcessor& p)
          { p.setParameterValue (ParameterIds::swing, 51.0f); },
          true },
        { "swing 50.4", [] (QuorblixProcessor& p)
          { p.setParameterValue (ParameterIds::swing, 50.4f); },
          false },
        { "cut 1/8, sens 80: sens acts only on Hits", [] (QuorblixProcessor& p)
          { p.setParameterValue (ParameterIds::sens, 80.0f); },
          false },
        { "cut 1/16", [] (QuorblixProcessor& p)
          { p.setParameterValue (ParameterIds::cut, 1.0f); },
          true },
        { "cut Hits, sens 50", [] (QuorblixProcessor& p)
          { p.setParameterValue (ParameterIds::cut, 0.0f); },
          true },
        { "trim -1", [] (QuorblixProcessor& p)
          { p.setParameterValue (ParameterIds::trim, -1.0f); },
          true },
        { "transpose 2", [] (QuorblixProcessor& p)
          { p.setParameterValue (ParameterIds::transpose, 2.0f); },
          true },
        { "fill every bar", [] (QuorblixProcessor& p)
          { p.setParameterValue (ParameterIds::fillEvery, 1.0f); },
          true },
        { "fill of 2 beats", [] (QuorblixProcessor& p)
          { p.setParameterValue (ParameterIds::fillLength, 1.0f); },
          true },
        { "groove off its default", [otherGroove] (QuorblixProcessor& p)
          { p.setParameterValue (ParameterIds::groove, otherGroove); },
          true },
        { "rev off", [] (QuorblixProcessor& p)
          { p.setParameterValue (ParameterIds::rev, 0.0f); },
          true },
        { "a slice pitch", [] (QuorblixProcessor& p)
          { p.setSlicePitch (0, 3); },
          true },
        { "a slice never mask", [] (QuorblixProcessor& p)
          { p.setSliceEffects (1, 1, 0); },
          true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new processor for each case, so the changes don't add up. It is declared before the
        // view and so outlives it.
        QuorblixProcessor fresh;
        fresh.installLoop (makeClickLoop(), {});
        float defaultGroove = 1.0f;

        // Puts the groove at the default for this loop's kind, so that the change made next is the
        // only difference.
        if (fresh.getKindDefault (ParameterIds::groove, defaultGroove))
            fresh.setParameterValue (ParameterIds::groove, defaultGroove);

        c.change (fresh);
        QuorblixEditor view (fresh);
        view.timerCallback();
        EXPECT_EQ (view.hasAdvancedChanges(), c.dot);
        EXPECT_EQ (dynamic_cast<SrButton*> (view.getContent().findChildWithID ("advanced"))->showDot, c.dot);

        // The ADVANCED view shows them all: no dot.
        fresh.setAdvanced (true);
        // Asked without another tick, so the answer must follow the processor's present view.
        EXPECT_FALSE (view.hasAdvancedChanges());
    }
}

TEST_F (QuorblixEditorTest, TheCutTogglesAndSensFollowTheCut)
{
    open();
    setAdvanced (true);

    for (int cut = 0; cut < 4; ++cut)
    {
        SCOPED_TRACE (cut);
        clickComponent (child ("cut:" + juce::String (cut)), { 30.0f, 12.0f });
        EXPECT_EQ (processor.getCutIndex(), cut);

        // The four buttons act as one choice: exactly the clicked one is lit.
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ (childAs<SrButton> ("cut:" + juce::String (i)).getToggleState(), i == cut);

        // Sens is enabled for cut 0 alone, the same rule the Advanced dot follows.
        EXPECT_EQ (child ("sens").isEnabled(), cut == 0);
    }
}

TEST_F (QuorblixEditorTest, CaptureButtonsFollowTheProcessor)
{
    open();
    auto& display = editor->getLoopDisplay();

    // The argument is the button's index and not a number of bars: 4 stands for 8 bars, and index
    // 1 below for 1 bar.
    editor->onCaptureBars (4);
    EXPECT_EQ (processor.getCaptureBars(), 8);

    for (int k = 0; k < LoopDisplay::numBarChoices; ++k)
        EXPECT_EQ (display.getBarChoice (k).getToggleState(), k == 4) << k;

    clickComponent (display.getBarChoice (1), { 10.0f, 10.0f });
    EXPECT_EQ (processor.getCaptureBars(), 1);

    // Turned off first, so the press has to turn it on.
    processor.setThruOn (false);
    editor->onThru();
    EXPECT_TRUE (processor.isThruOn());
    EXPECT_TRUE (display.getThruButton().getToggleState());
    EXPECT_FALSE (display.getCaptureButton().getToggleState());

    // With THRU on, a grab pending doesn't light CAPTURE; with THRU off it does.
    processor.stopRecording();
    editor->updateCaptureButtons();
    EXPECT_FALSE (display.getThruButton().getToggleState());
    // -1 stands for no progress to show, which differs from 0, the start of a bar.
    EXPECT_FLOAT_EQ (display.getThruButton().progress, -1.0f);

    processor.requestGrab (0, 2);
    editor->updateCaptureButtons();
    // Compared with the processor's own state, since it decides whether the request is taken.
    EXPECT_EQ (display.getCaptureButton().getToggleState(), processor.isGrabPending());
}

TEST_F (QuorblixEditorTest, TheUpdateNoticeAndItsClick)
{
    // Replaces the empty cache the fixture wrote, and has to be there before the editor opens.
    writeUpdateCache ("1.2.0", "https://example.invalid/q", "n");
    RecordingPlatform platform;
    // Declared after the platform it points to, so it is taken away before that platform is
    // destroyed.
    UiPlatform::ScopedStandIn standIn (platform);
    open();

    auto& update = childAs<SrButton> ("update");
    EXPECT_FALSE (update.isVisible());
    // The result is applied on a tick, so the button was still hidden after opening.
    editor->timerCallback();

    EXPECT_TRUE (update.isVisible());
    EXPECT_EQ (update.getTooltip(), "QUORBLIX 1.2.0 is out (you have 1.0.0). Click to get it: n");
    EXPECT_EQ (update.getBounds(), juce::Rectangle<int> (308, 49, 66, 26));

    clickComponent (update, { 20.0f, 10.0f });
    EXPECT_TRUE (readLogTexts().contains ("Move: UPDATE clicked (1.2.0)"));
    EXPECT_EQ (platform.opened, juce::StringArray ("https://example.invalid/q"));
}

TEST_F (QuorblixEditorTest, UpdateTextFromOutsideCannotForgeALogLine)
{
    // Line breaks are put into both the version and the notes, since one goes to the log and the
    // other to the tip.
    writeUpdateCache ("1.2.0\nMove: forged", "https://example.invalid/q", "a\r\nb");
    RecordingPlatform platform;
    UiPlatform::ScopedStandIn standIn (platform);
    open();
    editor->timerCallback();

    const auto tip = childAs<SrButton> ("update").getTooltip();
    EXPECT_FALSE (tip.containsAnyOf ("\r\n"));
    // "a\r\nb" is shown as "ab": the breaks are dropped and not replaced by spaces.
    EXPECT_TRUE (tip.endsWith (": ab"));

    editor->onUpdate();
    const auto log = readLogTexts();
    // StringArray::contains compares whole entries, so this fails only if the text after the break
    // became a log line of its own. The next check finds the same text joined to the version in
    // one entry.
    EXPECT_FALSE (log.contains ("Move: forged"));
    EXPECT_TRUE (log.contains ("Move: UPDATE clicked (1.2.0Move: forged)"));
}

//==============================================================================
TEST_F (QuorblixEditorTest, PreviewWhileThruRecordsStopsIt)
{
    processor.installLoop (makeClickLoop(), {});
    open();
    editor->onThru();
    ASSERT_TRUE (processor.isThruOn());

    // Previewing and recording through THRU exclude each other, so one click has to start the
    // first and stop the second.
    clickComponent (editor->getLoopDisplay().getPreviewButton(), { 10.0f, 10.0f });
    EXPECT_TRUE (processor.isPreviewOn());
    EXPECT_FALSE (processor.isThruOn());

    editor->timerCallback();
    // The icon is brought up to date by the tick: 5 while the preview runs, 4 when it is stopped.
    EXPECT_EQ (editor->getLoopDisplay().getPreviewButton().getIconKind(), 5);

    clickComponent (editor->getLoopDisplay().getPreviewButton(), { 10.0f, 10.0f });
    EXPECT_FALSE (processor.isPreviewOn());
    editor->timerCallback();
    EXPECT_EQ (editor->getLoopDisplay().getPreviewButton().getIconKind(), 4);
}

TEST_F (QuorblixEditorTest, ShiftCaptureWhileThruRecordsAsksForTheBarsJustPlayed)
{
    open();
    processor.setCaptureBars (0);
    editor->onThru();
    ASSERT_TRUE (processor.isThruOn());

    // True stands for Shift being held. The processor is then asked for bars it has already heard,
    // and THRU ends at once.
    editor->onCapture (true);

    EXPECT_FALSE (processor.isThruOn());
    EXPECT_TRUE (processor.isGrabPending());
    EXPECT_TRUE (readLogTexts().contains ("Move: CAPTURE (Shift): the bars that have just played"));
    // CAPTURE lights for a pending grab only while THRU is off, so this depends on THRU having
    // been stopped.
    EXPECT_TRUE (editor->getLoopDisplay().getCaptureButton().getToggleState());
}

TEST_F (QuorblixEditorTest, LeavingAdvancedResetsTheZoomAndTheSelection)
{
    processor.installLoop (makeClickLoop(), {});
    open();
    setAdvanced (true);
    auto& display = editor->getLoopDisplay();
    // A selection, a turn of the wheel and a hovered slice give the switch something to clear.
    display.selectSliceTop (1);
    display.mouseWheelMove (makeMouseEvent (display, { 300.0f, 100.0f }), juce::MouseWheelDetails { 0.0f, 1.0f, false, false, false });
    LoopDisplayTestAccess::setHoveredSlice (display, 2);
    ASSERT_EQ (display.getSelectedSlice(), 1);

    // The button toggles, so from the ADVANCED view the click leads back to the simple one.
    clickComponent (child ("advanced"), { 20.0f, 10.0f });
    EXPECT_FALSE (processor.isAdvanced());
    EXPECT_EQ (display.getSelectedSlice(), -1);
    // Start 0 and width 1 show the whole loop.
    EXPECT_DOUBLE_EQ (display.getViewStart(), 0.0);
    EXPECT_DOUBLE_EQ (display.getViewWidth(), 1.0);
    EXPECT_EQ (LoopDisplayTestAccess::getHoveredSlice (display), -1);
}

TEST_F (QuorblixEditorTest, ValueBoxTextsParseSetAndShowAgain)
{
    open();

    // Text that isn't a number sets chaos to 25, swing to 50 and trim to 0, but leaves the
    // transpose as it was. The last row therefore relies on the 3 set by the row before it, and
    // the two can't be swapped.
    const struct
    {
        const char* box;
        const char* parameter;
        const char* text;
        float expected;
        const char* shown;
    } cases[] = {
        { "value:chaos", ParameterIds::chaos, "40", 40.0f, "40%" },
        { "value:chaos", ParameterIds::chaos, "abc", 25.0f, "25%" },
        { "value:swing", ParameterIds::swing, "abc", 50.0f, "50%" },
        { "value:trim", ParameterIds::trim, "abc", 0.0f, "0 dB" },
        { "value:transpose", ParameterIds::transpose, "3", 3.0f, "+3 st" },
        { "value:transpose", ParameterIds::transpose, "abc", 3.0f, "+3 st" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.box) + " " + c.text);
        // Moves chaos away from 40 and 25, so each chaos row has to make a real change.
        processor.setParameterValue (ParameterIds::chaos, 60.0f);
        auto& box = childAs<ValueBox> (c.box);
        box.onTextCommitted (c.text);
        EXPECT_FLOAT_EQ (processor.getRawValue (c.parameter), c.expected);
        // The box shows the value in the parameter's own format and not the text as typed.
        EXPECT_EQ (box.getText(), c.shown);
    }
}

//==============================================================================
TEST_F (QuorblixEditorTest, FileDragsAreTestedPathByPath)
{
    open();
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("quorblix-drop");
    folder.deleteRecursively();
    ASSERT_TRUE (folder.createDirectory());

    EXPECT_FALSE (editor->isInterestedInFileDrag ({}));
    EXPECT_FALSE (editor->isInterestedInFileDrag (juce::StringArray ("/nowhere/a.txt")));
    // Neither path in /nowhere exists, so a file is judged by its extension alone, in either case.
    // A folder has no extension to go by, so a real one is made for the last check.
    EXPECT_TRUE (editor->isInterestedInFileDrag (juce::StringArray ("/nowhere/X.WAV")));
    EXPECT_TRUE (editor->isInterestedInFileDrag (juce::StringArray (folder.getFullPathName())));
    folder.deleteRecursively();
}

TEST_F (QuorblixEditorTest, ADropOpensTheFirstFolderOrLoadsTheFirstSoundFile)
{
    const auto root = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("quorblix-drop-files");
    root.deleteRecursively();
    const auto folder = root.getChildFile ("Loops");
    ASSERT_TRUE (folder.createDirectory());

    const auto writeLoop = [] (const juce::File& file)
    {
        const auto loop = makeClickLoop();
        // A failure here leaves only the lambda, though the test is still marked as failed.
        ASSERT_TRUE (writeWavFile (file, loop->audio, loop->sampleRate));
    };

    writeLoop (folder.getChildFile ("inside.wav"));
    writeLoop (root.getChildFile ("s1.wav"));
    writeLoop (root.getChildFile ("s2.wav"));
    ASSERT_TRUE (root.getChildFile ("a.txt").replaceWithText ("text"));

    open();
    // The text file is passed over, and opening the folder loads the sound file inside it.
    editor->filesDropped ({ root.getChildFile ("a.txt").getFullPathName(), folder.getFullPathName() }, 0, 0);
    ASSERT_NE (processor.getLoop(), nullptr);
    EXPECT_EQ (processor.getLoop()->name, "inside");

    editor->filesDropped ({ root.getChildFile ("s1.wav").getFullPathName(), root.getChildFile ("s2.wav").getFullPathName() }, 0, 0);
    EXPECT_EQ (processor.getLoop()->name, "s1");

    // A folder doesn't take precedence over a sound file: the first path that can be used wins.
    editor->filesDropped ({ root.getChildFile ("s2.wav").getFullPathName(), folder.getFullPathName() }, 0, 0);
    EXPECT_EQ (processor.getLoop()->name, "s2");
    root.deleteRecursively();
}

//==============================================================================
TEST_F (QuorblixEditorTest, TeardownWithCardsATipAndAFlashingDieLeavesNothingBehind)
{
    open();
    int answers = 0;
    showQuestionCard (editor->getContent(), lightPalette(), "Sure?", "Really.", "Yes", [&answers] (const juce::String&)
                      { ++answers; });
    // A SafePointer turns null when its component is deleted, so the check after the teardown
    // doesn't touch freed memory.
    juce::Component::SafePointer<juce::Component> report (
        &Card::showOver (editor->getContent(), std::make_unique<juce::Component>(), Card::reportCardId));
    // Leaves a flash running, so the editor is destroyed in the middle of it.
    headerButton ("Random loop").flash();
    juce::Component::SafePointer<juce::Component> question (editor->getContent().findChildWithID (Card::questionCardId));
    ASSERT_NE (question.getComponent(), nullptr);
    // The deletion is posted but not yet run when the editor goes. The message then arrives for a
    // card that has already been deleted with its parent and must cope with that.
    Card::deleteLater (*question);

    editor.reset();
    EXPECT_EQ (report.getComponent(), nullptr);
    EXPECT_EQ (question.getComponent(), nullptr);
    // Gives the posted deletion and the timers time to run after the editor has gone.
    runMessages (60);
    // Being torn down with the editor counts as no answer.
    EXPECT_EQ (answers, 0);

    // A new editor redraws everything on its first tick.
    open();
    // JUCE ignores repaint requests from an invisible component, so nothing would be counted
    // without this.
    editor->setVisible (true);
    int editorRepaints = 0, displayRepaints = 0, pileRepaints = 0;
    // Each component owns its image.
    editor->setCachedComponentImage (new CountingImage (editorRepaints));
    editor->getLoopDisplay().setCachedComponentImage (new CountingImage (displayRepaints));
    editor->getPile().setCachedComponentImage (new CountingImage (pileRepaints));
    editor->timerCallback();
    EXPECT_GT (editorRepaints, 0);
    EXPECT_GT (displayRepaints, 0);
    EXPECT_GT (pileRepaints, 0);

    // The images refer to counters local to this test, while the editor lives on in the fixture,
    // so they have to come off before the test returns.
    editor->setCachedComponentImage (nullptr);
    editor->getLoopDisplay().setCachedComponentImage (nullptr);
    editor->getPile().setCachedComponentImage (nullptr);
}

//==============================================================================
class EditorRepaintTest : public QuorblixEditorTest
{
protected:
    void countEverything()
    {
        // Hidden components drop their repaints, so the editor is shown before the counting
        // starts.
        editor->setVisible (true);
        watch (*editor, "editor");
    }

    // Walks the whole tree below the component. The names it gives are the ones the tests expect
    // back from repainted(): the component ID, else the name, else "child".
    void watch (juce::Component& c, const juce::String& name)
    {
        auto key = name;

        // A name already in use gets the present number of counters added, so a second "child" met
        // with 12 counters becomes "child#12". Without it two components would share one count.
        if (counters.count (key) != 0)
            key << "#" << juce::String (static_cast<int> (counters.size()));

        // The images keep references into this map. A std::map doesn't move its elements when more
        // are added, so those references stay valid.
        counters[key] = 0;
        c.setCachedComponentImage (new CountingImage (counters[key])); // the component owns it
        watched.push_back (&c);

        for (auto* sub : c.getChildren())
            watch (*sub, sub->getComponentID().isNotEmpty() ? sub->getComponentID() : sub->getName().isNotEmpty() ? sub->getName()
                                                                                                                  : "child");
    }

    void resetCounts()
    {
        for (auto& [name, count] : counters)
            count = 0;
    }

    juce::StringArray repainted() const
    {
        // The map is sorted, so the names come back in alphabetical order and not in the order of
        // the repaints.
        juce::StringArray names;

        for (const auto& [name, count] : counters)
            if (count > 0)
                names.add (name);

        return names;
    }

    // The counters belong to this class and are destroyed before the base fixture's editor, so the
    // images that refer to them are removed here. The watched components must still exist, so a
    // test can't close the editor after counting.
    void TearDown() override
    {
        for (auto* c : watched)
            c->setCachedComponentImage (nullptr);
    }

    std::map<juce::String, int> counters;
    std::vector<juce::Component*> watched;
};

TEST_F (EditorRepaintTest, AnIdleTickRepaintsNothing)
{
    processor.installLoop (makeClickLoop(), {});
    open();
    countEverything();
    // A new editor redraws everything on its first tick, so that one is left out of the count.
    editor->timerCallback();
    resetCounts();

    editor->timerCallback();
    EXPECT_EQ (repainted(), juce::StringArray());
}

TEST_F (EditorRepaintTest, PlayingRepaintsOnlyTheLoopDisplay)
{
    processor.setKeep (true);
    // Fills are off, because a fill would also recolour the transpose box and move its marker.
    processor.setParameterValue (ParameterIds::fillEvery, 0.0f);
    processor.installLoop (makeClickLoop(), {});
    HostRunner host (processor, 48000.0, 512);
    host.head.playing = true;
    // Playback is under way before the editor opens, so the settling tick already takes in the
    // change from stopped to playing.
    host.play (4096, 512);
    open();
    countEverything();
    editor->timerCallback();
    resetCounts();

    // 2048 samples at 48 kHz are about 43 ms, enough to move the play position.
    host.play (2048, 512);
    ASSERT_TRUE (processor.isPlayerRunning());
    editor->timerCallback();
    EXPECT_EQ (repainted(), juce::StringArray ("display"));
}

TEST_F (EditorRepaintTest, ABarProgressMoveRepaintsOnlyThru)
{
    processor.setKeep (true);
    processor.installLoop (makeClickLoop(), {});
    HostRunner host (processor, 48000.0, 512);
    host.head.playing = false;
    host.play (1024, 512);
    open();
    editor->onThru();
    // A constant level, so that the processor gets sound to record and not silence.
    const auto loud = [] (int, int)
    { return 0.5f; };
    host.head.playing = true;

    // Into the recording, past its first bar line.
    for (int i = 0; i < 300 && processor.getBarFraction() <= 0.05f; ++i)
    {
        host.play (1024, 512, 2, loud);
        // The editor isn't ticking in this loop, so the bars are updated by hand.
        processor.updateCaptureBars();
    }

    ASSERT_GT (processor.getBarFraction(), 0.05f);
    countEverything();
    editor->timerCallback();
    resetCounts();

    // Moves the recording on by about 43 ms, so the progress shown on THRU has changed by the next
    // tick.
    host.play (2048, 512, 2, loud);
    editor->timerCallback();
    EXPECT_EQ (repainted(), juce::StringArray ("thru"));
}

TEST_F (QuorblixEditorTest, TheTransposeBoxAndThePitchMarkerFollowEachFill)
{
    processor.setKeep (true);
    processor.setParameterValue (ParameterIds::chaos, 100.0f);
    processor.setParameterValue (ParameterIds::fillEvery, 1.0f);
    processor.setParameterValue (ParameterIds::fillLength, 2.0f);
    processor.installLoop (makeClickLoop(), {});
    HostRunner host (processor, 48000.0, 512);
    host.head.playing = true;
    open();

    auto& box = childAs<ValueBox> ("value:transpose");
    auto& pitch = childAs<juce::Slider> ("transpose");
    int fillTicks = 0, plainTicks = 0;
    std::set<int> markers;

    // At CHAOS 100 % every fill's chaos is 1. The ticks skip the short plain stretches between
    // fills, as a busy message thread may, so fill follows fill from one tick to the next. Once
    // fills are off, the ticks see the plain pattern.
    for (int block = 0; block < 400; ++block)
    {
        // From here on there are no new fills, and the remaining 100 rounds show the way back to
        // the plain display.
        if (block == 300)
            processor.setParameterValue (ParameterIds::fillEvery, 0.0f);

        // Three host blocks, or 32 ms of sound, pass between two ticks.
        host.play (1536, 512);
        const bool inFill = processor.getMainPlayer().isInFill();

        // The first round always ticks. After it the plain rounds are skipped until the fills are
        // turned off.
        if (! inFill && block > 0 && block < 300)
            continue;

        editor->timerCallback();
        const auto fillTranspose = processor.getFillTransposeShown();

        if (inFill)
        {
            ++fillTicks;
            EXPECT_EQ (box.findColour (juce::Label::textColourId), palette()[6]);
            EXPECT_EQ (box.getText(), ParameterText::semitoneText (fillTranspose));
            const auto marker = static_cast<double> (pitch.getProperties()["fill"]);
            // The marker is stored on the slider as a position from 0 to 1, so the semitones are
            // converted with the slider's own scale first.
            EXPECT_NEAR (marker, pitch.valueToProportionOfLength (fillTranspose), 1.0e-6);
            // Rounded to thousandths, so positions that differ only by float error count as one.
            markers.insert (juce::roundToInt (marker * 1000.0));
        }
        else
        {
            ++plainTicks;
            EXPECT_EQ (box.findColour (juce::Label::textColourId), palette()[4]);
            // Outside a fill the property is either missing or -1, and both mean no marker.
            EXPECT_DOUBLE_EQ (static_cast<double> (pitch.getProperties().getWithDefault ("fill", -1.0)), -1.0);
        }
    }

    // Without these counts the test would pass even if a branch had never run. More than one
    // marker position shows that the display follows each new fill and doesn't keep the first.
    EXPECT_GT (fillTicks, 0);
    EXPECT_GT (markers.size(), 1u);
    EXPECT_GT (plainTicks, 0);
}

TEST_F (QuorblixEditorTest, TheTipsFlagComesFromTheSettingsAndSilencesTheTipWindow)
{
    for (const bool tips : { false, true })
    {
        SCOPED_TRACE (tips ? "tips on" : "tips off");
        // Read when the editor is built, so each round writes it first and opens a new editor.
        SettingsFile::setTipsSetting (tips);
        open();
        EXPECT_EQ (editor->areTipsOn(), tips);

        // A direct child of the editor, not scaled with the content.
        QuorblixEditor::TipWindow* tipWindow = nullptr;

        for (auto* c : editor->getChildren())
            if (auto* found = dynamic_cast<QuorblixEditor::TipWindow*> (c))
                tipWindow = found;

        ASSERT_NE (tipWindow, nullptr);

        if (! tips)
        {
            // The tip window is still there with tips off. It just has no text to give, even for a
            // control.
            EXPECT_EQ (tipWindow->getTipFor (child ("advanced")), juce::String());
        }

        editor.reset();
    }
}

TEST_F (QuorblixEditorTest, TheLogoOpensTheAboutPanelAndTheDieRollsANewFace)
{
    open();
    auto& about = child ("about");
    EXPECT_FALSE (about.isVisible());

    clickComponent (child ("aboutlogo"), { 20.0f, 20.0f });
    EXPECT_TRUE (about.isVisible());
    // The last child is the one in front, so the panel opens above the other controls.
    EXPECT_EQ (editor->getContent().getChildren().getLast(), &about);

    auto& die = headerButton ("Random loop");

    // Pressed many times because a plain roll of a six-sided die would repeat its face once in six
    // and get through 20 presses only about 3 % of the time.
    for (int press = 0; press < 20; ++press)
    {
        const auto face = die.getDieFace();
        clickComponent (die, { 13.0f, 13.0f });
        EXPECT_NE (die.getDieFace(), face);
        EXPECT_TRUE (die.isFlashing());
    }
}
