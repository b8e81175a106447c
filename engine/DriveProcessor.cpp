#include "engine/DriveProcessor.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int minChunkSamples = 64;
constexpr float maxAmount = 1.1f;
constexpr double amountGlideSeconds = 0.05;
constexpr double wetFadeSeconds = 0.01;
constexpr double biasSplitHz = 140.0;
constexpr float dcBlockerPole = 0.9995f;
constexpr float dcBlockerSquared = dcBlockerPole * dcBlockerPole;
constexpr double compensationSeconds = 0.25;
constexpr double silentEnergy = 1.0e-9;
constexpr float minCompensation = 0.5f;
constexpr float maxCompensation = 3.0f;
constexpr float asleepAmount = 0.0001f;
// Input that primes the oversampler when the effect comes back after an idle stretch: longer than
// the filters' memory and long enough for the 140 Hz split to settle.
constexpr int primeSamples = 1024;

constexpr int oversamplingFactor = 2;
constexpr int stereo = 2;

// tanh as the ratio of an odd and an even polynomial (the form Eigen uses; within about 5e-7 of
// the library's tanh): two library calls per oversampled sample would cost about as much as the
// oversampler itself. The scalar and the vector forms do the same float operations in the same
// order, so they give the same bits.
constexpr float tanhClamp = 7.90531110763549805f;
constexpr float tanhP13 = -2.76076847742355e-16f;
constexpr float tanhP11 = 2.00018790482477e-13f;
constexpr float tanhP9 = -8.60467152213735e-11f;
constexpr float tanhP7 = 5.12229709037114e-08f;
constexpr float tanhP5 = 1.48572235717979e-05f;
constexpr float tanhP3 = 6.37261928875436e-04f;
constexpr float tanhP1 = 4.89352455891786e-03f;
constexpr float tanhQ6 = 1.19825839466702e-06f;
constexpr float tanhQ4 = 1.18534705686654e-04f;
constexpr float tanhQ2 = 2.26843463243900e-03f;
constexpr float tanhQ0 = 4.89352518554385e-03f;

/** tanh (x) = p / q. The polynomials are evaluated in Estrin's order, whose short chains let
    many samples be in flight at once.
*/
inline void tanhRatio (float x, float& p, float& q) noexcept
{
    x = std::min (tanhClamp, std::max (-tanhClamp, x));
    const float y = x * x;
    const float y2 = y * y;
    const float y4 = y2 * y2;
    const float low = (tanhP1 + tanhP3 * y) + (tanhP5 + tanhP7 * y) * y2;
    const float high = (tanhP9 + tanhP11 * y) + tanhP13 * y2;
    p = (low + high * y4) * x;
    q = (tanhQ0 + tanhQ2 * y) + (tanhQ4 + tanhQ6 * y) * y2;
}

/** tanh (rest) x restScale + tanh (low) x lowScale, with a single division. */
inline float saturatedSum (float rest, float low, float restScale, float lowScale) noexcept
{
    float pr, qr, pl, ql;
    tanhRatio (rest, pr, qr);
    tanhRatio (low, pl, ql);
    return (pr * restScale * ql + pl * lowScale * qr) / (qr * ql);
}

#if JUCE_USE_SIMD && defined(__SSE2__)
forcedinline void tanhRatio (__m128 x, __m128& p, __m128& q) noexcept
{
    x = _mm_min_ps (_mm_set1_ps (tanhClamp), _mm_max_ps (_mm_set1_ps (-tanhClamp), x));
    const __m128 y = _mm_mul_ps (x, x);
    const __m128 y2 = _mm_mul_ps (y, y);
    const __m128 y4 = _mm_mul_ps (y2, y2);
    const auto line = [y] (float a, float b)
    { return _mm_add_ps (_mm_set1_ps (a), _mm_mul_ps (_mm_set1_ps (b), y)); };
    const __m128 low = _mm_add_ps (line (tanhP1, tanhP3), _mm_mul_ps (line (tanhP5, tanhP7), y2));
    const __m128 high = _mm_add_ps (line (tanhP9, tanhP11), _mm_mul_ps (_mm_set1_ps (tanhP13), y2));
    p = _mm_mul_ps (_mm_add_ps (low, _mm_mul_ps (high, y4)), x);
    q = _mm_add_ps (line (tanhQ0, tanhQ2), _mm_mul_ps (line (tanhQ4, tanhQ6), y2));
}

