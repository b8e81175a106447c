#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// The texts shown for parameter values and the parsing of typed values. Pure functions, so the
// parameter tree, the editors' value boxes and the tests all share one definition.
namespace ParameterText
{
inline constexpr float trimOffDb = -24.5f;
inline constexpr float trimOffThresholdDb = -24.25f;

juce::String percentText (float value);     // 25 -> "25%"
juce::String millisecondText (float value); // -12 -> "-12 ms"
juce::String semitoneText (float value);    // 1.5 -> "+1.50 st", -7 -> "-7 st", 0 -> "0 st"
juce::String trimText (float value);        // "OFF", "0 dB", "+3 dB", "-1.5 dB"

// Blanks trimmed, "," read as ".", only digits, "." and "-" kept; nothing when no digit is left,
// when there is more than one ".", when a "-" stands anywhere but first, or when the number is
// not finite. The number is clamped to [lo, hi].
std::optional<double> parseNumber (const juce::String& text, double lo, double hi);

// Percent texts (0..100) and swing texts (50..75): the parsed number, or the fallback.
float parsePercent (const juce::String& text, float fallback);
float parseSwing (const juce::String& text, float fallback);

// "off", "mute" or anything with "inf" gives the OFF value; a Unicode minus counts as "-";
// unreadable text gives 0 dB.
float parseTrim (const juce::String& text);
} // namespace ParameterText
