#include "engine/Resampler.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
/** How a kernel reads the table: the first tap's signed distance from the position, and the
    scale from a distance to a table index.
*/
struct KernelShape
{
    int taps = 0;
    float firstOffset = 0.0f;
    float tableScale = 0.0f;
    float fraction = 0.0f;

    /** The speed-1 kernel, whose taps all fall the same fraction between table entries. */
    bool isUnit() const noexcept { return taps == 2 * unitHalfWidth && tableScale == static_cast<float> (sincPointsPerCrossing); }
};

constexpr int unitTaps = 2 * unitHalfWidth;
static_assert (unitTaps % 8 == 0, "the speed-1 kernel is read eight taps a round");

/** The speed-1 kernel's taps laid out by phase: row p holds every tap's table entry when the
    position lies p / 128 of a sample past a whole one, so that a kernel is two rows blended by
    what is left of the fraction.
*/
using UnitKernelRows = std::array<std::array<float, unitTaps>, sincPointsPerCrossing + 1>;

const UnitKernelRows& unitKernelRows()
{
    static const UnitKernelRows rows = []
    {
        const auto& table = sincTable();
        UnitKernelRows built {};

        for (std::size_t p = 0; p < built.size(); ++p)
        {
            // Taps before the position lie (15 - tap) samples and the fraction away; those after
            // it (tap - 16) samples and what is left of the sample.
            for (std::size_t tap = 0; tap < unitHalfWidth; ++tap)
                built[p][tap] = table[sincPointsPerCrossing * (unitHalfWidth - 1 - tap) + p];

            for (std::size_t tap = unitHalfWidth; tap < unitTaps; ++tap)
                built[p][tap] = table[sincPointsPerCrossing * (tap - unitHalfWidth) + sincPointsPerCrossing - p];
        }

        return built;
    }();

    return rows;
}

/** The two rows a speed-1 kernel blends, and by how much. */
struct UnitPhase
{
    const float* below;
    const float* above;
    float blend;
};

inline UnitPhase unitPhase (const UnitKernelRows& rows, float fraction) noexcept
{
    const float u = fraction * static_cast<float> (sincPointsPerCrossing);
    const int row = std::min (sincPointsPerCrossing - 1, static_cast<int> (u));
    return { rows[static_cast<std::size_t> (row)].data(), rows[static_cast<std::size_t> (row + 1)].data(),
             u - static_cast<float> (row) };
}

constexpr float sincTableEnd = static_cast<float> (sincPointsPerCrossing * sincZeroCrossings);

/** The kernel's placement for a position: sets firstIndex, and returns no taps for a whole
    sample read at speed 1.
*/
KernelShape kernelShape (double position, const KernelSpeed& speed, int& firstIndex) noexcept
{
    const double whole = position >= 0.0 && position < maxIntPosition ? static_cast<double> (static_cast<int> (position))
                                                                      : std::floor (position);
    const int i0 = static_cast<int> (whole);

    if (speed.unit && whole == position)
    {
        firstIndex = i0;
        return {};
    }

    firstIndex = i0 - speed.halfWidth + 1;

    // Distances from the position are small numbers, so float is exact enough for them: the
    // first tap lies halfWidth - 1 + fraction before it.
    const auto fraction = static_cast<float> (position - whole);
    return { 2 * speed.halfWidth, static_cast<float> (1 - speed.halfWidth) - fraction, speed.tableScale, fraction };
}

/** One tap's weight, read from the table by linear interpolation. */
inline float tapWeight (const SincTable& table, const KernelShape& shape, int tap) noexcept
{
    const float t = std::abs (shape.firstOffset + static_cast<float> (tap)) * shape.tableScale;

    if (! (t < sincTableEnd))
        return 0.0f;

    const int j = static_cast<int> (t);
    const float below = table[static_cast<std::size_t> (j)];
    return below + (table[static_cast<std::size_t> (j + 1)] - below) * (t - static_cast<float> (j));
}

