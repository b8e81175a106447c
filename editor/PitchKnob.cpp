#include "editor/PitchKnob.h"

#include "editor/ValueInput.h"

#include <cmath>

namespace
{
constexpr double coarseDragPixels = 160.0; // the whole range, snapped to semitones
constexpr double fineDragPixels = 4000.0;  // the whole range with Shift, unsnapped
constexpr double centsStep = 0.01;
} // namespace

PitchKnob::PitchKnob() : juce::Slider (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox)
{
    setRange (-12.0, 12.0);
}

void PitchKnob::mouseDown (const juce::MouseEvent& e)
{
    dragStart.reset (*this, e);

    // Opens the host gesture; the toolkit's release closes it.
    juce::Slider::mouseDown (e);
}

void PitchKnob::mouseDrag (const juce::MouseEvent& e)
{
    // The toolkit measures every drag step from the press, so a change of drag distance with
    // Shift would rescale the whole distance dragged; the steps count from the anchor instead.
    if (! dragStart.follows (*this, e))
        return;

    const auto pixels = dragStart.fine ? fineDragPixels : coarseDragPixels;
    const auto proportion = juce::jlimit (0.0, 1.0, valueToProportionOfLength (dragStart.value) + dragStart.pixelsUp (e) / pixels);

    setValue (snapValue (proportionOfLengthToValue (proportion), juce::Slider::absoluteDrag), juce::sendNotificationSync);
}

void PitchKnob::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const auto steps = ValueInput::wheelSteps (wheelRemainder, wheel);

    if (steps == 0)
        return;

    const auto value = e.mods.isShiftDown() ? getValue() + centsStep * steps
                                            : std::round (getValue()) + steps;

    // One host gesture per wheel step, as the toolkit's own wheel handling gives.
    const juce::Slider::ScopedDragNotification gesture (*this);
    setValue (juce::jlimit (getMinimum(), getMaximum(), value), juce::sendNotificationSync);
}

double PitchKnob::snapValue (double attemptedValue, juce::Slider::DragMode dragMode)
{
    if (dragMode != juce::Slider::notDragging && ! dragStart.fine)
        return std::round (attemptedValue);

    return attemptedValue;
}
