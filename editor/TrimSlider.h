#pragma once

#include "editor/DragAnchor.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The vertical TRIM slider: drags move it in 0.5 dB steps (0.1 dB with Shift) from where the
// press found it, never to the point clicked; the wheel steps it the same way. A press opens one
// host gesture that its release closes. Message thread.
class TrimSlider : public juce::Slider
{
public:
    TrimSlider();

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;

private:
    DragAnchor dragStart;
    float wheelRemainder = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TrimSlider)
};
