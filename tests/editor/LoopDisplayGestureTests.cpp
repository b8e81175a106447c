/*
 * Sends made-up mouse events straight to the loop display and its delay box, then reads the
 * outcome from the processor's loop, its log and parameter, the display's state or a painted
 * image. Positions come mostly from the display's own conversions of samples and beats to x, so
 * the tests can speak in samples of a four-beat loop. After a region is set, the display is
 * painted before the next press. Moves are flushed to the log before most checks of it.
 */
#include "LoopDisplayTestSupport.h"

#include <cmath>

namespace
{
using Access = LoopDisplayTestAccess;

const juce::ModifierKeys leftButton (juce::ModifierKeys::leftButtonModifier);
const juce::ModifierKeys rightButton (juce::ModifierKeys::rightButtonModifier);
const juce::ModifierKeys shiftLeft (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier);
const juce::ModifierKeys altLeft (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier);

// Both times are the same instant, so an event carries no hold time; a click differs from a drag
// through the positions and toolkitDragFlag alone.
juce::MouseEvent mouseEvent (juce::Component& component, juce::Point<float> at, juce::Point<float> downAt, juce::ModifierKeys mods,
                             int clicks = 1, bool toolkitDragFlag = false)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(),
             at,
             mods,
             juce::MouseInputSource::defaultPressure,
             0.0f,
             0.0f,
             0.0f,
             0.0f,
             &component,
             &component,
             now,
             downAt,
             now,
             clicks,
             toolkitDragFlag };
}

// One press, its drags and its release, as the toolkit delivers them.
class Gesture
{
public:
    // Building a Gesture already presses. Nothing is released on destruction, so a Gesture without
    // release() stands for a button still held.
    Gesture (juce::Component& target, juce::Point<float> at, juce::ModifierKeys modifiers = leftButton)
        : component (target), down (at), last (at), mods (modifiers)
    {
        component.mouseDown (mouseEvent (component, at, down, mods));
    }

    // Each event carries the original press point, so the component can measure the whole distance
    // and not only the last move.
    Gesture& dragTo (juce::Point<float> at)
    {
        last = at;
        dragged = true;
        component.mouseDrag (mouseEvent (component, at, down, mods, 1, true));
        return *this;
    }

    Gesture& dragTo (juce::Point<float> at, juce::ModifierKeys modifiers)
    {
        mods = modifiers;
        return dragTo (at);
    }

    void release() { component.mouseUp (mouseEvent (component, last, down, mods, 1, dragged)); }

private:
    juce::Component& component;
    juce::Point<float> down, last;
    juce::ModifierKeys mods;
    bool dragged = false;
};

void click (juce::Component& component, juce::Point<float> at, juce::ModifierKeys mods = leftButton)
{
    Gesture (component, at, mods).release();
}

// JUCE sends mouseDoubleClick after the second release, so both clicks act on the component first;
// a double-click test must allow for what they do.
void doubleClick (juce::Component& component, juce::Point<float> at)
{
    click (component, at);
    click (component, at);
    component.mouseDoubleClick (mouseEvent (component, at, at, leftButton, 2));
}

class LoopDisplayGestureTest : public LoopDisplayTest
{
protected:
    // Each test starts with the whole file as the region. At full view 96,000 samples span 720 px
    // from x = 24, so a pixel is about 133 samples and a beat is 180 px.
    LoopDisplayGestureTest()
    {
        processor.installLoop (makeClickLoop(), {}); // 96,000 samples, a beat is 24,000
        paint();
    }

    juce::Point<float> at (double sample, float y) const { return { display.sampleToX (sample), y }; }

    void sweep (double fromSample, double toSample, juce::ModifierKeys mods = leftButton)
    {
        // The press lands 1 px to the right, about 133 samples off the grid, so the start has to
        // snap to give the round numbers expected.
        Gesture (display, at (fromSample, 100.0f).translated (1.0f, 0.0f), mods).dragTo (at (toSample, 100.0f)).release();
        paint();
    }

