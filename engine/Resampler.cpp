#include "engine/Resampler.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int besselTerms = 40;
constexpr double kaiserBeta = 9.0;

// Reading faster than this is low-passed no further: the kernel would grow past maxKernelTaps.
constexpr double maxKernelRatio = 4.0;

// Half-width of the kernel at speed 1, and how much of the reduced Nyquist a faster read keeps.
constexpr int unitHalfWidth = 16;
constexpr double fastReadBandwidth = 0.9;

// Below this a position's whole part is found by integer conversion rather than by a library floor.
constexpr double maxIntPosition = 2147483647.0;

SincTable buildSincTable() noexcept
{
    SincTable table {};
    const double window0 = besselI0 (kaiserBeta);

    for (int i = 0; i <= sincPointsPerCrossing * sincZeroCrossings; ++i)
    {
        const double x = static_cast<double> (i) / sincPointsPerCrossing;
        const double sinc = i == 0 ? 1.0
                                   : std::sin (juce::MathConstants<double>::pi * x) / (juce::MathConstants<double>::pi * x);
        const double edge = x / sincZeroCrossings;
        const double window = besselI0 (kaiserBeta * std::sqrt (std::max (0.0, 1.0 - edge * edge))) / window0;
        table[static_cast<std::size_t> (i)] = static_cast<float> (sinc * window);
    }

    table[sincTableSize - 1] = 0.0f;
    return table;
}

/** index wrapped into 0..length - 1 for any index, however far outside. */
inline int wrapIndex (int index, int length) noexcept
{
    const int wrapped = index % length;
    return wrapped < 0 ? wrapped + length : wrapped;
}
} // namespace

double besselI0 (double x) noexcept
{
    double term = 1.0;
    double sum = 1.0;
    const double half = x / 2.0;

    for (int k = 1; k < besselTerms; ++k)
    {
        const double factor = half / k;
        term *= factor * factor;
        sum += term;
    }

    return sum;
}

const SincTable& sincTable()
{
    // A function-local static is initialised exactly once, by whichever thread gets here first.
    static const SincTable table = buildSincTable();
    return table;
}

namespace
{
/** The kernel's taps before normalising: fills weights, sets firstIndex and sum, returns the
    tap count (0 for a whole sample read at speed 1).
*/
int kernelWeights (const SincTable& table, double position, double ratio, int& firstIndex, float* weights, float& weightSum) noexcept
{
    const double r = juce::jlimit (1.0, maxKernelRatio, std::abs (ratio));
    const double whole = position >= 0.0 && position < maxIntPosition ? static_cast<double> (static_cast<int> (position))
                                                                      : std::floor (position);
    const int i0 = static_cast<int> (whole);
    weightSum = 0.0f;

    if (r == 1.0 && whole == position)
    {
        firstIndex = i0;
        return 0;
    }

    const int halfWidth = r == 1.0 ? unitHalfWidth
                                   : std::min (maxKernelTaps / 2,
                                               static_cast<int> (std::ceil (unitHalfWidth * r / fastReadBandwidth)));
    firstIndex = i0 - halfWidth + 1;
    const int taps = 2 * halfWidth;

    // The cut-off eases down by 10 % over the first 5 % of speed-up, then follows 1 / r.
    const double scale = (1.0 - 0.1 * std::min (1.0, 20.0 * (r - 1.0))) / r;
    const auto tableScale = static_cast<float> (scale * sincPointsPerCrossing);
    const auto tableEnd = static_cast<float> (sincPointsPerCrossing * sincZeroCrossings);

    // Distances from the position are small numbers, so float is exact enough for them: the
    // first tap lies halfWidth - 1 + fraction before it.
    const auto fraction = static_cast<float> (position - whole);
    const auto firstOffset = static_cast<float> (1 - halfWidth) - fraction;
    const auto weightAt = [&table, firstOffset, tableScale, tableEnd] (int tap) noexcept
    {
        const float t = std::abs (firstOffset + static_cast<float> (tap)) * tableScale;

        if (! (t < tableEnd))
            return 0.0f;

        const int j = static_cast<int> (t);
        const float below = table[static_cast<std::size_t> (j)];
        return below + (table[static_cast<std::size_t> (j + 1)] - below) * (t - static_cast<float> (j));
    };

    // Two partial sums (even and odd taps; there is always an even number) halve the chain of
    // dependent additions. Kept apart from weightSum, which weights might alias.
    float evenSum = 0.0f, oddSum = 0.0f;

    for (int tap = 0; tap < taps; tap += 2)
    {
        const float even = weightAt (tap);
        const float odd = weightAt (tap + 1);
        weights[tap] = even;
        weights[tap + 1] = odd;
        evenSum += even;
        oddSum += odd;
    }

    const float sum = evenSum + oddSum;
    weightSum = sum;
    return taps;
}
} // namespace

