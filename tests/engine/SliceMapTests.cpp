/*
 * Builds loops, cuts them with buildSliceMap and checks the maps that come out. A loop gets its
 * audio first, then analysed sets the beat counts and finds the hits and their kinds, and only
 * then is it cut. Tests that need exact hit positions write hits and hitKinds by hand instead.
 * expectInvariants holds the rules for a whole map and serves both the sweep over the cuts and the
 * sub-hit test, while the other tests compare single values.
 */
#include "engine/HitDetection.h"
#include "engine/SliceMap.h"

#include "LoopFixtures.h"

#include <gtest/gtest.h>

using namespace LoopFixtures;

namespace
{
    // The plain numbers -1 and 7 are swept beside the named modes, so the rules of a map have to
    // hold for them as well.
    constexpr int allCuts[] = { -1, CutMode::hits, CutMode::sixteenth, CutMode::eighth, CutMode::quarter, 7 };

    // The loop is taken by value, so a caller's own copy, such as clickTrain, stays as it was. The
    // beat counts are set first, and the hits are found before their kinds because a kind
    // describes a hit.
    LoopData analysed (LoopData loop, int beats)
    {
        loop.beats = loop.detectedBeats = beats;
        updateHits (loop);
        updateHitKinds (loop);
        return loop;
    }

    /** A bar of drums at 120 BPM: kicks and snares on the beats, hats between. */
    LoopData makeDrumBar()
    {
        // Two seconds at half a second per beat make the four beats passed to analysed below.
        auto loop = makeSilentLoop (2.0);

        for (int beat = 0; beat < 4; ++beat)
        {
            // Drums fall at 0.0, 0.5, 1.0 and 1.5 s and hats 0.25 s after each, so the bar has
            // eight evenly spaced hits: kick, hat, snare, hat, twice over. HitsModeUsesTheHits
            // relies on that count and order.
            if (beat % 2 == 0)
                addKick (loop, 0.5 * beat);
            else
                addSnare (loop, 0.5 * beat, 0.7f, beat);

            addHat (loop, 0.25 + 0.5 * beat, 0.4f, 20 + beat);
        }

        return analysed (loop, 4);
    }

    // A silent loop whose length is an exact number of samples at 48 kHz, so slice starts can be
    // worked out by hand: 4 beats of 480 samples are 1920 samples, or 0.04 s.
    LoopData makeLoopOfBeats (int beats, int samplesPerBeat)
    {
        auto loop = makeSilentLoop ((double) (beats * samplesPerBeat) / 48000.0);
        return analysed (loop, beats);
    }

    // Checks the rules that hold for a map whatever the cut. The sizes are asserted before
    // anything is indexed, since a failed ASSERT leaves this function at once; it doesn't end the
    // calling test.
    void expectInvariants (const SliceMap& map, const LoopData& loop)
    {
        const auto n = map.getNumSlices();
        const auto numSamples = loop.audio.getNumSamples();

        ASSERT_GE (n, 1);
        ASSERT_LE (n, SliceMap::maxSlices);
        ASSERT_EQ (map.startSamples.size(), (size_t) n);
        ASSERT_EQ (map.lengths.size(), (size_t) n);
        ASSERT_EQ (map.kinds.size(), (size_t) n);
        ASSERT_EQ (map.levels.size(), (size_t) n);
        ASSERT_EQ (map.lowShares.size(), (size_t) n);
        ASSERT_EQ (map.highShares.size(), (size_t) n);
        // One entry more than there are slices: the sub-hits of slice i run from firstSubHit[i] up
        // to, but not including, firstSubHit[i + 1], and the extra entry closes the last slice.
        ASSERT_EQ (map.firstSubHit.size(), (size_t) n + 1);
        ASSERT_EQ (map.subHitBeats.size(), map.subHitSamples.size());
        EXPECT_EQ (map.firstSubHit.back(), (int) map.subHitSamples.size());
        EXPECT_EQ (map.startBeats.front(), 0.0);
        EXPECT_EQ (map.startSamples.front(), 0);
        EXPECT_EQ (map.lengthBeats, (double) loop.beats);

        for (int i = 0; i < n; ++i)
        {
            SCOPED_TRACE (testing::Message() << "slice " << i);
            const auto start = map.startSamples[(size_t) i];
            const auto length = map.lengths[(size_t) i];
            EXPECT_GE (length, 1);

            // Slices lie end to end: each one stops on the sample where the next begins, so there
            // is no gap and no overlap.
            if (i + 1 < n)
            {
                EXPECT_EQ (start + length, map.startSamples[(size_t) i + 1]);
                EXPECT_LT (map.startBeats[(size_t) i], map.startBeats[(size_t) i + 1]);
            }
            else
            {
                // The last slice ends with the audio. An empty loop counts as one sample, and as
                // no slice is shorter than one sample, it can only have a single slice.
                EXPECT_EQ (start + length, std::max (1, numSamples));
            }

            EXPECT_GE (map.lowShares[(size_t) i], 0.0f);
            EXPECT_LE (map.lowShares[(size_t) i], 1.0f);
            EXPECT_GE (map.highShares[(size_t) i], 0.0f);
            EXPECT_LE (map.highShares[(size_t) i], 1.0f);
            // Only an upper limit, because 0 is a valid kind too: a grid slice with no hit near
            // its start has it.
            EXPECT_LE (map.kinds[(size_t) i], HitKind::other);

            const auto first = map.firstSubHit[(size_t) i];
            const auto last = map.firstSubHit[(size_t) i + 1];
            // Each slice has at least one sub-hit, its own start, so the index first is valid in
            // the checks that follow.
            ASSERT_LT (first, last);
            EXPECT_EQ (map.subHitSamples[(size_t) first], start);
            EXPECT_EQ (map.subHitBeats[(size_t) first], map.startBeats[(size_t) i]);

            // Further sub-hits rise strictly in samples and in beats and stay inside their slice.
            for (auto k = first + 1; k < last; ++k)
            {
                EXPECT_GT (map.subHitSamples[(size_t) k], map.subHitSamples[(size_t) k - 1]);
                EXPECT_LT (map.subHitSamples[(size_t) k], start + length);
                EXPECT_GT (map.subHitBeats[(size_t) k], map.subHitBeats[(size_t) k - 1]);
                EXPECT_LT (map.subHitBeats[(size_t) k], map.sliceEndBeat (i));
            }
        }
    }
}

