/*
 * Edits one processor parameter by mouse and paints its value as text. A press opens a host
 * gesture and stores an anchor, each drag step works out a value from that anchor and hands it to
 * setDelay, and the release closes the gesture. The delay itself stays in the processor; the box
 * keeps only its drag state, the last value it asked to show and a repaint count.
 */
#include "editor/DelayBox.h"

#include "editor/EditorOwner.h"
#include "editor/UiLook.h"
#include "processor/ParameterIds.h"
#include "processor/QuorblixProcessor.h"

#include <cmath>

namespace
{
constexpr float minDelayMs = -100.0f;
constexpr float maxDelayMs = 500.0f;
constexpr float msPerPixel = 0.5f;
constexpr float fineMsPerPixel = 0.1f;
constexpr float shownChangeMs = 0.05f;
constexpr float fontHeight = 11.0f;
constexpr float tracking = 1.54f;
constexpr float valueGapPx = 7.0f;
} // namespace

DelayBox::DelayBox (EditorOwner& editorOwner) : owner (editorOwner)
{
    setComponentID ("trackdelay");
    setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
    setTooltip ("Track delay: how late this track's sound reaches QUORBLIX (a plugin before it that adds delay). CAPTURE "
                "learns it; capture and playback both follow it. Drag up / down (Shift = fine), double-click for 0");
}

juce::RangedAudioParameter* DelayBox::parameter() const
{
    return owner.getProcessor().findParameter (ParameterIds::trackDelay);
}

float DelayBox::getDelay() const
{
    return owner.getProcessor().getRawValue (ParameterIds::trackDelay);
}

void DelayBox::setDelay (float milliseconds)
{
    const auto value = juce::jlimit (minDelayMs, maxDelayMs, milliseconds);

    if (auto* delay = parameter())
        delay->setValueNotifyingHost (delay->convertTo0to1 (value));

    repaintIfChanged();
}

void DelayBox::repaintIfChanged()
{
    const auto delay = getDelay();

    // lastShown starts at -1000, far below the range, so the first call repaints. The 0.05 ms
    // threshold is half of the 0.1 ms grid a drag writes on, so one grid step passes it and float
    // noise does not.
    if (std::abs (delay - lastShown) > shownChangeMs)
    {
        lastShown = delay;
        ++repaintRequests;
        repaint();
    }
}

void DelayBox::mouseDown (const juce::MouseEvent& e)
{
    dragStartValue = getDelay();
    dragAnchorY = e.position.y;
    dragFine = e.mods.isShiftDown();

    if (auto* delay = parameter())
        delay->beginChangeGesture();
}

void DelayBox::mouseDrag (const juce::MouseEvent& e)
{
    const bool fine = e.mods.isShiftDown();

    // Without a new anchor, the pixels already dragged would be counted again at the other step
    // size and the value would jump.
    if (fine != dragFine)
    {
        dragStartValue = getDelay();
        dragAnchorY = e.position.y;
        dragFine = fine;
    }

    const auto pixels = std::round (e.position.y - dragAnchorY);
    // y grows downwards, so pixels is negative for an upward drag and the minus raises the delay.
    // From 20 ms, 30 pixels up give 35 ms, or 23 ms with Shift. Multiplying by 10, rounding and
    // dividing again keeps tenths.
    setDelay (std::round ((dragStartValue - pixels * (fine ? fineMsPerPixel : msPerPixel)) * 10.0f) / 10.0f);
}

void DelayBox::mouseUp (const juce::MouseEvent&)
{
    if (auto* delay = parameter())
        delay->endChangeGesture();

    repaint();
}

void DelayBox::mouseDoubleClick (const juce::MouseEvent&)
{
    // A gesture of its own: the host sees the return to 0 as one move.
    auto* delay = parameter();

    if (delay != nullptr)
        delay->beginChangeGesture();

    setDelay (0.0f);

    if (delay != nullptr)
        delay->endChangeGesture();
}

void DelayBox::paint (juce::Graphics& g)
{
    const auto& colours = owner.isDarkMode() ? darkPalette() : lightPalette();
    const auto font = uiFont (fontHeight);
    const auto baseline = centredBaseline (font, 0.0f, static_cast<float> (getHeight()));

    g.setColour (colours[5]);
    drawTrackedText (g, font, "DELAY", 0.0f, baseline, tracking);

    // The text and its colour both use the rounded value: 0.4 ms paints "0 MS" in the colour of
    // zero.
    const auto shown = juce::roundToInt (getDelay());
    const auto text = juce::String (shown) + " MS";
    const auto x = trackedTextWidth (font, "DELAY", tracking) + valueGapPx;
    g.setColour (shown != 0 ? colours[6] : colours[5]);
    drawTrackedText (g, font, text, x, baseline, tracking);

    if (isMouseOverOrDragging())
    {
        g.setColour (colours[2]);
        g.fillRect (juce::Rectangle<float> (x, baseline + 4.0f, trackedTextWidth (font, text, tracking), 1.0f));
    }
}
