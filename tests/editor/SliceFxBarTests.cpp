/*
 * Drives the slice effects bar through the loop display: a test picks a slice top, clicks or
 * hovers at a slot, then reads the slice's two effect masks, the log, the tooltip or painted
 * pixels. The fixture loads a loop and paints once before any test body runs, because the bar is
 * reached through the display and the display learns of the sound by painting. Several tests write
 * step orders and step words straight into the pattern, so what counts as on now depends on both
 * which slice a step plays and what its word holds.
 */
#include "LoopDisplayTestSupport.h"

namespace
{
class SliceFxBarTest : public LoopDisplayTest
{
protected:
    SliceFxBarTest()
    {
        processor.setAdvanced (true);
        processor.installLoop (makeClickLoop(), {}); // eight slices of 90 px
        paint();                                     // the display follows the sound before a slice is chosen
    }

    LoopDisplay::FxBar& bar() { return display.getFxBar(); }

    // Slots are 21 px wide from x = 30, so the added 10 lands mid-slot: slot 0 gives 40, slot 6
    // gives 166.
    static juce::Point<int> slotPoint (int slot) { return { 30 + 21 * slot + 10, 12 }; }
};

TEST_F (SliceFxBarTest, SelectingASliceTopPlacesTheBarOverItInsideTheMargins)
{
    for (const int width : { 768, 672 })
    {
        display.setSize (width, 236);

        for (int slice = 0; slice < 8; ++slice)
        {
            SCOPED_TRACE (juce::String (width) + " slice " + juce::String (slice));
            display.selectSliceTop (slice);
            const auto middle = (display.beatToX (0.5 * slice) + display.beatToX (0.5 * slice + 0.5)) / 2.0f;
            // The bar is 222 px wide, so 111 centres it on the slice. The limits keep 24 px free
            // on both sides: at width 768 the largest x is 522, and 522 + 222 = 744 = 768 - 24.
            const auto x = juce::jlimit (24, width - 246, juce::roundToInt (middle - 111.0f));

            EXPECT_EQ (bar().getBounds(), juce::Rectangle<int> (x, 39, 222, 24));
            EXPECT_TRUE (bar().isVisible());
            EXPECT_EQ (display.getSelectedSlice(), slice);
            // The last child is drawn in front of its siblings, so this holds the bar on top after
            // each selection.
            EXPECT_EQ (display.getIndexOfChildComponent (&bar()), display.getNumChildComponents() - 1);
        }
    }

    display.selectSliceTop (8); // beyond the map
    EXPECT_FALSE (bar().isVisible());
    EXPECT_EQ (display.getSelectedSlice(), -1);
}

TEST_F (SliceFxBarTest, ClicksCycleAutoAlwaysNeverAndTheDisplayLabelFollows)
{
    display.selectSliceTop (0);

    struct Step
    {
        EffectMask never, always;
        const char* logged;
        const char* label;
    };

    // The steps run on one another's result, starting from empty masks. An effect sits in one mask
    // at most: the second click clears its always bit and sets its never bit, the third clears
    // both.
    const Step steps[] = {
        { 0, EffectBits::pitch, "Move: Slice 1 effects: never none, always pitch", "+1 FX" },
        { EffectBits::pitch, 0, "Move: Slice 1 effects: never pitch, always none", "-1 FX" },
        { 0, 0, "Move: Slice 1 effects: never none, always none", nullptr },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.logged);
        bar().clickAt (slotPoint (0));
        EXPECT_EQ (diced().getNeverMask (0), step.never);
        EXPECT_EQ (diced().getAlwaysMask (0), step.always);
        EXPECT_EQ (readLogTexts()[readLogTexts().size() - 1], step.logged);

        // With both masks empty the slice is back on auto, so that step checks no label.
        if (step.label != nullptr)
        {
            EXPECT_EQ (LoopDisplay::sliceFxLabel (diced().getNeverMask (0), diced().getAlwaysMask (0)), step.label);
        }
    }

    // The label shows on the slice in the ADVANCED view.
    bar().clickAt (slotPoint (0));
    // The third click left the slice on auto, so this fourth one makes pitch always again and
    // gives the paint a label to show.
    const auto image = paint();
    EXPECT_TRUE (hasColour (image, { juce::roundToInt (display.beatToX (0.0)) + 3, 57, 40, 10 }, colours()[6], 0));
}