TEST (SliceMap, InvariantsForEveryCut)
{
    // A click every 40 ms over almost 8 seconds, about 195 in all, gives the hits cut far more
    // material than the drum bar does.
    auto clickTrain = makeSilentLoop (8.0);
    for (double t = 0.1; t < 7.9; t += 0.04)
        addClick (clickTrain, toSample (clickTrain, t));

    struct Case
    {
        const char* what;
        LoopData loop;
    };

    // The short loops press on the one-sample minimum: 4 beats in 10 samples can't hold 16
    // sixteenths of at least one sample each. 1001 samples don't divide by 3 beats, so starts on
    // that grid have to be rounded.
    Case cases[] = {
        { "drum bar", makeDrumBar() },
        { "dense clicks, 16 beats", analysed (clickTrain, 16) },
        { "silence", analysed (makeSilentLoop (1.0), 2) },
        { "130 beats", makeLoopOfBeats (130, 100) },
        { "3 beats of odd length", analysed (makeSilentLoop (1001.0 / 48000.0), 3) },
        { "shorter than its grid", analysed (makeSilentLoop (10.0 / 48000.0), 4) },
        { "no samples", analysed (makeSilentLoop (0.0), 4) },
        { "mono, 44.1 kHz", analysed (makeSilentLoop (1.3, 44100.0, 1), 4) },
    };

    // 50 is the neutral value that uses the stored hits; the two ends make the hits cut detect
    // again.
    constexpr float sensitivities[] = { 0.0f, 50.0f, 100.0f };

    for (auto& c : cases)
        for (const auto cut : allCuts)
            for (const auto sens : sensitivities)
            {
                SCOPED_TRACE (testing::Message() << c.what << ", cut " << cut << ", sens " << sens);
                const auto map = buildSliceMap (c.loop, cut, sens, 42);
                ASSERT_NE (map, nullptr);
                // The version is the caller's number, handed through unchanged.
                EXPECT_EQ (map->version, 42);
                expectInvariants (*map, c.loop);
            }
}

TEST (SliceMap, GridSliceCounts)
{
    struct Case
    {
        int beats;
        int cut;
        int expectedSlices;
        double expectedUnitBeats;
    };

    // A unit doubles until the grid has no more than 256 slices. 128 beats in sixteenths would be
    // 512 slices, so the unit grows to 0.5 and gives 256. 130 beats would still be 260 at 0.5, so
    // the unit becomes 1.0 and gives 130. The cut value 9 acts like a quarter.
    const Case cases[] = {
        { 4, CutMode::sixteenth, 16, 0.25 },
        { 4, CutMode::eighth, 8, 0.5 },
        { 4, CutMode::quarter, 4, 1.0 },
        { 4, 9, 4, 1.0 },
        { 64, CutMode::sixteenth, 256, 0.25 },
        { 128, CutMode::sixteenth, 256, 0.5 },
        { 130, CutMode::sixteenth, 130, 1.0 },
        { 3, CutMode::quarter, 3, 1.0 },
        { 1, CutMode::quarter, 1, 1.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.beats << " beats, cut " << c.cut);
        const auto loop = makeLoopOfBeats (c.beats, 480);
        const auto map = buildSliceMap (loop, c.cut, 50.0f, 1);

        ASSERT_EQ (map->getNumSlices(), c.expectedSlices);

        for (int i = 0; i < c.expectedSlices; ++i)
        {
            EXPECT_DOUBLE_EQ (map->startBeats[(size_t) i], i * c.expectedUnitBeats);
            // With 480 samples per beat even a sixteenth is a whole 120 samples: slice 3 starts at
            // 0.75 beats, sample 360.
            EXPECT_EQ (map->startSamples[(size_t) i], (int) std::lround (i * c.expectedUnitBeats * 480.0));
        }
    }
}