forcedinline __m128 saturatedSum (__m128 rest, __m128 low, __m128 restScale, __m128 lowScale) noexcept
{
    __m128 pr, qr, pl, ql;
    tanhRatio (rest, pr, qr);
    tanhRatio (low, pl, ql);
    return _mm_div_ps (_mm_add_ps (_mm_mul_ps (_mm_mul_ps (pr, restScale), ql), _mm_mul_ps (_mm_mul_ps (pl, lowScale), qr)),
                       _mm_mul_ps (qr, ql));
}
#endif

/** The saturation for one amount a: the part above 140 Hz driven by 7a + 1 with an offset of
    a / 4, the low part by 2a + 1 with an offset of a / 8; each offset's own value is removed and
    the slope at rest brought back to 1, then the result is blended in by min (a, 1).
*/
struct Shape
{
    explicit Shape (float a) noexcept
        : restDrive (7.0f * a + 1.0f),
          restOffset (a / 4.0f),
          restScale (1.0f / restDrive),
          lowDrive (2.0f * a + 1.0f),
          lowOffset (a / 8.0f),
          lowScale (1.0f / lowDrive),
          // Computed exactly as a sample at rest is, so silence stays exactly silent.
          atRest (saturatedSum (restOffset, lowOffset, restScale, lowScale)),
          blend (std::min (a, 1.0f))
    {
    }

    float restArgument (float x, float d) const noexcept { return (x - d) * restDrive + restOffset; }
    float lowArgument (float d) const noexcept { return d * lowDrive + lowOffset; }

    /** The saturated sample from the sample x and its low part d. */
    float apply (float x, float d) const noexcept
    {
        const float wet = saturatedSum (restArgument (x, d), lowArgument (d), restScale, lowScale) - atRest;
        return (wet - x) * blend + x;
    }

    float restDrive, restOffset, restScale, lowDrive, lowOffset, lowScale, atRest, blend;
};

#if JUCE_USE_SIMD && defined(__SSE2__)
/** A steady shape for four samples at a time. The low part d += (x - d) k of four samples is the
    running sum d[j] = c^(j+1) d + sum of c^(j-i) k x[i] (c = 1 - k), built in the register with
    two shifted adds, so the only step that waits on the previous four is one multiply-add.
*/
struct VectorShape
{
    VectorShape (const Shape& shape, float coefficient) noexcept
        : k (_mm_set1_ps (coefficient)),
          keep1 (_mm_set1_ps (1.0f - coefficient)),
          keep2 (_mm_set1_ps ((1.0f - coefficient) * (1.0f - coefficient))),
          keepPowers (powersOf (1.0f - coefficient)),
          restDrive (_mm_set1_ps (shape.restDrive)),
          restOffset (_mm_set1_ps (shape.restOffset)),
          lowDrive (_mm_set1_ps (shape.lowDrive)),
          lowOffset (_mm_set1_ps (shape.lowOffset)),
          restScale (_mm_set1_ps (shape.restScale)),
          lowScale (_mm_set1_ps (shape.lowScale)),
          atRest (_mm_set1_ps (shape.atRest)),
          blend (_mm_set1_ps (shape.blend))
    {
    }

    /** The low parts of four samples; previous holds the last one, in every lane. */
    forcedinline __m128 lowPart (__m128 x, __m128& previous) const noexcept
    {
        __m128 sum = _mm_mul_ps (k, x);
        sum = _mm_add_ps (sum, _mm_mul_ps (keep1, _mm_castsi128_ps (_mm_slli_si128 (_mm_castps_si128 (sum), 4))));
        sum = _mm_add_ps (sum, _mm_mul_ps (keep2, _mm_castsi128_ps (_mm_slli_si128 (_mm_castps_si128 (sum), 8))));
        const __m128 low = _mm_add_ps (sum, _mm_mul_ps (keepPowers, previous));
        previous = _mm_shuffle_ps (low, low, _MM_SHUFFLE (3, 3, 3, 3));
        return low;
    }

