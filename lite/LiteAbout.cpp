/*
 * Paints an overlay with a centred card and turns clicks on it into opened links, a report card,
 * two toggles or closing. Painting, hovering and most clicks find the items through itemBounds,
 * but mouseUp tests the three link rows with numbers of its own, so a moved row has to change in
 * both places. Mouse moves set hoveredItem and paint reads it. The toggles' states aren't kept
 * here: paint asks for them each time, so a click changes the setting first and repaints
 * afterwards.
 */
#include "editor/UiPlatform.h"
#include "lite/LiteControls.h"
#include "lite/LiteDie.h"
#include "lite/LitePalette.h"
#include "processor/LogWriter.h"
#include "processor/ProductInfo.h"
#include "processor/QuorblixProcessor.h"
#include "processor/SettingsFile.h"
#include "services/ReportCard.h"
#include "services/ServiceSettings.h"

namespace
{
constexpr float cardWidth = 320.0f;
constexpr float cardHeight = 366.0f;
// Rows are 28 high, so this pitch leaves a gap of 6 between them.
constexpr float linkRowPitch = 34.0f;
constexpr juce::uint8 backdropAlpha = 224;
constexpr juce::uint8 closeHintAlpha = 178;

// The values carry meaning: the first three are multiplied by linkRowPitch to place their rows,
// and paint uses the values as indices into its texts. itemAt stops at numItems, so an item has to
// lie below that to be found.
enum Item
{
    donationRow = 0,
    webSiteRow = 1,
    fullEditionRow = 2,
    tipsToggle = 3,
    darkToggle = 4,
    manualButton = 5,
    reportButton = 6
};

// Shortens a text with an ellipsis until it fits the width.
juce::String fittedText (const juce::Font& font, const juce::String& text, float width)
{
    if (stringWidth (font, text) <= width)
        return text;

    const auto ellipsis = juce::String::fromUTF8 ("\xe2\x80\xa6");
    auto shortened = text;

    // Drops one character at a time and measures with the ellipsis included. If nothing fits, the
    // text runs empty and the ellipsis alone is returned, even where it is wider than the width.
    while (shortened.isNotEmpty() && stringWidth (font, shortened + ellipsis) > width)
        shortened = shortened.dropLastCharacters (1);

    return shortened + ellipsis;
}

// Draws a 12 x 12 box, centred vertically in the item, with its label to the right. In an item 20
// high the box starts 4 below the top.
void drawToggle (juce::Graphics& g, juce::Rectangle<float> item, const juce::String& label, bool on, const UiPalette& palette)
{
    const float x = item.getX();
    const float y = item.getY() + item.getHeight() / 2.0f - 6.0f;

    if (on)
    {
        g.setColour (palette[4]);
        g.fillRoundedRectangle (x, y, 12.0f, 12.0f, 3.0f);

        juce::Path check;
        check.startNewSubPath (x + 3.0f, y + 6.2f);
        check.lineTo (x + 5.2f, y + 8.8f);
        check.lineTo (x + 9.2f, y + 3.2f);
        g.setColour (palette[0]);
        g.strokePath (check, juce::PathStrokeType (1.6f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }
    else
    {
        // The outline is inset by half a pixel and 11 wide, so its 1 px line fills the same 12 x
        // 12 area as the filled box.
        g.setColour (palette[5]);
        g.drawRoundedRectangle (x + 0.5f, y + 0.5f, 11.0f, 11.0f, 3.0f, 1.0f);
    }

    const auto font = uiFont (11.0f);
    g.setColour (palette[5]);
    drawTrackedText (g, font, label, x + 19.0f, centredBaseline (font, item.getY(), item.getHeight()), 1.54f);
}
} // namespace

bool openLink (const juce::String& address)
{
    // Only the maker's secure pages open; a setting holding anything else opens nothing.
    if (! address.startsWith ("https://"))
        return false;

    return UiPlatform::get().openUrl (address);
}

// Works from the component's current size, so the items follow a resize. In a 440 x 480 component
// the card starts at (60, 57), which puts webSiteRow at x 80 and y 57 + 168 + 34 = 259.
juce::Rectangle<float> LiteEditor::About::itemBounds (int item) const
{
    const float a = static_cast<float> (getWidth()) / 2.0f - cardWidth / 2.0f;
    const float b = static_cast<float> (getHeight()) / 2.0f - cardHeight / 2.0f;

    switch (item)
    {
        case donationRow:
        case webSiteRow:
        case fullEditionRow:
            return { a + 20.0f, b + 168.0f + linkRowPitch * static_cast<float> (item), 280.0f, 28.0f };
        case tipsToggle:
            return { a + 36.0f, b + 310.0f, 112.0f, 20.0f };
        case darkToggle:
            return { a + 172.0f, b + 310.0f, 112.0f, 20.0f };
        case manualButton:
            return { a + 20.0f, b + 270.0f, 136.0f, 28.0f };
        case reportButton:
            return { a + 164.0f, b + 270.0f, 136.0f, 28.0f };
        default:
            // An empty rectangle contains no point, so an unknown item can't be hit.
            return {};
    }
}

// Returns the first item under the point or -1. The rectangles don't overlap, so the order of the
// search doesn't affect the result.
int LiteEditor::About::itemAt (juce::Point<float> point) const
{
    for (int item = 0; item < numItems; ++item)
        if (itemBounds (item).contains (point))
            return item;

    return -1;
}

void LiteEditor::About::mouseMove (const juce::MouseEvent& event)
{
    const int item = itemAt (event.position);

    // Repaints only when the item changes, not on each movement within it.
    if (item != hoveredItem)
    {
        hoveredItem = item;
        repaint();
    }
}

void LiteEditor::About::mouseExit (const juce::MouseEvent&)
{
    if (hoveredItem != -1)
    {
        hoveredItem = -1;
        repaint();
    }
}

void LiteEditor::About::paint (juce::Graphics& g)
{
    const auto& palette = litePalette();
    const float cx = static_cast<float> (getWidth()) / 2.0f;
    const float a = cx - cardWidth / 2.0f;
    const float b = static_cast<float> (getHeight()) / 2.0f - cardHeight / 2.0f;
    const auto middleDot = juce::String::fromUTF8 ("\xc2\xb7");

    g.fillAll (palette[0].withAlpha (backdropAlpha));

    g.setColour (palette[0]);
    g.fillRoundedRectangle (a, b, cardWidth, cardHeight, 12.0f);
    g.setColour (palette[2]);
    g.drawRoundedRectangle (a, b, cardWidth, cardHeight, 12.0f, 1.0f);

    // The negative progress asks for a die at rest, as the stage does when no roll is running.
    drawDie (g, { cx - 28.0f, b + 18.0f, 56.0f, 56.0f }, palette, -1.0f, 5);

    g.setColour (palette[4]);
    drawTrackedTextCentred (g, uiFont (22.0f), "QUORBLIX", cx, b + 104.0f, 7.04f);
    g.setColour (palette[5]);
    drawTrackedTextCentred (g, uiFont (10.0f), "LITE " + middleDot + " ROLL THE TOLMS", cx, b + 120.0f, 4.0f);

    const auto lineFont = uiFont (12.5f);
    g.setColour (palette[4]);
    drawPlatformLine (g, lineFont, juce::String ("Version ") + ProductInfo::versionText + " " + middleDot + " ", cx, b + 140.0f);
    drawTrackedTextCentred (g, lineFont, "Free " + middleDot + " made by Pelmarine", cx, b + 156.0f, 0.4f);

    // Indexed by Item. The two empty texts hold the places of the toggles, which bring their own
    // labels; without them the button texts would move to the wrong indices.
    const juce::String texts[] = {
        juce::String::fromUTF8 ("\xe2\x99\xa5") + " Donate " + middleDot + " " + ServiceSettings::getLiteDonationText(),
        ServiceSettings::getWebSiteText(),
        juce::String::fromUTF8 ("Get the full QUORBLIX \xe2\x86\x92"),
        {},
        {},
        "Manual (PDF)",
        "Report a problem",
    };

    for (const int item : { donationRow, webSiteRow, fullEditionRow, manualButton, reportButton })
    {
        const auto bounds = itemBounds (item);

        // hoveredItem alone could still name an item after the pointer has left, so the highlight
        // also needs the mouse to be over the overlay.
        if (isMouseOver() && item == hoveredItem)
        {
            g.setColour (palette[1]);
            g.fillRoundedRectangle (bounds, 7.0f);
        }

        g.setColour (item == donationRow ? palette[6] : palette[2]);
        g.drawRoundedRectangle (bounds, 7.0f, 1.0f);

        g.setColour (item == donationRow ? palette[6] : palette[4]);
        // The text may use the width less 8, which leaves 4 on each side; longer texts, such as a
        // long donation text from the settings, are shortened.
        drawTextWithStandIns (g, lineFont, fittedText (lineFont, texts[item], bounds.getWidth() - 8.0f), bounds, juce::Justification::centred);
    }

    drawToggle (g, itemBounds (tipsToggle), "SHOW TIPS", SettingsFile::getTipsSetting(), palette);
    drawToggle (g, itemBounds (darkToggle), "DARK MODE", owner.isDarkMode(), palette);

    g.setColour (palette[5].withAlpha (closeHintAlpha));
    drawTrackedTextCentred (g, uiFont (10.0f), "CLICK ANYWHERE TO CLOSE", cx, b + 354.0f, 1.4f);
}

// Tries the link rows, then the buttons and toggles, and closes the overlay when none was hit.
// Each handled click returns early, which keeps the toggles and links from closing it.
void LiteEditor::About::mouseUp (const juce::MouseEvent& event)
{
    const auto point = event.position;
    const float a = static_cast<float> (getWidth()) / 2.0f - cardWidth / 2.0f;
    const float b = static_cast<float> (getHeight()) / 2.0f - cardHeight / 2.0f;

    if (point.x >= a + 20.0f && point.x < a + 300.0f)
    {
        for (int row = 0; row < 3; ++row)
        {
            const float top = b + 168.0f + linkRowPitch * static_cast<float> (row);

            // The lower edge belongs to the gap. A click at b + 198 lies between the first row,
            // which ends at b + 196, and the second, which starts at b + 202, so it falls through
            // and closes the overlay.
            if (point.y >= top && point.y < top + 28.0f)
            {
                static const char* const moves[] = { "Donate opened", "website opened", "full QUORBLIX link opened" };
                // Logged before the link is tried, so the entry records the click even when
                // openLink refuses the address.
                LogWriter::logMove (moves[row]);
                openLink (row == 0   ? ServiceSettings::getLiteDonation()
                          : row == 1 ? ServiceSettings::getWebSite()
                                     : ServiceSettings::getLiteFullEdition());
                return;
            }
        }
    }

    const int item = itemAt (point);

    if (item == manualButton)
    {
        LogWriter::logMove ("manual opened");
        openLink (ServiceSettings::getLiteManual());
        return;
    }

    if (item == reportButton)
    {
        // The card covers the screen and hides this overlay; closing it shows the screen.
        showReportCard ("QUORBLIX LITE", juce::AudioProcessor::getWrapperTypeDescription (owner.processor.wrapperType), this,
                        litePalette());
        return;
    }

    if (item == tipsToggle)
    {
        const bool on = ! SettingsFile::getTipsSetting();
        // Stored first, because the repaint below reads the setting back to draw the tick.
        SettingsFile::setTipsSetting (on);
        LogWriter::logMove (on ? "Show tips on" : "Show tips off");
        owner.setTipsShown (on);
        repaint();
        return;
    }

    if (item == darkToggle)
    {
        const bool dark = ! owner.isDarkMode();
        // The palette has to change before the repaints, since the paint methods fetch their
        // colours through litePalette. The mix box is restyled by a call of its own, and the
        // content, stage and knob are each asked to repaint along with the owner.
        setLiteDark (dark);
        owner.restyleMixBox();
        LogWriter::logMove (dark ? "dark mode" : "light mode");
        owner.repaint();
        owner.content->repaint();
        owner.stage->repaint();
        owner.mixKnob.repaint();
        return;
    }

    // Reached by a click on the backdrop or on a part of the card that holds no item.
    setVisible (false);
}
