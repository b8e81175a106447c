/*
 * Builds loops and cuts new ones from them. The whole file is the fixed source: resetLoopRegion
 * makes the current audio that source, and makeRegionLoop cuts from it rather than from the region
 * in use, so a narrowed region can grow again. A cut carries over the names and tempo, while its
 * beats, overview and hits are worked out afresh from the cut samples. The file's audio is held
 * once and shared through a pointer to const.
 */
#include "engine/LoopData.h"

#include "engine/HitDetection.h"

#include <algorithm>
#include <cmath>

LoopData::Ptr copyLoopData (const LoopData& loop)
{
    return std::make_shared<LoopData> (loop);
}

double getLoopTempo (const LoopData& loop)
{
    constexpr double emptyLoopTempoBpm = 120.0;
    const auto numSamples = loop.audio.getNumSamples();

    if (numSamples <= 0)
        return emptyLoopTempoBpm;

    // Beats over minutes: 8 beats in 192000 samples at 48 kHz last 4 seconds, which gives 120 BPM.
    return loop.beats * 60.0 * loop.sampleRate / numSamples;
}

bool coversWholeFile (const LoopData& loop)
{
    const auto fileLength = loop.wholeFile != nullptr ? loop.wholeFile->getNumSamples()
                                                      : loop.audio.getNumSamples();
    return loop.regionStart == 0 && loop.regionEnd >= fileLength;
}

std::vector<float> makeOverview (const juce::AudioBuffer<float>& buffer, int count)
{
    std::vector<float> points ((size_t) std::max (0, count), 0.0f);
    const auto n = (std::int64_t) buffer.getNumSamples();

    if (n == 0 || count <= 0 || buffer.hasBeenCleared())
        return points;

    float largest = 0.0f;

    for (int i = 0; i < count; ++i)
    {
        // 64-bit products: a minute at 192 kHz times the point index passes 2^31.
        const auto begin = n * i / count;
        // At least one sample per point: with 3 samples and 8 points, point 1 would otherwise
        // cover 0 to 0. The extra sample stays inside the buffer because begin is at most n - 1.
        const auto end = std::max (n * (i + 1) / count, begin + 1);
        float peak = 0.0f;

        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            peak = std::max (peak, buffer.getMagnitude (channel, (int) begin, (int) (end - begin)));

        points[(size_t) i] = peak;
        largest = std::max (largest, peak);
    }

    // Silent audio keeps its zeros instead of being divided by zero.
    if (largest > 0.0f)
        for (auto& point : points)
            point /= largest;

    return points;
}

void buildOverview (LoopData& loop, int count)
{
    if (loop.audio.getNumSamples() == 0)
    {
        loop.overview.resize ((size_t) std::max (0, count));
        return;
    }

    loop.overview = makeOverview (loop.audio, count);
}

void resetLoopRegion (LoopData& loop)
{
    auto file = std::make_shared<juce::AudioBuffer<float>> (loop.audio);
    // Must read the copy before the move below empties the pointer.
    loop.wholeFileOverview = makeOverview (*file, LoopData::wholeFileOverviewPoints);
    loop.wholeFile = std::move (file);
    loop.regionStart = 0;
    loop.regionEnd = loop.audio.getNumSamples();
}

LoopData::Ptr makeRegionLoop (const LoopData::Ptr& loop, int start, int end)
{
    if (loop == nullptr)
        return loop;

    const auto& source = loop->wholeFile != nullptr ? *loop->wholeFile : loop->audio;
    const auto n = source.getNumSamples();

    // Nothing to cut from: a region of an empty file has no valid bounds.
    if (n <= 0)
        return loop;

    // The start is limited first and leaves room for one sample, so the end always has a valid
    // range: with 1000 samples, a request of 1200 to 900 becomes 999 to 1000.
    start = juce::jlimit (0, n - 1, start);
    end = juce::jlimit (start + 1, n, end);

    auto region = std::make_shared<LoopData>();
    region->name = loop->name;
    region->kindText = loop->kindText;
    region->filePath = loop->filePath;
    region->starterIndex = loop->starterIndex;
    region->sampleRate = loop->sampleRate;
    region->wholeFile = loop->wholeFile;
    region->wholeFileOverview = loop->wholeFileOverview;
    region->regionStart = start;
    region->regionEnd = end;

    const auto length = end - start;
    region->audio.setSize (source.getNumChannels(), length);

    // setSize leaves the samples undefined, so both branches write all of them. Clearing also
    // marks the region as silent, which lets makeOverview return early.
    if (source.hasBeenCleared())
        region->audio.clear();
    else
        for (int channel = 0; channel < source.getNumChannels(); ++channel)
            region->audio.copyFrom (channel, 0, source, channel, start, length);

    // The region keeps the tempo the loop plays at. A length in beats the user set replaces the
    // inherited tempo, so that edit carries over into the cut.
    const auto sourceSamples = loop->audio.getNumSamples();
    const bool lengthWasEdited = loop->beats != loop->detectedBeats;

    if (loop->fileTempo > 0.0 && ! lengthWasEdited)
        region->fileTempo = loop->fileTempo;
    else if (sourceSamples <= 0)
        region->fileTempo = 120.0;
    else
        region->fileTempo = std::max (1, loop->beats) * 60.0 * loop->sampleRate / sourceSamples;

    // A rate of 0 from a broken header must not turn into an endless length.
    const auto regionBeats = length * region->fileTempo / (region->sampleRate * 60.0);
    region->beats = std::isfinite (regionBeats) ? std::max (1, (int) std::lround (regionBeats)) : 1;
    region->detectedBeats = region->beats;

    buildOverview (*region, LoopData::overviewPoints);
    // The kinds are judged from the hits, so the hits have to be set first.
    updateHits (*region);
    updateHitKinds (*region);
    return region;
}
