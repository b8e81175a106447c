#include "engine/HalfBandOversampler.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{
// The toolkit's maximum quality for its half-band equiripple stage.
constexpr float upTransitionWidth = 0.05f;
constexpr float upStopBandDb = -90.0f;
constexpr float downTransitionWidth = 0.06f;
constexpr float downStopBandDb = -75.0f;

// Outputs per pass of the vector loop: eight accumulators of four lanes keep enough sums in
// flight to hide the adds' latency.
constexpr int accumulators = 8;
constexpr int lanes = 4;
} // namespace

void HalfBandOversampler::HalfBand::design (float transitionWidth, float stopBandDb)
{
    const auto coefficients = juce::dsp::FilterDesign<float>::designFIRLowpassHalfBandEquirippleMethod (transitionWidth, stopBandDb);
    const auto* fir = coefficients->getRawCoefficients();
    const int taps = static_cast<int> (coefficients->getFilterOrder()) + 1;

    // The design always has 4k + 3 taps: every other tap is zero except the centre, so the
    // nonzero side taps are the even ones, pairwise equal about the centre.
    jassert (taps % 4 == 3);
    const int half = taps / 2;
    pairTaps.clear();

    for (int k = 0; k < half; k += 2)
        pairTaps.push_back (fir[k]);

    centreTap = fir[half];
    span = (taps - 1) / 2;
    centreDelay = (span - 1) / 2;
}

void HalfBandOversampler::HalfBand::convolve (const float* history, float* out, int n) const noexcept
{
    const int pairs = static_cast<int> (pairTaps.size());
    const float* taps = pairTaps.data();
    int i = 0;

#if defined(__SSE2__)
    // Across outputs, not across taps: each lane is one output and adds its pairs in tap order,
    // as the toolkit's serial loop does.
    for (; i + accumulators * lanes <= n; i += accumulators * lanes)
    {
        __m128 sums[accumulators];

        for (auto& sum : sums)
            sum = _mm_setzero_ps();

        for (int m = 0; m < pairs; ++m)
        {
            const __m128 tap = _mm_set1_ps (taps[m]);
            const float* older = history + i + m;
            const float* newer = history + i + span - m;

            for (int a = 0; a < accumulators; ++a)
            {
                const __m128 pair = _mm_add_ps (_mm_loadu_ps (older + a * lanes), _mm_loadu_ps (newer + a * lanes));
                sums[a] = _mm_add_ps (sums[a], _mm_mul_ps (pair, tap));
            }
        }

        for (int a = 0; a < accumulators; ++a)
            _mm_storeu_ps (out + i + a * lanes, sums[a]);
    }

    for (; i + lanes <= n; i += lanes)
    {
        __m128 sum = _mm_setzero_ps();

        for (int m = 0; m < pairs; ++m)
        {
            const __m128 pair = _mm_add_ps (_mm_loadu_ps (history + i + m), _mm_loadu_ps (history + i + span - m));
            sum = _mm_add_ps (sum, _mm_mul_ps (pair, _mm_set1_ps (taps[m])));
        }

        _mm_storeu_ps (out + i, sum);
    }
#endif

    for (; i < n; ++i)
    {
        float sum = 0.0f;

        for (int m = 0; m < pairs; ++m)
            sum += (history[i + m] + history[i + span - m]) * taps[m];

        out[i] = sum;
    }
}

void HalfBandOversampler::History::prepare (int keepSamples, int maxBlockSamples)
{
    keep = keepSamples;
    samples.assign (static_cast<std::size_t> (keep + maxBlockSamples), 0.0f);
}

void HalfBandOversampler::History::advance (int n) noexcept
{
    std::copy (samples.begin() + n, samples.begin() + n + keep, samples.begin());
}

void HalfBandOversampler::prepare (int maxBlockSamples)
{
    maxBlock = std::max (1, maxBlockSamples);
    up.design (upTransitionWidth, upStopBandDb);
    down.design (downTransitionWidth, downStopBandDb);

    // Half of each filter's order, at twice the rate, comes out as a quarter of the sum at the
    // base rate: a whole number for filters of 4k + 3 taps.
    latency = (2 * up.span + 2 * down.span) / 4;

    for (std::size_t ch = 0; ch < 2; ++ch)
    {
        upInputs[ch].prepare (up.span, maxBlock);
        downEven[ch].prepare (down.span, maxBlock);
        downOdd[ch].prepare (down.centreDelay + 1, maxBlock);
        upsampled[ch].assign (static_cast<std::size_t> (2 * maxBlock), 0.0f);
    }

    work.assign (static_cast<std::size_t> (maxBlock), 0.0f);
    reset();
}

void HalfBandOversampler::reset() noexcept
{
    for (auto* histories : { &upInputs, &downEven, &downOdd })
        for (auto& history : *histories)
            std::fill (history.samples.begin(), history.samples.end(), 0.0f);
}

void HalfBandOversampler::processUp (const float* left, const float* right, int n) noexcept
{
    n = std::min (n, maxBlock);

    for (std::size_t ch = 0; ch < 2; ++ch)
    {
        const float* in = ch == 0 ? left : right;
        auto& history = upInputs[ch];
        float* block = history.block();

        for (int i = 0; i < n; ++i)
            block[i] = 2.0f * in[i];

        float* even = work.data();
        up.convolve (history.samples.data(), even, n);

        // The odd outputs are the centre tap alone.
        const float* centre = block - up.centreDelay;
        float* out = upsampled[ch].data();

        for (int i = 0; i < n; ++i)
        {
            out[2 * i] = even[i];
            out[2 * i + 1] = centre[i] * up.centreTap;
        }

        history.advance (n);
    }
}

void HalfBandOversampler::processDown (float* left, float* right, int n) noexcept
{
    n = std::min (n, maxBlock);

    for (std::size_t ch = 0; ch < 2; ++ch)
    {
        float* out = ch == 0 ? left : right;
        const float* in = upsampled[ch].data();
        float* even = downEven[ch].block();
        float* odd = downOdd[ch].block();

        for (int i = 0; i < n; ++i)
        {
            even[i] = in[2 * i];
            odd[i] = in[2 * i + 1];
        }

        down.convolve (downEven[ch].samples.data(), out, n);

        // The centre tap reads the odd samples one step later than the pairs' middle, and its
        // term comes last, as in the toolkit.
        const float* centre = downOdd[ch].samples.data();

        for (int i = 0; i < n; ++i)
            out[i] += centre[i] * down.centreTap;

        downEven[ch].advance (n);
        downOdd[ch].advance (n);
    }
}
