/*
 * Feeds impulses and noise into SendEffects, a stereo reverb and a feedback delay, and checks
 * timing, decay, limits and exact repeatability. Tests call prepare first, then set the amount and
 * routing, then process the sends in consecutive blocks, since phases, filters and delay lines
 * carry over from call to call. clear brings a used instance back to its freshly prepared state. A
 * second, plain per-sample model takes its line sizes from a prepared SendEffects and serves as
 * the reference for the whole signal path. Small helpers build the sends, cut them into blocks and
 * measure first sound, loudest sample and energy.
 */
#include "engine/SendEffects.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace
{
constexpr int blockSamples = 256;

// All four channels must keep the same length, because size() looks at reverbLeft alone and render
// reads every channel up to that length.
struct SendSignals
{
    // The vectors start at zero, so a test writes only the sends it wants to hear and the others
    // stay silent.
    explicit SendSignals (int length)
        : reverbLeft (static_cast<std::size_t> (length)),
          reverbRight (static_cast<std::size_t> (length)),
          delayLeft (static_cast<std::size_t> (length)),
          delayRight (static_cast<std::size_t> (length))
    {
    }

    int size() const { return static_cast<int> (reverbLeft.size()); }

    std::vector<float> reverbLeft, reverbRight, delayLeft, delayRight;
};

struct StereoOut
{
    std::vector<float> left, right;
};

// Runs the sends through the effects in the player's 256-sample batches.
StereoOut render (SendEffects& effects, const SendSignals& sends, double delayTime)
{
    const int length = sends.size();
    // Zeroed outputs hold nothing but what the effects put there, so they can be compared sample
    // for sample.
    StereoOut out { std::vector<float> (static_cast<std::size_t> (length)), std::vector<float> (static_cast<std::size_t> (length)) };

    for (int start = 0; start < length; start += blockSamples)
    {
        const auto offset = static_cast<std::size_t> (start);
        // The last block may be short: 18000 samples make 70 full blocks and one of 80. The same
        // time goes in twice, as delay time and as decay, which leaves the feedback depending on
        // the amount alone.
        effects.process (sends.reverbLeft.data() + offset,
                         sends.reverbRight.data() + offset,
                         sends.delayLeft.data() + offset,
                         sends.delayRight.data() + offset,
                         out.left.data() + offset,
                         out.right.data() + offset,
                         std::min (blockSamples, length - start),
                         delayTime,
                         delayTime);
    }

    return out;
}

// Compares with exact zero, so even the faintest leak counts as sound. A fully silent signal gives
// -1.
int firstNonZero (const std::vector<float>& signal)
{
    const auto found = std::find_if (signal.begin(), signal.end(), [] (float x)
                                     { return x != 0.0f; });
    return found == signal.end() ? -1 : static_cast<int> (found - signal.begin());
}

// Searches the half-open range from..to by magnitude, so a negative peak counts too. The index
// returned is relative to the whole signal; on a tie the first sample wins, and an empty range
// gives from.
int loudestIn (const std::vector<float>& signal, int from, int to)
{
    const auto begin = signal.begin() + from;
    return from + static_cast<int> (std::max_element (begin, signal.begin() + to, [] (float a, float b)
                                                      { return std::abs (a) < std::abs (b); })
                                    - begin);
}

// Sums squares over the half-open range from..to. Adding up in double keeps faint tails from being
// lost beside loud samples over hundreds of thousands of steps.
double energy (const std::vector<float>& signal, int from, int to)
{
    double sum = 0.0;

    for (int i = from; i < to; ++i)
        sum += static_cast<double> (signal[static_cast<std::size_t> (i)]) * signal[static_cast<std::size_t> (i)];

    return sum;
}

// Values lie from -0.5 up to, but not including, 0.5. A fixed seed repeats the same noise on each
// run, and the tests give each channel its own seed so that swapped or mixed channels would show.
void fillNoise (std::vector<float>& signal, int seed)
{
    juce::Random random (seed);

    for (auto& x : signal)
        x = random.nextFloat() - 0.5f;
}

// The two effects worked out sample by sample exactly as they are described, every sine taken
// afresh: the effect itself runs in batches and stages, and must sound the same.
class PlainSendEffects
{
public:
    // The given effect must already be prepared at the same rate, since line lengths, ring size
    // and the delay limit are read from it here. It is not kept afterwards, and its audio state
    // plays no part. The amount is fixed for the object's life because the filters are designed
    // only here.
    PlainSendEffects (const SendEffects& sized, double rate, float amount, bool delayFeedsReverb)
        : sampleRate (rate), g (amount), feeds (delayFeedsReverb)
    {
        const double s = sized.getTimeScale();
        const auto length = [&sized] (int n)
        { return sized.lineLength (n); };

        for (auto& line : sendDelays)
            line.assign (sized.getDelayRingSize());

        predelayLength = sized.getPredelayLength();
        // The spare places keep each read inside the ring: a read n places back is only right
        // while n does not exceed the ring's size.
        predelay.assign (predelayLength + 4);
        const int diffuserLengths[] = { 142, 107, 379, 277 };
        const float diffuserGains[] = { 0.75f, 0.75f, 0.625f, 0.625f };

        for (std::size_t i = 0; i < diffusers.size(); ++i)
        {
            diffusers[i].length = length (diffuserLengths[i]);
            diffusers[i].gain = diffuserGains[i];
            diffusers[i].line.assign (diffusers[i].length + 4);
        }

        const double bases[] = { 672.0, 908.0 };
        const int lengthsA[] = { 4453, 4217 }, lengthsB[] = { 3720, 3163 }, allpassLengths[] = { 1800, 2656 };

        for (std::size_t k = 0; k < 2; ++k)
        {
            halves[k].base = static_cast<float> (bases[k] * s);
            halves[k].excursion = static_cast<float> (16.0 * s);
            // The cubic read reaches two places past the whole part of the delay, so the ring must
            // be longer than the deepest swing. At 48 kHz the first half reads at most 650.3 +
            // 15.5 = 665.8 back, touching place 667 of a ring of 673.
            halves[k].modulated.assign (static_cast<int> (halves[k].base + halves[k].excursion) + 8);
            halves[k].lengthA = length (lengthsA[k]);
            halves[k].lengthB = length (lengthsB[k]);
            halves[k].delayA.assign (halves[k].lengthA + 4);
            halves[k].delayB.assign (halves[k].lengthB + 4);
            halves[k].allpass.length = length (allpassLengths[k]);
            halves[k].allpass.gain = 0.5f;
            halves[k].allpass.line.assign (halves[k].allpass.length + 4);
        }

        // The order matters: in process, entries 0 to 3 read the opposite half and 4 to 6 the
        // channel's own half, each from a fixed line. Each tap is shorter than the line it reads,
        // so a new number must stay below that line's length.
        const int leftTaps[] = { 266, 2974, 1913, 1996, 1990, 187, 1066 };
        const int rightTaps[] = { 353, 3627, 1228, 2673, 2111, 335, 121 };

        for (std::size_t i = 0; i < 7; ++i)
        {
            taps[0][i] = length (leftTaps[i]);
            taps[1][i] = length (rightTaps[i]);
        }

        const double q = 0.707 + 0.9 * g;
        // Holds a cutoff between 10 Hz and 0.45 of the sample rate, which keeps the filter design
        // below half the rate.
        const auto limited = [rate] (double hz)
        { return hz < 10.0 ? 10.0 : std::min (hz, 0.45 * rate); };

        for (std::size_t j = 0; j < 2; ++j)
        {
            // The band narrows as the amount grows: the high-pass goes from 80 to 300 Hz and the
            // low-pass from 6000 to 1500 Hz. At amount 0.5 they sit near 155 and 3000 Hz.
            highPass[j].coefficients = designBiquad (true, limited (80.0 * std::pow (3.75, g)), q, rate);
            lowPass[j].coefficients = designBiquad (false, limited (6000.0 * std::pow (0.25, g)), q, rate);
        }

        longestDelay = sized.getLongestDelayTime();
    }

    // Must be called with i rising by one from 0, as each call moves the phases, filters and rings
    // on by one sample. It adds to the outputs, so the caller has to zero them first. The delay
    // runs before the reverb because the reverb may take the echoes of this same sample.
    void process (const SendSignals& sends, int i, double delayTime, float& outLeft, float& outRight)
    {
        const double twoPi = juce::MathConstants<double>::twoPi;
        const double rate = sampleRate;
        // Taken from the effect itself, so comparing with this model does not test the feedback
        // formula; DelayFeedbackDependsOnTheAmountWhenTimeIsDecay does that.
        const float feedback = SendEffects::delayFeedback (g, delayTime, delayTime);
        const double delay = delayTime < 8.0 ? 8.0 : std::min (delayTime, longestDelay);
        const double gd = g;
        // 10794.5 is the mean of the two halves' unscaled line totals, 10645 and 10944. The sample
        // rate cancels out, leaving a pass of about 0.218 s. Each half applies r twice, hence the
        // 2 in the divisor, so the level falls by 60 dB in (1.5g + 0.5)(0.14g + 0.76) seconds:
        // 0.38 s with r near 0.14 at amount 0, and 1.8 s with r near 0.66 at amount 1.
        const double r = std::clamp (std::pow (10.0, -3.0 * (s() * 10794.5 / rate) / (2.0 * (1.5 * gd + 0.5) * (0.14 * gd + 0.76))), 0.0, 0.92);
        const double fd = 6000.0 * std::pow (1.0 / 3.0, gd);
        // One-pole smoothing factors: each sample moves the filter this fraction of the way to its
        // input. The damping cutoff falls from 6000 to 2000 Hz with the amount, and the reverb's
        // input cutoff from 9000 to 3000 Hz.
        const double kd = 1.0 - std::exp (-twoPi * fd / rate);
        const double kb = 1.0 - std::exp (-twoPi * std::min (1.5 * fd, 9000.0) / rate);
        const double kh = 1.0 - std::exp (-twoPi * 200.0 / rate);
        // With the drift at its limit the read moves by at most 1.3 times the slow depth plus the
        // fast depth: 0.176 ms at amount 0 and 2.876 ms at amount 1.
        const double slowDepthMs = 1.9 * gd * gd + 0.12, fastDepthMs = 0.23 * gd + 0.02;

        // The phases move before they are used, so the first sample already reads one step into
        // the sine.
        slowPhase += twoPi * 0.55 / rate;
        fastPhase += twoPi * 6.8 / rate;

        // A new drift target is drawn once per slow turn, about every 1.82 s. The target starts at
        // 0, so runs shorter than that never show any drift.
        if (slowPhase >= twoPi)
        {
            slowPhase -= twoPi;
            // A linear congruential generator kept to 48 bits. Overflow of the 64-bit product does
            // no harm, since only the low 48 bits are kept. The upper 32 of those are then scaled
            // to -1 up to 1.
            random = (random * 0x5DEECE66Dull + 11u) & ((std::uint64_t { 1 } << 48) - 1u);
            driftTarget = static_cast<double> (random >> 16) / 4294967296.0 * 2.0 - 1.0;
        }

        drift += (driftTarget - drift) * 2.0 / rate;

        float y[2];
        const std::vector<float>* sendsIn[2] = { &sends.delayLeft, &sends.delayRight };

        for (std::size_t j = 0; j < 2; ++j)
        {
            // The right channel runs 0.7 radians ahead on the slow sine and 1.4 on the fast one,
            // so the sides waver apart while sharing one drift.
            const double o = j == 0 ? 0.0 : 0.7;
            // The floor of 4 is needed for short delays: at 48 kHz and amount 0.7 the swing can
            // reach about 74 samples, far more than a delay of 8, and would otherwise point ahead
            // of the write.
            const double t = std::max (4.0, ((std::sin (slowPhase + o) + 0.3 * drift) * slowDepthMs + std::sin (fastPhase + 2.0 * o) * fastDepthMs) * 0.001 * rate + delay);
            // Reading before this sample's write makes a delay of t exactly t samples. The filters
            // sit inside the loop, so each echo is filtered once more than the one before, and the
            // first echo has already passed them once.
            y[j] = sendDelays[j].readCubic (t);
            float x = y[j] * feedback + (*sendsIn[j])[static_cast<std::size_t> (i)];
            x = lowPass[j].process (highPass[j].process (x));
            sendDelays[j].write (x);
        }

        const auto delayGain = static_cast<float> (0.05 * gd * gd + 1.0);
        outLeft += y[0] * delayGain;
        outRight += y[1] * delayGain;

        float u = (sends.reverbLeft[static_cast<std::size_t> (i)] + sends.reverbRight[static_cast<std::size_t> (i)]) * 0.5f;

        if (feeds)
            u += (y[0] + y[1]) * 0.35f;

        // The first one-pole takes off the highs; the second follows what lies below about 200 Hz,
        // and subtracting it leaves a band for the predelay.
        band += (u - band) * static_cast<float> (kb);
        lowCut += (band - lowCut) * static_cast<float> (kh);
        float p = predelay.delay (band - lowCut, predelayLength);

        for (auto& diffuser : diffusers)
            p = diffuser.process (p);

        tankPhase += twoPi * 0.9 / rate;

        if (tankPhase >= twoPi)
            tankPhase -= twoPi;

        // Both outputs are copied before either half runs, so each half receives the other's
        // output from the previous sample. Without the copy the second half would get the first
        // half's new output, one sample early.
        const float before[2] = { halves[0].output, halves[1].output };

        for (std::size_t k = 0; k < 2; ++k)
        {
            auto& half = halves[k];
            // The second half swings a quarter turn away from the first, so the two lines never
            // lengthen and shorten in step.
            const double read = std::sin (tankPhase + (k == 0 ? 0.0 : 1.5707963)) * half.excursion + half.base;
            const float m = half.modulated.readCubic (read);
            // Together with the input to delayA below, this is Allpass::process with a gain of
            // -0.7 around a moving delay. The read has to come before the write, as it does there.
            const float v = static_cast<float> (r) * before[1 - k] + p - (-0.7f) * m;
            half.modulated.write (v);
            const float a = half.delayA.delay (m + (-0.7f) * v, half.lengthA);
            half.damping += (a - half.damping) * static_cast<float> (kd);
            half.output = half.delayB.delay (half.allpass.process (static_cast<float> (r) * half.damping), half.lengthB);
        }

        const auto& h1 = halves[0];
        const auto& h2 = halves[1];
        // The taps are read after both halves have written, so a tap of n hears a sample n - 1
        // steps old. Left and right are mirror images, each adding lines of the opposite half and
        // subtracting its own.
        const float left = h2.delayA.back (taps[0][0]) + h2.delayA.back (taps[0][1]) - h2.allpass.line.back (taps[0][2])
                           + h2.delayB.back (taps[0][3]) - h1.delayA.back (taps[0][4]) - h1.allpass.line.back (taps[0][5])
                           - h1.delayB.back (taps[0][6]);
        const float right = h1.delayA.back (taps[1][0]) + h1.delayA.back (taps[1][1]) - h1.allpass.line.back (taps[1][2])
                            + h1.delayB.back (taps[1][3]) - h2.delayA.back (taps[1][4]) - h2.allpass.line.back (taps[1][5])
                            - h2.delayB.back (taps[1][6]);
        // The level falls as the tail gets longer, from 0.45 at amount 0 to about 0.176 at amount
        // 1.
        const auto reverbGain = static_cast<float> (std::pow (10.0, -0.45 * gd) * 0.45 * (0.1 * gd * gd + 1.0));
        outLeft += left * reverbGain;
        outRight += right * reverbGain;
    }

private:
    // next marks the slot to be written, which also holds the oldest sample. assign must give a
    // size above zero before any read or write, as both take a remainder by it.
    struct Ring
    {
        std::vector<float> samples;
        int next = 0;

        void assign (int size) { samples.assign (static_cast<std::size_t> (size), 0.0f); }
        int size() const { return static_cast<int> (samples.size()); }

        // n places behind the next write.
        float back (int n) const { return samples[static_cast<std::size_t> (((next - n) % size() + size()) % size())]; }

        void write (float x)
        {
            samples[static_cast<std::size_t> (next)] = x;
            next = (next + 1) % size();
        }

        // Writes first, so back (1) is x itself and the result is n - 1 samples old. Allpass and
        // readCubic callers read before writing and get the full n; swapping the order would shift
        // the sound by one sample.
        float delay (float x, int n)
        {
            write (x);
            return back (n);
        }

        // Cubic interpolation between places a and a + 1 with one neighbour on each side: a delay
        // of 650.25 lies a quarter of the way from place 650 to 651 and also uses 649 and 652.
        // Holding a at 2 or more keeps the newest neighbour at place 1, because place 0 is the
        // oldest slot. Delays under 2 read place 2.
        float readCubic (double delay) const
        {
            const int a = std::max (2, static_cast<int> (delay));
            const float f = static_cast<float> (std::clamp (delay - a, 0.0, 1.0));
            const float y0 = back (a - 1), y1 = back (a), y2 = back (a + 1), y3 = back (a + 2);
            return y1 + f * (0.5f * (y2 - y0) + f * ((y0 - 2.5f * y1 + 2.0f * y2 - 0.5f * y3) + f * (1.5f * (y1 - y2) + 0.5f * (y3 - y0))));
        }
    };

    struct Allpass
    {
        Ring line;
        int length = 1;
        float gain = 0.5f;

        // The old value is read before the new one is stored, which gives a delay of exactly
        // length samples. Part of the input passes at once through gain * v, so sound gets through
        // without waiting for the line.
        float process (float x)
        {
            const float d = line.back (length);
            const float v = x - gain * d;
            line.write (v);
            return d + gain * v;
        }
    };

    // The state belongs to one filter of one channel; sharing it would mix the channels, even
    // though both use equal coefficients.
    struct Biquad
    {
        BiquadCoefficients coefficients;
        BiquadState state;

        float process (float x) { return runBiquad (coefficients, state, x); }
    };

    // One of the two crossed branches of the reverb loop. output is kept between samples because
    // the other half takes it on the next call.
    struct Half
    {
        Ring modulated, delayA, delayB;
        Allpass allpass;
        float base = 1.0f, excursion = 0.0f, damping = 0.0f, output = 0.0f;
        int lengthA = 1, lengthB = 1;
    };

    // The same scale as getTimeScale, worked out in double from the rate: 48000 / 29761 * 0.6 =
    // 0.96771.
    double s() const { return sampleRate / 29761.0 * 0.6; }

    double sampleRate;
    float g;
    bool feeds;
    double longestDelay = 0.0;
    std::array<Ring, 2> sendDelays;
    std::array<Biquad, 2> highPass, lowPass;
    double slowPhase = 0.0, fastPhase = 0.0, tankPhase = 0.0, drift = 0.0, driftTarget = 0.0;
    // All later drift targets follow from this start value; another one would move the echoes
    // differently from the first slow turn on.
    std::uint64_t random = 1234;
    Ring predelay;
    int predelayLength = 1;
    float band = 0.0f, lowCut = 0.0f;
    std::array<Allpass, 4> diffusers;
    std::array<Half, 2> halves;
    std::array<std::array<int, 7>, 2> taps {};
};
} // namespace

