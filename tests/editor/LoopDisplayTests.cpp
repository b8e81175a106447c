/*
 * Checks the loop display in two ways: by what its functions return, such as label texts and
 * positions, and by the pixels it paints. A painting test puts state into the processor or the
 * display, paints into an image and compares single pixels or areas with the palette that
 * owner.dark selects. Order matters there: painting a newly installed sound resets the view and
 * ends a drag, so tests that zoom paint once before they set the view. Fixed coordinates rest on
 * the 768 px width, where 24 px margins leave 720 px: 180 px a beat and 90 px a half-beat slice
 * for a four-beat loop.
 */
#include "LoopDisplayTestSupport.h"

#include <cmath>

namespace
{
using Access = LoopDisplayTestAccess;

// The expected texts hold two-byte UTF-8 sequences, such as \xc2\xb7 for the middle dot. They need
// an explicit decode, because a juce::String built straight from a char pointer expects plain
// ASCII.
juce::String utf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}

//==============================================================================
TEST (LoopDisplayTexts, LoopLengthReadsBarsOrBeatsAndTheSpeedAgainstTheDetectedLength)
{
    struct Case
    {
        int beats, detected;
        const char* expected;
    };

    // The speed is the detected length over the chosen one: 12 detected beats played as 4 give 3,
    // while 8 played as 12 give 0.67. Lengths read as bars when they divide by four, so 6 stays in
    // beats. Simple ratios have their own wording, and the others show two decimals.
    const Case cases[] = {
        { 8, 4, "2 bars \xc2\xb7 half speed" },
        { 4, 12, "1 bar \xc2\xb7 3\xc3\x97 speed" },
        { 16, 4, "4 bars \xc2\xb7 1/4 speed" },
        { 8, 12, "2 bars \xc2\xb7 1.50\xc3\x97 speed" },
        { 6, 6, "6 beats \xc2\xb7 normal speed" },
        { 4, 8, "1 bar \xc2\xb7 double speed" },
        { 12, 8, "3 bars \xc2\xb7 0.67\xc3\x97 speed" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.beats) + " over " + juce::String (c.detected));
        LoopData loop;
        loop.beats = c.beats;
        loop.detectedBeats = c.detected;
        EXPECT_EQ (LoopDisplay::loopLengthText (loop), utf8 (c.expected));
    }
}

