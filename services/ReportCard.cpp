/*
 * Runs the problem-report card from opening to deletion. A click on Send blocks further sends,
 * builds the JSON document and hands it to startProblemReport; the outcome comes back through
 * showResult, either from the background job or before that call returns. The box's geometry isn't
 * stored: getBox derives it from whatIsSentOpen and statusText, so code that changes either must
 * call resized to move the child components and repaint to redraw the rest. Every way of closing
 * ends in closeReportCard, which deletes the card later and not inside the callback that is
 * running.
 */
#include "services/ReportCard.h"

#include "editor/CardLifetime.h"
#include "editor/UiPlatform.h"
#include "processor/LogWriter.h"
#include "services/ReportDocument.h"
#include "services/ReportSender.h"
#include "services/ServiceSettings.h"

#include <iterator>

namespace
{
// The box is 318 high at its smallest. The open list adds 104 and a status text 44, so with both
// it is 466.
constexpr float boxWidthPx = 420.0f;
constexpr float boxHeightPx = 318.0f;
constexpr float whatIsSentExtraPx = 104.0f;
constexpr float statusExtraPx = 44.0f;
constexpr float marginPx = 22.0f;
constexpr float innerWidthPx = 376.0f;

constexpr float messageTopPx = 92.0f;
constexpr float messageHeightPx = 116.0f;
constexpr float messageFontHeight = 13.5f;
constexpr int messageIndentLeftPx = 10;
constexpr int messageIndentTopPx = 8;

// Measured from the bottom edge, so the buttons move with the box's height: their top is at 318 -
// 50 = 268 in the smallest box and at 466 - 50 = 416 in the tallest. Send ends at 302 + 96 = 398,
// the same right edge as the message box (22 + 376).
constexpr float buttonsFromBottomPx = 50.0f;
constexpr float sendFromLeftPx = 302.0f;
constexpr float cancelFromLeftPx = 198.0f;
constexpr float buttonWidthPx = 96.0f;
constexpr float buttonHeightPx = 30.0f;

constexpr float hintTopPx = 46.0f;
constexpr float hintHeightPx = 36.0f;
constexpr float hintFontHeight = 13.0f;

constexpr float toggleTopPx = 220.0f;
constexpr float toggleWidthPx = 140.0f;
constexpr float toggleHeightPx = 20.0f;
constexpr float toggleFontHeight = 12.5f;

// The fifth line starts at 244 + 4 * 19 = 320 and ends at 338. A sixth would end at 357, below the
// status text's top in the tallest box (466 - 112 = 354), so a longer list also needs a larger
// whatIsSentExtraPx.
constexpr float listTopPx = 244.0f;
constexpr float listLineStepPx = 19.0f;
constexpr float listLineHeightPx = 18.0f;
constexpr float listFontHeight = 12.0f;

// With a link the status text ends 112 - 26 = 86 above the bottom edge, exactly where the link
// starts. Without one it may use 40 pixels.
constexpr float statusFromBottomPx = 112.0f;
constexpr float statusHeightWithLinkPx = 26.0f;
constexpr float statusHeightPx = 40.0f;
constexpr float statusFontHeight = 12.5f;
constexpr float linkFromBottomPx = 86.0f;
constexpr float linkWidthPx = 120.0f;
constexpr float linkHeightPx = 18.0f;

constexpr const char* hintText = "What happened? What did you do just before, and what did you expect? It goes straight to Pelmarine.";
constexpr const char* whatIsSentFoldedText = "What is sent \xe2\x96\xb8"; // U+25B8
constexpr const char* whatIsSentOpenText = "What is sent \xe2\x96\xbe";   // U+25BE
constexpr const char* listBullet = "\xc2\xb7  ";                          // a middle dot and two blanks
constexpr const char* sendingCaption = "Sending\xe2\x80\xa6";
constexpr const char* placeholderText = "For example: in Ableton, after THRU the dice didn't roll...";

// The log's tail names the loops, presets and captures the user opened, so the list doesn't
// promise that names stay private.
const char* const whatIsSentLines[] = {
    "Your message",
    "The version, the DAW, the system and the computer model",
    "The log: problems and the last things you did in it",
    "If it crashed lately, the system's crash report for it",
    "Never sent: your audio, loops or songs",
};

bool hasNoModifiers (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    return ! (mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown());
}
} // namespace