TEST (SendEffects, SizesFollowTheRate)
{
    // The predelay is 8 ms rounded, 352.8 becoming 353 at 44.1 kHz, and the ring is four seconds
    // plus 16 samples. The longest delay stays 200 below the ring at the two lower rates, 283 at
    // 96 kHz and 561 at 192 kHz, where the deepest swing of 2.876 ms takes about 552 samples.
    struct Case
    {
        double sampleRate;
        float timeScale;
        int predelay;
        int delayRing;
        double longestDelay;
    };

    // The read reserve grows with the rate above 48 kHz so the deepest modulation never reaches
    // the samples being written.
    const Case cases[] = {
        { 48000.0, 0.96771f, 384, 192016, 191816.0 },
        { 44100.0, 0.88908f, 353, 176416, 176216.0 },
        { 96000.0, 1.93542f, 768, 384016, 383733.0 },
        { 192000.0, 3.87084f, 1536, 768016, 767455.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.sampleRate);
        SendEffects effects;
        effects.prepare (c.sampleRate);
        EXPECT_NEAR (effects.getTimeScale(), c.timeScale, 1e-5f);
        EXPECT_EQ (effects.getPredelayLength(), c.predelay);
        EXPECT_EQ (effects.getDelayRingSize(), c.delayRing);
        EXPECT_EQ (effects.getLongestDelayTime(), c.longestDelay);
    }
}

