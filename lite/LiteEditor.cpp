/*
 * Builds the LITE editor, lays it out in a fixed square design space and keeps it in step with the
 * processor by polling. The constructor wires the controls and notes the processor's roll and
 * capture counters; from then on timerCallback compares these, the bypass state and a text summary
 * with the last values seen and repaints on a change. A new capture starts the die animation,
 * which runs on fast ticks and drops back to idle ticks when it ends. The mix value travels
 * through the knob's attachment or through commitMixText.
 */
#include "lite/LiteEditor.h"

#include "editor/CardLifetime.h"
#include "editor/ParameterAttachments.h"
#include "lite/LiteControls.h"
#include "lite/LitePalette.h"
#include "processor/ParameterIds.h"
#include "processor/ParameterText.h"
#include "processor/QuorblixProcessor.h"
#include "processor/SettingsFile.h"

namespace
{
constexpr int minimumSize = 330;
constexpr int maximumSize = 880;
constexpr double mixDoubleClickValue = 40.0;

struct DesignBounds
{
    int x, y, width, height;

    juce::Rectangle<int> toRectangle() const { return { x, y, width, height }; }
};

// The stage spans y 44 to 270 and so contains the THRU button, which lies left of the die; the
// name button and the CUT switch share x 240 to 264. Which one gets the mouse there depends on the
// order they are added in.
constexpr DesignBounds stageBounds { 0, 44, 440, 226 };
constexpr DesignBounds nameButtonBounds { 14, 10, 250, 28 };
constexpr DesignBounds cutSwitchBounds { 240, 13, 188, 24 };
constexpr DesignBounds thruButtonBounds { 12, 145, 84, 24 };
constexpr DesignBounds mixKnobBounds { 182, 288, 76, 76 };
constexpr DesignBounds mixBoxBounds { 180, 366, 80, 24 };
constexpr DesignBounds dragWavBounds { 18, 404, 98, 24 };

// The About overlay and any card over the screen keep full strength while the rest is dimmed.
bool staysUndimmedWhenBypassed (const juce::Component& child, const juce::Component& aboutOverlay)
{
    return &child == &aboutOverlay || child.getComponentID().endsWith ("Card");
}
} // namespace

