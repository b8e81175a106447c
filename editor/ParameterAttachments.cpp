#include "editor/ParameterAttachments.h"

namespace ParameterAttachments
{
// The tree's own attachment classes assert on an unknown id, so the parameter is looked up first
// and the toolkit's attachments are built on it directly.
std::unique_ptr<juce::SliderParameterAttachment> attachSlider (juce::AudioProcessorValueTreeState& tree,
                                                               const juce::String& parameterId,
                                                               juce::Slider& slider)
{
    if (auto* parameter = tree.getParameter (parameterId))
        return std::make_unique<juce::SliderParameterAttachment> (*parameter, slider, tree.undoManager);

    return nullptr;
}

std::unique_ptr<juce::ButtonParameterAttachment> attachButton (juce::AudioProcessorValueTreeState& tree,
                                                               const juce::String& parameterId,
                                                               juce::Button& button)
{
    if (auto* parameter = tree.getParameter (parameterId))
        return std::make_unique<juce::ButtonParameterAttachment> (*parameter, button, tree.undoManager);

    return nullptr;
}
} // namespace ParameterAttachments
