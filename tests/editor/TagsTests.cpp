// The four tags on a real processor: what their words and pills show, in palette entries, and
// what a click on each changes.

#include "EditorTestSupport.h"
#include "processor/AudioPathFixtures.h"

#include "editor/FillTag.h"
#include "editor/KindTag.h"
#include "editor/LoopName.h"
#include "editor/MixWithTag.h"
#include "editor/TagPill.h"
#include "editor/UiLook.h"
#include "processor/ParameterIds.h"

namespace
{
// Built from UTF-8 bytes explicitly, because a plain char literal given to juce::String is
// expected to be ASCII.
const auto middleDot = juce::String::fromUTF8 ("\xc2\xb7");

// The columns with ink in a band of rows, as [first, last + 1); empty when none.
juce::Range<int> inkColumns (const juce::Image& image, int top, int bottom)
{
    // -1 stands for no ink found yet, since column 0 is a valid answer.
    int first = -1, last = -1;

    for (int x = 0; x < image.getWidth(); ++x)
        for (int y = top; y < bottom; ++y)
            if (image.getPixelAt (x, y).getAlpha() > 24)
            {
                // The first inked column is kept, while last moves on with each later one. The
                // break leaves just the row loop, as one inked pixel settles a column. Alpha of 24
                // or less is passed over as the faint rim of antialiasing.
                first = first < 0 ? x : first;
                last = x;
                break;
            }

    return first < 0 ? juce::Range<int>() : juce::Range<int> (first, last + 1);
}

// The most opaque pixel of a band of rows: the colour its text is drawn in.
juce::Colour strongestInk (const juce::Image& image, int top, int bottom)
{
    // A default colour is fully transparent, so an empty band gives back a colour with alpha 0.
    // Edge pixels are partly transparent, and the most opaque one is closest to the true text
    // colour.
    juce::Colour strongest;

    for (int y = top; y < bottom; ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > strongest.getAlpha())
                strongest = image.getPixelAt (x, y);

    return strongest;
}

class TagsTest : public EditorTest
{
protected:
    void installCapturedLoop()
    {
        // 8 beats in 4 s at 48 kHz: 120 BPM.
        auto loop = makeClicksAt ({ 0, 48000, 96000, 144000 }, 8, 120.0, 48000.0, "Capture 1");
        loop->kindText = "Captured";
        // Kind 0 is the one whose pill reads DRUMS. It is set at each install because a kind tag
        // click leaves 1 behind.
        processor.applyLoopKind (0);
        processor.installLoop (loop, {});
    }

    // Fixed to the light palette, so these tests rely on the owner's dark flag staying off.
    const UiPalette& palette = lightPalette();
};

//==============================================================================
TEST_F (TagsTest, TheLoopNameShowsTheLoopItsSourceOrTheStatus)
{
    struct Case
    {
        const char* name;
        bool captured;
        const char* status;
        juce::String firstLine;
        int firstColour;
        juce::String secondLine;
        int secondColour;
    };

    // Palette entry 4 is the loop's name, 5 the quieter text and 6 the accent. A status text takes
    // over the second line but leaves the name, and the second line is drawn in capitals whatever
    // the case of its source.
    const Case cases[] = {
        { "no loop", false, "", "No loop yet", 5, "STARTER LOOPS", 5 },
        { "a captured loop", true, "", "Capture 1", 4, "CAPTURED " + middleDot + " 120 BPM", 5 },
        { "a missing file", true, "Missing: a.wav", "Capture 1", 4, "MISSING: A.WAV", 6 },
    };

    LoopName name (owner);
    name.setSize (192, 44);
    const auto w = 192.0f;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        if (c.captured)
            installCapturedLoop();
        else
            processor.clearLoop();

        // Written in each pass, also when empty, and after the loop is set, so the second line
        // depends on this case alone.
        processor.setStatusText (c.status);
        const auto image = paintComponent (name);

        // First line: centred in the tag.
        const auto first = inkColumns (image, 6, 24);
        const auto firstWidth = stringWidth (uiFont (14.0f), c.firstLine);
        // The middle of the ink is compared, not its start, so small errors in text width do not
        // count as being off centre.
        EXPECT_NEAR ((first.getStart() + first.getEnd()) / 2.0f, w / 2.0f, 1.5f);
        EXPECT_NEAR (static_cast<float> (first.getLength()), firstWidth, 2.5f);
        // Antialiased text may never reach its full colour, so the test asks which of the two
        // likely entries is nearer.
        EXPECT_TRUE (nearerTo (strongestInk (image, 6, 24), palette[c.firstColour], palette[c.firstColour == 4 ? 5 : 4]));

        // Second line: starts left of centre by half its width and 5 px, the chevron 3 px after it.
        const auto tw = trackedTextWidth (uiFont (11.0f), c.secondLine, 1.54f);
        // The letter spacing of 1.54 is 0.14 * 11 and also follows the last letter. For tw = 100
        // the text starts at 96 - 50.77 - 5 = 40.23, and the ink ends at 40.23 + 101.54 + 3 + 6 =
        // 150.77, the 6 being the chevron.
        const auto x = w / 2.0f - (tw + 1.54f) / 2.0f - 5.0f;
        const auto second = inkColumns (image, 25, 36);
        EXPECT_NEAR (static_cast<float> (second.getStart()), x, 1.5f);
        EXPECT_NEAR (static_cast<float> (second.getEnd()), x + tw + 1.54f + 3.0f + 6.0f, 1.5f);
        EXPECT_TRUE (nearerTo (strongestInk (image, 25, 36), palette[c.secondColour], palette[c.secondColour == 5 ? 6 : 5]));
    }
}

