#include "PatternPlayerFixtures.h"

#include "engine/Resampler.h"

#include <gtest/gtest.h>

using namespace PlayerFixtures;

namespace
{
using Buffer = juce::AudioBuffer<float>;

float loopSample (const LoopData& loop, int channel, int index)
{
    const int length = loop.audio.getNumSamples();
    return loop.audio.getSample (channel, ((index % length) + length) % length);
}

/** Checks that both channels of out over [from, to) equal a function of the sample index. */
void expectBoth (const Buffer& out, int from, int to, float tolerance, const std::function<float (int, int)>& expected)
{
    for (int channel = 0; channel < 2; ++channel)
    {
        SCOPED_TRACE ("channel " + juce::String (channel));
        EXPECT_LE (maxDifference (out, channel, from, to, [&] (int k)
                                  { return expected (channel, k); }),
                   tolerance);
    }
}

int firstAbove (const Buffer& out, int channel, int from, float threshold)
{
    for (int k = from; k < out.getNumSamples(); ++k)
        if (std::abs (out.getSample (channel, k)) > threshold)
            return k;

    return -1;
}

//==============================================================================
TEST (PatternPlayerRender, IdentityPatternFollowsTheLoopOverSeveralPasses)
{
    struct Case
    {
        const char* name;
        int beats;
        int perBeat; // loop samples per beat, at the player's rate
        int slices;
        bool subHits; // extra sub-hits half way into each slice, to be played through without a fade
    };

    const Case cases[] = {
        { "exact binary tempo, 1/8 slices", 4, samplesPerBeat, 8, true },
        { "120 BPM, 1/16 slices", 2, 24000, 8, false },
        { "120 BPM, uneven slices", 3, 24000, 7, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto loop = makeNoiseLoop (c.beats, c.perBeat);
        const int length = loop.audio.getNumSamples();
        std::vector<int> hits;

        for (int i = 0; i < c.slices; ++i)
            hits.push_back ((int) std::lround ((i + 0.5) * length / c.slices));

        const auto map = makeGridMap (loop, c.slices, c.subHits ? hits : std::vector<int> {});
        PatternPlayer player;
        preparePlayer (player, map);

        const int total = 3 * length + length / 2;
        const auto out = render (player, loop, map, total, 128, 0.0, 1.0 / c.perBeat);

        // After the first fade-in, every sample is the loop's own, across joins and wraps.
        expectBoth (out, player.getShortFadeSamples(), total, 1.0e-4f,
                    [&] (int channel, int k)
                    { return loopSample (loop, channel, k); });
    }
}

TEST (PatternPlayerRender, ReorderedStepFadesInShortOverTheLongFadeOut)
{
    // Step 1 plays slice 5. Rendered once with slice 5 silent (only the outgoing voice is heard)
    // and once with everything else silent (only the incoming one).
    const int sliceSamples = samplesPerBeat / 4;
    const int join = sliceSamples;
    const auto outgoingOnly = makeLevelLoop (4, { { 0, 5 * sliceSamples, 1.0f }, { 6 * sliceSamples, 16 * sliceSamples, 1.0f } });
    const auto incomingOnly = makeLevelLoop (4, { { 5 * sliceSamples, 6 * sliceSamples, 1.0f } });
    const auto map = makeGridMap (outgoingOnly, 16);

    PatternPlayer player;
    preparePlayer (player, map);
    const auto longFade = player.getLongFadeSamples();
    const auto shortFade = player.getShortFadeSamples();

    player.setOrder (1, 5);
    const auto outgoing = render (player, outgoingOnly, map, 2 * sliceSamples);
    player.resetVoices();
    const auto incoming = render (player, incomingOnly, map, 2 * sliceSamples);

    // The level read at each sample is the one before that sample's fade step.
    expectBoth (outgoing, join, join + longFade + 100, 1.0e-5f, [&] (int, int k)
                { return (float) std::max (0.0, 1.0 - (double) (k - join) / longFade); });
    expectBoth (incoming, join, join + shortFade + 100, 1.0e-5f, [&] (int, int k)
                { return (float) std::min (1.0, (double) (k - join) / shortFade); });
    EXPECT_EQ (peak (incoming, 0, 0, join), 0.0f);
}

//==============================================================================
struct EffectCase
{
    const char* name;
    StepWord word;
    double swing;
    std::function<void (const Buffer&, const LoopData&)> check;
};

// Step 3 of eight half-beat slices over a 4-beat loop: where the effects are heard.
constexpr int effectSliceSamples = samplesPerBeat / 2;
constexpr int effectStep = 3;
constexpr int stepStart = effectStep * effectSliceSamples;
constexpr int sliceEnd = stepStart + effectSliceSamples;
constexpr int margin = 200; // clear of every fade

StereoSample readAt (const LoopData& loop, double position, double speed)
{
    return readSample (loop.audio, position, speed);
}

float channelOf (StereoSample s, int channel) { return channel == 0 ? s.left : s.right; }

/** Expects out[from + j] = loop[source + direction * j] for j in [0, count). */
void expectCopy (const Buffer& out, const LoopData& loop, int from, int count, int source, int direction, float gain = 1.0f)
{
    expectBoth (out, from, from + count, 1.0e-5f, [&] (int channel, int k)
                { return gain * loopSample (loop, channel, source + direction * (k - from)); });
}

const std::vector<EffectCase>& effectCases()
{
    static const std::vector<EffectCase> cases = {
        { "reverse", StepBits::reverse, 0.5, [] (const Buffer& out, const LoopData& loop)
          {
              // Reading backwards from the slice's end, reaching its start as the step ends.
              expectCopy (out, loop, stepStart + margin, effectSliceSamples - 2 * margin, sliceEnd - margin, -1);
          } },
        { "pitch +12", packStepWord (0, 12, 0, 0, 0, 0, 0, 0, 0), 0.5, [] (const Buffer& out, const LoopData& loop)
          {
              // Twice as fast: the slice is over half way through the step, then silence.
              const int half = effectSliceSamples / 2;
              expectBoth (out, stepStart + margin, stepStart + half - margin, 1.0e-5f, [&] (int channel, int k)
                          { return channelOf (readAt (loop, stepStart + 2.0 * (k - stepStart), 2.0), channel); });
              EXPECT_EQ (peak (out, 0, stepStart + half, sliceEnd), 0.0f);
          } },
        { "pan +7", packStepWord (0, 0, 7, 0, 0, 0, 0, 0, 0), 0.5, [] (const Buffer& out, const LoopData& loop)
          {
              const int from = stepStart + margin, to = sliceEnd - margin;
              EXPECT_LE (maxDifference (out, 0, from, to, [&] (int k)
                                        { return 0.19509f * loopSample (loop, 0, k); }),
                         1.0e-5f);
              EXPECT_LE (maxDifference (out, 1, from, to, [&] (int k)
                                        { return loopSample (loop, 1, k); }),
                         1.0e-6f);
          } },
        { "volume step 2", packStepWord (0, 0, 0, 0, 0, 0, 2, 0, 0), 0.5, [] (const Buffer& out, const LoopData& loop)
          {
              expectCopy (out, loop, stepStart + margin, effectSliceSamples - 2 * margin, stepStart + margin, 1, 0.5f);
          } },
        { "silence", StepBits::silentStep, 0.5, [] (const Buffer& out, const LoopData&)
          {
              EXPECT_EQ (peak (out, 0, stepStart + margin, sliceEnd), 0.0f);
              EXPECT_EQ (peak (out, 1, stepStart + margin, sliceEnd), 0.0f);
          } },
        { "stutter 1", packStepWord (0, 0, 0, 0, 0, 1, 0, 0, 0), 0.5, [] (const Buffer& out, const LoopData& loop)
          {
              // Two starts a quarter beat apart; the second plays on to the step's end.
              const int repeat = effectSliceSamples / 2;
              expectCopy (out, loop, stepStart + margin, repeat - 2 * margin, stepStart + margin, 1);
              expectCopy (out, loop, stepStart + repeat + margin, repeat - 2 * margin, stepStart + margin, 1);
          } },
        { "stutter 2", packStepWord (0, 0, 0, 0, 0, 2, 0, 0, 0), 0.5, [] (const Buffer& out, const LoopData& loop)
          {
              const int repeat = effectSliceSamples / 4;

              for (int r = 0; r < 4; ++r)
              {
                  SCOPED_TRACE ("repeat " + juce::String (r));
                  expectCopy (out, loop, stepStart + r * repeat + margin, repeat - 2 * margin, stepStart + margin, 1);
              }
          } },
        { "reversed stutter 2", StepBits::reverse | packStepWord (0, 0, 0, 0, 0, 2, 0, 0, 0), 0.5, [] (const Buffer& out, const LoopData& loop)
          {
              // Every repeat plays its own eighth beat backwards, from the same place.
              const int repeat = effectSliceSamples / 4;

              for (int r = 0; r < 4; ++r)
              {
                  SCOPED_TRACE ("repeat " + juce::String (r));
                  expectCopy (out, loop, stepStart + r * repeat + margin, repeat - 2 * margin, stepStart + repeat - margin, -1);
              }
          } },
        { "reverse at +12 waits", StepBits::reverse | packStepWord (0, 12, 0, 0, 0, 0, 0, 0, 0), 0.5, [] (const Buffer& out, const LoopData& loop)
          {
              // Twice as fast backwards, the slice fills only the second half of the step.
              const int half = effectSliceSamples / 2;
              EXPECT_EQ (peak (out, 0, stepStart + margin, stepStart + half), 0.0f);
              expectBoth (out, stepStart + half + margin, sliceEnd - margin, 1.0e-5f, [&] (int channel, int k)
                          { return channelOf (readAt (loop, sliceEnd - 2.0 * (k - stepStart - half), -2.0), channel); });
          } },
        { "swing 0.6", 0, 0.6, [] (const Buffer& out, const LoopData& loop)
          {
              // Eighths swung in pairs of half beats: step 3 (straight 1.5 beats) starts at 1.6 beats
              // of song time. Step 2 fades out by its slice's end instead of running on.
              const int swungStart = (int) std::ceil (1.6 * samplesPerBeat);
              EXPECT_EQ (peak (out, 0, stepStart, swungStart), 0.0f);
              const int onset = firstAbove (out, 0, stepStart, 0.0f);
              EXPECT_GE (onset, swungStart);
              EXPECT_LE (onset, swungStart + 1);
              expectCopy (out, loop, 0 + margin, effectSliceSamples - 2 * margin, margin, 1);
          } },
    };

    return cases;
}

TEST (PatternPlayerRender, StepEffectsSoundAsTheWordSays)
{
    const auto loop = makeNoiseLoop (4);
    const auto map = makeGridMap (loop, 8);

    for (const auto& c : effectCases())
    {
        SCOPED_TRACE (c.name);
        PatternPlayer player;
        preparePlayer (player, map);
        player.setStepWord (effectStep, c.word);
        player.setSwing (c.swing);
        player.setSwingUnit (0.5);

        const auto out = render (player, loop, map, loop.audio.getNumSamples());
        ASSERT_TRUE (allFinite (out));
        c.check (out, loop);

        // The step before is untouched by the effect (swing aside).
        if (c.swing == 0.5)
            expectCopy (out, loop, 2 * effectSliceSamples + margin, effectSliceSamples - 2 * margin,
                        2 * effectSliceSamples + margin, 1);
    }
}

TEST (PatternPlayerRender, FilterAndSlicePitchEditsReachTheVoice)
{
    const auto loop = makeNoiseLoop (4);
    const auto map = makeGridMap (loop, 8);
    PatternPlayer player;
    preparePlayer (player, map);

    // A low-pass at 450 Hz leaves little of white noise.
    player.setStepWord (effectStep, packStepWord (0, 0, 0, 1, 3, 0, 0, 0, 0));
    auto out = render (player, loop, map, loop.audio.getNumSamples());
    const auto rms = [] (const Buffer& b, int channel, int from, int to)
    { return b.getRMSLevel (channel, from, to - from); };
    EXPECT_LT (rms (out, 0, stepStart + margin, sliceEnd - margin), 0.3f * rms (out, 0, margin, stepStart - margin));

    // The slice's pitch edit and the transpose add up with the word's pitch: +5 +7 = +12.
    player.resetVoices();
    player.setStepWord (effectStep, packStepWord (0, 5, 0, 0, 0, 0, 0, 0, 0));
    player.setSlicePitch (effectStep, 3);
    player.setTranspose (4.0f);
    out = render (player, loop, map, loop.audio.getNumSamples());
    expectBoth (out, stepStart + margin, stepStart + effectSliceSamples / 2 - margin, 1.0e-5f, [&] (int channel, int k)
                { return channelOf (readAt (loop, stepStart + 2.0 * (k - stepStart), 2.0), channel); });
}

//==============================================================================
/** Every step reordered, with effects, sends and rests. */
void makeBusyPattern (PatternPlayer& player, int steps)
{
    const StepWord words[] = {
        0,
        StepBits::reverse | StepBits::reverb,
        packStepWord (0, 7, -3, 0, 0, 0, 0, 0, 1),
        packStepWord (0, 0, 0, 2, 2, 1, 0, 1, 0),
        StepBits::restStep,
        packStepWord (1, -5, 5, 1, 1, 0, 1, 0, 1),
        packStepWord (0, 0, 0, 0, 0, 2, 0, 1, 1),
        StepBits::silentStep,
    };

    for (int i = 0; i < steps; ++i)
    {
        player.setOrder (i, (i * 7 + 3) % steps);
        player.setStepWord (i, words[i % 8]);
    }

    player.setSwing (0.56);
    player.setSwingUnit (0.25);
    player.getSendEffects().setAmount (0.7f);
}

TEST (PatternPlayerRender, OneCallAndSmallChunksGiveTheSameSound)
{
    const auto loop = makeNoiseLoop (4);
    const auto map = makeGridMap (loop, 16);
    const int total = 2 * loop.audio.getNumSamples() + 1000;

    PatternPlayer whole, chunked;

    for (auto* player : { &whole, &chunked })
    {
        preparePlayer (*player, map);
        makeBusyPattern (*player, 16);
    }

    const auto a = render (whole, loop, map, total, total, 0.37);
    const auto b = render (chunked, loop, map, total, 64, 0.37);

    ASSERT_TRUE (allFinite (a));
    EXPECT_GT (peak (a, 0, 0, total), 0.1f);

    for (int channel = 0; channel < 2; ++channel)
        EXPECT_LE (maxDifference (a, channel, 0, total, [&] (int k)
                                  { return b.getSample (channel, k); }),
                   1.0e-5f);

    EXPECT_EQ (whole.getPublishedStep(), chunked.getPublishedStep());
    EXPECT_EQ (whole.getPublishedSlice(), chunked.getPublishedSlice());
    EXPECT_NEAR (whole.getPublishedPosition(), chunked.getPublishedPosition(), 1e-9);
}

TEST (PatternPlayerRender, VoicesRenderedInRunsMatchSampleBySample)
{
    // One sample per call leaves every voice a run of one sample: the plain per-sample order of
    // start delays, fades, releases, turns at the loop's ends, reads and filters. Without sends
    // nothing else depends on the block size, so one long call must give the same bits.
    const StepWord words[] = {
        0,
        StepBits::reverse,
        packStepWord (0, 7, -3, 0, 0, 0, 0, 0, 0),
        packStepWord (0, 0, 0, 2, 2, 1, 0, 0, 0),
        StepBits::restStep,
        packStepWord (1, -5, 5, 1, 1, 0, 1, 0, 0),
        packStepWord (0, 12, 0, 0, 0, 2, 0, 0, 0),
        packStepWord (0, 0, 4, 1, 3, 0, 2, 0, 0),
    };

    struct Case
    {
        double playerRate;
        double tempoFactor; // off the loop's tempo steps begin between samples; a binary factor keeps
                            // the song positions exact however the block is cut
    };

    const auto loop = makeNoiseLoop (4);
    const auto map = makeGridMap (loop, 16, { 5000, 41000, 70000 });

    for (const auto& c : { Case { sampleRate, 1.0 }, Case { sampleRate, 1.25 }, Case { 44100.0, 1.0 } })
    {
        SCOPED_TRACE ("rate " + juce::String (c.playerRate) + ", tempo x" + juce::String (c.tempoFactor));
        PatternPlayer runs, single;

        for (auto* player : { &runs, &single })
        {
            preparePlayer (*player, map, c.playerRate);

            for (int i = 0; i < 16; ++i)
            {
                player->setOrder (i, (i * 7 + 3) % 16);
                player->setStepWord (i, words[i % 8]);
            }

            player->setSwing (0.56);
            player->setSwingUnit (0.25);
        }

        const double bps = beatsPerSample * c.tempoFactor;
        const int total = 2 * loop.audio.getNumSamples() + 1000;
        const auto a = render (runs, loop, map, total, total, 0.375, bps);
        const auto b = render (single, loop, map, total, 1, 0.375, bps);

        ASSERT_GT (peak (a, 0, 0, total), 0.1f);

        for (int channel = 0; channel < 2; ++channel)
        {
            int differing = 0;

            for (int k = 0; k < total; ++k)
                differing += a.getSample (channel, k) != b.getSample (channel, k) ? 1 : 0;

            EXPECT_EQ (differing, 0) << "channel " << channel;
        }
    }
}

TEST (PatternPlayerRender, OutputChannelsBeyondTheFirstTwoAreLeftAlone)
{
    const auto loop = makeNoiseLoop (4);
    const auto map = makeGridMap (loop, 8);
    const int total = 4096;

    PatternPlayer stereoPlayer, monoPlayer, wide;
    Buffer stereo (2, total), mono (1, total), three (3, total);
    stereo.clear();
    mono.clear();
    three.clear();
    three.getWritePointer (2)[100] = 0.25f;

    for (auto* player : { &stereoPlayer, &monoPlayer, &wide })
    {
        preparePlayer (*player, map);
        makeBusyPattern (*player, 8);
    }

    stereoPlayer.renderPattern (stereo, 0, total, 0.0, beatsPerSample, loop, map);
    monoPlayer.renderPattern (mono, 0, total, 0.0, beatsPerSample, loop, map);
    wide.renderPattern (three, 0, total, 0.0, beatsPerSample, loop, map);

    EXPECT_LE (maxDifference (mono, 0, 0, total, [&] (int k)
                              { return stereo.getSample (0, k); }),
               0.0f);
    EXPECT_LE (maxDifference (three, 1, 0, total, [&] (int k)
                              { return stereo.getSample (1, k); }),
               0.0f);
    EXPECT_EQ (three.getSample (2, 100), 0.25f);
    EXPECT_EQ (three.getMagnitude (2, 0, total), 0.25f);
}

//==============================================================================
TEST (PatternPlayerRender, StepsWhoseSliceTheMapLacksPlayNothing)
{
    // Tables for 16 steps arrive while the map (and loop) still have 8 slices.
    const auto longLoop = makeNoiseLoop (4);
    const auto longMap = makeGridMap (longLoop, 16);
    const auto shortLoop = makeNoiseLoop (2, samplesPerBeat, sampleRate, 9);

    // The smaller map is the first half of a bigger one cut down, so a read past its slices
    // would find plausible numbers rather than fail by chance.
    auto shortMap = makeGridMap (longLoop, 16);
    shortMap.lengthBeats = 2.0;

    for (auto* v : { &shortMap.startSamples, &shortMap.lengths, &shortMap.subHitSamples })
        v->resize (8);

    for (auto* v : { &shortMap.startBeats, &shortMap.subHitBeats })
        v->resize (8);

    for (auto* v : { &shortMap.levels, &shortMap.lowShares, &shortMap.highShares })
        v->resize (8);

    shortMap.kinds.resize (8);
    shortMap.firstSubHit.resize (9);
    const int sliceSamples = samplesPerBeat / 4;

    PatternPlayer player;
    preparePlayer (player, longMap);
    player.setStepWord (14, StepBits::reverse);
    player.setStepWord (15, packStepWord (0, 12, 0, 0, 0, 2, 0, 0, 0));

    // Leave the player on step 15 of the bigger map, then play the smaller one.
    auto out = render (player, longLoop, longMap, 2048, 128, 3.9);
    ASSERT_TRUE (allFinite (out));
    ASSERT_EQ (player.getPublishedStep(), 15);

    for (int i = 0; i < 16; ++i)
        player.setStepWord (i, 0);

    // A plain step and a reversed step name slices the map lacks.
    player.setOrder (2, 12);
    player.setOrder (3, 5);
    player.setOrder (5, 13);
    player.setStepWord (5, StepBits::reverse);
    out = render (player, shortLoop, shortMap, shortLoop.audio.getNumSamples());

    ASSERT_TRUE (allFinite (out));
    EXPECT_EQ (peak (out, 0, 2 * sliceSamples + margin, 3 * sliceSamples), 0.0f);
    EXPECT_EQ (peak (out, 0, 5 * sliceSamples + margin, 6 * sliceSamples), 0.0f);
    expectCopy (out, shortLoop, 3 * sliceSamples + margin, sliceSamples - 2 * margin, 5 * sliceSamples + margin, 1);
    EXPECT_EQ (player.getPublishedStep(), 7);
    EXPECT_EQ (player.getPublishedSlice(), 7);
}

TEST (PatternPlayerRender, OneSlicePatternPlaysOnEveryPass)
{
    struct Case
    {
        const char* name;
        int beats;
        bool secondHit;
    };

    // A 1-beat loop at CUT 1/4, and a one-hit loop whose only slice holds a second sub-hit.
    for (const auto& c : { Case { "one beat", 1, false }, Case { "one hit", 2, true } })
    {
        SCOPED_TRACE (c.name);
        const auto loop = makeNoiseLoop (c.beats);
        const int length = loop.audio.getNumSamples();
        const auto map = makeGridMap (loop, 1, c.secondHit ? std::vector<int> { length / 3 } : std::vector<int> {});
        PatternPlayer player;
        preparePlayer (player, map);

        const auto out = render (player, loop, map, 4 * length + 500);
        expectBoth (out, player.getShortFadeSamples(), 4 * length + 500, 1.0e-5f,
                    [&] (int channel, int k)
                    { return loopSample (loop, channel, k); });
    }
}

TEST (PatternPlayerRender, EveryoneMutedOrNoStepsIsSilence)
{
    const auto loop = makeNoiseLoop (4);
    const auto map = makeGridMap (loop, 8);

    for (const int steps : { 8, 0 })
    {
        SCOPED_TRACE (steps);
        PatternPlayer player;
        preparePlayer (player, map);
        makeBusyPattern (player, 8);
        player.resetPattern (steps);

        // Plain steps followed by rests, and effect steps, all with nothing to play.
        const StepWord words[] = { 0, StepBits::restStep, StepBits::reverse, StepBits::restStep,
                                   0, StepBits::restStep, packStepWord (0, 0, 0, 0, 0, 1, 0, 0, 0), StepBits::restStep };

        for (int i = 0; i < 8; ++i)
        {
            player.setSliceMuted (i, true);
            player.setStepWord (i, words[i]);
        }

        const auto out = render (player, loop, map, loop.audio.getNumSamples());
        EXPECT_EQ (peak (out, 0, 0, out.getNumSamples()), 0.0f);
        EXPECT_EQ (player.getPublishedSlice(), -1);
        EXPECT_EQ (player.getPublishedPosition(), -1.0);
    }
}

TEST (PatternPlayerRender, PatternResetRestartsTheStepAtTheNextBlock)
{
    // A reversed step is reset to plain half way through: the rest of the step plays forwards.
    const auto loop = makeNoiseLoop (4);
    const auto map = makeGridMap (loop, 8);
    PatternPlayer player;
    preparePlayer (player, map);
    player.setStepWord (0, StepBits::reverse);

    const int half = effectSliceSamples / 2;
    const auto out = render (player, loop, map, effectSliceSamples, 128, 0.0, beatsPerSample, [&] (int start)
                             {
                                 if (start == half)
                                     player.resetPattern (8); });

    expectCopy (out, loop, margin, half - 2 * margin, effectSliceSamples - margin, -1);
    expectCopy (out, loop, half + margin, half - 2 * margin, half + margin, 1);
}

TEST (PatternPlayerRender, NoSlicesNoLoopOrNoTempoRendersAndPublishesNothing)
{
    const auto loop = makeNoiseLoop (4);
    const auto map = makeGridMap (loop, 8);
    PatternPlayer player;
    preparePlayer (player, map);

    Buffer out (2, 512);
    out.clear();
    player.renderPattern (out, 0, 256, 1.25, beatsPerSample, loop, map);
    const int step = player.getPublishedStep();
    ASSERT_EQ (step, 2);

    const LoopData emptyLoop;
    const SliceMap emptyMap;
    out.clear();
    player.renderPattern (out, 0, 512, 0.0, beatsPerSample, emptyLoop, map);
    player.renderPattern (out, 0, 512, 0.0, beatsPerSample, loop, emptyMap);
    player.renderPattern (out, 0, 512, 0.0, 0.0, loop, map);
    player.renderPattern (out, 0, 512, std::nan (""), beatsPerSample, loop, map);

    EXPECT_EQ (out.getMagnitude (0, 512), 0.0f);
    EXPECT_EQ (player.getPublishedStep(), step);
}

//==============================================================================
TEST (PatternPlayerRender, LastSubHitRingsThroughFollowingRests)
{
    // Slice 0 opens with a kick, slice 1 has no hit of its own; step 1 rests. Step 0 rings on
    // half a slice into slice 1's material and fades out by then; the rest of the rest is silent.
    const auto loop = makeNoiseLoop (4);
    const auto map = makeGridMap (loop, 8, {}, { 1, 0, 2, 0, 1, 0, 2, 0 });
    PatternPlayer player;
    preparePlayer (player, map);
    player.setStepWord (1, StepBits::restStep);

    const auto out = render (player, loop, map, 3 * effectSliceSamples);
    const int ringEnd = effectSliceSamples + effectSliceSamples / 2;

    expectCopy (out, loop, margin, ringEnd - 2 * margin, margin, 1);
    EXPECT_EQ (peak (out, 0, ringEnd, 2 * effectSliceSamples), 0.0f);
    EXPECT_GT (peak (out, 0, 2 * effectSliceSamples + margin, 3 * effectSliceSamples), 0.1f);

    // Without a rest after it, step 0 ends where step 1 starts playing its own slice.
    player.resetPattern (8);
    player.setOrder (1, 4);
    player.resetVoices();
    const auto plain = render (player, loop, map, 2 * effectSliceSamples);
    expectCopy (plain, loop, effectSliceSamples + margin, effectSliceSamples - 2 * margin, 4 * effectSliceSamples + margin, 1);
}

TEST (PatternPlayerRender, RestFadesTheSoundingVoiceOutByItsEnd)
{
    // The second start of a stutter step plays on to the step's end and would then fade out past
    // its material; a rest after it makes it fade out by its material's end instead.
    const auto loop = makeNoiseLoop (4);
    const auto map = makeGridMap (loop, 8);
    PatternPlayer player;
    preparePlayer (player, map);
    player.setStepWord (0, packStepWord (0, 0, 0, 0, 0, 1, 0, 0, 0));
    player.setStepWord (1, StepBits::restStep);

    const auto out = render (player, loop, map, 2 * effectSliceSamples);
    const int repeat = effectSliceSamples / 2;
    const int materialEnd = effectSliceSamples + repeat; // where the second start reaches the slice's end
    const int longFade = player.getLongFadeSamples();

    expectCopy (out, loop, effectSliceSamples, repeat - longFade, repeat, 1);
    EXPECT_NE (out.getSample (0, materialEnd - 1), 0.0f);
    EXPECT_EQ (peak (out, 0, materialEnd, 2 * effectSliceSamples), 0.0f);
}

TEST (PatternPlayerRender, SendTailRunsFiveSecondsAfterTheLastSend)
{
    // Only slice 0 holds sound; step 0 sends it to the reverb in the first pass only.
    const int sliceSamples = samplesPerBeat / 2;
    const auto loop = makeLevelLoop (4, { { 0, sliceSamples, 0.5f } });
    const auto map = makeGridMap (loop, 8);
    PatternPlayer player;
    preparePlayer (player, map);
    player.getSendEffects().setAmount (1.0f);
    player.setStepWord (0, StepBits::reverb | StepBits::delay);

    const int length = loop.audio.getNumSamples();
    const int tail = (int) (5.0 * sampleRate);
    const int total = sliceSamples + tail + 20000;
    const auto out = render (player, loop, map, total, 128, 0.0, beatsPerSample, [&] (int start)
                             {
                                 if (start == length)
                                     player.setStepWord (0, StepBits::silentStep); });

    // The last sample that sends is slice 0's last; the effects run for the tail and then stop.
    const int lastSend = sliceSamples - 1;
    EXPECT_NE (out.getSample (0, lastSend + tail - 1), 0.0f);
    EXPECT_EQ (out.getMagnitude (0, lastSend + tail, total - lastSend - tail), 0.0f);
    EXPECT_EQ (out.getMagnitude (1, lastSend + tail, total - lastSend - tail), 0.0f);

    // The reverb is heard after the dry sound has gone.
    EXPECT_GT (out.getMagnitude (0, sliceSamples + 1000, 20000), 1.0e-3f);
}
} // namespace
