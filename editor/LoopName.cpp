/*
 * Draws the loop's name over a smaller source line with a chevron, and turns a click into a
 * request for the menu. Painting keeps no state of its own: the loop, the status text and the dark
 * flag are read from the owner each time, so a change shows only at the next repaint. The two text
 * lines are laid out as one block, centred in the component's height.
 */
#include "editor/LoopName.h"

#include "editor/UiLook.h"
#include "processor/QuorblixProcessor.h"

namespace
{
constexpr float hoverTop = 3.0f;
constexpr float hoverCorner = 6.0f;
constexpr float nameHeight = 14.0f;
constexpr float nameLineHeight = 15.4f; // the two lines' heights, for centring the pair
constexpr float sourceLineHeight = 12.1f;
constexpr float nameInset = 4.0f;
constexpr float nameBoxHeight = 23.4f;
constexpr float sourceHeight = 11.0f;
constexpr float sourceTracking = 1.54f;
// The middle of the second line, 15.4 + 12.1 / 2 = 21.45, so it has to change along with the two
// line heights.
constexpr float sourceCentreBelowTop = 21.45f;
constexpr float sourceLeftShift = 5.0f; // leaves room for the chevron
constexpr float chevronGap = 3.0f;
constexpr float chevronHalfWidth = 3.0f;
constexpr float chevronTop = 5.0f; // above the baseline
constexpr float chevronDepth = 3.0f;
constexpr float chevronStroke = 1.2f;
} // namespace

LoopName::LoopName (EditorOwner& ownerToUse)
    : owner (ownerToUse)
{
}

void LoopName::mouseUp (const juce::MouseEvent& e)
{
    // JUCE sends the release to the component that got the press, wherever the pointer is by then,
    // so dragging off the name before letting go cancels the click.
    if (getLocalBounds().toFloat().contains (e.position))
        owner.showLoopsMenu (*this);
}

void LoopName::paint (juce::Graphics& g)
{
    const auto& palette = owner.isDarkMode() ? darkPalette() : lightPalette();
    const auto w = static_cast<float> (getWidth());
    const auto h = static_cast<float> (getHeight());

    if (isMouseOver())
    {
        g.setColour (palette[1]);
        g.fillRoundedRectangle (0.0f, hoverTop, w, h - 2.0f * hoverTop, hoverCorner);
    }

    auto& processor = owner.getProcessor();
    const auto loop = processor.getLoop();
    // At h = 40 this gives (40 - 15.4 - 12.1) / 2 = 6.25; the name's box then runs from 2.25 to
    // 25.65, centred on its 15.4 line.
    const auto t = (h - nameLineHeight - sourceLineHeight) / 2.0f;

    g.setColour (loop != nullptr ? palette[4] : palette[5]);
    g.setFont (uiFont (nameHeight));
    g.drawText (loop != nullptr ? loop->name : juce::String ("No loop yet"), juce::Rectangle<float> (nameInset, t - 4.0f, w - 2.0f * nameInset, nameBoxHeight),
                juce::Justification::centred, true);

    juce::String source;

    if (processor.getStatusText().isNotEmpty())
    {
        source = processor.getStatusText();
        g.setColour (palette[6]);
    }
    else
    {
        source = loop != nullptr ? loop->kindText + juce::String::fromUTF8 (" \xc2\xb7 ") + juce::String (juce::roundToInt (getLoopTempo (*loop))) + " BPM"
                                 : juce::String ("Starter loops");
        g.setColour (palette[5]);
    }

    // Capitals have other widths, so this comes before the measuring that places both the text and
    // the chevron.
    source = source.toUpperCase();
    const auto font = uiFont (sourceHeight);
    const auto tw = trackedTextWidth (font, source, sourceTracking);
    const auto x = w / 2.0f - (tw + sourceTracking) / 2.0f - sourceLeftShift;
    const auto baseline = centredBaseline (font, t + sourceCentreBelowTop, 0.0f);
    drawTrackedText (g, font, source, x, baseline, sourceTracking);

    const auto chevronLeft = x + tw + sourceTracking + chevronGap;
    juce::Path chevron;
    chevron.startNewSubPath (chevronLeft, baseline - chevronTop);
    chevron.lineTo (chevronLeft + chevronHalfWidth, baseline - chevronTop + chevronDepth);
    chevron.lineTo (chevronLeft + 2.0f * chevronHalfWidth, baseline - chevronTop);
    g.setColour (palette[5]);
    g.strokePath (chevron, juce::PathStrokeType (chevronStroke, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
