/*
 * Draws the effect strip of the selected slice and turns clicks on it into mask changes. A click's
 * point becomes a slot index, the slot gives an effect bit, and that bit moves between the slice's
 * always and never masks, which go to the processor; painting and tooltips read the masks back
 * from the player. While the strip is visible, a timer compares the effects now playing on the
 * slice with those last drawn and repaints on a difference.
 */
#include "editor/EditorOwner.h"
#include "editor/LoopDisplay.h"
#include "editor/UiLook.h"
#include "processor/QuorblixProcessor.h"

namespace
{
// Slot k is hit from x = 30 + 21k, but its 20 pixel square is painted from 31 + 21k, so the spare
// pixel lies on its left. Hit test and painting share these values and must move together.
constexpr int firstSlotX = 30;
constexpr int slotPitch = 21;
constexpr float slotSize = 20.0f;
} // namespace

LoopDisplay::FxBar::FxBar (LoopDisplay& owningDisplay) : display (owningDisplay) {}

const std::array<LoopDisplay::FxBar::Slot, LoopDisplay::FxBar::numSlots>& LoopDisplay::FxBar::sliceFxTable()
{
    // The order here is the order on screen from left to right, and slotAt's result indexes it.
    // The table is built once, on the first call.
    static const std::array<Slot, numSlots> table { {
        { EffectBits::pitch, 13, "Pitch" },
        { EffectBits::reverse, 12, "Reverse" },
        { EffectBits::pan, 15, "Pan" },
        { EffectBits::filter, 16, "Filter" },
        { EffectBits::stutter, 17, "Stutter" },
        { EffectBits::volume, 18, "Volume" },
        { EffectBits::delay, 20, "Delay" },
        { EffectBits::reverb, 19, "Reverb" },
    } };

    return table;
}

int LoopDisplay::FxBar::slotAt (juce::Point<int> position)
{
    // The left edge needs its own test: integer division rounds towards zero, so x = 29 would
    // otherwise give (29 - 30) / 21 = 0 and hit the first slot.
    if (position.x < firstSlotX || position.y < 1 || position.y > 23)
        return -1;

    // For example x = 72 gives 42 / 21 = slot 2, while x = 198 gives 168 / 21 = 8, which is past
    // the last slot and returns -1.
    const int slot = (position.x - firstSlotX) / slotPitch;
    return slot <= numSlots - 1 ? slot : -1;
}

EffectMask LoopDisplay::FxBar::sliceFxOnNow() const
{
    const auto& diced = display.player();
    const int slice = display.selectedSlice;
    EffectMask onNow = 0;

    // Several steps may play the same slice, so their effects are joined: one step with Pitch and
    // another with Reverse give both bits. A slice that no step plays gives 0.
    for (int step = 0; step < diced.getStepCount(); ++step)
        if (diced.getOrder (std::min (step, 255)) == slice)
            onNow |= decodeStepEffects (diced.getStepWord (step));

    return onNow;
}

int LoopDisplay::FxBar::hoveredSlot() const
{
    if (! isMouseOver())
        return -1;

    return slotAt (getMouseXYRelative());
}