    /** Four saturated samples from the samples and their low parts. */
    forcedinline __m128 apply (__m128 x, __m128 low) const noexcept
    {
        const __m128 restArgument = _mm_add_ps (_mm_mul_ps (_mm_sub_ps (x, low), restDrive), restOffset);
        const __m128 lowArgument = _mm_add_ps (_mm_mul_ps (low, lowDrive), lowOffset);
        const __m128 wet = _mm_sub_ps (saturatedSum (restArgument, lowArgument, restScale, lowScale), atRest);
        return _mm_add_ps (_mm_mul_ps (_mm_sub_ps (wet, x), blend), x);
    }

    static __m128 powersOf (float c) noexcept { return _mm_setr_ps (c, c * c, c * c * c, c * c * c * c); }

    __m128 k, keep1, keep2, keepPowers, restDrive, restOffset, lowDrive, lowOffset, restScale, lowScale, atRest, blend;
};
#endif
/** The sum of the squares of n samples, in double. */
inline double sumOfSquares (const float* x, int n) noexcept
{
    int i = 0;
    double sum = 0.0;

#if JUCE_USE_SIMD && defined(__SSE2__)
    __m128d low = _mm_setzero_pd(), high = _mm_setzero_pd();

    for (; i + 4 <= n; i += 4)
    {
        const __m128 v = _mm_loadu_ps (x + i);
        const __m128d a = _mm_cvtps_pd (v);
        const __m128d b = _mm_cvtps_pd (_mm_movehl_ps (v, v));
        low = _mm_add_pd (low, _mm_mul_pd (a, a));
        high = _mm_add_pd (high, _mm_mul_pd (b, b));
    }

    alignas (16) double parts[2];
    _mm_store_pd (parts, _mm_add_pd (low, high));
    sum = parts[0] + parts[1];
#endif

    for (; i < n; ++i)
        sum += static_cast<double> (x[i]) * x[i];

    return sum;
}

/** out = (gain x out - dry) x mix + dry, with the gain moving linearly from gainAt0 by gainSlope
    per sample; first is the index of out[0] within the chunk.
*/
inline void blendWithDry (float* out, const float* dry, int n, int first, float gainAt0, float gainSlope, float mix) noexcept
{
    int i = 0;

#if JUCE_USE_SIMD && defined(__SSE2__)
    const __m128 start = _mm_set1_ps (gainAt0);
    const __m128 slope = _mm_set1_ps (gainSlope);
    const __m128 steps = _mm_setr_ps (0.0f, 1.0f, 2.0f, 3.0f);
    const __m128 wet = _mm_set1_ps (mix);

    for (; i + 4 <= n; i += 4)
    {
        const __m128 index = _mm_add_ps (_mm_set1_ps (static_cast<float> (first + i)), steps);
        const __m128 gain = _mm_add_ps (start, _mm_mul_ps (slope, index));
        const __m128 d = _mm_loadu_ps (dry + i);
        const __m128 x = _mm_loadu_ps (out + i);
        _mm_storeu_ps (out + i, _mm_add_ps (_mm_mul_ps (_mm_sub_ps (_mm_mul_ps (gain, x), d), wet), d));
    }
#endif

    for (; i < n; ++i)
    {
        const float gain = gainAt0 + gainSlope * static_cast<float> (first + i);
        out[i] = (gain * out[i] - dry[i]) * mix + dry[i];
    }
}
} // namespace

DriveProcessor::DriveProcessor() = default;
DriveProcessor::~DriveProcessor() = default;

void DriveProcessor::prepare (double newSampleRate, int blockSize)
{
    sampleRate = newSampleRate;
    chunkSize = std::max (minChunkSamples, blockSize);

    amountRamp.assign (static_cast<std::size_t> (chunkSize), 0.0f);
    amountSmoother.reset (static_cast<int> (std::floor (amountGlideSeconds * sampleRate)));

    upsampledBiasCoefficient = static_cast<float> (
        1.0 - std::exp (-juce::MathConstants<double>::twoPi * biasSplitHz / (oversamplingFactor * sampleRate)));

    oversampler = std::make_unique<HalfBandOversampler>();
    oversampler->prepare (chunkSize);
    latency = getLatency();

    // The dry lines also keep the input that primes the oversampler after an idle stretch.
    for (auto& line : dryLines)
        line.assign (static_cast<std::size_t> (latency + chunkSize + 4 + primeSamples), 0.0f);

    for (auto& channel : scratch)
        channel.assign (static_cast<std::size_t> (chunkSize), 0.0f);

    prepared = true;
    wetMixStep = static_cast<float> (1.0 / (wetFadeSeconds * sampleRate));
    reset();
}