TEST (SendEffects, DelayFeedbackDependsOnTheAmountWhenTimeIsDecay)
{
    EXPECT_NEAR (SendEffects::delayFeedback (0.0f, 12000.0, 12000.0), std::pow (10.0, -0.9), 1e-6);
    EXPECT_NEAR (SendEffects::delayFeedback (1.0f, 12000.0, 12000.0), std::pow (10.0, -0.45), 1e-6);
    // A different time with the same exponent rule, -1.8 / (2 + 2 * amount), shows that equal
    // times cancel out.
    EXPECT_NEAR (SendEffects::delayFeedback (0.5f, 300.0, 300.0), std::pow (10.0, -1.8 / 3.0), 1e-6);
    // The edges: a zero time must give exactly 0.7, and a huge ratio between the times may shrink
    // the feedback towards zero but not below it.
    EXPECT_EQ (SendEffects::delayFeedback (0.0f, 0.0, 5.0), 0.7f);
    EXPECT_GE (SendEffects::delayFeedback (0.0f, 1.0e7, 1.0), 0.0f);
}

TEST (SendEffects, PredelayBeforeTheFirstReflection)
{
    struct Case
    {
        double sampleRate;
        int firstLeft; // predelay - 1 plus the first left tap - 1
        int firstRight;
    };

    // At 48 kHz the left side gives 383 + 256 = 639 and the right 383 + 341 = 724. The impulse
    // crosses the diffusers at once through their direct paths, so only the predelay and the first
    // tap count. Shorter taps such as 187 read lines behind a long delay and sound later.
    const Case cases[] = { { 48000.0, 639, 724 }, { 44100.0, 587, 665 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.sampleRate);
        SendEffects effects;
        effects.prepare (c.sampleRate);
        SendSignals sends (2048);
        sends.reverbLeft[0] = 1.0f;
        sends.reverbRight[0] = 1.0f;

        const auto out = render (effects, sends, 6000.0);
        EXPECT_EQ (firstNonZero (out.left), c.firstLeft);
        EXPECT_EQ (firstNonZero (out.right), c.firstRight);
    }
}

