/*
 * Builds reports from log lines and crash files on disk and compares the JSON with fixed
 * expectations. The fixture empties the data and crash folders before a test, so the content comes
 * from what that test wrote. Log lines and crash files therefore have to exist before the build,
 * which picks them up while it runs. Other tests call the building blocks directly: tail reading,
 * name replacement, file ordering and the crash scan.
 */
#include "processor/LogWriter.h"
#include "services/ReportDocument.h"

#include "services/ServiceTestSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>

namespace
{
// The 64-bit type makes ageDays * dayMs a 64-bit product; in 32 bits it would overflow from 25
// days on.
constexpr juce::int64 dayMs = 24 * 60 * 60 * 1000;

// A text of `count` code points that takes more bytes than code points, so a cut by bytes shows.
juce::String makeCountedText (int count)
{
    // One round of five code points takes 1 + 2 + 1 + 3 + 1 = 8 bytes, so 9000 code points become
    // 14400 bytes. The line feed also shows whether line ends are altered on the way.
    const char* const letters[] = { "a", "\xc3\xa9", "z", "\xe2\x82\xac", "\n" };
    std::string bytes;

    for (int i = 0; i < count; ++i)
        bytes += letters[i % 5];

    return juce::String::fromUTF8 (bytes.data(), static_cast<int> (bytes.size()));
}

// Keeps the object's own order, so comparing the list checks order as well as presence.
juce::StringArray propertyNames (const juce::var& object)
{
    juce::StringArray names;

    if (auto* dynamic = object.getDynamicObject())
        for (const auto& property : dynamic->getProperties())
            names.add (property.name.toString());

    return names;
}

class ReportDocumentTest : public ServicesTest
{
protected:
    void SetUp() override
    {
        // Done before the base SetUp, which records the log's size; the recorded start then
        // matches what is left on disk.
        LogWriter::getMakerDataFolder().deleteRecursively();
        ReportDocument::getCrashFolder().deleteRecursively();
        ServicesTest::SetUp();
    }

    void TearDown() override
    {
        ReportDocument::getCrashFolder().deleteRecursively();
        ServicesTest::TearDown();
    }

    // A failed check here is recorded and the function carries on, because gtest's ASSERT macros
    // need a void function. The caller can then receive a value that lacks the expected keys.
    static juce::var buildAndParse (const juce::String& message)
    {
        const auto document = ReportDocument::buildReportJson ("QUORBLIX", "VST3", message);
        EXPECT_FALSE (document.containsAnyOf ("\r\n")) << "the document is one line";
        juce::var parsed;
        EXPECT_TRUE (juce::JSON::parse (document, parsed).wasOk());
        return parsed;
    }

