/*
 * Tests the report card from the click on Send to what the user, the log, the disk and the server
 * see afterwards. The fixture points the settings at a scripted loopback server and opens the card
 * over a plain parent component; the tests then drive it through its real buttons, keys and mouse
 * clicks. Sending runs in the background, so a test has to pump the message loop before it checks
 * a result. A report that can't be sent should end up as a file, so many tests compare that file
 * with the body the server received.
 */
#include "editor/CardLifetime.h"
#include "editor/QuestionCard.h"
#include "editor/UiPlatform.h"
#include "processor/LogWriter.h"
#include "processor/QuorblixProcessor.h"
#include "processor/SettingsFile.h"
#include "services/ReportCard.h"
#include "services/ReportSender.h"
#include "services/ServiceSettings.h"
#include "services/UnsentReport.h"
#include "services/WebRequest.h"

#include "editor/EditorTestSupport.h"
#include "services/LoopbackHttpServer.h"
#include "services/ServiceTestSupport.h"

#include <optional>

namespace
{
// A usable key, as the key test below shows by contrast: 32 hexadecimal digits in lower case.
constexpr const char* testKey = "0123456789abcdef0123456789abcdef";
constexpr const char* testContact = "https://contact.example/help";
constexpr const char* reportPath = "/wp-json/pelmarine/v1/plugin-report";

// Stands in for the desktop through UiPlatform::ScopedStandIn and notes what would have been shown
// or opened. The overrides are const, so the lists they add to have to be mutable.
class RecordingDesktop : public UiPlatform
{
public:
    void revealToUser (const juce::File& fileOrFolder) const override { revealed.add (fileOrFolder); }
    bool openUrl (const juce::String& address) const override
    {
        opened.add (address);
        return true;
    }

    mutable juce::Array<juce::File> revealed;
    mutable juce::StringArray opened;
};

// Each test gets its own server, parent and about component. The card appears as a child of parent
// beside about, so the number of parent's children tells how many cards are open.
class ReportCardTest : public ServicesTest
{
protected:
    void SetUp() override
    {
        // Old logs, settings and reports go first, so a file found later was made by this test.
        // With the Desktop folder gone too, unsent reports land in the log folder unless a test
        // creates the Desktop.
        LogWriter::getMakerDataFolder().deleteRecursively();
        getDesktop().deleteRecursively();
        ServicesTest::SetUp();
        ASSERT_TRUE (server.isListening());
        useServer (server.getAddress (""));
        SettingsFile::writeSetting (ServiceSettings::reportKeyKey, testKey);
        SettingsFile::writeSetting (ServiceSettings::reportContactKey, testContact);
        parent.setBounds (0, 0, 848, 656);
        parent.addAndMakeVisible (about);
        about.setBounds (parent.getLocalBounds());
    }

    void TearDown() override
    {
        // The cards go first, by hand: a juce::Component doesn't delete its children, so a card
        // still open would outlive parent.
        closeOpenCards (parent);
        ServicesTest::TearDown();
        getDesktop().deleteRecursively();
    }

    static juce::File getDesktop() { return juce::File::getSpecialLocation (juce::File::userDesktopDirectory); }

    static void useServer (const juce::String& address)
    {
        SettingsFile::writeSetting (ServiceSettings::reportServerKey, address);
    }

    // Returns null when no report card is open, which is how the tests check that it has closed.
    // It looks at parent's direct children and no deeper.
    ReportCard* findCard() const
    {
        return dynamic_cast<ReportCard*> (parent.findChildWithID (Card::reportCardId));
    }

    ReportCard& openCard()
    {
        showReportCard ("QUORBLIX", "VST3", &about, lightPalette());
        auto* card = findCard();
        EXPECT_NE (card, nullptr);
        return *card;
    }

    // Returns the first direct child of the given type that also passes the test, or null. Without
    // a test the first child of that type wins, so the order of the children matters when there
    // are several.
    template <typename ComponentType>
    static ComponentType* findChild (juce::Component& card, const std::function<bool (ComponentType&)>& matches = nullptr)
    {
        for (auto* child : card.getChildren())
            if (auto* typed = dynamic_cast<ComponentType*> (child))
                if (matches == nullptr || matches (*typed))
                    return typed;

        return nullptr;
    }

