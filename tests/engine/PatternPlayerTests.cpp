/*
 * Pins down PatternPlayer on a single thread: its step, slice and fill tables, what it publishes
 * while rendering, and its swing and stutter arithmetic. The table tests write values, call a
 * reset and read back what was cleared or kept. The publishing tests prepare the player with a
 * grid map, render a block at a chosen beat and then read step, slice and position. The arithmetic
 * tests mostly call static functions and compare with worked numbers.
 */
#include "PatternPlayerFixtures.h"

#include <gtest/gtest.h>

using namespace PlayerFixtures;

namespace
{
TEST (PatternPlayerTables, ResetPatternLimitsTheStepCountAndRestoresTheIdentity)
{
    struct Case
    {
        int asked;
        int expected;
    };

    // The count is clamped to 0 to 256, and the tables are restored in full even when it comes out
    // at 0.
    for (const auto& c : { Case { 300, 256 }, Case { -5, 0 }, Case { 16, 16 } })
    {
        SCOPED_TRACE (c.asked);
        PatternPlayer player;

        for (int i = 0; i < PatternPlayer::maxSteps; ++i)
        {
            // The value must differ from the identity for a missed entry to show; only entry 3
            // cannot tell, as 3 is its own default.
            player.setOrder (i, 3);
            player.setStepWord (i, StepBits::reverse);
            player.setStepLocked (i, true);
            player.setSliceMuted (i, true);
            player.setSlicePitch (i, 5);
            player.setSliceVolume (i, -6);
            player.setNeverMask (i, EffectBits::pan);
            player.setAlwaysMask (i, EffectBits::reverb);
        }

        player.resetPattern (c.asked);
        EXPECT_EQ (player.getStepCount(), c.expected);

        for (int i = 0; i < PatternPlayer::maxSteps; ++i)
        {
            // Beyond the step count too.
            ASSERT_EQ (player.getOrder (i), i);
            ASSERT_EQ (player.getStepWord (i), 0u);
            ASSERT_FALSE (player.isStepLocked (i));
            ASSERT_FALSE (player.isSliceMuted (i));
            ASSERT_EQ (player.getSlicePitch (i), 0);
            ASSERT_EQ (player.getSliceVolume (i), 0);
            ASSERT_EQ (player.getNeverMask (i), 0u);
            ASSERT_EQ (player.getAlwaysMask (i), 0u);
        }
    }
}

TEST (PatternPlayerTables, EntriesOutsideTheTablesReadAsZeroAndAreNeverWritten)
{
    PatternPlayer player;
    player.resetPattern (8);

    // -1 and 256 lie just outside the two ends of the table, 1000 well past it.
    for (const int index : { -1, 256, 1000 })
    {
        SCOPED_TRACE (index);
        player.setOrder (index, 7);
        player.setStepWord (index, StepBits::reverse);
        player.setStepInFill (index, true);
        player.setSliceMuted (index, true);
        player.setSliceVolume (index, -10);

        EXPECT_EQ (player.getOrder (index), 0);
        EXPECT_EQ (player.getStepWord (index), 0u);
        EXPECT_FALSE (player.isStepInFill (index));
        EXPECT_FALSE (player.isSliceMuted (index));
        EXPECT_EQ (player.getSliceVolume (index), 0);
    }

    // A setter that clamped its index instead of ignoring it would have left 7 in entry 255 or
    // entry 0.
    EXPECT_EQ (player.getOrder (255), 255);
    EXPECT_EQ (player.getOrder (0), 0);
}

TEST (PatternPlayerTables, FillFlagsSurviveAPatternResetButNotAVoiceReset)
{
    PatternPlayer player;
    player.prepare (sampleRate);
    player.resetPattern (16);
    player.setStepInFill (3, true);
    // Step 255 lies beyond the 16 steps in use, so its flag shows that fill flags are kept for the
    // whole table.
    player.setStepInFill (255, true);
    player.setFillOrder (3, 9);
    player.setFillWord (3, StepBits::delay);
    player.setFillTranspose (7.0f);

    player.resetPattern (16);
    EXPECT_TRUE (player.isStepInFill (3));
    EXPECT_TRUE (player.isStepInFill (255));
    EXPECT_EQ (player.getFillOrder (3), 9);
    EXPECT_EQ (player.getFillWord (3), StepBits::delay);
    EXPECT_FLOAT_EQ (player.getFillTranspose(), 7.0f);

    // This drops the flags and the published values but leaves fill order 9 in place, so it is the
    // flag that puts a step in the fill, not a stored order.
    player.resetVoices();

    for (int i = 0; i < PatternPlayer::maxSteps; ++i)
        ASSERT_FALSE (player.isStepInFill (i));

    EXPECT_EQ (player.getPublishedStep(), -1);
    EXPECT_EQ (player.getPublishedSlice(), -1);
    EXPECT_EQ (player.getPublishedPosition(), -1.0);
    EXPECT_EQ (player.getFillOrder (3), 9);

    player.setStepInFill (2, true);
    // Clears the flags without the voice reset used above.
    player.clearFill();
    EXPECT_FALSE (player.isStepInFill (2));
}

TEST (PatternPlayerTables, FadeLengthsFollowTheRate)
{
    // The expected lengths are 0.7 ms and 3 ms, rounded to whole samples: at 44.1 kHz, 30.87 gives
    // 31 and 132.3 gives 132.
    struct Case
    {
        double rate;
        int shortFade;
        int longFade;
    };

    // At 8 kHz the short fade (lround 5.6 = 6) is held at its floor of 8.
    for (const auto& c : { Case { 48000.0, 34, 144 }, Case { 44100.0, 31, 132 }, Case { 8000.0, 8, 24 } })
    {
        SCOPED_TRACE (c.rate);
        PatternPlayer player;
        player.prepare (c.rate);
        EXPECT_EQ (player.getShortFadeSamples(), c.shortFade);
        EXPECT_EQ (player.getLongFadeSamples(), c.longFade);
    }
}

TEST (PatternPlayerTables, NextUnmutedSliceCountsRoundTheStepCount)
{
    PatternPlayer player;
    player.resetPattern (4);
    player.setSliceMuted (2, true);
    player.setSliceMuted (3, true);

    // The search starts with the given slice itself. From 2 it passes the muted 2 and 3 and wraps
    // to 0, while 1 is unmuted and comes straight back.
    EXPECT_EQ (player.nextUnmutedSlice (2), 0);
    EXPECT_EQ (player.nextUnmutedSlice (1), 1);
    EXPECT_EQ (player.nextUnmutedSlice (9), 0); // clamped to the last step, then round
    EXPECT_EQ (player.nextUnmutedSlice (-4), 0);

    player.setSliceMuted (0, true);
    player.setSliceMuted (1, true);
    EXPECT_EQ (player.nextUnmutedSlice (0), -1);

    // The reset also lifts the mutes, so this -1 comes from having no steps, not from muting.
    player.resetPattern (0);
    EXPECT_EQ (player.nextUnmutedSlice (0), -1);
}

TEST (PatternPlayerTables, PublishedSliceSkipsMutedSlicesAndAllMutedPublishesNothing)
{
    const auto loop = makeNoiseLoop (4);
    const auto map = makeGridMap (loop, 4);
    PatternPlayer player;
    preparePlayer (player, map);
    // Step 1 now names slice 2. With 2 and 3 muted, the search wraps from there to slice 0.
    player.setOrder (1, 2);
    player.setSliceMuted (2, true);
    player.setSliceMuted (3, true);

    // Half way into step 1 (beat 1.5), which names the muted slice 2 and plays slice 0.
    juce::AudioBuffer<float> out (2, 256);
    out.clear();
    player.renderPattern (out, 0, 256, 1.5, beatsPerSample, loop, map);
    EXPECT_EQ (player.getPublishedStep(), 1);
    EXPECT_EQ (player.getPublishedSlice(), 0);
    // The position is that of the block's last sample, in the slice that plays: slice 0 starts at
    // beat 0, the block starts half a beat into the step, and 255 samples follow the first.
    EXPECT_NEAR (player.getPublishedPosition(), 0.5 + 255 * beatsPerSample, 1e-9);
    EXPECT_FALSE (player.isInFill());

    // The same block is rendered again, now with step 1 flagged, before the fill state is read.
    player.setStepInFill (1, true);
    player.renderPattern (out, 0, 256, 1.5, beatsPerSample, loop, map);
    EXPECT_TRUE (player.isInFill());

    // Takes step 1 out of the fill again, so the all-muted case below runs on the pattern.
    player.clearFill();

    for (int slice = 0; slice < 4; ++slice)
        player.setSliceMuted (slice, true);

    out.clear();
    player.renderPattern (out, 0, 256, 1.5, beatsPerSample, loop, map);
    // The step is still published when nothing can play; only slice and position fall back to -1.
    EXPECT_EQ (player.getPublishedStep(), 1);
    EXPECT_EQ (player.getPublishedSlice(), -1);
    EXPECT_EQ (player.getPublishedPosition(), -1.0);
}

TEST (PatternPlayerTables, PlainModePublishesTheStepItself)
{
    const auto loop = makeNoiseLoop (4);
    const auto map = makeGridMap (loop, 4);
    PatternPlayer player;
    preparePlayer (player, map);
    // Order and mute would both keep slice 2 from sounding at step 2. Plain mode ignores them, so
    // slice 2 plays at its own place in the loop.
    player.setOrder (2, 0);
    player.setSliceMuted (2, true);
    player.setPlainMode (true);

    juce::AudioBuffer<float> out (2, 128);
    out.clear();
    player.renderPattern (out, 0, 128, 2.25, beatsPerSample, loop, map);
    EXPECT_EQ (player.getPublishedStep(), 2);
    EXPECT_EQ (player.getPublishedSlice(), 2);
    EXPECT_NEAR (player.getPublishedPosition(), 2.25 + 127 * beatsPerSample, 1e-9);
    // The buffer was cleared first, so any level here comes from the muted slice being rendered.
    EXPECT_GT (peak (out, 0, 0, 128), 0.0f);
}

TEST (PatternPlayerTables, RollGenerationCountsUp)
{
    PatternPlayer player;
    EXPECT_EQ (player.getRollGeneration(), 0);
    player.bumpRollGeneration();
    player.bumpRollGeneration();
    EXPECT_EQ (player.getRollGeneration(), 2);
    // Neither reset touches the counter, so a reader comparing generations does not see a reset as
    // a new roll.
    player.resetPattern (8);
    player.resetVoices();
    EXPECT_EQ (player.getRollGeneration(), 2);
}

//==============================================================================
TEST (PatternPlayerSwing, WarpAndUnwarpAreInverse)
{
    // With swing 0.6 on sixteenths, the second sixteenth of each pair starts at 0.3 beat.
    EXPECT_NEAR (PatternPlayer::swingWarp (0.25, 0.6, 0.25), 0.3, 1e-12);
    // The start of a pair stays put; only the point between its two halves moves.
    EXPECT_NEAR (PatternPlayer::swingWarp (0.5, 0.6, 0.25), 0.5, 1e-12);
    // Beat 1.125 is halfway through the first half of the pair at 1.0. That half is stretched from
    // 0.25 to 0.3 beat, so 0.125 becomes 0.15.
    EXPECT_NEAR (PatternPlayer::swingWarp (1.125, 0.6, 0.25), 1.15, 1e-12);
    EXPECT_NEAR (PatternPlayer::swingUnwarp (0.3, 0.6, 0.25), 0.25, 1e-12);

    // Starting at -1 covers beats before zero, and the uneven step lands at many places within the
    // pairs.
    for (double beat = -1.0; beat < 3.0; beat += 0.0371)
        ASSERT_NEAR (PatternPlayer::swingUnwarp (PatternPlayer::swingWarp (beat, 0.7, 0.5), 0.7, 0.5), beat, 1e-12);

    struct Straight
    {
        double swing;
        double unit;
    };

    // Three ways to get no swing: a ratio too close to one half to count, a unit of zero, and
    // exactly one half. The comparison is exact because the beat must come back unchanged.
    for (const auto& s : { Straight { 0.5005, 0.25 }, Straight { 0.7, 0.0 }, Straight { 0.5, 0.5 } })
    {
        SCOPED_TRACE (s.swing);
        EXPECT_EQ (PatternPlayer::swingWarp (0.3, s.swing, s.unit), 0.3);
        EXPECT_EQ (PatternPlayer::swingUnwarp (0.3, s.swing, s.unit), 0.3);
    }

    PatternPlayer player;
    player.setSwing (0.6);
    player.setSwingUnit (0.25);
    EXPECT_NEAR (player.swingWarp (0.25), 0.3, 1e-12);
    // Plain mode bypasses the swing that is still set on the player.
    player.setPlainMode (true);
    EXPECT_EQ (player.swingWarp (0.25), 0.25);
}

TEST (PatternPlayerStutter, GridSplitsSlicesIntoRepeats)
{
    struct Case
    {
        int stutter;
        double sliceBeats;
        int repeats;
        double length;
    };

    // Repeats are half, quarter or eighth beats long and together must fit the slice. Two eighths
    // need 0.25 beat, so 0.3 takes them and 0.2 gets none. A small shortfall is forgiven: 0.497
    // still gets two quarters, though they need 0.5.
    const Case cases[] = {
        { 1, 0.75, 2, 0.25 }, // no exact half: two sixteenths, the second plays on
        { 2, 1.0, 4, 0.25 },
        { 3, 1.0, 4, 0.25 }, // 3 reads as 2
        { 2, 0.3, 2, 0.125 },
        { 2, 0.2, 0, 0.0 }, // nothing fits
        { 1, 0.25, 2, 0.125 },
        { 2, 0.5, 4, 0.125 },
        { 2, 0.25, 2, 0.125 }, // a quarter of it would be shorter than an eighth beat
        { 1, 1.0, 2, 0.5 },
        { 0, 1.0, 0, 0.0 },
        { 1, 0.497, 2, 0.25 }, // a slice a little short still gets its grid
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.stutter) + " on " + juce::String (c.sliceBeats));
        const auto grid = PatternPlayer::stutterGrid (c.stutter, c.sliceBeats);
        EXPECT_EQ (grid.repeats, c.repeats);
        // The expected lengths are powers of two or zero, which a double holds exactly.
        EXPECT_DOUBLE_EQ (grid.lengthBeats, c.length);
    }
}
} // namespace