// The parts are handed *this while the editor is still being built. Their constructors just store
// the reference and must not call into the editor.
LiteEditor::LiteEditor (QuorblixProcessor& processorToEdit)
    : juce::AudioProcessorEditor (processorToEdit),
      processor (processorToEdit),
      look (std::make_unique<KnobLook> (*this)),
      content (std::make_unique<Content> (*this)),
      stage (std::make_unique<Stage> (*this)),
      nameButton (std::make_unique<NameButton> (*this)),
      dragWav (std::make_unique<DragWav> (*this)),
      thruButton (std::make_unique<Original> (*this)),
      cutSwitch (std::make_unique<CutSwitch> (*this)),
      about (std::make_unique<About> (*this)),
      tipWindow (this, tipDelayMs)
{
    content->setComponentID ("content");
    stage->setComponentID ("stage");
    nameButton->setComponentID ("name");
    cutSwitch->setComponentID ("cut");
    thruButton->setComponentID ("thru");
    dragWav->setComponentID ("dragwav");
    about->setComponentID ("about");
    mixKnob.setComponentID ("mix");
    mixBox.setComponentID ("value:mix");

    stage->setMouseCursor (juce::MouseCursor::PointingHandCursor);
    stage->setTooltip ("Click to roll: a new pattern, CHAOS and fill from the recorded bars. Nothing changes until the next click. "
                       "New sound from the track: THRU");
    nameButton->setMouseCursor (juce::MouseCursor::PointingHandCursor);
    nameButton->setTooltip ("About QUORBLIX LITE: donate, website, tips");
    dragWav->setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    dragWav->setTooltip ("Drag the pattern playing now into your DAW (a WAV, saved in Music / QUORBLIX Renders)");
    thruButton->setMouseCursor (juce::MouseCursor::PointingHandCursor);
    thruButton->setTooltip ("THRU: hear the track as it comes in while it is recorded in whole bars (up to 8). It stops by itself "
                            "when the DAW's loop comes round (taking the whole loop) or the track goes silent; or click again: it "
                            "finishes the bar. Then the dice rolls a new pattern from what it recorded");
    cutSwitch->setMouseCursor (juce::MouseCursor::PointingHandCursor);
    cutSwitch->setTooltip ("CUT: where the track is cut into pieces - every hit, 1/16, 1/8 or 1/4 notes");

    addAndMakeVisible (*content);

    // Later children lie on top: THRU must follow the stage, and CUT the name button, to receive
    // clicks where they overlap.
    for (juce::Component* child : { static_cast<juce::Component*> (stage.get()), static_cast<juce::Component*> (nameButton.get()),
                                    static_cast<juce::Component*> (dragWav.get()), static_cast<juce::Component*> (thruButton.get()),
                                    static_cast<juce::Component*> (cutSwitch.get()), static_cast<juce::Component*> (&mixKnob) })
        content->addAndMakeVisible (child);

    // Added without being made visible, so the editor opens with the overlay hidden.
    content->addChildComponent (*about);

    mixKnob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    mixKnob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    // A 270 degree sweep from lower left to lower right, with the middle of the travel (2 pi)
    // pointing straight up; the knob stops at its ends.
    mixKnob.setRotaryParameters (juce::MathConstants<float>::pi * 1.25f, juce::MathConstants<float>::pi * 2.75f, true);
    mixKnob.setLookAndFeel (look.get());
    mixKnob.setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
    mixKnob.onValueChange = [this]
    { mixKnobChanged(); };

    content->addAndMakeVisible (mixBox);
    mixBox.setLookAndFeel (look.get());
    mixBox.setFont (uiFont (18.0f));
    mixBox.setTooltip ("Click to type a value");
    mixBox.onTextCommitted = [this] (const juce::String& text)
    { commitMixText (text); };
    applyLabelPalette (mixBox, litePalette());
    mixBox.repaint();
    updateMixBox();

    mixAttachment = ParameterAttachments::attachSlider (processor.getParameterTree(), ParameterIds::mix, mixKnob);
    // Set after attaching because JUCE's slider attachments install a double-click value of their
    // own. An Alt-click resets to 40 as well.
    mixKnob.setDoubleClickReturnValue (true, mixDoubleClickValue, juce::ModifierKeys::altModifier);
    mixKnob.setTooltip ("The diced sound over the track: 100 % = only the dice, lower = the track underneath");

    setTipsShown (SettingsFile::getTipsSetting());

    constrainer.setFixedAspectRatio (1.0);
    constrainer.setSizeLimits (minimumSize, minimumSize, maximumSize, maximumSize);
    setConstrainer (&constrainer);
    setResizable (true, true);

    // This calls resized() straight away, so the controls must exist and the constrainer must be
    // set up by now.
    setSize (designSize, designSize);

    // Starting from the current counts keeps the first tick from treating earlier rolls and
    // captures as new ones.
    lastRollGeneration = processor.getMainPlayer().getRollGeneration();
    lastCaptureCount = processor.getLiteGrabCount();
    startTimer (idleTickMs);
}

LiteEditor::~LiteEditor()
{
    stopTimer();

    // A problem report left open goes with the editor; its late result finds nothing to reach.
    closeOpenCards (*content);
    tipWindow.hideTip();

    // A JUCE component must not keep a look-and-feel that is being destroyed, so both let go of it
    // while it still exists. The attachment is then dropped while its slider is alive.
    mixKnob.setLookAndFeel (nullptr);
    mixBox.setLookAndFeel (nullptr);
    mixAttachment.reset();
}

