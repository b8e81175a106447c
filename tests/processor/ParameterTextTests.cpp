/*
 * Checks both directions between parameter values and their texts: numbers formatted for display
 * and typed text parsed back into numbers. Tables pair an input with its exact result, and a loop
 * runs the tested function over them with a trace that names the failing row. Formatting is tested
 * per unit, then the bare number parser, then the parsers that add a default and limits. The trim
 * test joins both directions by formatting what it has just parsed.
 */
#include "processor/ParameterText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{
struct TextCase
{
    float value;
    const char* expected;
};

// Halves in the percent and millisecond texts go to the even neighbour: 0.5 gives 0%, 1.5 gives 2%
// and 62.5 gives 62%. Trim goes to the nearest half decibel, so -24.3 becomes -24.5 and reads OFF,
// while -24.2 reads -24 dB.
TEST (ParameterText, ValueTexts)
{
    const struct
    {
        const char* name;
        juce::String (*format) (float);
        std::vector<TextCase> cases;
    } groups[] = {
        { "percent", ParameterText::percentText, { { 25.0f, "25%" }, { 0.5f, "0%" }, { 1.5f, "2%" }, { 62.5f, "62%" }, { 99.6f, "100%" } } },
        { "milliseconds", ParameterText::millisecondText, { { -12.0f, "-12 ms" }, { 0.0f, "0 ms" }, { 2.5f, "2 ms" }, { 499.9f, "500 ms" } } },
        { "semitones", ParameterText::semitoneText, { { 1.5f, "+1.50 st" }, { -7.0f, "-7 st" }, { 0.004f, "0 st" }, { 0.5f, "+0.50 st" }, { -12.0f, "-12 st" }, { 12.0f, "+12 st" }, { -0.25f, "-0.25 st" } } },
        { "trim", ParameterText::trimText, { { -24.5f, "OFF" }, { -24.3f, "OFF" }, { -24.2f, "-24 dB" }, { 0.2f, "0 dB" }, { 0.3f, "+0.5 dB" }, { 3.2f, "+3 dB" }, { -1.3f, "-1.5 dB" }, { 12.0f, "+12 dB" }, { -0.2f, "0 dB" } } },
    };

    for (const auto& group : groups)
    {
        for (const auto& c : group.cases)
        {
            SCOPED_TRACE (juce::String (group.name) + " " + juce::String (c.value));
            EXPECT_EQ (group.format (c.value), juce::String (c.expected));
        }
    }
}

// A comma counts as a decimal point, and a number outside the limits is clamped, so 150 gives 100.
// Four hundred nines overflow a double and give no value instead of the upper limit.
TEST (ParameterText, NumberParseKeepsDigitsPointsAndALeadingMinus)
{
    const struct
    {
        std::string text;
        std::optional<double> expected;
    } cases[] = {
        { "25%", 25.0 },
        { " 1,5 ", 1.5 },
        { "-3 dB", -3.0 },
        { "1-2", std::nullopt },
        { "abc", std::nullopt },
        { "", std::nullopt },
        { "-", std::nullopt },
        { "1.2.3", std::nullopt },
        { "150", 100.0 },
        { "-5", -5.0 },
        { "-80", -50.0 },
        { ".5", 0.5 },
        { std::string (400, '9'), std::nullopt },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (ParameterText::parseNumber (juce::String (c.text), -50.0, 100.0), c.expected);
    }
}

TEST (ParameterText, TypedValuesFallBackToTheDefaultNotThePreviousValue)
{
    EXPECT_FLOAT_EQ (ParameterText::parsePercent ("no digits here", 25.0f), 25.0f);
    EXPECT_FLOAT_EQ (ParameterText::parsePercent ("150", 25.0f), 100.0f);
    EXPECT_FLOAT_EQ (ParameterText::parsePercent ("40%", 25.0f), 40.0f);
    EXPECT_FLOAT_EQ (ParameterText::parseSwing ("80", 50.0f), 75.0f);
    EXPECT_FLOAT_EQ (ParameterText::parseSwing ("10", 50.0f), 50.0f);
    EXPECT_FLOAT_EQ (ParameterText::parseSwing ("??", 50.0f), 50.0f);
}

TEST (ParameterText, TrimParse)
{
    const juce::String unicodeMinusSix = juce::String::charToString (static_cast<juce::juce_wchar> (0x2212)) + "6";
    const struct
    {
        juce::String text;
        float expected;
    } cases[] = {
        { "off", -24.5f },
        { "Mute", -24.5f },
        { "-inf dB", -24.5f },
        { unicodeMinusSix, -6.0f },
        { "loud", 0.0f },
        { "+3.5 dB", 3.5f },
        { "40", 12.0f },
        { "-30", -24.5f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_FLOAT_EQ (ParameterText::parseTrim (c.text), c.expected);
        // Comparing the texts as well shows that -30, clamped to -24.5, reads OFF just like a
        // typed "off".
        EXPECT_EQ (ParameterText::trimText (ParameterText::parseTrim (c.text)),
                   ParameterText::trimText (c.expected));
    }
}
} // namespace
