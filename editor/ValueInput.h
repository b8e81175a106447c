#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

// How wheel turns and typed text become values for the knobs, sliders and value boxes.
// Message thread.
namespace ValueInput
{
// Whole wheel steps in this event: the wheel's travel (vertical, or horizontal when that is
// larger) is added to remainder, and each full step taken out of it is counted, so a trackpad's
// small deltas add up across events. A delta that is not a finite number counts for nothing and
// leaves the remainder as it was.
int wheelSteps (float& remainder, const juce::MouseWheelDetails& wheel);

// The transpose box's text: a Unicode minus counts as "-", the number is clamped to -12..12
// semitones and rounded to hundredths; nothing when the text holds no number.
std::optional<double> parseSemitones (const juce::String& text);
} // namespace ValueInput
