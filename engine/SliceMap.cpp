/*
 * Cuts a loop's audio into contiguous slices and measures how each one opens. buildSliceMap
 * settles on the hits first, takes the slice starts from them or from a beat grid, and turns the
 * starts into slices. A second pass then appends each slice's sub-hits, opening kind and band
 * energies, one entry per slice, so the vectors stay parallel. Sub-hits lie in one flat list that
 * firstSubHit divides by slice. The beat lookups work on the finished map and depend on startBeats
 * ascending.
 */
#include "engine/SliceMap.h"

#include "engine/HitDetection.h"
#include "engine/OnePoleLowPass.h"

#include <algorithm>
#include <cmath>

int SliceMap::sliceIndexAt (double beat) const noexcept
{
    // Counts the starts at or before the beat, so a beat exactly on a start belongs to the slice
    // beginning there. With starts 0, 1 and 2, beat 1.0 counts 2 and gives slice 1; beat -0.5
    // counts 0, and the limit lifts -1 to 0.
    const auto startsAtOrBefore = std::upper_bound (startBeats.begin(), startBeats.end(), beat) - startBeats.begin();
    return std::max (0, (int) startsAtOrBefore - 1);
}

double SliceMap::sliceEndBeat (int i) const noexcept
{
    return i + 1 < getNumSlices() ? startBeats[(size_t) (i + 1)] : lengthBeats;
}

namespace
{
    // Keeps the share divisions defined for a silent window, which then gives 0 instead of 0 / 0.
    constexpr double powerFloor = 1.0e-12;

    int truncToInt (double value) noexcept
    {
        return (int) value;
    }

    std::vector<int> gridStarts (int beats, int cut, double samplesPerBeat)
    {
        constexpr double gridUnitsBeats[] = { 0.25, 0.5, 1.0 };
        auto unit = gridUnitsBeats[juce::jlimit (CutMode::sixteenth, CutMode::quarter, cut) - 1];

        // Coarsens the grid until it fits: 128 beats in sixteenths would be 512 slices, so the
        // unit doubles once to 0.5 and gives 256.
        while (beats / unit > SliceMap::maxSlices)
            unit *= 2.0;

        const auto count = std::max (1, (int) std::lround (beats / unit));
        std::vector<int> starts ((size_t) count);

        // Each start is rounded from its own exact position, so errors don't add up. At 11,025
        // samples per beat and a unit of 0.25 the starts are 0, 2756, 5513 and 8269.
        for (int i = 0; i < count; ++i)
            starts[(size_t) i] = (int) std::lround (unit * i * samplesPerBeat);

        return starts;
    }

    void addSubHits (SliceMap& map, const std::vector<int>& hits, int start, int length,
                     double startBeat, double samplesPerBeat, int minGap)
    {
        // Must be noted before the push below, while the list's size is still the index of this
        // slice's first entry.
        map.firstSubHit.push_back ((int) map.subHitSamples.size());
        map.subHitSamples.push_back (start);
        map.subHitBeats.push_back (startBeat);

        // Worked out in 64 bits so that adding the gap to a large start can't overflow.
        const auto earliest = (std::int64_t) start + minGap;
        const auto latest = (std::int64_t) start + length - minGap;
        auto previous = (std::int64_t) start;

        for (const auto hit : hits)
        {
            // The gap is measured from the last hit kept, not the last one seen. For start 1000,
            // length 2000 and gap 220, only hits from 1221 to 2779 can pass.
            if (hit > earliest && hit < latest && hit > previous + minGap)
            {
                map.subHitSamples.push_back (hit);
                // Counted from the slice's start beat, so the sub-hits of a first slice that was
                // moved to beat 0 move with it.
                map.subHitBeats.push_back ((hit - start) / samplesPerBeat + startBeat);
                previous = hit;
            }
        }
    }

    std::uint8_t openingKind (const std::vector<int>& hits, const std::vector<std::uint8_t>& kinds,
                              int start, int length, double rate)
    {
        constexpr double earlySeconds = 0.003;
        constexpr double lateSeconds = 0.03;

        const auto from = (std::int64_t) start - truncToInt (earlySeconds * rate);
        // The late limit shrinks for short slices so that a hit well inside one doesn't count as
        // its opening: at 48 kHz it is about 1440 samples, but 1000 for a slice of 3000.
        const auto to = (std::int64_t) start + std::min (truncToInt (lateSeconds * rate), length / 3);

        for (size_t i = 0; i < hits.size(); ++i)
            if (hits[i] >= from && hits[i] <= to)
                return i < kinds.size() ? kinds[i] : HitKind::other;

        return 0;
    }

