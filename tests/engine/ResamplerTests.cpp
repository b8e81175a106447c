/*
 * Checks a windowed-sinc resampler from its table up to the playback speed. The sinc table feeds
 * resampleKernel, which turns a position and a speed into a first index and a set of weights;
 * readSample applies those to a loop, wrapping at its ends, and pitchRatio works out a speed from
 * the pitch settings. Expected values come from known constants, a slower calculation in double,
 * or inputs whose right answer is plain, such as constants and ramps. Tests ask for exact equality
 * where two routes must do the same arithmetic, and allow a tolerance elsewhere.
 */
#include "engine/Resampler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <limits>
#include <numeric>
#include <string>
#include <vector>

namespace
{
// A ramp encodes each sample's index, so a wrong index shows as a wrong value.
std::vector<float> makeRamp (int length)
{
    std::vector<float> ramp (static_cast<std::size_t> (length));

    // Counting from i + 1 keeps sample 0 away from zero, so it cannot be mistaken for a read that
    // returned nothing.
    for (int i = 0; i < length; ++i)
        ramp[static_cast<std::size_t> (i)] = 0.001f * static_cast<float> (i + 1);

    return ramp;
}

std::vector<float> makeNoise (int length, unsigned seed)
{
    std::vector<float> noise (static_cast<std::size_t> (length));
    // The fixed seed makes the noise the same on each run. Values lie from -1 up to but not
    // including 1.
    juce::Random random (static_cast<juce::int64> (seed));

    for (auto& sample : noise)
        sample = random.nextFloat() * 2.0f - 1.0f;

    return noise;
}

float readLeft (const std::vector<float>& data, double position, double ratio)
{
    // The same data serves as both channels, so either side of the result would do.
    return readSample (data.data(), data.data(), static_cast<int> (data.size()), position, ratio).left;
}

// RMS of the reader's output when stepping through a sine at the given speed, against the sine's.
double readGainDecibels (double cyclesPerSample, double ratio)
{
    constexpr int length = 8192;
    // Whole periods let the sine join up with itself when reads wrap; otherwise the jump at the
    // seam would add energy at other frequencies. For example 0.35 * 8192 = 2867.2 becomes 2867
    // periods.
    const double cycles = std::round (cyclesPerSample * length); // a whole number of periods
    std::vector<float> sine (length);

    for (int i = 0; i < length; ++i)
        sine[static_cast<std::size_t> (i)] = static_cast<float> (std::sin (juce::MathConstants<double>::twoPi * cycles * i / length));

    double power = 0.0;
    constexpr int reads = 3000;

    for (int j = 0; j < reads; ++j)
    {
        // The offset .37 keeps positions fractional at whole-number speeds, so even speed 1 goes
        // through the kernel and does not return stored samples.
        const double value = readLeft (sine, 100.37 + j * ratio, ratio);
        power += value * value;
    }

    // A full-scale sine has a mean square of 0.5, so an unchanged level reads as 0 dB.
    return 10.0 * std::log10 (power / reads / 0.5);
}
} // namespace

TEST (SincTable, IsAKaiserWindowedSinc)
{
    // Known values of the modified Bessel function of order zero, which shapes the Kaiser window.
    // The last tolerance is wider because the value itself is about a thousand times larger.
    EXPECT_DOUBLE_EQ (besselI0 (0.0), 1.0);
    EXPECT_NEAR (besselI0 (1.0), 1.2660658777520082, 1e-15);
    EXPECT_NEAR (besselI0 (9.0), 1093.5883545113745, 1e-9);

    const auto& table = sincTable();
    // The same address twice shows that the table is shared and not built again for each call.
    EXPECT_EQ (&table, &sincTable());
    EXPECT_EQ (table[0], 1.0f);

    // A sinc is zero at each whole crossing away from its centre, whatever the window does to it.
    for (int crossing = 1; crossing <= sincZeroCrossings; ++crossing)
        EXPECT_NEAR (table[static_cast<std::size_t> (crossing * sincPointsPerCrossing)], 0.0f, 1e-7f) << crossing;

    // The last entry must be exactly zero so that the kernel ends without a step.
    EXPECT_EQ (table[sincTableSize - 1], 0.0f);
    EXPECT_GT (table[64], 0.6f); // sinc (0.5) = 0.637, barely windowed
}

