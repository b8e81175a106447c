/*
 * Pins the exact output of the random generator and checks the rules a rolled pattern must keep
 * whatever the seed. The generator tests compare against fixed numbers, since a changed sequence
 * would change the pattern that a seed gives. The roll tests share one path: fixtures make a
 * player and, where needed, a slice map, the test sets mutes, locks or effect masks, rollPattern
 * writes the order and step words into the player, and these are read back for checking. Player
 * settings must come before the roll, which takes them into account.
 */
#include "DiceFixtures.h"

#include "engine/PatternRoll.h"
#include "engine/XorShiftRandom.h"

#include <gtest/gtest.h>

#include <set>

using namespace DiceFixtures;

namespace
{
// Runs from almost no chaos to exactly 1.0, where the palette limit and the phrase builder drop
// out, so a rule tested over the table meets both ways of rolling.
constexpr float chaosTable[] = { 0.05f, 0.2f, 0.35f, 0.5f, 0.6f, 0.75f, 0.9f, 1.0f };

// The multiplier is odd, so different n give different seeds modulo 2^32, and neighbours land far
// apart: 1 gives 0x9E3779B1 and 2 gives 0x3C6EF362. The cast comes first so that the product wraps
// as unsigned instead of overflowing an int.
std::uint32_t seedFor (int n) { return (std::uint32_t) n * 0x9E3779B1u; }

/** A drum map on which only slice 0 is loud, so the phrase builder finds nothing to build with
    and the order, palette and effects passes show alone.
*/
SliceMap::Ptr quietDrumMap (int bars)
{
    auto map = makeDrumMap (bars);

    // Starts at 1 so that slice 0 keeps its level and stays the single loud slice.
    for (size_t i = 1; i < map->levels.size(); ++i)
        map->levels[i] = 0.01f;

    return map;
}

// Counts silent steps from any source, so one that a test locked in counts as well as those the
// roll made.
int countSilent (const Tables& tables)
{
    int count = 0;

    for (auto word : tables.words)
        count += isSilentStep (word) ? 1 : 0;

    return count;
}
} // namespace

//==============================================================================
TEST (XorShiftRandom, FollowsTheXorShiftSequenceAndKeeps24Bits)
{
    XorShiftRandom random (1);
    // The shifts are 13 left, 17 right and 5 left. From 1: 1 ^ (1 << 13) = 8193, the right shift
    // adds nothing, and 8193 ^ (8193 << 5) = 270369.
    EXPECT_EQ (random.next(), 270369u);
    EXPECT_EQ (random.next(), 67634689u);
    EXPECT_EQ (random.next(), 2647435461u);

    XorShiftRandom uniform (1);
    EXPECT_DOUBLE_EQ (uniform.nextUniform(), 270369.0 / 16777216.0);
    // The first draw is below 2^24 and would pass without the mask; this one is above it, and its
    // low 24 bits are 525825, giving about 0.031.
    EXPECT_DOUBLE_EQ (uniform.nextUniform(), (67634689u & 0xFFFFFFu) / 16777216.0);

    // 0.7994 * 10 truncates to 7; below 1 there is only 0.
    XorShiftRandom integers (67634689u);
    // Starting from the second state makes this the third value of the sequence, 2647435461, whose
    // low 24 bits are 13412549.
    EXPECT_EQ (integers.nextIntBelow (10), 7);
    EXPECT_EQ (integers.nextIntBelow (1), 0);

    XorShiftRandom noise (1);
    // Noise maps the same 24 bits to the range from -1 up to but not including 1: 270369 / 2^23 -
    // 1 is about -0.968.
    EXPECT_FLOAT_EQ (noise.nextNoise(), (float) (270369.0 / 8388608.0 - 1.0));

    // A zero state would never move.
    XorShiftRandom zero (0);
    // The state is read before any draw, so the replacement of a zero seed must happen on
    // construction.
    EXPECT_EQ (zero.getState(), 0x9E3779B9u);
    EXPECT_NE (zero.next(), 0u);
}

