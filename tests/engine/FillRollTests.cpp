/*
 * Rolls fills into a PatternPlayer and checks which steps change, what they may hold and how the
 * choices shift across the window. A player can be made with fill entries already marked, so that
 * a rewritten step can be told from an untouched one. The tests call rollFill, mostly through
 * fillWith, and read the fill back step by step. Its choices depend on the seed, so tests about
 * tendencies go through many seeds.
 */
#include "DiceFixtures.h"

#include "engine/FillRoll.h"
#include "engine/PatternRoll.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace DiceFixtures;

namespace
{
std::uint32_t seedFor (int n) { return (std::uint32_t) n * 0x9E3779B1u; }

// Higher than any slice number in the maps used here, which have 16 steps for one bar and 32 for
// two, so a step still holding it was not rolled.
constexpr int staleFillSlice = 77;
constexpr StepWord staleFillWord = StepBits::reverb;

/** A player with a rolled pattern and stale fill entries on every step, all flagged. */
std::unique_ptr<PatternPlayer> playerWithStaleFill (const SliceMap::Ptr& map)
{
    auto player = makePlayer (map->getNumSlices());
    rollPattern (*player, 0.7f, seedFor (5), map, true, allEffects());

    for (int i = 0; i < PatternPlayer::maxSteps; ++i)
    {
        player->setFillOrder (i, staleFillSlice);
        player->setFillWord (i, staleFillWord);
        player->setStepInFill (i, true);
    }

    return player;
}

// The window and the bar start are in beats. An end at or before the start means that the window
// runs round the loop's end.
struct FillArgs
{
    double start;
    double end;
    double barStart;
    double chaos = 0.8;
    float transpose = 3.0f;
};

void fillWith (PatternPlayer& player, const SliceMap::Ptr& map, const FillArgs& args, std::uint32_t seed,
               const EffectSet& effects = allEffects())
{
    rollFill (player, args.start, args.end, args.barStart, args.chaos, seed, map, effects, args.transpose);
}

/** Where a step's slice starts inside the window, 0 at its start and towards 1 at its end. */
double windowShare (const SliceMap& map, int step, const FillArgs& args)
{
    // In an 8-beat loop, a window from 7 to 1 is 1 + 8 - 7 = 2 beats long. A step at beat 0.5 has
    // offset -6.5, which becomes 1.5 below, a share of 0.75.
    const auto length = (args.end > args.start ? args.end : args.end + map.lengthBeats) - args.start;
    auto offset = map.startBeats[(size_t) step] - args.start;

    if (offset < 0.0)
        offset += map.lengthBeats;

    return offset / length;
}
} // namespace

