/*
 * Puts a question over a parent component and passes the answer to a callback. The text is laid
 * out once, and its height sets the panel's size; painting, child positions and the test for
 * clicks outside all start from getPanel(), so they agree. Every way of answering, by button, key
 * or click beside the panel, ends in finish(), where the first answer counts and later ones are
 * dropped. The focus is set after the card has been put over its parent, since a component must be
 * showing to take it.
 */
#include "editor/QuestionCard.h"

#include "editor/CardLifetime.h"
#include "editor/CardLook.h"

namespace
{
constexpr float panelWidthPx = 420.0f;
// The panel's width less a margin of 22 on both sides: 420 - 44 = 376.
constexpr float textWrapWidthPx = 376.0f;
constexpr float textFontHeight = 13.5f;
constexpr float fieldFontHeight = 14.0f;
constexpr int fieldIndentLeftPx = 10;
constexpr int fieldIndentTopPx = 8;
constexpr float panelTopToTextPx = 50.0f;
constexpr float fieldBlockPx = 48.0f;
constexpr float textToButtonsPx = 22.0f;
constexpr float buttonHeightPx = 30.0f;
constexpr float bottomMarginPx = 20.0f;
constexpr float fieldOffsetPx = 64.0f; // from the panel's top, below the text
constexpr float marginPx = 22.0f;
constexpr float fieldHeightPx = 34.0f;
// Puts the button's right edge at 288 + 110 = 398, the right margin away from the panel's edge.
constexpr float okFromLeftPx = 288.0f;
// The button's height of 30 plus the bottom margin of 20.
constexpr float okFromBottomPx = 50.0f;
constexpr float okWidthPx = 110.0f;
constexpr float cancelWidthPx = 96.0f;
// Cancel's width of 96 plus a gap of 8 to the OK button.
constexpr float cancelStepPx = 104.0f;

class Question : public juce::Component
{
public:
    Question (const UiPalette& palette,
              const juce::String& titleText,
              const juce::String& questionText,
              const juce::String& okLabel,
              std::function<void (const juce::String&)> answerCallback,
              bool withNameField,
              const juce::String& initialName,
              const juce::String& placeholder)
        : look (palette), title (titleText), callback (std::move (answerCallback)), hasNameField (withNameField)
    {
        setLookAndFeel (&look);
        setWantsKeyboardFocus (true);

        // What a screen reader announces for the card.
        setTitle (titleText);
        setDescription (questionText);

        juce::AttributedString attributed;
        attributed.setJustification (juce::Justification::topLeft);
        attributed.setWordWrap (juce::AttributedString::byWord);
        attributed.append (questionText, uiFont (textFontHeight), look.entry (4));
        // Done before the card has a size, because getPanel() needs the height. The width is
        // fixed, so resizing the card doesn't wrap the text again.
        layout.createLayout (attributed, textWrapWidthPx);

        okButton.setButtonText (okLabel.isEmpty() ? juce::String ("OK") : okLabel);
        okButton.setComponentID (Card::Look::mainButtonId);
        okButton.onClick = [this]
        { onOk(); };
        addAndMakeVisible (okButton);

        // Without a label Cancel stays hidden; Escape or a click beside the panel still closes the
        // notice without calling back.
        if (okLabel.isNotEmpty())
        {
            cancelButton.onClick = [this]
            { onCancel(); };
            addAndMakeVisible (cancelButton);
        }

        if (hasNameField)
        {
            nameField.setFont (uiFont (fieldFontHeight));
            nameField.setIndents (fieldIndentLeftPx, fieldIndentTopPx);
            nameField.setText (initialName, false);
            nameField.setTextToShowWhenEmpty (placeholder, look.entry (5));
            // A focused text field takes Return and Escape for itself, so they are handled here as
            // well as in keyPressed.
            nameField.onReturnKey = [this]
            { onOk(); };
            nameField.onEscapeKey = [this]
            { onCancel(); };
            addAndMakeVisible (nameField);
        }
    }

    ~Question() override
    {
        // The look is a member and goes before the component base does, so it is detached first.
        setLookAndFeel (nullptr);
    }

