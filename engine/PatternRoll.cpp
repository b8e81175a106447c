/*
 * Rolls a step pattern by running four passes over one set of tables: draw a slice for each step,
 * narrow those slices to a palette, choose the effect words, then hand over to the phrase builder.
 * The passes edit the tables of a shared DiceWorkspace in place and must run in that order, since
 * the palette rewrites the order and the effects depend on the slice a step ends up with. The
 * three passes written here skip locked steps and each start their own generator from the seed, so
 * a change in how many numbers one draws doesn't shift another's. The player is read before the
 * first pass and written after the last.
 */
#include "engine/PatternRoll.h"

#include "engine/HitDetection.h"
#include "engine/PatternPlayer.h"
#include "engine/PhraseBuilder.h"
#include "engine/XorShiftRandom.h"

#include <algorithm>
#include <cmath>

namespace
{
// Ends the search when nearly everything around a step is muted; a step that runs out of tries
// keeps its own slice.
constexpr int maxJumpTries = 8;
// Patterns of this many steps or fewer are never narrowed. Longer ones aim for at least this many
// slices, though mutes can leave fewer to pick from.
constexpr int smallestPalette = 8;
constexpr double maxSilentShare = 0.16;

// The chaos-dependent odds of one roll, worked out once per pass. It only refers to the tables and
// the map, so both must outlive it.
struct RollContext
{
    // Without groove the jump chance runs from 0.3 to 0.95; with it, from 0.35 up to the cap of 1,
    // reached at chaos 0.8125. In 16 steps the radius is 5 at chaos 0, 10 at 0.5 and 16 at 1. The
    // landing chance stays 0 up to chaos 0.7, then climbs to 0.35.
    RollContext (DiceTables& t, const SliceMap* groove, int steps, double c) noexcept
        : tables (t), grooveMap (groove), stepCount (steps), chaos (c),
          jumpChance (groove != nullptr ? std::min (1.0, 0.8 * c + 0.35) : 0.65 * c + 0.3),
          jumpRadius (std::max (1, (int) std::lround (steps * (0.3 + 0.7 * c)))),
          kickOrSnareLandingChance (std::max (c - 0.7, 0.0) / 0.3 * 0.35)
    {
    }

    DiceTables& tables;
    const SliceMap* grooveMap; // set only while groove is active for this roll
    int stepCount;
    double chaos;

    // The order pass's jumps: how often, how far, and how often onto a kick or snare.
    double jumpChance;
    int jumpRadius;
    double kickOrSnareLandingChance;

    // Reads as 0 without a map or for a slice outside it, so callers need neither a null check nor
    // a range check.
    int kindOf (int slice) const noexcept
    {
        if (grooveMap == nullptr || ! juce::isPositiveAndBelow (slice, (int) grooveMap->kinds.size()))
            return 0;

        return grooveMap->kinds[(size_t) slice];
    }