void LiteEditor::resized()
{
    // The design is square; a host that ignores the constrainer gets it whole, centred.
    const float scale = static_cast<float> (juce::jmin (getWidth(), getHeight())) / static_cast<float> (designSize);
    // In an 880 by 600 window the square is 600 wide, so left is 140 and top is 0.
    const float left = (static_cast<float> (getWidth()) - scale * designSize) / 2.0f;
    const float top = (static_cast<float> (getHeight()) - scale * designSize) / 2.0f;

    content->setBounds (0, 0, designSize, designSize);
    // The transform scales drawing and mouse positions alike, so the parts work purely in design
    // units at any window size.
    content->setTransform (juce::AffineTransform::scale (scale).translated (left, top));

    stage->setBounds (stageBounds.toRectangle());
    nameButton->setBounds (nameButtonBounds.toRectangle());
    cutSwitch->setBounds (cutSwitchBounds.toRectangle());
    thruButton->setBounds (thruButtonBounds.toRectangle());
    mixKnob.setBounds (mixKnobBounds.toRectangle());
    mixBox.setBounds (mixBoxBounds.toRectangle());
    dragWav->setBounds (dragWavBounds.toRectangle());
    about->setBounds (0, 0, designSize, designSize);
}

// Compares addresses, not colours: litePalette() has to return the dark palette object itself,
// since a copy would count as light.
bool LiteEditor::isDarkMode() const
{
    return &litePalette() == &darkPalette();
}

double LiteEditor::now() const
{
    return clock ? clock() : juce::Time::getMillisecondCounterHiRes();
}

// The clock must count milliseconds, as rollMs does. An empty function brings back JUCE's counter.
// Set it between rolls, because rollStart is a reading of the clock in use when the roll began.
void LiteEditor::setClock (std::function<double()> millisecondClock)
{
    clock = std::move (millisecondClock);
}

// Gives 0 up to but not including 1 during a roll and -1 otherwise, which drawDie takes as rest.
// With a 950 ms roll, 475 ms gives 0.5 and 950 ms gives -1.
double LiteEditor::rollProgress() const
{
    if (rollStart < 0.0)
        return -1.0;

    const double progress = (now() - rollStart) / rollMs;
    return progress >= 1.0 ? -1.0 : progress;
}

// A call during a roll starts it over from zero; startTimer on a running timer just changes its
// interval.
void LiteEditor::startRollAnimation()
{
    rollStart = now();
    startTimer (animationTickMs);
}

bool LiteEditor::hasLoop() const
{
    return processor.getLoop() != nullptr;
}

void LiteEditor::timerCallback()
{
    const bool bypassed = processor.isBypassed();

    if (bypassed != lastBypassed)
    {
        lastBypassed = bypassed;

        for (auto* child : content->getChildren())
            if (! staysUndimmedWhenBypassed (*child, *about))
                child->setAlpha (bypassed ? bypassedAlpha : 1.0f);

        // The content paints its own text and the bypass notice, which the children's alpha does
        // not touch.
        content->repaint();
    }

    const int captures = processor.getLiteGrabCount();

    // Tested before rollProgress() below, so a roll started here is drawn in the same tick.
    // Several captures between two ticks give one animation.
    if (captures != lastCaptureCount)
    {
        lastCaptureCount = captures;
        startRollAnimation();
        thruButton->repaint();
    }

    // The pill's fill moves within a bar, while the summary notices whole recorded bars, so it
    // needs a repaint on each tick.
    if (processor.isLiteThruOn())
        thruButton->repaint();

    const int generation = processor.getMainPlayer().getRollGeneration();

    if (generation != lastRollGeneration)
    {
        lastRollGeneration = generation;
        // The double modulo keeps a negative count in 1..6: -1 gives 6, and 7 gives 2.
        const int face = (generation % 6 + 6) % 6 + 1;
        // A repeated face moves on by one (2 becomes 3, 6 becomes 1), so a new roll visibly
        // changes the die.
        dieFace = face == dieFace ? face % 6 + 1 : face;
        stage->repaint();
    }

    const double progress = rollProgress();

    if (progress >= 0.0)
    {
        // Random faces stop at 0.6, where the spin track reaches its furthest turn; spinFace then
        // keeps its last value.
        if (progress < 0.6)
            spinFace = juce::Random::getSystemRandom().nextInt (6) + 1;

        stage->repaint();

        // Brings back fast ticks if a roll is running on the idle timer, without restarting one
        // that is already fast.
        if (getTimerInterval() > 20)
            startTimer (animationTickMs);
    }
    else if (rollStart >= 0.0)
    {
        // Clearing rollStart makes this branch run once per roll: one last repaint at rest, then
        // idle ticks.
        rollStart = -1.0;
        stage->repaint();
        startTimer (idleTickMs);
    }

    auto summary = stateSummary();

    if (summary != lastSummary)
    {
        lastSummary = std::move (summary);
        content->repaint();
    }
}

