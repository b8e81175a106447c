/*
 * Drives the trim slider and the pitch knob with synthetic mouse and wheel events while each is
 * bound to a parameter of a real processor. The tests compare the control's value with the
 * parameter's and count the gestures the host would see, which have to come in begin and end
 * pairs. The processor lives as long as the fixture, so a test with several cases sets the
 * starting value and clears the counters again for each one. The last test covers the functions
 * that make the bindings.
 */
#include "EditorTestSupport.h"
#include "SyntheticMouse.h"
#include "editor/ParameterAttachments.h"
#include "editor/PitchKnob.h"
#include "editor/TrimSlider.h"
#include "processor/ParameterIds.h"
#include "processor/QuorblixProcessor.h"

#include <gtest/gtest.h>

namespace
{
// Counts the host gestures the processor reports, per parameter index.
struct GestureCounter : public juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    // The parameter index is ignored, so both counts are totals over all of the processor's
    // parameters.
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++begun; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++ended; }

    int begun = 0;
    int ended = 0;
};

// Presses at one point and sends drags and the release, each with its own modifiers, as the
// toolkit's mouse source would.
class MouseScript
{
public:
    MouseScript (juce::Component& target, juce::Point<float> pressAt) : component (target), downAt (pressAt) {}

    void press (bool shift = false) { component.mouseDown (make (downAt, shift, false)); }
    void altPress() { component.mouseDown (make (downAt, false, false, juce::ModifierKeys::altModifier)); }
    // Drags keep the x of the press, so only vertical movement takes part.
    void dragTo (float y, bool shift = false) { component.mouseDrag (make ({ downAt.x, y }, shift, true)); }
    // A release at the press height is marked as not dragged, which makes press and release a
    // plain click.
    void release (float y, bool shift = false) { component.mouseUp (make ({ downAt.x, y }, shift, y != downAt.y)); }

private:
    juce::MouseEvent make (juce::Point<float> at, bool shift, bool dragged, int extraModifiers = 0) const
    {
        // The left button is set in each event, the release included; Shift and Alt are added to
        // it.
        const auto buttons = juce::ModifierKeys::leftButtonModifier | (shift ? juce::ModifierKeys::shiftModifier : 0) | extraModifiers;
        return makeMouseEvent (component, at, buttons, downAt, 1, dragged);
    }

    juce::Component& component;
    juce::Point<float> downAt;
};

juce::MouseWheelDetails notchUp()
{
    juce::MouseWheelDetails wheel {};
    // One notch: 0.05 is a single step for a wheel that is not smooth. The braces above zero the
    // other fields, so the wheel is neither smooth nor reversed.
    wheel.deltaY = 0.05f;
    return wheel;
}

juce::MouseEvent wheelEvent (juce::Component& component, bool shift)
{
    return makeMouseEvent (component, { 10.0f, 10.0f }, shift ? juce::ModifierKeys::shiftModifier : 0, { 10.0f, 10.0f }, 0);
}

// A slider bound to one of a real processor's parameters, with its gestures counted.
class ValueControlTest : public EditorTest
{
protected:
    ValueControlTest() { processor.addListener (&gestures); }
    // The counter is destroyed before the base class's processor, so it has to be taken off the
    // listener list first.
    ~ValueControlTest() override { processor.removeListener (&gestures); }

    // The binding is held after the slider, so it goes first.
    [[nodiscard]] std::unique_ptr<juce::SliderParameterAttachment> bind (juce::Slider& slider, const char* parameterId, int width, int height)
    {
        slider.setBounds (0, 0, width, height);
        auto binding = ParameterAttachments::attachSlider (processor.getParameterTree(), parameterId, slider);
        EXPECT_NE (binding, nullptr);
        // The caller has to keep this: once the binding is destroyed, slider and parameter no
        // longer follow each other.
        return binding;
    }

    GestureCounter gestures;
};
} // namespace

TEST_F (ValueControlTest, TrimDragsInHalfDecibelsOrTenthsWithShift)
{
    // The range is 36.5 dB, from -24.5 to 12. A plain drag covers it in 220 px: 22 x 36.5 / 220 =
    // 3.65, which snaps to 3.5. With Shift it takes 2200 px: 0.365, which snaps to 0.4. The 400 px
    // drags run past both ends and stop at the limits.
    const struct
    {
        bool shift;
        float pixelsUp;
        double expectedDb;
    } cases[] = {
        { false, 22.0f, 3.5 },
        { true, 22.0f, 0.4 },
        { false, -22.0f, -3.5 },
        { false, 400.0f, 12.0 },
        { false, -400.0f, -24.5 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "shift " << c.shift << ", " << c.pixelsUp << " px up");
        TrimSlider trim;
        const auto binding = bind (trim, ParameterIds::trim, 24, 64);
        // The parameter still holds the level of the case before, and the new slider took it over
        // when it was bound, so both go back to 0 here.
        trim.setValue (0.0, juce::sendNotificationSync);
        // Assigning keeps the same object registered as the listener and only zeroes its counts.
        gestures = {};

        MouseScript mouse (trim, { 12.0f, 50.0f });
        mouse.press (c.shift);
        mouse.dragTo (50.0f - c.pixelsUp, c.shift);
        mouse.release (50.0f - c.pixelsUp, c.shift);

        EXPECT_NEAR (trim.getValue(), c.expectedDb, 1.0e-6);
        EXPECT_NEAR (processor.getRawValue (ParameterIds::trim), c.expectedDb, 1.0e-5);
        EXPECT_EQ (gestures.begun, 1);
        EXPECT_EQ (gestures.ended, 1);
    }
}