TEST (XorShiftRandom, FilledUniformsAreTheSequentialDraws)
{
    constexpr int lane = XorShiftRandom::laneLength;
    // Sized for the largest count below. The buffer is reused, so entries past the current count
    // may be left from an earlier round and are not compared.
    std::vector<float> filled ((size_t) (9 * lane));

    // The counts sit on and around the lane length, where a bulk fill would change from whole
    // lanes to leftovers; 0 must leave the generator where it was.
    for (const auto count : { 0, 1, 17, lane - 1, lane, lane + 1, 3 * lane + 5, 4 * lane, 9 * lane })
    {
        SCOPED_TRACE (count);

        XorShiftRandom sequential (0xC0FFEEu);
        XorShiftRandom lanes (0xC0FFEEu);
        lanes.fillUniforms (filled.data(), count);

        // Exact equality is fair here: a uniform has 24 significant bits, which a float holds
        // without rounding.
        for (int k = 0; k < count; ++k)
            ASSERT_EQ ((double) filled[(size_t) k], sequential.nextUniform()) << "draw " << k;

        // The fill must also leave the state that count single draws would leave, or later draws
        // from the same generator would shift.
        EXPECT_EQ (lanes.getState(), sequential.getState());
    }
}

TEST (XorShiftRandom, RollGeneratorsAreDerivedFromTheSeed)
{
    struct Case
    {
        const char* what;
        XorShiftRandom generator;
        // The state straight after derivation, before any number is drawn.
        std::uint32_t expectedState;
    };

    const std::uint32_t s = 0x12345678u;

    // Setting the lowest bit keeps a derived state from being zero, which xorshift cannot leave.
    // The order generator takes the seed as it is and relies on the zero replacement. For the
    // always generators the factor is step + 1: step 255 gives 256 * 0x9E3779B1, which wraps to
    // 0x3779B100, and the lowest bit makes it 0x3779B101.
    const Case cases[] = {
        { "order", DiceGenerators::order (s), s },
        { "order of seed 0", DiceGenerators::order (0), 0x9E3779B9u },
        { "palette", DiceGenerators::palette (s), (s ^ 0x2545F490u) | 1u },
        { "effects", DiceGenerators::effects (s), (s ^ 0x5BD1E994u) | 1u },
        { "phrase", DiceGenerators::phrase (s), (s ^ 0x1B873592u) | 1u },
        { "fill", DiceGenerators::fill (s), (s ^ 0x68E31DA4u) | 1u },
        { "always of step 0", DiceGenerators::always (s, 0), (0x9E3779B1u ^ s) | 1u },
        { "always of step 255 wraps modulo 2^32", DiceGenerators::always (0, 255), 0x3779B101u },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (c.generator.getState(), c.expectedState);
    }
}

//==============================================================================
TEST (PatternRoll, ChaosZeroPlaysTheLoopsOwnOrderWithPlainWords)
{
    const auto map = makeDrumMap (2);
    const auto n = map->getNumSlices();
    auto player = makePlayer (n);

    // Masks on the player use EffectBits, while the rolled words below are compared with StepBits;
    // the two sets of constants must not be mixed.
    const auto forced = EffectBits::reverse | EffectBits::reverb;
    // Delay is in the mask but switched off for the roll, so it must be missing from the word of
    // step 5.
    player->setAlwaysMask (5, forced | EffectBits::delay);

    EffectSet effects = allEffects();
    effects.delay = 0; // an always effect that is switched off stays off

    rollPattern (*player, 0.0f, seedFor (3), map, true, effects);

    const auto tables = readTables (*player);

    for (int i = 0; i < n; ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (tables.order[(size_t) i], i);
        EXPECT_EQ (tables.words[(size_t) i], i == 5 ? StepBits::reverse | StepBits::reverb : 0u);
    }

    // One roll on a fresh player counts as exactly one generation.
    EXPECT_EQ (player->getRollGeneration(), 1);
}

TEST (PatternRoll, SameInputsGiveTheSamePatternAndSeedsDiffer)
{
    const auto map = makeDrumMap (2);
    const auto n = map->getNumSlices();

    for (const auto chaos : { 0.3f, 0.7f, 1.0f })
    {
        SCOPED_TRACE (chaos);

        // Builds a fresh player on each call so that nothing carries over between rolls. The mute,
        // the lock and the always mask are there so that those branches are covered by the
        // comparison too.
        const auto rollWith = [&] (std::uint32_t seed)
        {
            auto player = makePlayer (n);
            player->setSliceMuted (3, true);
            player->setStepLocked (6, true);
            player->setAlwaysMask (9, EffectBits::stutter);
            rollPattern (*player, chaos, seed, map, true, allEffects());
            return readTables (*player);
        };

        EXPECT_TRUE (rollWith (seedFor (7)) == rollWith (seedFor (7)));
        EXPECT_FALSE (rollWith (seedFor (7)) == rollWith (seedFor (8)));
    }
}

