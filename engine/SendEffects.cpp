#include "engine/SendEffects.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{
constexpr double twoPi = juce::MathConstants<double>::twoPi;

// The plate's lengths are given in samples at this rate.
constexpr double plateRateHz = 29761.0;
constexpr double plateScale = 0.6;

constexpr double delaySeconds = 4.0;
constexpr int delayRingExtra = 16;
constexpr double shortestDelaySamples = 8.0;
constexpr double shortestModulatedReadSamples = 4.0;

// The modulated read reaches (1.3 x 2.02 + 0.25) ms = 2.876 ms beyond the delay time at the
// deepest modulation; the read must stay clear of the samples being written.
constexpr double modulationReachSeconds = 0.0029;
constexpr int minimumReadReserveSamples = 200;

constexpr double slowRateHz = 0.55;
constexpr double fastRateHz = 6.8;
constexpr double tankRateHz = 0.9;
constexpr double rightChannelOffsetRadians = 0.7;
constexpr double secondHalfOffsetRadians = 1.5707963;

constexpr double predelaySeconds = 0.008;
constexpr double lowCutHz = 200.0;

constexpr std::array<int, 4> diffuserLengths { 142, 107, 379, 277 };
constexpr std::array<float, 4> diffuserGains { 0.75f, 0.75f, 0.625f, 0.625f };
constexpr std::array<float, 2> modulatedBases { 672.0f, 908.0f };
constexpr float modulatedExcursion = 16.0f;
constexpr float modulatedGain = -0.7f;
constexpr std::array<int, 2> tankLengthsAAtPlateRate { 4453, 4217 };
constexpr std::array<int, 2> tankLengthsBAtPlateRate { 3720, 3163 };
constexpr std::array<int, 2> tankAllpassLengths { 1800, 2656 };
constexpr float tankAllpassGain = 0.5f;
constexpr double tankHalfLoopAtPlateRate = 10794.5;

constexpr std::array<int, 7> leftTapsAtPlateRate { 266, 2974, 1913, 1996, 1990, 187, 1066 };
constexpr std::array<int, 7> rightTapsAtPlateRate { 353, 3627, 1228, 2673, 2111, 335, 121 };

constexpr float delayFeedsReverbGain = 0.35f;
constexpr float maxFeedback = 0.7f;
constexpr float maxReverbDecay = 0.92f;

inline int ringSizeFor (int length) noexcept
{
    return std::max (4, length + 4);
}

/** Two doubles worked on side by side, in one register where SSE2 is there; each lane gives
    exactly what the same scalar arithmetic would.
*/
struct DoublePair
{
#if defined(__SSE2__)
    __m128d lanes;

    DoublePair (__m128d v) noexcept : lanes (v) {}
    DoublePair (double first, double second) noexcept : lanes (_mm_set_pd (second, first)) {}
    explicit DoublePair (double both) noexcept : lanes (_mm_set1_pd (both)) {}

    double first() const noexcept { return _mm_cvtsd_f64 (lanes); }
    double second() const noexcept { return _mm_cvtsd_f64 (_mm_unpackhi_pd (lanes, lanes)); }

    friend DoublePair operator+ (DoublePair a, DoublePair b) noexcept { return _mm_add_pd (a.lanes, b.lanes); }
    friend DoublePair operator- (DoublePair a, DoublePair b) noexcept { return _mm_sub_pd (a.lanes, b.lanes); }
    friend DoublePair operator* (DoublePair a, DoublePair b) noexcept { return _mm_mul_pd (a.lanes, b.lanes); }

    /** std::max (floor, x) and std::min (ceiling, x) in each lane. */
    friend DoublePair atLeast (DoublePair floor, DoublePair x) noexcept { return _mm_max_pd (x.lanes, floor.lanes); }
    friend DoublePair atMost (DoublePair ceiling, DoublePair x) noexcept { return _mm_min_pd (x.lanes, ceiling.lanes); }

    /** The first lanes of a and b, and their second lanes. */
    friend DoublePair firsts (DoublePair a, DoublePair b) noexcept { return _mm_unpacklo_pd (a.lanes, b.lanes); }
    friend DoublePair seconds (DoublePair a, DoublePair b) noexcept { return _mm_unpackhi_pd (a.lanes, b.lanes); }
#else
    double a, b;