TEST (SliceMap, HitsModeUsesTheHits)
{
    const auto bar = makeDrumBar();
    ASSERT_EQ (bar.hits.size(), 8u);

    const auto map = buildSliceMap (bar, CutMode::hits, 50.0f, 3);
    ASSERT_EQ (map->getNumSlices(), 8);
    EXPECT_EQ (map->startSamples, bar.hits);
    EXPECT_EQ (map->kinds, bar.hitKinds);
    // Kinds in time order: 1 is the kick, 3 the hat and 2 the snare.
    EXPECT_EQ (map->kinds, (std::vector<std::uint8_t> { 1, 3, 2, 3, 1, 3, 2, 3 }));

    // On the grid a slice takes the kind of a hit just before or after its start, or none.
    const auto grid = buildSliceMap (bar, CutMode::sixteenth, 50.0f, 3);
    ASSERT_EQ (grid->getNumSlices(), 16);
    EXPECT_EQ (grid->kinds[0], HitKind::kick);
    // Slice 1 starts at 0.125 s, halfway between the kick at 0 and the hat at 0.25 s, too far from
    // both to take a kind.
    EXPECT_EQ (grid->kinds[1], 0);
    EXPECT_EQ (grid->kinds[2], HitKind::hat);
    EXPECT_EQ (grid->kinds[4], HitKind::snare);

    // One slice over the whole loop when it has only the hit at 0.
    const auto silent = analysed (makeSilentLoop (1.0), 4);
    const auto single = buildSliceMap (silent, CutMode::hits, 50.0f, 0);
    ASSERT_EQ (single->getNumSlices(), 1);
    EXPECT_EQ (single->lengths[0], 48000);
    EXPECT_EQ (single->kinds[0], HitKind::other);
}

TEST (SliceMap, StoredHitsServeOnlyTheNeutralSensitivity)
{
    auto loop = makeDrumBar();

    // Stand-in hits that detection would never find show which list the map was cut from.
    loop.hits = { 0, 1000, 30000 };
    // Replaced together with the hits, to keep one kind for each hit.
    loop.hitKinds = { 4, 2, 3 };

    EXPECT_EQ (buildSliceMap (loop, CutMode::hits, 50.0f, 0)->startSamples, loop.hits);
    // The neutral value has a small tolerance: 0.009 away still uses the stored hits, 0.02 away
    // runs detectHits.
    EXPECT_EQ (buildSliceMap (loop, CutMode::hits, 50.009f, 0)->startSamples, loop.hits);
    EXPECT_EQ (buildSliceMap (loop, CutMode::hits, 50.02f, 0)->startSamples, detectHits (loop, 50.02f));
    EXPECT_EQ (buildSliceMap (loop, CutMode::hits, 0.0f, 0)->startSamples, detectHits (loop, 0.0f));
}

TEST (SliceMap, SubHitsMoreThanFiveMillisecondsApart)
{
    // One quarter-note slice of 12000 samples at 48 kHz (5 ms = 240 samples).
    auto loop = makeSilentLoop (1.0);
    loop.beats = 4;
    // Set by hand after the beats, without analysed, which would replace these hits with detected
    // ones. In order they are 12192, 24288, 24488, 25000, 35700 and 35800 after the first at 0.
    loop.hits = { 0, 12000 + 192, 24000 + 288, 24000 + 288 + 200, 24000 + 1000, 36000 - 300, 36000 - 200 };
    loop.hitKinds = std::vector<std::uint8_t> (loop.hits.size(), HitKind::other);

    // The copy lives only until this statement ends, while the map is read after it.
    const auto map = buildSliceMap (*std::make_shared<LoopData> (loop), CutMode::quarter, 50.0f, 0);
    ASSERT_EQ (map->getNumSlices(), 4);
    expectInvariants (*map, loop);

    // 4 ms after a start: no sub-hit; 6 ms: one; a hit 200 samples after a sub-hit: none;
    // 300 samples before the slice's end: one; 200 samples before it: none.
    EXPECT_EQ (map->subHitSamples, (std::vector<int> { 0, 12000, 24000, 24288, 25000, 35700, 36000 }));
    // Slice 2 owns entries 2 to 5: its start at 24000, then 24288, 25000 and 35700. The other
    // slices have just their start.
    EXPECT_EQ (map->firstSubHit, (std::vector<int> { 0, 1, 2, 6, 7 }));
    EXPECT_DOUBLE_EQ (map->subHitBeats[3], 2.0 + 288.0 / 12000.0);
}

