/*
 * Turns parameter values into display text and typed text back into values. The formatters round
 * first and pick sign and wording from the rounded number, so text such as "-0 st" can't appear.
 * The parsers share parseNumber, which cleans, checks and clamps; each of them adds its own range
 * and its own answer for unreadable text.
 */
#include "processor/ParameterText.h"

#include <cmath>

namespace ParameterText
{
namespace
{
// Round half to even, as the value texts require (0.5 -> 0, 1.5 -> 2).
double roundHalfEven (double value)
{
    // Relies on the floating-point rounding mode being the default, round to nearest even.
    return std::nearbyint (value);
}

// Zero yields "-", so callers return their zero text before asking for a sign.
juce::String signOf (double value)
{
    return value > 0.0 ? "+" : "-";
}
} // namespace

juce::String percentText (float value)
{
    return juce::String (static_cast<int> (roundHalfEven (value))) + "%";
}

juce::String millisecondText (float value)
{
    return juce::String (static_cast<int> (roundHalfEven (value))) + " ms";
}

juce::String semitoneText (float value)
{
    // Whole hundredths make the later tests exact: 1.5 becomes 150 and prints "+1.50 st", -7
    // becomes -700 and prints "-7 st", and 0.004 becomes 0 and prints "0 st".
    const auto hundredths = static_cast<int> (roundHalfEven (static_cast<double> (value) * 100.0));

    if (hundredths == 0)
        return "0 st";

    const auto magnitude = std::abs (hundredths);
    const auto number = magnitude % 100 == 0 ? juce::String (magnitude / 100)
                                             : juce::String (magnitude / 100.0, 2);
    return signOf (hundredths) + number + " st";
}

juce::String trimText (float value)
{
    if (value <= trimOffThresholdDb)
        return "OFF";

    // Snaps to the nearest half decibel: -1.3 doubles to -2.6, rounds to -3 and gives -1.5, while
    // -0.2 ends at zero and shows "0 dB".
    const auto halfSteps = std::round (2.0 * static_cast<double> (value)) / 2.0;
    const auto magnitude = std::abs (halfSteps);

    if (magnitude < 0.25)
        return "0 dB";

    const auto number = std::abs (magnitude - std::round (magnitude)) > 0.1
                            ? juce::String (magnitude, 1)
                            : juce::String (static_cast<int> (std::round (magnitude)));
    return signOf (halfSteps) + number + " dB";
}

std::optional<double> parseNumber (const juce::String& text, double lo, double hi)
{
    // Dropping all other characters removes units, so "-1,5 dB" is read as -1.5.
    const auto kept = text.trim().replaceCharacter (',', '.').retainCharacters ("0123456789.-");

    if (kept.isEmpty() || ! kept.containsAnyOf ("0123456789"))
        return std::nullopt;

    if (kept.indexOfChar ('.') != kept.lastIndexOfChar ('.'))
        return std::nullopt;

    // Catches ranges such as "3-5", which would otherwise be read only in part.
    if (kept.lastIndexOfChar ('-') > 0)
        return std::nullopt;

    const auto number = kept.getDoubleValue();

    if (! std::isfinite (number))
        return std::nullopt;

    return juce::jlimit (lo, hi, number);
}

float parsePercent (const juce::String& text, float fallback)
{
    if (const auto number = parseNumber (text, 0.0, 100.0))
        return static_cast<float> (*number);

    return fallback;
}

float parseSwing (const juce::String& text, float fallback)
{
    if (const auto number = parseNumber (text, 50.0, 75.0))
        return static_cast<float> (*number);

    return fallback;
}

float parseTrim (const juce::String& text)
{
    const auto lower = text.trim().toLowerCase();

    if (lower == "off" || lower == "mute" || lower.contains ("inf"))
        return trimOffDb;

    // parseNumber drops the Unicode minus as an unknown character, which would turn a typed -6
    // into +6.
    const auto withHyphens = text.replace (juce::String::charToString (static_cast<juce::juce_wchar> (0x2212)), "-");

    // Anything below the range lands on trimOffDb, so a typed "-30" shows as "OFF".
    if (const auto number = parseNumber (withHyphens, trimOffDb, 12.0))
        return static_cast<float> (*number);

    return 0.0f;
}
} // namespace ParameterText