    static juce::TextEditor& messageBox (ReportCard& card) { return *findChild<juce::TextEditor> (card); }
    static juce::TextButton& sendButton (ReportCard& card) { return *dynamic_cast<juce::TextButton*> (card.findChildWithID (Card::Look::mainButtonId)); }
    // Cancel is found as the first text button without the main button's ID. Its caption won't do
    // for that, since it changes to "Close" once a report is sent.
    static juce::TextButton& cancelButton (ReportCard& card)
    {
        return *findChild<juce::TextButton> (card, [] (juce::TextButton& b)
                                             { return b.getComponentID() != Card::Look::mainButtonId; });
    }

    // Clicks Send and waits until the click has been delivered.
    static void clickSend (ReportCard& card, const juce::String& text)
    {
        // The false keeps the editor from sending a change message. triggerClick() then only posts
        // the click, so without the pump the card would not have reacted yet.
        messageBox (card).setText (text, false);
        sendButton (card).triggerClick();
        pumpPendingMessages();
    }

    // Sends and waits for the outcome on the card.
    static void sendAndWait (ReportCard& card, const juce::String& text)
    {
        // Returns when the card stops sending, whatever the outcome. A failed ASSERT here leaves
        // this helper but not the test that called it.
        clickSend (card, text);
        ASSERT_TRUE (pumpUntil ([&card]
                                { return ! card.isSending(); }));
    }

    static juce::Array<juce::File> findSavedReports (const juce::File& folder)
    {
        return folder.findChildFiles (juce::File::findFiles, false, "QUORBLIX report *.json");
    }

