#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Where a drag of the TRIM slider or the PITCH knob started: each drag step is measured from it,
// and Shift pressed or let go mid-drag moves it to where the control stands, so the change of
// step size never rescales the distance already dragged. Message thread.
struct DragAnchor
{
    double value = 0.0;
    float y = 0.0f;
    bool fine = false; // Shift was held

    void reset (const juce::Slider& slider, const juce::MouseEvent& e)
    {
        value = slider.getValue();
        y = e.position.y;
        fine = e.mods.isShiftDown();
    }

    // Whether this drag step should move the control. Only a press that opened the toolkit's drag
    // (and with it the host gesture) is followed: an Alt-click that returned the control to its
    // default opens none, and a drag after it must not carry it back to where the press found
    // it. At the step where Shift changes the anchor moves instead, leaving the value, off the
    // coarse steps too, until the mouse moves on.
    bool follows (const juce::Slider& slider, const juce::MouseEvent& e)
    {
        if (! slider.isEnabled() || slider.getThumbBeingDragged() < 0)
            return false;

        if (e.mods.isShiftDown() != fine)
        {
            reset (slider, e);
            return false;
        }

        return true;
    }

    // Pixels dragged upwards since the anchor.
    double pixelsUp (const juce::MouseEvent& e) const { return static_cast<double> (y - e.position.y); }
};
