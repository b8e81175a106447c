#pragma once

#include "editor/EditorOwner.h"
#include "editor/UiLook.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The "SHOW TIPS" check box of the About panel. It draws and flips the editor's tips flag, which
// the settings file records for every instance. Component ID "aboutTips".
class TipsCheck : public juce::Component
{
public:
    static constexpr const char* componentId = "aboutTips";

    explicit TipsCheck (EditorOwner& ownerToUse);

    void paint (juce::Graphics& g) override;
    void mouseUp (const juce::MouseEvent& e) override;

private:
    EditorOwner& owner;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TipsCheck)
};

// The full editor's About overlay: a dimmed cover over the whole content with a centred 400 by
// 400 card: the logo, the product and its version, the credit line, three link rows (web site,
// manual, "Report a problem") and the tips check box. A click anywhere else closes it.
// Component ID "about"; the editor creates it hidden over its whole content. Message thread.
class AboutPanel : public juce::Component
{
public:
    static constexpr const char* componentId = "about";
    static constexpr int numRows = 3;

    explicit AboutPanel (EditorOwner& ownerToUse);

    void paint (juce::Graphics& g) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void resized() override;

    // The card and the link row i (0 to 2), in the panel's coordinates.
    juce::Rectangle<float> getCard() const;
    juce::Rectangle<float> getRow (int row) const;

private:
    const UiPalette& getPalette() const;
    int findRow (juce::Point<float> position) const;
    void setHoveredRow (int row);
    void openLink (const char* move, const juce::String& address);

    EditorOwner& owner;
    TipsCheck tipsCheck;
    int hoveredRow = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutPanel)
};