TEST (SendEffects, EchoesAtTheDelayTime)
{
    struct Case
    {
        double sampleRate;
        double delayTime;
    };

    // A quarter beat at 120 BPM, and at 90 BPM.
    const Case cases[] = { { 48000.0, 6000.0 }, { 44100.0, 5512.5 }, { 48000.0, 8000.0 }, { 44100.0, 7350.0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.delayTime << " samples at " << c.sampleRate);
        SendEffects effects;
        effects.prepare (c.sampleRate);
        effects.setDelayFeedsReverb (false);
        // Drops the half sample of 5512.5; the tolerance covers it.
        const int d = static_cast<int> (c.delayTime);
        SendSignals sends (3 * d);
        sends.delayLeft[0] = 1.0f;
        sends.delayRight[0] = 1.0f;

        const auto out = render (effects, sends, c.delayTime);

        // At amount 0 the modulation moves the read by at most 0.176 ms.
        const int tolerance = static_cast<int> (std::ceil (0.000176 * c.sampleRate)) + 3;
        // At 48 kHz the tolerance is 9 + 3 = 12 samples. The second echo has gone through the
        // moving read twice, so it gets twice as much.
        EXPECT_NEAR (loudestIn (out.left, 0, d + d / 2), d, tolerance);
        EXPECT_NEAR (loudestIn (out.right, 0, d + d / 2), d, tolerance);
        EXPECT_NEAR (loudestIn (out.left, d + d / 2, 3 * d), 2 * d, 2 * tolerance);
        EXPECT_EQ (energy (out.left, 0, d - tolerance - 16), 0.0);

        // Each echo passes the feedback once more (and the tone filters, which only take away).
        const double feedback = std::pow (10.0, -0.9);
        // Each window holds one echo, and the root turns the energy ratio into a level ratio. With
        // a feedback of about 0.126 it must lie between 0.038 and 0.127.
        const double ratio = std::sqrt (energy (out.left, d + d / 2, 3 * d) / energy (out.left, d / 2, d + d / 2));
        EXPECT_LE (ratio, feedback * 1.01);
        EXPECT_GE (ratio, feedback * 0.3);
    }
}

