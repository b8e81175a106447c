/*
 * Draws a card centred over a dimmed cover and answers clicks on its three rows, its tick box and
 * everything around them. Painting, hover and clicks all get their geometry from getCard and
 * getRow, so what is drawn and what is hit can't drift apart. Both components ask the owner for
 * the palette at each paint, and the tick box reads and writes the owner's tips flag and keeps no
 * copy. The tick box is a child component, so a click on it doesn't reach the panel and leaves the
 * panel open.
 */
#include "editor/AboutPanel.h"

#include "editor/Logo.h"
#include "editor/UiPlatform.h"
#include "processor/LogWriter.h"
#include "processor/ProductInfo.h"
#include "processor/QuorblixProcessor.h"
#include "processor/SettingsFile.h"
#include "services/ReportCard.h"
#include "services/ServiceSettings.h"

namespace
{
// 224 of 255, about 88 percent opaque, so the editor still shows faintly through.
constexpr juce::uint8 coverAlpha = 0xE0;
constexpr float cardSizePx = 400.0f;
constexpr float cardCornerPx = 10.0f;

// Vertical positions from here on are offsets from the card's top edge, not the panel's.
constexpr float logoSizePx = 44.0f;
constexpr float logoTopPx = 26.0f;
constexpr float nameFontHeight = 24.0f;
constexpr float nameTrackingPx = 10.08f;
constexpr float nameBaselinePx = 104.0f;
constexpr float sloganFontHeight = 11.0f;
constexpr float sloganTrackingPx = 3.08f;
constexpr float sloganBaselinePx = 126.0f;
constexpr float versionFontHeight = 12.0f;
constexpr float versionBaselinePx = 158.0f;
constexpr float creditFontHeight = 12.0f;
constexpr float creditTrackingPx = 0.5f;
constexpr float creditBaselinePx = 178.0f;

constexpr float rowLeftPx = 60.0f;
constexpr float rowTopPx = 196.0f;
// Pitch less height leaves an 8 pixel gap between rows. The last row spans 268 to 296, well above
// the tick box at 346.
constexpr float rowPitchPx = 36.0f;
constexpr float rowWidthPx = 280.0f;
constexpr float rowHeightPx = 28.0f;
constexpr float rowCornerPx = 7.0f;
constexpr float rowFontHeight = 12.5f;

constexpr float closeHintFontHeight = 11.0f;
constexpr float closeHintTrackingPx = 1.54f;
constexpr float closeHintBaselinePx = 378.0f;
constexpr juce::uint8 closeHintAlpha = 0xCC;

constexpr float tipsFontHeight = 11.0f;
constexpr float tipsTrackingPx = 1.54f;
constexpr float tipsBoxGapPx = 20.0f;
constexpr int tipsExtraWidthPx = 4;
constexpr float tipsTopPx = 346.0f;
constexpr int tipsHeightPx = 20;
constexpr float tickBoxSizePx = 12.0f;
constexpr float tickBoxCornerPx = 3.0f;
constexpr float tickStrokePx = 1.6f;
constexpr float tipsTextXPx = 20.0f;

constexpr const char* tipsLabel = "SHOW TIPS";
constexpr const char* slogan = "Roll the tolms";
constexpr const char* closeHint = "Click anywhere to close";
constexpr const char* manualLabel = "Manual (PDF)";
constexpr const char* reportLabel = "Report a problem";
constexpr const char* safeLinkPrefix = "https://";

const UiPalette& paletteFor (const EditorOwner& owner)
{
    return owner.isDarkMode() ? darkPalette() : lightPalette();
}
} // namespace

//==============================================================================
TipsCheck::TipsCheck (EditorOwner& ownerToUse) : owner (ownerToUse)
{
    setComponentID (componentId);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    // The label changes colour under the mouse, and this gives the repaint on enter and exit.
    setRepaintsOnMouseActivity (true);
}

