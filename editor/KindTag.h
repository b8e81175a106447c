#pragma once

#include "editor/EditorOwner.h"

#include <juce_gui_basics/juce_gui_basics.h>

// Whether the loop was heard as drums or percussion; a click says it was the other, which sets
// that kind's defaults and lets the pattern roll for them. Shows nothing without a loop.
// Message thread only.
class KindTag : public juce::Component,
                public juce::SettableTooltipClient
{
public:
    explicit KindTag (EditorOwner& ownerToUse);

    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

private:
    EditorOwner& owner;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KindTag)
};