TEST_F (ValueControlTest, TrimClickedAwayFromItsThumbKeepsItsLevel)
{
    // -7.3 lies off the half-decibel grid, so a click that snapped the level would show up as
    // -7.5.
    const double startLevels[] = { 0.0, -7.3, 11.5, -24.5 };

    for (const auto start : startLevels)
    {
        SCOPED_TRACE (start);
        TrimSlider trim;
        const auto binding = bind (trim, ParameterIds::trim, 24, 64);
        trim.setValue (start, juce::sendNotificationSync);
        const auto before = processor.getRawValue (ParameterIds::trim);
        gestures = {};

        // One click near the top and one near the bottom of a control 64 px high.
        for (const float y : { 2.0f, 62.0f })
        {
            MouseScript mouse (trim, { 12.0f, y });
            mouse.press();
            mouse.release (y);
        }

        EXPECT_NEAR (trim.getValue(), start, 1.0e-6);
        // Compared exactly, since a click must not even rewrite the parameter with a slightly
        // different value.
        EXPECT_EQ (processor.getRawValue (ParameterIds::trim), before);
        EXPECT_EQ (gestures.begun, 2);
        EXPECT_EQ (gestures.ended, 2);
    }
}

TEST_F (ValueControlTest, TrimCarriesOnWithoutAJumpWhenShiftChangesMidDrag)
{
    TrimSlider trim;
    const auto binding = bind (trim, ParameterIds::trim, 24, 64);
    trim.setValue (0.0, juce::sendNotificationSync);
    gestures = {};

    MouseScript mouse (trim, { 12.0f, 50.0f });
    mouse.press();
    mouse.dragTo (28.0f);
    EXPECT_NEAR (trim.getValue(), 3.5, 1.0e-6);

    mouse.dragTo (28.0f, true); // Shift goes down where the mouse stands
    EXPECT_NEAR (trim.getValue(), 3.5, 1.0e-6);

    mouse.dragTo (18.0f, true); // 10 px fine: 10 x 36.5 / 2200 = 0.17 dB, in tenths
    // The fine drag goes on from the snapped 3.5, giving 3.67 and so 3.7. Going on from the
    // unsnapped 3.65 would give 3.8.
    EXPECT_NEAR (trim.getValue(), 3.7, 1.0e-5);

    mouse.dragTo (18.0f); // and let go again: still 3.7 until the mouse moves on
    EXPECT_NEAR (trim.getValue(), 3.7, 1.0e-5);

    mouse.dragTo (-4.0f);
    EXPECT_NEAR (trim.getValue(), 7.5, 1.0e-6); // 3.7 + 3.65, to the half dB
    mouse.release (-4.0f);

    // Changing Shift must not split the drag: the host sees a single gesture from press to
    // release.
    EXPECT_EQ (gestures.begun, 1);
    EXPECT_EQ (gestures.ended, 1);
}

TEST_F (ValueControlTest, TrimWheelStepsFromTheNearestStep)
{
    // 1.2 lies nearest to 1.0 on the half-decibel grid, and one step up from there is 1.5. With
    // Shift the step is a tenth, so 1.2 becomes 1.3. At 12.0 the range ends and the level stays.
    const struct
    {
        double start;
        bool shift;
        double expected;
    } cases[] = {
        { 0.0, false, 0.5 },
        { 1.2, false, 1.5 },
        { 1.2, true, 1.3 },
        { 12.0, false, 12.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.start << (c.shift ? " with Shift" : ""));
        TrimSlider trim;
        const auto binding = bind (trim, ParameterIds::trim, 24, 64);
        trim.setValue (c.start, juce::sendNotificationSync);
        trim.mouseWheelMove (wheelEvent (trim, c.shift), notchUp());
        EXPECT_NEAR (trim.getValue(), c.expected, 1.0e-5);
    }
}