TEST_F (TagsTest, ALoopNameClickOpensTheLoopsMenuOnce)
{
    // Counts the calls, because the pointer to the component the menu was shown from would look
    // the same after a second call.
    class CountingOwner : public StubEditorOwner
    {
    public:
        using StubEditorOwner::StubEditorOwner;

        void showLoopsMenu (juce::Component& from) override
        {
            ++menus;
            // The base class still has to run, since the test reads menuShownFrom from it.
            StubEditorOwner::showLoopsMenu (from);
        }

        int menus = 0;
    };

    CountingOwner menuOwner (processor);
    LoopName name (menuOwner);
    name.setSize (192, 44);

    clickComponent (name, { 96.0f, 22.0f });
    EXPECT_EQ (menuOwner.menus, 1);
    EXPECT_EQ (menuOwner.menuShownFrom, &name);

    // A release outside the tag is no click.
    name.mouseDown (makeMouseEvent (name, { 96.0f, 22.0f }, juce::ModifierKeys::leftButtonModifier));
    name.mouseUp (makeMouseEvent (name, { 96.0f, 50.0f }, juce::ModifierKeys::leftButtonModifier, juce::Point<float> (96.0f, 22.0f), true));
    // The release at y = 50 falls below the 44 px high tag, so the count stays at one.
    EXPECT_EQ (menuOwner.menus, 1);
}

//==============================================================================
TEST_F (TagsTest, WithoutALoopTheKindTagShowsNothingAndIgnoresClicks)
{
    processor.clearLoop();
    // The processor has a kind even without a loop, so the value before the click is kept for
    // comparison.
    const int kind = processor.getLoopKind();
    KindTag tag (owner);
    tag.setSize (100, 16);

    EXPECT_FALSE (hasInk (paintComponent (tag)));
    EXPECT_TRUE (tag.getTooltip().isEmpty());

    clickComponent (tag, { 50.0f, 8.0f });
    EXPECT_EQ (processor.getLoopKind(), kind);
    // No repaint was asked for either, so the click has no effect on the owner.
    EXPECT_EQ (owner.repaints, 0);
}