    static void writeCrashFile (const juce::String& name, const juce::String& text, int ageDays)
    {
        auto file = ReportDocument::getCrashFolder().getChildFile (name);
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (file.replaceWithText (text));
        // Age 0 gives a file one minute old and age 1 one of 86,460,000 ms, so no file is stamped
        // later than the scan's own clock reading.
        ASSERT_TRUE (file.setLastModificationTime (juce::Time (juce::Time::currentTimeMillis() - ageDays * dayMs - 60000)));
    }
};

TEST_F (ReportDocumentTest, KeysComeInTheirOrderWithTheSystemFacts)
{
    LogWriter::writeLogLine ("A line of the log");
    const auto report = buildAndParse ("It broke\r\nafter THRU");

    EXPECT_EQ (propertyNames (report), juce::StringArray ({ "plugin", "version", "message", "system", "log", "crashes" }));
    EXPECT_EQ (propertyNames (report["system"]), juce::StringArray ({ "host", "format", "os", "model", "cpu", "memoryMB" }));

    EXPECT_EQ (report["plugin"].toString(), "QUORBLIX");
    EXPECT_EQ (report["version"].toString(), "1.0.0");
    EXPECT_EQ (report["message"].toString(), "It broke\r\nafter THRU");
    EXPECT_EQ (report["system"]["format"].toString(), "VST3");
    EXPECT_EQ (report["system"]["os"].toString(), "Linux");
    EXPECT_EQ (report["system"]["model"].toString(), "Linux (Desktop)");
    EXPECT_EQ (report["system"]["host"].toString(), juce::File::getSpecialLocation (juce::File::hostApplicationPath).getFileNameWithoutExtension());
    // The type is checked first because the cast below would also turn a string of digits into a
    // number.
    EXPECT_TRUE (report["system"]["memoryMB"].isInt() || report["system"]["memoryMB"].isInt64());
    EXPECT_EQ (static_cast<int> (report["system"]["memoryMB"]), juce::SystemStats::getMemorySizeInMegabytes() + 1);
    EXPECT_EQ (report["system"]["cpu"].toString(), report["system"]["cpu"].toString().trim());
    EXPECT_TRUE (report["log"].toString().contains ("A line of the log\r\n"));
    // Without this check a missing list would pass, since size() of a juce::var that is no array
    // is 0.
    ASSERT_TRUE (report["crashes"].isArray());
    EXPECT_EQ (report["crashes"].size(), 0);
}

TEST_F (ReportDocumentTest, MessageKeepsItsFirst8000CodePoints)
{
    // A cut at 8000 bytes would keep just 5000 of these code points, so the comparison tells the
    // two ways of counting apart.
    const auto message = makeCountedText (9000);
    const auto report = buildAndParse (message);
    EXPECT_EQ (report["message"].toString(), message.substring (0, 8000));
    EXPECT_EQ (buildAndParse ({})["message"].toString(), "");
}

// Every control character comes back as it went in: the toolkit's writer would have written
// U+0007 as "\a", which JSON readers refuse.
TEST_F (ReportDocumentTest, ControlCharactersRoundTripAsJsonEscapes)
{
    juce::String message;

    for (juce::juce_wchar c = 1; c < 32; ++c)
        message += juce::String::charToString (c);

    message += "\"\\/";
    const auto document = ReportDocument::buildReportJson ("QUORBLIX", "VST3", message);

    EXPECT_FALSE (document.contains ("\\a"));
    EXPECT_TRUE (document.contains ("\\u0007"));

    for (juce::juce_wchar c = 1; c < 32; ++c)
        EXPECT_FALSE (document.containsChar (c)) << "raw control character " << static_cast<int> (c);

    EXPECT_EQ (juce::JSON::parse (document)["message"].toString(), message);
}

TEST_F (ReportDocumentTest, LogTailKeepsTheLast614400CodePoints)
{
    struct Case
    {
        const char* name;
        int codePoints;
    };

    const Case cases[] = { { "longer", 700000 }, { "exactly the limit", 614400 }, { "short", 12 } };
    const auto logFile = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("tail-test.log");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto text = makeCountedText (c.codePoints);
        // The null line ending stores line feeds as they are. The default would write CR LF, and
        // the 12-code-point text with its two line feeds would come back as 14.
        ASSERT_TRUE (logFile.replaceWithText (text, false, false, nullptr));
        const auto tail = ReportDocument::readLogTail (logFile);
        EXPECT_EQ (tail.length(), juce::jmin (c.codePoints, 614400));
        EXPECT_TRUE (tail == text.substring (text.length() - juce::jmin (c.codePoints, 614400)));
    }

    logFile.deleteFile();
    EXPECT_EQ (ReportDocument::readLogTail (logFile), "");
    EXPECT_EQ (ReportDocument::readLogTail ({}), "");
    EXPECT_EQ (ReportDocument::readLogTail (logFile.getParentDirectory()), "");
}

