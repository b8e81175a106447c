// The pile view on a real processor: its pile is filled by real rolls and heartbeats, gestures are
// synthetic mouse events, and drags out go to a recording stand-in for the desktop.

#include "EditorTestSupport.h"
#include "processor/AudioPathFixtures.h"

#include "editor/TolmPile.h"
#include "editor/UiLook.h"
#include "editor/UiPlatform.h"
#include "processor/ParameterIds.h"

namespace
{
// Records the drags out instead of starting them.
class RecordingDesktop : public UiPlatform
{
public:
    // The override is const, as in the base class, so the two lists it fills have to be mutable.
    // Returning true tells the caller that the drag has started.
    bool startExternalFileDrag (const juce::File& file, juce::Component& source) const override
    {
        drags.add (file);
        sources.add (&source);
        return true;
    }

    // A call adds one entry to each list. The tests clear drags but leave sources alone, so the
    // indices of the two match only until the first clear.
    mutable juce::Array<juce::File> drags;
    mutable juce::Array<juce::Component*> sources;
};

// The view's width in px. The button is placed from the right edge, so its test points are derived
// from this width and not from the left.
constexpr float pileWidth = 768.0f;

// Slots start at x 92 and repeat at steps of 20 px, and 8 px further in is near the middle of one.
// Slot 2 gives 92 + 40 + 8 = 140. The y of 16 is half the view's height of 32. An index beyond the
// pile still gives a point, which some cases use to hit nothing.
juce::Point<float> slotCentre (int index)
{
    return { 92.0f + 20.0f * static_cast<float> (index) + 8.0f, 16.0f };
}

// With a width of 768 this is x 722.
const juce::Point<float> dragWavCentre { pileWidth - 46.0f, 16.0f };
const auto leftButton = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
const auto rightButton = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);

// Lies below the home directory that JUCE reports. The fixture deletes this folder with its
// contents before each test, so a file found here afterwards was rendered by the running test.
juce::File rendersFolder()
{
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Music").getChildFile ("QUORBLIX Renders");
}

juce::File renderNamed (const juce::String& name)
{
    return rendersFolder().getChildFile (name);
}

// Sets up a processor with a loop and a view of it, and turns points into mouse events. Tests
// change the pile through the processor, act through press, dragTo, release and hover, and then
// read the result from KEEP, the log lines, the repaint count or the recorded drags.
class PileViewTest : public EditorTest
{
protected:
    // Runs again for each test, since googletest builds a new fixture object every time. After the
    // loop and one heartbeat the pile already holds its first slot, which addRestoredSlot relies
    // on when it copies the front one.
    PileViewTest()
    {
        // A name already taken would get a number added.
        rendersFolder().deleteRecursively();
        processor.setParameterValue (ParameterIds::chaos, 100.0f);
        processor.setParameterValue (ParameterIds::cut, 1.0f); // 1/16: every roll differs
        processor.installLoop (makeClickLoop(), {});
        processor.heartbeat();
        view.setSize (static_cast<int> (pileWidth), 32);
    }

    // Rolls and lets the timer file each roll until the pile holds this many slots.
    void fillPile (size_t slots)
    {
        // Slots already there count, so fillPile (4) on a new fixture rolls three times. The loop
        // ends only when the size is reached: ask for no more than 24, because a full pile drops a
        // slot for each one it gains and stops growing.
        while (processor.getPile().size() < slots)
            rollAndFile();
    }

    // The two calls are separate steps: the roll changes the playing pattern, and the heartbeat,
    // called by hand in place of the timer, files it as a slot. Tests that need an unfiled pattern
    // leave out the second step.
    void rollAndFile()
    {
        processor.rollPatternNow();
        processor.heartbeat();
    }

    // The index has to be inside the pile. The number belongs to the slot and moves with it when
    // an eviction shifts the indices, so tests remember numbers rather than indices.
    int numberAt (int index) const { return processor.getPile()[static_cast<size_t> (index)].number; }

