#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class EditorOwner;

// The track-delay box in the loop display's top strip: shows the "trackdelay" parameter.
// Message thread only.
class DelayBox : public juce::Component,
                 public juce::SettableTooltipClient
{
public:
    explicit DelayBox (EditorOwner& editorOwner);

private:
    EditorOwner& owner;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DelayBox)
};