    LoopbackHttpServer server;
    juce::Component parent;
    juce::Component about;
};

TEST_F (ReportCardTest, OpensOverTheCallersParentWithTheMessageFocused)
{
    auto& card = openCard();
    EXPECT_FALSE (about.isVisible());
    EXPECT_EQ (card.getBounds(), parent.getLocalBounds());
    EXPECT_EQ (parent.getIndexOfChildComponent (&card), parent.getNumChildComponents() - 1);
    EXPECT_TRUE (readNewLogText().contains ("Move: Report a problem opened\r\n"));

    // Asking again while a card is open, this time without a calling component, must not add a
    // second one: the two children are about and the first card.
    showReportCard ("QUORBLIX", "VST3", nullptr, lightPalette());
    EXPECT_EQ (parent.getNumChildComponents(), 2);
}

TEST_F (ReportCardTest, SendPostsTheDocumentWithTheKeyToTheEndpoint)
{
    server.answerAll (LoopbackHttpServer::answer (200, "{\"ok\":true,\"id\":7}"));
    auto& card = openCard();
    // A message of blanks is trimmed to an empty one. The report is still sent with its "message"
    // property, and the log counts 0 characters.
    sendAndWait (card, "  ");

    const auto received = server.getReceived();
    ASSERT_EQ (received.size(), 1u);
    EXPECT_EQ (received[0].method, "POST");
    EXPECT_EQ (received[0].path, reportPath);
    EXPECT_EQ (received[0].headers["Content-Type"], "application/json");
    EXPECT_EQ (received[0].headers["X-Pelmarine-Key"], testKey);

    const auto report = juce::JSON::parse (received[0].body);
    EXPECT_EQ (report["plugin"].toString(), "QUORBLIX");
    EXPECT_EQ (report["system"]["format"].toString(), "VST3");
    EXPECT_EQ (report["message"].toString(), "");
    EXPECT_TRUE (report.hasProperty ("message"));
    EXPECT_TRUE (readNewLogText().contains ("Move: report sent by the user (0 characters)\r\n"));
}

// One scripted answer and what must follow from it. For a failure, status holds just the first
// sentence, since the part about the saved file is the same each time.
struct AnswerCase
{
    const char* name;
    std::optional<LoopbackHttpServer::Answer> answer; // none: nothing listens
    bool sent;
    juce::String status;
    juce::String logLine;
};

TEST_F (ReportCardTest, TheAnswerDecidesWhatTheCardShows)
{
    const auto keptAs = juce::String (" It was saved as a file: please send it from ") + testContact + ".";
    // Success takes both status 200 and "ok": true in an answer that can be read. The sized answer
    // is one byte over maxAnswerBytes and the deep one is nested too far, so both count as
    // failures despite their status 200. Text from the server is cleaned before it is shown or
    // logged: "12\r\n2027-01-01" loses its line break and becomes "122027-01-01", so it can't
    // start a log line of its own, and 100,000 letters of error text are cut to 200.
    const AnswerCase cases[] = {
        { "accepted with a number", LoopbackHttpServer::answer (200, "{\"ok\":true,\"id\":1234}"), true, "Sent. Thank you! Report number 1234.", "Report sent (1234)" },
        { "accepted without a number", LoopbackHttpServer::answer (200, "{\"ok\":true}"), true, "Sent. Thank you!", "Report sent ()" },
        { "200 without ok", LoopbackHttpServer::answer (200, "{}"), false, "Could not send it (the store answered 200).", "Report not sent (status 200), saved as a file" },
        { "ok but not 200", LoopbackHttpServer::answer (201, "{\"ok\":true}"), false, "Could not send it (the store answered 201).", "Report not sent (status 201), saved as a file" },
        { "server error with its text", LoopbackHttpServer::answer (500, "{\"error\":\"full\"}"), false, "Could not send it (full).", "Report not sent (status 500), saved as a file" },
        { "not JSON", LoopbackHttpServer::answer (200, "<html>"), false, "Could not send it (the store answered 200).", "Report not sent (status 200), saved as a file" },
        { "closed port", std::nullopt, false, "Could not send it (no connection to the Pelmarine store).", "Report not sent (status 0), saved as a file" },
        { "a number forging a log line", LoopbackHttpServer::answer (200, "{\"ok\":true,\"id\":\"12\\r\\n2027-01-01 00:00:00  Move: forged\\u0007\"}"), true, "Sent. Thank you! Report number 122027-01-01 00:00:00  Move: forged.", "Report sent (122027-01-01 00:00:00  Move: forged)" },
        { "an endless error text", LoopbackHttpServer::answer (500, "{\"error\":\"" + juce::String::repeatedString ("e", 100000) + "\"}"), false, "Could not send it (" + juce::String::repeatedString ("e", 200) + ").", "Report not sent (status 500), saved as a file" },
        { "accepted, but over a mebibyte", LoopbackHttpServer::sized (200, "{\"ok\":true,\"id\":9}", (juce::int64) WebRequest::maxAnswerBytes + 1, ' '), false, "Could not send it (the store answered 200).", "Report not sent (status 200), saved as a file" },
        { "accepted, but 100,000 deep", LoopbackHttpServer::answer (200, "{\"ok\":true,\"id\":9,\"more\":" + juce::String::repeatedString ("[", 100000) + juce::String::repeatedString ("]", 100000) + "}"), false, "Could not send it (the store answered 200).", "Report not sent (status 200), saved as a file" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LoopbackHttpServer caseServer;

        if (c.answer.has_value())
            caseServer.answerAll (*c.answer);

        // A case without an answer uses a port that was just closed, so the connection is refused
        // and the status stays 0.
        useServer (c.answer.has_value() ? caseServer.getAddress ("") : "http://127.0.0.1:" + juce::String (LoopbackHttpServer::findClosedPort()));
        // readNewLogText() returns earlier text again on each call. Cutting off the length read
        // before this case keeps a line from an earlier case from passing for this one; several
        // cases expect the same line.
        const auto logBefore = readNewLogText();
        auto& card = openCard();
        sendAndWait (card, "The dice didn't roll");
        const auto newLog = readNewLogText().substring (logBefore.length());

        EXPECT_TRUE (newLog.contains (c.logLine + "\r\n")) << newLog;

        if (c.sent)
        {
            EXPECT_EQ (card.getStatusText(), c.status);
            EXPECT_EQ (sendButton (card).getButtonText(), "Sent");
            EXPECT_FALSE (sendButton (card).isEnabled());
            EXPECT_EQ (cancelButton (card).getButtonText(), "Close");
            EXPECT_EQ (messageBox (card).getText(), "");
            EXPECT_EQ (card.getSavedPath(), "");

            // The button is disabled by now, so a further click must not start another send.
            sendButton (card).triggerClick();
            pumpPendingMessages();
            EXPECT_FALSE (card.isSending()) << "a sent report is not sent again";
        }
        else
        {
            EXPECT_EQ (card.getStatusText(), c.status + keptAs);
            EXPECT_EQ (sendButton (card).getButtonText(), "Try again");
            EXPECT_TRUE (sendButton (card).isEnabled());
            EXPECT_EQ (cancelButton (card).getButtonText(), "Cancel");
            // The user's words stay in the box after a failure, so that "Try again" has something
            // to send.
            EXPECT_EQ (messageBox (card).getText(), "The dice didn't roll");
            EXPECT_TRUE (juce::File (card.getSavedPath()).existsAsFile());
        }

        // Closed before the next case, so that openCard() finds a fresh card and not this one with
        // its old status and captions.
        closeOpenCards (parent);
    }
}

TEST_F (ReportCardTest, RedirectsAreFollowedOnlyToTheSameServer)
{
    LoopbackHttpServer other;
    const auto otherAddress = other.getAddress ("/steal");
    // Reaches the same machine under another name. It must still be refused, because the host is
    // compared as written and not by where it leads.
    const auto sameNameOtherHost = "http://localhost:" + juce::String (server.getPort()) + "/moved";

    struct Case
    {
        const char* name;
        juce::String location;
        bool sent;
        // Counts the first post too: 2 means the redirect was followed, 1 means it was not.
        int requestsHere;
    };

    const Case cases[] = {
        { "same host and port", server.getAddress ("/moved"), true, 2 },
        { "another port", otherAddress, false, 1 },
        { "another host name", sameNameOtherHost, false, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LoopbackHttpServer here;
        // Each case has its own server, whose port isn't known when the table is built. The table
        // therefore holds the fixture server's port, which is swapped for the real one here.
        here.answerPath (reportPath, LoopbackHttpServer::redirect (307, c.location.replace (juce::String (server.getPort()), juce::String (here.getPort()))));
        // A followed redirect would succeed here, so a refusal in the "localhost" case can't be
        // mistaken for a missing page.
        here.answerPath ("/moved", LoopbackHttpServer::answer (200, "{\"ok\":true,\"id\":5}"));
        useServer (here.getAddress (""));
        auto& card = openCard();
        sendAndWait (card, "x");

        // An empty saved path goes with a sent report, a filled one with a failure.
        EXPECT_EQ (! card.getSavedPath().isNotEmpty(), c.sent);
        EXPECT_EQ (card.getStatusText().startsWith ("Sent."), c.sent) << card.getStatusText();
        EXPECT_EQ (static_cast<int> (here.getReceived().size()), c.requestsHere);

        if (! c.sent)
        {
            EXPECT_TRUE (card.getStatusText().startsWith ("Could not send it (the store answered 307)."));
        }

        closeOpenCards (parent);
    }

    EXPECT_TRUE (other.getReceived().empty()) << "another server never sees the report or the key";
}

TEST_F (ReportCardTest, WithoutAUsableKeyOrServerNothingIsSentAndTheCardSaysWhy)
{
    // The first three keys each break one rule: upper case, 31 digits instead of 32, and a "g"
    // that isn't hexadecimal. An empty server means the working one, so the key alone is at fault
    // there; the last case has a good key and an address that isn't HTTP.
    const struct
    {
        const char* key;
        juce::String server;
    } cases[] = {
        { "0123456789ABCDEF0123456789ABCDEF", {} },
        { "0123456789abcdef0123456789abcde", {} },
        { "0123456789abcdef0123456789abcdeg", {} },
        { testKey, "ftp://127.0.0.1:" + juce::String (server.getPort()) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.key) + " " + c.server);
        SettingsFile::writeSetting (ServiceSettings::reportKeyKey, c.key);
        useServer (c.server.isNotEmpty() ? c.server : server.getAddress (""));
        const auto logBefore = readNewLogText();
        auto& card = openCard();
        sendAndWait (card, "not set up");

        EXPECT_EQ (card.getStatusText(), juce::String ("Could not send it (the report service isn't set up in this build). It was saved as a file: please send it from ") + testContact + ".");
        ASSERT_TRUE (juce::File (card.getSavedPath()).existsAsFile());
        EXPECT_EQ (juce::JSON::parse (juce::File (card.getSavedPath()).loadFileAsString())["message"].toString(), "not set up");
        EXPECT_TRUE (readNewLogText().substring (logBefore.length()).contains ("Report not sent (status 0), saved as a file\r\n"));
        closeOpenCards (parent);
    }

    // Every case names this server's port, so a request that slipped out would have been recorded
    // here.
    EXPECT_TRUE (server.getReceived().empty());
}

TEST_F (ReportCardTest, UnsentReportGoesToTheDesktopElseTheLogFolder)
{
    server.answerAll (LoopbackHttpServer::answer (503));
    auto& card = openCard();

    // SetUp() removed the Desktop, so the first report has to go to the log folder. The same card
    // then sends again once the Desktop exists, which shows that the folder is chosen at each
    // failure and not when the card opens.
    sendAndWait (card, "first");
    const auto inLogFolder = juce::File (card.getSavedPath());
    EXPECT_EQ (inLogFolder.getParentDirectory(), LogWriter::getLogFile().getParentDirectory()) << "no Desktop: the log folder";

    ASSERT_TRUE (getDesktop().createDirectory());
    sendAndWait (card, "second");
    const auto onDesktop = juce::File (card.getSavedPath());
    EXPECT_EQ (onDesktop.getParentDirectory(), getDesktop());
    // The time is written with dots, as in "23.05.09", because a colon isn't allowed in file names
    // on every platform.
    EXPECT_TRUE (onDesktop.getFileName().matchesWildcard ("QUORBLIX report 20*-*-* *.*.*.json", false)) << onDesktop.getFileName();

    const auto saved = juce::JSON::parse (onDesktop.loadFileAsString());
    EXPECT_EQ (saved["message"].toString(), "second");
    // The file holds exactly the text that was posted. back() is the second request, the one this
    // file belongs to.
    EXPECT_EQ (onDesktop.loadFileAsString(), server.getReceived().back().body);

    RecordingDesktop desktop;
    const UiPlatform::ScopedStandIn standIn (desktop);
    const auto box = card.getBox();
    // The link to the saved file sits just above the buttons. It is measured from the bottom of
    // the box, because the box grows with the status text.
    clickComponent (card, { box.getX() + 30.0f, box.getBottom() - 77.0f });
    ASSERT_EQ (desktop.revealed.size(), 1);
    EXPECT_EQ (desktop.revealed[0], onDesktop);
    EXPECT_NE (findCard(), nullptr);
}

TEST_F (ReportCardTest, NoFolderTakesTheReportSoNoLinkIsOffered)
{
    const auto logFolder = LogWriter::getLogFile().getParentDirectory();
    auto& card = openCard();
    useServer ("http://127.0.0.1:" + juce::String (LoopbackHttpServer::findClosedPort()));
    // A plain file in place of each folder makes saving fail in both: nothing can be written
    // inside it, and no folder of that name can be created.
    ASSERT_TRUE (getDesktop().replaceWithText ("not a folder"));
    ASSERT_TRUE (logFolder.deleteRecursively());
    ASSERT_TRUE (logFolder.replaceWithText ("not a folder"));

    sendAndWait (card, "x");
    EXPECT_EQ (card.getSavedPath(), "");
    EXPECT_EQ (card.getStatusText(), "Could not send it (no connection to the Pelmarine store).");

    RecordingDesktop desktop;
    const UiPlatform::ScopedStandIn standIn (desktop);
    const auto box = card.getBox();
    // The same spot as in the test above, where a click reveals the saved file. With nothing saved
    // it must do nothing.
    clickComponent (card, { box.getX() + 30.0f, box.getBottom() - 77.0f });
    EXPECT_TRUE (desktop.revealed.isEmpty());

    // Removes the two plain files, so that real folders can be created under these names again.
    logFolder.deleteFile();
    getDesktop().deleteFile();
}

TEST_F (ReportCardTest, ReportsSavedInOneSecondKeepSeparateNames)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("unsent-reports");
    folder.deleteRecursively();
    ASSERT_TRUE (folder.createDirectory());
    // juce::Time counts months from 0, so 11 is December and the names below say 2026-12-26.
    const auto when = juce::Time (2026, 11, 26, 23, 5, 9);
    // The missing folder comes first, so save() has to pass over it and go on to the next.
    const juce::Array<juce::File> folders { folder.getChildFile ("missing"), folder };

    const auto first = UnsentReport::save ("{\"n\":1}", "QUORBLIX", folders, when);
    // Same folder and same second, so the name is taken and " (2)" is added. The text ends in a
    // lone line feed, which the file must hold as CR LF.
    const auto second = UnsentReport::save ("{\"n\":2}\n", "QUORBLIX", folders, when);

    EXPECT_EQ (first.getFileName(), "QUORBLIX report 2026-12-26 23.05.09.json");
    EXPECT_EQ (second.getFileName(), "QUORBLIX report 2026-12-26 23.05.09 (2).json");
    EXPECT_EQ (first.loadFileAsString(), "{\"n\":1}");
    EXPECT_EQ (second.loadFileAsString(), "{\"n\":2}\r\n");
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles), 2);
    // Unlike the count above, this one includes hidden files, so a hidden temporary file would
    // show up here.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), 2) << "no temporary file is left behind";
    EXPECT_FALSE (folder.getChildFile ("missing").exists()) << "folders are not created";
    folder.deleteRecursively();
}