TEST_F (TagsTest, AKindTagClickSwitchesToTheOtherKindAndTheNextTickRolls)
{
    struct Case
    {
        bool keep;
        int rolls;
    };

    // The click changes the same switches in both cases. KEEP decides only whether the next tick
    // may roll a new pattern for them.
    for (const auto& c : { Case { false, 1 }, Case { true, 0 } })
    {
        SCOPED_TRACE (c.keep ? "KEEP on" : "KEEP off");
        processor.setParameterValue (ParameterIds::chaos, 100.0f);
        processor.setParameterValue (ParameterIds::cut, 1.0f); // 1/16: a roll gives a new pattern
        // Also puts the kind back to drums, as the pass before ended on percussion.
        installCapturedLoop();
        processor.setKeep (c.keep);
        // One tick may roll for the new loop and the next files that roll in the pile. Both must
        // be over before the counts below are taken, or they would be blamed on the click.
        processor.heartbeat();
        processor.heartbeat();

        KindTag tag (owner);
        tag.setSize (100, 16);
        auto image = paintComponent (tag);
        const auto drumsPill = inkColumns (image, 0, 16);
        EXPECT_NEAR ((drumsPill.getStart() + drumsPill.getEnd()) / 2.0f, 50.0f, 1.0f);
        // The ink is about 1 px wider than the pill, since partly covered columns at the ends
        // count as inked too.
        EXPECT_NEAR (static_cast<float> (drumsPill.getLength()), TagPill::widthFor ("DRUMS") + 1.0f, 1.5f);
        EXPECT_COLOUR_NEAR (pixelAt (image, 50, 0), palette[6]);
        EXPECT_EQ (tag.getTooltip(),
                   "QUORBLIX heard drums: cuts at every hit, GROOVE keeps kicks and snares in place. Click if it's wrong (Drums / Perc)");

        // Baselines for the roll count, the pile and the owner's repaints, all read just before
        // the click.
        const int generation = processor.getMainPlayer().getRollGeneration();
        const auto slots = processor.getPile().size();
        const int repaints = owner.repaints;
        clickComponent (tag, { 50.0f, 8.0f });

        EXPECT_EQ (processor.getLoopKind(), 1);
        // Percussion turns GROOVE off, while the three switches in the loop below are turned on.
        EXPECT_EQ (processor.getRawValue (ParameterIds::groove), 0.0f);

        for (const auto* id : { ParameterIds::rev, ParameterIds::stutter, ParameterIds::drive })
            EXPECT_EQ (processor.getRawValue (id), 1.0f) << id;

        // One click sets several parameters but asks the owner for a single repaint.
        EXPECT_EQ (owner.repaints, repaints + 1);

        image = paintComponent (tag);
        EXPECT_NEAR (static_cast<float> (inkColumns (image, 0, 16).getLength()), TagPill::widthFor ("PERC") + 1.0f, 1.5f);
        EXPECT_EQ (tag.getTooltip(),
                   "QUORBLIX heard percussion (no kick and snare): cuts at every hit, GROOVE off. Click if it's wrong (Drums / Perc)");

        // The tick after rolls for the new switches, the one after files the roll in the pile.
        processor.heartbeat();
        // With KEEP on the generation stands still, and the pile below does not grow.
        EXPECT_EQ (processor.getMainPlayer().getRollGeneration(), generation + c.rolls);
        processor.heartbeat();
        EXPECT_EQ (processor.getPile().size(), slots + static_cast<size_t> (c.rolls));
    }
}

//==============================================================================
TEST_F (TagsTest, MixWithTagClicksSwitchByHandAndStayPinned)
{
    // Audio coming in switches MIX to the track by itself.
    {
        HostRunner host (processor, 48000.0, 512);
        host.play (9600, 512, 2, rampInput);
    }
    processor.heartbeat();
    ASSERT_TRUE (processor.isMixWithTrack());

    MixWithTag tag (owner);
    tag.setSize (120, 16);
    // Paints at each call, so the width is that of the tag's present state.
    const auto pillWidth = [&tag]
    { return static_cast<float> (inkColumns (paintComponent (tag), 0, 16).getLength()); };

    EXPECT_NEAR (pillWidth(), TagPill::widthFor ("WITH TRACK") + 1.0f, 1.5f);
    EXPECT_EQ (tag.getTooltip(), "MIX blends the shuffled loop with what comes in on the track (set when audio first came in). Click: blend with the clean loop instead");

    // Taken after the automatic switch, so that lines logged by it stay out of the comparison
    // below.
    const auto linesBefore = CaptureRig::logTexts().size();
    clickComponent (tag, { 60.0f, 8.0f });
    EXPECT_FALSE (processor.isMixWithTrack());
    EXPECT_NEAR (pillWidth(), TagPill::widthFor ("WITH LOOP") + 1.0f, 1.5f);
    EXPECT_EQ (tag.getTooltip(), "MIX blends the shuffled loop with the clean loop (nothing comes in on this track). Audio coming in switches it to the track. Click: blend with the track instead");

    clickComponent (tag, { 60.0f, 8.0f });
    // A second click leads back to the track, so the tag has just two states.
    EXPECT_TRUE (processor.isMixWithTrack());
    processor.heartbeat();

    auto lines = CaptureRig::logTexts();
    lines.removeRange (0, linesBefore);
    // The log is read after a further tick, so a switch made by the processor itself would show up
    // as an extra line.
    EXPECT_EQ (lines, juce::StringArray ("MIX WITH LOOP (set by hand)", "MIX WITH TRACK (set by hand)"));
    // The choice made by hand is part of the saved state, under its own flag beside the setting.
    EXPECT_TRUE (static_cast<bool> (processor.buildStateTree().getProperty ("mixWithPinned")));
}

