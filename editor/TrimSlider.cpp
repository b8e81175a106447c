#include "editor/TrimSlider.h"

#include "editor/ValueInput.h"

#include <cmath>

namespace
{
constexpr double minDb = -24.5; // the bottom is OFF
constexpr double maxDb = 12.0;
constexpr double coarseDragPixels = 220.0; // the whole range, in 0.5 dB steps
constexpr double fineDragPixels = 2200.0;  // the whole range, in 0.1 dB steps with Shift
constexpr double coarseStepsPerDb = 2.0;
constexpr double fineStepsPerDb = 10.0;

double roundToSteps (double value, double stepsPerDb)
{
    return std::round (value * stepsPerDb) / stepsPerDb;
}
} // namespace

TrimSlider::TrimSlider() : juce::Slider (juce::Slider::LinearVertical, juce::Slider::NoTextBox)
{
    setRange (minDb, maxDb);

    // The toolkit's press runs one drag step, which would otherwise move a linear slider to the
    // point clicked; a press that does not move leaves the level as it was.
    setSliderSnapsToMousePosition (false);
}

void TrimSlider::mouseDown (const juce::MouseEvent& e)
{
    dragStart.reset (*this, e);

    // Opens the host gesture; the toolkit's release closes it.
    juce::Slider::mouseDown (e);
}

void TrimSlider::mouseDrag (const juce::MouseEvent& e)
{
    // The toolkit's own drag handling is not used: the steps count from the anchor.
    if (! dragStart.follows (*this, e))
        return;

    const auto distance = dragStart.pixelsUp (e) * (getMaximum() - getMinimum());
    const auto value = dragStart.fine ? roundToSteps (distance / fineDragPixels + dragStart.value, fineStepsPerDb)
                                      : roundToSteps (distance / coarseDragPixels + dragStart.value, coarseStepsPerDb);

    setValue (juce::jlimit (getMinimum(), getMaximum(), value), juce::sendNotificationSync);
}

void TrimSlider::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const auto steps = ValueInput::wheelSteps (wheelRemainder, wheel);

    if (steps == 0)
        return;

    const auto stepsPerDb = e.mods.isShiftDown() ? fineStepsPerDb : coarseStepsPerDb;
    const auto value = roundToSteps (getValue(), stepsPerDb) + steps / stepsPerDb;

    // One host gesture per wheel step, as the toolkit's own wheel handling gives.
    const juce::Slider::ScopedDragNotification gesture (*this);
    setValue (juce::jlimit (getMinimum(), getMaximum(), value), juce::sendNotificationSync);
}
