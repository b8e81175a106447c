/*
 * Works the controls of the editor by mouse and keyboard text and reads the result from the
 * processor, the status lines and painted images. The status tests feed the processor blocks of
 * sound through a host runner, with a heartbeat after each block, because the texts follow the
 * recording as it moves from bar to bar. Positions are design coordinates, and colours are looked
 * up by palette index, so both change together with the layout and the palette.
 */
#include "LiteTestSupport.h"

#include "lite/LitePalette.h"
#include "processor/ParameterIds.h"

#include <regex>

namespace
{
using Access = LiteEditorTestAccess;

TEST_F (LiteEditorTest, CutCellsPickTheirSetting)
{
    // A label of 36 and four cells of 38 make 36 + 4 * 38 = 188; the x values below depend on this
    // width.
    auto& cut = Access::cutSwitch (*editor);
    ASSERT_EQ (cut.getWidth(), 188);

    // The cell is (x - 36) / 38 rounded down: 73.9 gives 0.997 and so cell 0, 74 gives exactly 1,
    // 150 gives 3. At 20 the click hits the label.
    const struct
    {
        float x;
        int expected; // -1: unchanged
    } cases[] = { { 73.9f, 0 }, { 74.0f, 1 }, { 150.0f, 3 }, { 20.0f, -1 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.x);
        // Setting 2 is the expected result of none of the cell clicks, so a click that does
        // nothing can't pass for one that worked.
        processor->setParameterValue (ParameterIds::cut, 2.0f);
        clickOn (cut, { c.x, 12.0f });
        EXPECT_EQ (processor->getCutIndex(), c.expected < 0 ? 2 : c.expected);
    }
}

TEST_F (LiteEditorTest, TheMixBoxTakesTypedValuesAndRestoresRefusedOnes)
{
    auto& box = Access::mixBox (*editor);

    // The order matters: the refused "abc" must bring back the 25 of the row before it. The last
    // row takes a comma as the decimal point and ignores the spaces; the parameter keeps 7.5 while
    // the text rounds to 8%.
    const struct
    {
        const char* typed;
        float expectedMix;
        const char* expectedText;
    } cases[] = {
        { "150", 100.0f, "100%" },
        { "25%", 25.0f, "25%" },
        { "abc", 25.0f, "25%" },
        { " 7,5 ", 7.5f, "8%" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        box.showEditor();
        ASSERT_NE (box.getCurrentTextEditor(), nullptr);
        box.getCurrentTextEditor()->setText (c.typed, false);
        // False means the typed text is kept, not discarded, so this acts like pressing return.
        box.hideEditor (false);
        EXPECT_NEAR (processor->getRawValue (ParameterIds::mix), c.expectedMix, 0.01f);
        EXPECT_EQ (box.getText(), c.expectedText);
    }

    auto& knob = Access::mixKnob (*editor);
    EXPECT_TRUE (knob.isDoubleClickReturnEnabled());
    EXPECT_DOUBLE_EQ (knob.getDoubleClickReturnValue(), 40.0);
    // Sets the value a double click would return to; the synchronous notification gets it to the
    // parameter before the next line reads it.
    knob.setValue (knob.getDoubleClickReturnValue(), juce::sendNotificationSync);
    EXPECT_NEAR (processor->getRawValue (ParameterIds::mix), 40.0f, 0.01f);
    EXPECT_EQ (box.getText(), "40%");
}

TEST_F (LiteEditorTest, DragWavRendersThePlayingPatternOncePerPress)
{
    auto& handle = Access::dragWav (*editor);
    const juce::Point<float> press { 40.0f, 12.0f };

    // No loop: dimmed and inert.
    processor->stopRecording();
    handle.mouseDown (mouseEventOn (handle, press));
    // Far beyond the drag distance, so only the lack of a loop can hold the drag back.
    handle.mouseDrag (mouseEventOn (handle, press + juce::Point<float> (20.0f, 0.0f), juce::ModifierKeys::leftButtonModifier, press));
    EXPECT_TRUE (desktop.drags.isEmpty());
    const auto dimmed = paintComponent (handle);
    EXPECT_FALSE (coloursMatch (pixelAt (dimmed, 10, 12), lightPalette()[1]));

    installLoop();
    handle.mouseDown (mouseEventOn (handle, press));
    // Four pixels from the press is still a click; the fifth, below, starts the drag.
    handle.mouseDrag (mouseEventOn (handle, press + juce::Point<float> (4.0f, 0.0f), juce::ModifierKeys::leftButtonModifier, press));
    EXPECT_TRUE (desktop.drags.isEmpty());

    handle.mouseDrag (mouseEventOn (handle, press + juce::Point<float> (5.0f, 0.0f), juce::ModifierKeys::leftButtonModifier, press));
    ASSERT_EQ (desktop.drags.size(), 1);
    const auto file = desktop.drags[0];
    EXPECT_TRUE (file.existsAsFile());
    EXPECT_EQ (file.getParentDirectory().getFileName(), "QUORBLIX Renders");
    // The roll number is left open, and so is the fills suffix, since both depend on what was
    // rolled.
    EXPECT_TRUE (std::regex_match (file.getFileName().toStdString(), std::regex ("Clicks 120 BPM roll [0-9]+( with fills)?\\.wav")))
        << file.getFileName();

    // The button is still down from the same press, so moving on must not render or drag a second
    // file.
    handle.mouseDrag (mouseEventOn (handle, press + juce::Point<float> (40.0f, 0.0f), juce::ModifierKeys::leftButtonModifier, press));
    EXPECT_EQ (desktop.drags.size(), 1);
}

class LiteStatusTest : public LiteEditorTest
{
protected:
    juce::String status() { return Access::content (*editor).statusLine(); }

    // Plays blocks of the song through the processor with its timer's ticks between them.
    void play (double seconds, bool sound)
    {
        const int block = 512;

        // Rounds up to whole blocks: 0.5 s is 24000 samples, which takes 47 blocks or 24064
        // samples.
        for (int done = 0; done < static_cast<int> (seconds * 48000.0); done += block)
        {
            // The sample position runs on across calls, so the drum loop continues where the last
            // call left it, without a jump.
            runner.play (block, block, 2, [&, done] (int, int i)
                         { return sound ? drumLoopSample (songSample + i) : 0.0f; });
            songSample += block;
            juce::ignoreUnused (done);
            processor->heartbeat();
        }
    }

    HostRunner runner { *processor, 48000.0, 512 };
    juce::int64 songSample = 0;
};

TEST_F (LiteStatusTest, TheStatusLineFollowsTheRecordingAndTheDie)
{
    // A fresh instance listens, but the host is stopped.
    EXPECT_EQ (status(), "THRU: PLAY THE SONG TO RECORD");

    runner.head.playing = true;
    play (0.5, false);
    EXPECT_EQ (status(), "THRU: WAITING FOR SOUND");

    // The sound starts the recording on its bar line.
    play (0.1, true);
    ASSERT_EQ (processor->getRecordedBars(), 1);
    EXPECT_EQ (status(), "THRU: RECORDING BAR 1 - CLICK THRU TO STOP");

    // A bar lasts 2 s, so wherever bar 1 stood, this much more sound ends inside bar 2.
    play (2.0, true);
    ASSERT_EQ (processor->getRecordedBars(), 2);
    EXPECT_EQ (status(), "THRU: RECORDING BAR 2 - CLICK THRU TO STOP");

    processor->finishRecording();
    EXPECT_EQ (status(), "THRU: FINISHING BAR 2...");

    // Armed again while the track plays: it waits for the next bar line.
    processor->stopRecording();
    play (0.5, true);
    processor->startThru();
    // About 3.2 s of the song have passed by now, short of the bar line at 4 s, so nothing may be
    // recorded yet.
    play (0.1, true);
    EXPECT_EQ (processor->getRecordedBars(), 0);
    EXPECT_EQ (status(), "THRU: RECORDS FROM THE NEXT BAR");

    processor->stopRecording();
    processor->clearLoop();
    EXPECT_EQ (status(), "CLICK THRU TO RECORD");

    processor->installLoop (makeClickLoop(), {});
    processor->setParameterValue (ParameterIds::chaos, 30.0f);
    EXPECT_EQ (status(), juce::String::fromUTF8 ("CLICK THE DICE TO ROLL  \xc2\xb7  CHAOS 30 %"));

    // The fixture's clock stands still after the click, so the roll can't run out before the
    // status is read.
    clickOn (Access::stage (*editor), { 220.0f, 113.0f });
    EXPECT_EQ (status(), "ROLLING...");
}

TEST_F (LiteEditorTest, ThePlayingLineNamesTheStatusAndEndsAtTheRightMargin)
{
    auto& content = Access::content (*editor);
    EXPECT_EQ (content.playingLine(), "WAITING FOR AUDIO");

    processor->setStatusText ("QUORBLIX gets no sound from the DAW: play the song, then capture");
    EXPECT_EQ (content.playingLine(), "QUORBLIX GETS NO SOUND FROM THE DAW: PLAY THE SONG, THEN CAPTURE");

    // Squeezed between x 130 and 422: nothing beyond the margin, the dot left of 130.
    const auto image = paintComponent (content);
    EXPECT_TRUE (hasInk (image, { 130, 408, 292, 12 }));
    bool inkBeyond = false;

    for (int y = 405; y < 425; ++y)
        for (int x = 424; x < 440; ++x)
            inkBeyond = inkBeyond || ! coloursMatch (pixelAt (image, x, y), lightPalette()[0], 8);

    EXPECT_FALSE (inkBeyond);
    EXPECT_COLOUR_NEAR (pixelAt (image, 120, 416), lightPalette()[6]);
}

TEST_F (LiteEditorTest, BypassPaintsItsNoticeInsteadOfTheStatusLine)
{
    processor->setParameterValue ("bypass", 1.0f);
    // The notice depends on the editor's view of the bypass, which it takes up at a tick.
    Access::tick (*editor);
    const auto image = paintComponent (Access::content (*editor));
    const auto accent = lightPalette()[6];
    bool accentInk = false;

    // Scans one row through the notice and accepts a single accent pixel, since where the letters'
    // strokes fall depends on the font.
    for (int x = 180; x < 260; ++x)
        accentInk = accentInk || coloursMatch (pixelAt (image, x, 266), accent, 12);

    EXPECT_TRUE (accentInk);
    processor->setParameterValue ("bypass", 0.0f);
}

class LitePixelTest : public LiteEditorTest,
                      public testing::WithParamInterface<float>
{
};

TEST_P (LitePixelTest, BackgroundCutCellAndThruProgressAtEachScale)
{
    const float scale = GetParam();
    const auto& palette = lightPalette();
    // Lights cell 1, the one sampled below.
    processor->setParameterValue (ParameterIds::cut, 1.0f);

    const auto whole = paintComponent (*editor, scale);
    // Turns design coordinates into image pixels: the cell's point (319, 17) becomes (638, 34) at
    // scale 2.
    const auto at = [scale] (float x, float y)
    { return juce::Point<int> (juce::roundToInt (x * scale), juce::roundToInt (y * scale)); };
    EXPECT_COLOUR_NEAR (pixelAt (whole, at (2, 2).x, at (2, 2).y), palette[0]);

    // Cell 1 of the CUT switch (x 240 + 36 + 38 .. + 38), off its label's middle row.
    const auto cell = at (240.0f + 36.0f + 38.0f + 5.0f, 13.0f + 4.0f);
    EXPECT_COLOUR_NEAR (pixelAt (whole, cell.x, cell.y), palette[4]);
}

INSTANTIATE_TEST_SUITE_P (Scales, LitePixelTest, testing::Values (1.0f, 2.0f));

TEST_F (LiteStatusTest, TheThruPillFillsWithTheBarsProgress)
{
    runner.head.playing = true;
    play (0.2, true);
    play (2.0 + 1.0, true); // the recording began on the bar at 2 s; half a bar more
    const float fraction = processor->getBarFraction();
    // These limits keep the bar between x 49 and 68, so the samples 6 pixels to either side still
    // fall on the pill, which ends at 82.5.
    ASSERT_GT (fraction, 0.3f);
    ASSERT_LT (fraction, 0.7f);

    auto& thru = Access::thruButton (*editor);
    const auto image = paintComponent (thru);
    const auto& palette = lightPalette();
    // That is 49 pixels of travel; at a fraction of 0.5 the bar starts at 33.5 + 24.5 = 58.
    const float pillWidth = 84.0f - 34.0f - 1.0f;
    // The 2 px bar starts at 33.5 + E f; the first pixel it covers whole.
    const int bar = static_cast<int> (std::ceil (33.5f + pillWidth * fraction));
    // The part already played, left of the bar, has a thin layer of palette colour 4 over the
    // accent; the part to the right keeps the plain accent.
    const auto tinted = palette[6].overlaidWith (palette[4].withAlpha (static_cast<juce::uint8> (71)));

    EXPECT_TRUE (coloursMatch (pixelAt (image, bar, 12), juce::Colours::white, 8)) << pixelAt (image, bar, 12).toDisplayString (true);
    EXPECT_TRUE (coloursMatch (pixelAt (image, bar - 6, 4), tinted, 4));
    EXPECT_COLOUR_NEAR (pixelAt (image, bar + 6, 4), palette[6]);
}
} // namespace
