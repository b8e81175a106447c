/*
 * Writes a fill over the steps whose slices begin in a window of beats, drawing from one seeded
 * sequence. The old fill is cleared first; then the loud slices are collected, the anchors picked,
 * and each step inside the window gets a slice, an effect word and its flag. A step's position r,
 * from 0 to nearly 1, steers many of the odds. Adding, dropping or moving a draw changes what a
 * seed produces.
 */
#include "engine/FillRoll.h"

#include "engine/PatternPlayer.h"
#include "engine/PhraseBuilder.h"
#include "engine/XorShiftRandom.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float maxFillTransposeSemitones = 24.0f;
constexpr double beatTolerance = 1.0e-6;
constexpr int lowPass = 1;
constexpr int highPass = 2;

/** The slice a fill step plays: the snare anchor more and more often towards the end. */
int pickFillSlice (double r, const PhraseAnchors& anchors, const SliceList& candidates,
                   XorShiftRandom& random) noexcept
{
    const auto u = random.nextUniform();
    int slice;

    // The snare's share grows from 0.3 at r = 0 to nearly 0.7, the kick keeps 0.12, and a random
    // loud slice takes the rest, shrinking from 0.58 to about 0.18.
    if (u < 0.4 * r + 0.3)
        slice = anchors.snare;
    else if (u < 0.4 * r + 0.42)
        slice = anchors.kick;
    else
        slice = candidates[random.nextIntBelow (candidates.size)];

    // A negative anchor falls back to the first candidate, which exists because rollFill() returns
    // early on an empty list.
    return slice >= 0 ? slice : candidates[0];
}
} // namespace

void rollFill (PatternPlayer& player, double startBeat, double endBeat, double barStartBeat, double chaos,
               std::uint32_t seed, const SliceMap::Ptr& sliceMap, const EffectSet& effectSet,
               float transpose, DiceWorkspace& workspace) noexcept
{
    player.clearFill();
    player.setFillTranspose (std::isfinite (transpose)
                                 ? juce::jlimit (-maxFillTransposeSemitones, maxFillTransposeSemitones, transpose)
                                 : 0.0f);

    const auto n = player.getStepCount();
    const auto* map = sliceMap.get();

    // The negated length test also refuses NaN. The fill is already cleared here, so an early
    // return leaves no old one behind.
    if (map == nullptr || n < 2 || ! (map->lengthBeats > 0.0) || (int) map->startBeats.size() < n
        || (int) map->levels.size() < n)
        return;

    auto& tables = workspace.tables;
    tables.readSliceEditsFrom (player);

    auto& candidates = workspace.loudCandidates;
    collectLoudSlices (tables, *map, candidates);

    if (candidates.isEmpty())
        return;

    auto random = DiceGenerators::fill (seed);
    const auto anchors = pickAnchors (tables, *map, candidates, random);

    const auto loopBeats = map->lengthBeats;
    // An end at or before the start wraps: 14 to 2 in a 16-beat loop gives 4 beats, and a slice at
    // beat 1 gets the offset 1 - 14 + 16 = 3, inside.
    const auto windowBeats = (endBeat > startBeat ? endBeat : endBeat + loopBeats) - startBeat;
    auto barInLoop = std::fmod (barStartBeat, loopBeats);

    if (barInLoop < 0.0)
        barInLoop += loopBeats;

    const auto leftOut = map->sliceIndexAt (barInLoop);
    const auto c = chaos >= 0.0 ? std::min (chaos, 1.0) : 0.0;
    // Stays 0 up to a chaos of 0.05, then rises to 1 at full chaos; a NaN chaos became 0 above.
    const auto v = std::pow (std::max (c - 0.05, 0.0) / 0.95, 1.1);

    for (int j = 0; j < n; ++j)
    {
        if (j == leftOut)
            continue;

        auto offset = map->startBeats[(size_t) j] - startBeat;

        if (offset < -beatTolerance)
            offset += loopBeats;

        // The tolerance keeps a slice in when rounding puts it just before the start, and out when
        // it lies just before the end.
        if (offset < -beatTolerance || offset >= windowBeats - beatTolerance)
            continue;

        const auto r = offset / std::max (windowBeats, beatTolerance);
        const auto slice = pickFillSlice (r, anchors, candidates, random);
        const auto allowed = maskSliceEffects (effectSet, tables.neverMaskOf (slice));

        int stutter = 0;

        if (allowed.stutter != 0 && random.nextUniform() < 0.6 * r + 0.15)
            stutter = r > 0.5 ? 2 : 1;

        const bool reverse = allowed.reverse != 0 && r < 0.5 && stutter == 0 && random.nextUniform() < 0.25 * v;

        int pan = 0;

        if (allowed.pan != 0 && random.nextUniform() < 0.4 * v)
        {
            const auto side = random.nextUniform();
            // The size is 3 to 6: a draw of 0.6 gives 2 + 3 = 5.
            pan = std::min ((int) (4.0 * random.nextUniform()), 3) + 3;

            if (side < 0.5)
                pan = -pan;
        }

        int filterKind = 0;

        if (allowed.filter != 0 && random.nextUniform() < 0.25 * v)
            filterKind = r > 0.5 ? highPass : lowPass;

        const bool reverb = allowed.reverb != 0 && random.nextUniform() < 0.25 * v;
        const bool delay = allowed.delay != 0 && r > 0.6 && random.nextUniform() < 0.35 * v;

        player.setFillOrder (j, slice);

        // Drawn for every step so that a filter switch leaves the later steps' draws alone.
        const auto settingDraw = random.nextUniform();
        const auto filterSetting = filterKind != 0 ? std::min ((int) (2.0 * settingDraw), 1) + 1 : 0;

        player.setFillWord (j, packStepWord (reverse ? 1 : 0, 0, pan, filterKind, filterSetting, stutter, 0,
                                             reverb ? 1 : 0, delay ? 1 : 0));
        player.setStepInFill (j, true);
    }
}

void rollFill (PatternPlayer& player, double startBeat, double endBeat, double barStartBeat, double chaos,
               std::uint32_t seed, const SliceMap::Ptr& sliceMap, const EffectSet& effectSet,
               float transpose) noexcept
{
    DiceWorkspace workspace;
    rollFill (player, startBeat, endBeat, barStartBeat, chaos, seed, sliceMap, effectSet, transpose, workspace);
}
