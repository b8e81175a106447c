#pragma once

#include "editor/DelayBox.h"
#include "editor/SrButton.h"
#include "engine/LoopData.h"
#include "engine/SliceMap.h"
#include "engine/StepWord.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <map>
#include <memory>

class EditorOwner;
class PatternPlayer;
class QuorblixProcessor;
struct UiPalette;

// The large panel in the middle of the full editor: the loop's waveform over the whole sound file
// with its slices, the region in use and its handles, the step row of the rolled pattern, the
// per-slice edits, what plays now, the zoom bar, the loop-length label and the recording status,
// and the controls of its top strip. It keeps no copy of the loop, the slice map or the pattern:
// every paint and hit test asks the processor for them. Message thread only.
class LoopDisplay : public juce::Component,
                    public juce::SettableTooltipClient
{
public:
    // The small strip over a selected slice that sets, per effect, whether steps playing the slice
    // get it always, never or as the dice decide, and shows which ones the pattern plays there now.
    class FxBar : public juce::Component,
                  public juce::TooltipClient,
                  private juce::Timer
    {
    public:
        explicit FxBar (LoopDisplay& owningDisplay);

        struct Slot
        {
            EffectMask bit;
            int iconKind;
            const char* name;
        };

        static constexpr int numSlots = 8;
        static const std::array<Slot, numSlots>& sliceFxTable();

        // The slot under a point of the bar (whole pixels), or -1.
        static int slotAt (juce::Point<int> position);

        // The effects the steps that play the selected slice carry now.
        EffectMask sliceFxOnNow() const;

        void paint (juce::Graphics& g) override;
        void mouseUp (const juce::MouseEvent& e) override;
        juce::String getTooltip() override;
        void visibilityChanged() override;

        // What the tooltip window would be told with the mouse at a point of the bar.
        juce::String getTooltipAt (juce::Point<int> position) const;

        // A click at a point of the bar: cycles that slot's mode for the selected slice.
        void clickAt (juce::Point<int> position);

        // One tick of the 100 ms timer: repaints only when the on-now mask changed.
        void timerCallback() override;

        // How many repaints the bar has asked for itself (clicks and ticks); tests read it.
        int getRepaintRequests() const noexcept { return repaintRequests; }

    private:
        void requestRepaint();
        int hoveredSlot() const;

        int lastOnNow = -1;
        LoopDisplay& display;
        int repaintRequests = 0;

        static constexpr int tickMs = 100;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FxBar)
    };

    explicit LoopDisplay (EditorOwner& editorOwner);
    ~LoopDisplay() override;

    //==============================================================================
    // Coordinate mapping and hit tests, in the display's own logical pixels.
    float sampleToX (double sample) const;
    double xToSample (float x) const;
    float beatToX (double beat) const;
    int sliceIndexAtX (float x) const;
    juce::Rectangle<float> sliceNumberBox (int slice) const;
    juce::Rectangle<float> lengthLabelBounds() const;

    // Texts of the display.
    static juce::String loopLengthText (const LoopData& loop);
    static juce::String speedRatioText (double detectedBeats, double beats);
    static juce::String sliceFxLabel (EffectMask neverMask, EffectMask alwaysMask);
    static bool sliceFxLabelFits (EffectMask neverMask, EffectMask alwaysMask, float sliceWidth);
    static juce::String dragLengthText (double beats);

    //==============================================================================
    // Hit tests of the gestures.

    // What a point hits of the hovered slice's number boxes: the slice (-1 for nothing), the step
    // a click there makes (-1, 0 or +1) and the box (0 pitch, 1 volume).
    struct NumberHit
    {
        int slice = -1;
        int step = 0;
        int box = 0;
    };

    int snapPosition (float x, bool fine) const;      // samples of the file, on the beat grid
    int regionHitAt (juce::Point<float> point) const; // 0 none, 1 start, 2 end, 3 the bar
    int sliceAtTop (juce::Point<float> point) const;  // ADVANCED view only; -1 for none
    bool isSweepZone (juce::Point<float> point) const;
    NumberHit hitSliceNumber (juce::Point<float> point) const;
    int stepAt (juce::Point<float> point) const; // the step row's step, or -1
    bool isOnLengthLabel (juce::Point<float> point) const;

    // The tempo the beat grid of the region gestures follows: the file's own, as a region cut
    // keeps it, unless the length in beats was edited.
    static double gridTempo (const LoopData& loop);

    // Locks, skips or clears every step from the last one the sweep reached to this one.
    void applyStepGesture (int step);

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;

    //==============================================================================
    // Selection and view.
    void clearSliceSelection();
    void resetZoom();

    // Opens the effect bar over a slice (a release on its top), or clears the selection when there
    // is no slice map or the slice is beyond it.
    void selectSliceTop (int slice);

    int getSelectedSlice() const noexcept { return selectedSlice; }
    double getViewStart() const noexcept { return viewStart; }
    double getViewWidth() const noexcept { return viewWidth; }

    // Set and cleared by the editor's file-drag handlers.
    void setDropHighlight (bool shouldHighlight);

    SrButton& getPreviewButton() noexcept { return previewButton; }
    SrButton& getThruButton() noexcept { return thruButton; }
    SrButton& getCaptureButton() noexcept { return captureButton; }
    SrButton& getBarChoice (int index) { return *barChoices[static_cast<size_t> (index)]; }
    DelayBox& getDelayBox() noexcept { return delayBox; }
    FxBar& getFxBar() noexcept { return *fxBar; }

    void resized() override;
    void paint (juce::Graphics& g) override;

    static constexpr int numBarChoices = 5;

