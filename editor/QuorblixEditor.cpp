#include "editor/QuorblixEditor.h"

#include "processor/QuorblixProcessor.h"

QuorblixEditor::QuorblixEditor (QuorblixProcessor& processorToEdit)
    : juce::AudioProcessorEditor (processorToEdit)
{
    setSize (designWidth, designHeight);
}

void QuorblixEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
    g.setColour (juce::Colours::white);
    g.drawText ("QUORBLIX", getLocalBounds(), juce::Justification::centred);
}