    // A copy of a slot read as a restored state brings it, starred, with a number and fills.
    void addRestoredSlot (int number, int fills)
    {
        juce::StringArray steps;

        // The first slot's steps with another step word on step 1: a pattern that is not playing.
        auto slotSteps = processor.getPile().front().steps;
        // Flipping a bit gives a different word whatever the old value was. slotSteps is a copy,
        // so the front slot in the pile keeps its own steps.
        slotSteps[0] ^= 1 << 9;

        for (const int step : slotSteps)
            steps.add (juce::String (step));

        // The text is the number, a colon, the steps separated by commas, and then one part per
        // fill that begins with a bar. Number 40 with 3 fills gives 40:, the steps, and
        // |0.7000/1.00/1|0.7000/1.00/2|0.7000/1.00/3.
        auto text = juce::String (number) + ":" + steps.joinIntoString (",");

        for (int k = 0; k < fills; ++k)
            text << "|0.7000/1.00/" << (k + 1);

        // The slot read from the text goes behind those already in the pile: after fillPile (4) it
        // has index 4.
        processor.readPileText (text);
    }

    // The point is kept in downAt because the drag and release events that follow must carry the
    // place of their press.
    void press (juce::Point<float> at, juce::ModifierKeys mods = leftButton)
    {
        downAt = at;
        view.mouseDown (makeMouseEvent (view, at, mods));
    }

    // Needs a press first. The distance of a drag is measured from downAt and not from the
    // previous dragTo, so two calls in a row do not add up.
    void dragTo (juce::Point<float> to, juce::ModifierKeys mods = leftButton)
    {
        view.mouseDrag (makeMouseEvent (view, to, mods, downAt, true));
    }

    // The last argument tells whether the mouse moved since the press: it is false for a click on
    // one spot and true when the release point differs.
    void release (juce::Point<float> at, juce::ModifierKeys mods = leftButton)
    {
        view.mouseUp (makeMouseEvent (view, at, mods, downAt, at != downAt));
    }

    void click (juce::Point<float> at, juce::ModifierKeys mods = leftButton)
    {
        press (at, mods);
        release (at, mods);
    }

    void hover (juce::Point<float> at)
    {
        view.mouseMove (makeMouseEvent (view, at));
    }

    // Other log lines are left out, so a test can compare the whole list and thereby also prove
    // that no further move was logged. Deleting the log file between cases starts the list again.
    static juce::StringArray moveLines()
    {
        juce::StringArray moves;

        for (const auto& text : CaptureRig::logTexts())
            if (text.startsWith ("Move: "))
                moves.add (text);

        return moves;
    }

    bool keepIsOn() const { return processor.isOn (ParameterIds::keep); }

    const UiPalette& palette = lightPalette();
    // The order of these members matters. standIn refers to desktop and is in place before the
    // view is built; destruction runs the other way, so the view goes first and desktop outlives
    // both.
    RecordingDesktop desktop;
    UiPlatform::ScopedStandIn standIn { desktop };
    TolmPile view { owner };
    // Written by press, read by dragTo and release.
    juce::Point<float> downAt;
};

TEST_F (PileViewTest, AClickBringsASlotBackAndHoldsIt)
{
    fillPile (4);
    const int number = numberAt (2);
    ASSERT_FALSE (keepIsOn());

    click (slotCentre (2));
    EXPECT_TRUE (keepIsOn());
    EXPECT_TRUE (processor.tolmHoldsCurrentPattern (2));
    EXPECT_EQ (moveLines(), juce::StringArray ("Move: Tolm " + juce::String (number) + " brought back (held)"));
    // The count starts at zero with the fixture, so one bring-back asks the owner for exactly one
    // repaint.
    EXPECT_EQ (owner.repaints, 1);

    // A slot with fills says how many it brings.
    addRestoredSlot (40, 3);
    // The first click left KEEP on. Turning it off lets the second click start from the same state
    // as the first.
    processor.setKeep (false);
    click (slotCentre (4));
    EXPECT_TRUE (moveLines().contains ("Move: Tolm 40 brought back (held, its 3 fills)"));
}