    DoublePair (double first, double second) noexcept : a (first), b (second) {}
    explicit DoublePair (double both) noexcept : a (both), b (both) {}

    double first() const noexcept { return a; }
    double second() const noexcept { return b; }

    friend DoublePair operator+ (DoublePair x, DoublePair y) noexcept { return { x.a + y.a, x.b + y.b }; }
    friend DoublePair operator- (DoublePair x, DoublePair y) noexcept { return { x.a - y.a, x.b - y.b }; }
    friend DoublePair operator* (DoublePair x, DoublePair y) noexcept { return { x.a * y.a, x.b * y.b }; }
    friend DoublePair atLeast (DoublePair floor, DoublePair x) noexcept { return { std::max (floor.a, x.a), std::max (floor.b, x.b) }; }
    friend DoublePair atMost (DoublePair ceiling, DoublePair x) noexcept { return { std::min (ceiling.a, x.a), std::min (ceiling.b, x.b) }; }
    friend DoublePair firsts (DoublePair x, DoublePair y) noexcept { return { x.a, y.a }; }
    friend DoublePair seconds (DoublePair x, DoublePair y) noexcept { return { x.b, y.b }; }
#endif
};
} // namespace

void SendEffects::Line::resize (int size)
{
    const int rounded = juce::nextPowerOfTwo (std::max (1, size));
    ring.assign (static_cast<std::size_t> (rounded), 0.0f);
    mask = rounded - 1;
    write = 0;
    fresh = 0;
}

void SendEffects::Line::zero() noexcept
{
    write = 0;
    fresh = 0;
}

void SendEffects::Line::pushRun (const float* in, int count) noexcept
{
    const int first = std::min (count, size() - write);
    std::copy_n (in, first, ring.data() + write);
    std::copy_n (in + first, count - first, ring.data());
    write = (write + count) & mask;
    fresh = std::min (size(), fresh + count);
}

void SendEffects::Line::delayRun (const float* in, float* out, int length, int count) noexcept
{
    if (length <= 1)
    {
        std::copy_n (in, count, out);

        for (int done = 0; done < count; done += size())
            pushRun (in + done, std::min (size(), count - done));

        return;
    }

    // In pieces no longer than the delay, each is read before it is written.
    for (int done = 0; done < count;)
    {
        const int piece = std::min (count - done, length - 1);
        readRun (length - 1, out + done, piece);
        pushRun (in + done, piece);
        done += piece;
    }
}

void SendEffects::Line::addRun (int n, float sign, float* sum, int count) const noexcept
{
    // Entries before the last zero() read as 0 and add nothing.
    const int silent = std::clamp (n - fresh, 0, count);
    sum += silent;
    n -= silent;
    count -= silent;

    const int start = (write - n) & mask;
    const int first = std::min (count, size() - start);
    const float* piece = ring.data() + start;

    for (int i = 0; i < first; ++i)
        sum[i] += sign * piece[i];

    for (int i = first; i < count; ++i)
        sum[i] += sign * ring[static_cast<std::size_t> (i - first)];
}

void SendEffects::Allpass::processRun (float* x, int count) noexcept
{
    std::array<float, maxBatchSamples> delayed, fed;

    for (int done = 0; done < count;)
    {
        const int piece = std::min (count - done, length);
        float* const run = x + done;
        line.readRun (length, delayed.data(), piece);

        for (int i = 0; i < piece; ++i)
        {
            const auto index = static_cast<std::size_t> (i);
            fed[index] = run[i] - gain * delayed[index];
            run[i] = delayed[index] + gain * fed[index];
        }

        line.pushRun (fed.data(), piece);
        done += piece;
    }
}