TEST (ResampleKernel, TapCountsFollowTheSpeed)
{
    struct Case
    {
        double position;
        double ratio;
        int taps;
        int firstIndex;
    };

    // The first index is floor (position) - side + 1, where side is half the taps: 10 - 16 + 1 =
    // -5 at 10.25, and 100 - 72 + 1 = 29 at speed 4. It may be negative, because wrapping is left
    // to the reader. Speed 2 gives ceil (16 x 2 / 0.9) = 36 a side.
    const Case cases[] = {
        { 10.0, 1.0, 0, 10 },  // whole sample at speed 1: no kernel
        { 10.0, -1.0, 0, 10 }, // reverse at speed 1 alike
        { 10.0, 0.25, 0, 10 }, // slow reads count as speed 1
        { 10.25, 1.0, 32, -5 },
        { 10.25, 0.5, 32, -5 },
        { 10.0, 1.01, 36, -7 }, // ceil (16 x 1.01 / 0.9) = 18 a side
        { 10.5, 2.0, 72, -25 },
        { 10.5, -2.0, 72, -25 },
        { 100.5, 4.0, 144, 29 },
        { 100.5, 9.0, 144, 29 }, // faster than 4 reads as 4
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "position " << c.position << " ratio " << c.ratio);
        float weights[maxKernelTaps];
        // A value that no case expects, so an index left unset would show.
        int first = -999;
        const int taps = resampleKernel (sincTable(), c.position, c.ratio, first, weights);
        EXPECT_EQ (taps, c.taps);
        EXPECT_EQ (first, c.firstIndex);

        // Without a kernel no weights are written, so there is nothing to add up.
        if (taps > 0)
        {
            // Weights must sum to 1, or the level would change with position and speed. The 0.0
            // makes the sum run in double.
            EXPECT_NEAR (std::accumulate (weights, weights + taps, 0.0), 1.0, 1e-5);
        }
    }
}

TEST (ResampleKernel, EveryTapIsTheTableReadAtItsDistance)
{
    // Each weight, worked out tap by tap in double from the distance to the position; at speed 4
    // the outermost taps can lie past the table's end, and those must weigh nothing.
    const auto& table = sincTable();
    // None of these is a whole number, so speed 1 needs a kernel here too. The last two sit just
    // beside a whole sample, where one tap carries almost all the weight.
    const double positions[] = { 10.25, 100.5, 37.0001, 64.9999 };
    const double ratios[] = { 1.0, 0.6, 1.02, 1.7, -2.0, 3.1, 4.0 };

    for (double position : positions)
    {
        for (double ratio : ratios)
        {
            SCOPED_TRACE (testing::Message() << "position " << position << " ratio " << ratio);
            float weights[maxKernelTaps];
            int first = 0;
            const int taps = resampleKernel (table, position, ratio, first, weights);
            const double r = std::min (4.0, std::max (1.0, std::abs (ratio)));
            // The cutoff falls from 1 to 0.9 as the speed goes from 1 to 1.05 and is then divided
            // by the speed. Speed 1.02 gives 0.96 / 1.02, about 0.941; speed 2 gives 0.9 / 2 =
            // 0.45.
            const double scale = (1.0 - 0.1 * std::min (1.0, 20.0 * (r - 1.0))) / r;
            std::vector<double> expected (static_cast<std::size_t> (taps));

            for (int tap = 0; tap < taps; ++tap)
            {
                const double t = std::abs (first + tap - position) * scale * sincPointsPerCrossing;

                // Also keeps j + 1 inside the table. At position 100.5 and speed 4 the first tap
                // is 71.5 samples away, and 71.5 * 0.225 is about 16.09 crossings, past the 16
                // that the table covers, so it stays at zero.
                if (t < sincPointsPerCrossing * sincZeroCrossings)
                {
                    const auto j = static_cast<std::size_t> (t);
                    expected[static_cast<std::size_t> (tap)] = table[j] + (table[j + 1] - table[j]) * (t - static_cast<double> (j));
                }
            }

            // Dividing by this sum gives the expected weights the same total of 1 as the kernel's.
            const double sum = std::accumulate (expected.begin(), expected.end(), 0.0);

            for (int tap = 0; tap < taps; ++tap)
            {
                const double want = expected[static_cast<std::size_t> (tap)] / sum;

                // A tap past the table must weigh exactly nothing; the others differ slightly
                // because the kernel stores floats.
                if (want == 0.0)
                    EXPECT_EQ (weights[tap], 0.0f) << "tap " << tap;
                else
                    EXPECT_NEAR (weights[tap], want, 2e-6) << "tap " << tap;
            }
        }
    }
}