TEST_F (PileViewTest, AClickOnTheHeldSlotLetsNewPatternsRollAndASecondBringsItBack)
{
    fillPile (3);
    const int number = numberAt (1);
    click (slotCentre (1));
    ASSERT_TRUE (keepIsOn());

    // Read before the click, because letting go changes the version although no slot is added at
    // that moment.
    const int version = processor.getPileVersion();
    click (slotCentre (1));
    EXPECT_EQ (processor.getRawValue (ParameterIds::keep), 0.0f);
    EXPECT_NE (processor.getPileVersion(), version);
    EXPECT_EQ (moveLines().size(), 1) << "letting go is no bring-back";

    // The timer rolls once KEEP is off, and files the new roll at the tick after.
    processor.heartbeat();
    processor.heartbeat();
    ASSERT_EQ (processor.getPile().size(), 4u);
    // Numbers run on from 1: the fixture's loop made roll 1, fillPile added 2 and 3, and the roll
    // after letting go is 4 at index 3.
    EXPECT_EQ (numberAt (3), 4);
    EXPECT_TRUE (processor.tolmHoldsCurrentPattern (3));

    click (slotCentre (1));
    EXPECT_TRUE (keepIsOn());
    EXPECT_TRUE (processor.tolmHoldsCurrentPattern (1));
    EXPECT_EQ (moveLines().size(), 2);
    EXPECT_EQ (moveLines()[1], "Move: Tolm " + juce::String (number) + " brought back (held)");
}

TEST_F (PileViewTest, ARightClickFlipsTheStarWhichTheSavedStateKeeps)
{
    fillPile (3);
    const auto number = juce::String (numberAt (1));

    click (slotCentre (1), rightButton);
    EXPECT_TRUE (processor.getPile()[1].starred);
    EXPECT_FALSE (keepIsOn());
    // The saved properties count from 1, so the slot at index 1 is stored as pile2. Its text
    // begins with the number and a colon, the same form that addRestoredSlot builds.
    EXPECT_TRUE (processor.buildStateTree().getProperty ("pile2").toString().startsWith (number + ":"));

    click (slotCentre (1), rightButton);
    EXPECT_FALSE (processor.getPile()[1].starred);
    EXPECT_EQ (moveLines(), juce::StringArray (juce::String ("Move: Tolm " + number + " starred"), juce::String ("Move: Tolm " + number + " unstarred")));
}