int resampleKernel (const SincTable& table, double position, double ratio, int& firstIndex, float* weights) noexcept
{
    float sum = 0.0f;
    const int taps = kernelWeights (table, position, ratio, firstIndex, weights, sum);

    if (sum != 0.0f)
        for (int tap = 0; tap < taps; ++tap)
            weights[tap] /= sum;

    return taps;
}

StereoSample readSample (const float* left, const float* right, int length, double position, double ratio) noexcept
{
    if (length <= 0 || left == nullptr || right == nullptr || ! std::isfinite (position))
        return {};

    // Voices mostly read inside the loop or just past an end; fmod is for the rest.
    const double loopLength = static_cast<double> (length);
    double p = position;

    if (p < 0.0 || p >= loopLength)
    {
        p = p >= loopLength && p < 2.0 * loopLength ? p - loopLength : std::fmod (p, loopLength);

        if (p < 0.0)
            p += loopLength;
    }

    // The weights are normalised once, on the sums, rather than tap by tap.
    std::array<float, maxKernelTaps> weights;
    int first = 0;
    float weightSum = 0.0f;
    const int taps = kernelWeights (sincTable(), p, ratio, first, weights.data(), weightSum);
    const float normaliser = weightSum != 0.0f ? weightSum : 1.0f;

    if (taps == 0)
    {
        const int index = wrapIndex (first, length);
        return { left[index], right[index] };
    }

    // Even and odd taps are summed apart: two short chains of additions instead of one long.
    float leftEven = 0.0f, leftOdd = 0.0f, rightEven = 0.0f, rightOdd = 0.0f;

    if (first >= 0 && first + taps <= length)
    {
        const float* l = left + first;
        const float* r = right + first;

        for (int tap = 0; tap < taps; tap += 2)
        {
            const float w0 = weights[static_cast<std::size_t> (tap)];
            const float w1 = weights[static_cast<std::size_t> (tap + 1)];
            leftEven += w0 * l[tap];
            leftOdd += w1 * l[tap + 1];
            rightEven += w0 * r[tap];
            rightOdd += w1 * r[tap + 1];
        }
    }
    else
    {
        // The window crosses an end of the loop (or the loop is shorter than the window).
        for (int tap = 0; tap < taps; tap += 2)
        {
            const int i0 = wrapIndex (first + tap, length);
            const int i1 = wrapIndex (first + tap + 1, length);
            const float w0 = weights[static_cast<std::size_t> (tap)];
            const float w1 = weights[static_cast<std::size_t> (tap + 1)];
            leftEven += w0 * left[i0];
            leftOdd += w1 * left[i1];
            rightEven += w0 * right[i0];
            rightOdd += w1 * right[i1];
        }
    }

    return { (leftEven + leftOdd) / normaliser, (rightEven + rightOdd) / normaliser };
}

StereoSample readSample (const juce::AudioBuffer<float>& audio, double position, double ratio) noexcept
{
    const int channels = audio.getNumChannels();

    if (channels <= 0)
        return {};

    return readSample (audio.getReadPointer (0),
                       audio.getReadPointer (std::min (1, channels - 1)),
                       audio.getNumSamples(),
                       position,
                       ratio);
}

double transposedRatio (double base, float semitones) noexcept
{
    constexpr float maxSemitones = 24.0f;
    const float d = juce::jlimit (-maxSemitones, maxSemitones, semitones);

    if (d == 0.0f)
        return base;

    return base * std::pow (2.0, static_cast<double> (d) / 12.0);
}
