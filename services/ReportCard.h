#pragma once

#include "editor/CardLook.h"
#include "editor/UiLook.h"

#include <juce_gui_basics/juce_gui_basics.h>

struct ReportResult;

// The problem-report card over an editor: a hint, the message box, the "What is sent" list,
// Send and Cancel, and after a send its outcome (with a link to the saved file when the report
// was kept). Component ID "reportCard". Message thread.
class ReportCard : public juce::Component
{
public:
    ReportCard (const juce::String& productName, const juce::String& formatName, const UiPalette& palette);
    ~ReportCard() override;

    void mouseUp (const juce::MouseEvent& e) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;
    void paint (juce::Graphics& g) override;

    // Shows the outcome of this card's send.
    void showResult (const ReportResult& result);

    void focusMessage();

    bool isSending() const { return sending; }
    const juce::String& getStatusText() const { return statusText; }
    const juce::String& getSavedPath() const { return savedPath; }

    // The lines of the unfolded "What is sent" list.
    static juce::StringArray getWhatIsSentLines();

    // The card's box, from the card's size and what it shows now.
    juce::Rectangle<float> getBox() const;

private:
    void sendClicked();
    void cancelClicked();
    void messageEscape();

    juce::Rectangle<float> getToggleBox() const;
    juce::Rectangle<float> getLinkBox() const;

    juce::String productName;
    juce::String formatName;
    juce::String statusText;
    juce::String savedPath;
    UiPalette palette;
    Card::Look look;
    juce::TextEditor messageBox;
    juce::TextButton cancelButton { "Cancel" };
    juce::TextButton sendButton { "Send" };
    bool sending = false;
    bool sent = false;
    bool whatIsSentOpen = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReportCard)
};

// Opens the card over the caller's parent (or over the caller when it has none), hiding the
// caller, and gives the message box the keyboard focus. Logs "Move: Report a problem opened".
void showReportCard (const juce::String& productName, const juce::String& formatName, juce::Component* caller, const UiPalette& palette);

// Posts the card's deletion; a card closed twice is deleted once.
void closeReportCard (ReportCard& card);
