#include "engine/HitDetection.h"

#include "LoopFixtures.h"

#include <gtest/gtest.h>

using namespace LoopFixtures;

namespace
{
    /** Clicks at a fixed spacing from a start time, over the whole loop. */
    LoopData makeClickTrain (double seconds, double firstSeconds, double spacingSeconds)
    {
        auto loop = makeSilentLoop (seconds);

        for (auto t = firstSeconds; t < seconds - 0.01; t += spacingSeconds)
            addClick (loop, toSample (loop, t));

        return loop;
    }

    void expectStrictlyAscendingFromZero (const std::vector<int>& hits, int numSamples)
    {
        ASSERT_FALSE (hits.empty());
        EXPECT_EQ (hits.front(), 0);
        EXPECT_LE ((int) hits.size(), maxLoopHits);

        for (size_t i = 1; i < hits.size(); ++i)
        {
            EXPECT_GT (hits[i], hits[i - 1]);
            EXPECT_LT (hits[i], numSamples);
        }
    }
}

TEST (HitDetection, ClickOnsetLandsOneMillisecondBeforeItsAttack)
{
    auto loop = makeSilentLoop (1.0);
    addClick (loop, 24000);

    // The attack is the click's first sample (the first above a fifth of its peak); 1 ms is 48 samples.
    EXPECT_EQ (detectHits (loop, 50.0f), (std::vector<int> { 0, 23952 }));

    // Mono mix: the same click on one channel of two is found at the same place.
    auto oneSided = makeSilentLoop (1.0);
    oneSided.audio.setSample (1, 24000, 1.0f);
    EXPECT_EQ (detectHits (oneSided, 50.0f), (std::vector<int> { 0, 23952 }));
}