ReportCard::ReportCard (const juce::String& product, const juce::String& format, const UiPalette& paletteToUse)
    : productName (product), formatName (format), palette (paletteToUse), look (paletteToUse)
{
    setLookAndFeel (&look);
    setWantsKeyboardFocus (true);

    messageBox.setMultiLine (true);
    messageBox.setReturnKeyStartsNewLine (true);
    messageBox.setFont (uiFont (messageFontHeight));
    messageBox.applyFontToAllText (uiFont (messageFontHeight));
    messageBox.setIndents (messageIndentLeftPx, messageIndentTopPx);
    messageBox.setTextToShowWhenEmpty (placeholderText, palette[5]);
    // The message box handles Esc itself while it has the focus, so this callback is needed beside
    // the card's own keyPressed.
    messageBox.onEscapeKey = [this]
    { messageEscape(); };

    sendButton.setComponentID (Card::Look::mainButtonId);
    sendButton.onClick = [this]
    { sendClicked(); };
    cancelButton.onClick = [this]
    { cancelClicked(); };

    addAndMakeVisible (messageBox);
    addAndMakeVisible (cancelButton);
    addAndMakeVisible (sendButton);
}

ReportCard::~ReportCard()
{
    // The look is a member and is destroyed before the Component base, which must not refer to it
    // by then.
    setLookAndFeel (nullptr);
}

void ReportCard::focusMessage()
{
    messageBox.grabKeyboardFocus();
}

juce::StringArray ReportCard::getWhatIsSentLines()
{
    return juce::StringArray (whatIsSentLines, static_cast<int> (std::size (whatIsSentLines)));
}

// The box is centred, so it grows upwards as well as downwards. In a component 600 high its top is
// at (600 - 318) / 2 = 141, and at 119 once a status text makes it 362 high.
juce::Rectangle<float> ReportCard::getBox() const
{
    const auto height = boxHeightPx + (whatIsSentOpen ? whatIsSentExtraPx : 0.0f) + (statusText.isNotEmpty() ? statusExtraPx : 0.0f);
    return { (static_cast<float> (getWidth()) - boxWidthPx) / 2.0f, (static_cast<float> (getHeight()) - height) / 2.0f, boxWidthPx, height };
}

juce::Rectangle<float> ReportCard::getToggleBox() const
{
    const auto box = getBox();
    return { box.getX() + marginPx, box.getY() + toggleTopPx, toggleWidthPx, toggleHeightPx };
}

juce::Rectangle<float> ReportCard::getLinkBox() const
{
    const auto box = getBox();
    return { box.getX() + marginPx, box.getBottom() - linkFromBottomPx, linkWidthPx, linkHeightPx };
}

// Places only the child components; the toggle, list, status and link are painted, and their
// places are worked out again at each paint and click. Besides JUCE, the methods that change the
// box's height call this themselves.
void ReportCard::resized()
{
    const auto box = getBox();
    const auto x0 = static_cast<float> (juce::roundToInt (box.getX()));
    const auto y0 = static_cast<float> (juce::roundToInt (box.getY()));
    const auto h = static_cast<float> (juce::roundToInt (box.getHeight()));

    messageBox.setBounds (juce::Rectangle<float> (x0 + marginPx, y0 + messageTopPx, innerWidthPx, messageHeightPx).toNearestInt());
    sendButton.setBounds (juce::Rectangle<float> (x0 + sendFromLeftPx, y0 + h - buttonsFromBottomPx, buttonWidthPx, buttonHeightPx).toNearestInt());
    cancelButton.setBounds (juce::Rectangle<float> (x0 + cancelFromLeftPx, y0 + h - buttonsFromBottomPx, buttonWidthPx, buttonHeightPx).toNearestInt());
}

void ReportCard::paint (juce::Graphics& g)
{
    const auto box = getBox();
    const auto x = box.getX() + marginPx;
    paintCardFrame (g, box, look, "Report a problem");

    g.setColour (palette[5]);
    g.setFont (uiFont (hintFontHeight));
    g.drawFittedText (hintText, juce::Rectangle<float> (x, box.getY() + hintTopPx, innerWidthPx, hintHeightPx).toNearestInt(), juce::Justification::topLeft, 2, 1.0f);

    g.setColour (palette[4]);
    // The arrow is not ASCII, and a juce::String made straight from a char pointer expects ASCII,
    // hence the explicit UTF-8 pointer.
    const auto toggleText = juce::String (juce::CharPointer_UTF8 (whatIsSentOpen ? whatIsSentOpenText : whatIsSentFoldedText));
    drawTextWithStandIns (g, uiFont (toggleFontHeight), toggleText, getToggleBox(), juce::Justification::centredLeft);

    if (whatIsSentOpen)
    {
        g.setColour (palette[5]);
        g.setFont (uiFont (listFontHeight));

        const auto lines = getWhatIsSentLines();

        for (int k = 0; k < lines.size(); ++k)
        {
            const auto line = juce::String (juce::CharPointer_UTF8 (listBullet)) + lines[k];
            g.drawText (line, juce::Rectangle<float> (x, box.getY() + listTopPx + listLineStepPx * static_cast<float> (k), innerWidthPx, listLineHeightPx), juce::Justification::centredLeft, false);
        }
    }

    if (statusText.isNotEmpty())
    {
        const auto hasLink = savedPath.isNotEmpty();
        g.setColour (palette[4]);
        g.setFont (uiFont (statusFontHeight));
        g.drawFittedText (statusText, juce::Rectangle<float> (x, box.getBottom() - statusFromBottomPx, innerWidthPx, hasLink ? statusHeightWithLinkPx : statusHeightPx).toNearestInt(), juce::Justification::topLeft, 2, 1.0f);

        if (hasLink)
        {
            g.setFont (uiFont (statusFontHeight).withStyle (juce::Font::underlined));
            g.drawText ("Show the file", getLinkBox(), juce::Justification::centredLeft, false);
        }
    }
}

