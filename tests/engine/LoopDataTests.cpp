/*
 * Checks how a LoopData gets its overview peaks, its whole file and its copies, and how
 * makeRegionLoop cuts a new loop out of that file. Region tests first set the audio, then call
 * resetLoopRegion, which makes the whole file and the region bounds from it, and then cut. Most
 * cuts use an index ramp, where a sample's value is its position in the file, so one value shows
 * where a region came from.
 */
#include "engine/HitDetection.h"
#include "engine/LoopData.h"

#include "LoopFixtures.h"

#include <gtest/gtest.h>

using namespace LoopFixtures;

namespace
{
    /** A loop over an index ramp that is its own whole file, as the loaders leave it. */
    LoopData::Ptr makeFileLoop (int channels, int samples, double rate = 48000.0)
    {
        auto loop = std::make_shared<LoopData>();
        loop->name = "Ramp";
        loop->kindText = "Your loop";
        loop->filePath = "/loops/Ramp.wav";
        loop->sampleRate = rate;
        loop->audio = makeIndexRamp (channels, samples);
        // Must follow the audio: the whole file and the region's end are taken from it.
        resetLoopRegion (*loop);
        return loop;
    }
}

TEST (LoopData, DefaultsAndTempo)
{
    const LoopData loop;
    EXPECT_EQ (loop.starterIndex, -1);
    EXPECT_EQ (loop.sampleRate, 48000.0);
    EXPECT_EQ (loop.beats, 4);
    EXPECT_EQ (loop.detectedBeats, 4);
    EXPECT_EQ (loop.fileTempo, 0.0);
    EXPECT_EQ (loop.wholeFile, nullptr);
    // With no audio there is no duration to divide by, so the tempo falls back to 120.
    EXPECT_DOUBLE_EQ (getLoopTempo (loop), 120.0);

    auto twoSeconds = makeSilentLoop (2.0, 44100.0);
    twoSeconds.beats = 8;
    // 8 beats in 2 s are 4 beats a second, or 240 BPM.
    EXPECT_DOUBLE_EQ (getLoopTempo (twoSeconds), 240.0);
}

TEST (LoopData, OverviewPeaks)
{
    juce::AudioBuffer<float> buffer (2, 10);
    buffer.clear();
    // Peaks are absolute values taken over both channels: 0.5 is the largest and becomes 1, so
    // 0.25 on the other channel becomes 0.5 and 0.125 becomes 0.25.
    buffer.setSample (0, 1, -0.5f);
    buffer.setSample (1, 3, 0.25f);
    buffer.setSample (0, 9, 0.125f);

    // Points cover [0,2) [2,5) [5,7) [7,10), normalised by the largest.
    EXPECT_EQ (makeOverview (buffer, 4), (std::vector<float> { 1.0f, 0.5f, 0.0f, 0.25f }));

    // More points than samples: each point still covers one sample.
    const auto fine = makeOverview (buffer, 20);
    ASSERT_EQ (fine.size(), 20u);
    // Point i starts at sample i * 10 / 20, so points 2, 6 and 19 fall on samples 1, 3 and 9,
    // where the peaks are.
    EXPECT_EQ (fine[2], 1.0f);
    EXPECT_EQ (fine[6], 0.5f);
    EXPECT_EQ (fine[19], 0.25f);

    buffer.clear();
    // The largest peak is zero here, and normalising must give zeros rather than a division by
    // zero.
    EXPECT_EQ (makeOverview (buffer, 3), (std::vector<float> (3, 0.0f)));

    LoopData empty;
    // Without audio the points already there stay, and the vector is only padded with zeros to the
    // size asked for.
    empty.overview = { 0.5f };
    buildOverview (empty, 4);
    EXPECT_EQ (empty.overview, (std::vector<float> { 0.5f, 0.0f, 0.0f, 0.0f }));
}

TEST (LoopData, OverviewOfAMinuteAt192kHz)
{
    // The sample count times the point index passes 2^31 here.
    constexpr int samples = 60 * 192000;
    // With 11,520,000 samples the product outgrows a 32-bit int from point 187 on.
    juce::AudioBuffer<float> buffer (1, samples);
    buffer.clear();
    buffer.setSample (0, samples - 1, 0.5f);
    buffer.setSample (0, samples / 2, 0.25f);

    const auto points = makeOverview (buffer, LoopData::wholeFileOverviewPoints);
    ASSERT_EQ (points.size(), (size_t) LoopData::wholeFileOverviewPoints);
    EXPECT_EQ (points.back(), 1.0f);
    EXPECT_EQ (points[LoopData::wholeFileOverviewPoints / 2], 0.5f);
    // Exactly two points are non-zero, so neither peak has spread into a neighbour or landed
    // elsewhere.
    EXPECT_EQ (std::count (points.begin(), points.end(), 0.0f), LoopData::wholeFileOverviewPoints - 2);
}