TEST_F (SliceFxBarTest, AnEffectSwitchedOffForTheWholeLoopIsInert)
{
    processor.setParameterValue (ParameterIds::pitch, 0.0f);
    ASSERT_EQ (processor.getEffectMask() & static_cast<int> (EffectBits::pitch), 0);
    display.selectSliceTop (2);
    // The click must leave no log line either, so the count is compared along with both masks.
    const auto linesBefore = readLogTexts().size();

    bar().clickAt (slotPoint (0));

    EXPECT_EQ (diced().getAlwaysMask (2), 0u);
    EXPECT_EQ (diced().getNeverMask (2), 0u);
    EXPECT_EQ (readLogTexts().size(), linesBefore);
    EXPECT_EQ (bar().getTooltipAt (slotPoint (0)), "Pitch: off for the whole loop (the icons left of CHAOS)");
}

TEST_F (SliceFxBarTest, TooltipsFollowTheSlotUnderTheMouse)
{
    display.selectSliceTop (3);
    // The second argument is the never mask and the third the always mask: pan is barred here,
    // reverse is forced.
    processor.setSliceEffects (3, EffectBits::pan, EffectBits::reverse);
    diced().setOrder (3, 5); // no step plays slice 3 now
    const juce::String outside ("This slice's CHAOS effects. Click an icon: Auto (CHAOS decides) > Always > Never");

    struct Case
    {
        juce::Point<int> at;
        juce::String expected;
    };

    // The hit area is half open: x from 30 up to but not including 198, y from 1 up to but not
    // including 24. The slot is (x - 30) / 21 rounded down, so 51 gives slot 1, 72 gives slot 2
    // and 197 the last one, slot 7.
    const Case cases[] = {
        { { 29, 12 }, outside },
        { { 30, 0 }, outside },
        { { 30, 24 }, outside },
        { { 198, 12 }, outside },
        { { 215, 12 }, outside },
        { { 30, 1 }, "Pitch: Auto, CHAOS decides (not on now) - click: Always" },
        { { 51, 23 }, "Reverse: Always in this slice (click: Never)" },
        { { 72, 12 }, "Pan: Never in this slice (click: Auto)" },
        { { 197, 12 }, "Reverb: Auto, CHAOS decides (not on now) - click: Always" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.at.toString());
        EXPECT_EQ (bar().getTooltipAt (c.at), c.expected);
    }

    // Step 3 has to play slice 3 again before its word can count, since marks are gathered from
    // the steps that play the slice.
    diced().setOrder (3, 3);
    diced().setStepWord (3, packStepWord (0, 0, 0, 0, 0, 0, 0, 0, 1));
    EXPECT_EQ (bar().getTooltipAt (slotPoint (6)), "Delay: Auto, CHAOS decides (on in this slice now) - click: Always");
}

TEST_F (SliceFxBarTest, OnNowIsTheUnionOverTheStepsThatPlayTheSlice)
{
    display.selectSliceTop (2);
    EXPECT_EQ (bar().sliceFxOnNow(), 0u);

    // Steps 5 and 2 both play slice 2 with different effects, and the result must hold the bits of
    // both. Values such as 3 count as on just like 1.
    diced().setOrder (5, 2);
    diced().setStepWord (5, packStepWord (1, 0, 0, 0, 0, 0, 0, 0, 0));
    diced().setOrder (2, 2);
    diced().setStepWord (2, packStepWord (0, 0, 3, 0, 0, 0, 0, 1, 0));
    diced().setStepWord (4, packStepWord (0, 0, 0, 0, 0, 2, 0, 0, 0)); // plays slice 4, not 2

    EXPECT_EQ (bar().sliceFxOnNow(), EffectBits::reverse | EffectBits::pan | EffectBits::reverb);
}

