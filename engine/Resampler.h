#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

/** Reading the loop's audio at any speed: a windowed-sinc interpolator whose kernel widens when a
    voice reads faster than one source sample per output sample, and the speed of a voice from its
    transposes and pitch edits.

    Everything here works on caller-owned memory apart from the shared, read-only sinc table, so
    the audio thread and an offline render may read at the same time.
*/

/** 128 points per zero crossing over 16 zero crossings, plus one guard entry that is never read. */
constexpr int sincPointsPerCrossing = 128;
constexpr int sincZeroCrossings = 16;
constexpr int sincTableSize = sincPointsPerCrossing * sincZeroCrossings + 2;

/** The widest kernel: 80 taps a side (ratio 4 uses 72). */
constexpr int maxKernelTaps = 160;

/** Entries of the player's per-step and per-slice tables. */
constexpr int pitchTableEntries = 256;

using SincTable = std::array<float, sincTableSize>;

/** One sample pair of a stereo (or mono) buffer. */
struct StereoSample
{
    float left = 0.0f;
    float right = 0.0f;
};

/** The modified Bessel function of the first kind, order 0 (40 terms of its series). */
double besselI0 (double x) noexcept;

/** The Kaiser-windowed sinc table (beta 9), built on the first call by whichever thread calls
    first; read-only afterwards.
*/
const SincTable& sincTable();

/** Computes the interpolation kernel for reading at a fractional position.

    position is in samples (not negative), ratio the reading speed (any sign; magnitudes below 1
    read as 1, above 4 as 4). Fills weights (room for maxKernelTaps) for the sample indices
    firstIndex, firstIndex + 1, ... and returns their count; 0 taps means the position is a whole
    sample read at speed 1, to be taken as it is at firstIndex.

    Real-time: no allocation.
*/
int resampleKernel (const SincTable& table, double position, double ratio, int& firstIndex, float* weights) noexcept;

/** What a read's speed alone decides of its kernel: how wide it is and how it scales distances
    to the table. A voice whose speed holds works it out once rather than on every sample.
*/
struct KernelSpeed
{
    int halfWidth = 16;
    float tableScale = static_cast<float> (sincPointsPerCrossing);
    bool unit = true; // speed 1 (or slower): whole positions are read as they are
};

/** The kernel of a read at this speed (any sign; magnitudes below 1 read as 1, above 4 as 4). */
KernelSpeed kernelSpeed (double ratio) noexcept;

/** readSample below with the speed's kernel already worked out. */
StereoSample readSample (const float* left, const float* right, int length, double position, const KernelSpeed& speed) noexcept;

/** readSample above at each of count positions, all read at one speed, into outLeft and outRight. */
void readRun (const float* left, const float* right, int length, const double* positions, int count,
              const KernelSpeed& speed, float* outLeft, float* outRight) noexcept;

/** The interpolated sample pair at a fractional position of a loop of length samples, reading at
    the given speed. The position wraps round the loop, and so does the kernel: a window that
    crosses either end reads round the other. right may equal left for a mono loop. A length of 0
    or less reads silence.

    Real-time: no allocation.
*/
StereoSample readSample (const float* left, const float* right, int length, double position, double ratio) noexcept;

/** The same for a buffer: channel 0 is left, channel min (1, channels - 1) right.

    Real-time: no allocation.
*/
StereoSample readSample (const juce::AudioBuffer<float>& audio, double position, double ratio) noexcept;

#if defined(__SSE2__)
/** The sum of a vector's four lanes, in a fixed order. */
inline float horizontalSum (__m128 v) noexcept
{
    const __m128 pairs = _mm_add_ps (v, _mm_movehl_ps (v, v));
    return _mm_cvtss_f32 (_mm_add_ss (pairs, _mm_shuffle_ps (pairs, pairs, _MM_SHUFFLE (1, 1, 1, 1))));
}
#endif

/** The sums of weights[k] x left[k] and weights[k] x right[k] over the taps k, for a kernel whose
    samples all lie inside the loop.

    Real-time: no allocation.
*/
inline StereoSample kernelSum (const float* left, const float* right, const float* weights, int taps) noexcept
{
    int tap = 0;
    float leftSum = 0.0f, rightSum = 0.0f;

#if defined(__SSE2__)
    // Two sums a channel, eight taps a round: the additions of one round don't wait on each other.
    __m128 leftSums[2] = { _mm_setzero_ps(), _mm_setzero_ps() }, rightSums[2] = { _mm_setzero_ps(), _mm_setzero_ps() };

    for (; tap + 8 <= taps; tap += 8)
    {
        for (int half = 0; half < 2; ++half)
        {
            const __m128 w = _mm_loadu_ps (weights + tap + 4 * half);
            leftSums[half] = _mm_add_ps (leftSums[half], _mm_mul_ps (w, _mm_loadu_ps (left + tap + 4 * half)));
            rightSums[half] = _mm_add_ps (rightSums[half], _mm_mul_ps (w, _mm_loadu_ps (right + tap + 4 * half)));
        }
    }

    for (; tap + 4 <= taps; tap += 4)
    {
        const __m128 w = _mm_loadu_ps (weights + tap);
        leftSums[0] = _mm_add_ps (leftSums[0], _mm_mul_ps (w, _mm_loadu_ps (left + tap)));
        rightSums[0] = _mm_add_ps (rightSums[0], _mm_mul_ps (w, _mm_loadu_ps (right + tap)));
    }

    leftSum = horizontalSum (_mm_add_ps (leftSums[0], leftSums[1]));
    rightSum = horizontalSum (_mm_add_ps (rightSums[0], rightSums[1]));
#endif

    for (; tap < taps; ++tap)
    {
        leftSum += weights[tap] * left[tap];
        rightSum += weights[tap] * right[tap];
    }

    return { leftSum, rightSum };
}

