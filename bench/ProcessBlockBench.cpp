// The processor's whole audio path, block by block as a host runs it, over 60 s of audio with
// re-rolls and fills every bar, beside the one part of it that costs the most: the drive's
// oversampler, which runs in every block. The counter "xRealTime" is seconds of audio per second
// of processing, from the block times; each block is timed in this thread's processor time, for the
// mean, the 99.9th percentile and the worst.
// The arguments are the fill seed, the rate in kHz and the block size.

#include "BenchLoops.h"
#include "engine/HalfBandOversampler.h"
#include "processor/ParameterIds.h"
#include "processor/QuorblixProcessor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <memory>
#include <numeric>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSamples = 128;
constexpr double songTempo = 120.0;
constexpr double measuredSeconds = 60.0;
constexpr double warmUpSeconds = 1.0;
constexpr double worstShare = 0.999;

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
juce::AudioBuffer<float> makeTrack (double rate = sampleRate)
{
    juce::AudioBuffer<float> track (2, static_cast<int> (rate));
    juce::Random random (9);

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < track.getNumSamples(); ++i)
            track.setSample (channel, i, 0.1f * (random.nextFloat() - 0.5f));

    return track;
}

/** The processor time of this thread: a block that the system set aside for another process
    is not counted as slow, which matters on a shared machine.
*/
double threadSeconds() noexcept
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double> (now.tv_sec) + 1.0e-9 * static_cast<double> (now.tv_nsec);
}

/** What reading the clock twice costs by itself (the median of many tries), taken off each
    block's time.
*/
double clockCostSeconds()
{
    std::vector<double> tries (1000);

    for (auto& t : tries)
    {
        const double start = threadSeconds();
        t = threadSeconds() - start;
    }

    std::nth_element (tries.begin(), tries.begin() + 500, tries.end());
    return tries[500];
}

struct Setup
{
    float chaos = 50.0f;
    bool driveOn = true;
    bool thru = false;
};

/** One processor playing the set-up's song block by block, as a host runs it. */
class AudioPathRun
{
public:
    AudioPathRun (const Setup& setup, std::int64_t fillSeed, double rateToRun, int blockToRun)
        : rate (rateToRun), block (blockToRun), buffer (2, blockToRun), track (makeTrack (rateToRun)),
          beatsPerBlock (blockToRun * songTempo / 60.0 / rateToRun)
    {
        processor.seedFillChoices (fillSeed); // which fills play, so that a run repeats
        processor.setParameterValue (ParameterIds::chaos, setup.chaos);
        processor.setParameterValue (ParameterIds::drive, setup.driveOn ? 1.0f : 0.0f);
        processor.setParameterValue (ParameterIds::fillEvery, 1.0f); // fills every bar
        processor.setParameterValue (ParameterIds::cut, 1.0f);       // 1/16: sixteen slices
        processor.setParameterValue (ParameterIds::mix, 50.0f);
        processor.setMixWithTrack (false); // MIX WITH LOOP
        processor.installLoop (makeBenchDrumLoop (sampleRate, 1), {});
        processor.setThruOn (setup.thru);
        processor.setPlayHead (&head);
        processor.prepareToPlay (rate, block);

        for (int b = 0; b < static_cast<int> (warmUpSeconds * rate) / block; ++b)
            playBlock();
    }

    ~AudioPathRun() { processor.setPlayHead (nullptr); }