void LoopDisplay::FxBar::paint (juce::Graphics& g)
{
    const auto& colours = display.palette();
    const auto& diced = display.player();
    const auto w = static_cast<float> (getWidth());
    const auto h = static_cast<float> (getHeight());

    g.setColour (colours[0]);
    g.fillRoundedRectangle (0.5f, 0.5f, std::max (0.0f, w - 1.0f), std::max (0.0f, h - 1.0f), 6.0f);
    g.setColour (colours[6]);
    g.drawRoundedRectangle (0.5f, 0.5f, std::max (0.0f, w - 1.0f), std::max (0.0f, h - 1.0f), 6.0f, 1.0f);

    const int slice = display.selectedSlice;
    const auto alwaysMask = diced.getAlwaysMask (slice);
    const auto neverMask = diced.getNeverMask (slice);
    const auto enabled = static_cast<EffectMask> (display.processor().getEffectMask());
    const auto onNow = sliceFxOnNow();
    // Remembering what is being drawn keeps the next tick from asking for the same picture again.
    lastOnNow = static_cast<int> (onNow);

    g.setColour (colours[4]);
    g.setFont (uiFont (11.0f));
    g.drawText (juce::String (slice + 1), juce::Rectangle<float> (2.0f, 0.0f, 26.0f, 24.0f), juce::Justification::centred, false);

    const int hovered = hoveredSlot();

    for (int k = 0; k < numSlots; ++k)
    {
        const auto& slot = sliceFxTable()[static_cast<size_t> (k)];
        const auto bit = slot.bit;
        const auto x0 = static_cast<float> (firstSlotX + 1 + slotPitch * k);
        // At most one of these four states is true, in the order off, always, never, auto and
        // playing. If none is, the effect is on auto but not playing in this slice now. A bit set
        // in both masks shows as always, which matches the order clickAt tests them in.
        const bool off = (enabled & bit) == 0;
        const bool always = ! off && (alwaysMask & bit) != 0;
        const bool never = ! off && (neverMask & bit) != 0 && ! always;
        const bool autoOn = ! off && ! always && ! never && (onNow & bit) != 0;
        const juce::Rectangle<float> outline (x0 + 0.5f, 2.5f, slotSize - 1.0f, slotSize - 1.0f);

        if (always)
        {
            g.setColour (colours[7]);
            g.fillRoundedRectangle (x0, 2.0f, slotSize, slotSize, 4.0f);
        }
        else if (autoOn)
        {
            g.setColour (colours[6]);
            g.drawRoundedRectangle (outline, 4.0f, 1.0f);
        }
        else if (! off && ! never)
        {
            // An auto slot that is not playing keeps a faint outline that brightens under the
            // mouse. A never slot gets one only while hovered, and an effect that is off for the
            // loop gets none.
            g.setColour (k == hovered ? colours[5] : colours[2]);
            g.drawRoundedRectangle (outline, 4.0f, 1.0f);
        }
        else if (never && k == hovered)
        {
            g.setColour (colours[2]);
            g.drawRoundedRectangle (outline, 4.0f, 1.0f);
        }

        juce::Colour iconColour;

        if (always)
            iconColour = colours[8];
        else if (autoOn)
            iconColour = colours[6];
        else
            iconColour = colours[5].withMultipliedAlpha (off ? 0.3f : (never ? 0.45f : 0.75f));

        g.setColour (iconColour);

        if (autoOn)
            g.fillEllipse (x0 + 8.5f, 18.0f, 3.0f, 3.0f);

        bool filled = false;
        // The call sets filled, which decides whether the path is filled or stroked below.
        auto icon = makeIconPath (slot.iconKind, filled);
        icon.applyTransform (juce::AffineTransform::translation (x0 + 4.0f, 5.5f));

        if (filled)
            g.fillPath (icon);
        else
            g.strokePath (icon, juce::PathStrokeType (1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

        if (never)
        {
            g.setColour (colours[6]);
            g.drawLine (x0 + 5.0f, 17.0f, x0 + 15.0f, 7.0f, 1.5f);
        }
    }
}

void LoopDisplay::FxBar::mouseUp (const juce::MouseEvent& e)
{
    // Releasing outside the bar cancels the click.
    if (contains (e.getPosition()))
        clickAt (e.getPosition());
}

void LoopDisplay::FxBar::clickAt (juce::Point<int> position)
{
    const int k = slotAt (position);
    const int slice = display.selectedSlice;

    if (k < 0 || slice < 0)
        return;

    // A selection made on a slice map that has since been replaced names another slice now.
    const auto map = display.processor().getSliceMap();

    if (map == nullptr || map->version != display.selectedMapVersion)
        return;

    const auto bit = sliceFxTable()[static_cast<size_t> (k)].bit;
    auto& quorblix = display.processor();

    // An effect switched off for the whole loop cannot be cycled here, so its masks stay as they
    // are until it is switched on again.
    if ((static_cast<EffectMask> (quorblix.getEffectMask()) & bit) == 0)
        return;

    const auto& diced = display.player();
    // These are copies, so nothing changes until setSliceEffects is called. Successive clicks on
    // an auto slot set the always bit, then move it to never, then clear it, which is auto again.
    auto alwaysMask = diced.getAlwaysMask (slice);
    auto neverMask = diced.getNeverMask (slice);

    if ((alwaysMask & bit) != 0)
    {
        neverMask |= bit;
        alwaysMask &= ~bit;
    }
    else if ((neverMask & bit) != 0)
    {
        neverMask &= ~bit;
    }
    else
    {
        alwaysMask |= bit;
    }

    quorblix.setSliceEffects (slice, neverMask, alwaysMask);
    requestRepaint();
    display.repaint();
}

juce::String LoopDisplay::FxBar::getTooltip()
{
    return getTooltipAt (getMouseXYRelative());
}

juce::String LoopDisplay::FxBar::getTooltipAt (juce::Point<int> position) const
{
    const int k = slotAt (position);

    if (k < 0)
        return "This slice's CHAOS effects. Click an icon: Auto (CHAOS decides) > Always > Never";

    const auto& slot = sliceFxTable()[static_cast<size_t> (k)];
    const juce::String name (slot.name);
    const auto& diced = display.player();
    const int slice = display.selectedSlice;

    // The tests follow the order paint uses, so the text agrees with the state drawn for the slot.
    if ((static_cast<EffectMask> (display.processor().getEffectMask()) & slot.bit) == 0)
        return name + ": off for the whole loop (the icons left of CHAOS)";

    if ((diced.getAlwaysMask (slice) & slot.bit) != 0)
        return name + ": Always in this slice (click: Never)";

    if ((diced.getNeverMask (slice) & slot.bit) != 0)
        return name + ": Never in this slice (click: Auto)";

    return name + ": Auto, CHAOS decides" + ((sliceFxOnNow() & slot.bit) != 0 ? " (on in this slice now)" : " (not on now)")
           + " - click: Always";
}

void LoopDisplay::FxBar::visibilityChanged()
{
    if (isVisible())
        startTimer (tickMs);
    else
        stopTimer();
}

void LoopDisplay::FxBar::timerCallback()
{
    const auto onNow = static_cast<int> (sliceFxOnNow());

    if (onNow != lastOnNow)
    {
        // Stored here as well as in paint, so a paint that comes late does not make the following
        // ticks ask again.
        lastOnNow = onNow;
        requestRepaint();
    }
}

void LoopDisplay::FxBar::requestRepaint()
{
    ++repaintRequests;
    repaint();
}
