/*
 * Feeds the same signal to JUCE's oversampler and to HalfBandOversampler and compares their
 * samples after the way up and again after the way down. runSideBySide cuts the signal into
 * chunks, sends each one up, through shape and back down on both sides, and keeps the largest
 * differences. Both sides carry filter history from chunk to chunk, so they are prepared for the
 * largest chunk, fed in step and reset together between runs.
 */
#include "engine/HalfBandOversampler.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int maxChunkSamples = 512;
constexpr int signalSamples = 6000;
constexpr float tolerance = 1.0e-6f;

using Signal = std::function<float (int channel, int index)>;

// At 48 kHz a 100 Hz period takes 480 samples and a 10 kHz one 4.8. The phase is worked out in
// double, and only the result is rounded to float.
float sine (double hz, int index)
{
    return static_cast<float> (std::sin (juce::MathConstants<double>::twoPi * hz * index / sampleRate));
}

struct SignalCase
{
    const char* name;
    Signal signal;
};

std::vector<SignalCase> signalCases()
{
    // Holds channel 0 in the first 6000 values and channel 1 in the rest. The lambda shares
    // ownership, so the noise outlives this function, and the fixed seed makes it the same on
    // every call.
    auto noise = std::make_shared<std::vector<float>> (2 * signalSamples);
    juce::Random random (5);

    for (auto& x : *noise)
        x = 2.0f * random.nextFloat() - 1.0f;

    return {
        { "white noise", [noise] (int ch, int i)
          { return (*noise)[static_cast<std::size_t> (ch * signalSamples + i)]; } },
        { "100 Hz", [] (int ch, int i)
          { return (ch == 0 ? 0.9f : -0.5f) * sine (100.0, i); } },
        { "10 kHz", [] (int ch, int i)
          { return (ch == 0 ? 0.9f : 0.7f) * sine (10000.0, i + ch); } },
        { "20 kHz", [] (int ch, int i)
          { return 0.8f * sine (20000.0, i + 3 * ch); } },
        { "full-scale step", [] (int ch, int i)
          { return i < 1000 ? 0.0f : (ch == 0 ? 1.0f : -1.0f); } },
        { "silence", [] (int, int)
          { return 0.0f; } },
    };
}

// Chunk sizes from 1 to 512 in an order that lands chunk edges everywhere.
std::vector<int> chunkSizes()
{
    // The sizes add up to 2503, so a 6000-sample signal takes two full passes and part of a third,
    // where 129 is cut to the 108 samples left. No size may exceed maxChunkSamples.
    return { 1, 512, 7, 64, 2, 300, 129, 3, 33, 500, 31, 4, 256, 5, 17, 128, 511 };
}

/** The distortion between up and down: the same on both sides, so the downsampler meets the same
    input and any difference in the upsampled samples shows up after it too.
*/
void shape (float* x, int n)
{
    // The tanh part flattens out for loud samples, but the added tenth keeps the curve rising, so
    // a difference there isn't hidden.
    for (int i = 0; i < n; ++i)
        x[i] = std::tanh (1.7f * x[i]) + 0.1f * x[i];
}

struct Difference
{
    float up = 0.0f;
    float down = 0.0f;
};

/** Runs the signal through both oversamplers in the given chunks and returns the largest
    differences of the upsampled and the downsampled samples.
*/
Difference runSideBySide (juce::dsp::Oversampling<float>& toolkit, HalfBandOversampler& ours, const Signal& signal,
                          const std::vector<int>& chunks)
{
    juce::AudioBuffer<float> theirs (2, maxChunkSamples), mine (2, maxChunkSamples);
    Difference worst;
    std::size_t next = 0;

    for (int start = 0; start < signalSamples;)
    {
        const int n = std::min (chunks[next], signalSamples - start);
        next = (next + 1) % chunks.size();

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
            {
                theirs.setSample (ch, i, signal (ch, start + i));
                mine.setSample (ch, i, signal (ch, start + i));
            }

        // The block is a view of the buffer, so processSamplesDown writes its result into theirs,
        // where the last comparison reads it.
        juce::dsp::AudioBlock<float> block (theirs.getArrayOfWritePointers(), 2, 0, static_cast<std::size_t> (n));
        auto theirsUp = toolkit.processSamplesUp (block);
        ours.processUp (mine.getReadPointer (0), mine.getReadPointer (1), n);

        for (int ch = 0; ch < 2; ++ch)
        {
            // Both pointers lead to the samples that the way down will read, so shaping them in
            // place is enough. The comparison has to come first, while they are still the plain
            // upsampled ones.
            float* a = theirsUp.getChannelPointer (static_cast<std::size_t> (ch));
            float* b = ours.getUpsampled (ch);

            for (int i = 0; i < 2 * n; ++i)
                worst.up = std::max (worst.up, std::abs (a[i] - b[i]));

            shape (a, 2 * n);
            shape (b, 2 * n);
        }

        toolkit.processSamplesDown (block);
        ours.processDown (mine.getWritePointer (0), mine.getWritePointer (1), n);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                worst.down = std::max (worst.down, std::abs (theirs.getSample (ch, i) - mine.getSample (ch, i)));

        start += n;
    }

    return worst;
}

