#pragma once

#include "engine/LoopData.h"
#include "engine/PatternPlayer.h"
#include "engine/SliceMap.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <functional>
#include <vector>

/** Generated loops, hand-made slice maps and a block-by-block render for the pattern player's tests. */
namespace PlayerFixtures
{
// 2^15 samples per beat at 48 kHz (87.890625 BPM): every song position and every read position
// of a render at speed 1 is then an exact binary number, so reads land on whole samples.
constexpr double sampleRate = 48000.0;
constexpr int samplesPerBeat = 32768;
constexpr double beatsPerSample = 1.0 / samplesPerBeat;

/** A stereo loop of independent noise on each side, so any sample shows where it came from. */
inline LoopData makeNoiseLoop (int beats, int perBeat = samplesPerBeat, double rate = sampleRate, juce::int64 seed = 5)
{
    LoopData loop;
    loop.sampleRate = rate;
    loop.beats = beats;
    loop.audio.setSize (2, beats * perBeat);
    juce::Random random (seed);

    for (int channel = 0; channel < 2; ++channel)
        for (int k = 0; k < loop.audio.getNumSamples(); ++k)
            loop.audio.setSample (channel, k, random.nextFloat() - 0.5f);

    return loop;
}

/** A loop holding a constant value on both sides over each given range [from, to). */
struct Level
{
    int from = 0;
    int to = 0;
    float value = 0.0f;
};

inline LoopData makeLevelLoop (int beats, std::initializer_list<Level> levels, int perBeat = samplesPerBeat)
{
    LoopData loop;
    loop.sampleRate = sampleRate;
    loop.beats = beats;
    loop.audio.setSize (2, beats * perBeat);
    loop.audio.clear();

    for (const auto& level : levels)
        for (int channel = 0; channel < 2; ++channel)
            for (int k = level.from; k < level.to; ++k)
                loop.audio.setSample (channel, k, level.value);

    return loop;
}

/** A map of equal slices over a loop, with extra sub-hits (samples) and the slices' kinds. */
inline SliceMap makeGridMap (const LoopData& loop, int slices, std::vector<int> extraHits = {}, std::vector<std::uint8_t> kinds = {})
{
    SliceMap map;
    const int total = loop.audio.getNumSamples();
    const double perBeat = (double) total / loop.beats;
    map.lengthBeats = loop.beats;

    for (int i = 0; i < slices; ++i)
    {
        const int start = (int) std::lround ((double) i * total / slices);
        const int end = (int) std::lround ((double) (i + 1) * total / slices);
        map.startSamples.push_back (start);
        map.lengths.push_back (end - start);
        map.startBeats.push_back (start / perBeat);
        map.kinds.push_back (i < (int) kinds.size() ? kinds[(size_t) i] : 0);
        map.levels.push_back (0.3f);
        map.lowShares.push_back (0.3f);
        map.highShares.push_back (0.3f);
        map.firstSubHit.push_back ((int) map.subHitSamples.size());
        map.subHitSamples.push_back (start);
        map.subHitBeats.push_back (start / perBeat);

        for (const int hit : extraHits)
        {
            if (hit > start && hit < end)
            {
                map.subHitSamples.push_back (hit);
                map.subHitBeats.push_back (hit / perBeat);
            }
        }
    }

    map.firstSubHit.push_back ((int) map.subHitSamples.size());
    return map;
}

inline SliceMap::Ptr share (SliceMap map) { return std::make_shared<SliceMap> (std::move (map)); }

/** A prepared player with the identity pattern for the map. */
inline void preparePlayer (PatternPlayer& player, const SliceMap& map, double rate = sampleRate)
{
    player.prepare (rate);
    player.resetPattern (map.getNumSlices());
}

/** Renders total samples in blocks from a song position, as a host would; betweenBlocks runs
    before each block with the index of its first sample.
*/
inline juce::AudioBuffer<float> render (PatternPlayer& player, const LoopData& loop, const SliceMap& map, int total,
                                        int blockSize = 128, double startBeat = 0.0, double bps = beatsPerSample,
                                        const std::function<void (int)>& betweenBlocks = {})
{
    juce::AudioBuffer<float> out (2, total);
    out.clear();

    for (int start = 0; start < total; start += blockSize)
    {
        if (betweenBlocks)
            betweenBlocks (start);

        const int n = std::min (blockSize, total - start);
        player.renderPattern (out, start, n, startBeat + start * bps, bps, loop, map);
    }

    return out;
}

inline bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int k = 0; k < buffer.getNumSamples(); ++k)
            if (! std::isfinite (buffer.getSample (channel, k)))
                return false;

    return true;
}

/** The largest |a - b| over a range of one channel. */
inline float maxDifference (const juce::AudioBuffer<float>& out, int channel, int from, int to,
                            const std::function<float (int)>& expected)
{
    float worst = 0.0f;

    for (int k = from; k < to; ++k)
        worst = std::max (worst, std::abs (out.getSample (channel, k) - expected (k)));

    return worst;
}

/** The largest |x| over a range of one channel. */
inline float peak (const juce::AudioBuffer<float>& out, int channel, int from, int to)
{
    return out.getMagnitude (channel, from, to - from);
}
} // namespace PlayerFixtures