    void focusAnswer()
    {
        if (hasNameField)
        {
            // With the initial name selected, typing replaces it. Without a field the card takes
            // the focus itself, so that Return and Escape reach keyPressed.
            nameField.grabKeyboardFocus();
            nameField.selectAll();
        }
        else
        {
            grabKeyboardFocus();
        }
    }

    void mouseUp (const juce::MouseEvent& e) override
    {
        if (! getPanel().contains (e.position))
            finish (false);
    }

    void paint (juce::Graphics& g) override
    {
        const auto body = paintCardFrame (g, getPanel(), look, title);
        layout.draw (g, body.withHeight (layout.getHeight()));
    }

    bool keyPressed (const juce::KeyPress& key) override
    {
        const auto mods = key.getModifiers();

        // Return and Escape with a modifier are passed on and don't answer the card.
        if (mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown())
            return false;

        if (key.isKeyCode (juce::KeyPress::returnKey))
        {
            finish (true);
            return true;
        }

        if (key.isKeyCode (juce::KeyPress::escapeKey))
        {
            finish (false);
            return true;
        }

        return false;
    }

    void resized() override
    {
        const auto panel = getPanel();
        const auto x0 = panel.getX();
        const auto y0 = panel.getY();

        if (hasNameField)
            nameField.setBounds (juce::Rectangle<float> (x0 + marginPx, y0 + layout.getHeight() + fieldOffsetPx, textWrapWidthPx, fieldHeightPx).toNearestInt());

        const auto ok = juce::Rectangle<float> (x0 + okFromLeftPx, y0 + panel.getHeight() - okFromBottomPx, okWidthPx, buttonHeightPx).toNearestInt();
        okButton.setBounds (ok);
        // Starts from the rounded OK rectangle, so the gap and the common top edge stay exact.
        cancelButton.setBounds (ok.getX() - juce::roundToInt (cancelStepPx), ok.getY(), juce::roundToInt (cancelWidthPx), ok.getHeight());
    }

private:
    juce::Rectangle<float> getPanel() const
    {
        // With 40 of text and a field the height is 40 + 50 + 48 + 22 + 30 + 20 = 210. The field
        // then spans 104 to 138 and the buttons 160 to 190, so a change to one of these numbers
        // has to be matched in resized().
        const auto height = layout.getHeight() + panelTopToTextPx + (hasNameField ? fieldBlockPx : 0.0f) + textToButtonsPx + buttonHeightPx + bottomMarginPx;
        return { (static_cast<float> (getWidth()) - panelWidthPx) / 2.0f, (static_cast<float> (getHeight()) - height) / 2.0f, panelWidthPx, height };
    }

    void onOk() { finish (true); }
    void onCancel() { finish (false); }

    // The deletion is posted before the callback runs, so the callback may show the next card
    // while this one still exists, hidden.
    void finish (bool ok)
    {
        // The card lives on for a moment after its answer, so a second key or click can still
        // arrive here.
        if (answered)
            return;

        answered = true;
        // Callback and text are copied to locals, so the call below needs nothing from the card.
        const auto answerCallback = callback;
        const auto answerText = hasNameField ? nameField.getText() : juce::String();
        Card::deleteLater (*this);
        setVisible (false);

        if (ok && answerCallback != nullptr)
            answerCallback (answerText);
    }

    // Declared before the field and the buttons, so it is destroyed after them.
    Card::Look look;
    juce::String title;
    juce::TextLayout layout;
    std::function<void (const juce::String&)> callback;
    juce::TextEditor nameField;
    juce::TextButton okButton;
    juce::TextButton cancelButton { "Cancel" };
    bool hasNameField = false;
    bool answered = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Question)
};
} // namespace

void showQuestionCard (juce::Component& parent,
                       const UiPalette& palette,
                       const juce::String& title,
                       const juce::String& text,
                       const juce::String& okLabel,
                       std::function<void (const juce::String&)> callback,
                       bool withNameField,
                       const juce::String& initialName,
                       const juce::String& placeholder)
{
    auto card = std::make_unique<Question> (palette, title, text, okLabel, std::move (callback), withNameField, initialName, placeholder);
    // Taken before the pointer is moved away, as the card is still needed to set the focus.
    auto& question = *card;
    Card::showOver (parent, std::move (card), Card::questionCardId);
    question.focusAnswer();
}