TEST (LoopDisplayTexts, EffectLabelsCountTheMasksAndShrinkToADotInNarrowSlices)
{
    struct Case
    {
        EffectMask never, always;
        const char* label;
        float narrowest; // the narrowest slice that still shows the label
    };

    // The plus number counts the bits of the always mask and the minus number those of the never
    // mask. An empty mask drops its part, and a never mask with all bits set reads NO FX instead
    // of a count.
    const Case cases[] = {
        { 0, EffectBits::pitch | EffectBits::pan, "+2 FX", 34.0f },
        { EffectBits::reverse | EffectBits::filter | EffectBits::delay, 0, "-3 FX", 34.0f },
        { EffectBits::pan | EffectBits::volume, EffectBits::reverb, "+1 / -2 FX", 50.0f },
        { EffectBits::all, 0, "NO FX", 34.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        EXPECT_EQ (LoopDisplay::sliceFxLabel (c.never, c.always), c.label);
        EXPECT_TRUE (LoopDisplay::sliceFxLabelFits (c.never, c.always, c.narrowest));
        // Half a pixel less must already fail, which pins the limit from both sides: 34 fits and
        // 33.5 does not.
        EXPECT_FALSE (LoopDisplay::sliceFxLabelFits (c.never, c.always, c.narrowest - 0.5f));
    }
}

TEST (LoopDisplayTexts, DragLengthsReadBarsWhenWholeElseBeats)
{
    struct Case
    {
        double beats;
        const char* expected;
    };

    // 6 beats are a bar and a half and so stay in beats, and 2.5 gets two decimals. 16.02 still
    // reads as 4 BARS, so a drag that ends slightly off a whole bar is rounded to it.
    const Case cases[] = { { 4.0, "1 BAR" }, { 8.0, "2 BARS" }, { 6.0, "6 BEATS" }, { 2.5, "2.50 BEATS" }, { 3.0, "3 BEATS" }, { 16.02, "4 BARS" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.beats);
        EXPECT_EQ (LoopDisplay::dragLengthText (c.beats), c.expected);
    }
}

//==============================================================================
TEST_F (LoopDisplayTest, SamplesMapToTheWidthInsideTheMarginsAndBack)
{
    // The click loop is 96000 samples long and holds four beats, so one beat is 24000 samples.
    processor.installLoop (makeClickLoop(), {});

    for (const int width : { 768, 672 })
    {
        SCOPED_TRACE (width);
        display.setSize (width, 236);
        EXPECT_FLOAT_EQ (display.sampleToX (0.0), 24.0f);
        EXPECT_FLOAT_EQ (display.sampleToX (96000.0), static_cast<float> (width - 24));
        EXPECT_NEAR (display.xToSample (display.sampleToX (30000.0)), 30000.0, 0.05);

        // A view that starts at 0.25 and is 0.5 wide shows samples 24000 to 72000, so these two
        // now lie on the margins.
        Access::setView (display, 0.25, 0.5);
        EXPECT_FLOAT_EQ (display.sampleToX (24000.0), 24.0f);
        EXPECT_NEAR (display.xToSample (static_cast<float> (width - 24)), 72000.0, 0.05);
        EXPECT_NEAR (display.xToSample (display.sampleToX (50000.0)), 50000.0, 0.05);
        // Back to the whole file, since the next width and the checks after the loop count on an
        // unzoomed view.
        Access::setView (display, 0.0, 1.0);
    }

    // A beat lies at its place in the region; slices are found between the margins only.
    EXPECT_FLOAT_EQ (display.beatToX (2.0), display.sampleToX (48000.0));
    // The display is still 672 px wide here, so slices lie between x = 24 and x = 648. The left
    // margin itself belongs to slice 0, and a point outside gives -1.
    EXPECT_EQ (display.sliceIndexAtX (23.9f), -1);
    EXPECT_EQ (display.sliceIndexAtX (24.0f), 0);
    // Slices are half a beat long here, so beat 2.1 falls into slice 4, which covers beats 2 to
    // 2.5.
    EXPECT_EQ (display.sliceIndexAtX (display.beatToX (2.1)), 4);
    EXPECT_EQ (display.sliceIndexAtX (display.sampleToX (95999.0)), 7);
    EXPECT_EQ (display.sliceIndexAtX (744.0f), -1);
}

TEST_F (LoopDisplayTest, NumberBoxesNarrowWithTheirSlicesAndVanishWhenTheyDoNotFit)
{
    processor.installLoop (makeClickLoop(), {});
    // The finer cut halves the slices to 45 px at full view, which brings the narrower box sizes
    // within reach.
    useCut (CutMode::sixteenth); // 16 slices of a quarter beat

    struct Case
    {
        const char* name;
        int width;
        double viewStart, viewWidth;
        int slice;
        float boxWidth; // 0: no box
    };

    // Slices are (width - 48) / 16 / viewWidth pixels wide.
    const Case cases[] = {
        { "90 px", 768, 0.0, 0.5, 2, 56.0f },
        { "62 px", 768, 0.0, 45.0 / 62.0, 2, 56.0f },
        { "57 px", 768, 0.0, 45.0 / 57.0, 2, 46.0f },
        { "52 px", 768, 0.0, 45.0 / 52.0, 2, 46.0f },
        { "45 px", 768, 0.0, 1.0, 2, 28.0f },
        { "22 px", 400, 0.0, 1.0, 2, 18.0f },
        { "21.4 px", 390, 0.0, 1.0, 2, 0.0f },
        { "beyond the right margin", 768, 0.0, 0.5, 15, 0.0f },
        { "before the left margin", 768, 0.5, 0.5, 0, 0.0f },
    };

    // The view width is chosen to give the slice width in the name: 720 / 16 is 45 px, and
    // dividing by 45/62 gives 62 px. The last two cases have wide slices, but these lie outside
    // the view, so they get no box either.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        display.setSize (c.width, 236);
        Access::setView (display, c.viewStart, c.viewWidth);
        const auto box = display.sliceNumberBox (c.slice);

        // An empty box has no meaningful edges, so the position checks below are skipped.
        if (c.boxWidth == 0.0f)
        {
            EXPECT_TRUE (box.isEmpty());
            continue;
        }

        EXPECT_NEAR (box.getWidth(), c.boxWidth, 1.0e-3);
        // The box hangs from the slice's right end with a 3 px gap, so a narrower box moves its
        // left edge and not its right one.
        EXPECT_NEAR (box.getRight(), display.beatToX (0.25 * (c.slice + 1)) - 3.0f, 1.0e-3);
        EXPECT_EQ (box.getY(), 156.0f);
        EXPECT_EQ (box.getHeight(), 16.0f);
    }

    // An index just outside 0 to 15 must give an empty box too, since -1 is what a point outside
    // the slices yields.
    EXPECT_TRUE (display.sliceNumberBox (-1).isEmpty());
    EXPECT_TRUE (display.sliceNumberBox (16).isEmpty());
}