    bool isKickOrSnare (int slice) const noexcept
    {
        const auto kind = kindOf (slice);
        return kind == HitKind::kick || kind == HitKind::snare;
    }
};

/** A groove kick or snare step: a kick or snare spot that one of the same kind should take.
    unmutedByKind holds the unmuted slices of the pattern grouped by kind.
*/
int grooveSwap (const RollContext& roll, const KindGroups& unmutedByKind, int step,
                XorShiftRandom& random) noexcept
{
    const auto kind = roll.kindOf (step);

    // The chance of a swap grows with chaos, to seven in ten at 1. At chaos 0 the threshold is 0
    // and the step stays put.
    if (random.nextUniform() >= 0.7 * roll.chaos)
        return step;

    // The others of its kind: its group without the step's own slice (there unless muted).
    const auto groupSize = unmutedByKind.countOf (kind);
    const auto* group = unmutedByKind.slices.data() + unmutedByKind.starts[(size_t) kind];
    // The binary search needs the group in ascending order, which is why orderPass gathers the
    // slices from low to high.
    const auto own = (int) (std::lower_bound (group, group + groupSize, step) - group);
    const bool ownInGroup = own < groupSize && group[own] == step;
    const auto others = groupSize - (ownInGroup ? 1 : 0);

    // With nothing to swap with, the step stays, and no number is asked for from an empty range.
    if (others == 0)
        return step;

    // Drawing among the others and stepping over the own slot gives each of them the same chance
    // without retries. In the group 2, 6, 10 with step 6 as own, k = 0 gives 2 and k = 1 skips to
    // 10.
    const auto k = random.nextIntBelow (others);
    return group[ownInGroup && k >= own ? k + 1 : k];
}

/** std::lround (halves away from zero) without the library call, for the jumps' inner loop;
    exact for the small values it is given.
*/
int roundHalfAway (double x) noexcept
{
    // The cast cuts towards zero, so the fraction keeps the sign of x: 2.5 gives 2 and 0.5, hence
    // 3, and -2.5 gives -2 and -0.5, hence -3.
    const auto whole = (int) x;
    const auto fraction = x - (double) whole;
    return fraction >= 0.5 ? whole + 1 : (fraction <= -0.5 ? whole - 1 : whole);
}

/** A step index taken round the pattern's end. The jump radius never exceeds the step count,
    so one correction nearly always does, without a division.
*/
int wrapStep (int index, int stepCount) noexcept
{
    // In 16 steps, -3 becomes 13 and 18 becomes 2. The remainder form below handles an index more
    // than one turn away.
    if (index < 0)
        index += stepCount;
    else if (index >= stepCount)
        index -= stepCount;

    return juce::isPositiveAndBelow (index, stepCount) ? index : ((index % stepCount) + stepCount) % stepCount;
}

/** Any other step: with the jump chance, up to 8 tries at a nearby unmuted slice. */
int jump (const RollContext& roll, int step, XorShiftRandom& random) noexcept
{
    // A step uses one number here and up to two more per try, so a different mute or landing
    // shifts the numbers that later steps get.
    if (random.nextUniform() >= roll.jumpChance)
        return step;

    const bool groove = roll.grooveMap != nullptr;

    for (int attempt = 0; attempt < maxJumpTries; ++attempt)
    {
        // The draw is spread over -radius to +radius: with radius 5, a draw of 0.9 gives an offset
        // of 4.
        const auto offset = roundHalfAway ((2.0 * random.nextUniform() - 1.0) * (double) roll.jumpRadius);
        const auto candidate = wrapStep (step + offset, roll.stepCount);

        // An offset of 0 or of a whole turn leads back to the step itself and counts as a used
        // try, as does a muted slice.
        if (candidate == step || roll.tables.isMuted (candidate))
            continue;

        // Under groove a kick or snare lands on another spot only now and then.
        if (groove && roll.isKickOrSnare (candidate) && random.nextUniform() >= roll.kickOrSnareLandingChance)
            continue;

        return candidate;
    }

    return step;
}

// Gives each unlocked step a slice chosen from its own index, so the order the tables held before
// is overwritten there and two steps may share a slice. Locked steps keep theirs and use no random
// numbers.
void orderPass (const RollContext& roll, std::uint32_t seed, DiceWorkspace& workspace) noexcept
{
    auto random = DiceGenerators::order (seed);

    if (roll.grooveMap != nullptr)
    {
        auto& unmuted = workspace.unmutedSlices;
        unmuted.clear();

        // Leaving muted slices out here is what lets grooveSwap pick from a group without testing
        // for mutes.
        for (int j = 0; j < roll.stepCount; ++j)
            if (! roll.tables.isMuted (j))
                unmuted.add (j);

        workspace.unmutedByKind.build (unmuted, [&] (int slice)
                                       { return roll.kindOf (slice); });
    }

    for (int i = 0; i < roll.stepCount; ++i)
    {
        if (roll.tables.isLocked (i))
            continue;

        auto slice = i;

        // Step 0 keeps the loop's own downbeat.
        if (i > 0)
        {
            // The jump chance is still 0.3 at chaos 0, so jumps need the explicit test to keep the
            // loop's own order there. The swap needs none, as its chance falls to 0 by itself.
            if (roll.isKickOrSnare (i))
                slice = grooveSwap (roll, workspace.unmutedByKind, i, random);
            else if (roll.chaos > 0.0)
                slice = jump (roll, i, random);
        }

        roll.tables.order[(size_t) i] = slice;
    }
}

//==============================================================================
/** The effects a step on a slice may get: switched on and not in the slice's never mask. */
struct StepEffects
{
    explicit StepEffects (EffectMask allowed) noexcept
        : reverse ((allowed & EffectBits::reverse) != 0),
          pitch ((allowed & EffectBits::pitch) != 0),
          musical ((allowed & EffectBits::musical) != 0),
          pan ((allowed & EffectBits::pan) != 0),
          filter ((allowed & EffectBits::filter) != 0),
          stutter ((allowed & EffectBits::stutter) != 0),
          volume ((allowed & EffectBits::volume) != 0),
          reverb ((allowed & EffectBits::reverb) != 0),
          delay ((allowed & EffectBits::delay) != 0)
    {
    }