TEST (SendEffects, DelayTimeLimits)
{
    struct Case
    {
        double sampleRate;
        double asked;
        double plays;
    };

    const Case cases[] = {
        { 48000.0, 2.0, 8.0 },
        { 48000.0, 1.0e9, 191816.0 },
        { 44100.0, 3.5, 8.0 },
        { 44100.0, 500000.0, 176216.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.asked << " at " << c.sampleRate);
        SendEffects asked, plays;
        asked.prepare (c.sampleRate);
        plays.prepare (c.sampleRate);
        // Long enough for the first echo to come back at the delay that is really played. The
        // right impulse comes 100 samples later, so the sides differ.
        SendSignals sends (static_cast<int> (c.plays) + 2000);
        sends.delayLeft[0] = 1.0f;
        sends.delayRight[100] = 1.0f;

        // The player passes the time as the decay too, so the feedback is the same for both.
        const auto a = render (asked, sends, c.asked);
        const auto b = render (plays, sends, c.plays);
        EXPECT_EQ (a.left, b.left);
        EXPECT_EQ (a.right, b.right);
        // Two silent outputs would also be equal, so this makes sure an echo was heard.
        EXPECT_GT (energy (a.left, 0, sends.size()), 0.01);
    }
}

TEST (SendEffects, ModulatedReadNeverReachesTheWriteAtAnyRate)
{
    // Continuous sound into the longest delay at the deepest modulation: until the first echo is
    // due, the delay may only read the silence it started with.
    for (double sampleRate : { 44100.0, 96000.0, 192000.0 })
    {
        SCOPED_TRACE (sampleRate);
        SendEffects effects;
        effects.prepare (sampleRate);
        effects.setAmount (1.0f);
        effects.setDelayFeedsReverb (false);
        // One and a half seconds is well short of the longest delay of nearly four, so any sound
        // at all means a read landed on fresh samples.
        SendSignals sends (static_cast<int> (1.5 * sampleRate));
        fillNoise (sends.delayLeft, 1);
        fillNoise (sends.delayRight, 2);

        const auto out = render (effects, sends, 1.0e9);
        EXPECT_EQ (firstNonZero (out.left), -1);
        EXPECT_EQ (firstNonZero (out.right), -1);
    }
}