TEST_F (ReportCardTest, TheKeyIsInNoLogStatusOrFile)
{
    server.answerAll (LoopbackHttpServer::answer (500, "{\"error\":\"full\"}"));
    auto& card = openCard();
    sendAndWait (card, "the key please");

    ASSERT_EQ (server.getReceived().size(), 1u);
    // The key belongs in the request header and nowhere else. The failed send matters here, since
    // it produces a log line, a status and a saved file to search.
    EXPECT_FALSE (readNewLogText().contains (testKey));
    EXPECT_FALSE (card.getStatusText().contains (testKey));
    ASSERT_TRUE (juce::File (card.getSavedPath()).existsAsFile());
    EXPECT_FALSE (juce::File (card.getSavedPath()).loadFileAsString().contains (testKey));
    EXPECT_FALSE (server.getReceived()[0].body.contains (testKey));
}

TEST_F (ReportCardTest, WhileSendingAnOutsideClickKeepsTheCardAndEscapeClosesIt)
{
    // The server takes the request and doesn't answer, so the card stays in its sending state for
    // as long as the test needs.
    server.answerAll (LoopbackHttpServer::stalled());
    auto& card = openCard();
    clickSend (card, "waiting");
    ASSERT_TRUE (card.isSending());
    EXPECT_EQ (sendButton (card).getButtonText(), juce::String (juce::CharPointer_UTF8 ("Sending\xe2\x80\xa6")));
    EXPECT_FALSE (sendButton (card).isEnabled());

    // A point near the corner, well outside the box. On an idle card a click there closes it, as
    // the next test shows.
    clickComponent (card, { 5.0f, 5.0f });
    pumpPendingMessages();
    ASSERT_EQ (findCard(), &card);

    sendButton (card).triggerClick();
    pumpPendingMessages();
    // Waits for the first request, which arrives from another thread. If the second click had
    // queued a send as well, the count could go past 1.
    EXPECT_TRUE (pumpUntil ([this]
                            { return server.getReceived().size() == 1; },
                            5000));
    EXPECT_EQ (server.getReceived().size(), 1u) << "Send is ignored while sending";

    EXPECT_TRUE (card.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    // The card is still there when the handler returns, because deleting it inside its own
    // keyPressed() would pull the object away under running code. After the next pump the
    // reference card must not be used.
    EXPECT_EQ (findCard(), &card) << "deleted later, not inside its own handler";
    pumpPendingMessages();
    EXPECT_EQ (findCard(), nullptr);
}

TEST_F (ReportCardTest, ClicksOutsideCancelAndEscapeKeysClose)
{
    struct Case
    {
        const char* name;
        std::function<void (ReportCard&)> act;
        // The log line the action must leave, or null where the test makes no claim about the log.
        const char* move;
    };

    const Case cases[] = {
        { "click outside", [] (ReportCard& card)
          { clickComponent (card, { 3.0f, 3.0f }); },
          nullptr },
        { "Escape on the card", [] (ReportCard& card)
          { card.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)); },
          nullptr },
        { "Escape in the message box", [] (ReportCard& card)
          { messageBox (card).keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)); },
          nullptr },
        { "Cancel", [] (ReportCard& card)
          { cancelButton (card).triggerClick(); },
          "Move: report cancelled\r\n" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto& card = openCard();
        c.act (card);
        pumpPendingMessages();
        // Cancel needs two rounds: the first can deliver the posted click, and the card's deletion
        // is posted only from there.
        pumpPendingMessages();
        EXPECT_EQ (findCard(), nullptr);

        if (c.move != nullptr)
        {
            EXPECT_TRUE (readNewLogText().contains (c.move));
        }
    }

    auto& card = openCard();
    clickComponent (card, card.getBox().getCentre());
    // Escape with a modifier isn't the card's key, so it returns false and leaves the key to
    // others.
    EXPECT_FALSE (card.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0)));
    pumpPendingMessages();
    EXPECT_EQ (findCard(), &card) << "a click inside and Shift+Escape keep it";
}

