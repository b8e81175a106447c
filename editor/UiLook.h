#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

// The look every drawn part of both editors shares: the two colour tables, the embedded typeface,
// letter-spaced (tracked) text, captions, the small icons and the About panels' platform line.
// Message thread only (paint calls). The only state is a few function-local statics (the
// typeface, the palettes, the two platform logos), each built once on first use.
//
// Looks (juce::LookAndFeel_V4 subclasses of the editors) follow one rule: a look ends by ordinary
// destruction, as a member or unique_ptr of its owner, after the owner has taken it off every
// component that uses it (setLookAndFeel (nullptr), or the component dies first). Nothing ever
// calls a look's destructor by hand, so no look dies twice or while a component still draws with
// it.

struct UiPalette
{
    static constexpr int numColours = 15;

    std::array<juce::Colour, numColours> colours;

    // Offset and width of the loop display's level bars, as fractions of a column.
    float levelBarOffset;
    float levelBarWidth;

    const juce::Colour& operator[] (int index) const { return colours[static_cast<size_t> (index)]; }
};

const UiPalette& lightPalette();
const UiPalette& darkPalette();

// The embedded typeface (Fira Sans Condensed SemiBold) at point height h: its ascent is 0.935 h,
// its descent 0.265 h.
juce::Font uiFont (float h);

// The string width of a text: the toolkit's one-line layout of it, whitespace included. Glyphs the
// font lacks that have a stand-in (below) measure as the stand-in.
float stringWidth (const juce::Font& font, const juce::String& text);

// Width of text drawn with `tracking` extra pixels between glyphs; 0 for an empty text.
float trackedTextWidth (const juce::Font& font, const juce::String& text, float tracking);

// Draws text glyph by glyph, the first glyph's origin at x on the baseline.
void drawTrackedText (juce::Graphics& g, const juce::Font& font, const juce::String& text, float x, float baselineY, float tracking);

void drawTrackedTextCentred (juce::Graphics& g, const juce::Font& font, const juce::String& text, float centreX, float baselineY, float tracking);

// The baseline that centres the font's ascent and descent in a box.
float centredBaseline (const juce::Font& font, float top, float height);

// A caption: the text in capitals, uiFont 11, tracking 1.54, centred on centreX and vertically in
// the box, in the current colour.
void drawCaption (juce::Graphics& g, const juce::String& text, float centreX, float top, float height);

// The About panels' platform line: text, the Apple logo, "Mac", " · ", the Windows logo,
// "Windows", centred on centreX, in the current colour.
void drawPlatformLine (juce::Graphics& g, const juce::Font& font, const juce::String& text, float centreX, float baselineY);

// The icon of a kind (1 to 21) in a 12 by 12 unit box; any other kind gives an empty path.
// `filled` says whether it is filled (else stroked).
juce::Path makeIconPath (int kind, bool& filled);

//==============================================================================
// Stand-in glyphs. The embedded typeface lacks "⤓" (U+2913), "▸" (U+25B8), "▾" (U+25BE) and
// "♥" (U+2665) and would draw its empty box for them. Each has a drawn stand-in sized from the
// font, with an advance width; tracked text measures and draws them itself, and
// drawTextWithStandIns does the same for plain text (the report card, the LITE editor).

// Whether the font's typeface has a glyph of its own for the code point (not its missing-glyph
// box).
bool typefaceHasGlyph (const juce::Font& font, juce::juce_wchar codePoint);

// Whether a code point has a stand-in that is used with this font (it has one and the typeface
// lacks the glyph).
bool usesStandIn (const juce::Font& font, juce::juce_wchar codePoint);

// The stand-in's advance width for the font, 0 when the code point has none.
float standInAdvance (const juce::Font& font, juce::juce_wchar codePoint);

// The stand-in's filled outline with its origin at (0, 0) on the baseline; empty when none.
juce::Path makeStandInPath (const juce::Font& font, juce::juce_wchar codePoint);

// Plain text (no tracking) with stand-ins, its origin at x on the baseline; runs of ordinary
// glyphs are laid out by the toolkit at fractional positions.
void drawTextWithStandIns (juce::Graphics& g, const juce::Font& font, const juce::String& text, float x, float baselineY);

// The same placed in an area: horizontally by the justification's left, right or centre flags,
// vertically on centredBaseline of the area. Nothing is cut off or elided.
void drawTextWithStandIns (juce::Graphics& g, const juce::Font& font, const juce::String& text, juce::Rectangle<float> area, juce::Justification justification);