float SendEffects::readCubic (const Line& line, int writeIndex, double delay) noexcept
{
    // Delays are positive, so the integer conversion truncates.
    int a = 2;
    float f = 0.0f;

    if (delay >= 2.0)
    {
        a = static_cast<int> (delay);
        f = std::min (1.0f, static_cast<float> (delay - a));
    }

    const float* ring = line.ring.data();
    const int mask = line.mask;
    const int newest = writeIndex - a + 1;

    float y0 = ring[newest & mask];
    float y1 = ring[(newest - 1) & mask];
    float y2 = ring[(newest - 2) & mask];
    float y3 = ring[(newest - 3) & mask];

    if (! line.settled())
    {
        // How far behind the line's own write index each sample lies; beyond what was written
        // since the last zero() it reads as 0.
        const int newestBack = line.write - newest;
        y0 = newestBack > line.fresh ? 0.0f : y0;
        y1 = newestBack + 1 > line.fresh ? 0.0f : y1;
        y2 = newestBack + 2 > line.fresh ? 0.0f : y2;
        y3 = newestBack + 3 > line.fresh ? 0.0f : y3;
    }

    return y1
           + f * (0.5f * (y2 - y0) + f * ((y0 - 2.5f * y1 + 2.0f * y2 - 0.5f * y3) + f * (1.5f * (y1 - y2) + 0.5f * (y3 - y0))));
}

void SendEffects::readCubicRun (const Line& line, const double* delays, float* out, int count) noexcept
{
    const int writeIndex = line.write;
    int i = 0;

#if defined(__SSE2__)
    // A read's delay moves slowly, so four samples in a row mostly read from the same whole delay:
    // their four neighbours then lie side by side in the ring, and the four reads are worked out
    // together with the same arithmetic as one.
    const float* ring = line.ring.data();
    const int size = line.size();
    const int mask = line.mask;

    // How far back a read may reach before it meets what lies before the last zero().
    const int reach = line.settled() ? std::numeric_limits<int>::max() : line.fresh;
    const __m128 one = _mm_set1_ps (1.0f), half = _mm_set1_ps (0.5f), oneAndHalf = _mm_set1_ps (1.5f);
    const __m128 two = _mm_set1_ps (2.0f), twoAndHalf = _mm_set1_ps (2.5f);

    for (; i + 4 <= count; i += 4)
    {
        const __m128d firstPair = _mm_loadu_pd (delays + i);
        const __m128d secondPair = _mm_loadu_pd (delays + i + 2);

        // Delays are positive, so the conversion truncates as the single read does; four equal
        // whole parts of at least 2 mean every delay is at least 2.
        const __m128i wholes = _mm_unpacklo_epi64 (_mm_cvttpd_epi32 (firstPair), _mm_cvttpd_epi32 (secondPair));
        const int a = _mm_cvtsi128_si32 (wholes);
        const int start = (writeIndex + i - a + 1 - 3) & mask;

        const bool sameWhole = _mm_movemask_epi8 (_mm_cmpeq_epi32 (wholes, _mm_set1_epi32 (a))) == 0xffff;

        // Four reads of nothing but what lies before the last zero() give silence.
        if (sameWhole && a - 4 - i > reach)
        {
            _mm_storeu_ps (out + i, _mm_setzero_ps());
            continue;
        }

        if (! sameWhole || a < 2 || start + 7 > size || a + 2 > reach)
        {
            for (int lane = 0; lane < 4; ++lane)
                out[i + lane] = readCubic (line, writeIndex + i + lane, delays[i + lane]);

            continue;
        }

        const __m128d whole = _mm_set1_pd (static_cast<double> (a));
        const __m128 f = _mm_min_ps (_mm_movelh_ps (_mm_cvtpd_ps (_mm_sub_pd (firstPair, whole)),
                                                    _mm_cvtpd_ps (_mm_sub_pd (secondPair, whole))),
                                     one);
        const __m128 y3 = _mm_loadu_ps (ring + start);
        const __m128 y2 = _mm_loadu_ps (ring + start + 1);
        const __m128 y1 = _mm_loadu_ps (ring + start + 2);
        const __m128 y0 = _mm_loadu_ps (ring + start + 3);

        const __m128 slope = _mm_mul_ps (half, _mm_sub_ps (y2, y0));
        const __m128 curve = _mm_sub_ps (_mm_add_ps (_mm_sub_ps (y0, _mm_mul_ps (twoAndHalf, y1)), _mm_mul_ps (two, y2)),
                                         _mm_mul_ps (half, y3));
        const __m128 bend = _mm_add_ps (_mm_mul_ps (oneAndHalf, _mm_sub_ps (y1, y2)), _mm_mul_ps (half, _mm_sub_ps (y3, y0)));
        const __m128 inner = _mm_add_ps (curve, _mm_mul_ps (f, bend));
        _mm_storeu_ps (out + i, _mm_add_ps (y1, _mm_mul_ps (f, _mm_add_ps (slope, _mm_mul_ps (f, inner)))));
    }
#endif

    for (; i < count; ++i)
        out[i] = readCubic (line, writeIndex + i, delays[i]);
}