    bool reverse, pitch, musical, pan, filter, stutter, volume, reverb, delay;
};

// Turns the finished order into one effect word per unlocked step. Steps are handled in ascending
// order because the silence rule looks back at the word just written.
void effectsPass (const RollContext& roll, std::uint32_t seed, const EffectSet& effectSet,
                  DiceWorkspace& workspace) noexcept
{
    auto& tables = roll.tables;
    const auto n = roll.stepCount;
    const auto c = roll.chaos;
    // Both curves end at 1, but v leaves 0 at chaos 0.05 and w only at 0.3, so reverb and delay,
    // which use w, come in later than the rest. At chaos 0.5 they are about 0.44 and 0.22.
    const auto v = std::pow (std::max (c - 0.05, 0.0) / 0.95, 1.1);
    const auto w = std::pow (std::max (c - 0.3, 0.0) / 0.7, 1.2);
    // Silence starts above chaos 0.5 and grows evenly: 0.08 at 0.75 and 0.16 at 1.
    const auto silentChance = juce::jlimit (0.0, 1.0, (c - 0.5) * 2.0) * maxSilentShare;
    // Damping cuts only the reverse and stutter chances, to about a third.
    const auto damp = effectSet.damped != 0 ? 0.33 : 1.0;
    const auto switchedOn = effectSetToMask (effectSet);
    const auto alwaysIntensity = std::max (0.5, v);
    // At most a quarter of the steps may be silenced: 4 of 16, and none in a pattern shorter than
    // 4.
    const auto maxSilent = n / 4;

    // Stronger chaos pans further out: amounts base..base + spread steps.
    const auto panSize = juce::jlimit (3, 7, (int) std::lround (4.0 * v + 3.0));
    // At v = 0 the size is 3, giving amounts 2 to 3; at v = 1 it is 7, giving 4 to 7.
    const auto panBase = (panSize + 1) / 2;
    const auto panSpread = panSize - panBase;

    int silentSteps = 0;

    // Locked silences anywhere in the pattern use up the allowance before any new one is rolled.
    for (int i = 0; i < n; ++i)
        if (tables.isLocked (i) && isSilentStep (tables.words[(size_t) i]))
            ++silentSteps;

    // Every step but step 0 and the locked ones draws 17 numbers, whatever it then uses, so
    // the whole pass's draws can be made at once, which is several times faster.
    int drawingSteps = 0;

    // This must count exactly the steps that read a block in the main loop, including the test on
    // v. If the two disagreed, the reads would run past the numbers filled in.
    for (int i = 1; i < n && v > 0.0; ++i)
        drawingSteps += tables.isLocked (i) ? 0 : 1;

    auto random = DiceGenerators::effects (seed);
    constexpr int drawsPerStep = DiceWorkspace::drawsPerEffectsStep;
    const float* nextDraws = workspace.effectDraws.data();
    random.fillUniforms (workspace.effectDraws.data(), drawingSteps * drawsPerStep);

    for (int i = 0; i < n; ++i)
    {
        if (tables.isLocked (i))
            continue;

        const auto slice = tables.order[(size_t) i];
        const bool kickOrSnare = roll.isKickOrSnare (slice);
        const bool kick = roll.kindOf (slice) == HitKind::kick;
        // Starting from an empty word wipes the old effects of an unlocked step, even where
        // nothing is rolled, as on step 0.
        StepWord word = 0;

        if (i > 0 && v > 0.0)
        {
            const StepEffects allowed (switchedOn & ~tables.neverMaskOf (slice));
            // Kicks and snares get reverse, pitch and filter less often: the factor rises from
            // 0.25 to 0.75 as v goes from 0 to 1.
            const auto emphasis = kickOrSnare ? 0.5 * v * v + 0.25 : 1.0;

            // The step's seventeen draws, always all of them, in this order.
            const auto* a = nextDraws;
            // Moving on before the silence test means a silenced step still uses up its block, so
            // later steps keep their own numbers.
            nextDraws += drawsPerStep;

            const double reverseDraw = a[0], pitchChance = a[1], pitchAmount = a[2], pitchSign = a[3];
            const double panChance = a[4], panAmount = a[5], filterChance = a[6], filterKindDraw = a[7];
            const double filterSettingDraw = a[8], stutterChance = a[9], stutterAmount = a[10];
            const double volumeChance = a[11], volumeAmount = a[12], panSide = a[13];
            const double reverbDraw = a[14], delayDraw = a[15], silenceDraw = a[16];

            // Only a locked neighbour counts, because an unlocked one still holds its old word and
            // is about to be rewritten.
            const bool nextIsLockedSilent = i + 1 < n && tables.isLocked (i + 1)
                                            && isSilentStep (tables.words[(size_t) i + 1]);

            // Keeps a new silence from touching another one and spares kicks, snares and slices
            // with any always effect, even one that is switched off. Looking back one step is in
            // range because i is at least 1 here.
            const bool silent = allowed.volume && tables.alwaysMaskOf (slice) == 0 && ! kickOrSnare
                                && ! isSilentStep (tables.words[(size_t) i - 1]) && ! nextIsLockedSilent
                                && silentSteps < maxSilent && silenceDraw < silentChance;

            if (silent)
            {
                ++silentSteps;
                tables.words[(size_t) i] = StepBits::silentStep;
                continue;
            }

            // Every amount is worked out and then kept or dropped: the draws are random by
            // design, so branching on them would only stall.
            const bool reverse = allowed.reverse & (reverseDraw < 0.28 * v * emphasis * damp);

            // A pitch amount of 0.9 gives 12 semitones in musical mode (index 2) and 11 otherwise
            // (10 + 1). The caps keep a draw at the very top of the range inside the table and the
            // octave.
            static constexpr int intervalSemitones[] = { 5, 7, 12 };
            const auto semitones = allowed.musical ? intervalSemitones[std::min ((int) (3.0 * pitchAmount), 2)]
                                                   : std::min ((int) (12.0 * pitchAmount), 11) + 1;
            const bool pitchOn = allowed.pitch & (pitchChance < (0.1 * v * v + 0.65) * v * emphasis);
            const auto pitch = pitchOn ? (pitchSign < 0.5 ? -semitones : semitones) : 0;

            // At v = 1, base 4 and spread 3, an amount of 0.5 gives 4 + 2 = 6 steps.
            const auto panSteps = panBase + std::min ((int) ((panSpread + 1) * panAmount), panSpread);
            const bool panOn = allowed.pan & ! kickOrSnare & (panChance < 0.7 * v);
            const auto pan = panOn ? (panSide < 0.5 ? -panSteps : panSteps) : 0;

            const bool filterOn = allowed.filter & (filterChance < 0.35 * v * emphasis);
            // A kick always takes filter kind 1; other slices take it six times in ten.
            const auto filterKind = filterOn ? (((filterKindDraw < 0.6) | kick) ? 1 : 2) : 0;
            // The highest setting grows with v: at 1 the draw spreads over settings 1 to 3, while
            // at 0.25 it reaches only 2, and that for the top third of draws.
            const auto filterSetting = filterOn ? std::min ((int) ((2.0 * v + 1.0) * filterSettingDraw), 2) + 1 : 0;

            // Reverse is settled first because a reversed step never stutters.
            const bool stutterOn = allowed.stutter & ! reverse & (stutterChance < 0.22 * v * damp);
            const auto stutter = stutterOn ? (stutterAmount < 0.5 ? 1 : 2) : 0;

            const bool reverb = allowed.reverb & (reverbDraw < 0.24 * w);
            const bool delay = allowed.delay & (delayDraw < 0.16 * w * (kickOrSnare ? 0.6 : 1.0));

            const bool volumeOn = allowed.volume & (volumeChance < 0.35 * v * (kickOrSnare ? 0.5 : 1.0));
            const auto volume = volumeOn ? std::min ((int) (3.0 * volumeAmount), 2) + 1 : 0;

            word = packStepWord (reverse ? 1 : 0, pitch, pan, filterKind, filterSetting, stutter, volume,
                                 reverb ? 1 : 0, delay ? 1 : 0);
        }

        // Always effects apply to step 0 and at zero chaos too, but only while switched on. They
        // get a generator of their own per step, so they take nothing from the blocks above.
        const auto forced = tables.alwaysMaskOf (slice) & switchedOn;

        if (forced != 0)
            word = applyAlwaysEffects (word, forced, alwaysIntensity, effectSet.musical != 0, kick,
                                       DiceGenerators::always (seed, i));

        tables.words[(size_t) i] = word;
    }
}
} // namespace

