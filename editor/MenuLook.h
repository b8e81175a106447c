#pragma once

#include "editor/EditorOwner.h"

#include <juce_gui_basics/juce_gui_basics.h>

struct UiPalette;

// The look of the full editor's popup menus, of the alert boxes its menu flows open and of the
// text buttons and fields inside them: the palette of the owner's dark flag at each paint, the
// embedded typeface at fixed sizes, a rounded highlight, an accent dot for ticked items and the
// logo in the corner of alert boxes. Message thread.
class MenuLook : public juce::LookAndFeel_V4
{
public:
    explicit MenuLook (const LookOwner& ownerToAsk);

    // Sets the toolkit's colour ids from the light or dark palette; the menu's owner calls it each
    // time before a menu or alert opens, so a palette switch shows at the next opening.
    void applyPalette (bool dark);

    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton& button, int buttonHeight) override;

    void fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor) override;
    void drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor) override;

    void drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& textArea,
                       juce::TextLayout& textLayout) override;
    juce::Font getAlertWindowTitleFont() override;
    juce::Font getAlertWindowMessageFont() override;
    juce::Font getAlertWindowFont() override;

    void drawPopupMenuBackground (juce::Graphics& g, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    void drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area,
                                     const juce::String& sectionName) override;
    juce::Font getPopupMenuFont() override;
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;
    int getPopupMenuBorderSize() override;

private:
    const UiPalette& palette() const;

    const LookOwner& owner;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MenuLook)
};