TEST (SendEffects, ReverbDecayGrowsWithTheAmount)
{
    constexpr double sampleRate = 48000.0;
    const int length = static_cast<int> (3.0 * sampleRate);
    const int early = static_cast<int> (0.3 * sampleRate);
    // Lies below any energy ratio, so the first amount always passes and each later one must beat
    // the one before.
    double lastTail = -1.0;

    for (float amount : { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f })
    {
        SCOPED_TRACE (amount);
        SendEffects effects;
        effects.prepare (sampleRate);
        effects.setAmount (amount);
        SendSignals sends (length);
        sends.reverbLeft[0] = 1.0f;
        sends.reverbRight[0] = 1.0f;

        const auto out = render (effects, sends, 6000.0);
        // Dividing by the early energy cancels the overall level, which itself changes with the
        // amount, and leaves only the shape of the decay.
        const double tail = energy (out.left, early, length) / energy (out.left, 0, early);
        EXPECT_GT (tail, lastTail);
        lastTail = tail;
    }
}

TEST (SendEffects, DelayReachesTheReverbOnlyWhenAllowed)
{
    constexpr double sampleRate = 48000.0;
    constexpr int delay = 24000;
    SendSignals sends (2 * delay);
    sends.delayLeft[0] = 1.0f;

    SendEffects fed, apart;
    fed.prepare (sampleRate);
    apart.prepare (sampleRate);
    apart.setDelayFeedsReverb (false);

    const auto withReverb = render (fed, sends, delay);
    const auto withoutReverb = render (apart, sends, delay);

    // Between the first echo and the second only a reverb tail can sound.
    const int from = delay + 6000;
    const int to = 2 * delay - 2000;
    EXPECT_GT (energy (withReverb.left, from, to), 1.0e-4);
    EXPECT_LT (energy (withoutReverb.left, from, to), 1.0e-12);

    // A step's own reverb send still reaches the reverb.
    SendSignals reverbOnly (delay);
    reverbOnly.reverbLeft[0] = 1.0f;
    // Needed because the delay still holds the earlier impulse, whose echoes would be counted as
    // reverb.
    apart.clear();
    EXPECT_GT (energy (render (apart, reverbOnly, delay).left, 0, delay), 1.0e-3);
}

