#include "lite/LiteEditor.h"

#include "processor/QuorblixProcessor.h"

LiteEditor::LiteEditor (QuorblixProcessor& processorToEdit)
    : juce::AudioProcessorEditor (processorToEdit)
{
    setSize (designSize, designSize);
}

void LiteEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
    g.setColour (juce::Colours::white);
    g.drawText ("QUORBLIX LITE", getLocalBounds(), juce::Justification::centred);
}