#if defined(__SSE2__)
/** What the kernel's table look-up needs of the table, kept as adjacent pairs so one load gets
    both: the entry and the step to the next one.
*/
struct SincStep
{
    float value;
    float slope;
};

using SincStepTable = std::array<SincStep, sincTableSize>;

const SincStepTable& sincStepTable()
{
    static const SincStepTable steps = []
    {
        const auto& table = sincTable();
        SincStepTable built {};

        // The slope is the same float difference the interpolation would take, so a weight read
        // from here is the weight read from the table itself.
        for (std::size_t i = 0; i + 1 < built.size(); ++i)
            built[i] = { table[i], table[i + 1] - table[i] };

        built.back() = { table.back(), 0.0f };
        return built;
    }();

    return steps;
}

/** Four taps' weights at once, from tap onwards; the same arithmetic as tapWeight. */
struct FourTapWeights
{
    FourTapWeights (const SincStep* stepTable, const KernelShape& shape) noexcept
        : steps (stepTable),
          firstOffset (_mm_set1_ps (shape.firstOffset)),
          tableScale (_mm_set1_ps (shape.tableScale))
    {
    }

    /** The first four taps' indices, and the step to the next four: small whole numbers, exact
        in float however often they are stepped.
    */
    static __m128 firstTaps() noexcept { return _mm_setr_ps (0.0f, 1.0f, 2.0f, 3.0f); }
    static __m128 tapStep() noexcept { return _mm_set1_ps (4.0f); }

    /** The weights of the four taps whose indices are in taps. */
    forcedinline __m128 at (__m128 taps) const noexcept
    {
        const __m128 t = _mm_mul_ps (_mm_andnot_ps (_mm_set1_ps (-0.0f), _mm_add_ps (firstOffset, taps)), tableScale);
        const __m128 inside = _mm_cmplt_ps (t, _mm_set1_ps (sincTableEnd));

        // Taps past the table's end read its last entry and are then zeroed, so no look-up
        // leaves the table.
        const __m128i j = _mm_cvttps_epi32 (_mm_min_ps (t, _mm_set1_ps (sincTableEnd - 1.0f)));
        alignas (16) int index[4];
        _mm_store_si128 (reinterpret_cast<__m128i*> (index), j);

        const __m128 pair01 = _mm_loadh_pi (_mm_loadl_pi (_mm_setzero_ps(), pairAt (index[0])), pairAt (index[1]));
        const __m128 pair23 = _mm_loadh_pi (_mm_loadl_pi (_mm_setzero_ps(), pairAt (index[2])), pairAt (index[3]));
        const __m128 below = _mm_shuffle_ps (pair01, pair23, _MM_SHUFFLE (2, 0, 2, 0));
        const __m128 slope = _mm_shuffle_ps (pair01, pair23, _MM_SHUFFLE (3, 1, 3, 1));
        const __m128 weight = _mm_add_ps (below, _mm_mul_ps (slope, _mm_sub_ps (t, _mm_cvtepi32_ps (j))));
        return _mm_and_ps (weight, inside);
    }

    forcedinline const __m64* pairAt (int index) const noexcept
    {
        return reinterpret_cast<const __m64*> (steps + index);
    }

    const SincStep* steps;
    __m128 firstOffset, tableScale;
};

#endif

