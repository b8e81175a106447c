/*
 * Times the analysis of a loop, whole and stage by stage, on one synthetic minute of audio that is
 * built once and shared. The cases that write results into the loop work on a copy of it, and the
 * others read the shared one by const reference. Input that a case needs but does not measure is
 * made before its timing loop. Returned results pass through DoNotOptimize, so the compiler cannot
 * drop the calls that made them.
 */
#include "engine/HitDetection.h"
#include "engine/LoopData.h"
#include "engine/LoopLength.h"
#include "engine/SliceMap.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
    constexpr double benchRateHz = 48000.0;
    constexpr double benchSeconds = 60.0;
    constexpr double benchTempoBpm = 120.0;

    /** A minute of stereo drums at 120 BPM over a bass line: kicks and snares on the beats, hats on
        the off-beats, so the analysis meets a realistic number of hits and loud windows.
    */
    const LoopData& getBenchLoop()
    {
        // Built on the first call and kept for the whole process. Each case calls this before its
        // timing loop, so the synthesis is never measured.
        static const LoopData loop = []
        {
            LoopData result;
            result.name = "Bench groove 120 BPM";
            result.sampleRate = benchRateHz;

            const auto numSamples = (int) (benchSeconds * benchRateHz);
            result.audio.setSize (2, numSamples);
            result.audio.clear();

            // The fixed seed gives the same noise in every run, so timings compare on equal input.
            juce::Random random (1234);
            const auto samplesPerBeat = benchRateHz * 60.0 / benchTempoBpm;
            const auto twoPi = juce::MathConstants<double>::twoPi;

            for (int k = 0; k < numSamples; ++k)
            {
                const auto beatPosition = k / samplesPerBeat;
                const auto beat = (int) beatPosition;
                // Seconds since the beat began: at k = 36000, with 24000 samples to a beat,
                // beatPosition is 1.5 and this is 0.5 * 0.5 = 0.25 s, exactly where the off-beat
                // starts.
                const auto sinceBeat = (beatPosition - beat) * 60.0 / benchTempoBpm;
                // A quarter second is half a beat only at 120 BPM, so this must change together
                // with benchTempoBpm.
                const auto sinceOffBeat = sinceBeat - 0.25;

                double value = 0.15 * std::sin (twoPi * 55.0 * (1 + beat % 3) * k / benchRateHz);

                if (beat % 2 == 0)
                    value += 0.8 * std::sin (twoPi * 55.0 * sinceBeat) * std::exp (-sinceBeat / 0.08);
                else
                    value += 0.6 * (2.0 * random.nextDouble() - 1.0) * std::exp (-sinceBeat / 0.05);

                if (sinceOffBeat >= 0.0)
                    value += 0.2 * (2.0 * random.nextDouble() - 1.0) * std::exp (-sinceOffBeat / 0.01);

                result.audio.setSample (0, k, (float) value);
                result.audio.setSample (1, k, (float) (0.9 * value));
            }

            return result;
        }();

        return loop;
    }

    /** Everything a load does before the loop can play: overview, hits and kinds, length, region,
        the drums-or-percussion verdict and the slice map at every hit.
    */
    void BM_AnalyseAndSliceLoop (benchmark::State& state)
    {
        // A copy, as the steps below store their results in the loop. It is made once, so later
        // passes start with the earlier results in place.
        auto loop = getBenchLoop();

        for (auto _ : state)
        {
            buildOverview (loop, LoopData::overviewPoints);
            updateHits (loop);
            updateHitKinds (loop);
            estimateBeats (loop);
            resetLoopRegion (loop);
            const auto verdict = classifyLoop (loop);
            const auto map = buildSliceMap (loop, CutMode::hits, neutralSensitivity, 1);
            benchmark::DoNotOptimize (verdict);
            benchmark::DoNotOptimize (map);
        }

        state.counters["hits"] = (double) loop.hits.size();
    }

    void BM_DetectHits (benchmark::State& state)
    {
        const auto& loop = getBenchLoop();

        for (auto _ : state)
            benchmark::DoNotOptimize (detectHits (loop, neutralSensitivity));
    }

    void BM_ClassifyHits (benchmark::State& state)
    {
        const auto& loop = getBenchLoop();
        const auto hits = detectHits (loop, neutralSensitivity);

        for (auto _ : state)
            benchmark::DoNotOptimize (classifyHits (loop, hits));
    }

    void BM_ClassifyLoop (benchmark::State& state)
    {
        const auto& loop = getBenchLoop();

        for (auto _ : state)
            benchmark::DoNotOptimize (classifyLoop (loop));
    }

    /** A CUT or SENS change: the map alone, detecting again away from the neutral sensitivity. */
    void BM_RebuildSliceMap (benchmark::State& state)
    {
        auto loop = getBenchLoop();
        // Set by hand because estimateBeats is not run here: 60 s at 120 BPM are 120 beats.
        loop.beats = 120;
        updateHits (loop);
        updateHitKinds (loop);
        const auto sensitivity = (float) state.range (0);

        for (auto _ : state)
            benchmark::DoNotOptimize (buildSliceMap (loop, CutMode::hits, sensitivity, 1));
    }
}

BENCHMARK (BM_AnalyseAndSliceLoop)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_DetectHits)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ClassifyHits)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ClassifyLoop)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_RebuildSliceMap)->Arg (50)->Arg (80)->Unit (benchmark::kMillisecond);