std::unique_ptr<juce::dsp::Oversampling<float>> makeToolkitOversampler()
{
    // As the drive configures it: 2 channels, one 2x stage, equiripple FIR, maximum quality,
    // integer latency.
    auto oversampler = std::make_unique<juce::dsp::Oversampling<float>> (
        2, 1, juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, true, true);
    // Sets up the buffers for the largest chunk, so it has to come before any processing.
    oversampler->initProcessing (maxChunkSamples);
    return oversampler;
}
} // namespace

TEST (HalfBandOversampler, ReportsTheToolkitsLatency)
{
    const auto toolkit = makeToolkitOversampler();
    HalfBandOversampler ours;
    ours.prepare (maxChunkSamples);

    EXPECT_EQ (static_cast<float> (ours.getLatency()), toolkit->getLatencyInSamples());
    // Pins the number itself too, so a change in the toolkit's latency can't pass unnoticed.
    EXPECT_EQ (ours.getLatency(), 49);
}

TEST (HalfBandOversampler, MatchesTheToolkitInAnyChunksAndAfterReset)
{
    const auto toolkit = makeToolkitOversampler();
    HalfBandOversampler ours;
    ours.prepare (maxChunkSamples);

    for (const auto& signalCase : signalCases())
    {
        SCOPED_TRACE (signalCase.name);

        for (const auto& chunks : { chunkSizes(), std::vector<int> { 1 }, std::vector<int> { maxChunkSamples } })
        {
            // The uniform runs are traced by their chunk size and the mixed one as 0.
            SCOPED_TRACE (chunks.size() == 1 ? chunks[0] : 0);
            // Each case starts from a reset of both, after the previous case left its history.
            toolkit->reset();
            ours.reset();
            const auto difference = runSideBySide (*toolkit, ours, signalCase.signal, chunks);
            EXPECT_LE (difference.up, tolerance);
            EXPECT_LE (difference.down, tolerance);
        }
    }
}

// There is no tolerance here, so even the rounding has to come out the same. Both oversamplers are
// new, so neither needs a reset first.
TEST (HalfBandOversampler, IsBitIdenticalToTheToolkit)
{
    const auto toolkit = makeToolkitOversampler();
    HalfBandOversampler ours;
    ours.prepare (maxChunkSamples);
    const auto difference = runSideBySide (*toolkit, ours, signalCases()[0].signal, chunkSizes());

    EXPECT_EQ (difference.up, 0.0f);
    EXPECT_EQ (difference.down, 0.0f);
}

TEST (HalfBandOversampler, AShiftedInputIsCaught)
{
    // The comparison sees a one-sample shift: the check above is not blind to timing.
    const auto toolkit = makeToolkitOversampler();
    HalfBandOversampler ours;
    ours.prepare (maxChunkSamples);
    // This copy keeps the noise alive after the temporary list of cases is gone.
    const auto noise = signalCases()[0].signal;
    juce::AudioBuffer<float> theirs (2, 256), mine (2, 256);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 256; ++i)
        {
            // The toolkit's input runs one sample ahead, which is two samples after upsampling.
            theirs.setSample (ch, i, noise (ch, i + 1));
            mine.setSample (ch, i, noise (ch, i));
        }

    juce::dsp::AudioBlock<float> block (theirs);
    auto up = toolkit->processSamplesUp (block);
    ours.processUp (mine.getReadPointer (0), mine.getReadPointer (1), 256);
    float worst = 0.0f;

    for (int i = 0; i < 512; ++i)
        worst = std::max (worst, std::abs (up.getChannelPointer (0)[i] - ours.getUpsampled (0)[i]));

    // The limit is ten thousand times the tolerance of the matching test, so a shift could not
    // slip under it.
    EXPECT_GT (worst, 1.0e-2f);
}