TEST_F (PileViewTest, PressMoveAndRelease)
{
    // One row is a whole gesture that starts on slot 3, whose centre is x 160. The first row drags
    // to x 163 and stays a click; the second drags to x 166 and becomes a drag out, so the limit
    // lies between 3 and 6 px.
    struct Case
    {
        const char* name;
        juce::ModifierKeys buttons;
        float moveBy;          // px to the right of the press on slot 3
        juce::Point<float> at; // the release; slot 3 when x is 0
        int drags;
        bool broughtBack;
    };

    const Case cases[] = {
        { "a 3 px move is a click", leftButton, 3.0f, {}, 0, true },
        { "a 6 px move drags out and the release does nothing", leftButton, 6.0f, {}, 1, false },
        { "a release over slot 4 does nothing", leftButton, 0.0f, slotCentre (4), 0, false },
        { "a right-drag never drags out", rightButton, 10.0f, slotCentre (4), 0, false },
    };

    fillPile (5);
    const auto number = juce::String (numberAt (3));

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The cases share one processor, view and desktop, so KEEP, the log, the drags and the
        // repaint count are reset before each.
        processor.setKeep (false);
        LogWriter::getLogFile().deleteFile();
        desktop.drags.clear();
        owner.repaints = 0;

        const auto from = slotCentre (3);
        const auto to = from + juce::Point<float> (c.moveBy, 0.0f);
        press (from, c.buttons);

        if (c.moveBy > 0.0f)
            dragTo (to, c.buttons);

        // A row without its own release point lets go where the drag ended. The row that releases
        // over slot 4 has no drag event at all, only a press and a release 20 px apart.
        release (c.at.x == 0.0f ? to : c.at, c.buttons);

        // Stops the test on a wrong count, since the lines below read entry 0.
        ASSERT_EQ (desktop.drags.size(), c.drags);
        EXPECT_EQ (keepIsOn(), c.broughtBack);
        EXPECT_EQ (owner.repaints, c.broughtBack ? 1 : 0);
        EXPECT_EQ (moveLines().contains ("Move: Tolm " + number + " brought back (held)"), c.broughtBack);

        if (c.drags > 0)
        {
            // The name is made of the loop, the tempo and the roll number. This test leaves
            // fillEvery as it is, which adds "with fills"; tests that set it to 0 expect the name
            // without it.
            EXPECT_EQ (desktop.drags[0], renderNamed ("Clicks 120 BPM roll " + number + " with fills.wav"));
            EXPECT_TRUE (desktop.drags[0].existsAsFile());
            // Entry 0 belongs to this drag because no other row drags anything out.
            EXPECT_EQ (desktop.sources[0], &view);
        }
    }

    // One drag out per press, however far the mouse goes.
    desktop.drags.clear();
    press (slotCentre (3));
    dragTo (slotCentre (3) + juce::Point<float> (6.0f, 0.0f));
    dragTo (slotCentre (3) + juce::Point<float> (30.0f, 8.0f));
    EXPECT_EQ (desktop.drags.size(), 1);
}

TEST_F (PileViewTest, TheDragWavButtonDragsThePlayingPatternAndAClickOnItDoesNothing)
{
    // With no fills the expected file names end right after the roll number.
    processor.setParameterValue (ParameterIds::fillEvery, 0.0f);
    fillPile (3);
    // The newest roll is the one playing, and after fillPile (3) it sits at index 2.
    const auto playing = juce::String (numberAt (2));

    click (dragWavCentre);
    EXPECT_TRUE (moveLines().isEmpty());
    EXPECT_EQ (owner.repaints, 0);

    press (dragWavCentre);
    // The distance counts in any direction: this drag goes 6 px down, the next one 6 px to the
    // left.
    dragTo (dragWavCentre + juce::Point<float> (0.0f, 6.0f));
    ASSERT_EQ (desktop.drags.size(), 1);
    EXPECT_EQ (desktop.drags[0], renderNamed ("Clicks 120 BPM roll " + playing + ".wav"));

    // A roll the timer has not filed yet is in no slot: the render is roll 0.
    processor.rollPatternNow();
    press (dragWavCentre);
    dragTo (dragWavCentre + juce::Point<float> (-6.0f, 0.0f));
    ASSERT_EQ (desktop.drags.size(), 2);
    EXPECT_EQ (desktop.drags[1], renderNamed ("Clicks 120 BPM roll 0.wav"));

    // Without a loop the render fails and no drag starts.
    processor.clearLoop();
    press (dragWavCentre);
    dragTo (dragWavCentre + juce::Point<float> (0.0f, 8.0f));
    EXPECT_EQ (desktop.drags.size(), 2);
    EXPECT_TRUE (moveLines().contains ("Move: DRAG WAV: tolm 0"));
}