// The order of the tests matters: the toggle and the link lie inside the box, where other clicks
// do nothing. The link reacts only while a saved path exists, as it isn't painted otherwise. A
// click beside the box closes the card, except during a send; Esc and Cancel close it even then,
// and the outcome is then only logged.
void ReportCard::mouseUp (const juce::MouseEvent& e)
{
    const auto position = e.position;

    if (getToggleBox().contains (position))
    {
        whatIsSentOpen = ! whatIsSentOpen;
        resized();
        repaint();
        return;
    }

    if (savedPath.isNotEmpty() && getLinkBox().contains (position))
    {
        UiPlatform::get().revealToUser (juce::File (savedPath));
        return;
    }

    if (getBox().contains (position))
        return;

    if (! sending)
        closeReportCard (*this);
}

// Reached when the message box doesn't take the key, for example when the card itself has the
// focus. Esc with Shift, Ctrl or Alt is passed on.
bool ReportCard::keyPressed (const juce::KeyPress& key)
{
    if (key.isKeyCode (juce::KeyPress::escapeKey) && hasNoModifiers (key))
    {
        closeReportCard (*this);
        return true;
    }

    return false;
}

void ReportCard::messageEscape()
{
    closeReportCard (*this);
}

void ReportCard::cancelClicked()
{
    // After a successful send this button reads "Close", so the log must not call the click a
    // cancelled report.
    LogWriter::logMove (sent ? "report card closed" : "report cancelled");
    closeReportCard (*this);
}

// Starts at most one send at a time and none after a success; a failed send clears the sending
// flag, so the user can try again with the text still in the box.
void ReportCard::sendClicked()
{
    if (sending || sent)
        return;

    const auto text = messageBox.getText().trim();
    LogWriter::logMove ("report sent by the user (" + juce::String (text.length()) + " characters)");

    // All of this must come before startProblemReport. When no job can start, that call runs
    // showResult before it returns, and setting the state afterwards would leave the card sending
    // for good with its button disabled.
    sending = true;
    sendButton.setEnabled (false);
    sendButton.setButtonText (juce::CharPointer_UTF8 (sendingCaption));
    statusText.clear();
    savedPath.clear();
    // Clearing an earlier failure's status made the box 44 pixels lower, so the children have to
    // move.
    resized();
    repaint();

    const auto document = ReportDocument::buildReportJson (productName, formatName, text);
    startProblemReport (makeReportJob (document, productName, *this));
}

// Ends the sending state. After a success Send stays disabled; after a failure it is enabled
// again, and the link appears only if the report could be saved. An unsaved report with status 500
// and no error text gives "Could not send it (the store answered 500)."
void ReportCard::showResult (const ReportResult& result)
{
    sending = false;

    if (result.sent)
    {
        sent = true;
        statusText = "Sent. Thank you!";

        if (result.reportId.isNotEmpty())
            statusText << " Report number " << result.reportId << ".";

        messageBox.clear(); // also drops its undo history and repaints
        sendButton.setButtonText ("Sent");
        cancelButton.setButtonText ("Close");
    }
    else
    {
        statusText = "Could not send it (" + result.error + ").";
        savedPath = result.savedPath;

        if (savedPath.isNotEmpty())
            statusText << " It was saved as a file: please send it from " << ServiceSettings::getReportContact() << ".";

        sendButton.setEnabled (true);
        sendButton.setButtonText ("Try again");
    }

    resized();
    repaint();
}

void showReportCard (const juce::String& productName, const juce::String& formatName, juce::Component* caller, const UiPalette& palette)
{
    if (caller == nullptr)
        return;

    auto* parent = caller->getParentComponent();

    // The caller is hidden only when the card goes over its parent. Without a parent the card
    // becomes the caller's own child, and hiding the caller would hide the card too.
    if (parent != nullptr)
        caller->setVisible (false);
    else
        parent = caller;

    // The cast relies on showOver returning the very component it is given.
    auto& card = static_cast<ReportCard&> (Card::showOver (*parent, std::make_unique<ReportCard> (productName, formatName, palette), Card::reportCardId));
    card.grabKeyboardFocus();
    card.focusMessage();
    LogWriter::logMove ("Report a problem opened");
}

void closeReportCard (ReportCard& card)
{
    Card::deleteLater (card);
}
