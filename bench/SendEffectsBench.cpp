#include "engine/SendEffects.h"

#include <juce_core/juce_core.h>

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int batchSamples = 256; // the player's send queue

// One second of stereo 48 kHz sends through the delay and the plate, as the player feeds them.
void BM_SendEffectsOneSecond (benchmark::State& state)
{
    const int length = static_cast<int> (sampleRate);
    std::vector<std::vector<float>> sends (4, std::vector<float> (static_cast<std::size_t> (length)));
    juce::Random random (3);

    for (auto& send : sends)
        for (auto& x : send)
            x = random.nextFloat() - 0.5f;

    std::vector<float> left (static_cast<std::size_t> (length)), right (static_cast<std::size_t> (length));
    SendEffects effects;
    effects.prepare (sampleRate);
    effects.setAmount (0.7f);

    for (auto _ : state)
    {
        for (int start = 0; start < length; start += batchSamples)
        {
            const auto offset = static_cast<std::size_t> (start);
            effects.process (sends[0].data() + offset,
                             sends[1].data() + offset,
                             sends[2].data() + offset,
                             sends[3].data() + offset,
                             left.data() + offset,
                             right.data() + offset,
                             std::min (batchSamples, length - start),
                             6000.0,
                             6000.0);
        }

        benchmark::DoNotOptimize (left.data());
        benchmark::ClobberMemory();
    }

    // Seconds of audio per second of work: the real-time factor.
    state.counters["xRealTime"] = benchmark::Counter (static_cast<double> (state.iterations()), benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK (BM_SendEffectsOneSecond)->Unit (benchmark::kMillisecond);