    void playBlock()
    {
        // The host hands over the track's next block.
        for (int channel = 0; channel < 2; ++channel)
            buffer.copyFrom (channel, 0, track, channel, trackPosition, block);

        trackPosition = (trackPosition + block) % (track.getNumSamples() - block);
        processor.processBlock (buffer, midi);
        head.ppq += beatsPerBlock;
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    // The block's processor time, less the clock's own cost.
    double timeBlock (double clockCost)
    {
        const double start = threadSeconds();
        playBlock();
        return std::max (0.0, threadSeconds() - start - clockCost);
    }

private:
    const double rate;
    const int block;
    QuorblixProcessor processor;
    BenchPlayHead head;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    const juce::AudioBuffer<float> track;
    const double beatsPerBlock;
    int trackPosition = 0;
};

/** The mean, 99.9th percentile and worst block are taken from each block's fastest time over
    the measured run and two more runs of the same song: every run plays the very same blocks
    (the fills and re-rolls repeat with their seeds), so a block that is slow by its own work is
    slow in every run, while one that the machine slowed (another guest on the host, an
    interrupt) is almost never slowed in all three. On a shared machine a block of fixed work
    alone reads five to eight times the mean as its worst. worstRawBlockUs keeps the slowest block
    as measured in the first run.
*/
void runProcessBlock (benchmark::State& state, Setup setup)
{
    const double rate = 1000.0 * static_cast<double> (state.range (1));
    const auto block = static_cast<int> (state.range (2));
    constexpr int extraRuns = 2;

    std::vector<double> blockSeconds;
    blockSeconds.reserve (static_cast<std::size_t> (state.max_iterations));

    {
        AudioPathRun run (setup, state.range (0), rate, block);
        const double clockCost = clockCostSeconds();

        for (auto _ : state)
            blockSeconds.push_back (run.timeBlock (clockCost));
    }

    if (blockSeconds.empty())
        return;

    const double total = std::accumulate (blockSeconds.begin(), blockSeconds.end(), 0.0);
    state.counters["xRealTime"] = static_cast<double> (state.iterations()) * block / rate / total;
    state.counters["worstRawBlockUs"] = 1.0e6 * *std::max_element (blockSeconds.begin(), blockSeconds.end());

    for (int extra = 0; extra < extraRuns; ++extra)
    {
        AudioPathRun run (setup, state.range (0), rate, block);
        const double clockCost = clockCostSeconds();

        for (auto& seconds : blockSeconds)
            seconds = std::min (seconds, run.timeBlock (clockCost));
    }

    const double fastestTotal = std::accumulate (blockSeconds.begin(), blockSeconds.end(), 0.0);
    const auto nth = blockSeconds.begin()
                     + static_cast<std::ptrdiff_t> (worstShare * static_cast<double> (blockSeconds.size() - 1));
    std::nth_element (blockSeconds.begin(), nth, blockSeconds.end());
    state.counters["meanBlockUs"] = 1.0e6 * fastestTotal / static_cast<double> (blockSeconds.size());
    state.counters["p999BlockUs"] = 1.0e6 * *nth;
    state.counters["worstBlockUs"] = 1.0e6 * *std::max_element (nth, blockSeconds.end());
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

/** The track's blocks, one per iteration, each handed to processBlock in place. */
template <typename ProcessBlock>
void runOnTrackBlocks (benchmark::State& state, ProcessBlock&& processBlock)
{
    juce::AudioBuffer<float> block (2, blockSamples);
    const auto track = makeTrack();
    int trackPosition = 0;

    for (auto _ : state)
    {
        for (int channel = 0; channel < 2; ++channel)
            block.copyFrom (channel, 0, track, channel, trackPosition, blockSamples);

        trackPosition = (trackPosition + blockSamples) % (track.getNumSamples() - blockSamples);
        processBlock (block);
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }

    state.counters["xRealTime"] = benchmark::Counter (static_cast<double> (state.iterations()) * blockSamples / sampleRate,
                                                      benchmark::Counter::kIsRate);
}

void BM_DriveOversamplerAlone (benchmark::State& state)
{
    // Built as the drive used to build its own: 2 channels, one 2x stage, equiripple FIR, maximum
    // quality, integer latency.
    juce::dsp::Oversampling<float> oversampler (2, 1, juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, true, true);
    oversampler.initProcessing (blockSamples);

    runOnTrackBlocks (state, [&oversampler] (juce::AudioBuffer<float>& block)
                      {
        juce::dsp::AudioBlock<float> audio (block);
        auto up = oversampler.processSamplesUp (audio);
        benchmark::DoNotOptimize (up.getChannelPointer (0));
        oversampler.processSamplesDown (audio); });
}

// The project's oversampler that the drive runs, on the same blocks.
void BM_HalfBandOversamplerAlone (benchmark::State& state)
{
    HalfBandOversampler oversampler;
    oversampler.prepare (blockSamples);

    runOnTrackBlocks (state, [&oversampler] (juce::AudioBuffer<float>& block)
                      {
        oversampler.processUp (block.getReadPointer (0), block.getReadPointer (1), blockSamples);
        benchmark::DoNotOptimize (oversampler.getUpsampled (0));
        oversampler.processDown (block.getWritePointer (0), block.getWritePointer (1), blockSamples); });
}

// Each run is 60 s of audio: the iteration count is set per argument set.
void registerAudioPath (const char* name, void (*function) (benchmark::State&), std::initializer_list<int> seeds, bool at192k)
{
    for (int seed : seeds)
        benchmark::RegisterBenchmark (name, function)->Args ({ seed, 48, 128 })->Iterations (static_cast<int> (measuredSeconds * 48000 / 128));

    if (at192k)
        benchmark::RegisterBenchmark (name, function)->Args ({ 1, 192, 64 })->Iterations (static_cast<int> (measuredSeconds * 192000 / 64));
}

const bool audioPathRegistered = []
{
    registerAudioPath ("BM_ProcessBlockChaos50NoDrive", BM_ProcessBlockChaos50NoDrive, { 1, 2 }, false);
    registerAudioPath ("BM_ProcessBlockChaos50Drive", BM_ProcessBlockChaos50Drive, { 1, 2 }, false);
    registerAudioPath ("BM_ProcessBlockChaos100NoDrive", BM_ProcessBlockChaos100NoDrive, { 1, 2, 3 }, true);
    registerAudioPath ("BM_ProcessBlockChaos100Drive", BM_ProcessBlockChaos100Drive, { 1, 2, 3 }, true);
    registerAudioPath ("BM_ProcessBlockThru", BM_ProcessBlockThru, { 1 }, false);
    return true;
}();
} // namespace

BENCHMARK (BM_DriveOversamplerAlone)->MinTime (2.0);
BENCHMARK (BM_HalfBandOversamplerAlone)->MinTime (2.0);