TEST_F (ReportCardTest, CloseAfterASuccessLogsCardClosed)
{
    server.answerAll (LoopbackHttpServer::answer (200, "{\"ok\":true,\"id\":1}"));
    auto& card = openCard();
    sendAndWait (card, "x");
    cancelButton (card).triggerClick();
    pumpPendingMessages();
    pumpPendingMessages();
    EXPECT_EQ (findCard(), nullptr);
    // The same button logs "report cancelled" before a send, so the line depends on the state of
    // the card and not on the button.
    EXPECT_TRUE (readNewLogText().contains ("Move: report card closed\r\n"));
    EXPECT_FALSE (readNewLogText().contains ("Move: report cancelled"));
}

TEST_F (ReportCardTest, ALateResultOnlyLogs)
{
    auto& card = openCard();
    ReportResult result;
    result.status = 500;
    result.error = "full";
    // The result is tied to the card while it still exists. The card is then closed and deleted,
    // so showReportResult() has to notice that it is gone and leave just the log line. No saved
    // file is set, so the line ends after the status.
    result.card = &card;
    closeReportCard (card);
    pumpPendingMessages();
    ASSERT_EQ (findCard(), nullptr);

    showReportResult (result);
    EXPECT_TRUE (readNewLogText().contains ("Report not sent (status 500)\r\n"));
}