void DriveProcessor::reset() noexcept
{
    amountSmoother.setCurrentAndTargetValue (0.0f);

    if (oversampler != nullptr)
        oversampler->reset();

    for (auto& line : dryLines)
        std::fill (line.begin(), line.end(), 0.0f);

    dryWrite = 0;
    idleSamples = 0;
    awake = false;
    wetMix = 0.0f;
    compensationGain = 1.0f;
    biasStates = {};
    dcLastInputs = {};
    dcLastOutputs = {};
}

int DriveProcessor::getLatency() const noexcept
{
    if (oversampler == nullptr)
        return 0;

    return oversampler->getLatency();
}

void DriveProcessor::process (juce::AudioBuffer<float>& buffer, int n, float amount) noexcept
{
    n = std::min (n, buffer.getNumSamples());

    if (! prepared || buffer.getNumChannels() < stereo || n <= 0)
        return;

    amountSmoother.setTargetValue (std::isfinite (amount) ? juce::jlimit (0.0f, maxAmount, amount) : 0.0f);

    // Oversampled, the effect never sleeps once woken, so its delay stays constant.
    if (! awake)
    {
        awake = true;
        biasStates = {};
        dcLastInputs = {};
        dcLastOutputs = {};
        compensationGain = 1.0f;
        wetMix = 0.0f;
    }

    for (int start = 0; start < n; start += chunkSize)
        processChunk (buffer, start, std::min (chunkSize, n - start));
}

void DriveProcessor::processChunk (juce::AudioBuffer<float>& buffer, int start, int n) noexcept
{
    float* left = buffer.getWritePointer (0, start);
    float* right = buffer.getWritePointer (1, start);

    // The dry copy goes straight into the dry delay lines, ahead of the samples they return.
    const int lineSize = static_cast<int> (dryLines[0].size());
    const int firstWrite = dryWrite;
    const int beforeWrap = std::min (n, lineSize - firstWrite);

    for (std::size_t ch = 0; ch < 2; ++ch)
    {
        const float* in = ch == 0 ? left : right;
        std::copy (in, in + beforeWrap, dryLines[ch].begin() + firstWrite);
        std::copy (in + beforeWrap, in + n, dryLines[ch].begin());
    }

    dryWrite = (firstWrite + n) % lineSize;
    const double inputEnergy = sumOfSquares (left, n) + sumOfSquares (right, n);

    int read = firstWrite - latency;

    if (read < 0)
        read += lineSize;

    const bool idle = amountSmoother.getTargetValue() <= 0.0f && amountSmoother.getCurrentValue() <= asleepAmount
                      && wetMix <= 0.0f;

    // With none of the effect in the mix the output is the input, delayed: the oversampler is left
    // alone (it is most of the cost) and primed again when the effect comes back.
    if (idle)
    {
        amountSmoother.skip (n);
        const int contiguous = std::min (n, lineSize - read);

        for (std::size_t ch = 0; ch < 2; ++ch)
        {
            float* out = ch == 0 ? left : right;
            const float* line = dryLines[ch].data();
            std::copy (line + read, line + read + contiguous, out);
            std::copy (line, line + (n - contiguous), out + contiguous);
        }

        followWhileIdle (left, right, n, inputEnergy);
        idleSamples = std::min (idleSamples + n, primeSamples);
        return;
    }

    if (idleSamples > 0)
        primeOversampler (firstWrite);

    if (amountSmoother.isSmoothing())
    {
        for (int k = 0; k < n; ++k)
            amountRamp[static_cast<std::size_t> (k)] = amountSmoother.getNextValue();
    }
    else
    {
        std::fill (amountRamp.begin(), amountRamp.begin() + n, amountSmoother.getTargetValue());
    }

    saturateOversampled (left, right, n);

    const float gainBefore = compensationGain;
    const float gainAfter = blockDcAndCompensate (left, right, n, inputEnergy);
    const bool fadingOut = amountSmoother.getTargetValue() <= 0.0f && amountSmoother.getCurrentValue() <= asleepAmount;
    const float wetStep = fadingOut ? -wetMixStep : wetMixStep;
    const float gainSlope = (gainAfter - gainBefore) / static_cast<float> (n);

    // Once the wet mix has arrived it stays put for the whole chunk.
    if (fadingOut ? wetMix <= 0.0f : wetMix >= 1.0f)
    {
        wetMix = fadingOut ? 0.0f : 1.0f;
        const int contiguous = std::min (n, lineSize - read);

        for (std::size_t ch = 0; ch < 2; ++ch)
        {
            float* out = ch == 0 ? left : right;
            const float* line = dryLines[ch].data();
            blendWithDry (out, line + read, contiguous, 0, gainBefore, gainSlope, wetMix);
            blendWithDry (out + contiguous, line, n - contiguous, contiguous, gainBefore, gainSlope, wetMix);
        }

        return;
    }

    const float* lineLeft = dryLines[0].data();
    const float* lineRight = dryLines[1].data();

    for (int k = 0; k < n; ++k)
    {
        wetMix = juce::jlimit (0.0f, 1.0f, wetMix + wetStep);
        const float dryLeft = lineLeft[read];
        const float dryRight = lineRight[read];

        if (++read == lineSize)
            read = 0;

        const float gain = gainBefore + gainSlope * static_cast<float> (k);
        left[k] = (gain * left[k] - dryLeft) * wetMix + dryLeft;
        right[k] = (gain * right[k] - dryRight) * wetMix + dryRight;
    }
}