TEST (ReadSample, SpeedOneAtWholePositionsReturnsStoredSamples)
{
    const auto ramp = makeRamp (50);
    const int length = static_cast<int> (ramp.size());

    // Exact equality, because no weights are involved on this path.
    for (int k = 0; k < length; ++k)
        EXPECT_EQ (readLeft (ramp, k, 1.0), ramp[static_cast<std::size_t> (k)]) << k;

    EXPECT_EQ (readLeft (ramp, -1.0, 1.0), ramp.back());
    EXPECT_EQ (readLeft (ramp, length + 3.0, -1.0), ramp[3]);
    // More than one loop back: with 50 samples the position is -152, which four loops bring to 48.
    EXPECT_EQ (readLeft (ramp, -3.0 * length - 2.0, 1.0), ramp[static_cast<std::size_t> (length - 2)]);
}

TEST (ReadSample, ConstantReadsBackAsTheConstant)
{
    const std::vector<float> constant (300, 0.625f);
    // Includes positions before the loop and far beyond its end, so wrapping is tested together
    // with the weights' sum.
    const double positions[] = { 0.0, 0.37, 150.5, 299.8, -5.5, 1.0e6 + 0.3 };
    const double ratios[] = { 1.0, 0.5, -1.0, 1.03, 2.0, 3.3, 4.0, 7.0, -2.5 };

    for (double position : positions)
        for (double ratio : ratios)
            EXPECT_NEAR (readLeft (constant, position, ratio), 0.625f, 1e-6f) << position << " at " << ratio;
}

TEST (ReadSample, SpeedsBeyondTheLimitsReadAsTheLimits)
{
    // Slow reads are not low-passed further than speed 1; reads faster than 4 are not low-passed
    // further than 4.
    const auto noise = makeNoise (400, 7);

    for (double position : { 12.3, 200.71, 399.2 })
    {
        // Exact, since a speed held at the limit must lead to the very same weights.
        for (double ratio : { 0.1, 0.5, 0.99, -0.7 })
            EXPECT_EQ (readLeft (noise, position, ratio), readLeft (noise, position, 1.0)) << position << " at " << ratio;

        for (double ratio : { 4.5, 9.0, -16.0 })
            EXPECT_EQ (readLeft (noise, position, ratio), readLeft (noise, position, 4.0)) << position << " at " << ratio;
    }
}

TEST (ReadSample, FastReadsRemoveWhatWouldAlias)
{
    struct Case
    {
        double ratio;
        double fractionOfNyquist;
        double lowestDb;
        double highestDb;
    };

    // The floor of -400 dB is far below any real stop band, yet it still rejects complete silence,
    // whose level would be minus infinity.
    const Case cases[] = {
        { 2.0, 0.7, -400.0, -80.0 }, // beyond the halved Nyquist: must go
        { 4.0, 0.35, -400.0, -80.0 },
        { 2.0, 0.1, -0.1, 0.1 }, // well inside the band: must stay
        { 4.0, 0.05, -0.1, 0.1 },
        { 1.0, 0.5, -0.1, 0.1 }, // fractional reads at speed 1 keep the band
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "ratio " << c.ratio << ", " << c.fractionOfNyquist << " x Nyquist");
        // Nyquist is half a cycle per sample, hence the 0.5. The first case gives 0.35 cycles per
        // stored sample, which at speed 2 is 0.7 per output sample, above the 0.5 that can be
        // represented.
        const double gain = readGainDecibels (c.fractionOfNyquist * 0.5, c.ratio);
        EXPECT_GE (gain, c.lowestDb);
        EXPECT_LE (gain, c.highestDb);
    }
}