//==============================================================================
int paletteSize (int stepCount, double chaos) noexcept
{
    if (stepCount <= smallestPalette || chaos <= 0.0)
        return stepCount;

    // Up to chaos 0.2 the size stays at 8, then it grows to the full count at 1. For 32 steps at
    // 0.6, b is 0.5 and 24 * 0.354 rounds to 8, giving 16.
    const auto b = juce::jlimit (0.0, 1.0, (chaos - 0.2) / 0.8);
    const auto size = (int) std::lround ((stepCount - smallestPalette) * std::pow (b, 1.5)) + smallestPalette;
    return juce::jlimit (smallestPalette, stepCount, size);
}

// Picks a random set of unmuted slices and moves each unlocked step whose slice lies outside it
// onto one inside. Steps already on a palette slice stay as they are.
void limitPalette (DiceTables& tables, double chaos, std::uint32_t seed, const SliceMap* grooveMap,
                   DiceWorkspace& workspace) noexcept
{
    const auto n = tables.stepCount;
    const auto size = paletteSize (n, chaos);

    if (size >= n)
        return;

    const RollContext roll (tables, grooveMap, n, chaos);
    auto random = DiceGenerators::palette (seed);

    auto& candidates = workspace.paletteCandidates;
    candidates.clear();

    for (int slice = 1; slice < n; ++slice)
        if (! tables.isMuted (slice))
            candidates.add (slice);

    // A full shuffle in which an entry may also swap with itself, so taking candidates from the
    // front later is a fair random pick.
    for (int k = candidates.size - 1; k >= 1; --k)
        std::swap (candidates[k], candidates[random.nextIntBelow (k + 1)]);

    // Slice 0 belongs to every palette, unless the user has muted it.
    auto& palette = workspace.palette;
    palette.clear();

    if (! tables.isMuted (0))
        palette.add (0);

    if (grooveMap != nullptr)
    {
        // One kick and one snare are secured before the random fill, if unmuted ones exist, so
        // that steps of those kinds have somewhere to go. Slice 0 counts if it is of the kind.
        for (const auto kind : { (int) HitKind::kick, (int) HitKind::snare })
        {
            bool present = false;

            for (int k = 0; k < palette.size; ++k)
                present = present || roll.kindOf (palette[k]) == kind;

            for (int k = 0; ! present && palette.size < size && k < candidates.size; ++k)
            {
                if (roll.kindOf (candidates[k]) == kind)
                {
                    palette.add (candidates[k]);
                    present = true;
                }
            }
        }
    }

    auto& inPalette = workspace.inPalette;
    inPalette.fill (0);

    // The flags keep the fill below from adding the slices picked above a second time.
    for (int k = 0; k < palette.size; ++k)
        inPalette[(size_t) palette[k]] = 1;

    for (int k = 0; palette.size < size && k < candidates.size; ++k)
    {
        if (inPalette[(size_t) candidates[k]] == 0)
        {
            inPalette[(size_t) candidates[k]] = 1;
            palette.add (candidates[k]);
        }
    }

    // With every slice muted there is nothing to move to, so the order stays as it was and the
    // index below never becomes -1.
    if (palette.isEmpty())
        return;

    // In ascending order from here on.
    palette.clear();

    // The flags alone hold the set by now, so the list can be rebuilt from them in order.
    for (int slice = 0; slice < n; ++slice)
        if (inPalette[(size_t) slice] != 0)
            palette.add (slice);

    // Under groove a step moves to a palette slice of its own kind when there is one.
    auto& paletteByKind = workspace.paletteByKind;

    if (grooveMap != nullptr)
        paletteByKind.build (palette, [&] (int slice)
                             { return roll.kindOf (slice); });

    for (int i = 0; i < n; ++i)
    {
        if (tables.isLocked (i))
            continue;

        auto& slice = tables.order[(size_t) i];

        // The range test protects the flag lookup; a slice outside the pattern is treated as
        // outside the palette and replaced.
        if (juce::isPositiveAndBelow (slice, n) && inPalette[(size_t) slice] != 0)
            continue;

        const auto u = random.nextUniform();
        const auto kind = roll.kindOf (slice);
        const auto sameKind = grooveMap != nullptr ? paletteByKind.countOf (kind) : 0;

        // With four of the kind, u = 0.6 picks index 2. A kind missing from the palette falls back
        // to the whole palette.
        if (sameKind > 0)
            slice = paletteByKind.sliceOf (kind, std::min ((int) (u * sameKind), sameKind - 1));
        else
            slice = palette[std::min ((int) (u * palette.size), palette.size - 1)];
    }
}

