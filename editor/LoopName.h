#pragma once

#include "editor/EditorOwner.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The loop's name over its source and tempo (or the status text, such as a missing file), with a
// chevron: a click opens the loops and presets menu. Message thread only.
class LoopName : public juce::Component,
                 public juce::SettableTooltipClient
{
public:
    explicit LoopName (EditorOwner& ownerToUse);

    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

private:
    EditorOwner& owner;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoopName)
};
