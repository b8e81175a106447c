#pragma once

#include "editor/DragAnchor.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The PITCH knob: drags and wheel turns move it in whole semitones, or in cents while Shift is
// held. Shift pressed or let go mid-drag carries on from where the knob is, so the value never
// jumps; the press and its release make one host gesture. Message thread.
class PitchKnob : public juce::Slider
{
public:
    PitchKnob();

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    double snapValue (double attemptedValue, juce::Slider::DragMode dragMode) override;

private:
    float wheelRemainder = 0.0f;
    DragAnchor dragStart;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PitchKnob)
};
