/*
 * Measures, places and draws a text pill: drawCentred gets the width from widthFor and the box
 * from placeAt, then passes the box to draw, which relies on the same font, tracking and inset.
 */
#include "editor/TagPill.h"

#include "editor/UiLook.h"

namespace TagPill
{
namespace
{
constexpr float textHeight = 9.5f;
constexpr float textTracking = 1.14f;
constexpr float textInset = 8.0f; // on each side of the text

juce::Font pillFont()
{
    return uiFont (textHeight);
}
} // namespace

float widthFor (const juce::String& text)
{
    return trackedTextWidth (pillFont(), text.toUpperCase(), textTracking) + textTracking + 2.0f * textInset;
}

juce::Rectangle<float> placeAt (float x, float width, int tagHeight)
{
    // The half-pixel inset keeps the 1 px outline inside the tag: a tag 20 high gives a pill from
    // 0.5 to 19.5.
    return { x, 0.5f, width, static_cast<float> (tagHeight) - 1.0f };
}

void draw (juce::Graphics& g, const UiPalette& palette, juce::Rectangle<float> pill, const juce::String& text, juce::Colour colour, bool hovered)
{
    const auto corner = pill.getHeight() / 2.0f;

    if (hovered)
    {
        g.setColour (palette[1]);
        g.fillRoundedRectangle (pill, corner);
    }

    const auto font = pillFont();
    g.setColour (colour);
    g.drawRoundedRectangle (pill, corner, 1.0f);
    drawTrackedText (g, font, text.toUpperCase(), pill.getX() + textInset, centredBaseline (font, pill.getY(), pill.getHeight()), textTracking);
}

void drawCentred (juce::Graphics& g, const UiPalette& palette, juce::Rectangle<int> tag, const juce::String& text, juce::Colour colour, bool hovered)
{
    const auto width = widthFor (text);
    // Text wider than the tag gives a negative x, so the pill overruns both sides equally.
    draw (g, palette, placeAt ((static_cast<float> (tag.getWidth()) - width) / 2.0f, width, tag.getHeight()), text, colour, hovered);
}
} // namespace TagPill
