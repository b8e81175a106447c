#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// Bindings of the editors' sliders and buttons to host parameters. A parameter tree without the
// id (the LITE edition keeps most parameters out of the host's sight) gives no attachment, and
// the control stays a plain component. Message thread.
namespace ParameterAttachments
{
std::unique_ptr<juce::SliderParameterAttachment> attachSlider (juce::AudioProcessorValueTreeState& tree,
                                                               const juce::String& parameterId,
                                                               juce::Slider& slider);

// The button's toggle state is set from the parameter at once.
std::unique_ptr<juce::ButtonParameterAttachment> attachButton (juce::AudioProcessorValueTreeState& tree,
                                                               const juce::String& parameterId,
                                                               juce::Button& button);
} // namespace ParameterAttachments