void TipsCheck::paint (juce::Graphics& g)
{
    const auto& palette = paletteFor (owner);
    // Centres the box vertically: at the height of 20 set by the panel, 10 - 6 puts its top at 4.
    const auto by = static_cast<float> (getHeight()) / 2.0f - tickBoxSizePx / 2.0f;

    if (owner.areTipsOn())
    {
        g.setColour (palette[4]);
        g.fillRoundedRectangle (1.0f, by, tickBoxSizePx, tickBoxSizePx, tickBoxCornerPx);

        juce::Path tick;
        tick.startNewSubPath (4.0f, by + 6.2f);
        tick.lineTo (6.2f, by + 8.8f);
        tick.lineTo (10.2f, by + 3.2f);
        g.setColour (palette[1]);
        g.strokePath (tick, juce::PathStrokeType (tickStrokePx, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
    else
    {
        g.setColour (palette[5]);
        // The half-pixel inset keeps the 1 pixel stroke inside the area of the filled box: 1.5 to
        // 12.5, stroked, covers 1 to 13. The box therefore doesn't change size when it flips.
        g.drawRoundedRectangle (1.5f, by + 0.5f, tickBoxSizePx - 1.0f, tickBoxSizePx - 1.0f, tickBoxCornerPx, 1.0f);
    }

    const auto font = uiFont (tipsFontHeight);
    g.setColour (isMouseOver() ? palette[4] : palette[5]);
    drawTrackedText (g, font, tipsLabel, tipsTextXPx, centredBaseline (font, 0.0f, static_cast<float> (getHeight())), tipsTrackingPx);
}

void TipsCheck::mouseUp (const juce::MouseEvent& e)
{
    // The release goes to the component that was pressed, even with the mouse elsewhere by then,
    // so dragging off the box cancels the click.
    if (! getLocalBounds().contains (e.getPosition()))
        return;

    const auto tipsOn = ! owner.areTipsOn();
    owner.setTipsOn (tipsOn);
    LogWriter::logMove (tipsOn ? "Show tips on" : "Show tips off");

    // A tip may be showing already, and clearing the flag is kept apart from taking that tip down.
    if (! tipsOn)
        owner.hideTip();

    SettingsFile::setTipsSetting (tipsOn);
    repaint();
}

//==============================================================================
AboutPanel::AboutPanel (EditorOwner& ownerToUse) : owner (ownerToUse), tipsCheck (ownerToUse)
{
    setComponentID (componentId);
    addAndMakeVisible (tipsCheck);
}

const UiPalette& AboutPanel::getPalette() const
{
    return paletteFor (owner);
}

juce::Rectangle<float> AboutPanel::getCard() const
{
    // Worked out from the current size at each call. A 1000 by 700 panel puts the card at (300,
    // 150); an odd width gives a half-pixel position.
    return { (static_cast<float> (getWidth()) - cardSizePx) / 2.0f, (static_cast<float> (getHeight()) - cardSizePx) / 2.0f, cardSizePx, cardSizePx };
}

juce::Rectangle<float> AboutPanel::getRow (int row) const
{
    const auto card = getCard();
    return { card.getX() + rowLeftPx, card.getY() + rowTopPx + rowPitchPx * static_cast<float> (row), rowWidthPx, rowHeightPx };
}

// Returns the row's index, or -1 outside the rows, including the gaps between them; mouseUp treats
// -1 as a click that closes.
int AboutPanel::findRow (juce::Point<float> position) const
{
    for (int row = 0; row < numRows; ++row)
        if (getRow (row).contains (position))
            return row;

    return -1;
}

void AboutPanel::paint (juce::Graphics& g)
{
    const auto& palette = getPalette();
    const auto card = getCard();
    const auto y0 = card.getY();
    const auto cx = card.getCentreX();

    g.fillAll (palette[0].withAlpha (coverAlpha));

    g.setColour (palette[1]);
    g.fillRoundedRectangle (card, cardCornerPx);
    g.setColour (palette[2]);
    g.drawRoundedRectangle (card.reduced (0.5f), cardCornerPx, 1.0f);

    drawLogo (g, cx - logoSizePx / 2.0f, y0 + logoTopPx, logoSizePx, palette);

    g.setColour (palette[4]);
    drawTrackedTextCentred (g, uiFont (nameFontHeight), ProductInfo::fullProductName, cx, y0 + nameBaselinePx, nameTrackingPx);

    g.setColour (palette[5]);
    drawTrackedTextCentred (g, uiFont (sloganFontHeight), slogan, cx, y0 + sloganBaselinePx, sloganTrackingPx);

    g.setColour (palette[4]);
    // The separator is a two-byte UTF-8 character, so it needs CharPointer_UTF8; a plain char
    // pointer is taken as ASCII.
    drawPlatformLine (g, uiFont (versionFontHeight), juce::String ("Version ") + ProductInfo::versionText + juce::String (juce::CharPointer_UTF8 (" \xc2\xb7 ")), cx, y0 + versionBaselinePx);
    drawTrackedTextCentred (g, uiFont (creditFontHeight), ServiceSettings::getCredit(), cx, y0 + creditBaselinePx, creditTrackingPx);

    // The order must match the cases in mouseUp, which know a row only by its index.
    const juce::String labels[numRows] = { ServiceSettings::getWebSiteText(), manualLabel, reportLabel };
    g.setFont (uiFont (rowFontHeight));

    for (int row = 0; row < numRows; ++row)
    {
        const auto area = getRow (row);

        if (row == hoveredRow)
        {
            g.setColour (palette[3]);
            g.fillRoundedRectangle (area, rowCornerPx);
        }

        g.setColour (palette[2]);
        g.drawRoundedRectangle (area, rowCornerPx, 1.0f);
        g.setColour (palette[4]);
        g.drawText (labels[row], area, juce::Justification::centred, false);
    }

    g.setColour (palette[5].withAlpha (closeHintAlpha));
    drawTrackedTextCentred (g, uiFont (closeHintFontHeight), closeHint, cx, y0 + closeHintBaselinePx, closeHintTrackingPx);
}

void AboutPanel::resized()
{
    const auto card = getCard();
    // Measures with the same font and tracking that TipsCheck::paint uses; change them together or
    // the label gets cut off. A text 80.3 wide gives round(100.3) + 4 = 104.
    const auto width = juce::roundToInt (trackedTextWidth (uiFont (tipsFontHeight), tipsLabel, tipsTrackingPx) + tipsBoxGapPx) + tipsExtraWidthPx;
    tipsCheck.setBounds (juce::roundToInt (card.getCentreX() - static_cast<float> (width) / 2.0f), juce::roundToInt (card.getY() + tipsTopPx), width, tipsHeightPx);
}

void AboutPanel::setHoveredRow (int row)
{
    // Mouse moves arrive in quick succession, so the panel is repainted only when the row changes.
    if (row == hoveredRow)
        return;

    hoveredRow = row;
    repaint();
}

void AboutPanel::mouseMove (const juce::MouseEvent& e)
{
    setHoveredRow (findRow (e.position));
}

void AboutPanel::mouseEnter (const juce::MouseEvent& e)
{
    setHoveredRow (findRow (e.position));
}

void AboutPanel::mouseExit (const juce::MouseEvent&)
{
    // Also runs when the mouse moves onto the tick box, as that is a separate component.
    setHoveredRow (-1);
}

// Addresses come from settings, so only web pages are handed to the browser.
void AboutPanel::openLink (const char* move, const juce::String& address)
{
    LogWriter::logMove (move);

    if (address.startsWith (safeLinkPrefix))
        UiPlatform::get().openUrl (address);
}

void AboutPanel::mouseUp (const juce::MouseEvent& e)
{
    switch (findRow (e.position))
    {
        case 0:
            openLink ("website opened", ServiceSettings::getWebSite());
            break;
        case 1:
            openLink ("manual opened", ServiceSettings::getManual());
            break;
        case 2:
            showReportCard (ProductInfo::fullProductName,
                            juce::AudioProcessor::getWrapperTypeDescription (owner.getProcessor().wrapperType),
                            this,
                            getPalette());
            break;
        default:
            // Only hides the panel, so the same object can be shown again. The three row cases
            // leave it visible.
            setVisible (false);
            break;
    }
}
