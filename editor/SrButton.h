#pragma once

#include "editor/EditorOwner.h"
#include "editor/UiLook.h"

#include <functional>

// The one button of the full editor: a rounded box (corners squarable so buttons sit flush in a
// group) with an icon or letter-spaced text, an optional second label beside the icon, toggled,
// lit, progress and notice-dot looks, and a short flash after each press; the die icon spins and
// shows a new face when it flashes. The owner may catch right-clicks. Message thread only.
class SrButton : public juce::Button, public juce::Timer
{
public:
    // The icon kinds of makeIconPath; 0 is a text button showing its name.
    SrButton (const juce::String& name, int iconKind, LookOwner& owner);
    ~SrButton() override;

    // Starts the flash (and rolls the die to a new face); the owner calls it from its click
    // handlers.
    void flash();

    // The width that fits the content.
    int getFitWidth() const;

    int getIconKind() const noexcept { return iconKind; }
    // Swaps the icon (play and stop, moon and sun); the caller repaints.
    void setIconKind (int kind) noexcept { iconKind = kind; }
    int getDieFace() const noexcept { return dieFace; }
    bool isFlashing() const noexcept { return pressTime >= 0.0; }

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void timerCallback() override;

    // Which corners of the box are rounded: 0 all, 1 left, 2 none, 3 right, 4 top, 5 bottom,
    // 6 top left, 7 top right, 8 bottom left, 9 bottom right.
    int cornerShape = 0;
    juce::String secondLabel;
    // When set, right-button presses and releases go here instead of to the button.
    std::function<void (const juce::MouseEvent&)> onRightClick;
    float fontHeight = 11.0f;
    bool showDot = false;
    // 0..1 fills the box from the left; below 0 nothing is drawn.
    float progress = -1.0f;
    // Accent face with white text.
    bool lit = false;

    // The flash's clock in milliseconds; tests replace it to step time.
    std::function<double()> clockMs = []
    { return juce::Time::getMillisecondCounterHiRes(); };

private:
    float getTracking() const noexcept;

    double pressTime = -1.0;
    int dieFace = 0;
    int iconKind;
    LookOwner& owner;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SrButton)
};