// The timer may file a roll while the mouse is down, and a full pile then loses its oldest
// unstarred slot, so every index moves by one: the gesture stays with the slot that was pressed.
TEST_F (PileViewTest, AnEvictionBetweenPressAndReleaseLeavesTheGestureWithThePressedSlot)
{
    processor.setParameterValue (ParameterIds::fillEvery, 0.0f);
    // 24 slots are a full pile, so the roll in each case below evicts one and the size stays the
    // same.
    fillPile (24);

    struct Case
    {
        const char* name;
        int pressAt;
        int releaseAt; // -1: a drag of 6 px instead of a release
        bool broughtBack;
        int renderedNumberFromIndex; // the slot index whose number (after the eviction) the drag renders; -1: roll 0
    };

    // Take a press at index 5. The roll evicts index 0, so the pressed slot moves to 4: a release
    // over 4 brings it back, while a release over 5 is now over its neighbour and does nothing. A
    // press at index 0 loses its slot altogether, so a click has nothing to act on and a drag
    // falls back to the playing pattern.
    const Case cases[] = {
        { "a release over where the slot went acts on it", 5, 4, true, -1 },
        { "a release over where it was does nothing", 5, 5, false, -1 },
        { "a drag renders the pressed slot", 5, -1, false, 4 },
        { "a click on an evicted slot does nothing", 0, 0, false, -1 },
        { "a drag of an evicted slot renders the playing pattern as roll 0", 0, -1, false, -1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        processor.setKeep (false);
        LogWriter::getLogFile().deleteFile();
        desktop.drags.clear();

        // Has to be read before the roll, because afterwards this index belongs to another slot.
        const int pressedNumber = numberAt (c.pressAt);
        press (slotCentre (c.pressAt));
        rollAndFile();
        ASSERT_EQ (processor.getPile().size(), 24u);
        // One check covers both kinds of case: index 5 becomes 4, and index 0 becomes -1, the
        // result for a number that is no longer in the pile.
        ASSERT_EQ (view.findSlotNumbered (pressedNumber), c.pressAt - 1);

        if (c.releaseAt >= 0)
        {
            release (slotCentre (c.releaseAt));
            EXPECT_EQ (keepIsOn(), c.broughtBack);
            EXPECT_EQ (moveLines(),
                       c.broughtBack ? juce::StringArray ("Move: Tolm " + juce::String (pressedNumber) + " brought back (held)") : juce::StringArray());
            continue;
        }

        dragTo (slotCentre (c.pressAt) + juce::Point<float> (0.0f, 6.0f));
        const auto number = c.renderedNumberFromIndex >= 0 ? numberAt (c.renderedNumberFromIndex) : 0;

        if (c.renderedNumberFromIndex >= 0)
        {
            EXPECT_EQ (number, pressedNumber);
        }

        ASSERT_EQ (desktop.drags.size(), 1);
        EXPECT_EQ (desktop.drags[0], renderNamed ("Clicks 120 BPM roll " + juce::String (number) + ".wav"));
        // The release that ends a drag out must not count as a click, even where the pressed slot
        // is still in the pile.
        release (slotCentre (c.pressAt) + juce::Point<float> (0.0f, 6.0f));
        EXPECT_FALSE (keepIsOn());
    }
}

TEST_F (PileViewTest, TheMouseShowsWhatAClickWouldDo)
{
    fillPile (3);
    const auto other = juce::String (numberAt (0));
    const auto playing = juce::String (numberAt (2));
    const auto middleDot = juce::String::fromUTF8 ("\xc2\xb7");

    struct Case
    {
        juce::Point<float> at;
        bool keep;
        juce::String tooltip;
        juce::MouseCursor::StandardCursorType cursor;
    };

    // Only the playing slot with KEEP on is held; slot 2 with KEEP off and slot 0 with KEEP on
    // both offer to bring back. The last three points hit nothing: x 40 is left of the first slot
    // at 92, index 3 is one past the three slots, and y 2 is above the button.
    const Case cases[] = {
        { dragWavCentre, false,
          "Drag the pattern playing now into your DAW: one pass at the song tempo, as a WAV (saved in Music / QUORBLIX Renders)",
          juce::MouseCursor::DraggingHandCursor },
        { slotCentre (0), true,
          "Roll " + other + ": click to bring it back (KEEP turns on) " + middleDot + " right-click to star it (kept with the project) " + middleDot
              + " drag it into your DAW",
          juce::MouseCursor::PointingHandCursor },
        { slotCentre (2), false,
          "Roll " + playing + ": click to bring it back (KEEP turns on) " + middleDot + " right-click to star it (kept with the project) " + middleDot
              + " drag it into your DAW",
          juce::MouseCursor::PointingHandCursor },
        { slotCentre (2), true, "Roll " + playing + ": held (KEEP is on) - click to let new patterns roll again", juce::MouseCursor::PointingHandCursor },
        { { 40.0f, 16.0f }, false, {}, juce::MouseCursor::NormalCursor },
        { slotCentre (3), false, {}, juce::MouseCursor::NormalCursor },
        { { pileWidth - 46.0f, 2.0f }, false, {}, juce::MouseCursor::NormalCursor },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.tooltip);
        processor.setKeep (c.keep);
        // The tooltip and the cursor follow the last mouse move, so KEEP is set first and the
        // hover comes before both are read.
        hover (c.at);
        EXPECT_EQ (view.getTooltip(), c.tooltip);
        EXPECT_TRUE (view.getMouseCursor() == c.cursor);
    }
}