void DriveProcessor::saturateOversampled (float* left, float* right, int n) noexcept
{
    oversampler->processUp (left, right, n);
    saturate (oversampler->getUpsampled (0), oversampler->getUpsampled (1), oversamplingFactor * n, oversamplingFactor,
              upsampledBiasCoefficient);
    oversampler->processDown (left, right, n);
}

float DriveProcessor::blockDcAndCompensate (float* left, float* right, int n, double inputEnergy) noexcept
{
    // DC blocker on the saturated signal, y = x - previous x + pole x previous y, both channels
    // side by side and two samples per step, so each step waits on one multiply-add only.
    float lastInLeft = dcLastInputs[0], lastOutLeft = dcLastOutputs[0];
    float lastInRight = dcLastInputs[1], lastOutRight = dcLastOutputs[1];
    double sumLeftEven = 0.0, sumLeftOdd = 0.0, sumRightEven = 0.0, sumRightOdd = 0.0;
    int i = 0;

    for (; i + 2 <= n; i += 2)
    {
        const float l0 = left[i] - lastInLeft, l1 = left[i + 1] - left[i];
        const float r0 = right[i] - lastInRight, r1 = right[i + 1] - right[i];
        lastInLeft = left[i + 1];
        lastInRight = right[i + 1];

        const float yl0 = l0 + dcBlockerPole * lastOutLeft;
        const float yr0 = r0 + dcBlockerPole * lastOutRight;
        lastOutLeft = (l1 + dcBlockerPole * l0) + dcBlockerSquared * lastOutLeft;
        lastOutRight = (r1 + dcBlockerPole * r0) + dcBlockerSquared * lastOutRight;

        left[i] = yl0;
        left[i + 1] = lastOutLeft;
        right[i] = yr0;
        right[i + 1] = lastOutRight;
        sumLeftEven += static_cast<double> (yl0) * yl0;
        sumLeftOdd += static_cast<double> (lastOutLeft) * lastOutLeft;
        sumRightEven += static_cast<double> (yr0) * yr0;
        sumRightOdd += static_cast<double> (lastOutRight) * lastOutRight;
    }

    for (; i < n; ++i)
    {
        lastOutLeft = (left[i] - lastInLeft) + dcBlockerPole * lastOutLeft;
        lastOutRight = (right[i] - lastInRight) + dcBlockerPole * lastOutRight;
        lastInLeft = left[i];
        lastInRight = right[i];
        left[i] = lastOutLeft;
        right[i] = lastOutRight;
        sumLeftEven += static_cast<double> (lastOutLeft) * lastOutLeft;
        sumRightEven += static_cast<double> (lastOutRight) * lastOutRight;
    }

    dcLastInputs = { lastInLeft, lastInRight };
    dcLastOutputs = { lastOutLeft, lastOutRight };
    const double outputEnergy = (sumLeftEven + sumLeftOdd) + (sumRightEven + sumRightOdd);

    // The compensation gain moves once per chunk, towards the gain that restores the input's energy.
    const float gainBefore = compensationGain;
    float target = gainBefore;

    if (outputEnergy > silentEnergy)
        target = juce::jlimit (minCompensation, maxCompensation, static_cast<float> (std::sqrt (inputEnergy / outputEnergy)));

    compensationGain = gainBefore
                       + (target - gainBefore) * static_cast<float> (1.0 - std::exp (-n / (compensationSeconds * sampleRate)));
    return compensationGain;
}