// Joins the values whose change should repaint the content; a new value shown there needs an entry
// here or its text goes stale. The separator keeps neighbours apart, as 1 then 10 and 11 then 0
// would otherwise read alike.
juce::String LiteEditor::stateSummary() const
{
    const auto song = processor.getSongTracking();
    juce::StringArray parts;
    parts.add (juce::String (processor.getRawValue (ParameterIds::cut)));
    parts.add (processor.isLiteThruOn() ? "1" : "0");
    // Rounded, so changes too small to alter the whole number cause no repaint.
    parts.add (juce::String (juce::roundToInt (processor.getRawValue (ParameterIds::chaos))));
    parts.add (processor.isThruWaitingForSound() ? "1" : "0");
    parts.add (processor.isFinishingRecording() ? "1" : "0");
    parts.add (juce::String (processor.getRecordedBars()));
    parts.add (isDarkMode() ? "1" : "0");
    parts.add (hasLoop() ? "1" : "0");
    parts.add (processor.isGrabPending() ? "1" : "0");
    parts.add (song.playing ? "1" : "0");
    parts.add (processor.getStatusText());
    return parts.joinIntoString ("|");
}

void LiteEditor::updateMixBox()
{
    // Leaves a half-typed entry alone; commitMixText calls this again once the text is committed.
    if (mixBox.isBeingEdited())
        return;

    const auto text = juce::String (juce::roundToInt (processor.getRawValue (ParameterIds::mix))) + "%";

    // Written without notification so that the label's listeners do not take it for the user's
    // entry.
    if (mixBox.getText() != text)
        mixBox.setText (text, juce::dontSendNotification);
}

// The label stores colours rather than looking them up, so this has to run after the palette
// changes.
void LiteEditor::restyleMixBox()
{
    applyLabelPalette (mixBox, litePalette());
    mixBox.repaint();
}

void LiteEditor::applyLabelPalette (juce::Label& label, const UiPalette& palette)
{
    label.setColour (juce::Label::textColourId, palette[4]);
    label.setColour (juce::Label::textWhenEditingColourId, palette[4]);
    label.setColour (juce::Label::backgroundWhenEditingColourId, juce::Colours::transparentBlack);
    label.setColour (juce::Label::outlineWhenEditingColourId, juce::Colours::transparentBlack);
    // JUCE's Label passes its explicitly set colours to the text editor it opens, which is why
    // editor and caret colours are set on the label.
    label.setColour (juce::TextEditor::highlightColourId, palette[2]);
    label.setColour (juce::TextEditor::highlightedTextColourId, palette[4]);
    label.setColour (juce::CaretComponent::caretColourId, palette[4]);
}

// Mix is not part of stateSummary(), so its changes are shown from here instead of by the timer.
void LiteEditor::mixKnobChanged()
{
    updateMixBox();
    content->repaint();
}

void LiteEditor::commitMixText (const juce::String& text)
{
    // The value is in percent, such as 40, not a 0..1 fraction. An empty result leaves the
    // parameter untouched.
    if (const auto value = ParameterText::parseNumber (text, 0.0, 100.0))
        processor.setParameterValue (ParameterIds::mix, static_cast<float> (*value));

    // A refused text gives way to the value that stands.
    updateMixBox();
}

void LiteEditor::setTipsShown (bool on)
{
    // A delay no one waits out: the tips never appear.
    tipDelayMsNow = on ? tipDelayMs : noTipDelayMs;
    tipWindow.setMillisecondsBeforeTipAppears (tipDelayMsNow);

    // The long delay holds back new tips only; one already on screen has to be hidden.
    if (! on)
        tipWindow.hideTip();
}