// Runs one pass on the workspace's tables, so a roll can be done a pass at a time. Calls must go
// from 0 to 3 with the same arguments; other numbers do nothing.
void runRollPass (int pass, float chaos, std::uint32_t seed, const SliceMap* map, bool groove,
                  const EffectSet& effectSet, DiceWorkspace& workspace) noexcept
{
    // A chaos that isn't a number rolls as the loop's own order.
    const auto c = chaos >= 0.0f ? (double) std::min (chaos, 1.0f) : 0.0;

    auto& tables = workspace.tables;
    const auto n = tables.stepCount;
    // Groove needs a kind for each step, so a missing or shorter map turns it off for the first
    // three passes.
    const bool grooveActive = groove && map != nullptr && (int) map->kinds.size() >= n;
    const RollContext roll (tables, grooveActive ? map : nullptr, n, c);

    switch (pass)
    {
        case 0:
            orderPass (roll, seed, workspace);
            break;
        case 1:
            limitPalette (tables, c, seed, roll.grooveMap, workspace);
            break;
        case 2:
            effectsPass (roll, seed, effectSet, workspace);
            break;
        case 3:
            // This pass gets the map as passed in, whether or not groove is active.
            buildPhrase (tables, c, seed, map, effectSet, workspace);
            break;
        default:
            break;
    }
}