    std::pair<int, int> region() const
    {
        const auto loop = processor.getLoop();
        return { loop->regionStart, loop->regionEnd };
    }

    // Passes a time one second ahead, so that moves waiting to settle are written at once and the
    // test needs no sleep.
    void flushStampedMoves() { processor.logParameterMoves (juce::Time::getMillisecondCounter() + 1000); }

    bool logged (const juce::String& text)
    {
        flushStampedMoves();
        return readLogTexts().contains (text);
    }

    juce::Point<float> stepPoint (int step, double slices = 8.0) const
    {
        // The loop has four beats, so a step is 4 / slices beats: step 2 of 8 has its middle at
        // 2.5 * 0.5 = 1.25 beats.
        return { display.beatToX ((step + 0.5) * 4.0 / slices), 200.0f };
    }

    void hoverSlice (int slice, double slices = 8.0)
    {
        display.mouseMove (mouseEvent (display, { display.beatToX ((slice + 0.5) * 4.0 / slices), 100.0f }, {}, {}));
        // A failed ASSERT in a helper leaves only the helper; the calling test goes on.
        ASSERT_EQ (Access::getHoveredSlice (display), slice);
    }
};

//==============================================================================
TEST_F (LoopDisplayGestureTest, SweepsSnapToTheFilesBeats)
{
    struct Case
    {
        const char* name;
        double from, to;
        juce::ModifierKeys mods;
        int start, end;
    };

    // Sweeps snap to 24,000 samples, or to 6,000 with Shift. In the last case both ends snap to
    // 48,000, so the region grows to one beat on the right, where the mouse is.
    const Case cases[] = {
        { "beats", 24000, 72000, leftButton, 24000, 72000 },
        { "backwards", 72000, 24000, leftButton, 24000, 72000 },
        { "Shift: quarter beats", 24000, 30000, shiftLeft, 24000, 30000 },
        { "shortest: one beat on the mouse's side", 48000, 50000, leftButton, 48000, 72000 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        processor.setRegion (0, 96000);
        paint();
        sweep (c.from, c.to, c.mods);
        EXPECT_EQ (region(), std::make_pair (c.start, c.end));

        if (&c == cases)
        {
            // 24,000 and 72,000 samples read as 0.50 and 1.50 s, so the loop runs at 48 kHz.
            EXPECT_TRUE (logged ("Move: Region: 0.50-1.50 s of the file"));
        }
    }
}

TEST_F (LoopDisplayGestureTest, AltSweepsAreFreeAndShortMovesAreClicks)
{
    const auto from = at (24000, 100.0f).translated (1.0f, 0.0f);
    const auto to = at (50000, 100.0f);
    Gesture (display, from, altLeft).dragTo (to).release();
    // Alt skips the grid: the ends are the pressed and released samples, rounded. This sweep is
    // 25,867 samples long, more than a beat, so the shortest length plays no part.
    EXPECT_EQ (region(), std::make_pair (juce::roundToInt (display.xToSample (from.x)), juce::roundToInt (display.xToSample (to.x))));

    // Free ends still keep one beat, on the side the mouse is on.
    processor.setRegion (0, 96000);
    paint();
    // 0.3 px is 40 samples, so the anchor is 48,040. The mouse ends 4,040 samples to its left,
    // less than a beat, and the region becomes 24,040 to 48,040.
    const auto anchor = at (48000, 100.0f).translated (0.3f, 0.0f);
    Gesture (display, anchor, altLeft).dragTo (at (44000, 100.0f)).release();
    const auto anchorSample = juce::roundToInt (display.xToSample (anchor.x));
    EXPECT_EQ (region(), std::make_pair (anchorSample - 24000, anchorSample));

    processor.setRegion (0, 96000);
    paint();
    Gesture (display, from).dragTo (from.translated (3.0f, 0.0f)).release();
    EXPECT_EQ (region(), std::make_pair (0, 96000));
}

TEST_F (LoopDisplayGestureTest, SweepingBackOverTheAnchorAtTheFileStartKeepsTheFirstBeat)
{
    // Pressed off the start handle's line, on the first beat's grid point.
    Gesture (display, { 31.0f, 100.0f }).dragTo (at (48000, 100.0f)).dragTo ({ 26.0f, 100.0f }).release();
    // x = 31 is about sample 933, which snaps to 0. Coming back to x = 26 puts the mouse left of
    // the press, where a beat would run from -24,000; the region stays inside the file as 0 to
    // 24,000.
    EXPECT_EQ (region(), std::make_pair (0, 24000));
}

TEST_F (LoopDisplayGestureTest, HandlesAndTheBarKeepTheRegionInsideTheFile)
{
    struct Case
    {
        const char* name;
        int fromStart, fromEnd;
        double pressSample;
        float pressOffset;
        double toSample;
        int start, end;
    };

    // The bar keeps the region's length and snaps: from 36,000 to 61,000 is 25,000, which puts the
    // start at 49,000 and snaps it to 48,000. At the file's ends the region stops whole: a start
    // of 24,000 + 47,000 is held at 48,000 so that the end is 96,000.
    const Case cases[] = {
        { "start handle stops a beat before the end", 24000, 72000, 24000, 5.0f, 90000, 48000, 72000 },
        { "end handle stops a beat after the start", 24000, 72000, 72000, -5.0f, 0, 24000, 48000 },
        { "end handle to the file's end", 24000, 72000, 72000, -5.0f, 96000, 24000, 96000 },
        { "the bar moves the whole region", 24000, 48000, 36000, 0.0f, 61000, 48000, 72000 },
        { "the bar stops at the file's end", 24000, 72000, 48000, 0.0f, 95000, 48000, 96000 },
        { "the bar stops at the file's start", 24000, 72000, 48000, 0.0f, 1000, 0, 48000 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        processor.setRegion (c.fromStart, c.fromEnd);
        paint();
        // The handles are pressed 5 px inside the region, and the same offset goes on the target
        // so that it cancels out of the distance moved.
        const auto press = at (c.pressSample, 50.0f).translated (c.pressOffset, 0.0f);
        Gesture (display, press).dragTo (at (c.toSample, 50.0f).translated (c.pressOffset, 0.0f)).release();
        EXPECT_EQ (region(), std::make_pair (c.start, c.end));
        EXPECT_EQ (owner.repaints > 0, true);
    }
}

TEST_F (LoopDisplayGestureTest, PressesWithoutADragLeaveTheRegionAndDoubleClicksChooseTheWholeFile)
{
    processor.setRegion (24000, 72000);
    paint();
    // Lines still waiting from the setup go out first, so the count below rises only if the click
    // logs something.
    flushStampedMoves();
    const auto linesBefore = readLogTexts().size();

    click (display, at (24000, 50.0f).translated (5.0f, 0.0f));
    EXPECT_EQ (region(), std::make_pair (24000, 72000));
    flushStampedMoves();
    EXPECT_EQ (readLogTexts().size(), linesBefore);

    doubleClick (display, at (48000, 50.0f));
    EXPECT_EQ (region(), std::make_pair (0, 96000));

    // On a handle of a region that is the whole file a double-click changes nothing.
    paint();
    const auto loop = processor.getLoop();
    doubleClick (display, { 26.0f, 100.0f });
    // Equal pointers show that no new loop was put in place, which equal region numbers would not.
    EXPECT_EQ (processor.getLoop(), loop);
}

TEST_F (LoopDisplayGestureTest, ANewLoopArrivingMidDragIsNotCut)
{
    Gesture drag (display, at (24000, 100.0f).translated (1.0f, 0.0f));
    drag.dragTo (at (72000, 100.0f));

    processor.installLoop (makeClickLoop ("Other"), {});
    paint();
    const auto fresh = processor.getLoop();
    // The drag began on the old loop, so its release must leave the new one alone; the same
    // pointer and the full region show that.
    drag.release();

    EXPECT_EQ (processor.getLoop(), fresh);
    EXPECT_EQ (region(), std::make_pair (0, 96000));
}

TEST_F (LoopDisplayGestureTest, TheGridKeepsTheFilesBeatsAfterARegionCut)
{
    sweep (1500, 60000, shiftLeft); // 2.5 beats from the file's start
    ASSERT_EQ (region(), std::make_pair (0, 60000));

    // Snapping counts in beats of 24,000 from the file's start, not in parts of the 60,000-sample
    // region.
    EXPECT_EQ (display.snapPosition (display.sampleToX (23000), false), 24000);
    EXPECT_EQ (display.snapPosition (display.sampleToX (50000), false), 48000);

    // The sweep ends beyond the cut at 60,000, so the file outside the region can still be chosen.
    sweep (24000, 72000);
    EXPECT_EQ (region(), std::make_pair (24000, 72000));
}

//==============================================================================
TEST_F (LoopDisplayGestureTest, PressesOnTheStepRowLockAndSkip)
{
    click (display, stepPoint (2));
    EXPECT_TRUE (diced().isStepLocked (2));
    EXPECT_TRUE (logged ("Move: Step 3 dragged: locked"));

    // Muting takes the lock away, and the left press after it only brings the step back without
    // locking it.
    click (display, stepPoint (2), rightButton);
    EXPECT_TRUE (diced().isSliceMuted (2));
    EXPECT_FALSE (diced().isStepLocked (2));

    click (display, stepPoint (2));
    EXPECT_FALSE (diced().isSliceMuted (2));
    EXPECT_FALSE (diced().isStepLocked (2));

    // One drag event across several steps does every step in between.
    Gesture (display, stepPoint (0)).dragTo (stepPoint (4)).release();

    for (int step = 0; step < 8; ++step)
        EXPECT_EQ (diced().isStepLocked (step), step <= 4) << "step " << step;
}

TEST_F (LoopDisplayGestureTest, ASlowStillClickOnTheLengthLabelCyclesTheLength)
{
    // Starting from 4, each click doubles the beats up to 32 and then wraps to 4.
    const int expected[] = { 8, 16, 32, 4 };

    for (const int beats : expected)
    {
        SCOPED_TRACE (beats);
        const auto label = display.lengthLabelBounds().getCentre();

        // The toolkit flags a held press as a drag; it never moved, so it is a click.
        display.mouseDown (mouseEvent (display, label, label, leftButton));
        display.mouseUp (mouseEvent (display, label, label, leftButton, 1, true));
        EXPECT_EQ (processor.getLoop()->beats, beats);
        paint();
    }

    // The file lasts 2 s, so 4 beats are 120 BPM and 8 beats are 240 BPM: counted as twice the
    // beats, it plays at half speed. This line is read without a flush.
    EXPECT_TRUE (readLogTexts().contains (
        "Move: Loop length: 8 beats (2 bars) = 0.50x speed (it came as 4 beats; the file now counts as 240.00 BPM)"));
}

TEST_F (LoopDisplayGestureTest, NumberBoxesStepTheHoveredSlicesEdits)
{
    hoverSlice (2);
    const auto box = display.sliceNumberBox (2);
    // At 56 px the box has step zones at its ends, minus at the left and plus at the right. The
    // volume box sits 19 px above the pitch box.
    ASSERT_EQ (box.getWidth(), 56.0f);

    click (display, { box.getRight() - 5.0f, box.getCentreY() });
    EXPECT_EQ (diced().getSlicePitch (2), 1);
    EXPECT_TRUE (logged ("Move: Slice 3 pitch +1 st"));

    click (display, { box.getX() + 5.0f, box.getCentreY() - 19.0f });
    EXPECT_EQ (diced().getSliceVolume (2), -1);
    EXPECT_TRUE (logged ("Move: Slice 3 volume -1 dB"));

    // A press that moves more than 3 px up or down steps nothing.
    Gesture (display, { box.getRight() - 5.0f, box.getCentreY() }).dragTo ({ box.getRight() - 5.0f, box.getCentreY() + 4.0f }).release();
    EXPECT_EQ (diced().getSlicePitch (2), 1);

    // The middle lies between the zones, so the two clicks inside the double-click step nothing
    // before it resets the value.
    doubleClick (display, box.getCentre());
    EXPECT_EQ (diced().getSlicePitch (2), 0);
    doubleClick (display, box.getCentre().translated (0.0f, -19.0f));
    EXPECT_EQ (diced().getSliceVolume (2), 0);
}

TEST_F (LoopDisplayGestureTest, NarrowNumberBoxesHaveNoStepZones)
{
    useCut (CutMode::sixteenth);
    paint();
    processor.setSlicePitch (2, 5);
    hoverSlice (2, 16.0);
    const auto box = display.sliceNumberBox (2);
    // Sixteen slices get 45 px each instead of 90, and the box shrinks to 28 px. Clicks at its
    // ends no longer step the pitch, yet a double-click there still resets it.
    ASSERT_EQ (box.getWidth(), 28.0f);

    click (display, { box.getRight() - 3.0f, box.getCentreY() });
    click (display, { box.getX() + 3.0f, box.getCentreY() });
    EXPECT_EQ (diced().getSlicePitch (2), 5);

    doubleClick (display, { box.getRight() - 3.0f, box.getCentreY() });
    EXPECT_EQ (diced().getSlicePitch (2), 0);
}

TEST_F (LoopDisplayGestureTest, ASliceTopClickOpensTheEffectBarAndAPressElsewhereClosesIt)
{
    processor.setAdvanced (true);
    click (display, { display.beatToX (1.25), 80.0f });
    EXPECT_TRUE (child ("slicefx")->isVisible());
    EXPECT_EQ (display.getSelectedSlice(), 2);

    // No release follows: the press alone has to close the bar and clear the selection.
    Gesture (display, { 300.0f, 150.0f });
    EXPECT_FALSE (child ("slicefx")->isVisible());
    EXPECT_EQ (display.getSelectedSlice(), -1);
}

//==============================================================================
TEST_F (LoopDisplayGestureTest, TheWheelZoomsAboutTheMouseAndPans)
{
    const auto wheel = [this] (float x, float dx, float dy)
    {
        juce::MouseWheelDetails details {};
        details.deltaX = dx;
        details.deltaY = dy;
        display.mouseWheelMove (mouseEvent (display, { x, 100.0f }, { x, 100.0f }, {}), details);
    };

    wheel (24.0f, 0.0f, 0.2f);
    EXPECT_EQ (display.getViewWidth(), 1.0); // the simple view ignores the wheel

    processor.setAdvanced (true);
    // x = 24 is the left edge, so zooming there leaves the start at 0. The width shrinks by exp
    // (-3 * dy), here exp (-0.6), about 0.549.
    wheel (24.0f, 0.0f, 0.2f);
    EXPECT_EQ (display.getViewStart(), 0.0);
    EXPECT_NEAR (display.getViewWidth(), std::exp (-0.6), 1.0e-6);

    // The file fraction under the mouse stays under it until the width stops at 1/32.
    const float x = 300.0f;
    const auto fraction = (x - 24.0f) / 720.0;
    const auto underMouse = display.getViewStart() + display.getViewWidth() * fraction;

    // Five of these turns reach the limit: exp (-3.6) is 0.027, under 1/32 = 0.031. The rest check
    // that the width holds there.
    for (int i = 0; i < 20; ++i)
    {
        wheel (x, 0.0f, 0.2f);
        EXPECT_GE (display.getViewWidth(), 1.0 / 32.0);

        if (display.getViewWidth() > 1.0 / 32.0)
        {
            EXPECT_NEAR (display.getViewStart() + display.getViewWidth() * fraction, underMouse, 1.0e-9);
        }
    }

    EXPECT_DOUBLE_EQ (display.getViewWidth(), 1.0 / 32.0);

    const auto start = display.getViewStart();
    // With both deltas set, the larger sideways one pans by half the view's width, and the 0.1
    // vertically does not zoom.
    wheel (x, 0.5f, 0.1f);
    EXPECT_NEAR (display.getViewStart(), start - 0.5 / 32.0, 1.0e-9);
    EXPECT_DOUBLE_EQ (display.getViewWidth(), 1.0 / 32.0);

    const auto startBefore = display.getViewStart();
    // Deltas that are not finite must be dropped, since one would spread into the view's start and
    // width and stay there.
    wheel (x, 0.0f, std::numeric_limits<float>::quiet_NaN());
    wheel (x, std::numeric_limits<float>::infinity(), 0.0f);
    EXPECT_EQ (display.getViewStart(), startBefore);
    EXPECT_DOUBLE_EQ (display.getViewWidth(), 1.0 / 32.0);

    doubleClick (display, { 300.0f, 30.0f });
    EXPECT_EQ (display.getViewWidth(), 1.0);
    EXPECT_EQ (display.getViewStart(), 0.0);
}

TEST_F (LoopDisplayGestureTest, EachZoneHasItsCursorAndTooltip)
{
    processor.setRegion (24000, 72000);
    paint();

    struct Case
    {
        const char* name;
        bool advanced;
        juce::Point<float> point;
        juce::ModifierKeys mods;
        juce::MouseCursor::StandardCursorType cursor;
        juce::String tooltipStart;
    };

    const auto label = display.lengthLabelBounds().getCentre();
    // Over the handle and the bar the hint is the same and only the cursor differs. At y = 5 no
    // zone applies, so the cursor is plain while the general advanced hint stays.
    const Case cases[] = {
        { "start handle", false, at (24000, 100.0f).translated (2.0f, 0.0f), {}, juce::MouseCursor::LeftRightResizeCursor, "Drag the handles to choose the part to dice" },
        { "the bar", false, at (48000, 50.0f), {}, juce::MouseCursor::DraggingHandCursor, "Drag the handles to choose the part to dice" },
        { "step row", false, stepPoint (3), {}, juce::MouseCursor::PointingHandCursor, "Click a step to lock it" },
        { "length label", false, label, {}, juce::MouseCursor::PointingHandCursor, "How long the loop is taken to be" },
        { "sweep zone", false, { 400.0f, 150.0f }, {}, juce::MouseCursor::IBeamCursor, "Drag across the waveform (or drag the handles)" },
        { "slice top", true, { 400.0f, 80.0f }, {}, juce::MouseCursor::PointingHandCursor, "Click the top of a slice for its CHAOS effects" },
        { "outside", true, { 400.0f, 5.0f }, {}, juce::MouseCursor::NormalCursor, "Click the top of a slice for its CHAOS effects" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        processor.setAdvanced (c.advanced);
        display.mouseMove (mouseEvent (display, c.point, c.point, c.mods));
        EXPECT_TRUE (display.getMouseCursor() == juce::MouseCursor (c.cursor));
        EXPECT_TRUE (display.getTooltip().startsWith (c.tooltipStart)) << display.getTooltip();
    }

    processor.setAdvanced (true);
    display.mouseMove (mouseEvent (display, { 100.0f, 100.0f }, {}, {}));
    EXPECT_EQ (display.getTooltip(), juce::String::fromUTF8 ("Click the top of a slice for its CHAOS effects \xc2\xb7 drag across the waveform to use part of the sample \xc2\xb7 scroll up / down to zoom, Ctrl-drag to move along \xc2\xb7 double-click to see it all"));

    // Zoomed in, Ctrl over the waveform moves the view.
    Access::setView (display, 0.0, 0.5);
    const juce::ModifierKeys ctrl (juce::ModifierKeys::ctrlModifier);
    display.mouseMove (mouseEvent (display, { 400.0f, 150.0f }, {}, ctrl));
    EXPECT_TRUE (display.getMouseCursor() == juce::MouseCursor (juce::MouseCursor::DraggingHandCursor));
    Access::setView (display, 0.0, 1.0);

    // The number boxes of the hovered slice.
    processor.setRegion (0, 96000);
    // hoverSlice counts four beats, so the region has to be the whole file again and not the two
    // beats set at the top.
    paint();
    hoverSlice (2);
    const auto box = display.sliceNumberBox (2);
    display.mouseMove (mouseEvent (display, { box.getRight() - 4.0f, box.getCentreY() }, {}, {}));
    EXPECT_TRUE (display.getMouseCursor() == juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
    EXPECT_EQ (display.getTooltip(), juce::String::fromUTF8 ("Pitch of slice 3: click - / + \xc2\xb7 double-click the number for 0"));
    display.mouseMove (mouseEvent (display, { box.getCentreX(), box.getCentreY() - 19.0f }, {}, {}));
    EXPECT_TRUE (display.getMouseCursor() == juce::MouseCursor (juce::MouseCursor::NormalCursor));
    EXPECT_EQ (display.getTooltip(), juce::String::fromUTF8 ("Volume of slice 3: click - / + (1 dB, -24..+12) \xc2\xb7 double-click the number for 0 dB"));

    // No number box opens while a region drag runs.
    Gesture drag (display, at (48000, 100.0f));
    drag.dragTo (at (72000, 100.0f));
    display.mouseMove (mouseEvent (display, { box.getCentreX(), 100.0f }, {}, {}));
    EXPECT_EQ (Access::getHoveredSlice (display), -1);
    drag.release();
}

//==============================================================================
class DelayBoxTest : public LoopDisplayTest
{
protected:
    DelayBox& box() { return display.getDelayBox(); }

    using Moves = std::vector<std::pair<float, juce::ModifierKeys>>;

    // Each dy is measured from the press, not from the move before, and y grows downwards, so
    // negative values are upward drags that raise the delay.
    void dragBox (const Moves& moves, juce::ModifierKeys pressMods = leftButton)
    {
        const juce::Point<float> press { 50.0f, 13.0f };
        Gesture gesture (box(), press, pressMods);

        for (const auto& [dy, mods] : moves)
            gesture.dragTo (press.translated (0.0f, dy), mods);

        gesture.release();
    }

    // Counts the begin and end notices a host would get. Values are ignored, but the callback must
    // be there because the base leaves it pure virtual.
    struct GestureCounter : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float) override {}
        void parameterGestureChanged (int, bool starting) override { ++(starting ? begins : ends); }
        int begins = 0, ends = 0;
    };
};

TEST_F (DelayBoxTest, DraggingSetsTheDelayInTenthsOfAMillisecond)
{
    EXPECT_EQ (box().getComponentID(), "trackdelay");
    EXPECT_TRUE (box().getMouseCursor() == juce::MouseCursor (juce::MouseCursor::UpDownResizeCursor));
    EXPECT_TRUE (box().getTooltip().startsWith ("Track delay: how late this track's sound reaches QUORBLIX"));

    struct Case
    {
        const char* name;
        Moves moves;
        float expected;
    };

    // A pixel is 0.5 ms, or 0.1 ms with Shift. Changing to Shift keeps what was reached: 10 px
    // give 5.0, then 7 more add 0.7, for 5.7 and not 1.7. 2,000 px would be 1,000 ms either way,
    // and stop at -100 and 500.
    const Case cases[] = {
        { "10 px up", { { -10.0f, leftButton } }, 5.0f },
        { "Shift, 7 px up", { { -7.0f, shiftLeft } }, 0.7f },
        { "Shift after 10 px carries on", { { -10.0f, leftButton }, { -10.0f, shiftLeft }, { -17.0f, shiftLeft } }, 5.7f },
        { "down to the floor", { { 2000.0f, leftButton } }, -100.0f },
        { "up to the ceiling", { { -2000.0f, leftButton } }, 500.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The delay stays between cases and a drag works from the current value, so each case
        // starts at 0.
        box().setDelay (0.0f);
        const bool fine = c.moves.front().second.isShiftDown();
        dragBox (c.moves, fine ? shiftLeft : leftButton);
        EXPECT_NEAR (box().getDelay(), c.expected, 1.0e-4);
    }

    doubleClick (box(), { 50.0f, 13.0f });
    EXPECT_EQ (box().getDelay(), 0.0f);
}

TEST_F (DelayBoxTest, EachDragIsOneHostGesture)
{
    auto* parameter = processor.findParameter (ParameterIds::trackDelay);
    ASSERT_NE (parameter, nullptr);
    GestureCounter counter;
    parameter->addListener (&counter);

    dragBox ({ { -4.0f, leftButton }, { -8.0f, leftButton }, { -12.0f, leftButton } });
    EXPECT_EQ (counter.begins, 1);
    EXPECT_EQ (counter.ends, 1);

    // Called directly, without the two clicks, so the second begin and end belong to the reset
    // alone.
    box().mouseDoubleClick (mouseEvent (box(), { 50.0f, 13.0f }, { 50.0f, 13.0f }, leftButton, 2));
    EXPECT_EQ (counter.begins, 2);
    EXPECT_EQ (counter.ends, 2);

    // The counter is a local and the processor outlives it, so it has to come off here; the
    // EXPECTs in between do not leave the test early.
    parameter->removeListener (&counter);
}

TEST_F (DelayBoxTest, PaintShowsTheLabelAndTheValue)
{
    const auto font = uiFont (11.0f);
    // Where the value starts: the label's width plus a 7 px gap.
    const auto valueX = juce::roundToInt (trackedTextWidth (font, "DELAY", 1.54f) + 7.0f);

    for (const bool dark : { false, true })
    {
        SCOPED_TRACE (dark ? "dark" : "light");
        owner.dark = dark;
        box().setDelay (5.0f);
        auto image = paintComponent (box());
        EXPECT_TRUE (hasColour (image, { 0, 0, valueX - 7, 26 }, colours()[5], 0));
        EXPECT_TRUE (hasColour (image, { valueX, 0, 40, 26 }, colours()[6], 0));

        box().setDelay (0.0f);
        image = paintComponent (box());
        // At 0 the value takes the label's colour, so only a delay in use stands out.
        EXPECT_TRUE (hasColour (image, { valueX, 0, 40, 26 }, colours()[5], 0));
        EXPECT_FALSE (hasColour (image, { valueX, 0, 40, 26 }, colours()[6], 8));
    }
}

TEST_F (DelayBoxTest, RepaintsOnlyWhenTheValueMoved)
{
    box().repaintIfChanged();
    const auto settled = box().getRepaintRequests();
    box().repaintIfChanged();
    EXPECT_EQ (box().getRepaintRequests(), settled);

    // Host automation shows at the next call.
    auto* parameter = processor.findParameter (ParameterIds::trackDelay);
    // The parameter takes values from 0 to 1, so 12 ms is converted first. The change alone asks
    // for no repaint; the next repaintIfChanged() asks for exactly one.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (12.0f));
    EXPECT_EQ (box().getRepaintRequests(), settled);
    box().repaintIfChanged();
    EXPECT_EQ (box().getRepaintRequests(), settled + 1);
}
} // namespace