TEST (SendEffects, ClearMakesRunsBitIdentical)
{
    constexpr double sampleRate = 44100.0;
    const int length = static_cast<int> (2.5 * sampleRate); // the slow drift draws a new target
    SendSignals sends (length);
    fillNoise (sends.reverbLeft, 3);
    fillNoise (sends.reverbRight, 4);
    fillNoise (sends.delayLeft, 5);
    fillNoise (sends.delayRight, 6);

    SendEffects effects, fresh;
    effects.prepare (sampleRate);
    fresh.prepare (sampleRate);
    effects.setAmount (0.8f);
    fresh.setAmount (0.8f);

    const auto first = render (effects, sends, 9000.0);
    effects.clear();
    const auto second = render (effects, sends, 9000.0);
    // Equality with a new instance shows that clear also takes the phases and the random drift
    // back to their start, not just the sound in the lines.
    const auto fromPrepare = render (fresh, sends, 9000.0);

    EXPECT_EQ (first.left, second.left);
    EXPECT_EQ (first.right, second.right);
    EXPECT_EQ (first.left, fromPrepare.left);

    // Processing before prepare must leave the output silent, even with noise on the sends. Both
    // channels share one buffer, so a write to either would show.
    SendEffects unprepared;
    std::vector<float> out (16, 0.0f);
    unprepared.process (sends.reverbLeft.data(), sends.reverbRight.data(), sends.delayLeft.data(), sends.delayRight.data(), out.data(), out.data(), 16, 100.0, 100.0);
    EXPECT_EQ (firstNonZero (out), -1);
}

TEST (SendEffects, HowTheBlockIsCutDoesNotChangeTheSound)
{
    // The plate runs stage by stage over short runs; a run that read where it had itself written
    // would sound different from the same input fed a few samples at a time. Only the rounding of
    // the modulation, restarted at each call, may differ.
    for (double sampleRate : { 44100.0, 48000.0, 192000.0 })
    {
        SCOPED_TRACE (testing::Message() << sampleRate << " Hz");
        const int length = static_cast<int> (2.0 * sampleRate); // the slow modulation swings both ways
        SendSignals sends (length);
        fillNoise (sends.reverbLeft, 7);
        fillNoise (sends.reverbRight, 8);
        fillNoise (sends.delayLeft, 9);
        fillNoise (sends.delayRight, 10);

        // A short delay under little modulation sweeps its reads through the last few samples.
        for (const auto& [delayTime, amount] : { std::pair { 8.0, 0.0f }, std::pair { 8.0, 0.7f }, std::pair { 3000.0, 0.7f } })
        {
            SCOPED_TRACE (testing::Message() << "delay " << delayTime << ", amount " << amount);
            SendEffects whole, pieces;
            whole.prepare (sampleRate);
            pieces.prepare (sampleRate);
            whole.setAmount (amount);
            pieces.setAmount (amount);

            const auto expected = render (whole, sends, delayTime);
            StereoOut out { std::vector<float> (static_cast<std::size_t> (length)), std::vector<float> (static_cast<std::size_t> (length)) };
            // Runs of 1 to 511 samples, both shorter and longer than render's 256, repeat every
            // 801 samples, so the cuts keep falling in new places. The index wraps at 8, the
            // number of entries.
            const int sizes[] = { 1, 2, 3, 7, 64, 200, 511, 13 };

            for (int start = 0, k = 0; start < length; ++k)
            {
                const int n = std::min (sizes[k % 8], length - start);
                const auto offset = static_cast<std::size_t> (start);
                pieces.process (sends.reverbLeft.data() + offset, sends.reverbRight.data() + offset,
                                sends.delayLeft.data() + offset, sends.delayRight.data() + offset,
                                out.left.data() + offset, out.right.data() + offset, n, delayTime, delayTime);
                start += n;
            }

            float worst = 0.0f;

            for (std::size_t i = 0; i < expected.left.size(); ++i)
                worst = std::max ({ worst, std::abs (expected.left[i] - out.left[i]), std::abs (expected.right[i] - out.right[i]) });

            EXPECT_LT (worst, 1.0e-4f);
            // Guards against a pass on two silent outputs.
            EXPECT_GT (energy (out.left, 0, length), 1.0);
        }
    }
}

