/*
 * Exercises the controls that roll and edit the pattern, calling the processor directly without
 * playing audio. The fixture installs a click loop, which gives the processor a slice map and a
 * first pattern; the tests then roll, lock, mute or limit steps and read the outcome from the main
 * player, the parameters and the log. Some edits are logged at once and others are held until the
 * parameter moves are written, so the log has to be read through the helper that writes them
 * first.
 */
#include "ProcessorTestSupport.h"

#include "engine/PatternRoll.h"

namespace
{
class DiceTest : public ProcessorTest
{
protected:
    // The loop has to be installed before any test body runs: the tests take their slice map and
    // pattern from it. Writing the parameter moves here gets those of the install out of the way.
    DiceTest()
    {
        processor.installLoop (makeClickLoop(), {});
        processor.logParameterMoves (1000);
    }

    // Writes the held edits before reading, or they would be missing from the result. Other log
    // lines, such as those about loading, are dropped.
    juce::StringArray moveLines()
    {
        processor.logParameterMoves (1000000);
        juce::StringArray moves;

        for (const auto& text : readLogTexts())
            if (text.startsWith ("Move: "))
                moves.add (text);

        return moves;
    }

    PatternPlayer& player() { return processor.getMainPlayer(); }

    QuorblixProcessor processor;
};

TEST_F (DiceTest, RollsUseSeedsFromTheRollCounter)
{
    // The install rolled once already (seed 2 x 0x9E3779B1), so compare from a fresh processor.
    QuorblixProcessor fresh;
    // The fresh processor has no loop of its own, so it borrows this map and needs its player
    // sized to the same number of slices.
    const auto map = processor.getSliceMap();
    fresh.getMainPlayer().resetPattern (map->getNumSlices());
    PatternPlayer reference;

    // The seed is the roll counter times 0x9E3779B1, cut to 32 bits: 2 times gives 0x13C6EF362,
    // which leaves 0x3C6EF362, and 3 times leaves 0xDAA66D13.
    for (const juce::uint32 seed : { 0x3C6EF362u, 0xDAA66D13u })
    {
        SCOPED_TRACE (seed);
        fresh.rollDice (map);
        // The reference starts clean before both rolls while the fresh player keeps its last
        // pattern, so a match in the second round shows that a roll leaves nothing of the one
        // before.
        reference.resetPattern (map->getNumSlices());
        rollPattern (reference, fresh.getChaos(), seed, map, true, fresh.getEffectSet());

        for (int step = 0; step < map->getNumSlices(); ++step)
        {
            EXPECT_EQ (fresh.getMainPlayer().getOrder (step), reference.getOrder (step)) << step;
            EXPECT_EQ (fresh.getMainPlayer().getStepWord (step), reference.getStepWord (step)) << step;
        }
    }
}

TEST_F (DiceTest, StepEditsWithTheirLogLines)
{
    // Steps count from 0 in the calls and from 1 in the log, so step 2 is logged as "Step 3".
    processor.toggleStepLock (2);
    EXPECT_TRUE (player().isStepLocked (2));
    processor.toggleStepMute (2); // mutes a locked place and clears its lock
    EXPECT_TRUE (player().isSliceMuted (2));
    EXPECT_FALSE (player().isStepLocked (2));
    processor.toggleStepLock (2); // unmutes without locking
    EXPECT_FALSE (player().isSliceMuted (2));
    EXPECT_FALSE (player().isStepLocked (2));
    processor.toggleStepLock (2);
    processor.toggleStepLock (2);
    processor.toggleStepLock (300);

    // The player limits the value, 20 to 12 semitones here and -30 to -24 dB below, while the log
    // keeps the number that was asked for.
    processor.setSlicePitch (3, 20);
    EXPECT_EQ (player().getSlicePitch (3), 12);
    processor.setSliceVolume (1, -30);
    EXPECT_EQ (player().getSliceVolume (1), -24);
    // The same effect is set as both never and always: never wins and the always bit is dropped,
    // though the log names both.
    processor.setSliceEffects (0, 1, 1);
    EXPECT_EQ (player().getNeverMask (0), 1u);
    EXPECT_EQ (player().getAlwaysMask (0), 0u);

    // Stamped edits are written in the order of their IDs, the last text of each.
    processor.dragStep (1, false, true);
    EXPECT_TRUE (player().isSliceMuted (1));
    processor.dragStep (1, true, false);
    EXPECT_TRUE (player().isStepLocked (1));
    EXPECT_FALSE (player().isSliceMuted (1));

    // The lock and mute toggles come first, in the order of the calls. The held edits follow by
    // ID: pitch was set before volume and effects but is written after them, and of the two drags
    // the mute has been replaced by the lock.
    EXPECT_EQ (moveLines(), juce::StringArray ({ "Move: Step 3: locked", "Move: Step 3: muted", "Move: Step 3: unmuted",
                                                 "Move: Step 3: locked", "Move: Step 3: unlocked", "Move: Step 301: locked",
                                                 "Move: Slice 1 effects: never reverse, always reverse",
                                                 "Move: Slice 2 volume -30 dB", "Move: Slice 4 pitch +20 st",
                                                 "Move: Step 2 dragged: locked" }))
        << moveLines().joinIntoString ("\n");
}

TEST_F (DiceTest, NeverAndAlwaysReachThePlayingSteps)
{
    processor.setParameterValue ("chaos", 100.0f);
    processor.rollPatternNow();
    const auto map = processor.getSliceMap();

    // The limits are set after the roll, so they must change the words of a pattern that already
    // exists. Covering all slices makes the check below hold whichever slice a step plays.
    for (int slice = 0; slice < map->getNumSlices(); ++slice)
        processor.setSliceEffects (slice, EffectBits::reverse | EffectBits::pitch, EffectBits::pan);

    for (int step = 0; step < map->getNumSlices(); ++step)
    {
        const auto word = player().getStepWord (step);
        SCOPED_TRACE (step);
        EXPECT_EQ (stepReverse (word), 0);
        EXPECT_EQ (stepPitch (word), 0);
        EXPECT_NE (stepPan (word), 0);
    }
}

TEST_F (DiceTest, KeepHoldsThePatternAgainstAnAskedRoll)
{
    processor.setKeep (true);
    const int generation = player().getRollGeneration();
    processor.rollPatternNow();
    EXPECT_EQ (player().getRollGeneration(), generation);
    // The request is logged even though KEEP stopped it, so this line is no proof that a new
    // pattern was rolled.
    EXPECT_TRUE (moveLines().contains ("Move: Roll: a new pattern now"));

    processor.keepOff();
    EXPECT_FALSE (processor.isOn ("keep"));
    processor.rollPatternNow();
    EXPECT_GT (player().getRollGeneration(), generation);
    EXPECT_EQ (processor.getPassCount(), 0);
}

TEST_F (DiceTest, LoopKindDefaults)
{
    const struct
    {
        int kind;
        float groove, rev, stutter, drive;
    } cases[] = { { 1, 0.0f, 1.0f, 1.0f, 1.0f }, { 0, 1.0f, 1.0f, 1.0f, 1.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.kind);

        // The start values differ from the expected ones where it matters. Kind 1 starts at 1, so
        // groove must fall to 0 while the rest stay at 1; kind 0 starts at 0, so all four must
        // rise to 1.
        for (const auto* id : { "groove", "rev", "stutter", "drive" })
            processor.setParameterValue (id, 1.0f - (c.kind == 1 ? 0.0f : 1.0f));

        processor.applyLoopKind (c.kind);
        EXPECT_EQ (processor.getLoopKind(), c.kind);
        EXPECT_EQ (processor.getRawValue ("groove"), c.groove);
        EXPECT_EQ (processor.getRawValue ("rev"), c.rev);
        EXPECT_EQ (processor.getRawValue ("stutter"), c.stutter);
        EXPECT_EQ (processor.getRawValue ("drive"), c.drive);
    }

    float value = 0.0f;
    // A parameter that doesn't depend on the loop kind has no default to give, which the return
    // value reports.
    EXPECT_FALSE (processor.getKindDefault ("pan", value));
    EXPECT_TRUE (QuorblixProcessor::isPercussionKind ("Percussion"));
    EXPECT_FALSE (QuorblixProcessor::isPercussionKind ("Drums"));
}

TEST_F (DiceTest, ChaosDiceFollowTheirOdds)
{
    // The fixed seed makes the counts the same on every run, so the tolerances below can't fail by
    // chance.
    juce::Random generator (12345);
    int low = 0, high = 0, twoBeats = 0;
    constexpr int rolls = 10000;

    for (int i = 0; i < rolls; ++i)
    {
        const auto chaos = QuorblixProcessor::rollChaosValue (generator, false);
        ASSERT_GE (chaos, 10.0f);
        ASSERT_LE (chaos, 100.0f);
        low += chaos <= 14.0f ? 1 : 0;
        high += chaos >= 96.0f ? 1 : 0;
        twoBeats += generator.nextInt (2);
    }

    // In 10000 rolls, 500 to 700 may be 14 or lower, and 100 to 200 may be 96 or higher.
    EXPECT_NEAR (low / double (rolls), 0.06, 0.01);
    EXPECT_NEAR (high / double (rolls), 0.015, 0.005);
    EXPECT_NEAR (twoBeats / double (rolls), 0.5, 0.03);

    for (int i = 0; i < 200; ++i)
    {
        // The flag narrows the range from 10 to 100 down to 15 to 45.
        const auto limited = QuorblixProcessor::rollChaosValue (generator, true);
        ASSERT_GE (limited, 15.0f);
        ASSERT_LE (limited, 45.0f);
    }

    processor.rollChaosDice (false);
    const auto lines = moveLines();
    ASSERT_FALSE (lines.isEmpty());
    EXPECT_TRUE (lines[0].startsWith ("Move: Dice: CHAOS ")) << lines[0];
    // The test doesn't seed the processor's own dice, so either fill length is accepted.
    EXPECT_TRUE (lines[0].endsWith (", fill 1 beat") || lines[0].endsWith (", fill 2 beats")) << lines[0];
}
} // namespace
