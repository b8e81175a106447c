/*
 * Holds DriveProcessor to its latency, its exact pass-through at amount zero, silence, level,
 * limits, reset and refusal of unusable input, and finally to PlainDrive, a slow model of the same
 * effect. Seeded signals from makeMusic go through runDrive, which cuts them into calls, and the
 * helpers then compare the joined output with the input or with another run. The processor must be
 * prepared before it is fed and before its latency is read. It carries state between runs, so a
 * second runDrive on the same object continues where the first one stopped.
 */
#include "engine/DriveProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace
{
// The same seed gives the same signal, which the bit-for-bit comparisons rely on. The right
// channel carries a quieter tone and its own noise draws, so an effect that mixed up the channels
// would be noticed.
juce::AudioBuffer<float> makeMusic (int length, double sampleRate, int seed)
{
    juce::AudioBuffer<float> music (2, length);
    juce::Random random (seed);

    for (int i = 0; i < length; ++i)
    {
        const double t = i / sampleRate;
        const float tone = 0.4f * static_cast<float> (std::sin (juce::MathConstants<double>::twoPi * 110.0 * t));
        music.setSample (0, i, tone + 0.2f * (random.nextFloat() - 0.5f));
        music.setSample (1, i, 0.7f * tone - 0.1f * (random.nextFloat() - 0.5f));
    }

    return music;
}

// Runs the whole signal through the drive in calls of the given sizes, repeated in turn.
juce::AudioBuffer<float> runDrive (DriveProcessor& drive,
                                   const juce::AudioBuffer<float>& input,
                                   const std::vector<int>& callSizes,
                                   float amount)
{
    juce::AudioBuffer<float> output (input);
    // The sizes must not be empty and must include a positive one, or the loop below could not
    // advance.
    const int maxCall = *std::max_element (callSizes.begin(), callSizes.end());
    juce::AudioBuffer<float> block (2, maxCall);
    std::size_t next = 0;

    for (int start = 0; start < input.getNumSamples();)
    {
        // The last call is cut to what remains: 12000 samples in calls of 512 make 23 full calls
        // and one of 224.
        const int n = std::min (callSizes[next], input.getNumSamples() - start);
        next = (next + 1) % callSizes.size();

        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom (ch, 0, input, ch, start, n);

        // The block may be longer than n; samples past n are left over from earlier calls and are
        // not copied out.
        drive.process (block, n, amount);

        for (int ch = 0; ch < 2; ++ch)
            output.copyFrom (ch, start, block, ch, 0, n);

        start += n;
    }

    return output;
}

// Takes both channels together over from up to but not including to, which must be greater than
// from because the sum is divided by their distance.
double rms (const juce::AudioBuffer<float>& buffer, int from, int to)
{
    double sum = 0.0;

    for (int ch = 0; ch < 2; ++ch)
        for (int i = from; i < to; ++i)
            sum += static_cast<double> (buffer.getSample (ch, i)) * buffer.getSample (ch, i);

    return std::sqrt (sum / (2.0 * (to - from)));
}

// The length comes from a, so b must be at least as long, and both need two channels.
bool bitIdentical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            if (a.getSample (ch, i) != b.getSample (ch, i))
                return false;

    return true;
}

// The first sample, from `from` on, where the output is not exactly the input `latency` samples late.
int firstDifferenceFromDelayed (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output, int latency, int from = 0)
{
    // Time is the outer loop, so the earliest differing sample in either channel is returned.
    // Before the latency has passed the output must be exactly zero; -1 means that no sample
    // differs.
    for (int i = from; i < output.getNumSamples(); ++i)
        for (int ch = 0; ch < 2; ++ch)
            if (output.getSample (ch, i) != (i >= latency ? input.getSample (ch, i - latency) : 0.0f))
                return i;

    return -1;
}
// The drive written out plainly, one sample at a time with the library's tanh, to hold the
// optimised effect to.
class PlainDrive
{
public:
    // The chunk is at least 64 samples even for smaller blocks. One oversampling stage doubles the
    // rate, which is why the bias filter and the shaping loop count two samples for one of the
    // input.
    PlainDrive (double rate, int blockSize)
        : sampleRate (rate),
          chunk (std::max (64, blockSize)),
          oversampler (2, 1, juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, true, true)
    {
        oversampler.initProcessing (static_cast<std::size_t> (chunk));
        // The dry signal can only be delayed by whole samples, so the latency is rounded before
        // the delay lines are filled with that many zeros.
        latency = static_cast<int> (std::lround (oversampler.getLatencyInSamples()));
        smoother.reset (static_cast<int> (std::floor (0.05 * rate)));
        smoother.setCurrentAndTargetValue (0.0f);
        // One-pole low-pass at 140 Hz, worked out for the doubled rate because it runs on the
        // oversampled signal. At 44.1 kHz that is 1 - exp(-879.6 / 88200), about 0.0099.
        coefficient = static_cast<float> (1.0 - std::exp (-juce::MathConstants<double>::twoPi * 140.0 / (2.0 * rate)));
        // The step for a full wet fade in 10 ms, 441 samples at 44.1 kHz.
        wetStep = static_cast<float> (1.0 / (0.01 * rate));

        for (auto& line : dryLines)
            line.assign (static_cast<std::size_t> (latency), 0.0f);
    }

