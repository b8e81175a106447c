#pragma once

#include "lite/LiteEditor.h"

// The controls of the LITE editor. Each holds only its owner (DRAG WAV also whether this press has
// started its drag); positions are in design units inside the content. Message thread.

// The MIX knob and box: a bare text field and the knob's drawing.
class LiteEditor::KnobLook : public juce::LookAndFeel_V4
{
public:
    explicit KnobLook (LiteEditor& ownerEditor) : owner (ownerEditor) {}

    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float position, float startAngle,
                           float endAngle, juce::Slider& slider) override;

private:
    LiteEditor& owner;
};

// A clickable area of the screen with a tooltip; most repaint as the mouse comes and goes.
class LiteEditor::Control : public juce::Component, public juce::SettableTooltipClient
{
public:
    Control (LiteEditor& ownerEditor, bool repaintsOnHover) : owner (ownerEditor), hoverRepaints (repaintsOnHover) {}

    void mouseEnter (const juce::MouseEvent&) override
    {
        if (hoverRepaints)
            repaint();
    }

    void mouseExit (const juce::MouseEvent&) override
    {
        if (hoverRepaints)
            repaint();
    }

protected:
    LiteEditor& owner;

private:
    const bool hoverRepaints;
};

// Holds every control and paints the status lines, "MIX", the playing line and the bypass notice.
class LiteEditor::Content : public juce::Component
{
public:
    explicit Content (LiteEditor& ownerEditor) : owner (ownerEditor) {}

    void paint (juce::Graphics& g) override;

    // The line under the die: what the die or THRU would do now.
    juce::String statusLine() const;

    // The line at the bottom right: the processor's status text, else whether the song plays.
    juce::String playingLine() const;

private:
    LiteEditor& owner;
};

// The die: a click rolls (or starts or stops THRU).
class LiteEditor::Stage : public LiteEditor::Control
{
public:
    explicit Stage (LiteEditor& ownerEditor) : Control (ownerEditor, false) {}

    void paint (juce::Graphics& g) override;
    void mouseUp (const juce::MouseEvent& event) override;

    // The die's box in the stage's own coordinates.
    static constexpr float dieBoxX = 120.0f;
    static constexpr float dieBoxY = 13.0f;
    static constexpr float dieBoxSize = 200.0f;
};

// The product name with its LITE badge; opens the About overlay.
class LiteEditor::NameButton : public LiteEditor::Control
{
public:
    explicit NameButton (LiteEditor& ownerEditor) : Control (ownerEditor, true) {}

    void paint (juce::Graphics& g) override;
    void mouseUp (const juce::MouseEvent& event) override;
};

// Drags the pattern playing now into the host as a WAV file.
class LiteEditor::DragWav : public LiteEditor::Control
{
public:
    explicit DragWav (LiteEditor& ownerEditor) : Control (ownerEditor, true) {}

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;

private:
    static constexpr int dragStartDistancePx = 5;

    bool dragStarted = false;
};

// THRU: an arrow and a pill that fills with the bar's progress while it records.
class LiteEditor::Original : public LiteEditor::Control
{
public:
    explicit Original (LiteEditor& ownerEditor) : Control (ownerEditor, true) {}

    void paint (juce::Graphics& g) override;
    void mouseUp (const juce::MouseEvent& event) override;
};

// CUT: four cells, Hits, 1/16, 1/8 and 1/4.
class LiteEditor::CutSwitch : public LiteEditor::Control
{
public:
    explicit CutSwitch (LiteEditor& ownerEditor) : Control (ownerEditor, false) {}

    void paint (juce::Graphics& g) override;
    void mouseUp (const juce::MouseEvent& event) override;

    juce::Rectangle<float> cellBounds (int cell) const;

    static constexpr float captionWidth = 36.0f;
};

// The About card: links, the manual, the problem report and the two switches; a click anywhere
// else closes it.
class LiteEditor::About : public juce::Component
{
public:
    explicit About (LiteEditor& ownerEditor) : owner (ownerEditor) {}

    void paint (juce::Graphics& g) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void mouseMove (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;

    // Item i (0..6) relative to the overlay: three link rows, the two switches, manual, report.
    juce::Rectangle<float> itemBounds (int item) const;

    static constexpr int numItems = 7;

private:
    int itemAt (juce::Point<float> point) const;

    LiteEditor& owner;
    int hoveredItem = -1;
};

// Opens an https:// address in the default browser; anything else is refused.
bool openLink (const juce::String& address);