//==============================================================================
class FillTagTest : public TagsTest,
                    private juce::AudioProcessorParameter::Listener
{
protected:
    FillTagTest()
    {
        // 220 px is the width that pillsFor assumes, so the two must change together.
        tag.setSize (220, 16);
        // Both parameters are set before the listeners are added, so the counters still read 0
        // when a test begins.
        processor.setParameterValue (ParameterIds::fillEvery, 0.0f);
        processor.setParameterValue (ParameterIds::fillLength, 0.0f);

        for (const auto* id : { ParameterIds::fillEvery, ParameterIds::fillLength })
            processor.findParameter (id)->addListener (this);
    }

    ~FillTagTest() override
    {
        // The parameters belong to the processor in the base class, which outlives this part of
        // the object. A listener left behind would be called after its destruction.
        for (const auto* id : { ParameterIds::fillEvery, ParameterIds::fillLength })
            processor.findParameter (id)->removeListener (this);
    }

    // Where the pills lie for a setting: centred as a pair, the length pill 4 px after the first.
    struct Pills
    {
        juce::Rectangle<float> every, length;
    };

    static Pills pillsFor (const juce::String& everyText, const juce::String& lengthText)
    {
        const auto p1 = TagPill::widthFor (everyText);
        const auto p2 = lengthText.isEmpty() ? 0.0f : TagPill::widthFor (lengthText);
        // For pills of 100 and 40 px the pair takes 144, so left is (220 - 144) / 2 = 38 and the
        // length pill starts at 38 + 100 + 4 = 142. With no length text the first pill is centred
        // alone.
        const auto left = (220.0f - (lengthText.isEmpty() ? p1 : p1 + 4.0f + p2)) / 2.0f;
        return { { left, 0.5f, p1, 15.0f }, lengthText.isEmpty() ? juce::Rectangle<float>() : juce::Rectangle<float> (left + p1 + 4.0f, 0.5f, p2, 15.0f) };
    }

    void releaseAt (juce::Point<float> at)
    {
        paintComponent (tag); // the click is tested against the pills of the last paint
        tag.mouseDown (makeMouseEvent (tag, at, juce::ModifierKeys::leftButtonModifier));
        tag.mouseUp (makeMouseEvent (tag, at, juce::ModifierKeys::leftButtonModifier));
    }

    // The raw value is a float that holds a choice index, and rounding makes it fit for an exact
    // comparison.
    int every() const { return juce::roundToInt (processor.getRawValue (ParameterIds::fillEvery)); }
    int length() const { return juce::roundToInt (processor.getRawValue (ParameterIds::fillLength)); }

    // Both parameters report here, so one counter covers a write to either of them.
    void parameterValueChanged (int, float) override { ++valueChanges; }
    void parameterGestureChanged (int, bool) override { ++gestures; }

    FillTag tag { owner };
    int valueChanges = 0;
    int gestures = 0;
};