TEST (SendEffects, AfterClearEveryLineReadsAsZeroWhereverItIsRead)
{
    // At 192 kHz in 64-sample blocks, as a send tail ends in a host's small blocks: the lines are
    // filled with loud noise all the way round, cleared, and then must sound exactly as freshly
    // prepared ones for longer than the longest line, at a delay that reads the oldest samples and
    // at one that reads recent ones.
    constexpr double sampleRate = 192000.0;
    // Static so that the lambda can use it without a capture: std::min takes its arguments by
    // reference, which a plain local would have to be captured for.
    static constexpr int hostBlock = 64;

    SendEffects probeRing;
    probeRing.prepare (sampleRate);
    // One full turn of the 768016-sample ring plus 19200 more, so every slot is filled with noise
    // and later read again after the clear.
    const int length = probeRing.getDelayRingSize() + static_cast<int> (0.1 * sampleRate);
    SendSignals noise (length), impulse (length);
    fillNoise (noise.reverbLeft, 11);
    fillNoise (noise.reverbRight, 12);
    fillNoise (noise.delayLeft, 13);
    fillNoise (noise.delayRight, 14);
    impulse.reverbLeft[0] = impulse.reverbRight[0] = impulse.delayLeft[0] = impulse.delayRight[0] = 1.0f;

    const auto run = [length] (SendEffects& effects, const SendSignals& sends, double delayTime)
    {
        StereoOut out { std::vector<float> (static_cast<std::size_t> (length)), std::vector<float> (static_cast<std::size_t> (length)) };

        for (int start = 0; start < length; start += hostBlock)
        {
            const auto offset = static_cast<std::size_t> (start);
            effects.process (sends.reverbLeft.data() + offset, sends.reverbRight.data() + offset, sends.delayLeft.data() + offset,
                             sends.delayRight.data() + offset, out.left.data() + offset, out.right.data() + offset,
                             std::min (hostBlock, length - start), delayTime, delayTime);
        }

        return out;
    };

    for (double delayTime : { probeRing.getLongestDelayTime(), 3000.0 })
    {
        SCOPED_TRACE (testing::Message() << "delay " << delayTime);
        SendEffects used, fresh;
        used.prepare (sampleRate);
        fresh.prepare (sampleRate);
        used.setAmount (1.0f); // the longest reverb, the deepest modulation
        fresh.setAmount (1.0f);

        // The output is dropped, as this run only fills the lines.
        run (used, noise, delayTime);
        used.clear();
        const auto afterClear = run (used, impulse, delayTime);
        const auto expected = run (fresh, impulse, delayTime);

        EXPECT_EQ (afterClear.left, expected.left);
        EXPECT_EQ (afterClear.right, expected.right);
        EXPECT_GT (energy (expected.left, 0, length), 1.0e-3);
    }
}

TEST (SendEffects, SoundsAsWorkedOutSampleBySample)
{
    // Delays long and short (the short one reads what was written a few samples before), every
    // amount, with and without the delay feeding the plate; long enough for the drift to move.
    struct Case
    {
        double sampleRate;
        double delayTime;
        float amount;
        bool delayFeedsReverb;
    };

    const Case cases[] = { { 48000.0, 6000.0, 0.7f, true }, { 44100.0, 20.0, 0.0f, true }, { 96000.0, 3000.0, 1.0f, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.sampleRate << " Hz, delay " << c.delayTime << ", amount " << c.amount);
        // 2.2 s takes the run past the first slow turn at about 1.82 s, so the random drift is
        // compared too.
        const int length = static_cast<int> (2.2 * c.sampleRate);
        SendSignals sends (length);
        fillNoise (sends.reverbLeft, 15);
        fillNoise (sends.reverbRight, 16);
        fillNoise (sends.delayLeft, 17);
        fillNoise (sends.delayRight, 18);

        SendEffects effects;
        effects.prepare (c.sampleRate);
        effects.setAmount (c.amount);
        effects.setDelayFeedsReverb (c.delayFeedsReverb);
        const auto out = render (effects, sends, c.delayTime);

        // Building the model after the effect has played is fine, as only its sizes are read.
        // Rate, amount and routing must match the effect's settings.
        PlainSendEffects plain (effects, c.sampleRate, c.amount, c.delayFeedsReverb);
        float worst = 0.0f;

        for (int i = 0; i < length; ++i)
        {
            // Zeroed for each sample because the model adds to them.
            float left = 0.0f, right = 0.0f;
            plain.process (sends, i, c.delayTime, left, right);
            const auto index = static_cast<std::size_t> (i);
            worst = std::max ({ worst, std::abs (left - out.left[index]), std::abs (right - out.right[index]) });
        }

        EXPECT_LT (worst, 1.0e-6f);
        EXPECT_GT (energy (out.left, 0, length), 1.0);
    }
}