void DriveProcessor::followWhileIdle (const float* left, const float* right, int n, double inputEnergy) noexcept
{
    // With no drive the saturated signal is the delayed input, which is what the output holds now:
    // the DC blocker and the compensation gain follow it, so they are where they would be when the
    // effect comes back.
    auto& copyLeft = scratch[0];
    auto& copyRight = scratch[1];
    std::copy (left, left + n, copyLeft.begin());
    std::copy (right, right + n, copyRight.begin());
    blockDcAndCompensate (copyLeft.data(), copyRight.data(), n, inputEnergy);
}

void DriveProcessor::primeOversampler (int chunkWrite) noexcept
{
    // The oversampler and the 140 Hz split are brought up to date on the input that came in while
    // the effect was idle (the filters remember less than that), with no drive, so the effect
    // comes back as if it had run all along.
    const int lineSize = static_cast<int> (dryLines[0].size());
    int from = chunkWrite - idleSamples;

    if (from < 0)
        from += lineSize;

    oversampler->reset();
    biasStates = {};
    std::fill (amountRamp.begin(), amountRamp.end(), 0.0f);

    for (int done = 0; done < idleSamples;)
    {
        const int piece = std::min (chunkSize, idleSamples - done);

        for (std::size_t ch = 0; ch < 2; ++ch)
            for (int i = 0; i < piece; ++i)
                scratch[ch][static_cast<std::size_t> (i)] = dryLines[ch][static_cast<std::size_t> ((from + done + i) % lineSize)];

        saturateOversampled (scratch[0].data(), scratch[1].data(), piece);
        done += piece;
    }

    idleSamples = 0;
}

void DriveProcessor::saturate (float* left, float* right, int count, int factor, float coefficient) noexcept
{
    const int lastRamp = static_cast<int> (amountRamp.size()) - 1;
    const int baseCount = count / factor;
    const bool steady = amountRamp[0] == amountRamp[static_cast<std::size_t> (std::max (0, baseCount - 1))];
    int i = 0;

#if JUCE_USE_SIMD && defined(__SSE2__)
    if (steady)
    {
        // Four samples of each channel at a time, the two channels side by side.
        const VectorShape shape (Shape (amountRamp[0]), coefficient);
        __m128 previousLeft = _mm_set1_ps (biasStates[0]);
        __m128 previousRight = _mm_set1_ps (biasStates[1]);

        for (; i + 4 <= count; i += 4)
        {
            const __m128 xl = _mm_loadu_ps (left + i);
            const __m128 xr = _mm_loadu_ps (right + i);
            const __m128 dl = shape.lowPart (xl, previousLeft);
            const __m128 dr = shape.lowPart (xr, previousRight);
            _mm_storeu_ps (left + i, shape.apply (xl, dl));
            _mm_storeu_ps (right + i, shape.apply (xr, dr));
        }

        biasStates = { _mm_cvtss_f32 (previousLeft), _mm_cvtss_f32 (previousRight) };
    }
#endif

    // The rest one sample at a time; while the amount glides every sample has its own shape.
    float shapeAmount = amountRamp[static_cast<std::size_t> (std::min (i / factor, lastRamp))];
    Shape shape (shapeAmount);
    float dl = biasStates[0];
    float dr = biasStates[1];

    for (; i < count; ++i)
    {
        const float a = steady ? shapeAmount : amountRamp[static_cast<std::size_t> (std::min (i / factor, lastRamp))];

        if (a != shapeAmount)
        {
            shapeAmount = a;
            shape = Shape (a);
        }

        dl += (left[i] - dl) * coefficient;
        dr += (right[i] - dr) * coefficient;
        left[i] = shape.apply (left[i], dl);
        right[i] = shape.apply (right[i], dr);
    }

    biasStates = { dl, dr };
}