void SendEffects::setFilter (Biquad& biquad, bool highPass, double frequency, double q, double rate) noexcept
{
    constexpr double lowestHz = 10.0;
    constexpr double highestShareOfRate = 0.45;
    const double limited = frequency < lowestHz ? lowestHz : std::min (frequency, highestShareOfRate * rate);
    biquad.coefficients = designBiquad (highPass, limited, q, rate);
}

float SendEffects::delayFeedback (float g, double time, double decay) noexcept
{
    const double exponent = -1.8 * time / std::max (1.0, (2.0 * g + 2.0) * decay);
    return juce::jlimit (0.0f, maxFeedback, static_cast<float> (std::pow (10.0, exponent)));
}

int SendEffects::lineLength (int n) const noexcept
{
    return std::max (2, static_cast<int> (std::lround (timeScale * static_cast<float> (n))));
}

double SendEffects::getLongestDelayTime() const noexcept
{
    return static_cast<double> (getDelayRingSize() - delayReadReserve);
}

void SendEffects::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;

    delayRingSamples = delayRingExtra + static_cast<int> (delaySeconds * sampleRate);

    for (auto& line : sendDelays)
        line.resize (delayRingSamples);

    delayReadReserve = std::max (minimumReadReserveSamples,
                                 4 + static_cast<int> (std::ceil (modulationReachSeconds * sampleRate)));

    timeScale = static_cast<float> (sampleRate / plateRateHz * plateScale);

    predelayLength = std::max (1, static_cast<int> (std::lround (predelaySeconds * sampleRate)));
    predelay.resize (ringSizeFor (predelayLength));

    for (std::size_t i = 0; i < inputDiffusers.size(); ++i)
    {
        inputDiffusers[i].length = lineLength (diffuserLengths[i]);
        inputDiffusers[i].gain = diffuserGains[i];
        inputDiffusers[i].line.resize (ringSizeFor (inputDiffusers[i].length));
    }

    for (std::size_t k = 0; k < 2; ++k)
    {
        auto& modulated = tankModulated[k];
        modulated.base = modulatedBases[k] * timeScale;
        modulated.excursion = modulatedExcursion * timeScale;
        modulated.gain = modulatedGain;
        modulated.line.resize (std::max (4, static_cast<int> (modulated.base + modulated.excursion) + 8));

        tankLengthsA[k] = lineLength (tankLengthsAAtPlateRate[k]);
        tankLengthsB[k] = lineLength (tankLengthsBAtPlateRate[k]);
        tankDelaysA[k].resize (ringSizeFor (tankLengthsA[k]));
        tankDelaysB[k].resize (ringSizeFor (tankLengthsB[k]));

        tankAllpasses[k].length = lineLength (tankAllpassLengths[k]);
        tankAllpasses[k].gain = tankAllpassGain;
        tankAllpasses[k].line.resize (ringSizeFor (tankAllpasses[k].length));
    }

    for (std::size_t i = 0; i < leftTaps.size(); ++i)
    {
        leftTaps[i] = lineLength (leftTapsAtPlateRate[i]);
        rightTaps[i] = lineLength (rightTapsAtPlateRate[i]);
    }

    // A run reads each line before writing it, so it must be no longer than the shortest
    // distance back that a read reaches; the output taps read after the run's writes, so the
    // ring must also still hold what they read. (The input diffusers run ahead of the tank in
    // runs of their own.)
    tankRunLimit = maxBatchSamples;

    for (std::size_t k = 0; k < 2; ++k)
    {
        const auto& modulated = tankModulated[k];
        const int nearestModulatedRead = static_cast<int> (modulated.base - modulated.excursion) - 2;
        tankRunLimit = std::min ({ tankRunLimit, nearestModulatedRead, tankLengthsA[k] - 1, tankLengthsB[k] - 1,
                                   tankAllpasses[k].length });
    }

    for (int side = 0; side < 2; ++side)
        for (int k = 0; k < outputTapCount; ++k)
            tankRunLimit = std::min (tankRunLimit, outputTapLine (side, k).size() - outputTapLength (side, k) + 1);

    tankRunLimit = std::max (1, tankRunLimit);
    clear();
}