private:
    friend struct LoopDisplayTestAccess;

    // Everything one paint or hit test works with, taken from the processor once: the loop and
    // slice map as shared references, and the quantities the mapping is built from.
    struct Frame
    {
        Frame (const LoopDisplay& display);

        float sampleToX (double sample) const;
        double xToSample (float x) const;
        float beatToX (double beat) const;
        int sliceIndexAtX (float x) const;
        juce::Rectangle<float> sliceNumberBox (int slice) const;
        double sliceStartBeat (int slice) const;
        double sliceEndBeat (int slice) const;
        bool hasSlices() const { return loop != nullptr && map != nullptr && beats > 0.0; }

        LoopData::Ptr loop;
        SliceMap::Ptr map;
        float width = 0.0f;
        double viewStart = 0.0, viewWidth = 1.0;
        double fileLength = 1.0;       // F, at least 1
        double fileLengthOrZero = 0.0; // F without the floor (0 without a loop)
        double storedStart = 0.0;      // rs0
        double regionLength = 1.0;     // RS, at least 1
        double beats = 0.0;            // MB
        int numSlices = 0;
    };

    const UiPalette& palette() const;
    QuorblixProcessor& processor() const;
    PatternPlayer& player() const;
    void followSound (const Frame& frame);
    int lastBarChoiceRight() const;

    // Paint steps.
    void drawWaveform (juce::Graphics& g, const Frame& frame, int playingSlice, double regionStartDrawn, double regionEndDrawn) const;
    void drawSliceLabels (juce::Graphics& g, const Frame& frame) const;
    void drawHitLetters (juce::Graphics& g, const Frame& frame) const;
    void drawSliceNumbers (juce::Graphics& g, const Frame& frame) const;
    void drawSliceNumber (juce::Graphics& g, juce::Rectangle<float> box, int value, bool isVolume, bool open) const;
    void drawStep (juce::Graphics& g, int step, float x, float stepWidth, bool playing) const;
    void drawRegion (juce::Graphics& g, const Frame& frame, double start, double end) const;
    void drawTopRightText (juce::Graphics& g, const Frame& frame) const;
    void drawBarsCaption (juce::Graphics& g) const;
    void drawNoLoop (juce::Graphics& g) const;
    juce::String recordingText() const;

    //==============================================================================
    bool dropHighlight = false;
    SrButton previewButton;
    SrButton thruButton;
    SrButton captureButton;
    DelayBox delayBox;
    std::array<std::unique_ptr<SrButton>, numBarChoices> barChoices;
    double viewStart = 0.0, viewWidth = 1.0;
    int hoveredSlice = -1;
    EditorOwner& owner;
    std::weak_ptr<const void> shownAudio;
    double viewDragStart = 0.0;
    bool viewDragging = false;
    int dragMode = 0; // 0 none, 1 start handle, 2 end handle, 3 moving the region, 4 sweeping
    int dragStart = 0, dragEnd = 0;
    int moveOffset = 0, sweepAnchor = 0;
    int editedSlice = -1, editStep = 0, editBox = 0;
    bool editMoved = false;
    std::unique_ptr<FxBar> fxBar;
    int stepGesture = 0; // 0 none, 1 lock, 2 skip
    int lastSweptStep = -1;
    bool gestureOn = false;
    int selectedSlice = -1;

    // The slice map the selection was made on: a CUT change or a SENS rebuild installs a new map
    // with new indices, so a selection on the old one must not edit the new one.
    int selectedMapVersion = -1;
    bool selectionClearPosted = false;

    // The toolkit's own drag flag turns true after a while even when the mouse stands still; a
    // gesture here counts as a drag only once the mouse has moved this far from the press.
    static constexpr int dragThresholdPx = 4;
    bool pressMoved = false;

    // The hover feedback is set on every mouse move. A standard cursor made afresh loads the
    // system's cursor theme from disk, so each shape is made once and only a change is passed on.
    void showCursor (juce::MouseCursor::StandardCursorType type);
    juce::MouseCursor::StandardCursorType shownCursor = juce::MouseCursor::NormalCursor;
    std::map<juce::MouseCursor::StandardCursorType, juce::MouseCursor> cursors;

    // The length label's width, measured once per text rather than on every hit test.
    mutable juce::String measuredLabelText;
    mutable float measuredLabelWidth = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoopDisplay)
};
