#pragma once

#include "editor/EditorOwner.h"

#include <juce_gui_basics/juce_gui_basics.h>

// What MIX blends the shuffled loop with: the track or the clean loop. A click picks the other
// and pins the choice, so audio coming in no longer switches it. Message thread only.
class MixWithTag : public juce::Component,
                   public juce::SettableTooltipClient
{
public:
    explicit MixWithTag (EditorOwner& ownerToUse);

    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

private:
    EditorOwner& owner;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MixWithTag)
};