TEST (ReadSample, KernelReadsRoundTheLoopEnds)
{
    // Reading the loop wrapped must match reading the middle copy of the loop laid out three times.
    const auto loop = makeNoise (256, 3);
    const int length = static_cast<int> (loop.size());
    std::vector<float> tiled;

    for (int copy = 0; copy < 3; ++copy)
        tiled.insert (tiled.end(), loop.begin(), loop.end());

    // Moved to the middle copy these lie between 256 and 512. A kernel reaches at most 72 samples
    // to either side, so the tiled read stays inside the 768 samples and does not wrap itself.
    const double positions[] = { 0.0, 0.4, 3.7, 250.2, 255.0, 255.9 };
    const double ratios[] = { 1.0, 1.5, 4.0, -3.0 };

    for (double position : positions)
    {
        for (double ratio : ratios)
        {
            SCOPED_TRACE (testing::Message() << position << " at " << ratio);
            const float middle = readLeft (tiled, position + length, ratio);
            EXPECT_NEAR (readLeft (loop, position, ratio), middle, 1e-5f);
            // The same place one loop earlier, so a negative position must wrap to the same
            // result.
            EXPECT_NEAR (readLeft (loop, position - length, ratio), middle, 1e-5f);
        }
    }
}

TEST (ReadSample, WideKernelOnTinyLoopStaysInBounds)
{
    // NaN guards on both sides: any read outside the loop would poison the result.
    const float nan = std::numeric_limits<float>::quiet_NaN();

    for (int length : { 1, 2, 3 })
    {
        // One extra sample at each end holds a guard, and the loop itself starts at the second
        // element.
        std::vector<float> guarded (static_cast<std::size_t> (length + 2), 0.75f);
        guarded.front() = nan;
        guarded.back() = nan;
        const float* loop = guarded.data() + 1;

        for (double position : { 0.0, 0.3, 1.0, -7.6, 123.9 })
        {
            // At speed 4 the kernel has 144 taps, so it runs round a loop of one to three samples
            // many times; a single wrap would not be enough. A NaN that slipped in fails the
            // comparison whatever the tolerance.
            for (double ratio : { 4.0, 1.0, 2.5, -8.0 })
            {
                SCOPED_TRACE (testing::Message() << "length " << length << " at " << position << ", ratio " << ratio);
                const auto pair = readSample (loop, loop, length, position, ratio);
                EXPECT_NEAR (pair.left, 0.75f, 1e-6f);
                EXPECT_NEAR (pair.right, 0.75f, 1e-6f);
            }
        }
    }
}

TEST (ReadSample, BufferChannels)
{
    juce::AudioBuffer<float> mono (1, 256);
    juce::AudioBuffer<float> stereo (2, 256);

    for (int i = 0; i < 256; ++i)
    {
        mono.setSample (0, i, static_cast<float> (i));
        stereo.setSample (0, i, static_cast<float> (i));
        // The right channel is the left one negated, so swapped or copied channels would show.
        stereo.setSample (1, i, static_cast<float> (-i));
    }

    const auto monoPair = readSample (mono, 100.5, 1.7);
    EXPECT_EQ (monoPair.left, monoPair.right);
    // Halfway between two samples the kernel is symmetric, so a straight ramp reads back its
    // midpoint. At this speed it covers samples 70 to 131, clear of the ends, where wrapping would
    // break the ramp.
    EXPECT_NEAR (monoPair.left, 100.5f, 1e-3f);

    const auto stereoPair = readSample (stereo, 20.0, 1.0);
    EXPECT_EQ (stereoPair.left, 20.0f);
    EXPECT_EQ (stereoPair.right, -20.0f);

    const juce::AudioBuffer<float> empty;
    // A buffer without channels or samples must give silence instead of being read.
    EXPECT_EQ (readSample (empty, 3.0, 1.0).left, 0.0f);
}