TEST (LoopData, ResetRegionAndCopyShareTheFile)
{
    LoopData loop;
    loop.audio = makeIndexRamp (2, 1000);
    loop.overview = { 0.25f };
    resetLoopRegion (loop);

    ASSERT_NE (loop.wholeFile, nullptr);
    EXPECT_EQ (loop.wholeFile->getNumSamples(), 1000);
    EXPECT_EQ (loop.wholeFile->getSample (1, 999), 999.5f);
    EXPECT_EQ (loop.regionStart, 0);
    EXPECT_EQ (loop.regionEnd, 1000);
    EXPECT_EQ (loop.wholeFileOverview.size(), (size_t) LoopData::wholeFileOverviewPoints);
    // Resetting the region fills the whole file's overview but leaves the loop's own as it was.
    EXPECT_EQ (loop.overview, (std::vector<float> { 0.25f }));
    EXPECT_TRUE (coversWholeFile (loop));

    loop.beats = 7;
    const auto copy = copyLoopData (loop);
    // Compares pointers: both loops hold the same file buffer, not equal copies of it.
    EXPECT_EQ (copy->wholeFile, loop.wholeFile);
    EXPECT_EQ (copy->beats, 7);
    EXPECT_EQ (copy->audio.getSample (0, 500), 500.0f);

    // The copy's audio is its own.
    copy->audio.setSample (0, 500, -1.0f);
    EXPECT_EQ (loop.audio.getSample (0, 500), 500.0f);

    loop.regionStart = 1;
    EXPECT_FALSE (coversWholeFile (loop));

    LoopData noFile;
    noFile.audio = makeIndexRamp (1, 10);
    noFile.regionEnd = 10;
    EXPECT_TRUE (coversWholeFile (noFile));
}

TEST (LoopData, RegionLoopTakesItsSamplesFromTheFile)
{
    // Bounds are clamped, not refused: the start to the file's samples, the end to at least one
    // sample past the start. So 3000 to 10 becomes 3000 to 3001.
    struct Case
    {
        const char* what;
        int start, end;
        int expectedStart, expectedEnd;
    };

    const Case cases[] = {
        { "inside", 1000, 5000, 1000, 5000 },
        { "start beyond the file: the last sample", 99999, 100000, 47999, 48000 },
        { "end before start: one sample", 3000, 10, 3000, 3001 },
        { "negative start", -50, 200, 0, 200 },
        { "end beyond the file", 47000, 60000, 47000, 48000 },
    };

    const auto loop = makeFileLoop (2, 48000);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto region = makeRegionLoop (loop, c.start, c.end);
        ASSERT_NE (region, nullptr);
        EXPECT_EQ (region->regionStart, c.expectedStart);
        EXPECT_EQ (region->regionEnd, c.expectedEnd);
        ASSERT_EQ (region->audio.getNumChannels(), 2);
        ASSERT_EQ (region->audio.getNumSamples(), c.expectedEnd - c.expectedStart);
        EXPECT_EQ (region->audio.getSample (0, 0), (float) c.expectedStart);
        // Channel 1 of the ramp is raised by 0.5, so the last sample of a region ending at 5000 is
        // 4999 + 0.5 = 4999.5.
        EXPECT_EQ (region->audio.getSample (1, region->audio.getNumSamples() - 1), (float) c.expectedEnd - 0.5f);
        EXPECT_EQ (region->wholeFile, loop->wholeFile);
        EXPECT_EQ (region->wholeFileOverview, loop->wholeFileOverview);
        EXPECT_EQ (region->name, "Ramp");
        EXPECT_EQ (region->filePath, "/loops/Ramp.wav");
        EXPECT_EQ (region->overview.size(), (size_t) LoopData::overviewPoints);
        EXPECT_EQ (region->hits.size(), region->hitKinds.size());
        EXPECT_EQ (region->hits.front(), 0);
    }

    // A second cut is taken from the file, not from the first region.
    const auto first = makeRegionLoop (loop, 1000, 5000);
    // The first region holds only 4000 samples, so 20000 can only be a position in the file.
    // Bounds are file positions even when the source is itself a region.
    const auto second = makeRegionLoop (first, 20000, 21000);
    EXPECT_EQ (second->audio.getSample (0, 0), 20000.0f);
    EXPECT_FALSE (coversWholeFile (*second));
    EXPECT_TRUE (coversWholeFile (*makeRegionLoop (second, 0, 48000)));
}