TEST_F (ReportDocumentTest, AnonymiseReplacesProfileThenUserName)
{
    struct Case
    {
        const char* text;
        const char* profile;
        const char* user;
        const char* expected;
    };

    // The profile path has to go first: if the user name were replaced first, the path would no
    // longer match. Matching is case-sensitive and ignores word borders, so the end of a longer
    // name is replaced too. The two-letter user name stays although its profile path is replaced,
    // and an empty profile or user name replaces nothing.
    const Case cases[] = {
        { "/home/anna/Music/loop.wav", "/home/anna", "anna", "~/Music/loop.wav" },
        { "anna opened /tmp/anna.txt with Joanna", "/home/anna", "anna", "<user> opened /tmp/<user>.txt with Jo<user>" },
        { "Anna and ANNA stay", "/home/anna", "anna", "Anna and ANNA stay" },
        { "/home/al/x by al", "/home/al", "al", "~/x by al" },
        { "nothing known", "", "", "nothing known" },
        { "/home/anna/a and /home/anna/b", "/home/anna", "", "~/a and ~/b" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (ReportDocument::anonymiseText (c.text, c.profile, c.user), c.expected);
    }
}

TEST_F (ReportDocumentTest, FileWhoseTimeCannotBeReadCountsAsOldest)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const auto existing = folder.getChildFile ("newer.txt");
    ASSERT_TRUE (existing.replaceWithText ("x"));
    const auto missing = folder.getChildFile ("missing.txt");

    EXPECT_TRUE (ReportDocument::isNewerFile (existing, missing));
    EXPECT_FALSE (ReportDocument::isNewerFile (missing, existing));
    // Must be false for equal files, or the function could not serve as a comparator for
    // std::sort.
    EXPECT_FALSE (ReportDocument::isNewerFile (existing, existing));
    existing.deleteFile();
}

// Four candidates within 14 days name the product; the one that doesn't is skipped without
// using up a place; a 15-day-old file and a file of another kind are never taken.
TEST_F (ReportDocumentTest, CrashScanTakesTheThreeNewestThatNameTheProduct)
{
    const auto profile = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName();
    writeCrashFile ("a.ips", "QUORBLIX crashed in " + profile + "/Music", 1);
    writeCrashFile ("b.crash", "host: QUORBLIX", 2);
    writeCrashFile ("c.ips", "another plug-in", 3);
    // A longer name that starts with the product's counts as naming it, so this file takes the
    // third place and e.ips, the fourth match, is left out.
    writeCrashFile ("d.crash", "QUORBLIX LITE", 4);
    writeCrashFile ("e.ips", "QUORBLIX again", 5);
    writeCrashFile ("f.ips", "QUORBLIX long ago", 15);
    writeCrashFile ("g.txt", "QUORBLIX as text", 1);
    // A folder with a wanted extension is the newest entry here, yet it must not appear in the
    // list or use up a place.
    ASSERT_TRUE (ReportDocument::getCrashFolder().getChildFile ("h.ips").createDirectory());

    const auto crashes = buildAndParse ("x")["crashes"];
    ASSERT_EQ (crashes.size(), 3);
    EXPECT_EQ (crashes[0]["file"].toString(), "a.ips");
    EXPECT_EQ (crashes[1]["file"].toString(), "b.crash");
    EXPECT_EQ (crashes[2]["file"].toString(), "d.crash");
    EXPECT_EQ (crashes[0]["text"].toString(), "QUORBLIX crashed in ~/Music");
    EXPECT_EQ (propertyNames (crashes[0]), juce::StringArray ({ "file", "text" }));
}

TEST_F (ReportDocumentTest, CrashTextIsCutTo153600CodePoints)
{
    const auto text = "QUORBLIX" + makeCountedText (160000).removeCharacters ("\n");
    writeCrashFile ("big.ips", text, 0);

    const auto entries = ReportDocument::findCrashEntries (ReportDocument::getCrashFolder(), juce::Time::currentTimeMillis());
    ASSERT_EQ (entries.size(), 1u);
    EXPECT_TRUE (entries[0].text == text.substring (0, 153600));
    // A folder that does not exist gives an empty list.
    EXPECT_TRUE (ReportDocument::findCrashEntries (ReportDocument::getCrashFolder().getChildFile ("none"), 0).empty());
}
} // namespace
