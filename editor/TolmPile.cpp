/*
 * Shows the processor's pile as a row of numbered slots with a DRAG WAV button at the right edge,
 * and turns mouse actions into starring, recalling, letting go or dragging out a pattern.
 * hitCodeAt reduces a position to one code, a slot index or a special value for the button or for
 * nothing, and hover, tooltip, press and paint all work from such codes. mouseDown records the
 * code and the slot's number; drag and release look the slot up again, because the pile can change
 * in between.
 */
#include "editor/TolmPile.h"

#include "editor/UiLook.h"
#include "editor/UiPlatform.h"
#include "processor/ParameterIds.h"
#include "processor/QuorblixProcessor.h"
#include "processor/TolmPileRules.h"

namespace
{
constexpr float labelHeight = 11.0f;
constexpr float labelTracking = 1.54f;
constexpr float labelCentreY = 16.0f;
constexpr float numberHeight = 10.0f;
constexpr juce::uint8 emptyTextAlpha = 0x99;

constexpr float slotsLeft = 92.0f;
constexpr float slotPitch = 20.0f;
constexpr float slotHitInset = 1.5f; // a slot's hit area starts 1.5 px left of its box
constexpr float slotTop = 4.0f;
constexpr float slotWidth = 17.0f;
constexpr float slotHeight = 24.0f;
constexpr float slotCorner = 4.0f;
constexpr float numberTop = 5.0f;
constexpr float heldGap = 27.0f; // from the last slot's left edge to "HELD"

constexpr int dragWavWidth = 92;
constexpr float dragWavTop = 4.0f;
constexpr float dragWavBottom = 28.0f;
constexpr float dragWavCorner = 6.0f;
constexpr float dragIconTop = 10.0f;
constexpr float dragIconAdvance = 19.0f; // the icon and its gap before the label

constexpr int dragStartDistancePx = 4;

constexpr const char* dragWavTooltip = "Drag the pattern playing now into your DAW: one pass at the song tempo, as a WAV (saved in Music / QUORBLIX Renders)";

float slotX (int index)
{
    return slotsLeft + slotPitch * static_cast<float> (index);
}

juce::Rectangle<float> slotBox (float x)
{
    return { x, slotTop, slotWidth, slotHeight };
}

juce::Rectangle<float> dragWavFace (float bx)
{
    return { bx + 0.5f, dragWavTop + 0.5f, static_cast<float> (dragWavWidth) - 1.0f, dragWavBottom - dragWavTop - 1.0f };
}

// Turns the border into a fillable shape once, so painting only has to move it into place instead
// of stroking it each time.
juce::Path strokedOutline (juce::Rectangle<float> area, float corner)
{
    juce::Path outline, stroked;
    outline.addRoundedRectangle (area, corner);
    juce::PathStrokeType (1.0f).createStrokedPath (stroked, outline);
    return stroked;
}

juce::Path strokedDragIcon()
{
    juce::Path stroked;
    juce::PathStrokeType (1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
        .createStrokedPath (stroked, juce::Drawable::parseSVGPath ("M6 1.5v7M3 5.8 6 8.8l3-3M2 10.5h8"));
    return stroked;
}
} // namespace

// dragLabelWidth is measured with labelFont, so the class must declare the font first. The
// outlines are built at x = 0, which lets paint shift them by a plain translation.
TolmPile::TolmPile (EditorOwner& ownerToUse)
    : owner (ownerToUse),
      labelFont (uiFont (labelHeight)),
      numberFont (uiFont (numberHeight)),
      dragLabelWidth (trackedTextWidth (labelFont, "DRAG WAV", labelTracking)),
      slotOutline (strokedOutline (slotBox (0.0f).reduced (0.5f), slotCorner)),
      dragWavOutline (strokedOutline (dragWavFace (0.0f), dragWavCorner)),
      dragIcon (strokedDragIcon())
{
}

// Returns a slot index from 0 up, or one of the special codes. Callers take any code of 0 or more
// as a valid pile index, so the special codes have to be negative.
int TolmPile::hitCodeAt (juce::Point<float> position) const
{
    const auto width = static_cast<float> (getWidth());

    // Tested first, so the button wins where a long pile or a narrow component puts slots beneath
    // it.
    if (position.x >= width - static_cast<float> (dragWavWidth) && position.x < width && position.y >= dragWavTop
        && position.y < dragWavBottom)
        return dragWavCode;

    if (position.y < 0.0f || position.y >= static_cast<float> (getHeight()))
        return nothingCode;

    const auto slotCount = static_cast<int> (owner.getProcessor().getPile().size());
    // x = 115 gives (115 - 90.5) / 20 = 1.225, slot 1. Each slot takes the full 20 px pitch, so
    // there is no dead gap between boxes. The floor matters left of the row: x = 80 gives -0.525,
    // which must become -1 and not 0.
    const auto index = static_cast<int> (std::floor ((position.x - (slotsLeft - slotHitInset)) / slotPitch));

    return juce::isPositiveAndBelow (index, slotCount) ? index : nothingCode;
}

int TolmPile::findSlotNumbered (int number) const
{
    return TolmPileRules::findSlotNumbered (owner.getProcessor().getPile(), number);
}

// Finds the pressed slot after the pile may have shifted, trusting the old index only if it still
// carries the number seen at the press. Callers take a negative result to mean that the slot is
// gone.
int TolmPile::findPressedSlot() const
{
    const auto& pile = owner.getProcessor().getPile();

    // Where nothing moved, the pressed index itself (a restored pile may repeat a number).
    if (juce::isPositiveAndBelow (pressed, static_cast<int> (pile.size())) && pile[static_cast<size_t> (pressed)].number == pressedNumber)
        return pressed;

    return findSlotNumbered (pressedNumber);
}

void TolmPile::mouseMove (const juce::MouseEvent& e)
{
    const int code = hitCodeAt (e.position);

    if (code != hovered)
    {
        hovered = code;
        repaint();
    }

    setMouseCursor (code == dragWavCode ? juce::MouseCursor::DraggingHandCursor
                    : code >= 0         ? juce::MouseCursor::PointingHandCursor
                                        : juce::MouseCursor::NormalCursor);

    // Set on every move, not just when the code changes, since KEEP or the pile can change while
    // the mouse stays on one slot.
    if (code == dragWavCode)
    {
        setTooltip (dragWavTooltip);
    }
    else if (code >= 0)
    {
        auto& processor = owner.getProcessor();
        const auto number = juce::String (processor.getPile()[static_cast<size_t> (code)].number);

        if (processor.tolmHoldsCurrentPattern (code) && processor.isOn (ParameterIds::keep))
            setTooltip ("Roll " + number + ": held (KEEP is on) - click to let new patterns roll again");
        else
            setTooltip ("Roll " + number
                        + juce::String::fromUTF8 (": click to bring it back (KEEP turns on) \xc2\xb7 right-click to star it (kept with the project) \xc2\xb7 drag it into your DAW"));
    }
    else
    {
        setTooltip ({});
    }
}

void TolmPile::mouseExit (const juce::MouseEvent&)
{
    hovered = nothingCode;
    repaint();
}

void TolmPile::mouseDown (const juce::MouseEvent& e)
{
    pressed = hitCodeAt (e.position);
    pressedNumber = pressed >= 0 ? owner.getProcessor().getPile()[static_cast<size_t> (pressed)].number : 0;
    dragging = false;
}

void TolmPile::mouseDrag (const juce::MouseEvent& e)
{
    // A distance of 4 px still counts as a click; the drag starts above that. A right-button press
    // never starts one.
    if (dragging || pressed == nothingCode || e.mods.isRightButtonDown() || e.getDistanceFromDragStart() <= dragStartDistancePx)
        return;

    // Stays set until the next press, so one gesture exports at most once and its release does not
    // also act as a click.
    dragging = true;
    startDragOut();
}

void TolmPile::startDragOut()
{
    auto& processor = owner.getProcessor();
    const auto& pile = processor.getPile();
    const int index = pressed >= 0 ? findPressedSlot() : -1;
    std::vector<int> steps;
    int number = 0;

    if (index >= 0)
    {
        steps = pile[static_cast<size_t> (index)].steps;
        number = pressedNumber;
    }
    else
    {
        // The DRAG WAV button, or a pressed slot that has left the pile: the pattern playing now.
        steps = processor.snapshotSteps();

        // Searches from the back, so when several slots hold these steps the last one gives the
        // number. It stays 0 if none does.
        if (pressed == dragWavCode)
            for (auto slot = pile.rbegin(); slot != pile.rend(); ++slot)
                if (slot->steps == steps)
                {
                    number = slot->number;
                    break;
                }
    }

    const auto file = processor.renderTolmToWav (steps, number);

    // Without a file on disk no drag is started.
    if (file != juce::File() && file.existsAsFile())
        UiPlatform::get().startExternalFileDrag (file, *this);
}

void TolmPile::mouseUp (const juce::MouseEvent& e)
{
    if (dragging || pressed < 0)
        return;

    const int index = findPressedSlot();

    // The release must be over the slot where it is now: pressing one slot and letting go over
    // another does nothing.
    if (index < 0 || hitCodeAt (e.position) != index)
        return;

    auto& processor = owner.getProcessor();

    if (e.mods.isRightButtonDown())
    {
        processor.toggleTolmStar (index);
    }
    else if (processor.tolmHoldsCurrentPattern (index) && processor.isOn (ParameterIds::keep))
    {
        // Lets the held slot go: its edits stay with it, and the timer rolls once KEEP is off.
        processor.storePatternInPile();
        processor.setParameterValue (ParameterIds::keep, 0.0f);
        processor.bumpPileVersion();
    }
    else
    {
        processor.bringBackTolm (index);
    }

    owner.repaintEditor();
}

void TolmPile::paint (juce::Graphics& g)
{
    const auto& palette = owner.isDarkMode() ? darkPalette() : lightPalette();
    auto& processor = owner.getProcessor();
    const auto& pile = processor.getPile();
    const auto labelBaseline = centredBaseline (labelFont, labelCentreY, 0.0f);

    g.setColour (palette[5]);
    drawTrackedText (g, labelFont, "TOLM PILE", 0.0f, labelBaseline, labelTracking);

    if (pile.empty())
    {
        g.setColour (palette[5].withAlpha (emptyTextAlpha));
        drawTrackedText (g, labelFont, "EVERY ROLL LANDS HERE", slotsLeft, labelBaseline, labelTracking);
    }

    // Taken once, so every slot is compared with the same pattern. Several slots may match, and
    // each is then highlighted.
    const auto playing = processor.snapshotSteps();
    bool anyHoldsPlaying = false;

    for (size_t t = 0; t < pile.size(); ++t)
    {
        const bool holdsPlaying = pile[t].steps == playing;
        anyHoldsPlaying = anyHoldsPlaying || holdsPlaying;
        paintSlot (g, palette, static_cast<int> (t), holdsPlaying);
    }

    if (anyHoldsPlaying && processor.isOn (ParameterIds::keep))
    {
        g.setColour (palette[6]);
        // With three slots the last one starts at 92 + 2 x 20 = 132, so HELD starts at 159.
        drawTrackedText (g, labelFont, "HELD", slotX (static_cast<int> (pile.size()) - 1) + heldGap, labelBaseline, labelTracking);
    }

    paintDragWavButton (g, palette);
}

void TolmPile::paintSlot (juce::Graphics& g, const UiPalette& palette, int index, bool holdsPlaying) const
{
    const auto& slot = owner.getProcessor().getPile()[static_cast<size_t> (index)];
    const auto x = slotX (index);
    const auto box = slotBox (x);

    // The playing look takes precedence, so such a slot shows no hover face.
    if (holdsPlaying)
    {
        g.setColour (palette[7]);
        g.fillRoundedRectangle (box, slotCorner);
        g.setColour (palette[8]);
    }
    else
    {
        if (index == hovered)
        {
            g.setColour (palette[1]);
            g.fillRoundedRectangle (box, slotCorner);
        }

        g.setColour (palette[2]);
        g.fillPath (slotOutline, juce::AffineTransform::translation (x, 0.0f));
        g.setColour (palette[5]);
    }

    // Two digits fit the box: slot 123 shows as 23.
    constexpr int shownNumberModulus = 100;
    g.setFont (numberFont);
    // The remainder carries no leading zero: slot 105 shows as 5 and slot 200 as 0.
    g.drawText (juce::String (slot.number % shownNumberModulus), box.withY (numberTop), juce::Justification::centred, false);

    // Shared by both marks: a dot over the top right corner for a slot with fills, and a bar for a
    // star, at y = 30, just below the box that ends at 28.
    g.setColour (palette[6]);

    if (! slot.fills.empty())
        g.fillEllipse (x + 13.0f, 3.0f, 5.0f, 5.0f);

    if (slot.starred)
        g.fillRoundedRectangle (x + 2.0f, 30.0f, 13.0f, 2.5f, 1.25f);
}

void TolmPile::paintDragWavButton (juce::Graphics& g, const UiPalette& palette) const
{
    const auto bx = static_cast<float> (getWidth() - dragWavWidth);

    g.setColour (hovered == dragWavCode ? palette[1] : palette[3]);
    g.fillRoundedRectangle (dragWavFace (bx), dragWavCorner);
    g.setColour (palette[2]);
    g.fillPath (dragWavOutline, juce::AffineTransform::translation (bx, 0.0f));

    // Centres icon and label as one block and rounds to a whole pixel. With a component 400 wide
    // and a label of 61, bx is 308 and ix is 308 + 46 - 40 = 314, so the label starts at 333.
    const auto ix = static_cast<float> (juce::roundToInt (bx + static_cast<float> (dragWavWidth) / 2.0f - (dragLabelWidth + dragIconAdvance) / 2.0f));
    g.setColour (palette[5]);
    g.fillPath (dragIcon, juce::AffineTransform::translation (ix, dragIconTop));
    drawTrackedText (g, labelFont, "DRAG WAV", ix + dragIconAdvance, centredBaseline (labelFont, dragWavTop, dragWavBottom - dragWavTop),
                     labelTracking);
}
