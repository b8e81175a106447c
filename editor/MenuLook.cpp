/*
 * Paints popup menus, alert boxes and the text buttons inside them in the light or dark palette.
 * Colours travel two ways: applyPalette writes them into the toolkit's colour ids, which the
 * toolkit's own drawing reads, while the draw methods here ask palette() on each call. The two
 * must give an entry the same role, or a menu's frame and its toolkit-drawn parts would disagree.
 * Item sizes are linked as well: the width reported for a menu item has to leave room for the dot,
 * arrow and margins that are later drawn beside its text.
 */
#include "editor/MenuLook.h"

#include "editor/Logo.h"
#include "editor/UiLook.h"

#include <cmath>

namespace
{
constexpr float buttonFontHeight = 14.0f;
constexpr float alertTitleFontHeight = 18.0f;
constexpr float alertMessageFontHeight = 14.5f;
constexpr float alertFontHeight = 14.0f;
constexpr float menuFontHeight = 15.0f;
constexpr float sectionHeaderFontHeight = 11.0f;
constexpr float sectionHeaderTracking = 1.54f;
constexpr int menuBorderPixels = 6;

constexpr float cornerPixels = 6.0f;
constexpr float buttonDownDarkening = 0.15f;
// Alpha runs from 0 to 255, so 115 is about 45 % and the 76 below about 30 %.
constexpr juce::uint8 inactiveAlpha = 115;
constexpr juce::uint8 textHighlightAlpha = 76;

constexpr int separatorInsetPixels = 10;
constexpr int itemTextInsetPixels = 24;
constexpr int submenuRoomPixels = 22;
constexpr int plainRoomPixels = 10;
constexpr float tickDotDiameter = 7.0f;
constexpr float tickDotInset = 12.0f;
constexpr float chevronFromRightPixels = 14.0f;
constexpr float chevronHalfPixels = 4.0f;
constexpr float chevronThickness = 1.4f;
constexpr int sectionHeaderTextX = 27;
constexpr int sectionHeaderTopPixels = 4;
constexpr int separatorIdealWidth = 50;
constexpr int separatorIdealHeight = 11;
// Has to cover what drawPopupMenuItem takes from the width: 6 for the box margins, 24 before the
// text and 22 for a submenu arrow make 52, which leaves 6 spare. With less, the widest item's text
// would be squeezed.
constexpr int itemWidthRoomPixels = 58;
constexpr int minItemHeight = 26;

// Follows from the logo's size: 22 plus a margin of 12, the same as at the top, make 34, so these
// constants change together.
constexpr float logoFromRightPixels = 34.0f;
constexpr float logoTopPixels = 12.0f;
constexpr float logoSizePixels = 22.0f;

// The Cancel button of an alert is the plain choice; every other button is the default one.
const juce::String plainButtonText ("Cancel");
} // namespace

MenuLook::MenuLook (const LookOwner& ownerToAsk) : owner (ownerToAsk) {}

const UiPalette& MenuLook::palette() const
{
    // Asked again on each call, so a switch of the dark flag shows at the next paint. The owner is
    // held by reference and must outlive this object.
    return owner.isDarkMode() ? darkPalette() : lightPalette();
}

void MenuLook::applyPalette (bool dark)
{
    // The flag comes from the caller and not from the owner; if the two differ, toolkit-drawn
    // parts and the parts painted here use different palettes.
    const auto& p = dark ? darkPalette() : lightPalette();
    const std::pair<int, juce::Colour> paletteColours[] = {
        { juce::PopupMenu::backgroundColourId, p[0] },
        { juce::PopupMenu::textColourId, p[4] },
        { juce::PopupMenu::headerTextColourId, p[5] },
        { juce::PopupMenu::highlightedBackgroundColourId, p[1] },
        { juce::PopupMenu::highlightedTextColourId, p[4] },
        { juce::AlertWindow::backgroundColourId, p[0] },
        { juce::AlertWindow::textColourId, p[4] },
        { juce::AlertWindow::outlineColourId, p[2] },
        { juce::TextEditor::backgroundColourId, p[1] },
        { juce::TextEditor::textColourId, p[4] },
        { juce::TextEditor::highlightColourId, p[6].withAlpha (textHighlightAlpha) },
        { juce::TextEditor::highlightedTextColourId, p[4] },
        { juce::TextEditor::outlineColourId, p[2] },
        { juce::TextEditor::focusedOutlineColourId, p[6] },
        { juce::CaretComponent::caretColourId, p[6] },
        { juce::TextButton::buttonColourId, p[3] },
        { juce::TextButton::buttonOnColourId, p[7] },
        { juce::TextButton::textColourOffId, p[4] },
        { juce::TextButton::textColourOnId, p[8] },
        { juce::Label::textColourId, p[4] },
    };

    // These are defaults of the look: a colour set on a component itself still wins over them.
    for (const auto& [id, colour] : paletteColours)
        setColour (id, colour);
}

