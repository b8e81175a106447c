/*
 * Pins down two functions for typed and wheeled input: one reads semitones from text, the other
 * turns wheel movement into whole steps. The step counter keeps no state of its own; the caller
 * passes in a remainder, which carries the movement left over from one event to the next. The
 * tests therefore check the remainder along with the count.
 */
#include "editor/ValueInput.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
juce::MouseWheelDetails makeWheel (float deltaX, float deltaY, bool smooth = false, bool reversed = false)
{
    juce::MouseWheelDetails wheel;
    wheel.deltaX = deltaX;
    wheel.deltaY = deltaY;
    wheel.isReversed = reversed;
    wheel.isSmooth = smooth;
    // Every field is filled in, because declaring the struct without braces leaves its members
    // unset.
    wheel.isInertial = false;
    return wheel;
}
} // namespace

TEST (ParseSemitones, ReadsClampsAndRoundsTypedText)
{
    const struct
    {
        // Some texts begin with the Unicode minus sign, spelled as its UTF-8 bytes. Their literals
        // are split after it because a hex escape would otherwise swallow the digit that follows.
        juce::String text;
        // Values are limited to 12 either way and rounded to hundredths, so -3.456 gives -3.46 and
        // 0.005 gives 0.01. Text without a number, a lone minus sign included, gives no value and
        // not 0.
        std::optional<double> expected;
    } cases[] = {
        { juce::String::fromUTF8 ("\xe2\x88\x92"
                                  "3.456"),
          -3.46 },
        { "-3.456", -3.46 },
        { "20", 12.0 },
        { juce::String::fromUTF8 ("\xe2\x88\x92"
                                  "40"),
          -12.0 },
        { "+1,5", 1.5 },
        { " 7 st", 7.0 },
        { "0.005", 0.01 },
        { "abc", std::nullopt },
        { "", std::nullopt },
        { juce::String::fromUTF8 ("\xe2\x88\x92"), std::nullopt },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text.toStdString());
        const auto parsed = ValueInput::parseSemitones (c.text);
        // A mismatch ends the test here, so the result is not read below when it is empty.
        ASSERT_EQ (parsed.has_value(), c.expected.has_value());

        if (c.expected.has_value())
        {
            EXPECT_NEAR (*parsed, *c.expected, 1.0e-9);
        }
    }
}

TEST (WheelSteps, SmoothDeltasAddUpAcrossEvents)
{
    float remainder = 0.0f;
    const auto wheel = makeWheel (0.0f, 0.05f, true);

    EXPECT_EQ (ValueInput::wheelSteps (remainder, wheel), 0);
    EXPECT_EQ (ValueInput::wheelSteps (remainder, wheel), 0);
    // The third event brings the sum to 0.15; a smooth step takes 0.12 and leaves 0.03.
    EXPECT_EQ (ValueInput::wheelSteps (remainder, wheel), 1);
    EXPECT_NEAR (remainder, 0.03f, 1.0e-5f);
}

TEST (WheelSteps, DirectionComesFromTheLargerAxisAndTheReversedFlag)
{
    // A notched step is 0.05 and a smooth one 0.12: -0.12 notched gives -2 steps and leaves -0.02,
    // while 0.25 smooth gives 2 and leaves 0.01. Only the larger axis counts, so the 0.02 beside a
    // horizontal 0.1 is dropped and does not reach the remainder.
    const struct
    {
        const char* name;
        float deltaX, deltaY;
        bool smooth, reversed;
        int expectedSteps;
        float expectedRemainder;
    } cases[] = {
        { "notched up", 0.0f, 0.05f, false, false, 1, 0.0f },
        { "notched down, two steps and a bit", 0.0f, -0.12f, false, false, -2, -0.02f },
        { "reversed up counts down", 0.0f, 0.05f, false, true, -1, 0.0f },
        { "horizontal to the right counts down", 0.1f, 0.02f, false, false, -2, 0.0f },
        { "horizontal to the left counts up", -0.1f, 0.0f, false, false, 2, 0.0f },
        { "reversed horizontal", 0.1f, 0.0f, false, true, 2, 0.0f },
        { "equal axes take the vertical", -0.06f, 0.06f, false, false, 1, 0.01f },
        { "smooth step is larger", 0.0f, 0.25f, true, false, 2, 0.01f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        float remainder = 0.0f;
        EXPECT_EQ (ValueInput::wheelSteps (remainder, makeWheel (c.deltaX, c.deltaY, c.smooth, c.reversed)), c.expectedSteps);
        EXPECT_NEAR (remainder, c.expectedRemainder, 1.0e-5f);
    }
}

TEST (WheelSteps, ANonFiniteDeltaCountsNothingAndKeepsTheRemainder)
{
    const float bad[] = { std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                          std::numeric_limits<float>::quiet_NaN() };

    for (const auto delta : bad)
    {
        SCOPED_TRACE (delta);
        float remainder = 0.03f;
        EXPECT_EQ (ValueInput::wheelSteps (remainder, makeWheel (0.0f, delta)), 0);
        EXPECT_EQ (ValueInput::wheelSteps (remainder, makeWheel (delta, 0.0f)), 0);
        EXPECT_FLOAT_EQ (remainder, 0.03f);

        // The next ordinary event still counts normally.
        EXPECT_EQ (ValueInput::wheelSteps (remainder, makeWheel (0.0f, 0.03f)), 1);
    }
}

TEST (WheelSteps, AHugeDeltaEndsAndLeavesASmallRemainder)
{
    float remainder = 0.0f;
    // Taking 0.05 from 1e30 leaves a float unchanged, so counting by repeated subtraction would
    // not finish. The true count is also too big for an int, so only a lower bound is expected.
    EXPECT_GT (ValueInput::wheelSteps (remainder, makeWheel (0.0f, 1.0e30f)), 1000000);
    EXPECT_LT (std::abs (remainder), 0.05f);
}
