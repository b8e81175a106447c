/*
 * Checks the editor as a whole: how it scales, and what its tick passes on from the processor and
 * the settings to the screen. Changes are made on the processor or in the settings first, and a
 * call to tick stands in for the timer, so nothing happens between two steps unless the test asks
 * for it. Roll times come from the fixture's clock, which the tests move forward by hand.
 */
#include "LiteTestSupport.h"

#include "lite/LitePalette.h"

namespace
{
using Access = LiteEditorTestAccess;

TEST_F (LiteEditorTest, ScalesTheSquareDesignToTheWindowAndCentresIt)
{
    EXPECT_EQ (editor->getWidth(), 440);
    EXPECT_EQ (editor->getHeight(), 440);

    // The scale is the shorter side over 440, and the rest is split evenly: (600 - 440) / 2 = 80
    // to the left, (880 - 440) / 2 = 220 above.
    const struct
    {
        int width, height;
        float scale, left, top;
    } cases[] = {
        { 440, 440, 1.0f, 0.0f, 0.0f },
        { 660, 660, 1.5f, 0.0f, 0.0f },
        { 600, 440, 1.0f, 80.0f, 0.0f }, // a host that ignores the constrainer
        { 440, 880, 1.0f, 0.0f, 220.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + "x" + juce::String (c.height));
        editor->setSize (c.width, c.height);
        const auto transform = Access::content (*editor).getTransform();
        EXPECT_FLOAT_EQ (transform.mat00, c.scale);
        EXPECT_FLOAT_EQ (transform.mat11, c.scale);
        EXPECT_FLOAT_EQ (transform.mat02, c.left);
        EXPECT_FLOAT_EQ (transform.mat12, c.top);
    }
}

TEST_F (LiteEditorTest, TheConstrainerKeepsTheWindowSquareWithinItsLimits)
{
    auto* constrainer = editor->getConstrainer();
    ASSERT_NE (constrainer, nullptr);

    // The limits are 0.75 and 2 times the design size of 440.
    const struct
    {
        int width, height, expectedWidth, expectedHeight;
    } cases[] = {
        { 300, 300, 330, 330 },
        { 1000, 1000, 880, 880 },
        { 660, 660, 660, 660 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.width);
        juce::Rectangle<int> bounds (0, 0, c.width, c.height);
        // Changes the bounds in place. The last four flags name the edges being dragged: top,
        // left, bottom, right.
        constrainer->checkBounds (bounds, editor->getBounds(), {}, false, false, true, true);
        EXPECT_EQ (bounds.getWidth(), c.expectedWidth);
        EXPECT_EQ (bounds.getHeight(), c.expectedHeight);
    }

    juce::Rectangle<int> wide (0, 0, 700, 500);
    // Only the bottom edge is dragged here. Which side gives way is left open; the result just has
    // to be square.
    constrainer->checkBounds (wide, editor->getBounds(), {}, false, false, true, false);
    EXPECT_EQ (wide.getWidth(), wide.getHeight());
    EXPECT_TRUE (editor->isResizable());
}

TEST_F (LiteEditorTest, ANewRollAlwaysShowsAnotherFace)
{
    installLoop();
    // Rolls up to a given generation, so the expected face can be worked out. If that generation
    // has already passed, it does nothing.
    auto roll = [this] (int generation)
    {
        while (processor->getMainPlayer().getRollGeneration() < generation)
            processor->rollDice (processor->getSliceMap());
    };

    // Lets the editor take note of the rolls made so far; otherwise the next tick could answer to
    // those and replace the face set below.
    Access::tick (*editor);
    Access::setDieFace (*editor, 6);

    roll (5); // 5 mod 6 + 1 = 6 is the face shown, so the next face
    Access::tick (*editor);
    EXPECT_EQ (Access::dieFace (*editor), 1);

    // 11 mod 6 + 1 is 6 again, but the die now shows 1, so this time the face stands.
    roll (11);
    Access::tick (*editor);
    EXPECT_EQ (Access::dieFace (*editor), 6);
}

TEST_F (LiteEditorTest, AFinishedCaptureAnimatesTheDieForItsRoll)
{
    // Puts the editor one capture behind the processor, which looks to the tick like a capture
    // that has just finished, without recording anything.
    Access::setLastCaptureCount (*editor, processor->getLiteGrabCount() - 1);
    Access::tick (*editor);
    EXPECT_EQ (Access::rollStart (*editor), clockMs);
    EXPECT_EQ (Access::tickInterval (*editor), 16);
    EXPECT_EQ (Access::lastCaptureCount (*editor), processor->getLiteGrabCount());

    clockMs += 500.0;
    Access::tick (*editor);
    EXPECT_NEAR (editor->rollProgress(), 500.0 / 950.0, 1e-9);

    // 500 + 450 is exactly 950, the first moment that counts as over; the tick then falls back to
    // its slower interval.
    clockMs += 450.0;
    Access::tick (*editor);
    EXPECT_LT (Access::rollStart (*editor), 0.0);
    EXPECT_EQ (Access::tickInterval (*editor), 33);
}

TEST_F (LiteEditorTest, BypassDimsAllButTheAboutOverlayAndCards)
{
    // A plain component with the card's ID is enough, as the exemption goes by the ID.
    juce::Component card;
    card.setComponentID ("reportCard");
    Access::content (*editor).addAndMakeVisible (card);

    processor->setParameterValue ("bypass", 1.0f);
    Access::tick (*editor);

    for (auto* child : Access::content (*editor).getChildren())
    {
        SCOPED_TRACE (child->getComponentID());
        const bool undimmed = child == &Access::about (*editor) || child == &card;
        // A component stores its alpha in 8 bits, so 0.42 comes back as 107 / 255 = 0.4196. Full
        // alpha has no such rounding and is compared exactly below.
        EXPECT_NEAR (child->getAlpha(), undimmed ? 1.0f : 0.42f, 0.005f);
    }

    processor->setParameterValue ("bypass", 0.0f);
    Access::tick (*editor);

    for (auto* child : Access::content (*editor).getChildren())
        EXPECT_FLOAT_EQ (child->getAlpha(), 1.0f);

    Access::content (*editor).removeChildComponent (&card);
}

TEST_F (LiteEditorTest, TheContentRepaintsOnlyWhenWhatItShowsChanges)
{
    processor->stopRecording(); // a listening THRU repaints its button at every tick
    RepaintCounter* counter = new RepaintCounter();
    // The content takes ownership of the counter, and setting nullptr at the end deletes it, so
    // the count must be read before that.
    Access::content (*editor).setCachedComponentImage (counter);
    // Uses up whatever had still to be painted, so the count starts from a settled state.
    Access::tick (*editor);
    counter->count = 0;

    Access::tick (*editor);
    Access::tick (*editor);
    EXPECT_EQ (counter->count, 0);

    processor->setStatusText ("Missing: a.wav");
    Access::tick (*editor);
    // The second tick sees the same text, so the count must stay at one.
    Access::tick (*editor);
    EXPECT_EQ (counter->count, 1);

    Access::content (*editor).setCachedComponentImage (nullptr);
}

TEST_F (LiteEditorTest, TipsOffKeepsTipsAwayAndTheFileDecidesAtOpening)
{
    EXPECT_EQ (Access::tipDelay (*editor), 600);

    SettingsFile::setTipsSetting (false);
    // A second editor on the same processor, because the delay is taken from the file when an
    // editor is built.
    LiteEditor another (*processor);
    EXPECT_EQ (LiteEditorTestAccess::tipDelay (another), 1000000);
}

TEST_F (LiteEditorTest, ThePaletteFollowsTheSettingEvenWhenAnotherInstanceWritesIt)
{
    // Compares addresses, not colours: the current palette is one of the two fixed ones, not a
    // copy.
    EXPECT_EQ (&litePalette(), &lightPalette());
    // Writes the setting without going through setLiteDark, so a palette remembered from the last
    // call would be out of date.
    SettingsFile::setDarkSetting (true); // as another instance would
    EXPECT_EQ (&litePalette(), &darkPalette());
    setLiteDark (false);
    EXPECT_EQ (&litePalette(), &lightPalette());
    EXPECT_FALSE (SettingsFile::getDarkSetting());
}
} // namespace