TEST (PatternRoll, LockedStepsKeepSliceAndWordAndDrawNothing)
{
    const auto n = 32;
    const auto lockedStep = 10;
    // Several fields are non-zero, so a roll that rewrote part of the word would show.
    const StepWord lockedWord = packStepWord (1, -3, 2, 0, 0, 0, 1, 0, 0);

    // Without a map there is no phrase and no groove, and at full chaos no palette: the order and
    // effects passes show alone. Without volume no step goes silent, so each effects draw of 17
    // numbers turns into the same word wherever it lands.
    auto effects = allEffects();
    effects.volume = 0;

    for (int seed = 1; seed <= 20; ++seed)
    {
        SCOPED_TRACE (seed);

        // The reference roll: same seed and effects, but no lock.
        auto free = makePlayer (n);
        rollPattern (*free, 1.0f, seedFor (seed), nullptr, false, effects);
        const auto freeTables = readTables (*free);

        auto locked = makePlayer (n);
        locked->setStepLocked (lockedStep, true);
        // Slice and word can still be set by hand on a locked step; the lock holds against the
        // roll.
        locked->setOrder (lockedStep, 27);
        locked->setStepWord (lockedStep, lockedWord);
        rollPattern (*locked, 1.0f, seedFor (seed), nullptr, false, effects);
        const auto lockedTables = readTables (*locked);

        EXPECT_EQ (lockedTables.order[lockedStep], 27);
        EXPECT_EQ (lockedTables.words[lockedStep], lockedWord);

        // Steps before the lock have made the same draws in both rolls, so they must agree
        // exactly.
        for (int i = 0; i < lockedStep; ++i)
        {
            EXPECT_EQ (lockedTables.order[(size_t) i], freeTables.order[(size_t) i]) << "step " << i;
            EXPECT_EQ (lockedTables.words[(size_t) i], freeTables.words[(size_t) i]) << "step " << i;
        }

        // Past the lock every step makes the draws its predecessor made in the free roll: the same
        // jump distance and the same word.
        for (int i = lockedStep + 1; i < n; ++i)
        {
            // Distance jumped forward round the loop. Adding n keeps the left side of % from going
            // negative: with n = 32, slice 3 on step 11 gives (3 - 11 + 32) % 32 = 24, the same
            // jump as slice 2 on step 10.
            const auto jumpLocked = (lockedTables.order[(size_t) i] - i + n) % n;
            const auto jumpFree = (freeTables.order[(size_t) i - 1] - (i - 1) + n) % n;
            EXPECT_EQ (jumpLocked, jumpFree) << "step " << i;
            EXPECT_EQ (lockedTables.words[(size_t) i], freeTables.words[(size_t) i - 1]) << "step " << i;
        }
    }
}

TEST (PatternRoll, KeepsMutedSlicesOutAndSilencesApart)
{
    const auto map = makeDrumMap (2);
    const auto n = map->getNumSlices();
    const std::set<int> muted { 2, 5, 9, 17, 30 };

    for (const auto withGroove : { false, true })
    {
        for (const auto chaos : chaosTable)
        {
            for (int seed = 1; seed <= 30; ++seed)
            {
                SCOPED_TRACE (testing::Message() << "chaos " << chaos << " seed " << seed << " groove " << withGroove);

                auto player = makePlayer (n);

                for (auto slice : muted)
                    player->setSliceMuted (slice, true);

                // A locked silent step: the step before it must not go silent too.
                player->setStepLocked (21, true);
                player->setStepWord (21, StepBits::silentStep);

                rollPattern (*player, chaos, seedFor (seed), map, withGroove, allEffects());
                const auto tables = readTables (*player);

                // Slice 0 is not among the muted ones, so the pattern must open with it, plain, at
                // each chaos tried.
                EXPECT_EQ (tables.order[0], 0);
                EXPECT_EQ (tables.words[0], 0u);
                // With 32 steps at most 8 may be silent, and the locked step 21 is one of those
                // counted.
                EXPECT_LE (countSilent (tables), n / 4);

                for (int i = 0; i < n; ++i)
                {
                    const auto slice = tables.order[(size_t) i];

                    // A step may keep its own muted slice (the player then plays the next one).
                    if (muted.count (slice) != 0)
                    {
                        EXPECT_EQ (slice, i) << "step " << i;
                    }

                    if (i + 1 < n)
                    {
                        // Looks at each step and its successor, stopping before the last so that i
                        // + 1 stays inside the table.
                        EXPECT_FALSE (isSilentStep (tables.words[(size_t) i]) && isSilentStep (tables.words[(size_t) i + 1]))
                            << "steps " << i << " and " << i + 1;
                    }
                }
            }
        }
    }
}