TEST (HitDetection, OnsetsBeforeThirtyMillisecondsAreDropped)
{
    struct Case
    {
        const char* what;
        double clickSeconds;
        std::vector<int> expected;
    };

    const Case cases[] = {
        { "transient at the very start", 0.0, { 0 } },
        { "onset at 19 ms", 0.02, { 0 } },
        { "onset at 39 ms", 0.04, { 0, 1872 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto loop = makeSilentLoop (0.5);
        addClick (loop, toSample (loop, c.clickSeconds));
        EXPECT_EQ (detectHits (loop, 50.0f), c.expected);
    }
}

TEST (HitDetection, TooLittleAudioGivesTheSingleHitZero)
{
    struct Case
    {
        const char* what;
        LoopData loop;
        bool addsClick;
    };

    Case cases[] = {
        { "no samples", makeSilentLoop (0.0), true },
        { "63 samples", makeSilentLoop (63.0 / 48000.0), true },
        { "fewer than four frames", makeSilentLoop (700.0 / 48000.0), true },
        { "no channels", makeSilentLoop (1.0, 48000.0, 0), true },
        { "silence", makeSilentLoop (2.0), false },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        if (c.addsClick)
            addClick (c.loop, c.loop.audio.getNumSamples() / 2);

        EXPECT_EQ (detectHits (c.loop, 100.0f), (std::vector<int> { 0 }));
    }

    // Nothing sounds at the silent loop's single hit, so it is of no kind.
    EXPECT_EQ (classifyHits (cases[4].loop, { 0 }), (std::vector<std::uint8_t> { HitKind::other }));
    EXPECT_EQ (classifyHits (cases[3].loop, { 0 }), (std::vector<std::uint8_t> { HitKind::other }));
}

TEST (HitDetection, SensitivitySetsTheSpacing)
{
    // Two clicks 80 ms apart: about 100 ms of spacing at SENS 0 merges them, 35 ms at SENS 100 doesn't.
    auto pair = makeSilentLoop (1.0);
    addClick (pair, 12000);
    addClick (pair, 12000 + 3840);

    EXPECT_EQ (detectHits (pair, 0.0f).size(), 2u);
    EXPECT_EQ (detectHits (pair, 50.0f).size(), 3u);
    EXPECT_EQ (detectHits (pair, 100.0f).size(), 3u);

    // A dense train of clicks every 40 ms: each step of SENS lets more of them through.
    const auto dense = makeClickTrain (2.0, 0.1, 0.04);
    const auto strict = detectHits (dense, 0.0f);
    const auto neutral = detectHits (dense, 50.0f);
    const auto eager = detectHits (dense, 100.0f);

    EXPECT_LT (strict.size(), neutral.size());
    EXPECT_LT (neutral.size(), eager.size());
    EXPECT_EQ (eager.size(), 1u + 48u);

    // Values outside 0..100 are limited.
    EXPECT_EQ (detectHits (dense, 250.0f), eager);
    EXPECT_EQ (detectHits (dense, -40.0f), strict);
}

TEST (HitDetection, AtMost256HitsStrictlyAscending)
{
    const auto loop = makeClickTrain (12.0, 0.1, 0.04);
    const auto hits = detectHits (loop, 100.0f);

    EXPECT_EQ ((int) hits.size(), maxLoopHits);
    expectStrictlyAscendingFromZero (hits, loop.audio.getNumSamples());

    // Later detections never go back on the first ones.
    const auto shorter = detectHits (makeClickTrain (6.0, 0.1, 0.04), 100.0f);
    EXPECT_TRUE (std::equal (shorter.begin(), shorter.end(), hits.begin()));
}

TEST (HitDetection, KindsOfKickSnareAndHat)
{
    auto loop = makeSilentLoop (1.5);
    addKick (loop, 0.2);
    addSnare (loop, 0.6);
    addHat (loop, 1.0);

    updateHits (loop);
    ASSERT_EQ (loop.hits.size(), 4u);
    EXPECT_NEAR (loop.hits[1], 9600, 96);
    EXPECT_NEAR (loop.hits[2], 28800, 96);
    EXPECT_NEAR (loop.hits[3], 48000, 96);

    updateHitKinds (loop);
    const std::vector<std::uint8_t> expected { HitKind::other, HitKind::kick, HitKind::snare, HitKind::hat };
    EXPECT_EQ (loop.hitKinds, expected);
}

TEST (HitDetection, SustainedSoundIsNoKick)
{
    // A low tone that carries on past its hit is a bass note, not a kick.
    auto loop = makeSilentLoop (1.5);
    addTone (loop, 55.0, 0.8f, toSample (loop, 0.5), toSample (loop, 1.5));
    addKick (loop, 0.1);
    updateHits (loop);
    updateHitKinds (loop);

    ASSERT_EQ (loop.hits.size(), 3u);
    EXPECT_EQ (loop.hitKinds[1], HitKind::kick);
    EXPECT_EQ (loop.hitKinds[2], HitKind::other);
}

TEST (LoopClassification, VerdictRule)
{
    struct Case
    {
        int kicks, snares;
        float dynamics, tonal;
        int expected;
    };

    const Case cases[] = {
        { 1, 1, 0.2f, 0.9f, 0 },
        { 1, 1, 0.5f, 0.0f, 1 },
        { 4, 0, 0.5f, 0.6f, 0 },
        { 4, 0, 0.5f, 0.75f, 1 },
        { 3, 5, 0.5f, 0.1f, 1 },
        { 2, 0, 0.34f, 0.9f, 0 },
        { 1, 0, 0.1f, 0.0f, 1 },
        { 0, 8, 0.1f, 0.0f, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.kicks << " kicks, " << c.snares << " snares, dynamics "
                                         << c.dynamics << ", tonal " << c.tonal);
        EXPECT_EQ (percussionVerdict (c.kicks, c.snares, c.dynamics, c.tonal), c.expected);
    }
}

TEST (LoopClassification, TooShortOrSilent)
{
    auto shortLoop = makeSilentLoop (2000.0 / 48000.0);
    addKick (shortLoop, 0.001);
    const auto tooShort = classifyLoop (shortLoop);
    EXPECT_EQ (tooShort.tonal, 0.0f);
    EXPECT_EQ (tooShort.dynamics, 0.0f);
    EXPECT_EQ (tooShort.hits + tooShort.kicks + tooShort.snares + tooShort.hats + tooShort.percussion, 0);

    const auto silent = classifyLoop (makeSilentLoop (1.0));
    EXPECT_EQ (silent.hits, 1);
    EXPECT_EQ (silent.tonal, 0.0f);
    EXPECT_EQ (silent.dynamics, 0.0f);
    EXPECT_EQ (silent.kicks + silent.snares + silent.hats, 0);
    EXPECT_EQ (silent.percussion, 1);
}

TEST (LoopClassification, DrumLoopAgainstTone)
{
    auto drums = makeSilentLoop (2.0);

    for (int beat = 0; beat < 4; ++beat)
    {
        if (beat % 2 == 0)
            addKick (drums, 0.1 + 0.5 * beat);
        else
            addSnare (drums, 0.1 + 0.5 * beat, 0.7f, beat);

        addHat (drums, 0.35 + 0.5 * beat, 0.4f, 20 + beat);
    }

    const auto drumClass = classifyLoop (drums);
    EXPECT_EQ (drumClass.hits, 9);
    EXPECT_EQ (drumClass.kicks, 2);
    EXPECT_EQ (drumClass.snares, 2);
    EXPECT_EQ (drumClass.hats, 4);
    EXPECT_LT (drumClass.dynamics, 0.35f);
    EXPECT_EQ (drumClass.percussion, 0);

    // A steady pitched tone: self-similar at its period and as loud at the median as at the top.
    auto tone = makeSilentLoop (2.0, 44100.0, 1);
    addTone (tone, 220.0, 0.5f);
    const auto toneClass = classifyLoop (tone);
    EXPECT_GT (toneClass.tonal, 0.95f);
    EXPECT_GT (toneClass.dynamics, 0.95f);
    EXPECT_EQ (toneClass.percussion, 1);

    // Noise has no pitch.
    auto noise = makeSilentLoop (2.0);
    juce::Random random (5);
    for (int k = 0; k < noise.audio.getNumSamples(); ++k)
        addAt (noise, k, 0.5f * (2.0f * random.nextFloat() - 1.0f));
    EXPECT_LT (classifyLoop (noise).tonal, 0.5f);
}

TEST (LoopClassification, VeryLowClaimedRateStillFinishes)
{
    // At 40 Hz the tonal window is one sample long; a hop of half of it would never move on.
    auto loop = makeSilentLoop (4096.0 / 40.0, 40.0, 2);
    juce::Random random (9);
    for (int k = 0; k < loop.audio.getNumSamples(); ++k)
        addAt (loop, k, 2.0f * random.nextFloat() - 1.0f);

    const auto verdict = classifyLoop (loop);
    EXPECT_GT (verdict.dynamics, 0.0f);
    EXPECT_GE (verdict.hits, 1);
}
