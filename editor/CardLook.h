#pragma once

#include "editor/UiLook.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace Card
{
// The look of the cards drawn over an editor (questions, the problem report): their buttons and
// text fields. A button with the component ID "main" is the card's confirming button, drawn
// filled. Keeps its own copy of the palette's first nine colours, so it outlives nothing.
class Look : public juce::LookAndFeel_V4
{
public:
    static constexpr int numEntries = 9;
    static constexpr const char* mainButtonId = "main";

    explicit Look (const UiPalette& palette);

    // Palette entry 0 to 8 (0 background, 1 surface, 2 lines, 4 text, 5 dim text, 6 accent,
    // 7 main face, 8 main text).
    juce::Colour entry (int index) const { return entries[static_cast<size_t> (index)]; }

    void drawButtonBackground (juce::Graphics& g,
                               juce::Button& button,
                               const juce::Colour& backgroundColour,
                               bool isMouseOverButton,
                               bool isButtonDown) override;
    void drawButtonText (juce::Graphics& g, juce::TextButton& button, bool isMouseOverButton, bool isButtonDown) override;

    void fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor) override;
    void drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor) override;

private:
    std::array<juce::Colour, numEntries> entries;
};
} // namespace Card

// Paints a card's dimmed backdrop over the whole component, its rounded panel and its title, and
// returns the panel's body (below the title, inside the margins).
juce::Rectangle<float> paintCardFrame (juce::Graphics& g, juce::Rectangle<float> panel, const Card::Look& look, const juce::String& title);
