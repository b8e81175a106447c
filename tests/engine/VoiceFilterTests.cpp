/*
 * Checks the biquad filter of a voice in three stages: the coefficients by their frequency
 * response, the running filter against its difference equation, and the choice of frequency for a
 * step's filter kind and setting. The last stage builds on the first, as it expects
 * designVoiceFilter to give exactly what designBiquad gives for the chosen frequency and a Q of
 * 0.9.
 */
#include "engine/VoiceFilter.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <complex>

namespace
{
// The filter's gain at one frequency, found by putting the point on the unit circle for that
// frequency into its transfer function. The leading 1.0 in the denominator means the coefficients
// are already divided by a0.
double magnitudeAt (const BiquadCoefficients& c, double frequency, double sampleRate)
{
    const std::complex<double> z1 = std::polar (1.0, -juce::MathConstants<double>::twoPi * frequency / sampleRate);
    const std::complex<double> z2 = z1 * z1;
    return std::abs ((static_cast<double> (c.b0) + static_cast<double> (c.b1) * z1 + static_cast<double> (c.b2) * z2)
                     / (1.0 + static_cast<double> (c.a1) * z1 + static_cast<double> (c.a2) * z2));
}

// Compares exactly, without a tolerance, as both sides should come from the same calculation.
bool sameCoefficients (const BiquadCoefficients& a, const BiquadCoefficients& b)
{
    return a.b0 == b.b0 && a.b1 == b.b1 && a.b2 == b.b2 && a.a1 == b.a1 && a.a2 == b.a2;
}
} // namespace

TEST (DesignBiquad, CookbookResponses)
{
    struct Case
    {
        bool highPass;
        double frequency;
        double q;
        double sampleRate;
    };

    const Case cases[] = {
        { false, 2800.0, 0.9, 48000.0 },
        { false, 450.0, 0.9, 44100.0 },
        { true, 350.0, 0.9, 48000.0 },
        { true, 2200.0, 1.607, 96000.0 },
        { false, 6000.0, 0.707, 48000.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << (c.highPass ? "high-pass " : "low-pass ") << c.frequency << " Hz at " << c.sampleRate);
        const auto coefficients = designBiquad (c.highPass, c.frequency, c.q, c.sampleRate);
        const double nyquist = c.sampleRate / 2.0;

        // 0 Hz and half the sample rate are the two ends of the response: a low-pass passes the
        // first and blocks the second, a high-pass the reverse.
        EXPECT_NEAR (magnitudeAt (coefficients, 0.0, c.sampleRate), c.highPass ? 0.0 : 1.0, 1e-4);
        EXPECT_NEAR (magnitudeAt (coefficients, nyquist, c.sampleRate), c.highPass ? 1.0 : 0.0, 1e-4);
        // The cookbook's low- and high-pass have a gain of exactly Q at the corner.
        EXPECT_NEAR (magnitudeAt (coefficients, c.frequency, c.sampleRate), c.q, 2e-3 * c.q);
    }
}

TEST (RunBiquad, IsTheDifferenceEquationOfItsCoefficients)
{
    const auto c = designBiquad (false, 1100.0, 0.9, 48000.0);
    // Starts at rest, matching the zero history of the reference below.
    BiquadState state;
    juce::Random random (11);
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;

    for (int i = 0; i < 2000; ++i)
    {
        const float x = random.nextFloat() * 2.0f - 1.0f;
        const double expected = c.b0 * static_cast<double> (x) + c.b1 * x1 + c.b2 * x2 - c.a1 * y1 - c.a2 * y2;
        const float y = runBiquad (c, state, x);
        ASSERT_NEAR (y, expected, 1e-5) << i;
        x2 = x1;
        x1 = x;
        y2 = y1;
        // The reference feeds back its own double-precision output, not y, so an error in the
        // filter can't creep into the expected values.
        y1 = expected;
    }
}

TEST (VoiceFilter, StepSettingsPickTheirFrequencies)
{
    struct Case
    {
        int kind;
        int setting;
        double sampleRate;
        double frequency;
    };

    // A frequency of 0 stands for no filter, whatever the setting.
    const Case cases[] = {
        { 1, 0, 48000.0, 2800.0 }, // setting 0 reads as 1
        { 1, 1, 48000.0, 2800.0 },
        { 1, 2, 48000.0, 1100.0 },
        { 1, 3, 48000.0, 450.0 },
        { 2, 0, 48000.0, 350.0 },
        { 2, 2, 44100.0, 900.0 },
        { 3, 3, 48000.0, 2200.0 }, // kind 3 is a high-pass too
        { 1, 1, 6000.0, 2700.0 },  // limited to 0.45 x the rate
        { 3, 3, 4000.0, 1800.0 },
        { 0, 2, 48000.0, 0.0 }, // no filter
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "kind " << c.kind << " setting " << c.setting << " at " << c.sampleRate);
        EXPECT_EQ (voiceFilterFrequency (c.kind, c.setting, c.sampleRate), c.frequency);

        const auto designed = designVoiceFilter (c.kind, c.setting, c.sampleRate);

        // Without a filter the coefficients are the default ones. Otherwise kind 1 is the low-pass
        // and the other kinds here are high-passes.
        if (c.kind == 0)
            EXPECT_TRUE (sameCoefficients (designed, BiquadCoefficients {}));
        else
            EXPECT_TRUE (sameCoefficients (designed, designBiquad (c.kind != 1, c.frequency, 0.9, c.sampleRate)));
    }
}
