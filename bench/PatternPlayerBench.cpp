#include "engine/PatternPlayer.h"
#include "engine/SliceMap.h"

#include <juce_core/juce_core.h>

#include <benchmark/benchmark.h>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr double loopTempoBpm = 120.0;
constexpr int blockSamples = 128;
constexpr int loopBeats = 4;

/** Four beats of noise with a decaying hit on every eighth note, at 120 BPM. */
LoopData makeBenchLoop()
{
    LoopData loop;
    loop.sampleRate = sampleRate;
    loop.beats = loopBeats;
    const int perBeat = (int) (sampleRate * 60.0 / loopTempoBpm);
    loop.audio.setSize (2, loopBeats * perBeat);
    juce::Random random (1);

    for (int k = 0; k < loop.audio.getNumSamples(); ++k)
    {
        const int sinceHit = k % (perBeat / 2);
        const float envelope = 0.1f + 0.9f * std::exp (-(float) sinceHit / 2000.0f);

        for (int channel = 0; channel < 2; ++channel)
            loop.audio.setSample (channel, k, envelope * (random.nextFloat() - 0.5f));
    }

    for (int hit = 0; hit < loopBeats * 2; ++hit)
    {
        loop.hits.push_back (hit * perBeat / 2);
        loop.hitKinds.push_back ((std::uint8_t) (hit % 4 == 0 ? 1 : hit % 4 == 2 ? 2
                                                                                 : 3));
    }

    return loop;
}

/** Every step reordered, each with pitch, reverse, stutter, filter, pan or sends in some mix. */
void makeBusyPattern (PatternPlayer& player, int steps)
{
    const StepWord words[] = {
        packStepWord (0, 7, -3, 0, 0, 0, 0, 1, 0),
        packStepWord (1, 0, 0, 1, 2, 0, 0, 0, 1),
        packStepWord (0, 0, 5, 0, 0, 2, 0, 1, 1),
        packStepWord (0, -5, 2, 2, 1, 0, 1, 0, 0),
        packStepWord (1, 12, 0, 0, 0, 0, 0, 1, 0),
        packStepWord (0, 0, 0, 1, 1, 1, 0, 0, 1),
        packStepWord (0, 3, -7, 2, 3, 0, 2, 1, 0),
        packStepWord (1, 0, 4, 0, 0, 2, 0, 0, 1),
    };

    for (int i = 0; i < steps; ++i)
    {
        player.setOrder (i, (i * 5 + 3) % steps);
        player.setStepWord (i, words[i % 8]);
    }

    player.setSwing (0.58);
    player.setSwingUnit (0.25);
    player.getSendEffects().setAmount (0.6f);
}

// One second of the busy pattern at CUT 1/16, in host-sized blocks, sends included. The argument is
// the song tempo in tenths of a BPM: at the loop's own 120 BPM steps begin on whole samples; at
// 123.4 BPM they begin between samples and every voice reads through the interpolation kernel.
void BM_PatternPlayerBusyPatternOneSecond (benchmark::State& state)
{
    const double songTempoBpm = static_cast<double> (state.range (0)) / 10.0;
    const auto loop = makeBenchLoop();
    const auto map = buildSliceMap (loop, CutMode::sixteenth, 50.0f, 1);
    PatternPlayer player;
    player.prepare (sampleRate);
    player.resetPattern (map->getNumSlices());
    makeBusyPattern (player, map->getNumSlices());

    const int secondSamples = (int) sampleRate;
    const double beatsPerSample = songTempoBpm / 60.0 / sampleRate;
    juce::AudioBuffer<float> out (2, blockSamples);
    double songBeat = 0.0;

    for (auto _ : state)
    {
        for (int done = 0; done < secondSamples; done += blockSamples)
        {
            out.clear();
            player.renderPattern (out, 0, blockSamples, songBeat, beatsPerSample, loop, *map);
            songBeat += blockSamples * beatsPerSample;
            benchmark::DoNotOptimize (out.getReadPointer (0));
        }

        benchmark::ClobberMemory();
    }

    // Seconds of audio per second of work: the real-time factor.
    state.counters["xRealTime"] = benchmark::Counter (static_cast<double> (state.iterations()), benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK (BM_PatternPlayerBusyPatternOneSecond)->Arg (1200)->Arg (1234)->Unit (benchmark::kMillisecond);