void SendEffects::clear() noexcept
{
    for (auto& line : sendDelays)
        line.zero();

    for (auto* filters : { &highPasses, &lowPasses })
        for (auto& biquad : *filters)
            biquad.state = {};

    slowPhase = 0.0;
    fastPhase = 0.0;
    drift = 0.0;
    driftTarget = 0.0;
    randomState = initialRandomState;
    lastAmount = -1.0f;

    predelay.zero();
    bandwidthState = 0.0f;
    lowCutState = 0.0f;

    for (auto& diffuser : inputDiffusers)
        diffuser.line.zero();

    for (std::size_t k = 0; k < 2; ++k)
    {
        tankModulated[k].line.zero();
        tankDelaysA[k].zero();
        tankDelaysB[k].zero();
        tankAllpasses[k].line.zero();
    }

    dampingStates = {};
    tankOutputs = {};
    tankPhase = 0.0;
}

void SendEffects::process (const float* reverbLeft,
                           const float* reverbRight,
                           const float* delayLeft,
                           const float* delayRight,
                           float* outLeft,
                           float* outRight,
                           int n,
                           double delayTime,
                           double delayDecay) noexcept
{
    if (n <= 0 || sendDelays[0].ring.empty() || tankDelaysB[1].ring.empty())
        return;

    // A tail dying away in the feedback and the tank passes through denormal values, which the
    // CPU works many times slower than normal ones; they flush to zero whoever calls.
    const juce::ScopedNoDenormals noDenormals;

    const float g = juce::jlimit (0.0f, 1.0f, amount);
    const double rate = sampleRate;

    // Tone filters follow the amount, but only once it has really moved.
    if (std::abs (g - lastAmount) > 0.002f)
    {
        lastAmount = g;
        const double q = 0.707 + 0.9 * g;
        const double highPassHz = 80.0 * std::pow (3.75, static_cast<double> (g));
        const double lowPassHz = 6000.0 * std::pow (0.25, static_cast<double> (g));

        for (std::size_t j = 0; j < 2; ++j)
        {
            setFilter (highPasses[j], true, highPassHz, q, rate);
            setFilter (lowPasses[j], false, lowPassHz, q, rate);
        }
    }

    const float feedback = delayFeedback (g, delayTime, delayDecay);
    const double delaySamples = delayTime < shortestDelaySamples ? shortestDelaySamples
                                                                 : std::min (delayTime, getLongestDelayTime());

    // Decay of one pass round the tank against 0.76 s (amount 0) to 3.6 s (amount 1).
    const double gd = static_cast<double> (g);
    const double loopSeconds = static_cast<double> (timeScale) * tankHalfLoopAtPlateRate / rate;
    const float decay = juce::jlimit (0.0f,
                                      maxReverbDecay,
                                      static_cast<float> (std::pow (10.0,
                                                                    -3.0 * loopSeconds
                                                                        / (2.0 * (1.5 * gd + 0.5) * (0.14 * gd + 0.76)))));

    const double dampingHz = 6000.0 * std::pow (1.0 / 3.0, gd);
    const auto dampingCoefficient = static_cast<float> (1.0 - std::exp (-twoPi * dampingHz / rate));
    const auto bandwidthCoefficient = static_cast<float> (1.0 - std::exp (-twoPi * std::min (1.5 * dampingHz, 9000.0) / rate));
    const auto lowCutCoefficient = static_cast<float> (1.0 - std::exp (-twoPi * lowCutHz / rate));

    // Depths in samples.
    const double slowDepth = (1.9 * gd * gd + 0.12) * 0.001 * rate;
    const double fastDepth = (0.23 * gd + 0.02) * 0.001 * rate;
    const float delayGain = 0.05f * g * g + 1.0f;
    const float reverbGain = std::pow (10.0f, -0.45f * g) * 0.45f * (0.1f * g * g + 1.0f);

    // Each stage runs over a whole batch (or run) before the next: a stage depends only on its own
    // state and on the same sample of the stage before, and a run of the plate is short enough
    // that no line is read where the same run has written, so the result is the same as running
    // every stage sample by sample, and each loop keeps its state close at hand.
    ReadBatch delayReads, tankReads;
    std::array<float, maxBatchSamples> plate;

    for (int batchStart = 0; batchStart < n; batchStart += maxBatchSamples)
    {
        const int count = std::min (maxBatchSamples, n - batchStart);

        const double nearestRead = runModulation (delaySamples, slowDepth, fastDepth, delayReads, tankReads, count);

        // The send delay and the plate's input (band limit and low cut, then the predelay).
        std::array<float, maxBatchSamples> echoLeft, echoRight, plateIn;
        const float* const sends[4] = { reverbLeft + batchStart, reverbRight + batchStart, delayLeft + batchStart,
                                        delayRight + batchStart };
        runSendDelay (sends, delayReads, nearestRead, feedback, bandwidthCoefficient, lowCutCoefficient, echoLeft.data(), echoRight.data(),
                      plateIn.data(), count);

        float* const left = outLeft + batchStart;
        float* const right = outRight + batchStart;

        for (std::size_t i = 0; i < static_cast<std::size_t> (count); ++i)
        {
            left[i] += echoLeft[i] * delayGain;
            right[i] += echoRight[i] * delayGain;
        }

        predelay.delayRun (plateIn.data(), plate.data(), predelayLength, count);

        for (auto& diffuser : inputDiffusers)
            diffuser.processRun (plate.data(), count);

        // The tank in runs short enough for its stages to go one after the other.
        for (int runStart = 0; runStart < count; runStart += tankRunLimit)
        {
            const int runCount = std::min (tankRunLimit, count - runStart);
            const auto runIndex = static_cast<std::size_t> (runStart);
            const double* const runReads[2] = { tankReads[0].data() + runIndex, tankReads[1].data() + runIndex };
            runTank (plate.data() + runStart, runReads, left + runStart, right + runStart, runCount, decay,
                     dampingCoefficient, reverbGain);
        }
    }
}

