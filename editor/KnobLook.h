#pragma once

#include "editor/EditorOwner.h"

#include <juce_gui_basics/juce_gui_basics.h>

struct UiPalette;

// The look of the full editor's rotary knobs (CHAOS, SWING, MIX, PITCH) and vertical sliders
// (SENS, TRIM), in the palette of the owner's dark flag at each paint. Slider properties it
// reads: "bipolar" (bool) starts the value arc at the middle, and "fill" (0..1 of the range, -1
// for none) draws the playing fill's value as an accent arc. A value box keeps its own font.
// Message thread.
class KnobLook : public juce::LookAndFeel_V4
{
public:
    explicit KnobLook (const LookOwner& ownerToAsk);

    juce::Font getLabelFont (juce::Label& label) override;

    void drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle style, juce::Slider& slider) override;

    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;

private:
    const UiPalette& palette() const;

    const LookOwner& owner;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KnobLook)
};
