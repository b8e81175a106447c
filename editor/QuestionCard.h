#pragma once

#include "editor/UiLook.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// Asks the user a short question on a card over the whole parent (the editor's content): a title,
// a wrapped text, optionally a one-line name field, and the OK button (labelled okLabel) with
// Cancel beside it. Without an OK label the card is a plain notice with one "OK" button. The
// callback gets the name field's text (empty without a field) when the user confirms, at most
// once; cancelling calls nothing. The card hides at once on an answer and is deleted later, so
// the callback may open the next card. Component ID "questionCard". Message thread.
void showQuestionCard (juce::Component& parent,
                       const UiPalette& palette,
                       const juce::String& title,
                       const juce::String& text,
                       const juce::String& okLabel,
                       std::function<void (const juce::String&)> callback,
                       bool withNameField = false,
                       const juce::String& initialName = {},
                       const juce::String& placeholder = {});
