// The 33 ms heartbeat: the parameter poll that rebuilds the slice map and re-rolls the pattern,
// and the status, transport and mode lines it writes. Ticks are driven by hand.

#include "AudioPathFixtures.h"

#include "processor/ParameterIds.h"

namespace
{
class Heartbeat : public ProcessorTest
{
protected:
    // The loop is installed before any tick, so its own roll is already counted when a test reads
    // rolls() for the first time.
    Heartbeat()
    {
        processor.installLoop (makeClickLoop(), {});
    }

    // A counter that goes up with each new roll. Tests compare it before and after a tick, since a
    // new pattern could happen to equal the old one.
    int rolls() { return processor.getMainPlayer().getRollGeneration(); }

    QuorblixProcessor processor;
};

// The first tick has no earlier values to compare with, so it takes the current ones as its start.
// The second tick then finds nothing changed.
TEST_F (Heartbeat, TheFirstTickNeverRolls)
{
    const int before = rolls();
    processor.heartbeat();
    processor.heartbeat();
    EXPECT_EQ (rolls(), before);
}

TEST_F (Heartbeat, ChaosRerollsOnlyOnceItHasMovedMoreThanTheSettleDistance)
{
    processor.heartbeat();
    // Distances below are measured from this value, the one the current pattern stands for, and
    // not from the value at the previous tick.
    const float start = processor.getRawValue (ParameterIds::chaos);

    // 0.0004 of the 0..1 range is 0.04 of the 0..100 parameter.
    const int beforeSmallMove = rolls();
    processor.setParameterValue (ParameterIds::chaos, start + 0.04f);
    processor.heartbeat();
    EXPECT_EQ (rolls(), beforeSmallMove) << "0.04 % is a knob settling";
    const int afterSmallMove = rolls();

    // This step is just 0.02 beyond the last one, yet it is 0.06 from the value of the last roll,
    // so it counts.
    processor.setParameterValue (ParameterIds::chaos, start + 0.06f);
    processor.heartbeat();
    EXPECT_EQ (rolls(), afterSmallMove + 1);

    // Creeping by 0.01 % steps rolls once the distance from the last roll passes 0.05 %.
    const int beforeCreep = rolls();

    // The five steps end 0.05 away from the last roll, which is at the limit but not past it. The
    // move to 0.07 afterwards is what rolls.
    for (int i = 1; i <= 5; ++i)
    {
        processor.setParameterValue (ParameterIds::chaos, start + 0.06f + 0.01f * static_cast<float> (i));
        processor.heartbeat();
    }

    EXPECT_EQ (rolls(), beforeCreep);
    processor.setParameterValue (ParameterIds::chaos, start + 0.06f + 0.07f);
    processor.heartbeat();
    EXPECT_EQ (rolls(), beforeCreep + 1);
}

TEST_F (Heartbeat, KeepGrooveAndEffectSwitchesReroll)
{
    // Takes the start values. Without this tick, the first change below would be absorbed as a
    // starting point.
    processor.heartbeat();

    processor.setParameterValue (ParameterIds::keep, 1.0f);
    int before = rolls();
    processor.heartbeat();
    EXPECT_EQ (rolls(), before) << "switching KEEP on keeps the pattern";

    processor.setParameterValue (ParameterIds::keep, 0.0f);
    processor.heartbeat();
    EXPECT_EQ (rolls(), before + 1) << "switching KEEP off rolls at once";

    before = rolls();
    processor.setParameterValue (ParameterIds::groove, 0.0f);
    processor.heartbeat();
    EXPECT_EQ (rolls(), before + 1);

    // Off and on again within one tick: nothing to see. Across two ticks: two rolls.
    before = rolls();
    // The poll compares values at tick time, so a switch that is back where it was leaves no
    // trace.
    processor.setParameterValue (ParameterIds::stutter, 0.0f);
    processor.setParameterValue (ParameterIds::stutter, 1.0f);
    processor.heartbeat();
    EXPECT_EQ (rolls(), before);

    processor.setParameterValue (ParameterIds::stutter, 0.0f);
    processor.heartbeat();
    processor.setParameterValue (ParameterIds::stutter, 1.0f);
    processor.heartbeat();
    EXPECT_EQ (rolls(), before + 2);

    // DRIVE is not a pattern effect.
    before = rolls();
    processor.setParameterValue (ParameterIds::drive, 0.0f);
    processor.heartbeat();
    EXPECT_EQ (rolls(), before);
}

TEST_F (Heartbeat, ALoopKindsDefaultsRollOnlyWithTheLoopsInstall)
{
    processor.heartbeat();

    // The percussion defaults turn switches off; the install rolls with them once.
    processor.applyLoopKind (1);
    processor.installLoop (makeClickLoop(), {});
    const int afterInstall = rolls();
    processor.heartbeat();
    EXPECT_EQ (rolls(), afterInstall);
}

TEST_F (Heartbeat, AKindChosenByHandRollsOnTheNextTickUnlessKeepHolds)
{
    const struct
    {
        bool keep;
        int rollsAfterTick;
    } cases[] = { { false, 1 }, { true, 0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.keep ? "KEEP on" : "KEEP off");
        // The previous pass left kind 1 set, so the switches return to kind 0 here. The tick that
        // follows takes in this reset and the KEEP change before the count is read, which leaves
        // the choice below as the sole change under test.
        processor.applyLoopKind (0);
        processor.setKeep (c.keep);
        processor.heartbeat();

        const int before = rolls();
        processor.chooseLoopKind (1);
        EXPECT_EQ (processor.getLoopKind(), 1);
        EXPECT_FALSE (processor.isOn (ParameterIds::groove));
        EXPECT_EQ (rolls(), before) << "the choice itself installs nothing";

        processor.heartbeat();
        EXPECT_EQ (rolls(), before + c.rollsAfterTick);
        // A second tick shows the change was used up, both when it rolled and when KEEP held it
        // back. No roll stays pending.
        processor.heartbeat();
        EXPECT_EQ (rolls(), before + c.rollsAfterTick);
    }
}

TEST_F (Heartbeat, CutAndSensChangesRebuildTheSliceMap)
{
    processor.heartbeat();
    const int version = processor.getSliceMapVersion();

    processor.setParameterValue (ParameterIds::cut, 1.0f); // 1/16
    processor.heartbeat();
    ASSERT_NE (processor.getSliceMap(), nullptr);
    // The click loop has 4 beats, and sixteenths cut each beat into 4 slices, which gives 16.
    EXPECT_EQ (processor.getSliceMap()->getNumSlices(), 16);
    EXPECT_GT (processor.getSliceMapVersion(), version);

    // SENS has a settle distance too: a move of 0.2 leaves the map alone, while a further 0.3
    // builds a new one. The version number tells a rebuild from a map that was left standing.
    const int afterCut = processor.getSliceMapVersion();
    processor.setParameterValue (ParameterIds::sens, processor.getSens() + 0.2f);
    processor.heartbeat();
    EXPECT_EQ (processor.getSliceMapVersion(), afterCut) << "a SENS move of 0.2 is a knob settling";

    processor.setParameterValue (ParameterIds::sens, processor.getSens() + 0.3f);
    processor.heartbeat();
    EXPECT_GT (processor.getSliceMapVersion(), afterCut);
}

TEST_F (Heartbeat, CutChangedWithoutALoopWaitsForTheLoopsOwnInstall)
{
    processor.clearLoop();
    // With the loop gone there is nothing to slice, so the tick must accept the new CUT value
    // without building a map. The install later reads the current CUT and cuts into 16 straight
    // away.
    processor.heartbeat();
    processor.setParameterValue (ParameterIds::cut, 1.0f);
    processor.heartbeat();
    EXPECT_EQ (processor.getSliceMap(), nullptr);

    processor.installLoop (makeClickLoop(), {});
    EXPECT_EQ (processor.getSliceMap()->getNumSlices(), 16);
}

TEST_F (Heartbeat, StatusTransportAndModeLinesAreWrittenOnChange)
{
    HostRunner host (processor, 48000.0, 512);
    // A reference to the runner's own play head, so changes made here apply to the next block it
    // plays.
    auto& head = host.head;

    processor.setStatusText ("Missing: x.wav");
    processor.heartbeat();
    processor.heartbeat();

    head.playing = true;
    head.ppq = 8.0;
    host.play (512, 512); // the tick reports the position of the last block
    processor.heartbeat();
    processor.heartbeat();

    head.playing = false;
    host.play (512, 512);
    processor.heartbeat();

    processor.setThruOn (true);
    processor.heartbeat();
    processor.setThruOn (false);
    processor.heartbeat();

    const auto texts = readLogTexts();
    int shown = 0;

    // Counted rather than looked up, because a line repeated by the second tick would also satisfy
    // a simple search.
    for (const auto& text : texts)
        shown += text == "Shown: Missing: x.wav" ? 1 : 0;

    EXPECT_EQ (shown, 1) << "the status line is logged once while it stands";

    const auto plays = texts.indexOf ("Song plays (beat 8.00, 120.00 BPM)");
    const auto stopped = texts.indexOf ("Song stopped");
    ASSERT_GE (plays, 0) << texts.joinIntoString ("\n");
    EXPECT_GT (stopped, plays);
    EXPECT_GT (texts.indexOf ("THRU off"), texts.indexOf ("THRU on"));
    // A missing line has index -1, and the comparison above would pass if "THRU on" had never been
    // written. This check rules that out.
    EXPECT_GE (texts.indexOf ("THRU on"), 0);
}
} // namespace
