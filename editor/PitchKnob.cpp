#include "editor/PitchKnob.h"

#include "editor/ValueInput.h"

#include <cmath>

namespace
{
constexpr int coarseDragPixels = 160; // the whole range, snapped to semitones
constexpr int fineDragPixels = 4000;  // the whole range with Shift, unsnapped
constexpr double centsStep = 0.01;
} // namespace

PitchKnob::PitchKnob() : juce::Slider (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox)
{
    setRange (-12.0, 12.0);
}

void PitchKnob::anchorDrag (float mouseY, bool fine)
{
    dragStartValue = getValue();
    dragStartY = mouseY;
    dragFine = fine;
    setMouseDragSensitivity (fine ? fineDragPixels : coarseDragPixels);
}

void PitchKnob::mouseDown (const juce::MouseEvent& e)
{
    anchorDrag (e.position.y, e.mods.isShiftDown());

    // Opens the host gesture; the toolkit's release closes it.
    juce::Slider::mouseDown (e);
}

void PitchKnob::mouseDrag (const juce::MouseEvent& e)
{
    if (! isEnabled())
        return;

    // The toolkit measures every drag step from the press, so a change of sensitivity would
    // rescale the whole distance dragged; a new anchor where the knob stands avoids the jump.
    if (e.mods.isShiftDown() != dragFine)
    {
        // The new anchor leaves the knob where it is, off the coarse steps too, until the mouse
        // moves on from here.
        anchorDrag (e.position.y, e.mods.isShiftDown());
        return;
    }

    const auto travel = static_cast<double> (dragStartY - e.position.y) / getMouseDragSensitivity();
    const auto proportion = juce::jlimit (0.0, 1.0, valueToProportionOfLength (dragStartValue) + travel);

    setValue (snapValue (proportionOfLengthToValue (proportion), juce::Slider::absoluteDrag),
              juce::sendNotificationSync);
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
    if (dragMode != juce::Slider::notDragging && ! dragFine)
        return std::round (attemptedValue);

    return attemptedValue;
}
