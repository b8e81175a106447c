/*
 * Declares the editor window, which owns its controls and hands itself to them as their
 * EditorOwner. Through that interface a control reads the theme, reaches the processor, asks for a
 * repaint or opens the loops menu without knowing this class. Sliders are tied to their value
 * boxes through KnobBinding records, and the actions of the editor's own buttons are kept in
 * public std::function members. Because the controls are built in declaration order and destroyed
 * in reverse, the order of the private members matters.
 */
#pragma once

#include "editor/AboutPanel.h"
#include "editor/EditorOwner.h"
#include "editor/FillTag.h"
#include "editor/KindTag.h"
#include "editor/KnobLook.h"
#include "editor/LoopDisplay.h"
#include "editor/LoopName.h"
#include "editor/LoopsMenu.h"
#include "editor/MenuLook.h"
#include "editor/MixWithTag.h"
#include "editor/PitchKnob.h"
#include "editor/SrButton.h"
#include "editor/TolmPile.h"
#include "editor/TrimSlider.h"
#include "editor/ValueBox.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>

// A forward declaration is enough because this header only stores and returns a reference to the
// processor.
class QuorblixProcessor;

// The full editor: one 848 by 656 unit layout in a single content component, scaled as a whole
// to the window and centred. It builds every control, polls the processor every 33 ms and
// repaints only what changed, runs the buttons' actions and takes dropped sound files and
// folders. Message thread only.
class QuorblixEditor : public juce::AudioProcessorEditor,
                       public juce::FileDragAndDropTarget,
                       public juce::Timer,
                       public EditorOwner
{
public:
    // Keeps a reference, so the processor must outlive the editor.
    explicit QuorblixEditor (QuorblixProcessor& processorToEdit);
    ~QuorblixEditor() override;

    static constexpr int designWidth = 848;
    static constexpr int designHeight = 656;
    static constexpr float bypassedAlpha = 0.42f;
    static constexpr const char* versionText = "1.0.0";

    // A click area over the header logo.
    class AboutHotspot : public juce::Component,
                         public juce::SettableTooltipClient
    {
    public:
        void mouseUp (const juce::MouseEvent& e) override;

        std::function<void()> onClick;
    };

    // The editor's tooltip window: tips show after 600 ms, and only while the tips flag is on.
    class TipWindow : public juce::TooltipWindow
    {
    public:
        explicit TipWindow (juce::Component* parentToUse);

        // JUCE asks this for the text of the component under the mouse and shows no tip for an
        // empty string, so one override can silence the controls without changing them.
        juce::String getTipFor (juce::Component& component) override;

        bool tipsOn = true;
    };

    using ParseFunction = std::function<std::optional<double> (const juce::String&)>;

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void resized() override;

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    // x and y are in the editor's own pixels, not in layout units. At a scale of 2 a drop at x =
    // 200 is at 100 in the layout, before any centring offset is taken off.
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    void timerCallback() override;

    // EditorOwner
    bool isDarkMode() const override { return dark; }
    QuorblixProcessor& getProcessor() override { return processor; }
    void repaintEditor() override { repaint(); }
    bool areTipsOn() const override { return tipWindow.tipsOn; }
    // Only flips the flag; closing a tip that is already on screen is left to hideTip().
    void setTipsOn (bool shouldShowTips) override { tipWindow.tipsOn = shouldShowTips; }
    void hideTip() override { tipWindow.hideTip(); }
    void showLoopsMenu (juce::Component& from) override { loopsMenu.showLoopsMenu (from); }
    // Children of content share its transform, so a card added here is laid out in design units
    // and scales with everything else.
    juce::Component* getCardParent() override { return &content; }

    void setDarkMode (bool shouldBeDark);
    void applyViewMode();
    float readParameter (juce::StringRef id) const;

    void refreshValueBoxes();
    void updateCaptureButtons();
    // Part of the EditorOwner interface too, so a control can ask for this refresh through its
    // owner.
    void refreshLoopViews() override;
    bool hasAdvancedChanges() const;

    // The handlers of the editor's own buttons and knobs.
    std::function<void()> onPreviousLoop, onNextLoop, onRandomLoop, onDarkMode, onPreview, onThru;
    // The handlers in this group start empty, and calling an empty std::function throws
    // std::bad_function_call, so assign or check one before it is called.
    std::function<void (bool shift)> onCapture;
    std::function<void (int index)> onCaptureBars, onCut;
    std::function<void()> onSensChange, onAboutClick, onAdvanced, onUpdate, onKnobChange;

    juce::Component& getContent() noexcept { return content; }
    juce::AffineTransform getContentTransform() const noexcept { return contentTransform; }
    LoopDisplay& getLoopDisplay() noexcept { return loopDisplay; }
    TolmPile& getPile() noexcept { return pile; }
    MenuLook& getMenuLook() noexcept { return menuLook; }
    AboutPanel& getAboutPanel() noexcept { return aboutPanel; }
    LoopsMenu& getLoopsMenu() noexcept { return loopsMenu; }

private:
    friend struct QuorblixEditorTestAccess;

    // What a value box shows and how its typed text is read.
    struct KnobBinding
    {
        // Slider and box are borrowed, not owned: a binding is valid only as long as both controls
        // live.
        juce::Slider* slider;
        ValueBox* box;
        // Only the pointer is kept, so the text must outlive the binding, as a string literal
        // does.
        const char* id;
        // An empty optional marks text that could not be read, which keeps a bad entry apart from
        // a typed 0.
        ParseFunction parse;
    };

    void attachKnob (juce::Slider& slider, ValueBox& box, const char* id, double doubleClickValue, ParseFunction parse);
    void onValueBoxCommit (const KnobBinding& binding, const juce::String& text);
    static void setBoxText (ValueBox& box, const juce::String& text);
    bool isMainPlayerInFill();
    void buildCaptureHandlers();

    // Bound before the controls below are built, so a control that asks its owner for the
    // processor in its constructor gets a valid reference.
    QuorblixProcessor& processor;
    // Controls receive *this while the editor is still being built. Their constructors must not
    // call owner functions that read members declared further down, such as areTipsOn(), which
    // needs tipWindow.
    LoopName loopName { *this };
    KindTag kindTag { *this };
    MixWithTag mixWithTag { *this };
    FillTag fillTag { *this };
    float fillMarker = -1.0f;
    juce::String keepText { "New every bar" };
    bool dark = false;
    juce::Component content;
    juce::AffineTransform contentTransform;
    bool constructed = false;
    KnobLook knobLook { *this };
    // Must stay above loopsMenu, whose initialiser takes it: this way the look is built before the
    // menu and destroyed after it.
    MenuLook menuLook { *this };
    LoopsMenu loopsMenu { *this, *this, menuLook }; // its file dialog lives in its own slot
    SrButton previousButton { "Previous loop", 1, *this };
    SrButton nextButton { "Next loop", 2, *this };
    // Icon kind 3 is the die, the one kind that SrButton spins and gives a new face on flash().
    SrButton randomButton { "Random loop", 3, *this };
    SrButton darkModeButton { "Dark mode", 6, *this };
    LoopDisplay loopDisplay { *this };
    TolmPile pile { *this };
    // Held by pointer because SrButton has no default constructor; the four entries are null until
    // they are filled.
    std::array<std::unique_ptr<SrButton>, 4> cutButtons;
    SrButton grooveButton { "Groove", 11, *this };
    // Kind 0 makes a text button, which shows its name in capitals.
    SrButton advancedButton { "Advanced", 0, *this };
    SrButton updateButton { "Update", 0, *this };
    juce::String updateVersion;
    juce::Slider chaosKnob, swingKnob, mixKnob, sensSlider;
    TrimSlider trimSlider;
    PitchKnob pitchKnob;
    ValueBox chaosBox, swingBox, mixBox, transposeBox, trimBox;
    // Declared after the sliders so that the attachments go first: each one removes itself as a
    // listener from its slider when destroyed. The size is fixed, so attaching a seventh slider
    // needs a larger array.
    std::array<std::unique_ptr<juce::SliderParameterAttachment>, 6> sliderAttachments;
    SrButton revButton { "Rev", 12, *this };
    SrButton pitchButton { "Pitch", 13, *this };
    SrButton panButton { "Pan", 15, *this };
    SrButton filterButton { "Filter", 16, *this };
    SrButton stutterButton { "Stutter", 17, *this };
    SrButton volumeButton { "Volume", 18, *this };
    SrButton reverbButton { "Reverb", 19, *this };
    SrButton delayButton { "Delay", 20, *this };
    SrButton driveButton { "Drive", 21, *this };
    // Must stay below the buttons for the same reason as the slider attachments.
    std::array<std::unique_ptr<juce::ButtonParameterAttachment>, 10> buttonAttachments;
    AboutHotspot aboutHotspot;
    AboutPanel aboutPanel { *this };
    TipWindow tipWindow { this };

    // Adding a binding can move the earlier ones in memory, so a reference into this vector does
    // not survive a later push.
    std::vector<KnobBinding> knobBindings;
    size_t attachedKnobs = 0;

    // The timer's last-seen values; the start values make the first tick redraw everything.
    bool bypassed = false;
    int lastChangeCount = -1;
    int lastStep = -2;
    int lastCut = -1;
    int lastPileVersion = -1;
    int lastKind = -1;
    int lastMixWithTrack = 0;
    bool lastRunning = false;
    bool lastPreview = false;
    bool lastKeep = false;
    bool lastThru = false;
    juce::String lastStatus;
    double lastPosition = -1.0;
    float lastFillTranspose = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuorblixEditor)
};