void MenuLook::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                     bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto& p = palette();
    // The choice hangs on the exact label, so a reworded or translated Cancel would be painted as
    // a default button.
    const bool plain = button.getButtonText() == plainButtonText;
    // A plain button reacts to hovering and a default one to being pressed; neither shows the
    // other state.
    const auto face = plain ? (shouldDrawButtonAsHighlighted ? p[1] : p[3])
                            : (shouldDrawButtonAsDown ? p[7].darker (buttonDownDarkening) : p[7]);
    const auto outline = plain ? p[2] : p[7];

    // The text is drawn after this from the button's own colour; setColour repaints only when
    // the colour changes, so a steady palette costs nothing.
    button.setColour (juce::TextButton::textColourOffId, plain ? p[4] : p[8]);

    // The half pixel puts the one-pixel outline on whole pixels: a 100 wide button gets a box from
    // 0.5 to 99.5, whose stroke fills the first and the last column. The lower limit of 0 keeps a
    // button without a size from giving a negative box.
    const juce::Rectangle<float> box (0.5f, 0.5f, static_cast<float> (juce::jmax (button.getWidth() - 1, 0)),
                                      static_cast<float> (juce::jmax (button.getHeight() - 1, 0)));
    g.setColour (face);
    g.fillRoundedRectangle (box, cornerPixels);
    g.setColour (outline);
    g.drawRoundedRectangle (box, cornerPixels, 1.0f);
}

juce::Font MenuLook::getTextButtonFont (juce::TextButton&, int)
{
    return uiFont (buttonFontHeight);
}

// This and the outline below are left empty, so a field gets no fill or frame from this look; its
// text, selection and caret still take the colours set in applyPalette.
void MenuLook::fillTextEditorBackground (juce::Graphics&, int, int, juce::TextEditor&) {}

void MenuLook::drawTextEditorOutline (juce::Graphics&, int, int, juce::TextEditor&) {}

void MenuLook::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& textArea,
                             juce::TextLayout& textLayout)
{
    const auto& p = palette();
    g.fillAll (p[0]);
    g.setColour (p[2]);
    g.drawRect (alert.getLocalBounds(), 1);

    drawLogo (g, static_cast<float> (alert.getWidth()) - logoFromRightPixels, logoTopPixels, logoSizePixels, p);

    g.setColour (p[4]);
    textLayout.draw (g, textArea.toFloat());
}

juce::Font MenuLook::getAlertWindowTitleFont() { return uiFont (alertTitleFontHeight); }

juce::Font MenuLook::getAlertWindowMessageFont() { return uiFont (alertMessageFontHeight); }

juce::Font MenuLook::getAlertWindowFont() { return uiFont (alertFontHeight); }

void MenuLook::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    const auto& p = palette();
    g.fillAll (p[0]);
    g.setColour (p[2]);
    g.drawRect (0, 0, width, height, 1);
}

