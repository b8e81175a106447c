#pragma once

#include "editor/EditorOwner.h"

#include <juce_gui_basics/juce_gui_basics.h>

// How often a fill plays and how long it is, as two pills: a click on one steps its setting to
// the next choice. Message thread only.
class FillTag : public juce::Component,
                public juce::SettableTooltipClient
{
public:
    explicit FillTag (EditorOwner& ownerToUse);

    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

private:
    // Moves a choice parameter to its next choice, wrapping after the last of its n.
    void stepChoice (const char* id, int choices);

    EditorOwner& owner;

    // Where the last paint put the pills; the next click is tested against them. The "length"
    // pill is empty while fills are off.
    juce::Rectangle<float> everyPill, lengthPill;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FillTag)
};