TEST (PatternRoll, HighChaosSilencesSomeStepsButNeverKicksOrSnaresUnderGroove)
{
    const auto map = makeDrumMap (4);
    const auto n = map->getNumSlices();
    // Summed over 40 rolls of 64 steps. The test ends by asking for more than 40 * 64 / 20 = 128,
    // which is 5 % of the 2560 steps, so the kick and snare check cannot pass just because nothing
    // went silent.
    int silentSteps = 0;

    for (int seed = 1; seed <= 40; ++seed)
    {
        auto player = makePlayer (n);
        rollPattern (*player, 1.0f, seedFor (seed), map, true, allEffects());
        const auto tables = readTables (*player);
        silentSteps += countSilent (tables);

        for (int i = 0; i < n; ++i)
        {
            // The kind of the slice that the step plays after the roll, not of the slice that
            // first stood there.
            const auto kind = map->kinds[(size_t) tables.order[(size_t) i]];

            if (isSilentStep (tables.words[(size_t) i]))
            {
                EXPECT_TRUE (kind != HitKind::kick && kind != HitKind::snare) << "seed " << seed << " step " << i;
            }
        }
    }

    // The silent chance at full chaos is 16 %; most of the quarter allowed is used.
    EXPECT_GT (silentSteps, 40 * n / 20);
}

TEST (PatternRoll, GrooveKeepsKickAndSnareSpotsOnTheirKind)
{
    // Full chaos on a map with a phrase (the phrase builder stays out at full chaos), and the quiet
    // map at every chaos (no phrase, so the palette pass keeps kinds too).
    struct Case
    {
        const char* what;
        SliceMap::Ptr map;
        std::vector<float> chaos;
    };

    const Case cases[] = {
        { "drum map, full chaos", makeDrumMap (2), { 1.0f } },
        { "quiet drum map", quietDrumMap (2), { 0.1f, 0.3f, 0.5f, 0.7f, 0.9f, 1.0f } },
    };

    for (const auto& c : cases)
    {
        const auto n = c.map->getNumSlices();

        for (const auto chaos : c.chaos)
        {
            for (int seed = 1; seed <= 30; ++seed)
            {
                SCOPED_TRACE (testing::Message() << c.what << ", chaos " << chaos << " seed " << seed);

                auto player = makePlayer (n);
                player->setSliceMuted (12, true); // a muted snare is not a snare to swap in
                rollPattern (*player, chaos, seedFor (seed), c.map, true, allEffects());
                const auto tables = readTables (*player);

                for (int i = 0; i < n; ++i)
                {
                    // Slice i starts out on step i, so its kind is the kind of the spot.
                    const auto spotKind = c.map->kinds[(size_t) i];

                    if (spotKind == HitKind::kick || spotKind == HitKind::snare)
                    {
                        EXPECT_EQ (c.map->kinds[(size_t) tables.order[(size_t) i]], spotKind) << "step " << i;
                    }

                    // Step 12 may keep its own muted slice, or take another snare; on any other
                    // step slice 12 would be a muted slice brought in.
                    if (i != 12)
                    {
                        EXPECT_NE (tables.order[(size_t) i], 12) << "step " << i;
                    }
                }
            }
        }
    }
}

TEST (PatternRoll, GrooveKickStepsTakeOnlyLowPassFilters)
{
    const auto map = makeDrumMap (4);
    const auto n = map->getNumSlices();
    auto effects = EffectSet();
    // With the filter as the one effect switched on, the words show filter choices undisturbed by
    // other effects.
    effects.filter = 1;
    int filteredKicks = 0;

    for (int seed = 1; seed <= 60; ++seed)
    {
        auto player = makePlayer (n);
        rollPattern (*player, 1.0f, seedFor (seed), map, true, effects);

        for (int i = 0; i < n; ++i)
        {
            // Goes by the slice played, so a kick that moved to another spot is held to the rule
            // as well.
            if (map->kinds[(size_t) player->getOrder (i)] != HitKind::kick)
                continue;

            const auto word = player->getStepWord (i);

            if (stepFilterKind (word) != 0)
            {
                ++filteredKicks;
                EXPECT_EQ (stepFilterType (word), StepFilterType::lowPass) << "seed " << seed << " step " << i;
            }
        }
    }

    // Guards against passing with no filtered kick to look at.
    EXPECT_GT (filteredKicks, 0);
}

