/*
 * Checks how a roll lays a drum phrase over a loop, and the helpers that choose its slices and
 * effects. Some tests run a whole roll through rollPattern and read the phrase from the player's
 * order and words, where rest steps mark the gaps. Others call the helpers directly in the order
 * their data needs: tables are read from a player, loud slices are collected from them, and
 * anchors are picked from those candidates. Where a result depends on draws, the tests repeat it
 * over many seeds and check what must hold for all of them.
 */
#include "DiceFixtures.h"

#include "engine/PatternRoll.h"
#include "engine/PhraseBuilder.h"
#include "engine/XorShiftRandom.h"

#include <gtest/gtest.h>

#include <set>

using namespace DiceFixtures;

namespace
{
// Unsigned wrap-around is intended: the odd multiplier spreads small n over the 32-bit range
// without two of them sharing a seed.
std::uint32_t seedFor (int n) { return (std::uint32_t) n * 0x9E3779B1u; }

constexpr int stepsPerBeat = 4; // the drum maps are cut at 1/16
constexpr int stepsPerBar = 16;

// Beats count from 0, so beat 1.0 is the second beat of the bar: 1.0 gives step 4, 3.5 gives step
// 14 and 5.0 gives step 20, in the second bar. Quarter beats are exact in a double, so the
// truncation loses nothing.
int stepAt (double beat) { return (int) (beat * stepsPerBeat); }
} // namespace

TEST (PhraseBuilder, HalfChaosPutsKicksOnOneAndSnaresOnTheBackBeats)
{
    const auto map = makeDrumMap (2);
    const auto n = map->getNumSlices();

    for (int seed = 1; seed <= 40; ++seed)
    {
        SCOPED_TRACE (seed);

        auto player = makePlayer (n);
        rollPattern (*player, 0.5f, seedFor (seed), map, true, allEffects());
        const auto tables = readTables (*player);
        // Compares the whole word, so a step that held the rest marker together with an effect
        // would not count as a rest.
        const auto isRest = [&] (int step)
        { return tables.words[(size_t) step] == StepBits::restStep; };

        // The kick anchor is slice 0 (an unmuted kick), plain on step 0.
        EXPECT_EQ (tables.order[0], 0);
        EXPECT_EQ (tables.words[0], 0u);
        // The second bar opens with the kick anchor too, but its word is left unchecked because it
        // may carry effects there.
        EXPECT_EQ (tables.order[stepsPerBar], 0);

        // One snare anchor on beats 2 and 4 of both bars.
        const auto snare = tables.order[(size_t) stepAt (1.0)];
        // Which snare becomes the anchor depends on the seed, so it is read from step 4 and the
        // other back beats are compared with it.
        EXPECT_EQ (map->kinds[(size_t) snare], HitKind::snare);

        // Steps 4, 12, 20 and 28.
        for (const auto beat : { 1.0, 3.0, 5.0, 7.0 })
        {
            EXPECT_EQ (tables.order[(size_t) stepAt (beat)], snare) << "beat " << beat;
            EXPECT_FALSE (isRest (stepAt (beat))) << "beat " << beat;
        }

        // The motif's five positions at this chaos are the eighths between the beats and beat 3;
        // sixteenths that no template names stay rests.
        for (const auto beat : { 0.5, 1.5, 2.0, 2.5, 3.5 })
            EXPECT_FALSE (isRest (stepAt (beat))) << "beat " << beat;

        // The motif runs in time order, so its fifth spot (beat 3.5) repeats its first (beat 0.5)
        // whether it has 2 or 4 slices, unless a kick template took that spot first.
        if (tables.order[(size_t) stepAt (3.5)] != 0)
        {
            // The spots run 0.5, 1.5, 2.0, 2.5, 3.5, so the last has index 4, and 4 % 2 and 4 % 4
            // are both 0.
            EXPECT_EQ (tables.order[(size_t) stepAt (3.5)], tables.order[(size_t) stepAt (0.5)]);
        }

        // Steps 1, 5, 9 and 11 of the first bar.
        for (const auto beat : { 0.25, 1.25, 2.25, 2.75 })
            EXPECT_TRUE (isRest (stepAt (beat))) << "beat " << beat;

        // The phrase repeats every bar, and the kick anchor plays on 1 and on two template spots.
        int kicksInBar = 0;

        for (int i = 0; i < stepsPerBar; ++i)
        {
            // Step 0 alone plays the anchor plainly.
            if (i != 0)
            {
                // Words are compared for rests as well, so a gap in one bar must be a gap in the
                // other.
                EXPECT_EQ (tables.words[(size_t) i], tables.words[(size_t) (i + stepsPerBar)]) << "step " << i;
            }

            // The slice is compared on sounding steps alone; what the order holds under a rest is
            // not part of the phrase.
            if (! isRest (i))
            {
                EXPECT_EQ (tables.order[(size_t) i], tables.order[(size_t) (i + stepsPerBar)]) << "step " << i;
                kicksInBar += tables.order[(size_t) i] == 0 ? 1 : 0;
            }
        }

        // Step 0 plus the two template spots, counted in the first bar.
        EXPECT_EQ (kicksInBar, 3);
    }
}

