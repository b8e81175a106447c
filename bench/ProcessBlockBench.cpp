// The processor's whole audio path, block by block as a host runs it, beside the one part of it
// that costs the most: the drive's oversampler, which runs in every block. The counter
// "xRealTime" is seconds of audio per second of processing.

#include "BenchLoops.h"
#include "processor/ParameterIds.h"
#include "processor/QuorblixProcessor.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSamples = 128;
constexpr double songTempo = 120.0;

class BenchPlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (true);
        info.setBpm (songTempo);
        info.setPpqPosition (ppq);
        info.setTimeSignature (TimeSignature { 4, 4 });
        return info;
    }

    double ppq = 0.0;
};

// A second of quiet noise standing in for the track.
juce::AudioBuffer<float> makeTrack()
{
    juce::AudioBuffer<float> track (2, static_cast<int> (sampleRate));
    juce::Random random (9);

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < track.getNumSamples(); ++i)
            track.setSample (channel, i, 0.1f * (random.nextFloat() - 0.5f));

    return track;
}

struct Setup
{
    float chaos = 50.0f;
    bool driveOn = true;
    bool thru = false;
};

void runProcessBlock (benchmark::State& state, Setup setup)
{
    QuorblixProcessor processor;
    processor.seedFillChoices (state.range (0)); // the argument: which fills play, so that a run repeats
    processor.setParameterValue (ParameterIds::chaos, setup.chaos);
    processor.setParameterValue (ParameterIds::drive, setup.driveOn ? 1.0f : 0.0f);
    processor.setParameterValue (ParameterIds::fillEvery, 1.0f); // fills every bar
    processor.setParameterValue (ParameterIds::cut, 1.0f);       // 1/16: sixteen slices
    processor.setParameterValue (ParameterIds::mix, 50.0f);
    processor.setMixWithTrack (false); // MIX WITH LOOP
    processor.installLoop (makeBenchDrumLoop (sampleRate, 1), {});
    processor.setThruOn (setup.thru);

    BenchPlayHead head;
    processor.setPlayHead (&head);
    processor.prepareToPlay (sampleRate, blockSamples);

    juce::AudioBuffer<float> block (2, blockSamples);
    juce::MidiBuffer midi;
    const auto track = makeTrack();
    const double beatsPerBlock = blockSamples * songTempo / 60.0 / sampleRate;
    int trackPosition = 0;

    for (auto _ : state)
    {
        // The host hands over the track's next block.
        for (int channel = 0; channel < 2; ++channel)
            block.copyFrom (channel, 0, track, channel, trackPosition, blockSamples);

        trackPosition = (trackPosition + blockSamples) % (track.getNumSamples() - blockSamples);
        processor.processBlock (block, midi);
        head.ppq += beatsPerBlock;
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }

    processor.setPlayHead (nullptr);
    state.counters["xRealTime"] = benchmark::Counter (static_cast<double> (state.iterations()) * blockSamples / sampleRate,
                                                     benchmark::Counter::kIsRate);
}

void BM_ProcessBlockChaos50NoDrive (benchmark::State& state)
{
    runProcessBlock (state, { 50.0f, false, false });
}

void BM_ProcessBlockChaos50Drive (benchmark::State& state)
{
    runProcessBlock (state, { 50.0f, true, false });
}

void BM_ProcessBlockChaos100NoDrive (benchmark::State& state)
{
    runProcessBlock (state, { 100.0f, false, false });
}

void BM_ProcessBlockChaos100Drive (benchmark::State& state)
{
    runProcessBlock (state, { 100.0f, true, false });
}

void BM_ProcessBlockThru (benchmark::State& state)
{
    runProcessBlock (state, { 50.0f, true, true });
}

void BM_DriveOversamplerAlone (benchmark::State& state)
{
    // Built as the drive builds its own: 2 channels, one 2x stage, equiripple FIR, maximum
    // quality, integer latency.
    juce::dsp::Oversampling<float> oversampler (2, 1, juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, true, true);
    oversampler.initProcessing (blockSamples);
    juce::AudioBuffer<float> block (2, blockSamples);
    const auto track = makeTrack();
    int trackPosition = 0;

    for (auto _ : state)
    {
        for (int channel = 0; channel < 2; ++channel)
            block.copyFrom (channel, 0, track, channel, trackPosition, blockSamples);

        trackPosition = (trackPosition + blockSamples) % (track.getNumSamples() - blockSamples);
        juce::dsp::AudioBlock<float> audio (block);
        auto up = oversampler.processSamplesUp (audio);
        benchmark::DoNotOptimize (up.getChannelPointer (0));
        oversampler.processSamplesDown (audio);
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }

    state.counters["xRealTime"] = benchmark::Counter (static_cast<double> (state.iterations()) * blockSamples / sampleRate,
                                                     benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK (BM_ProcessBlockChaos50NoDrive)->Arg (1)->Arg (2)->MinTime (2.0);
BENCHMARK (BM_ProcessBlockChaos50Drive)->Arg (1)->Arg (2)->MinTime (2.0);
BENCHMARK (BM_ProcessBlockChaos100NoDrive)->Arg (1)->Arg (2)->Arg (3)->MinTime (2.0);
BENCHMARK (BM_ProcessBlockChaos100Drive)->Arg (1)->Arg (2)->Arg (3)->MinTime (2.0);
BENCHMARK (BM_ProcessBlockThru)->Arg (1)->MinTime (2.0);
BENCHMARK (BM_DriveOversamplerAlone)->MinTime (2.0);
