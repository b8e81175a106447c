#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

class EditorOwner;

// The track-delay box in the loop display's top strip: shows the "trackdelay" parameter and sets
// it by dragging up and down, 0.5 ms per pixel (0.1 ms with Shift). Message thread only.
class DelayBox : public juce::Component,
                 public juce::SettableTooltipClient
{
public:
    explicit DelayBox (EditorOwner& editorOwner);

    float getDelay() const; // ms
    void setDelay (float milliseconds);

    // Repaints when the shown value is out of date (host automation, a capture); the editor's
    // timer calls it every tick.
    void repaintIfChanged();

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

    // How many repaints the box has asked for when its value changed; tests read it.
    int getRepaintRequests() const noexcept { return repaintRequests; }

private:
    juce::RangedAudioParameter* parameter() const;

    EditorOwner& owner;
    float dragStartValue = 0.0f;
    float lastShown = -1000.0f;

    // Shift switches the step size mid-drag: the drag then carries on from where it is.
    float dragAnchorY = 0.0f;
    bool dragFine = false;
    int repaintRequests = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DelayBox)
};