//==============================================================================
TEST_F (PileViewTest, SlotsShowWhatTheyHold)
{
    fillPile (3);
    addRestoredSlot (50, 2); // index 3: starred, with fills
    const auto x = [] (int index)
    { return 92 + 20 * index; };

    auto image = paintComponent (view);

    EXPECT_COLOUR_NEAR (pixelAt (image, x (2) + 8, 7), palette[7]); // the playing slot

    // A slot that is not playing has an outline, sampled on its left edge, and a transparent
    // inside.
    for (const int other : { 0, 1, 3 })
    {
        SCOPED_TRACE (other);
        EXPECT_COLOUR_NEAR (pixelAt (image, x (other), 16), palette[2]);
        EXPECT_EQ (pixelAt (image, x (other) + 8, 7).getAlpha(), 0);
    }

    // The star and the fills of the restored slot show as a dot at its top right and a mark in the
    // bottom row of the view. Slot 0 has neither.
    EXPECT_COLOUR_NEAR (pixelAt (image, x (3) + 15, 5), palette[6]);
    EXPECT_COLOUR_NEAR (pixelAt (image, x (3) + 8, 31), palette[6]);
    // The pixel lies on the outline's corner, where colours blend, so the check asks only which of
    // the two colours is nearer.
    EXPECT_TRUE (nearerTo (pixelAt (image, x (0) + 15, 5), palette[2], palette[6])) << "the outline's corner, no dot";
    EXPECT_EQ (pixelAt (image, x (0) + 8, 31).getAlpha(), 0);
    EXPECT_COLOUR_NEAR (pixelAt (image, 680, 8), palette[3]);

    hover (slotCentre (1));
    image = paintComponent (view);
    EXPECT_COLOUR_NEAR (pixelAt (image, x (1) + 8, 7), palette[1]);
    EXPECT_EQ (pixelAt (image, x (0) + 8, 7).getAlpha(), 0);

    // Moving to the button must also clear the highlight of slot 1, since only one thing is
    // hovered at a time.
    hover (dragWavCentre);
    image = paintComponent (view);
    EXPECT_EQ (pixelAt (image, x (1) + 8, 7).getAlpha(), 0);
    EXPECT_COLOUR_NEAR (pixelAt (image, 680, 8), palette[1]);

    view.mouseExit (makeMouseEvent (view, { 0.0f, 0.0f }));
    image = paintComponent (view);
    EXPECT_COLOUR_NEAR (pixelAt (image, 680, 8), palette[3]);
}

