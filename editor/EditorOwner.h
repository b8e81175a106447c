#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class QuorblixProcessor;

// What a look or a button needs of the editor it sits in: which palette to draw with. The full
// and LITE editors answer it; tests use a stub.
class LookOwner
{
public:
    virtual ~LookOwner() = default;

    virtual bool isDarkMode() const = 0;
};

// What the full editor's parts (loop display, pile, tags, About panel, cards) need of the editor
// they sit in. Message thread only.
class EditorOwner : public LookOwner
{
public:
    virtual QuorblixProcessor& getProcessor() = 0;

    // Repaints the whole editor (a pile or region change shows in several parts at once).
    virtual void repaintEditor() {}

    // Opens the loops and presets menu below the given component.
    virtual void showLoopsMenu (juce::Component& from) { juce::ignoreUnused (from); }

    // The component that cards over the editor go on (the editor's content).
    virtual juce::Component* getCardParent() { return nullptr; }

    // Shows a new loop, region or preset in every view that draws the loop.
    virtual void refreshLoopViews() {}

    // The tips flag of this editor (read from the settings when it opened).
    virtual bool areTipsOn() const { return true; }
    virtual void setTipsOn (bool shouldShowTips) { juce::ignoreUnused (shouldShowTips); }

    // Hides a tip that is showing now.
    virtual void hideTip() {}
};