double SendEffects::runModulation (double delaySamples, double slowDepth, double fastDepth, ReadBatch& delayReads,
                                   ReadBatch& tankReads, int count) noexcept
{
    const double rate = sampleRate;
    const double slowStep = twoPi * slowRateHz / rate;
    const double fastStep = twoPi * fastRateHz / rate;
    const double tankStep = twoPi * tankRateHz / rate;
    const double driftRate = 2.0 / rate;

    // The sines of the three phases are carried by rotation from exact values at the start of
    // each batch: six library sines per sample would cost more than the rest of the effect. The
    // slow and the fast rotor turn side by side; the right channel reads them shifted.
    const Rotor slow (slowPhase, slowStep), fast (fastPhase, fastStep);
    Rotor tank (tankPhase, tankStep);
    DoublePair sine (slow.sine, fast.sine), cosine (slow.cosine, fast.cosine);
    const DoublePair stepSine (slow.stepSine, fast.stepSine), stepCosine (slow.stepCosine, fast.stepCosine);
    const DoublePair rightSine (std::sin (rightChannelOffsetRadians), std::sin (2.0 * rightChannelOffsetRadians));
    const DoublePair rightCosine (std::cos (rightChannelOffsetRadians), std::cos (2.0 * rightChannelOffsetRadians));
    const Rotor tankSecond (secondHalfOffsetRadians, 0.0);

    const DoublePair slowDepths (slowDepth), fastDepths (fastDepth), delays (delaySamples);
    const DoublePair shortest (shortestModulatedReadSamples);
    const auto excursions = [this] (std::size_t k)
    { return static_cast<double> (tankModulated[k].excursion); };
    const auto bases = [this] (std::size_t k)
    { return static_cast<double> (tankModulated[k].base); };
    const double firstExcursion = excursions (0), secondExcursion = excursions (1);
    const double firstBase = bases (0), secondBase = bases (1);
    double slowAt = slowPhase, fastAt = fastPhase, tankAt = tankPhase, driftNow = drift;
    DoublePair nearest (std::numeric_limits<double>::max());

    for (std::size_t i = 0; i < static_cast<std::size_t> (count); ++i)
    {
        slowAt += slowStep;
        fastAt += fastStep;
        const DoublePair nextSine = sine * stepCosine + cosine * stepSine;
        cosine = cosine * stepCosine - sine * stepSine;
        sine = nextSine;

        if (slowAt >= twoPi)
        {
            slowAt -= twoPi;
            randomState = (randomState * 0x5DEECE66Dull + 11u) & ((std::uint64_t { 1 } << 48) - 1u);
            driftTarget = static_cast<double> (randomState >> 16) * (1.0 / 4294967296.0) * 2.0 - 1.0;
        }

        driftNow += (driftTarget - driftNow) * driftRate;

        // Lanes: left and right.
        const DoublePair shifted = sine * rightCosine + cosine * rightSine;
        const DoublePair reads = atLeast (shortest,
                                          (firsts (sine, shifted) + DoublePair (0.3 * driftNow)) * slowDepths
                                              + seconds (sine, shifted) * fastDepths + delays);
        delayReads[0][i] = reads.first();
        delayReads[1][i] = reads.second();
        nearest = atMost (nearest, reads);

        tankAt += tankStep;
        tank.advance();

        if (tankAt >= twoPi)
            tankAt -= twoPi;

        tankReads[0][i] = tank.sine * firstExcursion + firstBase;
        tankReads[1][i] = tank.sineShiftedBy (tankSecond) * secondExcursion + secondBase;
    }

    slowPhase = slowAt;
    fastPhase = fastAt;
    tankPhase = tankAt;
    drift = driftNow;
    return std::min (nearest.first(), nearest.second());
}