TEST_F (ReportCardTest, NoThreadMeansNotSentAtOnce)
{
    // With the background jobs closed no send can start, so the failure must be complete within
    // the click itself. That is why clickSend() is enough here and nothing waits for a result.
    BackgroundJobs::closeAndWait();
    auto& card = openCard();
    clickSend (card, "x");

    EXPECT_FALSE (card.isSending());
    EXPECT_TRUE (card.getStatusText().startsWith ("Could not send it (no connection to the Pelmarine store). It was saved as a file"));
    EXPECT_EQ (sendButton (card).getButtonText(), "Try again");
    EXPECT_TRUE (server.getReceived().empty());
}

TEST_F (ReportCardTest, TheLastProcessorsTeardownStopsASendAtOnceAndKeepsTheReport)
{
    auto processor = std::make_unique<QuorblixProcessor>();
    server.answerAll (LoopbackHttpServer::stalled());
    auto& card = openCard();
    clickSend (card, "words the host must not lose");
    // Tears down only once the server holds the request, so that the send is really under way and
    // waiting for an answer that won't come.
    ASSERT_TRUE (pumpUntil ([this]
                            { return server.getReceived().size() == 1; },
                            5000));

    const auto started = juce::Time::getMillisecondCounterHiRes();
    processor.reset();
    // The stalled request would otherwise hold the teardown until it timed out; under a second
    // shows that it was broken off.
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 1000.0);
    EXPECT_EQ (BackgroundJobs::getNumRunning(), 0);

    pumpPendingMessages();
    // The card learns nothing of the teardown and goes on showing that it is sending. The report
    // is kept all the same, as the file checked below proves.
    EXPECT_TRUE (card.isSending()) << "no result arrives after teardown";
    EXPECT_EQ (card.getStatusText(), "");
    EXPECT_FALSE (readNewLogText().contains ("Report not sent"));

    const auto saved = findSavedReports (LogWriter::getLogFile().getParentDirectory());
    ASSERT_EQ (saved.size(), 1);
    EXPECT_EQ (saved[0].loadFileAsString(), server.getReceived()[0].body);
    EXPECT_EQ (juce::JSON::parse (saved[0].loadFileAsString())["message"].toString(), "words the host must not lose");
}

