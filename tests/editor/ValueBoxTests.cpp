/*
 * Checks how a value box opens its text field on a click, sizes it to the text and reports what
 * was typed. The fixture puts the box in a desktop window, and clickOpen() sends it a press and a
 * release and hands back the open field. Tests then change that field and either call the box
 * directly or deliver the queued messages, because typing and focus changes take effect through
 * messages. The field belongs to the box, so the reference is good only until the edit ends.
 */
#include "DesktopWindowSupport.h"
#include "EditorTestSupport.h"
#include "SyntheticMouse.h"
#include "editor/UiLook.h"
#include "editor/ValueBox.h"

#include <cmath>

namespace juce
{
// The toolkit's own one-message dispatch, so a test can deliver what a text field posts to itself.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
// Stops as soon as the queue is empty; the limit of 1000 keeps messages that post further messages
// from hanging the test.
void deliverPendingMessages()
{
    for (int i = 0; i < 1000 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
}

// The press carries the left button and the release no button; both use one point as position and
// press origin, so it reads as a click without a drag.
juce::MouseEvent clickEvent (juce::Component& component, juce::Point<float> at, bool down)
{
    return makeMouseEvent (component, at, down ? juce::ModifierKeys::leftButtonModifier : 0, at);
}

// Text width rounded up plus 8 pixels: a text 20.3 wide gives 21 + 8 = 29.
int fieldWidthFor (const ValueBox& box, const juce::String& text)
{
    return static_cast<int> (std::ceil (stringWidth (box.getFont(), text))) + 8;
}

// A value box in a window of its own on the desktop, as it would sit in the editor.
class ValueBoxTest : public EditorTest
{
protected:
    ValueBoxTest()
    {
        ignoreXErrorsOfTheHeadlessServer();
        window.setBounds (100, 100, 200, 60);
        box.setBounds (40, 10, 120, 24);
        window.addAndMakeVisible (box);

        window.addToDesktop (0);
        window.setVisible (true);
    }

    ~ValueBoxTest() override
    {
        // Discards an edit left open, as the callbacks set by tests capture locals that are gone
        // by now.
        box.hideEditor (true);
        window.removeFromDesktop();
    }

    juce::TextEditor& clickOpen()
    {
        // Called through the base class, where the mouse handlers are public whatever access the
        // box gives its own.
        auto& component = static_cast<juce::Component&> (box);
        component.mouseDown (clickEvent (box, { 60.0f, 12.0f }, true));
        component.mouseUp (clickEvent (box, { 60.0f, 12.0f }, false));
        auto* field = box.getCurrentTextEditor();
        EXPECT_NE (field, nullptr);
        return *field;
    }

    // Declared before the box so that it is destroyed after it, and the box leaves a parent that
    // still exists.
    juce::Component window;
    ValueBox box;
};
} // namespace

TEST_F (ValueBoxTest, OneClickOpensACentredFieldWithAllItsTextSelected)
{
    box.setText ("25%", juce::dontSendNotification);
    auto& field = clickOpen();

    EXPECT_EQ (field.getText(), "25%");
    EXPECT_EQ (field.getHighlightedRegion(), juce::Range<int> (0, 3));
    EXPECT_EQ (field.getJustificationType().getOnlyHorizontalFlags(), juce::Justification::horizontallyCentred);
    EXPECT_EQ (field.getFont().getHeight(), box.getFont().getHeight());

    // Centred in the 120-pixel box with whole-number division: a width of 29 starts at 91 / 2 =
    // 45.
    const auto width = fieldWidthFor (box, "25%");
    EXPECT_EQ (field.getBounds(), juce::Rectangle<int> ((120 - width) / 2, 0, width, 24));

    field.setText ({}, false);
    // Inserted as typing would be, so the length limit applies: 20 characters go in and the first
    // 16 stay.
    field.insertTextAtCaret ("12345678901234567890");
    EXPECT_EQ (field.getText(), "1234567890123456");
}

TEST_F (ValueBoxTest, TheFieldFollowsItsTextBetweenSixteenPixelsAndTheBoxWidth)
{
    QUORBLIX_SKIP_WITHOUT_A_DISPLAY();

    const struct
    {
        const char* text;
        // The text whose width counts: an empty field is sized as if it held "0".
        const char* sizedAs;
    } cases[] = {
        { "", "0" },
        { "7", "7" },
        { "-3.5", "-3.5" },
    };

    box.setText ("50%", juce::dontSendNotification);
    auto& field = clickOpen();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        field.setText (c.text, false);
        box.fitEditorToText();
        const auto width = juce::jmax (16, fieldWidthFor (box, c.sizedAs));
        EXPECT_EQ (field.getBounds(), juce::Rectangle<int> ((120 - width) / 2, 0, width, 24));
    }

    // Sixteen letters of 7 pixels would already fill 112 + 8 = 120, so wider ones are held at the
    // box's width.
    field.setText ("WWWWWWWWWWWWWWWW", false);
    box.fitEditorToText();
    EXPECT_EQ (field.getBounds(), juce::Rectangle<int> (0, 0, 120, 24));

    // Typing resizes the field too, once the field's change message arrives.
    field.setText ({}, false);
    field.insertTextAtCaret ("1");
    deliverPendingMessages();
    EXPECT_EQ (field.getWidth(), juce::jmax (16, fieldWidthFor (box, "1")));
}

TEST_F (ValueBoxTest, LosingTheFocusCommitsTheTypedText)
{
    QUORBLIX_SKIP_WITHOUT_A_DISPLAY();

    juce::StringArray committed;
    box.onTextCommitted = [&committed] (const juce::String& text)
    { committed.add (text); };
    box.setText ("25%", juce::dontSendNotification);

    auto& field = clickOpen();
    field.setText ("40", false);
    field.giveAwayKeyboardFocus();
    deliverPendingMessages();

    EXPECT_EQ (box.getCurrentTextEditor(), nullptr);
    // Comparing the whole list also catches a second commit of the same edit.
    EXPECT_EQ (committed, juce::StringArray ("40"));
    EXPECT_EQ (box.getText(), "40");
}

TEST_F (ValueBoxTest, AnEditThatChangesNothingCommitsNothing)
{
    int commits = 0;
    box.onTextCommitted = [&commits] (const juce::String&)
    { ++commits; };
    box.setText ("25%", juce::dontSendNotification);

    clickOpen();
    // False keeps the field's text rather than discarding it, so only the unchanged "25%" can be
    // why nothing is committed.
    box.hideEditor (false);

    EXPECT_EQ (commits, 0);
}