TEST_F (ValueControlTest, PitchWheelStepsSemitonesOrCents)
{
    // A plain notch moves 2.4 to the whole semitone 3; with Shift it adds one cent, 0.01, and
    // keeps the fraction. 12.0 is the upper limit, and from the lower one a cent up gives -11.99.
    const struct
    {
        double start;
        bool shift;
        double expected;
    } cases[] = {
        { 2.4, false, 3.0 },
        { 2.4, true, 2.41 },
        { 12.0, false, 12.0 },
        { -12.0, true, -11.99 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.start << (c.shift ? " with Shift" : ""));
        PitchKnob knob;
        const auto binding = bind (knob, ParameterIds::transpose, 43, 43);
        knob.setValue (c.start, juce::sendNotificationSync);
        gestures = {};

        knob.mouseWheelMove (wheelEvent (knob, c.shift), notchUp());

        EXPECT_NEAR (knob.getValue(), c.expected, 1.0e-6);
        EXPECT_NEAR (processor.getRawValue (ParameterIds::transpose), c.expected, 1.0e-5);
        // Only the pairing is checked, so the number of gestures a notch makes is left open.
        EXPECT_EQ (gestures.begun, gestures.ended);
    }
}

TEST_F (ValueControlTest, PitchDragSnapsToSemitonesAndCarriesOnWhenShiftChanges)
{
    PitchKnob knob;
    const auto binding = bind (knob, ParameterIds::transpose, 43, 43);
    knob.setValue (0.0, juce::sendNotificationSync);
    // Cleared after the starting value is set, so that only the drag below is counted.
    gestures = {};

    MouseScript mouse (knob, { 20.0f, 100.0f });
    mouse.press();
    mouse.dragTo (63.0f); // 37 px of 160 for 24 semitones: 5.55, snapped
    EXPECT_DOUBLE_EQ (knob.getValue(), 6.0);

    mouse.dragTo (63.0f, true);
    EXPECT_DOUBLE_EQ (knob.getValue(), 6.0);

    mouse.dragTo (23.0f, true); // 40 px of 4000: 0.24 semitones, not snapped
    EXPECT_NEAR (knob.getValue(), 6.24, 1.0e-6);

    mouse.dragTo (23.0f); // Shift let go: snapped again once the mouse moves on
    EXPECT_NEAR (knob.getValue(), 6.24, 1.0e-6);
    mouse.dragTo (13.0f); // 10 px: 1.5 semitones from 6.24
    // 6.24 + 1.5 = 7.74, which snaps to 8. The unsnapped 6.24 is the base here, not the 6 it lies
    // nearest to.
    EXPECT_DOUBLE_EQ (knob.getValue(), 8.0);
    mouse.release (13.0f);

    EXPECT_NEAR (processor.getRawValue (ParameterIds::transpose), 8.0, 1.0e-5);
    EXPECT_EQ (gestures.begun, 1);
    EXPECT_EQ (gestures.ended, 1);
}

TEST_F (ValueControlTest, AnAltClickReturnsToTheDefaultAndTheDragAfterItChangesNothing)
{
    TrimSlider trim;
    const auto trimBinding = bind (trim, ParameterIds::trim, 24, 64);
    PitchKnob knob;
    const auto knobBinding = bind (knob, ParameterIds::transpose, 43, 43);
    juce::Slider* controls[] = { &trim, &knob };

    for (auto* control : controls)
    {
        SCOPED_TRACE (control == &trim ? "TRIM" : "PITCH");
        control->setValue (-6.0, juce::sendNotificationSync);
        gestures = {};

        MouseScript mouse (*control, { 12.0f, 30.0f });
        mouse.altPress();
        // The default is already back at the press, before any drag or release.
        EXPECT_EQ (control->getValue(), 0.0);
        // 22 px up would otherwise move TRIM to 3.5 dB and PITCH to 3 semitones.
        mouse.dragTo (8.0f);
        mouse.release (8.0f);

        EXPECT_EQ (control->getValue(), 0.0);
        EXPECT_EQ (gestures.begun, gestures.ended);
    }
}

TEST_F (ValueControlTest, DisabledControlsIgnoreDrags)
{
    TrimSlider trim;
    const auto binding = bind (trim, ParameterIds::trim, 24, 64);
    trim.setEnabled (false);
    MouseScript mouse (trim, { 12.0f, 50.0f });
    mouse.press();
    // On an enabled slider these 50 px would give 8.3 dB, snapped to 8.5.
    mouse.dragTo (0.0f);
    mouse.release (0.0f);
    EXPECT_EQ (trim.getValue(), 0.0);
    EXPECT_EQ (gestures.begun, 0);
}

TEST_F (ValueControlTest, AttachmentsAreNoneForAnUnknownIdAndButtonsTakeTheParameterAtOnce)
{
    juce::Slider slider;
    juce::ToggleButton button;
    EXPECT_EQ (ParameterAttachments::attachSlider (processor.getParameterTree(), "nosuchid", slider), nullptr);
    EXPECT_EQ (ParameterAttachments::attachButton (processor.getParameterTree(), "nosuchid", button), nullptr);

    processor.setParameterValue (ParameterIds::rev, 1.0f);
    // Switched off without a notification, so the parameter stays at 1 and the button can only be
    // on below because the binding switched it.
    button.setToggleState (false, juce::dontSendNotification);
    const auto bound = ParameterAttachments::attachButton (processor.getParameterTree(), ParameterIds::rev, button);
    ASSERT_NE (bound, nullptr);
    EXPECT_TRUE (button.getToggleState());
}
