#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class QuorblixProcessor;

// The LITE edition's single-screen editor. For now a plain window of the design's size.
class LiteEditor : public juce::AudioProcessorEditor
{
public:
    explicit LiteEditor (QuorblixProcessor& processorToEdit);

    void paint (juce::Graphics& g) override;

private:
    static constexpr int designSize = 440;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LiteEditor)
};