void SendEffects::runSendDelay (const float* const* sends, const ReadBatch& reads, double nearestRead, float feedback, float bandwidthCoefficient,
                                float lowCutCoefficient, float* echoLeft, float* echoRight, float* plateIn, int count) noexcept
{
    // A run may be as long as the nearest read is far back: a read of d samples (at least 2)
    // reaches the sample written d - 1 before it.
    const int runLimit = std::max (1, static_cast<int> (std::max (2.0, nearestRead)) - 1);

    // Filter coefficients and states in locals, so they stay in registers through the loop; the
    // plate's input filters run in the same loop, their recursions beside the tone filters'.
    const float* const reverbLeft = sends[0];
    const float* const reverbRight = sends[1];
    const float* const delayLeft = sends[2];
    const float* const delayRight = sends[3];
    std::array<BiquadCoefficients, 2> highPass { highPasses[0].coefficients, highPasses[1].coefficients };
    std::array<BiquadCoefficients, 2> lowPass { lowPasses[0].coefficients, lowPasses[1].coefficients };
    std::array<BiquadState, 4> states { highPasses[0].state, highPasses[1].state, lowPasses[0].state, lowPasses[1].state };
    float band = bandwidthState, lowCut = lowCutState;
    std::array<float, maxBatchSamples> fedLeft, fedRight;

    for (int runStart = 0; runStart < count; runStart += runLimit)
    {
        const int runCount = std::min (runLimit, count - runStart);
        readCubicRun (sendDelays[0], reads[0].data() + runStart, echoLeft + runStart, runCount);
        readCubicRun (sendDelays[1], reads[1].data() + runStart, echoRight + runStart, runCount);

        for (int i = runStart; i < runStart + runCount; ++i)
        {
            const auto index = static_cast<std::size_t> (i - runStart);
            const float yl = echoLeft[i], yr = echoRight[i];
            const float xl = runBiquad (highPass[0], states[0], yl * feedback + delayLeft[i]);
            const float xr = runBiquad (highPass[1], states[1], yr * feedback + delayRight[i]);
            fedLeft[index] = runBiquad (lowPass[0], states[2], xl);
            fedRight[index] = runBiquad (lowPass[1], states[3], xr);

            float u = (reverbLeft[i] + reverbRight[i]) * 0.5f;

            if (delayFeedsReverb)
                u += (yl + yr) * delayFeedsReverbGain;

            band += (u - band) * bandwidthCoefficient;
            lowCut += (band - lowCut) * lowCutCoefficient;
            plateIn[i] = band - lowCut;
        }

        sendDelays[0].pushRun (fedLeft.data(), runCount);
        sendDelays[1].pushRun (fedRight.data(), runCount);
    }

    highPasses[0].state = states[0];
    highPasses[1].state = states[1];
    lowPasses[0].state = states[2];
    lowPasses[1].state = states[3];
    bandwidthState = band;
    lowCutState = lowCut;
}

