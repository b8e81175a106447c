// The dice on the audio thread: the automatic re-roll (a whole roll with the phrase builder) and
// the fill roll both run inside one audio block, so each must stay far below a block's time. The
// target is 50 microseconds in the worst case (see timeEachCall for the two worst cases reported).
#include "engine/FillRoll.h"
#include "engine/HitDetection.h"
#include "engine/PatternPlayer.h"
#include "engine/PatternRoll.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace
{
constexpr int slicesPerBar = 16;

/** A drum loop cut into 256 slices over the given beats, with kicks, snares, hats and quiet slices. */
SliceMap::Ptr makeDrumMap (double lengthBeats)
{
    constexpr std::uint8_t k = HitKind::kick, s = HitKind::snare, h = HitKind::hat, o = HitKind::other;
    constexpr std::uint8_t bar[slicesPerBar] = { k, 0, h, o, s, 0, h, 0, k, o, h, 0, s, 0, h, o };

    auto map = std::make_shared<SliceMap>();
    const auto count = SliceMap::maxSlices;

    for (int i = 0; i < count; ++i)
    {
        const auto kind = bar[i % slicesPerBar];
        const auto startBeat = lengthBeats * i / count;

        map->startBeats.push_back (startBeat);
        map->startSamples.push_back ((int) std::lround (startBeat * 24000.0));
        map->lengths.push_back ((int) std::lround (lengthBeats / count * 24000.0));
        map->kinds.push_back (kind);
        map->levels.push_back (kind == k ? 0.8f : kind == s ? 0.6f
                                              : kind == 0   ? 0.02f
                                                            : 0.3f);
        map->lowShares.push_back (kind == k ? 0.8f : 0.1f);
        map->highShares.push_back (kind == s || kind == h ? 0.6f : 0.1f);
        map->firstSubHit.push_back (i);
        map->subHitBeats.push_back (startBeat);
        map->subHitSamples.push_back (map->startSamples.back());
    }

    map->firstSubHit.push_back (count);
    map->lengthBeats = lengthBeats;
    return map;
}

EffectSet allEffects()
{
    return effectSetFromMask (EffectBits::all & ~EffectBits::musical);
}

/** A player as a user leaves it: a few mutes, locks and always effects. */
std::unique_ptr<PatternPlayer> makePlayer()
{
    auto player = std::make_unique<PatternPlayer>();
    player->resetPattern (SliceMap::maxSlices);
    player->setSliceMuted (5, true);
    player->setSliceMuted (77, true);
    player->setStepLocked (40, true);
    player->setAlwaysMask (12, EffectBits::pan | EffectBits::stutter);
    player->setAlwaysMask (0, EffectBits::reverb);
    return player;
}

/** Runs one call per iteration with a fresh seed. Reports two worst cases: the slowest single
    call as measured (on a busy machine that is mostly the scheduler's doing), and the slowest
    seed of a fixed set, each seed's time being its fastest over several sweeps through the whole
    set: that is the hardest input's cost without the machine's noise, and since a sweep runs
    every other seed in between, the processor can't learn one seed's branches.
*/
template <typename Call>
void timeEachCall (benchmark::State& state, Call&& call)
{
    using Clock = std::chrono::steady_clock;
    using Microseconds = std::chrono::duration<double, std::micro>;

    const auto timeOne = [&] (std::uint32_t seed)
    {
        const auto started = Clock::now();
        call (seed * 0x9E3779B1u);
        benchmark::ClobberMemory();
        return Microseconds (Clock::now() - started).count();
    };

    double worstCall = 0.0;
    std::uint32_t seed = 1;

    for (auto _ : state)
        worstCall = std::max (worstCall, timeOne (seed++));

    constexpr int seedsTried = 256;
    constexpr int sweeps = 8;
    std::vector<double> fastest ((size_t) seedsTried, 1.0e9);

    for (int sweep = 0; sweep < sweeps; ++sweep)
        for (int s = 0; s < seedsTried; ++s)
            fastest[(size_t) s] = std::min (fastest[(size_t) s], timeOne ((std::uint32_t) s + 1));

    state.counters["worstCallMicroseconds"] = worstCall;
    state.counters["worstSeedMicroseconds"] = *std::max_element (fastest.begin(), fastest.end());
}

// Args: chaos in percent, loop length in beats. Chaos below 100 % runs the phrase builder; a long
// loop repeats the phrase over more bars.
void BM_RollPattern256Steps (benchmark::State& state)
{
    const auto chaos = (float) state.range (0) / 100.0f;
    const auto map = makeDrumMap ((double) state.range (1));
    auto player = makePlayer();
    auto workspace = std::make_unique<DiceWorkspace>();
    const auto effects = allEffects();

    timeEachCall (state, [&] (std::uint32_t seed)
                  { rollPattern (*player, chaos, seed, map, true, effects, *workspace); });

    benchmark::DoNotOptimize (player->getOrder (255));
}

// Args: fill length in beats, loop length in beats. A 4-beat fill over a 4-beat loop of 256
// slices fills every step.
void BM_FillRoll (benchmark::State& state)
{
    const auto fillBeats = (double) state.range (0);
    const auto loopBeats = (double) state.range (1);
    const auto map = makeDrumMap (loopBeats);
    auto player = makePlayer();
    auto workspace = std::make_unique<DiceWorkspace>();
    const auto effects = allEffects();
    const auto barStart = loopBeats - 4.0;

    timeEachCall (state, [&] (std::uint32_t seed)
                  { rollFill (*player, loopBeats - fillBeats, loopBeats, barStart, 0.9, seed, map, effects, 3.0f, *workspace); });

    benchmark::DoNotOptimize (player->getFillOrder (255));
}
} // namespace

BENCHMARK (BM_RollPattern256Steps)
    ->Unit (benchmark::kMicrosecond)
    ->Args ({ 30, 64 })
    ->Args ({ 50, 64 })
    ->Args ({ 80, 64 })
    ->Args ({ 100, 64 })
    ->Args ({ 50, 256 });

BENCHMARK (BM_FillRoll)
    ->Unit (benchmark::kMicrosecond)
    ->Args ({ 1, 64 })
    ->Args ({ 4, 64 })
    ->Args ({ 4, 4 });