    // The target is set once a call and the smoother glides towards it over 50 ms, carrying on
    // across chunks and calls.
    void process (juce::AudioBuffer<float>& buffer, int n, float amount)
    {
        smoother.setTargetValue (juce::jlimit (0.0f, 1.1f, amount));

        for (int start = 0; start < n; start += chunk)
            processChunk (buffer, start, std::min (chunk, n - start));
    }

private:
    void processChunk (juce::AudioBuffer<float>& buffer, int start, int n)
    {
        // The dry copy must be taken first, because downsampling later writes the wet signal over
        // the same stretch of the buffer.
        juce::AudioBuffer<float> dry (2, n);
        std::vector<float> ramp (static_cast<std::size_t> (n));
        double inputEnergy = 0.0;

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
            {
                dry.setSample (ch, i, buffer.getSample (ch, start + i));
                inputEnergy += static_cast<double> (dry.getSample (ch, i)) * dry.getSample (ch, i);
            }

        // Drawn once for the chunk so that both channels follow the same glide; drawing inside the
        // channel loop would advance the smoother twice.
        for (auto& a : ramp)
            a = smoother.getNextValue();

        juce::dsp::AudioBlock<float> block (buffer.getArrayOfWritePointers(), 2, static_cast<std::size_t> (start), static_cast<std::size_t> (n));
        auto up = oversampler.processSamplesUp (block);

        for (std::size_t ch = 0; ch < 2; ++ch)
        {
            float* x = up.getChannelPointer (ch);
            // A reference, so the low-pass state carries over to the next chunk.
            float& d = bias[ch];

            for (int i = 0; i < 2 * n; ++i)
            {
                const float a = ramp[static_cast<std::size_t> (i / 2)];
                d = d + (x[i] - d) * coefficient;
                // The part above the low-pass and the low part are shaped apart, with drives f and
                // m and offsets e and h. At a = 1 these are 8, 3, 0.25 and 0.125. Subtracting the
                // tanh of each offset makes zero input give exactly zero.
                const float f = 7.0f * a + 1.0f, e = a / 4.0f, m = 2.0f * a + 1.0f, h = a / 8.0f;
                const float wet = (std::tanh ((x[i] - d) * f + e) - std::tanh (e)) / f + (std::tanh (d * m + h) - std::tanh (h)) / m;
                // With a at 0 this leaves x unchanged, although the shaped signal would still be
                // slightly bent. The blend stops at 1 while a may reach 1.1, so the last tenth
                // only adds drive.
                x[i] = (wet - x[i]) * std::min (a, 1.0f) + x[i];
            }
        }

        oversampler.processSamplesDown (block);
        double outputEnergy = 0.0;

        for (std::size_t ch = 0; ch < 2; ++ch)
        {
            // The dry line holds the last `latency` samples: append the chunk, take n from the front.
            auto& line = dryLines[ch];
            line.insert (line.end(), dry.getReadPointer (static_cast<int> (ch)), dry.getReadPointer (static_cast<int> (ch)) + n);
            std::copy (line.begin(), line.begin() + n, dry.getWritePointer (static_cast<int> (ch)));
            line.erase (line.begin(), line.begin() + n);

            for (int i = 0; i < n; ++i)
            {
                const float x = buffer.getSample (static_cast<int> (ch), start + i);
                // Blocks the constant offset that the lopsided shaping creates: a steady x cancels
                // against lastIn and the rest decays by 0.9995 a sample.
                const float y = x - lastIn[ch] + 0.9995f * lastOut[ch];
                lastIn[ch] = x;
                lastOut[ch] = y;
                buffer.setSample (static_cast<int> (ch), start + i, y);
                outputEnergy += static_cast<double> (y) * y;
            }
        }

        const float g0 = gain;
        // One gain serves both channels, so their balance holds. An almost silent output keeps the
        // old gain, which also avoids dividing by zero. Four times the energy going in than coming
        // out gives a target of 2.
        const float target = outputEnergy <= 1.0e-9 ? g0 : juce::jlimit (0.5f, 3.0f, static_cast<float> (std::sqrt (inputEnergy / outputEnergy)));
        // Closes in on the target with a time constant of a quarter second, whatever the chunk
        // length: 512 samples at 44.1 kHz cover about 4.5 % of the distance.
        const float g1 = g0 + (target - g0) * static_cast<float> (1.0 - std::exp (-n / (0.25 * sampleRate)));
        gain = g1;
        // Both conditions matter: the target alone would fade the wet path while the amount is
        // still gliding down, and the value alone would hold it back at the start of a rise.
        const bool fading = smoother.getTargetValue() <= 0.0f && smoother.getCurrentValue() <= 0.0001f;

        for (int i = 0; i < n; ++i)
        {
            mix = juce::jlimit (0.0f, 1.0f, mix + (fading ? -wetStep : wetStep));
            // The gain runs in a line from g0 towards g1, which the next chunk starts from, so
            // there is no step at the boundary.
            const float g = g0 + (g1 - g0) * static_cast<float> (i) / static_cast<float> (n);

            // With mix at 0 this is exactly the delayed dry sample, whatever the wet path holds.
            for (int ch = 0; ch < 2; ++ch)
                buffer.setSample (ch, start + i, (g * buffer.getSample (ch, start + i) - dry.getSample (ch, i)) * mix + dry.getSample (ch, i));
        }
    }