/** The kernel's taps before normalising: fills weights, sets firstIndex and sum, returns the
    tap count (0 for a whole sample read at speed 1).
*/
int kernelWeights (const SincTable& table, double position, const KernelSpeed& speed, int& firstIndex, float* weights, float& weightSum) noexcept
{
    const auto shape = kernelShape (position, speed, firstIndex);
    const int taps = shape.taps;
    int tap = 0;
    float sum = 0.0f;

    if (shape.isUnit() && &table == &sincTable())
    {
        const auto phase = unitPhase (unitKernelRows(), shape.fraction);
        float sums[4] = {};

        for (; tap < taps; ++tap)
        {
            const float w = phase.below[tap] + (phase.above[tap] - phase.below[tap]) * phase.blend;
            weights[tap] = w;
            sums[tap & 3] += w;
        }

        weightSum = (sums[0] + sums[1]) + (sums[2] + sums[3]);
        return taps;
    }

#if defined(__SSE2__)
    if (&table == &sincTable())
    {
        const FourTapWeights four (sincStepTable().data(), shape);
        __m128 sums = _mm_setzero_ps();
        __m128 tapIndices = FourTapWeights::firstTaps();

        for (; tap + 4 <= taps; tap += 4, tapIndices = _mm_add_ps (tapIndices, FourTapWeights::tapStep()))
        {
            const __m128 w = four.at (tapIndices);
            _mm_storeu_ps (weights + tap, w);
            sums = _mm_add_ps (sums, w);
        }

        sum = horizontalSum (sums);
    }
#endif

    // Two partial sums (even and odd taps; there is always an even number) halve the chain of
    // dependent additions. Kept apart from weightSum, which weights might alias.
    float evenSum = 0.0f, oddSum = 0.0f;

    for (; tap < taps; tap += 2)
    {
        const float even = tapWeight (table, shape, tap);
        const float odd = tapWeight (table, shape, tap + 1);
        weights[tap] = even;
        weights[tap + 1] = odd;
        evenSum += even;
        oddSum += odd;
    }

    weightSum = sum + (evenSum + oddSum);
    return taps;
}
} // namespace

#if defined(__SSE2__)
namespace
{
/** The tables a kernel reads, looked up once for a run of reads rather than on every one. */
struct KernelTables
{
    const UnitKernelRows& unitRows = unitKernelRows();
    const SincStep* steps = sincStepTable().data();
};

/** The normalised kernel sum of samples that all lie inside the loop, from l[0] and r[0]. */
forcedinline StereoSample readInside (const float* l, const float* r, const KernelShape& shape, const KernelTables& tables) noexcept
{
    if (shape.isUnit())
    {
        const auto phase = unitPhase (tables.unitRows, shape.fraction);
        const __m128 blend = _mm_set1_ps (phase.blend);
        __m128 weightSums = _mm_setzero_ps(), leftSums = _mm_setzero_ps(), rightSums = _mm_setzero_ps();

        // Two sets of sums, eight taps a round, so that the additions don't wait on each other.
        __m128 moreWeights = _mm_setzero_ps(), moreLeft = _mm_setzero_ps(), moreRight = _mm_setzero_ps();
        const auto weightAt = [&phase, blend] (int tap) noexcept
        {
            const __m128 below = _mm_loadu_ps (phase.below + tap);
            return _mm_add_ps (below, _mm_mul_ps (_mm_sub_ps (_mm_loadu_ps (phase.above + tap), below), blend));
        };

        for (int tap = 0; tap < unitTaps; tap += 8)
        {
            const __m128 w = weightAt (tap);
            const __m128 next = weightAt (tap + 4);
            weightSums = _mm_add_ps (weightSums, w);
            moreWeights = _mm_add_ps (moreWeights, next);
            leftSums = _mm_add_ps (leftSums, _mm_mul_ps (w, _mm_loadu_ps (l + tap)));
            moreLeft = _mm_add_ps (moreLeft, _mm_mul_ps (next, _mm_loadu_ps (l + tap + 4)));
            rightSums = _mm_add_ps (rightSums, _mm_mul_ps (w, _mm_loadu_ps (r + tap)));
            moreRight = _mm_add_ps (moreRight, _mm_mul_ps (next, _mm_loadu_ps (r + tap + 4)));
        }

        const float weightSum = horizontalSum (_mm_add_ps (weightSums, moreWeights));
        const float normaliser = weightSum != 0.0f ? weightSum : 1.0f;
        return { horizontalSum (_mm_add_ps (leftSums, moreLeft)) / normaliser,
                 horizontalSum (_mm_add_ps (rightSums, moreRight)) / normaliser };
    }

    const FourTapWeights four (tables.steps, shape);
    __m128 weightSums = _mm_setzero_ps(), leftSums = _mm_setzero_ps(), rightSums = _mm_setzero_ps();
    int tap = 0;
    __m128 tapIndices = FourTapWeights::firstTaps();

    for (; tap + 4 <= shape.taps; tap += 4, tapIndices = _mm_add_ps (tapIndices, FourTapWeights::tapStep()))
    {
        const __m128 w = four.at (tapIndices);
        weightSums = _mm_add_ps (weightSums, w);
        leftSums = _mm_add_ps (leftSums, _mm_mul_ps (w, _mm_loadu_ps (l + tap)));
        rightSums = _mm_add_ps (rightSums, _mm_mul_ps (w, _mm_loadu_ps (r + tap)));
    }

    float weightSum = horizontalSum (weightSums), leftSum = horizontalSum (leftSums), rightSum = horizontalSum (rightSums);

    // The last two taps, when there are two, are weighed together and added one by one.
    if (tap < shape.taps)
    {
        alignas (16) float w[4];
        _mm_store_ps (w, four.at (tapIndices));

        for (int k = 0; tap < shape.taps; ++tap, ++k)
        {
            weightSum += w[k];
            leftSum += w[k] * l[tap];
            rightSum += w[k] * r[tap];
        }
    }

    const float normaliser = weightSum != 0.0f ? weightSum : 1.0f;
    return { leftSum / normaliser, rightSum / normaliser };
}

} // namespace
#endif