TEST (SliceMap, LevelsAndBandShares)
{
    auto loop = makeSilentLoop (1.0, 48000.0, 1);
    // Each tone fills exactly one of the two quarter slices of 24000 samples, so neither leaks
    // into the other's figures.
    addTone (loop, 50.0, 0.5f, 0, 24000);
    addTone (loop, 8000.0, 0.5f, 24000, 48000);
    loop.beats = 2;
    loop.hits = { 0 };
    loop.hitKinds = { HitKind::other };

    const auto map = buildSliceMap (loop, CutMode::quarter, 50.0f, 0);
    ASSERT_EQ (map->getNumSlices(), 2);

    // The level is an RMS value: a sine with a peak of 0.5 has 0.5 / sqrt (2), about 0.354.
    EXPECT_NEAR (map->levels[0], 0.5f / std::sqrt (2.0f), 0.01f);
    EXPECT_GT (map->lowShares[0], 0.6f);
    EXPECT_LT (map->highShares[0], 0.01f);

    EXPECT_NEAR (map->levels[1], 0.5f / std::sqrt (2.0f), 0.01f);
    EXPECT_LT (map->lowShares[1], 0.01f);
    EXPECT_GT (map->highShares[1], 0.7f);

    // Silence has no level and no shares.
    const auto silent = buildSliceMap (analysed (makeSilentLoop (1.0), 4), CutMode::quarter, 50.0f, 0);
    // Exactly 0, which also rules out a NaN from dividing by no energy.
    EXPECT_EQ (silent->levels[2], 0.0f);
    EXPECT_EQ (silent->lowShares[2], 0.0f);
}

TEST (SliceMap, SliceLookup)
{
    const auto map = buildSliceMap (makeLoopOfBeats (4, 480), CutMode::eighth, 50.0f, 0);

    struct Case
    {
        double beat;
        int expected;
    };

    // A start belongs to its own slice, so 0.5 is already slice 1. Beats outside the loop go to
    // the nearest end and don't wrap: 17.0 gives slice 7, where wrapping to beat 1.0 would give
    // slice 2.
    const Case cases[] = {
        { -3.0, 0 }, { 0.0, 0 }, { 0.49, 0 }, { 0.5, 1 }, { 1.75, 3 }, { 3.5, 7 }, { 3.99, 7 }, { 17.0, 7 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.beat);
        EXPECT_EQ (map->sliceIndexAt (c.beat), c.expected);
    }

    EXPECT_DOUBLE_EQ (map->sliceEndBeat (0), 0.5);
    // The last slice has no next start, so it ends at the loop's length.
    EXPECT_DOUBLE_EQ (map->sliceEndBeat (7), 4.0);
}

TEST (SliceMap, GridBeats)
{
    struct Case
    {
        double lengthBeats;
        int slices;
        double expected;
    };

    // The mean slice length goes to the nearest power of two by ratio, within 0.125 to 1.0. The
    // turning point between 0.5 and 1.0 is about 0.707: 4 / 6 = 0.667 gives 0.5 and 8 / 11 = 0.727
    // gives 1.0, though 0.727 is nearer to 0.5 by difference. With no slices the answer is 0.25.
    const Case cases[] = {
        { 4.0, 16, 0.25 }, { 4.0, 5, 1.0 }, { 4.0, 64, 0.125 }, { 4.0, 0, 0.25 },
        { 4.0, 1, 1.0 }, { 4.0, 6, 0.5 }, { 8.0, 13, 0.5 }, { 8.0, 11, 1.0 }, { 0.0, 4, 0.125 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.lengthBeats << " beats in " << c.slices << " slices");
        SliceMap map;
        map.lengthBeats = c.lengthBeats;
        // Only the number of starts matters here; their values stay 0.
        map.startBeats.resize ((size_t) c.slices);
        EXPECT_DOUBLE_EQ (gridBeats (map), c.expected);
    }

    EXPECT_TRUE (isPowerOfTwoBeats (0.125));
    // Values within about 0.0001 of a power pass; 2.0002 is too far off. 8.0 is refused although
    // it is a power of two, because it lies above the accepted range.
    EXPECT_TRUE (isPowerOfTwoBeats (4.00009));
    EXPECT_TRUE (isPowerOfTwoBeats (0.99995));
    EXPECT_FALSE (isPowerOfTwoBeats (8.0));
    EXPECT_FALSE (isPowerOfTwoBeats (0.75));
    EXPECT_FALSE (isPowerOfTwoBeats (2.0002));
}