    void measureSliceOpening (SliceMap& map, const std::vector<float>& x, int start, int length, double rate)
    {
        constexpr double windowSeconds = 0.08;
        constexpr double lowCutoffHz = 150.0;
        constexpr double highCutoffHz = 1500.0;

        const auto numSamples = (std::int64_t) x.size();
        const auto windowLength = std::min (length, truncToInt (windowSeconds * rate));
        const auto end = std::min (numSamples, (std::int64_t) start + windowLength);

        // The filters start afresh for each slice, so nothing rings over from the one before. Two
        // low-passes in series make the low band steeper; what lies between the two cutoffs
        // largely counts towards neither share.
        OnePoleLowPass low1 (lowCutoffHz, rate), low2 (lowCutoffHz, rate), belowHigh (highCutoffHz, rate);
        double energy = 0.0, lowEnergy = 0.0, highEnergy = 0.0;

        for (auto k = (std::int64_t) start; k < end; ++k)
        {
            const double input = x[(size_t) k];
            const auto low = low2.process (low1.process (input));
            const auto high = input - belowHigh.process (input);
            energy += input * input;
            lowEnergy += low * low;
            highEnergy += high * high;
        }

        // Avoids dividing by zero when the audio is empty and the loop above never ran.
        const auto measured = std::max ((std::int64_t) 1, end - (std::int64_t) start);
        map.levels.push_back ((float) std::sqrt (energy / (double) measured));
        map.lowShares.push_back ((float) (lowEnergy / std::max (energy, powerFloor)));
        map.highShares.push_back ((float) (highEnergy / std::max (energy, powerFloor)));
    }
}

SliceMap::Ptr buildSliceMap (const LoopData& loop, int cut, float sensitivity, int version)
{
    constexpr float storedHitsTolerance = 0.01f;
    constexpr double subHitGapSeconds = 0.005;

    auto map = std::make_shared<SliceMap>();
    map->lengthBeats = loop.beats;
    map->version = version;

    const auto numSamples = loop.audio.getNumSamples();
    const auto rate = loop.sampleRate;
    const auto samplesPerBeat = numSamples / (double) std::max (1, loop.beats);

    const auto x = makeMonoMix (loop.audio);
    // One flag picks both hits and kinds, because openingKind matches them by index and they must
    // come from the same detection.
    const bool useStoredHits = std::abs (sensitivity - neutralSensitivity) <= storedHitsTolerance;
    const auto hits = useStoredHits ? loop.hits : detectHits (x, rate, sensitivity);
    const auto kinds = useStoredHits ? loop.hitKinds : classifyHits (x, rate, hits);

    std::vector<int> starts;

    if (cut <= CutMode::hits)
        starts = hits.empty() ? std::vector<int> { 0 } : hits;
    else
        starts = gridStarts (loop.beats, cut, samplesPerBeat);

    // Starts beyond the limit are dropped, and the last one kept then runs on to the loop's end.
    const auto numStarts = std::min ((int) starts.size(), SliceMap::maxSlices);

    for (int i = 0; i < numStarts; ++i)
    {
        // Limited to the audio so that no slice reaches past the loop's end.
        const auto start = juce::jlimit (0, numSamples, starts[(size_t) i]);
        const auto end = i + 1 < numStarts ? juce::jlimit (0, numSamples, starts[(size_t) i + 1]) : numSamples;

        // Drops empty slices without leaving a gap: starts 100, 100, 500 lose the first 100, and
        // the second covers 100 to 500.
        if (end <= start)
            continue;

        map->startSamples.push_back (start);
        map->lengths.push_back (end - start);
        map->startBeats.push_back (start / samplesPerBeat);
    }

    // Reached when the audio is empty or no start lies inside it; the map still needs one slice of
    // at least one sample.
    if (map->startSamples.empty())
    {
        map->startSamples.push_back (0);
        map->lengths.push_back (std::max (1, numSamples));
        map->startBeats.push_back (0.0);
    }

    // A first hit may come after the loop's start. Only its beat is moved to 0; startSamples keeps
    // the real position. This has to precede the sub-hit pass, which copies the beat.
    map->startBeats.front() = 0.0;

    const auto subHitGap = truncToInt (subHitGapSeconds * rate);

    for (size_t i = 0; i < map->startSamples.size(); ++i)
    {
        const auto start = map->startSamples[i];
        const auto length = map->lengths[i];
        addSubHits (*map, hits, start, length, map->startBeats[i], samplesPerBeat, subHitGap);
        map->kinds.push_back (openingKind (hits, kinds, start, length, rate));
        measureSliceOpening (*map, x, start, length, rate);
    }

    // The closing total lets slice i's sub-hits run from firstSubHit[i] up to firstSubHit[i + 1],
    // the last slice included.
    map->firstSubHit.push_back ((int) map->subHitSamples.size());
    return map;
}

double gridBeats (const SliceMap& map) noexcept
{
    constexpr double fallbackGridBeats = 0.25;
    const auto numSlices = map.getNumSlices();
    const auto average = numSlices > 0 ? map.lengthBeats / numSlices : fallbackGridBeats;
    // Rounds the exponent, so the nearest power is judged by ratio: 0.35 gives 0.25, but 0.36
    // gives 0.5. The lower limit keeps log2 away from zero.
    const auto nearestPowerOfTwo = std::pow (2.0, std::round (std::log2 (std::max (0.001, average))));
    return juce::jlimit (0.125, 1.0, nearestPowerOfTwo);
}

bool isPowerOfTwoBeats (double lengthBeats) noexcept
{
    static constexpr double powersOfTwoBeats[] = { 0.125, 0.25, 0.5, 1.0, 2.0, 4.0 };

    return std::any_of (std::begin (powersOfTwoBeats), std::end (powersOfTwoBeats),
                        [lengthBeats] (double p) { return std::abs (lengthBeats - p) <= 1.0e-4; });
}