TEST (PhraseBuilder, LockedStepsStayAndLoopsWithoutTwoLoudSlicesGetNoPhrase)
{
    const auto map = makeDrumMap (2);
    const auto n = map->getNumSlices();
    const StepWord lockedWord = packStepWord (0, 5, 0, 2, 3, 0, 0, 1, 0);

    auto quietMap = makeDrumMap (2);

    // The limit is 0.15 * 0.8 = 0.12, so 0.1 falls short and slice 0 is left as the one loud
    // slice.
    for (size_t i = 1; i < quietMap->levels.size(); ++i)
        quietMap->levels[i] = 0.1f; // below 15 % of slice 0's 0.8

    for (int seed = 1; seed <= 20; ++seed)
    {
        SCOPED_TRACE (seed);

        auto locked = makePlayer (n);
        locked->setStepLocked (7, true);
        locked->setOrder (7, 30);
        locked->setStepWord (7, lockedWord);
        rollPattern (*locked, 0.4f, seedFor (seed), map, true, allEffects());

        // Slice 30 on step 7 is not where the loop has it, so both the slice and the word show
        // whether the phrase wrote over the lock.
        EXPECT_EQ (locked->getOrder (7), 30);
        EXPECT_EQ (locked->getStepWord (7), lockedWord);

        auto quiet = makePlayer (n);
        rollPattern (*quiet, 0.4f, seedFor (seed), quietMap, true, allEffects());

        // Rests come from the phrase, so a pattern without any shows that none was laid.
        for (int i = 0; i < n; ++i)
            EXPECT_FALSE (isRestStep (quiet->getStepWord (i))) << "step " << i;
    }
}

TEST (PhraseBuilder, AVeryLongLastSliceEndsThePlacingAtOnce)
{
    // Four slices, the last running on for a trillion beats: every later repeat of an event would
    // land on that one occupied step, so the roll must stop there rather than walk through them
    // (which would not finish).
    auto map = makeGridMap ({ HitKind::kick, HitKind::hat, HitKind::snare, HitKind::hat }, 4.0);
    // Changed after the map is built, so the slice count stays at four while the loop's length
    // grows.
    map->lengthBeats = 1.0e12;

    auto player = makePlayer (4);
    rollPattern (*player, 0.5f, seedFor (1), map, true, allEffects());

    // The real check is that rollPattern returned at all; these confirm that the roll was also
    // completed and counted.
    EXPECT_EQ (player->getOrder (0), 0);
    EXPECT_EQ (player->getRollGeneration(), 1);
}

TEST (PhraseBuilder, PhraseStepsCarryTheirSlicesAlwaysEffects)
{
    const auto map = makeDrumMap (2);
    const auto n = map->getNumSlices();

    for (int seed = 1; seed <= 20; ++seed)
    {
        SCOPED_TRACE (seed);

        auto player = makePlayer (n);
        // Role words leave volume out, as RoleWordsCarryOnlyTheirRolesEffects checks, so a volume
        // step on a phrase step points to the always mask.
        player->setAlwaysMask (0, EffectBits::reverb | EffectBits::volume);
        rollPattern (*player, 0.3f, seedFor (seed), map, false, allEffects());

        for (int i = 0; i < n; ++i)
        {
            const auto word = player->getStepWord (i);

            // Rests are passed over, since their word is the rest marker. Step 0 is not exempt:
            // its otherwise plain word must take the always effects too.
            if (player->getOrder (i) == 0 && ! isRestStep (word))
            {
                EXPECT_TRUE (stepReverb (word)) << "step " << i;
                EXPECT_NE (stepVolumeStep (word), 0) << "step " << i;
            }
        }
    }
}