TEST_F (ReportCardTest, WhatIsSentUnfoldsAndTheStatusGrowsTheBox)
{
    auto& card = openCard();
    // The box is centred in the 848 by 656 parent: (848 - 420) / 2 = 214 and (656 - 318) / 2 =
    // 169.
    EXPECT_EQ (card.getBox(), juce::Rectangle<float> (214.0f, 169.0f, 420.0f, 318.0f));
    EXPECT_EQ (sendButton (card).getBounds(), juce::Rectangle<int> (516, 437, 96, 30));
    EXPECT_EQ (cancelButton (card).getBounds(), juce::Rectangle<int> (412, 437, 96, 30));
    EXPECT_EQ (messageBox (card).getBounds(), juce::Rectangle<int> (236, 261, 376, 116));

    // Clicks the line that unfolds what is sent, 22 across and 220 down from the corner of the
    // box. The box grows by 104 to 422 and is centred again, so its top moves up by half of that,
    // from 169 to 117.
    clickComponent (card, { 214.0f + 22.0f + 5.0f, 169.0f + 220.0f + 5.0f });
    EXPECT_EQ (card.getBox(), juce::Rectangle<float> (214.0f, 117.0f, 420.0f, 422.0f));
    EXPECT_EQ (sendButton (card).getBounds(), juce::Rectangle<int> (516, 489, 96, 30));

    useServer ("http://127.0.0.1:" + juce::String (LoopbackHttpServer::findClosedPort()));
    sendAndWait (card, "x");
    EXPECT_EQ (card.getBox(), juce::Rectangle<float> (214.0f, 95.0f, 420.0f, 466.0f));
    // The status adds another 44 in height. The buttons keep their place 50 above the bottom of
    // the box: 95 + 466 - 50 = 511.
    EXPECT_EQ (sendButton (card).getBounds(), juce::Rectangle<int> (516, 511, 96, 30));
}

