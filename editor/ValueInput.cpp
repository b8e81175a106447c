#include "editor/ValueInput.h"

#include "processor/ParameterText.h"

#include <cmath>

namespace ValueInput
{
namespace
{
constexpr float smoothWheelStep = 0.12f; // trackpads send many small deltas
constexpr float notchedWheelStep = 0.05f;
constexpr double maxSemitones = 12.0;
} // namespace

int wheelSteps (float& remainder, const juce::MouseWheelDetails& wheel)
{
    auto delta = std::abs (wheel.deltaY) >= std::abs (wheel.deltaX) ? wheel.deltaY : -wheel.deltaX;

    if (wheel.isReversed)
        delta = -delta;

    // An infinite delta would never be counted out of the remainder, and a NaN would stay in it.
    if (! std::isfinite (delta))
        return 0;

    // Whole steps come out of the remainder and its sign stays, as counting them out one by one
    // would give; fmod is exact, so even a huge delta ends in a few operations.
    remainder += delta;
    const auto step = wheel.isSmooth ? smoothWheelStep : notchedWheelStep;
    const auto left = std::fmod (remainder, step);
    const auto steps = std::round ((remainder - left) / step);
    remainder = left;

    return static_cast<int> (juce::jlimit (-1.0e9f, 1.0e9f, steps));
}

std::optional<double> parseSemitones (const juce::String& text)
{
    const auto unicodeMinus = juce::String::charToString (static_cast<juce::juce_wchar> (0x2212));
    const auto value = ParameterText::parseNumber (text.replace (unicodeMinus, "-"), -maxSemitones, maxSemitones);

    if (! value.has_value())
        return std::nullopt;

    return std::round (*value * 100.0) / 100.0;
}
} // namespace ValueInput
