#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A mouse event on a component as the toolkit's main mouse source would deliver it, for tests
// that call a component's mouse handlers directly.
inline juce::MouseEvent makeMouseEvent (juce::Component& component, juce::Point<float> at, int modifierFlags,
                                        juce::Point<float> downAt, int clicks = 1, bool dragged = false)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, juce::ModifierKeys (modifierFlags),
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &component, &component,
                             now, downAt, now, clicks, dragged);
}