KernelSpeed kernelSpeed (double ratio) noexcept
{
    const double r = juce::jlimit (1.0, maxKernelRatio, std::abs (ratio));

    if (r == 1.0)
        return {};

    // The cut-off eases down by 10 % over the first 5 % of speed-up, then follows 1 / r.
    const double scale = (1.0 - 0.1 * std::min (1.0, 20.0 * (r - 1.0))) / r;
    const int halfWidth = std::min (maxKernelTaps / 2, static_cast<int> (std::ceil (unitHalfWidth * r / fastReadBandwidth)));
    return { halfWidth, static_cast<float> (scale * sincPointsPerCrossing), false };
}

int resampleKernel (const SincTable& table, double position, double ratio, int& firstIndex, float* weights) noexcept
{
    float sum = 0.0f;
    const int taps = kernelWeights (table, position, kernelSpeed (ratio), firstIndex, weights, sum);

    if (sum != 0.0f)
        for (int tap = 0; tap < taps; ++tap)
            weights[tap] /= sum;

    return taps;
}

StereoSample readSample (const float* left, const float* right, int length, double position, double ratio) noexcept
{
    return readSample (left, right, length, position, kernelSpeed (ratio));
}

namespace
{
#if defined(__SSE2__)
using ReadTables = KernelTables;
#else
struct ReadTables
{
};
#endif

/** The read behind readSample and readRun, with the tables already looked up. */
forcedinline StereoSample readWith ([[maybe_unused]] const ReadTables& tables, const float* left, const float* right, int length,
                                    double position, const KernelSpeed& speed) noexcept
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
#if defined(__SSE2__)
    {
        // Inside the loop, four taps at a time are weighted and summed as they are read.
        int first = 0;
        const auto shape = kernelShape (p, speed, first);

        if (shape.taps == 0)
        {
            const int index = wrapIndex (first, length);
            return { left[index], right[index] };
        }

        if (first >= 0 && first + shape.taps <= length)
            return readInside (left + first, right + first, shape, tables);
    }
#endif

    std::array<float, maxKernelTaps> weights;
    int first = 0;
    float weightSum = 0.0f;
    const int taps = kernelWeights (sincTable(), p, speed, first, weights.data(), weightSum);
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
} // namespace

StereoSample readSample (const float* left, const float* right, int length, double position, const KernelSpeed& speed) noexcept
{
    return readWith (ReadTables {}, left, right, length, position, speed);
}

void readRun (const float* left, const float* right, int length, const double* positions, int count,
              const KernelSpeed& speed, float* outLeft, float* outRight) noexcept
{
    const ReadTables tables;

    for (int n = 0; n < count; ++n)
    {
        const auto sample = readWith (tables, left, right, length, positions[n], speed);
        outLeft[n] = sample.left;
        outRight[n] = sample.right;
    }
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
