#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The value under a knob: a label that turns into a centred text field on one click and hands
// what was typed to its owner, who parses it, sets the parameter and rewrites the box. Losing the
// focus commits the text, as Return does. The owner sets the colours. Message thread.
class ValueBox : public juce::Label
{
public:
    ValueBox();

    // Called with the label's text after an edit changed it.
    std::function<void (const juce::String&)> onTextCommitted;

    // Keeps the text field as wide as its text, centred in the box; nothing when not editing.
    void fitEditorToText();

protected:
    void textWasEdited() override;
    void editorShown (juce::TextEditor* field) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ValueBox)
};
