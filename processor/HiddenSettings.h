#pragma once

#include "processor/QuorblixProcessor.h"

// The LITE edition keeps the parameters the host does not see in a processor of their own that
// is never given to the host: it only holds a parameter tree.
class QuorblixProcessor::HiddenSettings : public juce::AudioProcessor
{
public:
    HiddenSettings()
        : parameters (*this, nullptr, "QUORBLIX", createParameterLayout (LayoutMode::hiddenOnly))
    {
    }

    const juce::String getName() const override { return "hidden"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
    bool isBusesLayoutSupported (const BusesLayout&) const override { return true; }

    juce::AudioProcessorValueTreeState parameters;
};