TEST_F (FillTagTest, PillClicksStepTheirChoicesAndWrap)
{
    struct Step
    {
        juce::String everyText, lengthText; // as shown before the click
        bool onLength;
        int every, length; // after it
    };

    // Each row starts where the one before ended, so their order matters. The first pill steps
    // through 0 to 4 and back to 0, the second through 0 to 2 and back to 0, and a click on one
    // leaves the other's value alone.
    const Step steps[] = {
        { "FILL OFF", "", false, 1, 0 },
        { "FILL EVERY BAR", "1 BEAT", false, 2, 0 },
        { "FILL EVERY 2 BARS", "1 BEAT", true, 2, 1 },
        { "FILL EVERY 2 BARS", "2 BEATS", true, 2, 2 },
        { "FILL EVERY 2 BARS", "1 BAR", true, 2, 0 },
        { "FILL EVERY 2 BARS", "1 BEAT", false, 3, 0 },
        { "FILL EVERY 4 BARS", "1 BEAT", false, 4, 0 },
        { "FILL EVERY 8 BARS", "1 BEAT", false, 0, 0 },
    };

    int expectedChanges = 0;

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.everyText + " / " + step.lengthText);
        const auto pills = pillsFor (step.everyText, step.lengthText);
        // The pill is located from the texts the row expects, so the click lands where a tag
        // showing them would have it.
        releaseAt ((step.onLength ? pills.length : pills.every).getCentre());

        EXPECT_EQ (every(), step.every);
        EXPECT_EQ (length(), step.length);
        // Each click must write exactly one parameter once, counted over both.
        EXPECT_EQ (valueChanges, ++expectedChanges);
    }

    EXPECT_EQ (gestures, 0) << "the steps are plain writes, without a gesture";
}

TEST_F (FillTagTest, WhileFillsAreOffOnlyTheDimEveryPillShowsAndCounts)
{
    const auto image = paintComponent (tag);
    const auto off = pillsFor ("FILL OFF", "");
    const auto ink = inkColumns (image, 0, 16);
    // The ink spans just the lone pill from edge to edge, so nothing is painted where a length
    // pill would go.
    EXPECT_NEAR (static_cast<float> (ink.getStart()), off.every.getX(), 1.0f);
    EXPECT_NEAR (static_cast<float> (ink.getEnd()), off.every.getRight(), 1.0f);
    // The top row at mid-width is the pill's outline, in the dim entry 5 while fills are off.
    EXPECT_COLOUR_NEAR (pixelAt (image, 110, 0), palette[5]);

    // Where the length pill lay at "8 bars": nothing there now.
    const auto eightBars = pillsFor ("FILL EVERY 8 BARS", "1 BEAT");
    // A hit area left over from another setting would make this click step the length.
    releaseAt (eightBars.length.getCentre());
    EXPECT_EQ (every(), 0);
    EXPECT_EQ (length(), 0);
    EXPECT_EQ (valueChanges, 0);

    releaseAt (off.every.getCentre());
    EXPECT_EQ (every(), 1);
    const auto on = paintComponent (tag);
    // Now the length pill is there too and pushes the first one left of the middle, so the probe
    // moves with it. Its outline has turned from the dim entry to the accent.
    EXPECT_COLOUR_NEAR (pixelAt (on, juce::roundToInt (pillsFor ("FILL EVERY BAR", "1 BEAT").every.getCentreX()), 0), palette[6]);
    EXPECT_EQ (tag.getTooltip(), juce::String ("FILL: every bar or every 2, 4 or 8 bars the last beat, 2 beats or bar plays a fill at a CHAOS of its own (from halfway between CHAOS and 100 %, at least 60 %, up to 100 %), busier towards the end and landing on a clean 1, with PITCH set at random for it (back to yours after). The CHAOS ring and PITCH light while it plays. Click a pill to change it"));
}

TEST_F (FillTagTest, APillEndsAtItsRightEdge)
{
    processor.setParameterValue (ParameterIds::fillEvery, 1.0f);
    // This local hides the member function of the same name, which is why the checks below go
    // through this.
    const auto every = pillsFor ("FILL EVERY BAR", "1 BEAT").every;
    const auto y = every.getCentreY();

    // The right edge is exclusive, as in Rectangle::contains. The point lies in the 4 px gap
    // before the length pill, so neither pill takes it.
    releaseAt ({ every.getRight(), y });
    EXPECT_EQ (this->every(), 1) << "the edge itself is outside";

    // The miss changed nothing, so the same geometry still holds. A quarter pixel further in
    // counts as a hit and steps 1 to 2.
    releaseAt ({ every.getRight() - 0.25f, y });
    EXPECT_EQ (this->every(), 2);
}
} // namespace