// Every step starts out stale and flagged, which tests both halves of the rule: window steps get a
// slice the map has, and the others lose their flag but keep their old entries.
TEST (FillRoll, TouchesOnlyItsWindowAndLeavesThePatternAlone)
{
    struct Case
    {
        const char* what;
        int bars;
        FillArgs args;
        int firstStep; // the window's steps, counting round the end
        int stepCount;
        int leftOutStep; // the bar's first step, which the pattern plays; -1 for none inside
    };

    const Case cases[] = {
        { "the last beat of a 4-beat loop", 1, { 3.0, 4.0, 0.0 }, 12, 4, -1 },
        { "a whole bar but its first step", 1, { 0.0, 4.0, 0.0 }, 0, 16, 0 },
        { "two beats of the second bar", 2, { 6.0, 8.0, 4.0 }, 24, 8, -1 },
        { "a window wrapping over the loop's end", 2, { 7.0, 1.0, 4.0 }, 28, 8, -1 },
        { "a bar start given outside the loop", 1, { 0.0, 4.0, 8.0 }, 0, 16, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        const auto map = makeDrumMap (c.bars);
        const auto n = map->getNumSlices();
        auto player = playerWithStaleFill (map);
        const auto patternBefore = readTables (*player);

        fillWith (*player, map, c.args, seedFor (11));

        EXPECT_TRUE (readTables (*player) == patternBefore);
        EXPECT_FLOAT_EQ (player->getFillTranspose(), c.args.transpose);

        for (int step = 0; step < PatternPlayer::maxSteps; ++step)
        {
            // Adding n before the second % keeps the distance from going negative. With n = 32 and
            // a window from step 28, step 2 gives -26, then 6, which is inside a count of 8.
            const auto sinceFirst = ((step - c.firstStep) % n + n) % n;
            const bool inWindow = step < n && sinceFirst < c.stepCount && step != c.leftOutStep;

            EXPECT_EQ (player->isStepInFill (step), inWindow) << "step " << step;

            if (! inWindow)
            {
                EXPECT_EQ (player->getFillOrder (step), staleFillSlice) << "step " << step;
                EXPECT_EQ (player->getFillWord (step), staleFillWord) << "step " << step;
            }
            else
            {
                // The stale 77 would fail here, so this also shows that the step was rewritten.
                EXPECT_LT (player->getFillOrder (step), n) << "step " << step;
            }
        }
    }
}

TEST (FillRoll, RisesTowardsTheWindowsEnd)
{
    const auto map = makeDrumMap (1);
    const FillArgs args { 0.0, 4.0, 0.0, 1.0 };
    int snaresEarly = 0, snaresLate = 0, stepsEarly = 0, stepsLate = 0;

    for (int seed = 1; seed <= 200; ++seed)
    {
        auto player = makePlayer (map->getNumSlices());
        player->setSliceMuted (3, true);
        fillWith (*player, map, args, seedFor (seed));

        // Step 0 opens the bar and is left to the pattern, so it has no rolled entry to check.
        for (int step = 1; step < map->getNumSlices(); ++step)
        {
            SCOPED_TRACE (testing::Message() << "seed " << seed << " step " << step);

            const auto r = windowShare (*map, step, args);
            const auto slice = player->getFillOrder (step);
            const auto word = player->getFillWord (step);
            // A step at exactly half the window counts as early, yet reverse is already ruled out
            // there because its check needs r below 0.5.
            const bool late = r > 0.5;

            // Only loud, unmuted slices; no pitch or volume of its own.
            EXPECT_GE (map->levels[(size_t) slice], 0.15f * 0.8f);
            EXPECT_NE (slice, 3);
            // The fill's transpose of 3 is kept on the player and not in the words, so this field
            // stays 0.
            EXPECT_EQ (stepPitch (word), 0);
            EXPECT_EQ (stepVolumeStep (word), 0);

            // Stutter doubles, the filter turns high-pass and delay appears late in the window;
            // reverse only early and never with stutter.
            if (stepStutter (word) != 0)
            {
                EXPECT_EQ (stepStutter (word), late ? 2 : 1);
            }

            if (stepFilterKind (word) != 0)
            {
                EXPECT_EQ (stepFilterType (word), late ? StepFilterType::highPass : StepFilterType::lowPass);
            }

            if (stepDelay (word))
            {
                EXPECT_GT (r, 0.6);
            }

            if (stepReverse (word))
            {
                EXPECT_TRUE (r < 0.5 && stepStutter (word) == 0);
            }

            const bool snare = map->kinds[(size_t) slice] == HitKind::snare;
            (late ? snaresLate : snaresEarly) += snare ? 1 : 0;
            (late ? stepsLate : stepsEarly) += 1;
        }
    }

    // Rates are compared instead of counts because the halves need not hold equally many steps.
    // The late rate must lead by more than ten percentage points.
    EXPECT_GT (snaresLate / (double) stepsLate, snaresEarly / (double) stepsEarly + 0.1);
}

TEST (FillRoll, LowChaosKeepsOnlyStutter)
{
    const auto map = makeDrumMap (1);
    const FillArgs args { 0.0, 4.0, 0.0, 0.05 };
    int stutters = 0;

    for (int seed = 1; seed <= 50; ++seed)
    {
        auto player = makePlayer (map->getNumSlices());
        fillWith (*player, map, args, seedFor (seed));

        for (int step = 1; step < map->getNumSlices(); ++step)
        {
            const auto word = player->getFillWord (step);
            EXPECT_EQ (word & ~StepBits::stutterField, 0u) << "seed " << seed << " step " << step;
            stutters += stepStutter (word) != 0 ? 1 : 0;
        }
    }

    // Without this, fills of empty words would pass the mask check above.
    EXPECT_GT (stutters, 0);
}

TEST (FillRoll, TransposeIsLimitedAndSetEvenWithoutAMap)
{
    struct Case
    {
        float transpose;
        float expected;
    };

    for (const auto& c : { Case { 30.0f, 24.0f }, Case { -30.0f, -24.0f }, Case { -7.5f, -7.5f } })
    {
        SCOPED_TRACE (c.transpose);

        auto player = playerWithStaleFill (makeDrumMap (1));
        // The window and chaos are usable, so the null map alone is what prevents a roll. The
        // flags raised beforehand must still be cleared.
        rollFill (*player, 0.0, 4.0, 0.0, 0.9, 1, nullptr, allEffects(), c.transpose);

        EXPECT_FLOAT_EQ (player->getFillTranspose(), c.expected);

        for (int step = 0; step < PatternPlayer::maxSteps; ++step)
            EXPECT_FALSE (player->isStepInFill (step)) << "step " << step;
    }
}

TEST (FillRoll, SameSeedGivesTheSameFill)
{
    const auto map = makeDrumMap (2);
    const FillArgs args { 4.0, 8.0, 4.0 };

    // Each call uses a new player, so nothing carries over between rolls. The first bar lies
    // outside the window, so lists can differ only through the second.
    const auto fillFor = [&] (std::uint32_t seed)
    {
        auto player = makePlayer (map->getNumSlices());
        fillWith (*player, map, args, seed);

        std::vector<StepWord> fill;

        for (int step = 0; step < map->getNumSlices(); ++step)
        {
            fill.push_back ((StepWord) player->getFillOrder (step));
            fill.push_back (player->getFillWord (step));
        }

        return fill;
    };

    EXPECT_EQ (fillFor (seedFor (3)), fillFor (seedFor (3)));
    // Catches a roll that ignores its seed, which the line above would let through.
    EXPECT_NE (fillFor (seedFor (3)), fillFor (seedFor (4)));
}
