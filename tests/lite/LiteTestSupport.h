/*
 * Lets a test drive the LITE editor without a real desktop, mouse or clock. The fixture builds a
 * processor and its editor over an emptied maker folder, puts a recording platform in place of the
 * desktop and gives the editor its time from a plain number. A test then sends mouse events
 * straight to components, runs the timer by hand through the access struct, and reads the editor's
 * state, the recorded requests, the repaint count or the log.
 */
#pragma once

#include "editor/EditorTestSupport.h"
#include "editor/UiPlatform.h"
#include "lite/LiteControls.h"
#include "lite/LiteEditor.h"
#include "processor/AudioPathFixtures.h"
#include "processor/SettingsFile.h"

// Reaches the LITE editor's parts and state the way only tests may.
struct LiteEditorTestAccess
{
    // Runs one timer callback on the spot, so a test needs neither a message loop nor real
    // waiting.
    static void tick (LiteEditor& editor) { editor.timerCallback(); }
    static int dieFace (const LiteEditor& editor) { return editor.dieFace; }
    static void setDieFace (LiteEditor& editor, int face) { editor.dieFace = face; }
    static double rollStart (const LiteEditor& editor) { return editor.rollStart; }
    static int lastCaptureCount (const LiteEditor& editor) { return editor.lastCaptureCount; }
    static void setLastCaptureCount (LiteEditor& editor, int count) { editor.lastCaptureCount = count; }
    static int tickInterval (LiteEditor& editor) { return editor.getTimerInterval(); }
    static int tipDelay (LiteEditor& editor) { return editor.tipDelayMsNow; }
    static LiteEditor::Content& content (LiteEditor& editor) { return *editor.content; }
    static LiteEditor::Stage& stage (LiteEditor& editor) { return *editor.stage; }
    static LiteEditor::CutSwitch& cutSwitch (LiteEditor& editor) { return *editor.cutSwitch; }
    static LiteEditor::DragWav& dragWav (LiteEditor& editor) { return *editor.dragWav; }
    static LiteEditor::Original& thruButton (LiteEditor& editor) { return *editor.thruButton; }
    static LiteEditor::NameButton& nameButton (LiteEditor& editor) { return *editor.nameButton; }
    static LiteEditor::About& about (LiteEditor& editor) { return *editor.about; }
    static juce::Slider& mixKnob (LiteEditor& editor) { return editor.mixKnob; }
    static ValueBox& mixBox (LiteEditor& editor) { return editor.mixBox; }
};

// A desktop that records what the editor asks of it.
class RecordingUiPlatform : public UiPlatform
{
public:
    bool startExternalFileDrag (const juce::File& file, juce::Component&) const override
    {
        drags.add (file);
        return true;
    }

    void revealToUser (const juce::File& fileOrFolder) const override { reveals.add (fileOrFolder); }

    bool openUrl (const juce::String& address) const override
    {
        urls.add (address);
        return true;
    }

    // Mutable because the overrides that fill these lists are const.
    mutable juce::Array<juce::File> drags;
    mutable juce::Array<juce::File> reveals;
    mutable juce::StringArray urls;
};

// A synthetic mouse event on a component, at a point in its own coordinates.
inline juce::MouseEvent mouseEventOn (juce::Component& component, juce::Point<float> position,
                                      juce::ModifierKeys modifiers = juce::ModifierKeys::leftButtonModifier,
                                      juce::Point<float> downPosition = { -1.0f, -1.0f }, int clicks = 1)
{
    // A negative x means that no press point was given, so the press counts as made at the
    // position itself. With a press at (5, 5) and a position of (40, 5) the two differ, and the
    // last constructor argument marks the event as a drag.
    if (downPosition.x < 0.0f)
        downPosition = position;

    const auto time = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, modifiers, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                             &component, &component, time, downPosition, time, clicks, position != downPosition);
}

inline void clickOn (juce::Component& component, juce::Point<float> position)
{
    // Calls the handlers directly, so no hit test runs and the component's mouse listeners are not
    // told.
    component.mouseDown (mouseEventOn (component, position));
    component.mouseUp (mouseEventOn (component, position, juce::ModifierKeys()));
}

// Counts the repaints a component asks for.
class RepaintCounter : public juce::CachedComponentImage
{
public:
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override
    {
        ++count;
        // True lets the repaint go on to the window too, as this counter holds no image of its
        // own.
        return true;
    }
    bool invalidate (const juce::Rectangle<int>&) override
    {
        ++count;
        return true;
    }
    void releaseResources() override {}

    int count = 0;
};

// A LITE processor with its editor, a clock the test steps, and a fresh maker folder.
class LiteEditorTest : public testing::Test
{
protected:
    LiteEditorTest()
    {
        // Must come before the processor and the editor are made, so that neither meets files left
        // by an earlier test.
        LogWriter::getMakerDataFolder().deleteRecursively();
        processor = std::make_unique<QuorblixProcessor> (QuorblixProcessor::Edition::lite);
        editor = std::make_unique<LiteEditor> (*processor);
        editor->setClock ([this]
                          { return clockMs; });
    }

    ~LiteEditorTest() override
    {
        // The editor was built on a reference to the processor, so it has to go first.
        editor.reset();
        processor.reset();
    }

    void installLoop()
    {
        processor->stopRecording();
        processor->installLoop (makeClickLoop(), {});
    }

    juce::StringArray moveLines() const
    {
        juce::StringArray moves;

        // Cuts through the first double space, which drops what precedes it: "stamp  Move: x"
        // becomes "Move: x". A log file that does not exist gives an empty list.
        for (const auto& line : juce::StringArray::fromLines (LogWriter::getLogFile().loadFileAsString()))
            if (line.contains ("  Move: "))
                moves.add (line.fromFirstOccurrenceOf ("  ", false, false));

        return moves;
    }

    juce::ScopedJuceInitialiser_GUI toolkit;
    RecordingUiPlatform desktop;
    UiPlatform::ScopedStandIn standIn { desktop };
    double clockMs = 1000.0;
    std::unique_ptr<QuorblixProcessor> processor;
    std::unique_ptr<LiteEditor> editor;
};
