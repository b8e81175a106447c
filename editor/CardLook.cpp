/*
 * Paints the frame, buttons and text fields of cards from one small set of colours. Look copies
 * the palette entries when it is built, and its drawing methods and paintCardFrame read them
 * through entry. paintCardFrame covers what lies behind, draws the panel and title on top, and
 * returns the area left for the card's contents.
 */
#include "editor/CardLook.h"

namespace
{
constexpr float buttonCornerPx = 6.0f;
constexpr float buttonFontHeight = 11.0f;
constexpr float buttonTrackingPx = 1.54f;
constexpr float heldDownDarkening = 1.15f;
constexpr float fieldCornerPx = 6.0f;
constexpr juce::uint8 highlightAlpha = 0x4C;

constexpr juce::uint8 backdropAlpha = 0xE0;
constexpr float panelCornerPx = 12.0f;
constexpr float panelMarginPx = 22.0f;
constexpr float titleTopPx = 18.0f;
constexpr float titleHeightPx = 26.0f;
constexpr float titleFontHeight = 19.0f;
constexpr float bodyTopPx = 50.0f;

// Divides each colour channel and drops the fraction, so 200 becomes 173; alpha stays as it was.
juce::Colour darkenedForPress (juce::Colour colour)
{
    const auto scale = [] (juce::uint8 channel)
    { return static_cast<juce::uint8> (static_cast<float> (channel) / heldDownDarkening); };
    return juce::Colour (scale (colour.getRed()), scale (colour.getGreen()), scale (colour.getBlue()), colour.getAlpha());
}

// The half pixel offset puts a 1 px line on whole pixels: 100 by 28 gives 99 by 27 from 0.5, 0.5.
// Sizes below 1 become 0 instead of negative.
juce::Rectangle<float> outlineOf (float width, float height)
{
    return { 0.5f, 0.5f, juce::jmax (width - 1.0f, 0.0f), juce::jmax (height - 1.0f, 0.0f) };
}
} // namespace

namespace Card
{
Look::Look (const UiPalette& palette)
{
    for (int i = 0; i < numEntries; ++i)
        entries[static_cast<size_t> (i)] = palette[i];

    // Only text, highlight and caret need colour IDs, as the overrides below paint a field's
    // background and outline from the entries.
    setColour (juce::TextEditor::textColourId, entry (4));
    setColour (juce::TextEditor::highlightColourId, entry (6).withAlpha (highlightAlpha));
    setColour (juce::TextEditor::highlightedTextColourId, entry (4));
    setColour (juce::CaretComponent::caretColourId, entry (4));
}

// The main button shows a press but no hover, the others a hover but no press. The colour JUCE
// passes in is ignored.
void Look::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool isMouseOverButton, bool isButtonDown)
{
    const auto area = outlineOf (static_cast<float> (button.getWidth()), static_cast<float> (button.getHeight()));

    if (button.getComponentID() == mainButtonId)
    {
        g.setColour (isButtonDown ? darkenedForPress (entry (7)) : entry (7));
        g.fillRoundedRectangle (area, buttonCornerPx);
        g.setColour (entry (7));
    }
    else
    {
        g.setColour (isMouseOverButton ? entry (0) : entry (3));
        g.fillRoundedRectangle (area, buttonCornerPx);
        g.setColour (entry (2));
    }

    g.drawRoundedRectangle (area, buttonCornerPx, 1.0f);
}

void Look::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto font = uiFont (buttonFontHeight);
    const auto text = button.getButtonText().toUpperCase();
    auto colour = button.getComponentID() == mainButtonId ? entry (8) : entry (4);

    if (! button.isEnabled())
        colour = colour.withMultipliedAlpha (0.5f);

    const auto width = static_cast<float> (button.getWidth());
    // Measuring and drawing use the same tracking, which keeps the text centred. Text wider than
    // the button gives a negative x and sticks out equally on both sides.
    const auto x = (width - trackedTextWidth (font, text, buttonTrackingPx)) / 2.0f;
    g.setColour (colour);
    drawTrackedText (g, font, text, x, centredBaseline (font, 0.0f, static_cast<float> (button.getHeight())), buttonTrackingPx);
}

void Look::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor&)
{
    g.setColour (entry (0));
    g.fillRoundedRectangle (0.0f, 0.0f, static_cast<float> (width), static_cast<float> (height), fieldCornerPx);
}

void Look::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    // Passing true also counts focus held by a child of the editor.
    g.setColour (editor.hasKeyboardFocus (true) ? entry (4) : entry (2));
    g.drawRoundedRectangle (0.5f, 0.5f, static_cast<float> (width) - 1.0f, static_cast<float> (height) - 1.0f, fieldCornerPx, 1.0f);
}
} // namespace Card

juce::Rectangle<float> paintCardFrame (juce::Graphics& g, juce::Rectangle<float> panel, const Card::Look& look, const juce::String& title)
{
    g.fillAll (look.entry (0).withAlpha (backdropAlpha));

    g.setColour (look.entry (1));
    g.fillRoundedRectangle (panel, panelCornerPx);
    g.setColour (look.entry (2));
    // outlineOf starts at the origin, so the panel's position is added to move the outline onto
    // the panel.
    g.drawRoundedRectangle (outlineOf (panel.getWidth(), panel.getHeight()) + panel.getPosition(), panelCornerPx, 1.0f);

    g.setColour (look.entry (4));
    g.setFont (uiFont (titleFontHeight));
    const auto innerWidth = juce::jmax (panel.getWidth() - 2.0f * panelMarginPx, 0.0f);
    g.drawText (title, juce::Rectangle<float> (panel.getX() + panelMarginPx, panel.getY() + titleTopPx, innerWidth, titleHeightPx), juce::Justification::centredLeft, true);

    // A panel 300 px high leaves 250 px of body, which runs down to the panel's bottom edge.
    return { panel.getX() + panelMarginPx, panel.getY() + bodyTopPx, innerWidth, juce::jmax (panel.getHeight() - bodyTopPx, 0.0f) };
}