TEST (PhraseBuilder, PicksAKickAndASnareAnchor)
{
    struct Case
    {
        const char* what;
        std::vector<std::uint8_t> kinds;
        std::vector<int> mutedSlices;
        int expectedKick;
        int expectedSnare;
    };

    constexpr std::uint8_t k = HitKind::kick, s = HitKind::snare, h = HitKind::hat, o = HitKind::other;
    // Must differ from -1, which is a real result and means that there is no anchor.
    constexpr int anyOfKind = -2; // any slice of the anchor's own kind

    // With slice 0 muted, slice 4 is the one kick left, so the pick is certain. In the last case
    // the single loud slice is taken as the kick and may not serve as the snare as well.
    const Case cases[] = {
        { "slice 0 is a kick", { k, h, s, h, k, h, s, h }, {}, 0, anyOfKind },
        { "slice 0 muted: another kick", { k, h, s, h, k, h, s, h }, { 0 }, 4, anyOfKind },
        { "no kinds: the low and the bright slice", { 0, 0, 0, 0 }, {}, 1, 2 },
        { "one loud slice: no snare anchor", { k, 0, 0, 0 }, {}, 0, -1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        auto map = makeGridMap (c.kinds, 4.0);
        const auto n = map->getNumSlices();

        if (c.kinds == std::vector<std::uint8_t> { 0, 0, 0, 0 })
        {
            // A low, loud slice and a bright one among two dull ones.
            map->levels = { 0.5f, 0.6f, 0.5f, 0.5f };
            // Slice 1 has the largest low share and slice 2 the largest high share, which is what
            // makes 1 the kick and 2 the snare when no kinds are known.
            map->lowShares = { 0.2f, 0.9f, 0.05f, 0.3f };
            map->highShares = { 0.2f, 0.02f, 0.8f, 0.3f };
        }

        auto player = makePlayer (n);

        for (auto slice : c.mutedSlices)
            player->setSliceMuted (slice, true);

        DiceTables tables;
        // The helpers get the tables and not the player, so mutes have to be set before this read.
        tables.readFrom (*player);
        SliceList candidates;
        collectLoudSlices (tables, *map, candidates);

        for (int seed = 1; seed <= 20; ++seed)
        {
            XorShiftRandom random (seedFor (seed));
            const auto anchors = pickAnchors (tables, *map, candidates, random);

            if (c.expectedKick == anyOfKind)
            {
                EXPECT_EQ (map->kinds[(size_t) anchors.kick], HitKind::kick);
            }
            else
            {
                EXPECT_EQ (anchors.kick, c.expectedKick);
            }

            if (c.expectedSnare == anyOfKind)
            {
                EXPECT_EQ (map->kinds[(size_t) anchors.snare], HitKind::snare);
            }
            else
            {
                EXPECT_EQ (anchors.snare, c.expectedSnare);
            }

            // Holds in the case without a snare too, where a kick index is compared with -1.
            EXPECT_NE (anchors.kick, anchors.snare);
        }
    }

    // Slice 0 as the kick costs no draw: only the one snare draw moves the generator.
    auto map = makeGridMap ({ k, h, s, o }, 4.0);
    DiceTables tables;
    tables.readFrom (*makePlayer (4));
    SliceList candidates;
    collectLoudSlices (tables, *map, candidates);

    // Both generators start alike and the reference is moved by one draw. Xorshift states do not
    // repeat within its period of 2^32 - 1, so equal states mean that one draw was made.
    XorShiftRandom random (12345);
    XorShiftRandom reference (12345);
    pickAnchors (tables, *map, candidates, random);
    reference.next();
    EXPECT_EQ (random.getState(), reference.getState());
}

TEST (PhraseBuilder, RoleWordsCarryOnlyTheirRolesEffects)
{
    struct Case
    {
        const char* what;
        PhraseRole role;
        double chaos;
        EffectSet effects;
        EffectMask neverMask;
        // An upper bound: a word may carry fewer of these, but nothing outside them.
        EffectMask possible; // effects a word of the role may carry
        double chanceOfAny;  // the role's chance of any effect at this chaos
    };

    EffectSet musical = allEffects();
    // Set here so that the pool case also runs the check below that a pitched word carries the
    // musical bit.
    musical.musical = 1;

    const auto everything = EffectBits::all & ~EffectBits::volume;
    const auto anchorA = EffectBits::pitch | EffectBits::filter;
    const auto anchorB = EffectBits::pitch | EffectBits::musical | EffectBits::filter | EffectBits::reverb
                         | EffectBits::delay;

    // The chances depend on role and chaos, not on the mask: with all but reverb forbidden a pool
    // slice still gets an effect 80 % of the time, so the mask narrows the choice without making
    // effects rarer.
    const Case cases[] = {
        { "kick anchor", PhraseRole::kickAnchor, 0.5, allEffects(), 0, anchorA | EffectBits::musical, 0.4 },
        { "snare anchor", PhraseRole::snareAnchor, 0.5, allEffects(), 0, anchorB, 0.65 },
        { "pool slice", PhraseRole::pool, 0.5, musical, 0, everything, 0.8 },
        { "pool slice at low chaos: no stutter", PhraseRole::pool, 0.1, allEffects(), 0,
          everything & ~EffectBits::stutter, 0.64 },
        { "never mask leaves reverb only", PhraseRole::pool, 0.5, allEffects(), EffectBits::all & ~EffectBits::reverb,
          EffectBits::reverb, 0.8 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        int withEffects = 0;
        // For a chance near one half the standard error over 4000 words is about 0.008, so the
        // tolerance of 0.03, or 120 words, leaves ample room. The seeds are fixed, so the count is
        // the same on each run.
        constexpr int draws = 4000;

        for (int seed = 1; seed <= draws; ++seed)
        {
            XorShiftRandom random (seedFor (seed));
            // A new generator for each word makes the words separate samples instead of one long
            // sequence.
            const auto word = rollAnchorEffects (c.role, 3, c.chaos, c.effects, c.neverMask, random);
            const auto carried = decodeStepEffects (word);

            withEffects += word != 0 ? 1 : 0;
            // Turning the word back into a mask lets one test cover all effects that the role may
            // not have.
            EXPECT_EQ (carried & ~c.possible, 0u) << "word " << word;
            EXPECT_EQ (stepVolumeStep (word), 0);
            EXPECT_LE (stepStutter (word), 1);

            if (stepFilterKind (word) != 0)
            {
                EXPECT_LE (stepFilterSetting (word), 2);

                if (c.role == PhraseRole::kickAnchor)
                {
                    EXPECT_EQ (stepFilterType (word), StepFilterType::lowPass);
                }

                if (c.role == PhraseRole::snareAnchor)
                {
                    EXPECT_EQ (stepFilterType (word), StepFilterType::highPass);
                }
            }

            if (stepPan (word) != 0)
            {
                // Zero means no pan; once a step is panned it must be clearly off centre, 3 to 6
                // to either side.
                EXPECT_GE (std::abs (stepPan (word)), 3);
                EXPECT_LE (std::abs (stepPan (word)), 6);
            }

            const auto pitch = stepPitch (word);

            if (c.role == PhraseRole::kickAnchor)
            {
                // A kick may be tuned down by up to 5 but not up.
                EXPECT_LE (pitch, 0);
                EXPECT_GE (pitch, -5);
            }
            else if (c.effects.musical != 0 && pitch != 0)
            {
                EXPECT_NE (carried & EffectBits::musical, 0u) << "pitch " << pitch;
            }
        }

        EXPECT_NEAR (withEffects / (double) draws, c.chanceOfAny, 0.03);
    }

    // A slice of -1 is how a missing snare anchor arrives here. It must give a plain word and cost
    // no draw, so the state stays at the seed, 99.
    XorShiftRandom untouched (99);
    EXPECT_EQ (rollAnchorEffects (PhraseRole::snareAnchor, -1, 0.5, allEffects(), 0, untouched), 0u);
    EXPECT_EQ (untouched.getState(), 99u);
}