// Does the whole roll without touching the player and leaves the result in the workspace's tables.
// The source may be those same tables, in which case the copy is skipped.
void prepareRoll (const DiceTables& from, float chaos, std::uint32_t seed, const SliceMap* map, bool groove,
                  const EffectSet& effectSet, DiceWorkspace& workspace) noexcept
{
    if (&from != &workspace.tables)
        workspace.tables = from;

    for (int pass = 0; pass < rollPassCount; ++pass)
        runRollPass (pass, chaos, seed, map, groove, effectSet, workspace);
}

// The steps are written before the generation is bumped, so the new number is not announced ahead
// of its pattern. Locked steps are left out of the write.
void commitRoll (PatternPlayer& player, const DiceTables& rolled) noexcept
{
    rolled.writeUnlockedStepsTo (player);
    player.bumpRollGeneration();
}

void rollPattern (PatternPlayer& player, float chaos, std::uint32_t seed, const SliceMap::Ptr& sliceMap,
                  bool groove, const EffectSet& effectSet, DiceWorkspace& workspace) noexcept
{
    workspace.tables.readFrom (player);
    prepareRoll (workspace.tables, chaos, seed, sliceMap.get(), groove, effectSet, workspace);
    commitRoll (player, workspace.tables);
}

// Makes a fresh workspace for this one roll; a caller that rolls often can keep one and use the
// overload above.
void rollPattern (PatternPlayer& player, float chaos, std::uint32_t seed, const SliceMap::Ptr& sliceMap,
                  bool groove, const EffectSet& effectSet) noexcept
{
    DiceWorkspace workspace;
    rollPattern (player, chaos, seed, sliceMap, groove, effectSet, workspace);
}
