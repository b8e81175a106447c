#include "editor/QuorblixEditor.h"

#include "processor/ProductInfo.h"
#include "processor/QuorblixProcessor.h"
#include "services/UpdateCheck.h"

QuorblixEditor::QuorblixEditor (QuorblixProcessor& processorToEdit)
    : juce::AudioProcessorEditor (processorToEdit)
{
    setSize (designWidth, designHeight);
    startUpdateCheck (ProductInfo::fullProductName, ProductInfo::versionText);
}

void QuorblixEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
    g.setColour (juce::Colours::white);
    g.drawText ("QUORBLIX", getLocalBounds(), juce::Justification::centred);
}
