#include "engine/Resampler.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
// Cost of one interpolated stereo output sample at the speed given as the argument.
void BM_ReadSample (benchmark::State& state)
{
    constexpr int loopLength = 4 * 48000;
    juce::AudioBuffer<float> loop (2, loopLength);
    juce::Random random (1);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < loopLength; ++i)
            loop.setSample (ch, i, random.nextFloat() - 0.5f);

    const double ratio = static_cast<double> (state.range (0));
    // Off the sample grid, so speed 1 runs its 32-tap kernel rather than the plain copy.
    double position = 0.37;
    float sink = 0.0f;

    for (auto _ : state)
    {
        const auto pair = readSample (loop, position, ratio);
        sink += pair.left + pair.right;
        position += ratio;

        if (position >= loopLength)
            position -= loopLength;
    }

    benchmark::DoNotOptimize (sink);
    state.SetItemsProcessed (state.iterations());
}

// Speed 1 on whole positions: the kernel is skipped.
void BM_ReadSampleWholePositions (benchmark::State& state)
{
    constexpr int loopLength = 4 * 48000;
    juce::AudioBuffer<float> loop (2, loopLength);
    loop.clear();
    double position = 0.0;
    float sink = 0.0f;

    for (auto _ : state)
    {
        const auto pair = readSample (loop, position, 1.0);
        sink += pair.left + pair.right;
        position = position + 1.0 >= loopLength ? 0.0 : position + 1.0;
    }

    benchmark::DoNotOptimize (sink);
    state.SetItemsProcessed (state.iterations());
}
} // namespace

BENCHMARK (BM_ReadSample)->Arg (1)->Arg (2)->Arg (4);
BENCHMARK (BM_ReadSampleWholePositions);
