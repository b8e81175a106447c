#include "engine/SendEffects.h"

#include <juce_core/juce_core.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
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

// A send tail ending at 192 kHz in 64-sample host blocks: the lines are filled all the way round,
// then cleared between two blocks as the player does when the tail runs out, and run on silence
// for half a second. Each block is timed, the clear with the block after it. The clearing block
// (the median over the runs, so one preemption does not count) and the 99th percentile of the
// blocks after it are set against the median block before it; on a shared machine the rarer
// blocks measure the scheduler more than the code.
void BM_SendTailEnd192k64 (benchmark::State& state)
{
    constexpr double rate = 192000.0;
    constexpr int hostBlock = 64;
    constexpr double tailSeconds = 5.0;
    constexpr double afterSeconds = 0.5;
    const int tailBlocks = static_cast<int> (tailSeconds * rate) / hostBlock;
    const int totalBlocks = tailBlocks + static_cast<int> (afterSeconds * rate) / hostBlock;

    std::vector<std::vector<float>> sends (4, std::vector<float> (hostBlock));
    juce::Random random (4);
    std::vector<float> left (hostBlock), right (hostBlock);
    std::vector<double> before, after, clearing;
    const auto runs = static_cast<std::size_t> (state.max_iterations);
    before.reserve (static_cast<std::size_t> (tailBlocks) * runs);
    after.reserve (static_cast<std::size_t> (totalBlocks - tailBlocks) * runs);
    clearing.reserve (runs);
    SendEffects effects;
    effects.prepare (rate);
    effects.setAmount (0.7f);

    for (auto _ : state)
    {
        for (int b = 0; b < totalBlocks; ++b)
        {
            for (auto& send : sends)
                for (auto& x : send)
                    x = b < tailBlocks ? random.nextFloat() - 0.5f : 0.0f;

            const auto start = std::chrono::steady_clock::now();

            if (b == tailBlocks)
                effects.clear();

            effects.process (sends[0].data(), sends[1].data(), sends[2].data(), sends[3].data(), left.data(), right.data(),
                             hostBlock, 0.4 * rate, 0.4 * rate);
            const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
            (b < tailBlocks ? before : b == tailBlocks ? clearing
                                                       : after)
                .push_back (seconds);
        }

        benchmark::DoNotOptimize (left.data());
        benchmark::ClobberMemory();
    }

    const auto share = [] (std::vector<double>& times, double fraction)
    {
        const auto nth = times.begin() + static_cast<std::ptrdiff_t> (fraction * static_cast<double> (times.size() - 1));
        std::nth_element (times.begin(), nth, times.end());
        return *nth;
    };

    const double median = share (before, 0.5);
    state.counters["medianBlockUs"] = 1.0e6 * median;
    state.counters["clearOverMedian"] = share (clearing, 0.5) / median;
    state.counters["afterP99OverMedian"] = share (after, 0.99) / median;
}
} // namespace

BENCHMARK (BM_SendEffectsOneSecond)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_SendTailEnd192k64)->Unit (benchmark::kMillisecond)->Iterations (5);