// The positions build on each other from left to right. The THRU button's width comes from its
// fitted text, so everything after it is computed from measured bounds and not from fixed numbers.
TEST_F (LoopDisplayTest, TopStripSitsFromTheLoadedFont)
{
    for (const int width : { 768, 672 })
    {
        SCOPED_TRACE (width);
        display.setSize (width, 236);
        const auto preview = display.getPreviewButton().getBounds();
        const auto thru = display.getThruButton().getBounds();
        const auto capture = display.getCaptureButton().getBounds();

        EXPECT_EQ (preview, juce::Rectangle<int> (12, 12, 26, 26));
        EXPECT_EQ (thru, juce::Rectangle<int> (54, 12, display.getThruButton().getFitWidth() + 8, 26));
        EXPECT_EQ (capture, juce::Rectangle<int> (thru.getRight() + 8, 12, 92, 26));

        const char* ids[] = { "bars:auto", "bars:1", "bars:2", "bars:4", "bars:8" };
        int expectedX = capture.getRight() + 8;

        for (const auto* id : ids)
        {
            SCOPED_TRACE (id);
            auto* bar = child (id);
            // ASSERT leaves the test at once, which keeps a missing child from being dereferenced
            // below.
            ASSERT_NE (bar, nullptr);
            EXPECT_EQ (bar->getX(), expectedX);
            EXPECT_EQ (bar->getWidth(), juce::String (id) == "bars:auto" ? 46 : 26);
            expectedX = bar->getRight() - 1; // neighbours share their border pixel
        }

        // After the loop expectedX is one pixel inside the last bar button. The delay control then
        // follows after the measured width of the tracked BARS caption plus 28 px for the gaps.
        const auto captionWidth = juce::roundToInt (trackedTextWidth (uiFont (11.0f), "BARS", 1.54f));
        EXPECT_EQ (child ("trackdelay")->getBounds(), juce::Rectangle<int> (expectedX + captionWidth + 28, 12, 104, 26));
        EXPECT_FALSE (child ("slicefx")->isVisible());
    }
}

