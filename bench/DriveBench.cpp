#include "engine/DriveProcessor.h"
#include "engine/HalfBandOversampler.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <memory>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSamples = 480; // 100 blocks make one second
constexpr int blocksPerSecond = 100;

// The toolkit's FIR stages run up to a quarter faster or slower depending on where their state
// lands in memory, so both benchmarks cycle through several instances made side by side.
constexpr int instances = 8;

using Oversampler = juce::dsp::Oversampling<float>;

std::unique_ptr<Oversampler> makeOversampler()
{
    // Built as the drive builds its own: 2 channels, one 2x stage, equiripple FIR, maximum
    // quality, integer latency.
    auto oversampler = std::make_unique<Oversampler> (2, 1, Oversampler::filterHalfBandFIREquiripple, true, true);
    oversampler->initProcessing (blockSamples);
    return oversampler;
}

struct Instances
{
    Instances()
    {
        for (int i = 0; i < instances; ++i)
        {
            oversamplers[static_cast<std::size_t> (i)] = makeOversampler();
            drives[static_cast<std::size_t> (i)] = std::make_unique<DriveProcessor>();
            drives[static_cast<std::size_t> (i)]->prepare (sampleRate, blockSamples);
            halfBands[static_cast<std::size_t> (i)] = std::make_unique<HalfBandOversampler>();
            halfBands[static_cast<std::size_t> (i)]->prepare (blockSamples);
        }
    }

    std::array<std::unique_ptr<Oversampler>, instances> oversamplers;
    std::array<std::unique_ptr<DriveProcessor>, instances> drives;
    std::array<std::unique_ptr<HalfBandOversampler>, instances> halfBands;
};

Instances& sharedInstances()
{
    static Instances made;
    return made;
}

juce::AudioBuffer<float> makeSecond()
{
    juce::AudioBuffer<float> music (2, blockSamples * blocksPerSecond);
    juce::Random random (8);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < music.getNumSamples(); ++i)
            music.setSample (ch, i, 0.6f * std::sin (0.02f * static_cast<float> (i)) + 0.3f * (random.nextFloat() - 0.5f));

    return music;
}

/** One second of the material per iteration, in blocks, each block handed to processBlock
    (instance index, block) in place; the instances are taken in turn.
*/
template <typename ProcessBlock>
void runOneSecond (benchmark::State& state, ProcessBlock&& processBlock)
{
    const auto music = makeSecond();
    juce::AudioBuffer<float> block (2, blockSamples);
    std::size_t next = 0;

    for (auto _ : state)
    {
        const std::size_t instance = next;
        next = (next + 1) % instances;

        for (int b = 0; b < blocksPerSecond; ++b)
        {
            for (int ch = 0; ch < 2; ++ch)
                block.copyFrom (ch, 0, music, ch, b * blockSamples, blockSamples);

            processBlock (instance, block);
        }

        benchmark::DoNotOptimize (block.getReadPointer (0));
        benchmark::ClobberMemory();
    }

    state.counters["xRealTime"] = benchmark::Counter (static_cast<double> (state.iterations()), benchmark::Counter::kIsRate);
}

// The toolkit's oversampler, up and down, with nothing between or with std::tanh at the doubled
// rate: the references for the project's oversampler and for the whole drive.
void runToolkitOversampler (benchmark::State& state, bool withTanh)
{
    auto& made = sharedInstances();

    runOneSecond (state, [&made, withTanh] (std::size_t instance, juce::AudioBuffer<float>& block)
                  {
        auto& oversampler = *made.oversamplers[instance];
        juce::dsp::AudioBlock<float> audio (block);
        auto up = oversampler.processSamplesUp (audio);

        if (withTanh)
            for (std::size_t ch = 0; ch < 2; ++ch)
            {
                float* x = up.getChannelPointer (ch);

                for (std::size_t i = 0; i < up.getNumSamples(); ++i)
                    x[i] = std::tanh (x[i]);
            }

        benchmark::DoNotOptimize (up.getChannelPointer (0));
        oversampler.processSamplesDown (audio); });
}

void BM_OversamplerOneSecond (benchmark::State& state)
{
    runToolkitOversampler (state, false);
}

void BM_OversamplerTanhOneSecond (benchmark::State& state)
{
    runToolkitOversampler (state, true);
}

// The project's oversampler that the drive runs: the same filters, up and down, nothing between.
void BM_HalfBandOversamplerOneSecond (benchmark::State& state)
{
    auto& made = sharedInstances();

    runOneSecond (state, [&made] (std::size_t instance, juce::AudioBuffer<float>& block)
                  {
        auto& oversampler = *made.halfBands[instance];
        oversampler.processUp (block.getReadPointer (0), block.getReadPointer (1), blockSamples);
        benchmark::DoNotOptimize (oversampler.getUpsampled (0));
        oversampler.processDown (block.getWritePointer (0), block.getWritePointer (1), blockSamples); });
}

// The whole drive at full amount, on the same material in the same blocks.
void BM_DriveOneSecond (benchmark::State& state)
{
    auto& made = sharedInstances();

    runOneSecond (state, [&made] (std::size_t instance, juce::AudioBuffer<float>& block)
                  { made.drives[instance]->process (block, blockSamples, 1.1f); });
}
} // namespace

BENCHMARK (BM_OversamplerOneSecond)->Unit (benchmark::kMillisecond)->Iterations (8 * instances);
BENCHMARK (BM_OversamplerTanhOneSecond)->Unit (benchmark::kMillisecond)->Iterations (8 * instances);
BENCHMARK (BM_HalfBandOversamplerOneSecond)->Unit (benchmark::kMillisecond)->Iterations (32 * instances);
BENCHMARK (BM_DriveOneSecond)->Unit (benchmark::kMillisecond)->Iterations (8 * instances);