/** Each of taps weights written four times over into spread (room for 4 x taps). */
inline void spreadKernelWeights (const float* weights, int taps, float* spread) noexcept
{
    for (int tap = 0; tap < taps; ++tap)
        for (int k = 0; k < 4; ++k)
            spread[4 * tap + k] = weights[tap];
}

/** kernelSum at four consecutive reads, from left[0], left[1], left[2] and left[3] on (and the
    same for right), with the weights spread four times over (16-byte aligned) as
    spreadKernelWeights writes them. Each output is summed in exactly kernelSum's order, so the
    results equal four calls of it; the four outputs sit in the lanes.

    Real-time: no allocation.
*/
inline void kernelSumFour (const float* left, const float* right, const float* spreadWeights, int taps, float* outLeft,
                           float* outRight) noexcept
{
#if defined(__SSE2__)
    constexpr int lanes = 8;

    if (taps % lanes == 0)
    {
        const auto sumChannel = [spreadWeights, taps] (const float* samples) noexcept
        {
            // One sum per tap position modulo eight, as kernelSum keeps them, for four outputs at once.
            __m128 sums[lanes];

            for (auto& sum : sums)
                sum = _mm_setzero_ps();

            for (int tap = 0; tap < taps; tap += lanes)
                for (int j = 0; j < lanes; ++j)
                    sums[j] = _mm_add_ps (sums[j], _mm_mul_ps (_mm_load_ps (spreadWeights + 4 * (tap + j)),
                                                               _mm_loadu_ps (samples + tap + j)));

            // kernelSum's closing additions: lanes j and j + 4, then (0 + 2) + (1 + 3).
            const __m128 s0 = _mm_add_ps (sums[0], sums[4]);
            const __m128 s1 = _mm_add_ps (sums[1], sums[5]);
            const __m128 s2 = _mm_add_ps (sums[2], sums[6]);
            const __m128 s3 = _mm_add_ps (sums[3], sums[7]);
            return _mm_add_ps (_mm_add_ps (s0, s2), _mm_add_ps (s1, s3));
        };

        _mm_storeu_ps (outLeft, sumChannel (left));
        _mm_storeu_ps (outRight, sumChannel (right));
        return;
    }
#endif

    std::array<float, maxKernelTaps> weights;

    for (int tap = 0; tap < taps; ++tap)
        weights[static_cast<std::size_t> (tap)] = spreadWeights[4 * tap];

    for (int k = 0; k < 4; ++k)
    {
        const auto sample = kernelSum (left + k, right + k, weights.data(), taps);
        outLeft[k] = sample.left;
        outRight[k] = sample.right;
    }
}

/** base * 2^(d / 12), with d the semitones limited to -24..24; base itself when d is 0. */
double transposedRatio (double base, float semitones) noexcept;

/** The speed of a voice, in source samples per output sample, before reverse is applied.

    transpose and fillTranspose are the player's (semitones); inFillFlags (indexed by step) and
    slicePitches (indexed by slice) are its 256-entry tables, of any type whose entries convert to
    int (plain arrays or arrays of std::atomic). A step in 0..255 whose in-fill flag is set takes
    the fill transpose; any other step, and -1 in plain mode, takes the player's transpose. A slice
    outside 0..255 has no pitch edit. base is the loop's rate over the player's rate.

    Real-time: no allocation.
*/
template <typename FlagTable, typename PitchTable>
double pitchRatio (float transpose,
                   float fillTranspose,
                   const FlagTable& inFillFlags,
                   const PitchTable& slicePitches,
                   int slice,
                   int stepPitch,
                   double base,
                   int step) noexcept
{
    const bool stepPlaysFill = step >= 0 && step < pitchTableEntries
                               && static_cast<int> (inFillFlags[static_cast<std::size_t> (step)]) != 0;
    const int slicePitch = (slice >= 0 && slice < pitchTableEntries)
                               ? static_cast<int> (slicePitches[static_cast<std::size_t> (slice)])
                               : 0;

    return transposedRatio (base, (stepPlaysFill ? fillTranspose : transpose) + static_cast<float> (slicePitch + stepPitch));
}
