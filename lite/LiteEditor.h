#pragma once

#include "editor/EditorOwner.h"
#include "editor/UiLook.h"
#include "editor/ValueBox.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

class QuorblixProcessor;

// The LITE edition's editor: one square screen designed at 440 by 440 units and scaled as a whole
// (a window of another shape shows it centred at the scale that fits): the product name, the CUT
// selector, the big die that rolls, THRU, the MIX knob with its value box, DRAG WAV, the status
// lines and the About overlay. Message thread only; it polls the processor every 33 ms (16 ms
// while the die rolls) and repaints only what changed.
class LiteEditor : public juce::AudioProcessorEditor,
                   public LookOwner,
                   private juce::Timer
{
public:
    explicit LiteEditor (QuorblixProcessor& processorToEdit);
    ~LiteEditor() override;

    void resized() override;
    bool isDarkMode() const override;

    // (now - rollStart) / 950 ms while the die rolls, else -1.
    double rollProgress() const;

    void updateMixBox();
    void restyleMixBox();

    // Label colours for a palette: text and caret in the text colour, a bare field while editing.
    static void applyLabelPalette (juce::Label& label, const UiPalette& palette);

    // Tests step the animation's clock (milliseconds); an empty function restores the system's.
    void setClock (std::function<double()> millisecondClock);

    static constexpr int designSize = 440;
    static constexpr double rollMs = 950.0;
    static constexpr float bypassedAlpha = 0.42f;

    class KnobLook;
    class Control;
    class Content;
    class Stage;
    class NameButton;
    class DragWav;
    class Original;
    class CutSwitch;
    class About;

private:
    friend struct LiteEditorTestAccess;

    void timerCallback() override;
    double now() const;
    void startRollAnimation();
    void mixKnobChanged();
    void commitMixText (const juce::String& text);
    void setTipsShown (bool on);
    juce::String stateSummary() const;
    bool hasLoop() const;

    static constexpr int idleTickMs = 33;
    static constexpr int animationTickMs = 16;
    static constexpr int tipDelayMs = 600;
    static constexpr int noTipDelayMs = 1000000;

    QuorblixProcessor& processor;
    std::function<double()> clock;
    double rollStart = -1.0;
    int dieFace = 5;
    int spinFace = 5;

    std::unique_ptr<KnobLook> look;
    std::unique_ptr<Content> content;
    std::unique_ptr<Stage> stage;
    std::unique_ptr<NameButton> nameButton;
    std::unique_ptr<DragWav> dragWav;
    std::unique_ptr<Original> thruButton;
    std::unique_ptr<CutSwitch> cutSwitch;
    std::unique_ptr<About> about;
    juce::Slider mixKnob;
    ValueBox mixBox;
    std::unique_ptr<juce::SliderParameterAttachment> mixAttachment;
    int lastCaptureCount = 0;
    juce::TooltipWindow tipWindow;
    int tipDelayMsNow = tipDelayMs;
    juce::ComponentBoundsConstrainer constrainer;
    int lastRollGeneration = 0;
    bool lastBypassed = false;
    juce::String lastSummary;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LiteEditor)
};
