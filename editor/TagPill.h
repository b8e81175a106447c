#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

struct UiPalette;

// The rounded pill the kind, mix-with and fill tags show their words in: an outline and the text
// upper-cased in one colour, on the raised surface while the mouse is over it.
namespace TagPill
{
// The pill's width for a text.
float widthFor (const juce::String& text);

// A pill of that width at x in a tag of the given height.
juce::Rectangle<float> placeAt (float x, float width, int tagHeight);

void draw (juce::Graphics& g, const UiPalette& palette, juce::Rectangle<float> pill, const juce::String& text, juce::Colour colour, bool hovered);

// A pill for the text centred in a tag of the given size.
void drawCentred (juce::Graphics& g, const UiPalette& palette, juce::Rectangle<int> tag, const juce::String& text, juce::Colour colour, bool hovered);
} // namespace TagPill