// The log's tail names the loops and presets the user opened, so the list must not say names
// are never sent.
TEST_F (ReportCardTest, WhatIsSentDoesNotPromiseNamesStayPrivate)
{
    EXPECT_EQ (ReportCard::getWhatIsSentLines()[4], "Never sent: your audio, loops or songs");
}

TEST_F (ReportCardTest, PaintsBackdropPanelAndMainButtonInThePalette)
{
    auto& card = openCard();
    const auto image = paintComponent (card);
    const auto& palette = lightPalette();

    EXPECT_COLOUR_NEAR (pixelAt (image, 20, 20), palette[0].withAlpha (static_cast<juce::uint8> (0xE0)));
    // This point lies at y 383, just below the message box, which ends at 261 + 116 = 377, so it
    // shows the bare panel.
    EXPECT_COLOUR_NEAR (pixelAt (image, 214 + 210, 169 + 214), palette[1]);
    // Taken 4 pixels in from the left edge at half height, to hit the button's fill and miss its
    // caption.
    EXPECT_COLOUR_NEAR (pixelAt (image, 516 + 4, 437 + 15), palette[7]);
    EXPECT_COLOUR_NEAR (pixelAt (image, 412 + 4, 437 + 15), palette[3]);
}

TEST_F (ReportCardTest, CloseOpenCardsDeletesEveryCardAtOnce)
{
    server.answerAll (LoopbackHttpServer::stalled());
    auto& card = openCard();
    showQuestionCard (parent, lightPalette(), "Title", "Text", "OK", [] (const juce::String&) {});
    clickSend (card, "x");

    closeOpenCards (parent);
    // Checked without pumping: unlike closeReportCard(), this deletes the cards before it returns.
    // The one child left is about.
    EXPECT_EQ (parent.findChildWithID (Card::reportCardId), nullptr);
    EXPECT_EQ (parent.findChildWithID (Card::questionCardId), nullptr);
    EXPECT_EQ (parent.getNumChildComponents(), 1);
    // Delivers whatever was already posted for the deleted cards while the test is still running,
    // so a message that touches a deleted card shows up here.
    pumpPendingMessages();
}
} // namespace