//==============================================================================
TEST (PatternRoll, PaletteLimitsTheDistinctSlices)
{
    struct Case
    {
        int steps;
        float chaos;
        // The exact result of paletteSize, but just an upper bound for a roll, which may leave
        // some of its palette unused.
        int expectedPalette;
    };

    // The values agree with 8 + lround ((steps - 8) * b^1.5), where b = (chaos - 0.2) / 0.8 and is
    // held at 0 below chaos 0.2. That is why 0.2 and 0.05 both give the floor of 8.
    const Case cases[] = {
        { 16, 0.6f, 11 }, // b = 0.5: lround (8 * 0.354) + 8
        { 16, 0.2f, 8 },
        { 16, 0.05f, 8 },
        { 64, 0.8f, 44 }, // b = 0.75: lround (56 * 0.6495) + 8
        { 8, 0.5f, 8 },   // no limit on 8 steps
        { 32, 1.0f, 32 }, // free at full chaos
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.steps << " steps at chaos " << c.chaos);
        EXPECT_EQ (paletteSize (c.steps, c.chaos), c.expectedPalette);

        for (int seed = 1; seed <= 20; ++seed)
        {
            auto player = makePlayer (c.steps);
            rollPattern (*player, c.chaos, seedFor (seed), nullptr, false, allEffects());
            const auto tables = readTables (*player);
            // The set drops repeats, so its size is the number of different slices used.
            const std::set<int> distinct (tables.order.begin(), tables.order.end());

            EXPECT_LE ((int) distinct.size(), c.expectedPalette) << "seed " << seed;
            EXPECT_EQ (tables.order[0], 0) << "seed " << seed;
        }
    }
}

TEST (PatternRoll, MutedSliceZeroStaysOutOfThePalette)
{
    for (const auto chaos : { 0.1f, 0.4f, 0.7f, 0.95f })
    {
        for (int seed = 1; seed <= 20; ++seed)
        {
            SCOPED_TRACE (testing::Message() << "chaos " << chaos << " seed " << seed);

            auto player = makePlayer (32);
            player->setSliceMuted (0, true);
            rollPattern (*player, chaos, seedFor (seed), nullptr, false, allEffects());
            const auto tables = readTables (*player);

            // Stricter than the general rule for mutes: below full chaos not even step 0 may keep
            // the muted slice 0.
            for (int i = 0; i < 32; ++i)
                EXPECT_NE (tables.order[(size_t) i], 0) << "step " << i;
        }
    }
}

TEST (PatternRoll, EffectsFollowTheSwitchesAndTheSliceMasks)
{
    const auto n = 32;

    for (int seed = 1; seed <= 20; ++seed)
    {
        SCOPED_TRACE (seed);

        // Every switch off: plain words (and no silence, which needs volume).
        auto plain = makePlayer (n);
        rollPattern (*plain, 1.0f, seedFor (seed), nullptr, false, EffectSet());

        for (int i = 0; i < n; ++i)
            EXPECT_EQ (plain->getStepWord (i), 0u) << "step " << i;

        // A slice that may carry nothing but reverb, and one that always stutters.
        auto masked = makePlayer (n);

        // Even slices are barred from everything but reverb; odd slices get an empty mask and may
        // carry any effect.
        for (int slice = 0; slice < n; ++slice)
            masked->setNeverMask (slice, slice % 2 == 0 ? EffectBits::all & ~EffectBits::reverb : 0u);

        // Slice 7 is odd, so its always mask does not meet a never mask that forbids stutter.
        masked->setAlwaysMask (7, EffectBits::stutter);
        rollPattern (*masked, 1.0f, seedFor (seed), nullptr, false, allEffects());

        for (int i = 0; i < n; ++i)
        {
            // Masks belong to slices, so the check looks up which slice landed on the step rather
            // than using the step's number.
            const auto slice = masked->getOrder (i);
            const auto word = masked->getStepWord (i);

            if (slice % 2 == 0)
            {
                EXPECT_EQ (word & ~StepBits::reverb, 0u) << "step " << i;
            }

            if (slice == 7)
            {
                EXPECT_NE (stepStutter (word), 0) << "step " << i;
            }
        }
    }
}
