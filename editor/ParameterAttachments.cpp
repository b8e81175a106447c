#include "editor/ParameterAttachments.h"

namespace ParameterAttachments
{
namespace
{
// The tree's own attachment classes assert on an unknown id, so the parameter is looked up first
// and the toolkit's attachments are built on it directly.
template <typename Attachment, typename Control>
std::unique_ptr<Attachment> attach (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId, Control& control)
{
    if (auto* parameter = tree.getParameter (parameterId))
        return std::make_unique<Attachment> (*parameter, control, tree.undoManager);

    return nullptr;
}
} // namespace

std::unique_ptr<juce::SliderParameterAttachment> attachSlider (juce::AudioProcessorValueTreeState& tree,
                                                               const juce::String& parameterId,
                                                               juce::Slider& slider)
{
    return attach<juce::SliderParameterAttachment> (tree, parameterId, slider);
}

std::unique_ptr<juce::ButtonParameterAttachment> attachButton (juce::AudioProcessorValueTreeState& tree,
                                                               const juce::String& parameterId,
                                                               juce::Button& button)
{
    return attach<juce::ButtonParameterAttachment> (tree, parameterId, button);
}
} // namespace ParameterAttachments