void MenuLook::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                  bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                  const juce::String& text, const juce::String&, const juce::Drawable*,
                                  const juce::Colour* textColour)
{
    const auto& p = palette();

    if (isSeparator)
    {
        // An odd height gives a sharp line: with y 40 and height 11 it starts at 45, with five
        // rows above and five below. A height of 12 would give 45.5 and smear the line over two
        // rows, hence the odd separatorIdealHeight.
        const auto lineY = static_cast<float> (area.getY()) + static_cast<float> (area.getHeight()) / 2.0f - 0.5f;
        g.setColour (p[2]);
        g.fillRect (juce::Rectangle<float> (static_cast<float> (area.getX() + separatorInsetPixels), lineY,
                                            static_cast<float> (area.getWidth() - 2 * separatorInsetPixels), 1.0f));
        return;
    }

    // One pixel less above and below leaves a gap of two between the highlights of neighbouring
    // items.
    const juce::Rectangle<int> box (area.getX() + 3, area.getY() + 1, juce::jmax (area.getWidth() - 6, 0),
                                    juce::jmax (area.getHeight() - 2, 0));
    const auto boxF = box.toFloat();

    // An inactive item gets no highlight, so it doesn't look as if it could be picked.
    if (isHighlighted && isActive)
    {
        g.setColour (p[1]);
        g.fillRoundedRectangle (boxF, cornerPixels);
        g.setColour (p[2]);
        g.drawRoundedRectangle (boxF.reduced (0.5f), cornerPixels, 1.0f);
    }

    if (isTicked)
    {
        g.setColour (p[6]);
        // The dot spans 8.5 to 15.5 from the box's left edge, clear of the text that starts at 24.
        g.fillEllipse (juce::Rectangle<float> (tickDotDiameter, tickDotDiameter)
                           .withCentre ({ boxF.getX() + tickDotInset, boxF.getCentreY() }));
    }

    const auto dimText = p[5].withAlpha (inactiveAlpha);
    // An item's own colour counts while it is active; an inactive one is dimmed whatever colour it
    // asks for.
    g.setColour (isActive ? (textColour != nullptr ? *textColour : p[4]) : dimText);
    g.setFont (getPopupMenuFont());

    // An area 200 wide gives a box of 194, 170 after the left inset, then 148 with a submenu arrow
    // or 160 without. Both subtractions stop at 0, so a very narrow menu gives an empty text box.
    const auto textWidth = juce::jmax (juce::jmax (box.getWidth() - itemTextInsetPixels, 0)
                                           - (hasSubMenu ? submenuRoomPixels : plainRoomPixels),
                                       0);
    g.drawFittedText (text, { box.getX() + itemTextInsetPixels, box.getY(), textWidth, box.getHeight() },
                      juce::Justification::centredLeft, 1);

    if (hasSubMenu)
    {
        // The arrow runs from 14 to 10 pixels before the right edge, and the text room ends at 22,
        // so 8 pixels stay free between them.
        const auto r = boxF.getRight() - chevronFromRightPixels;
        const auto cy = boxF.getCentreY();
        juce::Path chevron;
        chevron.startNewSubPath (r, cy - chevronHalfPixels);
        chevron.lineTo (r + chevronHalfPixels, cy);
        chevron.lineTo (r, cy + chevronHalfPixels);
        g.setColour (isActive ? p[5] : p[5].withAlpha (inactiveAlpha));
        g.strokePath (chevron, juce::PathStrokeType (chevronThickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
}

void MenuLook::drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area,
                                           const juce::String& sectionName)
{
    const auto font = uiFont (sectionHeaderFontHeight);
    // The text is centred in what is left below the top strip, which sets the header off from the
    // item above it.
    const auto baseline = centredBaseline (font, static_cast<float> (area.getY() + sectionHeaderTopPixels),
                                           static_cast<float> (area.getHeight() - sectionHeaderTopPixels));
    g.setColour (palette()[5]);
    drawTrackedText (g, font, sectionName.toUpperCase(), static_cast<float> (area.getX() + sectionHeaderTextX), baseline,
                     sectionHeaderTracking);
}

juce::Font MenuLook::getPopupMenuFont() { return uiFont (menuFontHeight); }

void MenuLook::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                          int& idealWidth, int& idealHeight)
{
    if (isSeparator)
    {
        idealWidth = separatorIdealWidth;
        idealHeight = separatorIdealHeight;
        return;
    }

    // Measured with the font that drawPopupMenuItem uses; another font here would give menus too
    // narrow or too wide for their text.
    idealWidth = juce::roundToInt (stringWidth (getPopupMenuFont(), text)) + itemWidthRoomPixels;
    idealHeight = juce::jmax (standardMenuItemHeight, minItemHeight);
}

int MenuLook::getPopupMenuBorderSize() { return menuBorderPixels; }