void SendEffects::runTank (const float* plate, const double* const* tankReads, float* outLeft, float* outRight, int count,
                           float decay, float dampingCoefficient, float reverbGain) noexcept
{
    // What the two halves' last delays give in this run was written before it, so each half's
    // cross-feed from the other is known before either half runs: entry i of a half's outputs is
    // what it gave before sample i.
    std::array<std::array<float, maxBatchSamples + 1>, 2> halfOutputs;

    for (std::size_t k = 0; k < 2; ++k)
    {
        halfOutputs[k][0] = tankOutputs[k];
        tankDelaysB[k].readRun (tankLengthsB[k] - 1, halfOutputs[k].data() + 1, count);
    }

    // Both halves go through each stage before the next, so that the damping's two recursions
    // run side by side.
    std::array<std::array<float, maxBatchSamples>, 2> modulatedRead, fed, stage;

    for (std::size_t k = 0; k < 2; ++k)
    {
        auto& modulated = tankModulated[k];
        const float* const crossFed = halfOutputs[1 - k].data();
        auto& read = modulatedRead[k];
        auto& v = fed[k];

        readCubicRun (modulated.line, tankReads[k], read.data(), count);

        for (std::size_t i = 0; i < static_cast<std::size_t> (count); ++i)
            v[i] = decay * crossFed[i] + plate[i] - modulated.gain * read[i];

        modulated.line.pushRun (v.data(), count);

        for (std::size_t i = 0; i < static_cast<std::size_t> (count); ++i)
            v[i] = read[i] + modulated.gain * v[i];

        tankDelaysA[k].readRun (tankLengthsA[k] - 1, stage[k].data(), count);
        tankDelaysA[k].pushRun (v.data(), count);
    }

    float dampingFirst = dampingStates[0], dampingSecond = dampingStates[1];

    for (std::size_t i = 0; i < static_cast<std::size_t> (count); ++i)
    {
        dampingFirst += (stage[0][i] - dampingFirst) * dampingCoefficient;
        dampingSecond += (stage[1][i] - dampingSecond) * dampingCoefficient;
        stage[0][i] = decay * dampingFirst;
        stage[1][i] = decay * dampingSecond;
    }

    dampingStates = { dampingFirst, dampingSecond };

    for (std::size_t k = 0; k < 2; ++k)
    {
        tankAllpasses[k].processRun (stage[k].data(), count);
        tankDelaysB[k].pushRun (stage[k].data(), count);
        tankOutputs[k] = halfOutputs[k][static_cast<std::size_t> (count)];
    }

    addTankTaps (outLeft, outRight, count, reverbGain);
}

const SendEffects::Line& SendEffects::outputTapLine (int side, int k) const noexcept
{
    // Each side reads the half of the tank nearer the other side first, then its own.
    const auto near = static_cast<std::size_t> (1 - side), far = static_cast<std::size_t> (side);
    const std::array<const Line*, outputTapCount> lines { &tankDelaysA[near], &tankDelaysA[near], &tankAllpasses[near].line,
                                                          &tankDelaysB[near], &tankDelaysA[far], &tankAllpasses[far].line,
                                                          &tankDelaysB[far] };
    return *lines[static_cast<std::size_t> (k)];
}

int SendEffects::outputTapLength (int side, int k) const noexcept
{
    return (side == 0 ? leftTaps : rightTaps)[static_cast<std::size_t> (k)];
}

void SendEffects::addTankTaps (float* outLeft, float* outRight, int count, float reverbGain) const noexcept
{
    // After the run's writes, the tap that read n places back after sample i's write is n - 1 +
    // count - i places behind the write index.
    constexpr std::array<float, outputTapCount> signs { 1.0f, 1.0f, -1.0f, 1.0f, -1.0f, -1.0f, -1.0f };
    std::array<float, maxBatchSamples> sum;

    for (int side = 0; side < 2; ++side)
    {
        outputTapLine (side, 0).readRun (outputTapLength (side, 0) - 1 + count, sum.data(), count);

        for (int k = 1; k < outputTapCount; ++k)
            outputTapLine (side, k).addRun (outputTapLength (side, k) - 1 + count, signs[static_cast<std::size_t> (k)], sum.data(), count);

        float* out = side == 0 ? outLeft : outRight;

        for (int i = 0; i < count; ++i)
            out[i] += sum[static_cast<std::size_t> (i)] * reverbGain;
    }
}