TEST (LoopData, RegionLoopOfEmptyOrSilentSource)
{
    const auto empty = std::make_shared<LoopData>();
    // An empty source is handed back as the same object, and a null one gives null.
    EXPECT_EQ (makeRegionLoop (empty, 0, 100), empty);
    EXPECT_EQ (makeRegionLoop (nullptr, 0, 100), nullptr);

    auto silent = std::make_shared<LoopData> (makeSilentLoop (1.0, 48000.0, 1));
    resetLoopRegion (*silent);
    const auto region = makeRegionLoop (silent, 100, 200);
    EXPECT_EQ (region->audio.getNumChannels(), 1);
    EXPECT_EQ (region->audio.getMagnitude (0, region->audio.getNumSamples()), 0.0f);
    // Even silence has one hit at the region's start, so the hit list is not empty.
    EXPECT_EQ (region->hits, (std::vector<int> { 0 }));
    EXPECT_EQ (region->hitKinds, (std::vector<std::uint8_t> { HitKind::other }));

    // Without a whole file the region is cut from the loop's own audio.
    auto bare = std::make_shared<LoopData>();
    bare->audio = makeIndexRamp (1, 500);
    EXPECT_EQ (makeRegionLoop (bare, 10, 20)->audio.getSample (0, 0), 10.0f);
}

TEST (LoopData, RegionLoopKeepsTheTempo)
{
    // The source's tempo is its fileTempo while beats equals detectedBeats; if they differ, or
    // fileTempo is 0, it is beats * 60 / 4 s. The region's beats are its seconds * tempo / 60,
    // rounded, and at least 1. For 4 beats against 8 detected, the tempo is 60 despite the
    // inherited 120, and 3 s hold 3 beats.
    struct Case
    {
        const char* what;
        int beats, detectedBeats;
        double fileTempo;
        double regionSeconds;
        double expectedTempo;
        int expectedBeats;
    };

    // The source is 4 s long at 48 kHz.
    const Case cases[] = {
        { "no inherited tempo: 8 beats in 4 s", 8, 8, 0.0, 1.0, 120.0, 2 },
        { "inherited tempo", 8, 8, 90.0, 2.0, 90.0, 3 },
        { "user's length in beats, not the detected one", 16, 8, 0.0, 1.0, 240.0, 4 },
        { "user's length overrides an inherited tempo", 4, 8, 120.0, 3.0, 60.0, 3 },
        { "a region at least one beat long", 8, 8, 0.0, 0.01, 120.0, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto loop = makeFileLoop (1, 4 * 48000);
        loop->beats = c.beats;
        loop->detectedBeats = c.detectedBeats;
        loop->fileTempo = c.fileTempo;

        const auto region = makeRegionLoop (loop, 0, (int) std::lround (c.regionSeconds * 48000.0));
        EXPECT_DOUBLE_EQ (region->fileTempo, c.expectedTempo);
        EXPECT_EQ (region->beats, c.expectedBeats);
        // Both counts are set alike, so a further cut of this region would keep its fileTempo.
        EXPECT_EQ (region->detectedBeats, c.expectedBeats);
    }
}

TEST (LoopData, RegionLoopFindsTheRegionsHits)
{
    auto loop = std::make_shared<LoopData> (makeSilentLoop (2.0));
    addClick (*loop, 24000);
    addClick (*loop, 72000);
    // Comes after the clicks, or the file that the region is cut from would lack them.
    resetLoopRegion (*loop);

    const auto region = makeRegionLoop (loop, 48000, 96000);
    // The click at 24000 lies before the region and is not found. The other is at 24000 within it,
    // and its hit is placed 48 samples (1 ms) earlier, at 23952.
    EXPECT_EQ (region->hits, (std::vector<int> { 0, 72000 - 48000 - 48 }));
    EXPECT_EQ (region->overview[4096], 1.0f);
}