TEST (PitchRatio, TransposesEditsAndFills)
{
    // The braces set all entries to zero, so steps and slices not named below are outside fills
    // and have no pitch edit.
    std::array<std::atomic<std::uint8_t>, pitchTableEntries> inFill {};
    std::array<std::atomic<int>, pitchTableEntries> slicePitch {};
    inFill[5] = 1;
    slicePitch[3] = 10;
    slicePitch[4] = -7;

    struct Case
    {
        const char* what;
        float transpose;
        float fillTranspose;
        int slice;
        int stepPitch;
        int step;
        double semitones;
    };

    // Pitches add up and are then held within 24 semitones: 2.5 - 7 + 3 = -1.5, while 20 + 10 = 30
    // becomes 24. On a fill step the fill transpose replaces the player's instead of adding to it.
    // A step of -1 or an index past the tables counts as no fill and no edit.
    const Case cases[] = {
        { "nothing to add", 0.0f, 9.0f, 0, 0, 0, 0.0 },
        { "transpose", 12.0f, 0.0f, 0, 0, 0, 12.0 },
        { "sum of all three", 2.5f, 0.0f, 4, 3, 1, -1.5 },
        { "held at +24", 20.0f, 0.0f, 3, 0, 0, 24.0 },
        { "held at -24", -20.0f, 0.0f, 4, -12, 0, -24.0 },
        { "fill step takes the fill transpose", 3.0f, 7.0f, 0, 0, 5, 7.0 },
        { "plain mode takes the player's", 3.0f, 7.0f, 0, 0, -1, 3.0 },
        { "step beyond the tables", 3.0f, 7.0f, 0, 0, 300, 3.0 },
        { "slice beyond the tables", 0.0f, 0.0f, 259, 2, 0, 2.0 },
        { "edits cancel exactly", -3.0f, 0.0f, 3, -7, 0, 0.0 },
    };

    constexpr double base = 44100.0 / 48000.0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const double ratio = pitchRatio (c.transpose, c.fillTranspose, inFill, slicePitch, c.slice, c.stepPitch, base, c.step);

        // With nothing to transpose the base must come back bit for bit; a rounding error would
        // turn a speed of exactly 1 into one that needs a kernel.
        if (c.semitones == 0.0)
            EXPECT_EQ (ratio, base);
        else
            EXPECT_NEAR (ratio, base * std::pow (2.0, c.semitones / 12.0), 1e-12);
    }

    EXPECT_EQ (transposedRatio (1.5, 24.0f), 6.0);
    // -36 is held at -24, so the ratio is 1.5 / 4 and not 1.5 / 8.
    EXPECT_EQ (transposedRatio (1.5, -36.0f), 0.375);
}

namespace
{
TEST (KernelSumFour, EqualsFourSingleSumsBitForBit)
{
    // Taps in multiples of eight run side by side; others fall back to single sums.
    const auto left = makeNoise (400, 3);
    const auto right = makeNoise (400, 4);

    // 44 is the one count here that is not a multiple of eight, so it takes the fallback.
    for (const int taps : { 8, 32, 72, 144, 44 })
    {
        SCOPED_TRACE ("taps " + std::to_string (taps));
        // Random weights do for this comparison; they need not sum to 1 as a real kernel's do.
        const auto weights = makeNoise (taps, static_cast<unsigned> (taps));
        // Room for four floats per tap at the largest kernel size.
        alignas (16) std::array<float, 4 * maxKernelTaps> spread {};
        spreadKernelWeights (weights.data(), taps, spread.data());

        // The last start is the furthest that fits: with 144 taps it is 253, and the fourth output
        // then ends at sample 253 + 3 + 143 = 399.
        for (const int first : { 0, 17, 400 - taps - 3 })
        {
            float fourLeft[4], fourRight[4];
            kernelSumFour (left.data() + first, right.data() + first, spread.data(), taps, fourLeft, fourRight);

            // Output k is the same kernel moved on by k samples.
            for (int k = 0; k < 4; ++k)
            {
                const auto single = kernelSum (left.data() + first + k, right.data() + first + k, weights.data(), taps);
                // Float sums depend on the order of adding, so exact equality requires both
                // routines to add the taps in an order that rounds alike. Changing one means
                // changing the other.
                EXPECT_EQ (fourLeft[k], single.left) << "first " << first << ", output " << k;
                EXPECT_EQ (fourRight[k], single.right) << "first " << first << ", output " << k;
            }
        }
    }
}
} // namespace
