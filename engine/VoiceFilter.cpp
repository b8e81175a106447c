/*
 * Turns a filter kind and setting into biquad coefficients: designVoiceFilter gets the cut-off
 * from voiceFilterFrequency and hands it to designBiquad. A cut-off of 0 is the sign between them
 * for no filter. No state is kept here; runBiquad's caller holds it.
 */
#include "engine/VoiceFilter.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace
{
constexpr double voiceFilterQ = 0.9;
// Keeps w at or below 0.9 pi, so sin (w) and with it alpha stay positive. At a rate of 4000 Hz the
// 2200 Hz high-pass is lowered to 1800 Hz.
constexpr double maxVoiceFilterShareOfRate = 0.45;

constexpr std::array<double, 3> lowPassHz { 2800.0, 1100.0, 450.0 };
constexpr std::array<double, 3> highPassHz { 350.0, 900.0, 2200.0 };
} // namespace

BiquadCoefficients designBiquad (bool highPass, double frequency, double q, double sampleRate) noexcept
{
    const double w = juce::MathConstants<double>::twoPi * frequency / sampleRate;
    const double cosW = std::cos (w);
    const double alpha = std::sin (w) / (2.0 * q);
    const double a0 = 1.0 + alpha;

    const double outer = (highPass ? (1.0 + cosW) : (1.0 - cosW)) / 2.0 / a0;
    const double middle = (highPass ? -(1.0 + cosW) : (1.0 - cosW)) / a0;

    BiquadCoefficients c;
    c.b0 = static_cast<float> (outer);
    c.b1 = static_cast<float> (middle);
    c.b2 = static_cast<float> (outer);
    c.a1 = static_cast<float> (-2.0 * cosW / a0);
    c.a2 = static_cast<float> ((1.0 - alpha) / a0);
    return c;
}

double voiceFilterFrequency (int kind, int setting, double sampleRate) noexcept
{
    if (kind < 1 || kind > 3)
        return 0.0;

    // Out-of-range settings are clamped before the lookup: -1 and 0 give index 0, 7 gives index 2.
    const auto index = static_cast<std::size_t> (juce::jlimit (1, 3, setting) - 1);
    const double frequency = kind == 1 ? lowPassHz[index] : highPassHz[index];
    return std::min (frequency, maxVoiceFilterShareOfRate * sampleRate);
}

BiquadCoefficients designVoiceFilter (int kind, int setting, double sampleRate) noexcept
{
    const double frequency = voiceFilterFrequency (kind, setting, sampleRate);

    if (frequency <= 0.0)
        return {};

    return designBiquad (kind != 1, frequency, voiceFilterQ, sampleRate);
}