TEST_F (PileViewTest, HeldShowsOnlyWhileKeepHoldsASlotsPattern)
{
    fillPile (4);
    // The word starts 27 px right of the last slot's left edge: with four slots that edge is 92 +
    // 60 = 152, which gives x 179. The place depends on the size of the pile and not on which slot
    // is held.
    const int heldX = 92 + 20 * 3 + 27;
    const juce::Rectangle<int> heldArea (heldX, 6, 40, 20);

    // A single matching pixel is enough, because most of the ink in small text is blended at its
    // edges.
    const auto accentIn = [this] (const juce::Image& image, juce::Rectangle<int> area)
    {
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (coloursMatch (image.getPixelAt (x, y), palette[6], 12))
                    return true;

        return false;
    };

    EXPECT_FALSE (hasInk (paintComponent (view), heldArea)) << "KEEP off";

    click (slotCentre (1));
    const auto held = paintComponent (view);
    EXPECT_TRUE (accentIn (held, heldArea));
    EXPECT_FALSE (hasInk (held, { heldX - 8, 6, 8, 20 })) << "nothing left of its place";

    // KEEP on, but an edit the timer has not filed yet: no slot holds the pattern.
    processor.getMainPlayer().setStepWord (0, processor.getMainPlayer().getStepWord (0) ^ 1u);
    // Flipping the lowest bit of step 0 makes the playing pattern differ from the held slot. KEEP
    // is still on, so this shows that KEEP alone does not bring up the word.
    EXPECT_FALSE (hasInk (paintComponent (view), heldArea));
}

TEST_F (PileViewTest, ANumberShowsItsLastTwoDigits)
{
    const juce::Rectangle<int> secondSlot (92 + 20, 4, 17, 25);
    addRestoredSlot (123, 0);
    const auto hundredTwentyThree = paintComponent (view).getClippedImage (secondSlot).createCopy();

    // Installing the loop again starts the pile over, so the second restored slot lands at index 1
    // too and both pictures cover the same place.
    processor.installLoop (makeClickLoop(), {});
    processor.heartbeat();
    addRestoredSlot (23, 0);
    const auto twentyThree = paintComponent (view).getClippedImage (secondSlot).createCopy();

    // Without this, two blank slots would also compare as equal.
    ASSERT_TRUE (hasInk (twentyThree));

    for (int y = 0; y < secondSlot.getHeight(); ++y)
        for (int x = 0; x < secondSlot.getWidth(); ++x)
            ASSERT_EQ (hundredTwentyThree.getPixelAt (x, y), twentyThree.getPixelAt (x, y)) << x << ", " << y;
}

TEST_F (PileViewTest, AnEmptyPileShowsItsCaptionItsInvitationAndTheButton)
{
    processor.clearLoop();
    ASSERT_TRUE (processor.getPile().empty());
    const auto image = paintComponent (view);

    const auto font = uiFont (11.0f);
    // Returns the column after the last one with ink, so the result compares directly with a start
    // plus a width, or -1 when the range is empty.
    const auto inkRight = [&image] (int fromX, int toX)
    {
        for (int x = toX - 1; x >= fromX; --x)
            if (hasInk (image, { x, 0, 1, 32 }))
                return x + 1;

        return -1;
    };

    // The caption from x 0, and the invitation from x 92 at a dimmed alpha, each as wide as its text.
    EXPECT_NEAR (firstInkColumn (image, 0, 90), 0, 1);
    EXPECT_NEAR (inkRight (0, 90), trackedTextWidth (font, "TOLM PILE", 1.54f), 2.0f);
    EXPECT_NEAR (firstInkColumn (image, 90, 400), 92, 1);
    EXPECT_NEAR (inkRight (90, 400), 92.0f + trackedTextWidth (font, "EVERY ROLL LANDS HERE", 1.54f), 2.0f);

    // Edge pixels of the letters are weaker than the text's own alpha, so the maximum over the
    // area is what shows it: 0x99 is 153, or 60 % of 255.
    int strongest = 0;

    for (int y = 0; y < 32; ++y)
        for (int x = 92; x < 400; ++x)
            strongest = juce::jmax (strongest, static_cast<int> (image.getPixelAt (x, y).getAlpha()));

    EXPECT_NEAR (strongest, 0x99, 2);
    EXPECT_COLOUR_NEAR (pixelAt (image, 680, 8), palette[3]);
    // The button is centred on x 722 and its left edge is 46 px before that, at 676, where the
    // outline is.
    EXPECT_COLOUR_NEAR (pixelAt (image, 676, 16), palette[2]);
}
} // namespace
