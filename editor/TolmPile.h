#pragma once

#include "editor/EditorOwner.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

struct UiPalette;

// The strip that shows the pile of the last rolls as numbered boxes: a click brings a slot back
// (or lets a held one go), a right-click stars it, a drag takes it into the host as a WAV; the
// DRAG WAV button drags out the pattern playing now. It keeps no pile data of its own: paint and
// hit tests read the processor's pile. Message thread only.
class TolmPile : public juce::Component,
                 public juce::SettableTooltipClient
{
public:
    // Hit codes besides slot indices (0..).
    static constexpr int dragWavCode = -1;
    static constexpr int nothingCode = -2;

    explicit TolmPile (EditorOwner& ownerToUse);

    // What lies at a point of the component: a slot index, dragWavCode or nothingCode.
    int hitCodeAt (juce::Point<float> position) const;

    // The index of the slot with this number in the processor's pile now; -1 when it has left.
    int findSlotNumbered (int number) const;

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

private:
    // The timer may file a roll between press and release and evict a slot, which moves every
    // index: the pressed slot is known by its number, and this finds where it is now (-1 gone).
    int findPressedSlot() const;
    void startDragOut();
    void paintSlot (juce::Graphics& g, const UiPalette& palette, int index, bool holdsPlaying) const;
    void paintDragWavButton (juce::Graphics& g, const UiPalette& palette) const;

    EditorOwner& owner;
    int hovered = nothingCode;
    int pressed = nothingCode;
    int pressedNumber = 0; // the pressed slot's number; meaningful while pressed >= 0
    bool dragging = false;

    const juce::Font labelFont;
    const juce::Font numberFont;
    const float dragLabelWidth;

    // Outlines stroked once, filled at their place on every paint: a slot's at x 0, the DRAG WAV
    // face's at the button's left edge, the icon's at its origin.
    const juce::Path slotOutline;
    const juce::Path dragWavOutline;
    const juce::Path dragIcon;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TolmPile)
};
