/*
 * Carries one edit of the value from click to commit. When the label opens its text field,
 * editorShown styles it, sizes it and has each later text change call fitEditorToText. The
 * finished text goes out unparsed through onTextCommitted, if the owner has set it.
 */
#include "editor/ValueBox.h"

#include "editor/UiLook.h"

#include <cmath>

namespace
{
constexpr float boxFontHeight = 19.0f;
constexpr int maxTypedCharacters = 16;
constexpr int fieldLeftIndent = 2;
constexpr int fieldPaddingPixels = 8;
constexpr int minFieldWidth = 16;
} // namespace

ValueBox::ValueBox() : juce::Label ({}, {})
{
    setEditable (true, false, false);
    setJustificationType (juce::Justification::centred);
    setBorderSize ({ 0, 2, 0, 2 });
    setMouseCursor (juce::MouseCursor::IBeamCursor);
    setFont (uiFont (boxFontHeight));
}

void ValueBox::textWasEdited()
{
    if (onTextCommitted)
        onTextCommitted (getText());
}

void ValueBox::editorShown (juce::TextEditor* field)
{
    field->setJustification (juce::Justification::centred);
    field->setInputRestrictions (maxTypedCharacters, {});
    field->setIndents (fieldLeftIndent, 0);
    field->applyFontToAllText (getFont());

    // The field looks like the box it replaces.
    for (const auto id : { juce::TextEditor::outlineColourId, juce::TextEditor::focusedOutlineColourId,
                           juce::TextEditor::backgroundColourId, juce::TextEditor::shadowColourId })
        field->setColour (id, juce::Colours::transparentBlack);

    fitEditorToText();
    // The label owns the field, so this callback does not outlive the captured this.
    field->onTextChange = [this]
    { fitEditorToText(); };
    field->selectAll();
}

void ValueBox::fitEditorToText()
{
    auto* field = getCurrentTextEditor();

    if (field == nullptr)
        return;

    const auto text = field->getText();
    // Empty text is measured as "0", so the field keeps a digit's width.
    const auto textWidth = static_cast<int> (std::ceil (stringWidth (getFont(), text.isEmpty() ? juce::String ("0") : text)));
    const auto wanted = textWidth + fieldPaddingPixels;
    // In a box 60 wide, text of 30 gives 38, placed at x = 11; text of 70 is held to 60.
    const auto width = wanted < minFieldWidth ? minFieldWidth : juce::jmin (getWidth(), wanted);

    field->setBounds ((getWidth() - width) / 2, 0, width, getHeight());
}
