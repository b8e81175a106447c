#pragma once

#include "engine/EffectSet.h"
#include "engine/HitDetection.h"
#include "engine/PatternPlayer.h"
#include "engine/SliceMap.h"

#include <memory>
#include <vector>

/** Hand-made slice maps and players for the dice tests: a drum grid with kicks, snares and hats
    whose levels and band shares make the kicks low and loud and the snares bright.
*/
namespace DiceFixtures
{
struct SliceTraits
{
    std::uint8_t kind;
    float level;
    float lowShare;
    float highShare;
};

inline SliceTraits traitsFor (std::uint8_t kind)
{
    switch (kind)
    {
        case HitKind::kick:
            return { kind, 0.8f, 0.8f, 0.05f };
        case HitKind::snare:
            return { kind, 0.6f, 0.1f, 0.5f };
        case HitKind::hat:
            return { kind, 0.3f, 0.02f, 0.9f };
        case HitKind::other:
            return { kind, 0.25f, 0.3f, 0.3f };
        default:
            return { kind, 0.02f, 0.2f, 0.2f }; // quiet, below the phrase's 15 %
    }
}

/** A grid map of equal slices over lengthBeats, one slice per entry of kinds. */
inline SliceMap::Ptr makeGridMap (const std::vector<std::uint8_t>& kinds, double lengthBeats)
{
    auto map = std::make_shared<SliceMap>();
    const auto count = (int) kinds.size();
    const auto samplesPerBeat = 24000.0;

    for (int i = 0; i < count; ++i)
    {
        const auto traits = traitsFor (kinds[(size_t) i]);
        const auto startBeat = lengthBeats * i / count;
        const auto startSample = (int) std::lround (startBeat * samplesPerBeat);
        const auto endSample = (int) std::lround (lengthBeats * (i + 1) / count * samplesPerBeat);

        map->startBeats.push_back (startBeat);
        map->startSamples.push_back (startSample);
        map->lengths.push_back (endSample - startSample);
        map->kinds.push_back (traits.kind);
        map->levels.push_back (traits.level);
        map->lowShares.push_back (traits.lowShare);
        map->highShares.push_back (traits.highShare);
        map->firstSubHit.push_back (i);
        map->subHitBeats.push_back (startBeat);
        map->subHitSamples.push_back (startSample);
    }

    map->firstSubHit.push_back (count);
    map->lengthBeats = lengthBeats;
    return map;
}

/** A drum bar at 1/16: kicks on beats 1 and 3, snares on 2 and 4, hats on the eighths, other
    hits and quiet slices between; repeated for the given number of bars.
*/
inline std::vector<std::uint8_t> drumKinds (int bars)
{
    constexpr std::uint8_t k = HitKind::kick, s = HitKind::snare, h = HitKind::hat, o = HitKind::other;
    const std::vector<std::uint8_t> bar { k, 0, h, o, s, 0, h, 0, k, o, h, 0, s, 0, h, o };

    std::vector<std::uint8_t> kinds;

    for (int b = 0; b < bars; ++b)
        kinds.insert (kinds.end(), bar.begin(), bar.end());

    return kinds;
}

inline SliceMap::Ptr makeDrumMap (int bars)
{
    return makeGridMap (drumKinds (bars), 4.0 * bars);
}

inline EffectSet allEffects()
{
    return effectSetFromMask (EffectBits::all & ~EffectBits::musical);
}

/** A player whose step count matches the map, with cleared tables. */
inline std::unique_ptr<PatternPlayer> makePlayer (int steps)
{
    auto player = std::make_unique<PatternPlayer>();
    player->resetPattern (steps);
    return player;
}

struct Tables
{
    std::vector<int> order;
    std::vector<StepWord> words;

    bool operator== (const Tables& other) const { return order == other.order && words == other.words; }
};

inline Tables readTables (const PatternPlayer& player)
{
    Tables tables;

    for (int i = 0; i < player.getStepCount(); ++i)
    {
        tables.order.push_back (player.getOrder (i));
        tables.words.push_back (player.getStepWord (i));
    }

    return tables;
}
} // namespace DiceFixtures