    double sampleRate;
    int chunk;
    int latency = 0;
    juce::dsp::Oversampling<float> oversampler;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> smoother;
    std::array<std::vector<float>, 2> dryLines;
    std::array<float, 2> bias {}, lastIn {}, lastOut {};
    float coefficient = 0.0f, wetStep = 0.0f, mix = 0.0f, gain = 1.0f;
};
} // namespace

TEST (DriveProcessor, LatencyComesFromTheOversampler)
{
    DriveProcessor drive;
    EXPECT_EQ (drive.getLatency(), 0);

    juce::dsp::Oversampling<float> reference (2, 1, juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, true, true);
    reference.initProcessing (512);

    drive.prepare (48000.0, 512);
    EXPECT_EQ (drive.getLatency(), static_cast<int> (std::lround (reference.getLatencyInSamples())));
    // Without this, two latencies of zero would pass the comparison above.
    EXPECT_GT (drive.getLatency(), 0);
}

TEST (DriveProcessor, AmountZeroIsTheInputDelayedExactly)
{
    struct Case
    {
        double sampleRate;
        int blockSize;
        std::vector<int> callSizes;
    };

    const Case cases[] = {
        { 48000.0, 512, { 512 } },
        { 48000.0, 512, { 1, 7, 100, 513, 2000, 64 } }, // calls beyond the chunk are split
        { 44100.0, 16, { 3, 64, 65, 200 } },            // chunks are at least 64 samples
        { 96000.0, 1024, { 1024, 1, 1023 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.sampleRate << " Hz, block " << c.blockSize << ", first call " << c.callSizes.front());
        DriveProcessor drive;
        drive.prepare (c.sampleRate, c.blockSize);
        const auto input = makeMusic (12000, c.sampleRate, 5);
        const auto output = runDrive (drive, input, c.callSizes, 0.0f);
        EXPECT_EQ (firstDifferenceFromDelayed (input, output, drive.getLatency()), -1);
    }
}

TEST (DriveProcessor, ReturnsToTheExactInputWhenTheAmountFallsToZero)
{
    constexpr double sampleRate = 48000.0;
    DriveProcessor drive;
    drive.prepare (sampleRate, 256);
    const auto input = makeMusic (24000, sampleRate, 9);

    const auto driven = runDrive (drive, input, { 256 }, 1.0f);
    // Makes sure that the first run left the drive really working, or the return to the input
    // would prove nothing.
    ASSERT_NE (firstDifferenceFromDelayed (input, driven, drive.getLatency()), -1);

    // The amount glides down over 50 ms and the wet path then fades out over 10 ms.
    const auto output = runDrive (drive, input, { 256 }, 0.0f);
    // About 3120 samples, against 2400 for the glide plus 480 for the fade, which leaves some room
    // for decisions taken once a chunk.
    const int settled = static_cast<int> (0.065 * sampleRate);
    const int latency = drive.getLatency();

    // Starting no earlier than the latency keeps i - latency inside this run's input; the first
    // outputs still belong to the run before.
    for (int i = std::max (settled, latency); i < output.getNumSamples(); ++i)
    {
        ASSERT_EQ (output.getSample (0, i), input.getSample (0, i - latency)) << i;
        ASSERT_EQ (output.getSample (1, i), input.getSample (1, i - latency)) << i;
    }
}

TEST (DriveProcessor, SilenceStaysExactlySilent)
{
    for (float amount : { 0.0f, 0.4f, 1.1f })
    {
        SCOPED_TRACE (amount);
        DriveProcessor drive;
        drive.prepare (44100.0, 480);
        juce::AudioBuffer<float> silence (2, 20000);
        silence.clear();

        const auto output = runDrive (drive, silence, { 480, 17 }, amount);
        // Compared with exactly zero, so an offset in the shaping that cancels only nearly would
        // fail.
        EXPECT_EQ (output.getMagnitude (0, output.getNumSamples()), 0.0f);
    }
}

TEST (DriveProcessor, FullDriveKeepsTheLevel)
{
    constexpr double sampleRate = 48000.0;
    const int length = static_cast<int> (3.0 * sampleRate);

    struct Case
    {
        const char* what;
        double frequency;
        float level;
        float noise;
    };

    const Case cases[] = {
        { "loud bass", 60.0, 0.9f, 0.0f },
        { "mid tone", 1000.0, 0.5f, 0.0f },
        { "quiet tone", 440.0, 0.05f, 0.0f },
        { "noise", 0.0, 0.0f, 0.6f },
        { "tone and noise", 150.0, 0.6f, 0.3f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::AudioBuffer<float> input (2, length);
        juce::Random random (21);

        for (int i = 0; i < length; ++i)
        {
            const float tone = c.level * static_cast<float> (std::sin (juce::MathConstants<double>::twoPi * c.frequency * i / sampleRate));
            input.setSample (0, i, tone + c.noise * (random.nextFloat() - 0.5f));
            input.setSample (1, i, tone + c.noise * (random.nextFloat() - 0.5f));
        }

        DriveProcessor drive;
        drive.prepare (sampleRate, 512);
        const auto output = runDrive (drive, input, { 512 }, 1.1f);

        // Only the last of the three seconds is measured, so the level compensation has two
        // seconds to settle.
        const int from = length - static_cast<int> (sampleRate);
        const double changeDb = 20.0 * std::log10 (rms (output, from, length) / rms (input, from, length));
        EXPECT_LE (std::abs (changeDb), 2.0);

        // The drive really changes the sound.
        double difference = 0.0;
        const int latency = drive.getLatency();

        // The input is read latency samples back, or the delay alone would count as a change of
        // sound.
        for (int i = from; i < length; ++i)
            difference = std::max (difference, static_cast<double> (std::abs (output.getSample (0, i) - input.getSample (0, i - latency))));

        EXPECT_GT (difference, 0.01 * rms (input, from, length));
    }
}

TEST (DriveProcessor, AmountIsLimitedTo1Point1)
{
    const auto input = makeMusic (9000, 48000.0, 2);
    DriveProcessor atLimit, beyond;
    atLimit.prepare (48000.0, 512);
    beyond.prepare (48000.0, 512);

    // Identical bits, not just close values, show that 7.0 is cut to the limit before it affects
    // anything.
    EXPECT_TRUE (bitIdentical (runDrive (atLimit, input, { 512 }, 1.1f), runDrive (beyond, input, { 512 }, 7.0f)));
}

TEST (DriveProcessor, ResetMakesRunsBitIdentical)
{
    const auto input = makeMusic (20000, 44100.0, 4);
    DriveProcessor drive;
    drive.prepare (44100.0, 300);

    const auto first = runDrive (drive, input, { 300, 41 }, 0.8f);
    drive.reset();
    // The call sizes start again from the first, so any state surviving the reset is what could
    // make the runs differ.
    const auto second = runDrive (drive, input, { 300, 41 }, 0.8f);
    EXPECT_TRUE (bitIdentical (first, second));

    // Preparing again starts afresh too.
    drive.prepare (44100.0, 300);
    EXPECT_TRUE (bitIdentical (first, runDrive (drive, input, { 300, 41 }, 0.8f)));
}

TEST (DriveProcessor, LeavesWhatItCannotProcessAlone)
{
    juce::AudioBuffer<float> mono (1, 256);

    for (int i = 0; i < 256; ++i)
        mono.setSample (0, i, 0.5f * std::sin (0.1f * static_cast<float> (i)));

    const juce::AudioBuffer<float> original (mono);
    juce::AudioBuffer<float> stereo (2, 256);
    stereo.copyFrom (0, 0, mono, 0, 0, 256);
    stereo.copyFrom (1, 0, mono, 0, 0, 256);
    const juce::AudioBuffer<float> stereoOriginal (stereo);

    DriveProcessor unprepared;
    unprepared.process (stereo, 256, 1.0f);
    EXPECT_TRUE (bitIdentical (stereo, stereoOriginal));

    DriveProcessor drive;
    drive.prepare (48000.0, 256);
    // One channel, then a count of zero and a negative one: the buffers must come back untouched
    // even though this drive is prepared.
    drive.process (mono, 256, 1.0f);
    drive.process (stereo, 0, 1.0f);
    drive.process (stereo, -5, 1.0f);

    for (int i = 0; i < 256; ++i)
        ASSERT_EQ (mono.getSample (0, i), original.getSample (0, i)) << i;

    EXPECT_TRUE (bitIdentical (stereo, stereoOriginal));
}

TEST (DriveProcessor, FollowsThePlainAlgorithm)
{
    // Amounts that glide, hold, pass 1 and return to 0; calls of awkward sizes.
    struct Step
    {
        float amount;
        int samples;
    };

    const Step steps[] = { { 0.6f, 3000 }, { 1.1f, 9000 }, { 0.3f, 4001 }, { 0.0f, 6000 }, { 0.9f, 5000 } };
    const std::vector<int> callSizes { 512, 77, 300, 1 };
    constexpr double sampleRate = 44100.0;

    DriveProcessor drive;
    drive.prepare (sampleRate, 512);
    // Needs the same block size as the drive, because the level gain is decided once a chunk and
    // other boundaries would give other gains.
    PlainDrive plain (sampleRate, 512);
    int offset = 0;
    double worst = 0.0;
    double worstPrimed = 0.0;
    bool afterIdle = false;

    for (const auto& step : steps)
    {
        // The running offset serves as the seed, so the steps get different noise; both drives
        // keep their state from step to step.
        const auto input = makeMusic (step.samples, sampleRate, offset + 1);
        const auto output = runDrive (drive, input, callSizes, step.amount);

        juce::AudioBuffer<float> expected (input);
        std::size_t next = 0;

        // Repeats the cutting done by runDrive, starting again from the first size, so that both
        // drives see the same calls.
        for (int start = 0; start < step.samples;)
        {
            const int n = std::min (callSizes[next], step.samples - start);
            next = (next + 1) % callSizes.size();
            juce::AudioBuffer<float> block (2, n);

            for (int ch = 0; ch < 2; ++ch)
                block.copyFrom (ch, 0, input, ch, start, n);

            plain.process (block, n, step.amount);

            for (int ch = 0; ch < 2; ++ch)
                expected.copyFrom (ch, start, block, ch, 0, n);

            start += n;
        }

        // Back from an idle stretch the effect's filters are primed from the input instead of
        // having run all along; while its level compensation settles (a quarter second) it may
        // differ, some 70 dB below the signal.
        const int primedSamples = afterIdle ? static_cast<int> (0.25 * sampleRate) : 0;

        for (int ch = 0; ch < 2; ++ch)
        {
            for (int i = 0; i < step.samples; ++i)
            {
                const double difference = std::abs (output.getSample (ch, i) - expected.getSample (ch, i));
                (i < primedSamples ? worstPrimed : worst) = std::max (i < primedSamples ? worstPrimed : worst, difference);
            }
        }

        afterIdle = step.amount <= 0.0f;
        offset += step.samples;
    }

    EXPECT_LT (worst, 5.0e-6);
    EXPECT_LT (worstPrimed, 3.0e-4);
}