TEST_F (SliceFxBarTest, TheBarClosesShortlyAfterANewSoundOrANewSliceMap)
{
    struct Case
    {
        const char* name;
        std::function<void (QuorblixProcessor&)> change;
    };

    const Case cases[] = {
        { "new sound", [] (QuorblixProcessor& p)
          { p.installLoop (makeClickLoop ("Other"), {}); } },
        { "CUT change", [] (QuorblixProcessor& p)
          {
              p.setParameterValue (ParameterIds::cut, static_cast<float> (CutMode::sixteenth));
              p.rebuildSliceMap ({});
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The case before ended with the bar closed, so the slice is picked again. Painting and
        // running messages first lets any close still pending happen before the visibility check.
        display.selectSliceTop (2);
        paint();
        runMessages();
        ASSERT_TRUE (bar().isVisible());

        c.change (processor);
        // Counted after the change, so that lines logged by the change itself are not taken for an
        // edit by the click.
        const auto linesBefore = readLogTexts().size();

        // A click that comes before the close edits nothing on the new map.
        bar().clickAt (slotPoint (1));
        EXPECT_EQ (readLogTexts().size(), linesBefore);
        EXPECT_EQ (diced().getAlwaysMask (2), 0u);

        paint();
        EXPECT_TRUE (bar().isVisible()); // never closed from inside the paint
        // The close arrives through the message loop, so the bar goes away here and not during the
        // paint above.
        runMessages();
        EXPECT_FALSE (bar().isVisible());
        EXPECT_EQ (display.getSelectedSlice(), -1);
    }
}

TEST_F (SliceFxBarTest, TheTickRepaintsOnlyWhenTheOnNowMarksChange)
{
    display.selectSliceTop (1);
    // The first tick takes in whatever marks the selection brought, which gives a steady count to
    // compare with. No messages run between these direct calls, so the real timer cannot slip in a
    // tick of its own.
    bar().timerCallback();
    const auto settled = bar().getRepaintRequests();

    bar().timerCallback();
    EXPECT_EQ (bar().getRepaintRequests(), settled);

    diced().setStepWord (1, packStepWord (0, 0, 0, 0, 0, 1, 0, 0, 0));
    bar().timerCallback();
    EXPECT_EQ (bar().getRepaintRequests(), settled + 1);
    // The tick remembers the marks it last showed: a second tick on the same word asks for
    // nothing.
    bar().timerCallback();
    EXPECT_EQ (bar().getRepaintRequests(), settled + 1);

    // A change of the pattern's words (here forced through the slice's always mask) shows
    // within a tick of the running timer.
    processor.setSliceEffects (1, 0, EffectBits::reverse);
    // The timer may tick more than once in this wait, yet the count may rise by just one, for the
    // one change.
    runMessages (150);
    EXPECT_EQ (bar().getRepaintRequests(), settled + 2);
}

TEST_F (SliceFxBarTest, PaintShowsModesInTheirColours)
{
    display.selectSliceTop (0);
    processor.setSliceEffects (0, EffectBits::reverse, EffectBits::pitch);
    // Step 0 must play slice 0, or the pan value in its word would not count for the selected
    // slice.
    diced().setOrder (0, 0);
    diced().setStepWord (0, packStepWord (0, 0, 4, 0, 0, 0, 0, 0, 0)); // pan on now

    for (const bool dark : { false, true })
    {
        SCOPED_TRACE (dark ? "dark" : "light");
        owner.dark = dark;
        const auto image = paintComponent (bar());

        // An icon's frame starts 1 px into its slot, so its left edge is 31 + 21 * slot: 73 for
        // pan in slot 2, 94 for filter in slot 3.
        EXPECT_COLOUR_NEAR (pixelAt (image, 31 + 2, 3), colours()[7]);            // always: filled
        EXPECT_COLOUR_NEAR (pixelAt (image, 31 + 21 * 2 + 10, 19), colours()[6]); // pan on now: its dot
        EXPECT_COLOUR_NEAR (pixelAt (image, 31 + 21 * 2, 12), colours()[6]);      // and its accent frame
        EXPECT_COLOUR_NEAR (pixelAt (image, 31 + 21 * 3, 12), colours()[2]);      // filter: auto frame
        EXPECT_COLOUR_NEAR (pixelAt (image, 100, 0), colours()[6]);               // the bar's outline
    }
}
} // namespace
