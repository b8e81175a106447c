#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class QuorblixProcessor;

// The full editor. For now a plain window of the design's size that names the product.
class QuorblixEditor : public juce::AudioProcessorEditor
{
public:
    explicit QuorblixEditor (QuorblixProcessor& processorToEdit);

    void paint (juce::Graphics& g) override;

private:
    static constexpr int designWidth = 848;
    static constexpr int designHeight = 656;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuorblixEditor)
};