TEST_F (LoopDisplayTest, ChildrenCarryTheirTooltipsAndCorners)
{
    EXPECT_TRUE (display.getPreviewButton().getTooltip().startsWith ("Hear the original loop, not shuffled"));
    EXPECT_TRUE (display.getThruButton().getTooltip().endsWith ("Click again to finish the bar"));
    EXPECT_TRUE (display.getCaptureButton().getTooltip().endsWith ("(saved in Music / QUORBLIX Captures)"));
    EXPECT_EQ (display.getCaptureButton().secondLabel, "Capture");

    struct Case
    {
        const char* id;
        int corners;
        const char* tooltip;
    };

    // The corner value follows the place in the joined row: 1 for the first button, 2 for those
    // between and 3 for the last.
    const Case cases[] = {
        { "bars:auto", 1, "AUTO: record until the DAW's loop comes round (the whole loop), the track goes silent for a bar, or you click again (up to 8 bars)" },
        { "bars:1", 2, "Record the next 1 bar" },
        { "bars:2", 2, "Record the next 2 bars" },
        { "bars:4", 2, "Record the next 4 bars" },
        { "bars:8", 3, "Record the next 8 bars" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        // The cast gives null both for a missing child and for one of another type, so the check
        // below covers both.
        auto* bar = dynamic_cast<SrButton*> (child (c.id));
        ASSERT_NE (bar, nullptr);
        EXPECT_EQ (bar->cornerShape, c.corners);
        EXPECT_EQ (bar->getTooltip(), c.tooltip);
    }
}

//==============================================================================
TEST_F (LoopDisplayTest, WithoutALoopItInvitesADropInBothPalettesAndWidths)
{
    for (const bool dark : { false, true })
        for (const int width : { 768, 672 })
        {
            SCOPED_TRACE (juce::String (dark ? "dark " : "light ") + juce::String (width));
            // colours() reads this flag at each call, so the expected colours switch together with
            // the painted ones.
            owner.dark = dark;
            display.setSize (width, 236);
            const auto image = paint();

            // Tolerance 0 asks for one pixel of the pure text colour. Blended glyph edges do not
            // count, so the area must hold real text ink.
            EXPECT_TRUE (hasColour (image, { 24, 110, width - 48, 30 }, colours()[4], 0));
            // The same colour must be missing from the left margin, which shows that it comes from
            // the text and not from a fill.
            EXPECT_FALSE (hasColour (image, { 0, 60, 24, 40 }, colours()[4], 0));
            EXPECT_TRUE (hasColour (image, { display.getBarChoice (4).getRight() + 8, 12, 30, 26 }, colours()[5], 0));
            EXPECT_TRUE (display.lengthLabelBounds().isEmpty());
            EXPECT_COLOUR_NEAR (pixelAt (image, 1, 1), colours()[0]);
            EXPECT_COLOUR_NEAR (pixelAt (image, width / 2, 0), colours()[2]);
        }
}

TEST_F (LoopDisplayTest, RecordingWithoutALoopShowsTheStatusInsteadOfTheInvitation)
{
    // The processor holds no loop yet, so the status has to appear without a waveform or a slice
    // map.
    processor.startRecording (false);
    ASSERT_TRUE (processor.isRecording());
    const auto image = paint();

    // The status is looked for at y 140 to 156, directly below the band from 110 to 140 where the
    // invitation would stand.
    EXPECT_TRUE (hasColour (image, { 24, 140, 720, 16 }, colours()[6], 0));
    EXPECT_FALSE (hasColour (image, { 24, 110, 720, 30 }, colours()[4], 0));
}

// Zero beats still produce a slice map, so a null check alone does not catch this case. Painting
// has to cope with a length of 0, by which no position can be divided.
TEST_F (LoopDisplayTest, AMapOfNoBeatsShowsOnlyThePanelAndFrame)
{
    auto loop = makeClickLoop();
    loop->beats = 0;
    processor.installLoop (loop, {});
    ASSERT_NE (processor.getSliceMap(), nullptr);
    ASSERT_EQ (processor.getSliceMap()->lengthBeats, 0.0);

    const auto image = paint();
    // The wide tolerance of 40 also catches faint or blended traces of handles and waveform bars.
    EXPECT_FALSE (hasColour (image, { 24, 40, 720, 190 }, colours()[5], 40));
    EXPECT_FALSE (hasColour (image, { 24, 40, 720, 190 }, colours()[9], 40));
    EXPECT_COLOUR_NEAR (pixelAt (image, 384, 116), colours()[1]);
    EXPECT_COLOUR_NEAR (pixelAt (image, 1, 1), colours()[0]);
    EXPECT_COLOUR_NEAR (pixelAt (image, 384, 0), colours()[2]);
}

TEST_F (LoopDisplayTest, TheRegionShowsGreyHandlesForTheWholeFileAndAccentHandlesWithABarOtherwise)
{
    processor.installLoop (makeClickLoop(), {});

    for (const bool dark : { false, true })
    {
        SCOPED_TRACE (dark ? "dark" : "light");
        owner.dark = dark;
        auto image = paint();
        EXPECT_COLOUR_NEAR (pixelAt (image, 24, 100), colours()[5]);
        // The end handle is drawn to the left of its edge at x = 744, so 743 is its last pixel.
        EXPECT_COLOUR_NEAR (pixelAt (image, 743, 100), colours()[5]);
        EXPECT_COLOUR_NEAR (pixelAt (image, 384, 50), colours()[1]);

        // The same whole file while a drag runs counts as a part.
        Access::setDrag (display, 1, 0, 96000);
        image = paint();
        EXPECT_COLOUR_NEAR (pixelAt (image, 24, 100), colours()[6]);
        // Mode 0 means no drag. Without this the second palette pass would start with accent
        // handles.
        Access::setDrag (display, 0, 0, 0);
    }

    owner.dark = false;
    // The region now covers half of the file, so the accent handles and the bar must appear
    // without any drag.
    processor.setRegion (24000, 72000);
    const auto image = paint();
    const auto start = juce::roundToInt (display.sampleToX (24000.0));
    const auto end = juce::roundToInt (display.sampleToX (72000.0));
    // The bar is translucent, so the expected colour is the accent at alpha 0x73, about 45 %, laid
    // over the panel.
    const auto bar = colours()[1].overlaidWith (colours()[6].withAlpha (static_cast<juce::uint8> (0x73)));

    EXPECT_COLOUR_NEAR (pixelAt (image, start, 100), colours()[6]);
    EXPECT_COLOUR_NEAR (pixelAt (image, end - 1, 100), colours()[6]);
    EXPECT_COLOUR_NEAR (pixelAt (image, (start + end) / 2, 50), bar);
    EXPECT_COLOUR_NEAR (pixelAt (image, start + 8, 44), colours()[6]); // the start grip reaches right
    EXPECT_COLOUR_NEAR (pixelAt (image, end - 8, 44), colours()[6]);   // the end grip reaches left
}

// Steps 1, 3 and 5 get one state each and step 0 stays plain for comparison. All are painted in
// one image, so a state that leaked into another cell would show.
TEST_F (LoopDisplayTest, StepsShowLockedSkippedAndRestingStates)
{
    processor.installLoop (makeClickLoop(), {}); // eight slices of 90 px
    processor.toggleStepLock (1);
    processor.toggleStepMute (3);
    diced().setStepWord (5, StepBits::restStep);

    for (const bool dark : { false, true })
    {
        SCOPED_TRACE (dark ? "dark" : "light");
        owner.dark = dark;
        const auto image = paint();
        // Both helpers use 0.5 beat a step. The 6 px offset gets past the cell's left outline, so
        // y = 192 samples the fill while y = 188 still hits the top outline.
        const auto cellX = [this] (int step)
        { return juce::roundToInt (display.beatToX (0.5 * step)) + 6; };
        const auto cellMiddle = [this] (int step)
        { return juce::roundToInt (display.beatToX (0.5 * step + 0.25)); };

        // A plain step plays its own slice: only its outline, the panel inside.
        EXPECT_COLOUR_NEAR (pixelAt (image, cellX (0), 192), colours()[1]);
        EXPECT_COLOUR_NEAR (pixelAt (image, cellX (0), 188), colours()[2]);

        EXPECT_COLOUR_NEAR (pixelAt (image, cellX (1), 192), colours()[11]);
        EXPECT_COLOUR_NEAR (pixelAt (image, cellMiddle (1), 220), colours()[6]);

        // A muted step is a tint at alpha 0x29, about 16 %, over the panel, unlike the solid fill
        // of the locked one.
        EXPECT_COLOUR_NEAR (pixelAt (image, cellX (3), 192), colours()[1].overlaidWith (colours()[14].withAlpha (static_cast<juce::uint8> (0x29))));
        // The mute mark is small and its edges blend, so any roughly matching pixel in a 9 by 8 px
        // area is enough.
        EXPECT_TRUE (hasColour (image, { cellMiddle (3) - 4, 219, 9, 8 }, colours()[14], 40));

        // A rest: the panel inside its outline, and a dash across the middle.
        EXPECT_COLOUR_NEAR (pixelAt (image, cellX (5), 192), colours()[1]);
        EXPECT_COLOUR_NEAR (pixelAt (image, cellMiddle (5), 202), colours()[1].overlaidWith (colours()[2].withMultipliedAlpha (0.6f)));
        // Six pixels above the dash the panel must show again, which tells a dash from a filled
        // cell.
        EXPECT_COLOUR_NEAR (pixelAt (image, cellMiddle (5), 196), colours()[1]);
    }
}

TEST_F (LoopDisplayTest, TheFilterMarkSitsAtTheTopForBothHighPassKinds)
{
    processor.installLoop (makeClickLoop(), {});

    struct Case
    {
        int kind;
        float markY; // the mark's top
    };

    const Case cases[] = { { 1, 212.5f }, { 2, 190.0f }, { 3, 190.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.kind);
        // Each pass overwrites the word of step 2, so only the filter kind differs between the
        // cases.
        diced().setStepWord (2, packStepWord (0, 0, 0, c.kind, 1, 0, 0, 0, 0));
        // At scale 4 a mark at 212.5 starts on image row 850, a whole pixel, so its colour can be
        // compared without blending.
        const auto image = paint (4.0f);
        const auto centreX = juce::roundToInt (4.0f * display.beatToX (1.25));
        const auto mark = colours()[1].overlaidWith (colours()[6].withAlpha (static_cast<juce::uint8> (0xe6)));
        // The position not in use must show the plain panel, so a mark drawn in both places fails
        // as well.
        const auto other = c.markY < 200.0f ? 212.5f : 190.0f;

        EXPECT_COLOUR_NEAR (pixelAt (image, centreX, juce::roundToInt (4.0f * (c.markY + 0.75f))), mark);
        EXPECT_COLOUR_NEAR (pixelAt (image, centreX, juce::roundToInt (4.0f * (other + 0.75f))), colours()[1]);
    }
}

TEST_F (LoopDisplayTest, AllSlicesMutedShowSliceOneEverywhereAndADimWaveform)
{
    processor.installLoop (makeSteadyLoop(), {});

    // With the default cut the four-beat loop has eight steps, so this mutes every one and leaves
    // no slice to play.
    for (int step = 0; step < 8; ++step)
        processor.toggleStepMute (step);

    const auto image = paint();
    const auto fine = paint (4.0f);
    const auto cellLeft = [this] (int step)
    { return juce::roundToInt (display.beatToX (0.5 * step)); };

    // Every cell is drawn alike, number included: they all show slice 1.
    for (int step = 1; step < 8; ++step)
    {
        SCOPED_TRACE (step);
        int differing = 0;

        // Each cell is compared with cell 0 over 28 rows of 86 pixels. The cells are exactly 90 px
        // apart, so they fall on the same pixel grid, and fewer than 12 of the 2408 pixels may
        // differ.
        for (int y = 188; y < 216; ++y)
            for (int dx = 2; dx < 88; ++dx)
                if (! coloursMatch (pixelAt (image, cellLeft (0) + dx, y), pixelAt (image, cellLeft (step) + dx, y), 24))
                    ++differing;

        EXPECT_LT (differing, 12);
    }

    // waveBarMiddle moves each x to the centre of its bar, since a plain x could hit the gap
    // between two bars. Row 400 of the enlarged image is y = 100.
    for (const float x : { 100.0f, 300.0f, 500.0f, 700.0f })
        EXPECT_COLOUR_NEAR (pixelAt (fine, juce::roundToInt (4.0f * waveBarMiddle (display, colours(), x)), 400), colours()[2]);
}

TEST_F (LoopDisplayTest, WaveformBarsTakeThePalettesShareOfAColumn)
{
    processor.installLoop (makeSteadyLoop(), {});
    constexpr float scale = 4.0f;
    // A column is 3.75 px wide, which scale 4 turns into 15 whole image pixels, enough to tell a
    // bar from its gap.
    const float column = 720.0f / 192.0f;

    for (const bool dark : { false, true })
    {
        SCOPED_TRACE (dark ? "dark" : "light");
        owner.dark = dark;
        const auto image = paint (scale);
        const auto offset = colours().levelBarOffset * column;
        const auto barWidth = colours().levelBarWidth * column;

        for (const int c : { 10, 100, 180 })
        {
            SCOPED_TRACE (c);
            const auto left = 24.0f + static_cast<float> (c) * column;
            const auto at = [&] (float x)
            { return pixelAt (image, juce::roundToInt (x * scale), juce::roundToInt (100.0f * scale)); };

            EXPECT_COLOUR_NEAR (at (left + offset + barWidth / 2.0f), colours()[9]);
            // A little outside either edge the panel must show, so the bar is checked for its
            // width and offset and not only for its presence.
            EXPECT_COLOUR_NEAR (at (left + offset - 0.6f), colours()[1]);
            EXPECT_COLOUR_NEAR (at (left + offset + barWidth + 0.6f), colours()[1]);
        }
    }
}

TEST_F (LoopDisplayTest, TheWaveformComesFromTheOverviewNotTheAudio)
{
    auto loop = makeClicksAt ({}); // silent audio
    // The audio is silent while the overview is at full level, so a bar far above the centre line
    // can only come from the overview. It is filled before the loop is installed and painted.
    loop->wholeFileOverview.assign (LoopData::wholeFileOverviewPoints, 1.0f);
    processor.installLoop (loop, {});
    const auto image = paint (4.0f);
    const auto x = waveBarMiddle (display, colours(), 300.0f);

    // y = 66 lies 50 px above the centre line at 116, far beyond the thin bars that silence
    // leaves.
    EXPECT_COLOUR_NEAR (pixelAt (image, juce::roundToInt (4.0f * x), 4 * 66), colours()[9]);
}

TEST_F (LoopDisplayTest, SliceEditsReshapeTheWaveform)
{
    processor.installLoop (makeSteadyLoop(), {});
    processor.setSlicePitch (1, 12);  // slice 1: beats 0.5..1
    diced().setSliceVolume (3, -100); // slice 3: beats 1.5..2, as a saved edit can hold it
    const auto image = paint (4.0f);
    const auto columnAt = [this] (double beat)
    { return waveBarMiddle (display, colours(), display.beatToX (beat)); };
    // Ink is any painted pixel that differs from the light palette's panel, so this helper holds
    // only while owner.dark is false.
    const auto inkAbove = [&image] (float x, float y)
    { return pixelAt (image, juce::roundToInt (x * 4.0f), juce::roundToInt (y * 4.0f)).getAlpha() > 0 && ! coloursMatch (pixelAt (image, juce::roundToInt (x * 4.0f), juce::roundToInt (y * 4.0f)), lightPalette()[1], 8); };

    // A slice an octave up has played its material by half-way: the second half stays empty.
    EXPECT_TRUE (inkAbove (columnAt (0.55), 90.0f));
    // Twelve semitones double the playing speed, so the slice from beat 0.5 to 1 runs out of
    // material at 0.75. Beats 0.8 and 0.95 lie after that point, while beat 1.2 belongs to the
    // untouched slice 2.
    EXPECT_FALSE (inkAbove (columnAt (0.8), 110.0f));
    EXPECT_FALSE (inkAbove (columnAt (0.95), 110.0f));
    EXPECT_TRUE (inkAbove (columnAt (1.2), 90.0f));

    // Silence leaves bars of half-height 1 around the centre line.
    EXPECT_TRUE (inkAbove (columnAt (1.7), 116.0f));
    // The bar covers 115 to 117, so 114.5 lies just above it and must be empty.
    EXPECT_FALSE (inkAbove (columnAt (1.7), 114.5f));
}

TEST_F (LoopDisplayTest, ZoomedInTheThumbShowsAndSlicesOutOfViewDrawNothing)
{
    processor.installLoop (makeClickLoop(), {});
    display.setSize (672, 236);
    paint();                                    // the view belongs to the sound the display has seen
    Access::setView (display, 0.5, 1.0 / 32.0); // inside slice 4 (beats 2..2.5)
    const auto image = paint();
    const float track = 672.0f - 48.0f;
    // The thumb starts at the view's share of the 624 px track: 24 + 312 = 336. It is 624 / 32 =
    // 19.5 px wide, so its middle rounds to 346.
    const auto thumbX = juce::roundToInt (24.0f + 0.5f * track + std::max (4.0f, track / 32.0f) / 2.0f);

    EXPECT_COLOUR_NEAR (pixelAt (image, thumbX, 236 - 8), colours()[5]);
    EXPECT_COLOUR_NEAR (pixelAt (image, 30, 236 - 8), colours()[2]);

    // One slice fills the view: no slice lines, and nothing is drawn beyond the clip.
    EXPECT_FALSE (hasColour (image, { 30, 60, 612, 2 }, colours()[2], 0));
    // Both points lie in the margins, where a slice far wider than the view would show if the
    // drawing were not clipped.
    EXPECT_COLOUR_NEAR (pixelAt (image, 672 - 12, 200), colours()[1]);
    EXPECT_COLOUR_NEAR (pixelAt (image, 12, 200), colours()[1]);

    // The thumb keeps at least 4 px on a narrow display.
    display.setSize (140, 236);
    Access::setView (display, 0.0, 1.0 / 32.0);
    const auto narrow = paint();
    // The track is 92 px here, and a 32nd of it is only 2.875 px, which would cover pixel 26 in
    // part. With the 4 px minimum the thumb spans 24 to 28 and fills it.
    EXPECT_COLOUR_NEAR (pixelAt (narrow, 26, 236 - 8), colours()[5]);
}

TEST_F (LoopDisplayTest, ThePlayLineAndSliceTintShowOnlyWhileThePlayerRuns)
{
    processor.installLoop (makeSteadyLoop(), {});
    auto image = paint();
    // Without playback the accent colour must be absent from the waveform, or the later match
    // would prove nothing.
    EXPECT_FALSE (hasColour (image, { 24, 56, 720, 120 }, colours()[6], 0));

    HostRunner host (processor, 48000.0, 512);
    host.head.playing = true;
    host.play (512 * 20, 512);
    ASSERT_TRUE (processor.isPlayerRunning());

    // Step and position are read after the last host block. The host does not play on before the
    // paint, so the image shows these same values.
    const auto step = diced().getPublishedStep();
    const auto position = diced().getPublishedPosition();
    // A negative step or position would send the pixel checks below to places without meaning, so
    // the test stops here.
    ASSERT_GE (step, 0);
    ASSERT_GE (position, 0.0);

    image = paint();
    // The position is in beats, so dividing by the loop's 4 beats and multiplying by its 96000
    // samples gives the sample: beat 1 is sample 24000.
    const auto lineX = display.sampleToX (position / 4.0 * 96000.0);
    EXPECT_COLOUR_NEAR (pixelAt (paint (4.0f), juce::roundToInt (4.0f * lineX), 240), colours()[6]);

    const auto cellMiddle = juce::roundToInt (display.beatToX (0.5 * step + 0.25));
    // The 20 px offset keeps the sample away from what is drawn in the middle of the cell, so it
    // reads the fill.
    EXPECT_COLOUR_NEAR (pixelAt (image, cellMiddle + 20, 192), colours()[6]);

    // The slice playing now is tinted behind its bars.
    const auto tint = colours()[1].overlaidWith (colours()[6].withAlpha (static_cast<juce::uint8> (0x22)));
    EXPECT_TRUE (hasColour (image, { juce::roundToInt (display.beatToX (0.5 * step)) + 2, 57, 80, 4 }, tint));
}

TEST_F (LoopDisplayTest, WhileRecordingTheTopRightShowsTheStatus)
{
    processor.installLoop (makeClickLoop(), {});
    auto image = paint();
    // The label's bounds are taken before recording starts and then serve as the place where the
    // status must end.
    const auto label = display.lengthLabelBounds().toNearestInt();
    EXPECT_TRUE (hasColour (image, label, colours()[5], 0));
    // This baseline shows no accent colour at the top right, so the match after startRecording
    // must come from the status.
    EXPECT_FALSE (hasColour (image, { 500, 12, 256, 26 }, colours()[6], 0));

    processor.startRecording (false);
    image = paint();
    EXPECT_TRUE (hasColour (image, { label.getRight() - 60, 12, 60, 26 }, colours()[6], 0));
}

TEST_F (LoopDisplayTest, NumberBoxesDrawInBothViewsClosedOrOpen)
{
    processor.installLoop (makeClickLoop(), {});
    // Slice 2 carries an edit and shows its value even when closed, while slice 4 has none and
    // stands for the untouched case.
    processor.setSlicePitch (2, 3);

    for (const bool advanced : { false, true })
    {
        SCOPED_TRACE (advanced ? "advanced" : "simple");
        processor.setAdvanced (advanced);
        const auto box = display.sliceNumberBox (2).toNearestInt();
        auto image = paint();
        EXPECT_TRUE (hasColour (image, box, colours()[6], 0));
        EXPECT_FALSE (hasColour (image, display.sliceNumberBox (4).toNearestInt(), colours()[6], 0)); // no edit, closed: nothing

        // Hovered, the box opens with its minus and plus signs; during a region drag it stays shut.
        Access::setHoveredSlice (display, 4);
        image = paint();
        const auto open = display.sliceNumberBox (4);
        const auto fine = paint (4.0f);
        // The minus sign is a thin stroke 6 px inside the box, so it is read at scale 4, where its
        // centre is free of blending.
        EXPECT_COLOUR_NEAR (pixelAt (fine, juce::roundToInt (4.0f * (open.getX() + 6.0f)), juce::roundToInt (4.0f * open.getCentreY())), colours()[5]);
        EXPECT_COLOUR_NEAR (pixelAt (image, juce::roundToInt (open.getX()), juce::roundToInt (open.getCentreY())), colours()[2]);

        Access::setDrag (display, 4, 0, 96000);
        image = paint();
        EXPECT_FALSE (hasColour (image, open.toNearestInt(), colours()[2], 0));
        // Drag and hover are cleared so that the second pass starts with closed boxes again.
        Access::setDrag (display, 0, 0, 0);
        Access::setHoveredSlice (display, -1);
    }
}

TEST_F (LoopDisplayTest, ADropFrameShowsWhileAFileIsDraggedOver)
{
    display.setDropHighlight (true);
    const auto image = paint (4.0f);
    // At scale 4 this single image row is y = 6 of the display and spans x = 100 to 300, so the
    // area holds only the frame's upper edge.
    EXPECT_TRUE (hasColour (image, { 400, 24, 800, 1 }, colours()[6], 0));
    display.setDropHighlight (false);
    EXPECT_FALSE (hasColour (paint (4.0f), { 400, 24, 800, 1 }, colours()[6], 0));
}

TEST_F (LoopDisplayTest, ANewSoundEndsARegionDragAndResetsTheView)
{
    processor.installLoop (makeClickLoop(), {});
    // The first paint lets the display take note of this sound. Without it, the next paint would
    // treat the sound as new and undo the view and drag set below.
    paint();
    Access::setView (display, 0.25, 0.5);
    Access::setDrag (display, 4, 1000, 50000);
    paint();
    EXPECT_EQ (Access::getDragMode (display), 4); // the same sound: the drag goes on

    // The reset happens in the paint that follows, not during the install, so the drag and view
    // are checked after painting.
    processor.installLoop (makeClickLoop ("Other"), {});
    paint();
    EXPECT_EQ (Access::getDragMode (display), 0);
    EXPECT_EQ (display.getViewStart(), 0.0);
    EXPECT_EQ (display.getViewWidth(), 1.0);

    // A region of the same file is the same sound: the view stays.
    Access::setView (display, 0.25, 0.5);
    // The region changes what plays but not the file, so painting must keep the zoom, unlike with
    // the other loop above.
    processor.setRegion (24000, 72000);
    paint();
    EXPECT_EQ (display.getViewWidth(), 0.5);
}
} // namespace
