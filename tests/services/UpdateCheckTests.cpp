/*
 * Drives the update check end to end against a loopback HTTP server: a start reads the cache, may
 * fetch the list on a background job, and leaves its mark in the info, the log and the rewritten
 * cache. Those marks are what the tests read. The check's own state, the cache file and the list
 * setting outlive a single test, so the fixture resets them. Results are delivered only while
 * messages are pumped, so a check made straight after a start sees what the start did by itself. A
 * plain table test covers the version comparison.
 */
#include "LoopbackHttpServer.h"
#include "ServiceTestSupport.h"
#include "processor/QuorblixProcessor.h"
#include "processor/SettingsFile.h"
#include "services/JsonText.h"
#include "services/ServiceSettings.h"
#include "services/UpdateCheck.h"
#include "services/WebRequest.h"
#include "support/FileSizeLimit.h"

namespace
{
constexpr const char* product = "QUORBLIX";
constexpr const char* current = "1.0.0";
constexpr const char* listPath = "/updates/plugins.json";
constexpr juce::int64 hourMs = 3600000;

// A good list for a product at 1.0.0. The failure cases build on this text, and one of them relies
// on its last two characters being the closing braces of the entry and of the list.
const juce::String newerList = R"({"QUORBLIX":{"version":"1.0.1","url":"https://example.invalid/q","notes":"Fixes"}})";

juce::File getCacheFile()
{
    return LogWriter::getMakerDataFolder().getChildFile (product).getChildFile ("update-check.json");
}

juce::var makeEntry (const juce::String& version, const juce::String& url, const juce::String& notes)
{
    return makeObject ({ { "version", version }, { "url", url }, { "notes", notes } });
}

// A failed assertion in here ends only this helper, not the test that called it. `checked` is in
// milliseconds since the epoch, and callers subtract an age from the current time to get it.
void writeCache (juce::int64 checked, const juce::var& entry)
{
    ASSERT_TRUE (getCacheFile().getParentDirectory().createDirectory());
    ASSERT_TRUE (getCacheFile().replaceWithText (JsonText::toMultiLine (makeObject ({ { "checked", checked }, { "entry", entry } }))));
}
} // namespace

class UpdateCheckTest : public ServicesTest
{
protected:
    void SetUp() override
    {
        // The base goes first: it reopens the background jobs and notes where the log ends. The
        // cache file is then removed, so a test begins as if no check had ever been made unless it
        // writes a cache itself.
        ServicesTest::SetUp();
        resetUpdateCheckForTests();
        getCacheFile().deleteFile();
        server.answerAll (LoopbackHttpServer::answer (200, newerList));
        pointListAt (server.getAddress (listPath));
    }

    void TearDown() override
    {
        // The base closes the jobs and delivers what they posted before the state is reset. The
        // other way round, a late result could land in the state just cleared and reach the next
        // test.
        ServicesTest::TearDown();
        resetUpdateCheckForTests();
        pointListAt ({});
    }

    static void pointListAt (const juce::String& location)
    {
        SettingsFile::writeSetting (ServiceSettings::updateListKey, location);
    }

    // One start, run to its end, with what it posted delivered.
    static void checkAndWait()
    {
        // Both starts and waits, so it suits tests that look only at the end state. Tests that
        // must see what holds before the fetch is delivered call startUpdateCheck() themselves.
        startUpdateCheck (product, current);
        ASSERT_TRUE (waitForJobs());
        EXPECT_FALSE (isUpdateCheckRunning());
    }

    // The count runs over the server's whole life, so tests that loop over cases take it before a
    // start and compare the difference.
    int countGets() const
    {
        return server.countRequests ("GET");
    }

    LoopbackHttpServer server;
};

TEST (UpdateVersions, NewerComparesPartsByTheirLeadingDigits)
{
    // Parts compare as numbers, so 1.10 beats 1.9. A missing or empty part counts as 0, which
    // makes 1.0 equal to 1.0.0 and 1..1 equal to 1.0.1, and 1.2b counts as 1.2. An empty version
    // on either side is never newer. A part of twenty nines still beats 0, but two parts of that
    // size compare as equal even though their last digits differ.
    const struct
    {
        const char* candidate;
        const char* current;
        bool newer;
    } cases[] = {
        { "1.0.1", "1.0.0", true },
        { "1.10", "1.9", true },
        { "2", "1.9.9", true },
        { " 1.0.1 ", "1.0.0", true },
        { "1.0", "1.0.0", false },
        { "", "1.0.0", false },
        { "1.0.1", "", false },
        { "1.2b", "1.2", false },
        { "1..1", "1.0.1", false },
        { "1.0.0", "1.0.1", false },
        { "1.99999999999999999999", "1.0", true },
        { "1.99999999999999999999", "1.99999999999999999998", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.candidate) + " against " + c.current);
        EXPECT_EQ (isNewerVersion (c.candidate, c.current), c.newer);
    }
}

TEST_F (UpdateCheckTest, AFreshFetchStoresLogsAndCachesTheEntry)
{
    checkAndWait();

    // Stops the test unless exactly one request came, since the next lines index the first.
    const auto received = server.getReceived();
    ASSERT_EQ (received.size(), 1u);
    EXPECT_EQ (received[0].method, "GET");
    EXPECT_EQ (received[0].path, listPath);

    const auto info = getUpdateInfo();
    EXPECT_EQ (info.version, "1.0.1");
    EXPECT_EQ (info.url, "https://example.invalid/q");
    EXPECT_EQ (info.notes, "Fixes");
    EXPECT_TRUE (readNewLogText().contains ("Update check: 1.0.1 is out"));

    const auto text = getCacheFile().loadFileAsString();
    EXPECT_TRUE (text.contains ("\r\n"));
    EXPECT_FALSE (hasLoneLineFeed (text));

    const auto cache = juce::JSON::parse (text);
    ASSERT_TRUE (cache.isObject()) << text;
    const auto& properties = cache.getDynamicObject()->getProperties();
    // The cache holds these two properties and no others, in this order, and the order is checked
    // by index below.
    ASSERT_EQ (properties.size(), 2);
    EXPECT_EQ (properties.getName (0).toString(), "checked");
    EXPECT_EQ (properties.getName (1).toString(), "entry");
    EXPECT_NEAR ((double) (juce::int64) properties.getValueAt (0), (double) juce::Time::currentTimeMillis(), 60000.0);
    // Both sides are printed on one line by the same writer, so the comparison covers the order of
    // the entry's properties as well as their values.
    EXPECT_EQ (juce::JSON::toString (properties.getValueAt (1), true),
               juce::JSON::toString (juce::JSON::parse (newerList).getProperty (product, {}), true));
}

TEST_F (UpdateCheckTest, AFileListIsReadDirectly)
{
    const auto list = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("quorblix-file-list.json");
    ASSERT_TRUE (list.replaceWithText (newerList));
    pointListAt (juce::URL (list).toString (false));

    checkAndWait();
    // The list is deleted before the expectations, so it is gone whether or not they hold.
    list.deleteFile();

    EXPECT_EQ (countGets(), 0);
    EXPECT_EQ (getUpdateInfo().version, "1.0.1");
    EXPECT_TRUE (readNewLogText().contains ("Update check: 1.0.1 is out"));
    EXPECT_TRUE (getCacheFile().existsAsFile());
}

TEST_F (UpdateCheckTest, TheCacheDecidesWhetherToFetch)
{
    // The limit lies between 23 and 25 hours. A negative age gives a time ahead of now, and such a
    // cache counts as stale; otherwise a clock once set wrong could hold off checks for a long
    // time.
    const struct
    {
        const char* name;
        juce::int64 age;
        int gets;
    } cases[] = {
        { "23 hours old: applies at once, no fetch", 23 * hourMs, 0 },
        { "25 hours old", 25 * hourMs, 1 },
        { "checked an hour in the future", -hourMs, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Drops the info from the round before, so that 1.0.7 can only come from the cache written
        // below.
        resetUpdateCheckForTests();
        const auto getsBefore = countGets();
        writeCache (juce::Time::currentTimeMillis() - c.age, makeEntry ("1.0.7", "https://example.invalid/seven", "cached"));

        startUpdateCheck (product, current);
        // Read before any message is dispatched, so the start call itself must have applied the
        // cached entry, even when the cache is stale and a fetch follows.
        EXPECT_EQ (getUpdateInfo().version, "1.0.7") << "the cached entry applies before any fetch ends";
        ASSERT_TRUE (waitForJobs());

        EXPECT_EQ (countGets() - getsBefore, c.gets);
        // After a fetch the list's 1.0.1 replaces the cached 1.0.7 although it is lower: the
        // fetched entry is measured against the running 1.0.0, not against the cache.
        EXPECT_EQ (getUpdateInfo().version, c.gets == 0 ? "1.0.7" : "1.0.1");
    }
}

TEST_F (UpdateCheckTest, TwoStartsBackToBackFetchOnce)
{
    // Nothing is pumped between the two calls, so the second comes before the first one's results
    // are delivered and must add no request of its own.
    startUpdateCheck (product, current);
    startUpdateCheck (product, current);
    ASSERT_TRUE (waitForJobs());

    EXPECT_EQ (countGets(), 1);
}

TEST_F (UpdateCheckTest, AFailedFetchChangesNothingAndTheNextStartTriesAgain)
{
    LoopbackHttpServer other;
    // In the test's own HOME: a shared folder's fixed names would meet another run's files.
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const auto emptyList = home.getChildFile ("quorblix-empty-list.json");
    ASSERT_TRUE (emptyList.replaceWithText ({}));

    // Each would be a good list if it were read whole or parsed.
    const auto overCap = (juce::int64) WebRequest::maxAnswerBytes + 1;
    const auto bigList = home.getChildFile ("quorblix-big-list.json");
    // Spaces after the closing brace are valid JSON, so the file is one byte over the cap and has
    // no other flaw. The list is plain ASCII, so its length in characters is its length in bytes.
    ASSERT_TRUE (bigList.replaceWithText (newerList + juce::String::repeatedString (" ", (int) overCap - newerList.length())));
    // Cuts the two closing braces, adds a property holding 65 nested arrays inside the entry, and
    // closes both objects again. The result is well formed, so only its depth can get it refused.
    const auto deepList = newerList.dropLastCharacters (2) + ",\"more\":" + juce::String::repeatedString ("[", 65) + juce::String::repeatedString ("]", 65) + "}}";

    // An empty location means the fixture's server, which then gives the answer beside it. Where a
    // location is given, the answer is left at its default because the request is not meant for
    // that server. The 500 case carries a good list, so the status alone must refuse it.
    const struct
    {
        const char* name;
        LoopbackHttpServer::Answer answer;
        juce::String location;
    } cases[] = {
        { "a JSON array", LoopbackHttpServer::answer (200, "[1, 2]"), {} },
        { "404", LoopbackHttpServer::answer (404, "{}"), {} },
        { "500", LoopbackHttpServer::answer (500, newerList), {} },
        { "not JSON", LoopbackHttpServer::answer (200, "<html>"), {} },
        { "a closed port", {}, "http://127.0.0.1:" + juce::String (LoopbackHttpServer::findClosedPort()) + listPath },
        { "a redirect to another host", LoopbackHttpServer::redirect (302, other.getAddress (listPath)), {} },
        { "a redirect to http", LoopbackHttpServer::redirect (301, "http://example.invalid/updates/plugins.json"), {} },
        { "plain http to a server elsewhere", {}, "http://example.invalid/updates/plugins.json" },
        { "an empty file list", {}, juce::URL (emptyList).toString (false) },
        { "an answer over a mebibyte", LoopbackHttpServer::sized (200, newerList, overCap, ' '), {} },
        { "an answer nested 65 deep", LoopbackHttpServer::answer (200, deepList), {} },
        { "an answer of 100,000 open brackets", LoopbackHttpServer::answer (200, "{\"QUORBLIX\":" + juce::String::repeatedString ("[", 100000)), {} },
        { "a file list over a mebibyte", {}, juce::URL (bigList).toString (false) },
    };

    // The other host would give a good list, so a redirect that was followed would show up as
    // 1.0.1 as well as in that server's request count.
    other.answerAll (LoopbackHttpServer::answer (200, newerList));

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        resetUpdateCheckForTests();
        // At 25 hours the cache is old enough to cause a fetch, yet its entry still applies, so
        // 1.0.5 shows whether a failed fetch left the info alone.
        writeCache (juce::Time::currentTimeMillis() - 25 * hourMs, makeEntry ("1.0.5", "https://example.invalid/five", "old"));
        const auto cacheBefore = getCacheFile().loadFileAsString();
        const auto logBefore = readNewLogText();

        server.answerAll (c.answer);
        pointListAt (c.location.isNotEmpty() ? c.location : server.getAddress (listPath));
        checkAndWait();

        EXPECT_EQ (getCacheFile().loadFileAsString(), cacheBefore);
        EXPECT_EQ (getUpdateInfo().version, "1.0.5");
        EXPECT_EQ (readNewLogText(), logBefore);

        // There is no reset before this second start: the failed one must have cleared its own
        // running flag, or no fetch would follow.
        server.answerAll (LoopbackHttpServer::answer (200, newerList));
        pointListAt (server.getAddress (listPath));
        const auto getsBefore = countGets();
        checkAndWait();

        // Had the failure stamped the cache with the current time, the cache would now look fresh
        // and this start would not fetch.
        EXPECT_EQ (countGets() - getsBefore, 1) << "the next start fetches again";
        EXPECT_EQ (getUpdateInfo().version, "1.0.1");
    }

    EXPECT_EQ (other.getReceived().size(), 0u);
    emptyList.deleteFile();
    bigList.deleteFile();
}

// These fetches succeed, unlike the failed ones above, so the cache is rewritten with a new time
// even though there is nothing to offer. The entry is kept as it was received, or as null when the
// list has none for the product. The lite key begins with the product's name, so keys must match
// whole.
TEST_F (UpdateCheckTest, AnEntryThatDoesNotQualifyEmptiesTheInfo)
{
    const struct
    {
        const char* name;
        juce::String list;
        const char* cachedEntry;
    } cases[] = {
        { "an http url", R"({"QUORBLIX":{"version":"1.0.1","url":"http://example.invalid/q","notes":""}})", R"({"version": "1.0.1", "url": "http://example.invalid/q", "notes": ""})" },
        { "not newer", R"({"QUORBLIX":{"version":"1.0.0","url":"https://example.invalid/q","notes":""}})", R"({"version": "1.0.0", "url": "https://example.invalid/q", "notes": ""})" },
        { "the entry has gone", R"({"QUORBLIX LITE":{"version":"9.0","url":"https://example.invalid/l","notes":""}})", "null" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        resetUpdateCheckForTests();
        const auto checkedBefore = juce::Time::currentTimeMillis() - 25 * hourMs;
        writeCache (checkedBefore, makeEntry ("1.0.5", "https://example.invalid/five", "old"));
        server.answerAll (LoopbackHttpServer::answer (200, c.list));
        const auto logBefore = readNewLogText();

        checkAndWait();

        // The stale 1.0.5 applied when the check started, so an empty version shows that the fetch
        // took it away.
        EXPECT_TRUE (getUpdateInfo().version.isEmpty());
        // Cuts off what earlier rounds logged; otherwise the first round's line would satisfy the
        // later ones.
        EXPECT_TRUE (readNewLogText().fromFirstOccurrenceOf (logBefore, false, false).contains ("Update check: up to date"));

        const auto cache = juce::JSON::parse (getCacheFile().loadFileAsString());
        EXPECT_GT ((juce::int64) cache.getProperty ("checked", 0), checkedBefore);
        EXPECT_EQ (juce::JSON::toString (cache.getProperty ("entry", {}), true), c.cachedEntry);
    }
}

TEST_F (UpdateCheckTest, AwkwardNotesStillReadBackFromTheCache)
{
    // A control character, quotes, a backslash, a line feed and a tab each need escaping in JSON,
    // both in the served list and in the cache written from it.
    const auto notes = "Rings a " + juce::String::charToString (7) + " and says \"hi\" \\ twice\nand\ttabs";
    server.answerAll (LoopbackHttpServer::answer (200, "{\"QUORBLIX\":{\"version\":\"1.0.2\",\"url\":\"https://example.invalid/q\",\"notes\":\""
                                                           + JsonText::escape (notes) + "\"}}"));
    checkAndWait();
    ASSERT_EQ (getUpdateInfo().notes, notes);

    const auto cache = juce::JSON::parse (getCacheFile().loadFileAsString());
    ASSERT_TRUE (cache.isObject());

    // Clears the info held in memory, so the second start can get the notes only from the cache,
    // which is fresh enough to need no fetch.
    resetUpdateCheckForTests();
    startUpdateCheck (product, current);

    EXPECT_EQ (getUpdateInfo().version, "1.0.2");
    EXPECT_EQ (getUpdateInfo().notes, notes);
    ASSERT_TRUE (waitForJobs());
    EXPECT_EQ (countGets(), 1) << "the cache was read, so nothing more was fetched";
}

TEST_F (UpdateCheckTest, WithNoThreadTheFlagIsClearedAndTheNextStartFetches)
{
    // With the jobs closed the start gets no thread. It must clear the running flag before it
    // returns, because no job will ever do so, and a flag left set would block later starts.
    BackgroundJobs::closeAndWait();
    startUpdateCheck (product, current);
    EXPECT_FALSE (isUpdateCheckRunning());

    BackgroundJobs::reopen();
    checkAndWait();
    EXPECT_EQ (countGets(), 1);
}

TEST_F (UpdateCheckTest, UnloadingWhileTheServerStallsReturnsAndLogsNothing)
{
    constexpr double teardownLimitMs = 1000.0;
    server.answerAll (LoopbackHttpServer::stalled());
    auto processor = std::make_unique<QuorblixProcessor>();
    const auto logBefore = readNewLogText();

    startUpdateCheck (product, current);
    // Waits until the request has reached the server, so the fetch is really under way and stalled
    // when the processor goes.
    ASSERT_TRUE (pumpUntil ([this]
                            { return countGets() == 1; }));

    const auto start = juce::Time::getMillisecondCounterHiRes();
    // Destroying the processor must break off the stalled fetch rather than wait for the server,
    // which would hold up the host's unloading.
    processor.reset();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, teardownLimitMs);

    EXPECT_FALSE (isUpdateCheckRunning());
    // The condition never holds, so this simply pumps for 200 ms and returns false, giving a late
    // result the chance to arrive and be logged.
    pumpUntil ([]
               { return false; },
               200);
    EXPECT_FALSE (readNewLogText().fromFirstOccurrenceOf (logBefore, false, false).contains ("Update check"));
}

TEST_F (UpdateCheckTest, TheFullEditorChecksAndTheLiteEditorDoesNot)
{
    {
        QuorblixProcessor lite (QuorblixProcessor::Edition::lite);
        // Declared after its processor, so it is destroyed first, as an editor must be. The full
        // pair below keeps the same order.
        std::unique_ptr<juce::AudioProcessorEditor> editor (lite.createEditor());
        EXPECT_FALSE (isUpdateCheckRunning());
        EXPECT_EQ (countGets(), 0);
    }

    // Opens the jobs again once the lite processor has gone, so that the full editor's check can
    // get a thread.
    BackgroundJobs::reopen();
    QuorblixProcessor full;
    std::unique_ptr<juce::AudioProcessorEditor> editor (full.createEditor());
    ASSERT_TRUE (waitForJobs());

    EXPECT_EQ (countGets(), 1);
    EXPECT_EQ (getUpdateInfo().version, "1.0.1");
    EXPECT_TRUE (getCacheFile().existsAsFile());
}

TEST_F (UpdateCheckTest, TheCacheKeepsOnlyTheEntrysTextsWithinTheirLimits)
{
    // The version is 206 characters and is cut to 64, which leaves 1.0.1. and 58 sevens: still
    // newer than 1.0.0, so the entry qualifies after the cut.
    const auto longVersion = "1.0.1." + juce::String::repeatedString ("7", 200);
    const auto longUrl = "https://example.invalid/" + juce::String::repeatedString ("u", 5000);
    const auto longNotes = juce::String::repeatedString ("n", 100000);
    // The extra property is 60 arrays deep and the whole list stays well under a mebibyte, so the
    // answer is accepted and only the cutting and dropping of properties is tested.
    const auto list = makeObject ({ { product, makeObject ({ { "version", longVersion },
                                                             { "url", longUrl },
                                                             { "notes", longNotes },
                                                             { "extra", juce::JSON::parse (juce::String::repeatedString ("[", 60) + juce::String::repeatedString ("]", 60)) },
                                                             { "padding", juce::String::repeatedString ("p", 100000) } }) } });
    server.answerAll (LoopbackHttpServer::answer (200, JsonText::toOneLine (list)));

    checkAndWait();

    const auto info = getUpdateInfo();
    EXPECT_EQ (info.version, longVersion.substring (0, 64));
    EXPECT_EQ (info.url, longUrl.substring (0, 2048));
    EXPECT_EQ (info.notes, longNotes.substring (0, 2000));

    // A larger cache would be refused when next read. The three texts come to at most 64 + 2048 +
    // 2000 = 4112 characters, so the bound also shows that the padding was dropped.
    EXPECT_LT (getCacheFile().getSize(), 64 * 1024);
    const auto cache = juce::JSON::parse (getCacheFile().loadFileAsString());
    ASSERT_TRUE (cache.isObject());
    const auto entry = cache.getProperty ("entry", {});
    ASSERT_TRUE (entry.isObject());
    const auto& kept = entry.getDynamicObject()->getProperties();
    // The loop below reads by index, so a wrong count must stop the test here.
    ASSERT_EQ (kept.size(), 3);

    const struct
    {
        const char* name;
        juce::String value;
    } fields[] = { { "version", info.version }, { "url", info.url }, { "notes", info.notes } };

    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE (fields[i].name);
        EXPECT_EQ (kept.getName (i).toString(), fields[i].name);
        EXPECT_EQ (kept.getValueAt (i).toString(), fields[i].value);
    }
}

TEST_F (UpdateCheckTest, ACacheTooLargeOrTooDeepCountsAsNeverCheckedAndIsReplaced)
{
    // Without the added text this cache is fresh and valid: it would apply 1.0.7 and prevent a
    // fetch. The text goes in before the closing brace, so in the first two cases the file is
    // still well-formed JSON.
    const auto freshCache = [] (const juce::String& more)
    {
        return "{\"checked\": " + juce::String (juce::Time::currentTimeMillis()) + ", \"entry\": {\"version\": \"1.0.7\", \"url\": \"https://example.invalid/seven\", \"notes\": \"\"}" + more + "}";
    };

    const struct
    {
        const char* name;
        juce::String text;
    } cases[] = {
        { "over 64 KiB", freshCache (juce::String::repeatedString (" ", 64 * 1024)) },
        { "nested 65 deep", freshCache (", \"more\": " + juce::String::repeatedString ("[", 65) + juce::String::repeatedString ("]", 65)) },
        { "100,000 open brackets", freshCache (", \"more\": " + juce::String::repeatedString ("[", 100000)) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        resetUpdateCheckForTests();
        ASSERT_TRUE (getCacheFile().getParentDirectory().createDirectory());
        ASSERT_TRUE (getCacheFile().replaceWithText (c.text));
        const auto getsBefore = countGets();

        startUpdateCheck (product, current);
        // Checked before anything is pumped. A stale cache would show 1.0.7 here, so an empty
        // version tells a refused cache from one that is merely old.
        EXPECT_TRUE (getUpdateInfo().version.isEmpty()) << "nothing of it applies";
        ASSERT_TRUE (waitForJobs());

        EXPECT_EQ (countGets() - getsBefore, 1) << "as if never checked";
        EXPECT_EQ (getUpdateInfo().version, "1.0.1");
        EXPECT_LT (getCacheFile().getSize(), 1024) << "replaced by the fetch's own cache";
    }
}

// A full disk gives a short write and no error from the toolkit's stream; a file size limit
// (with its signal ignored) gives the same, here.
TEST_F (UpdateCheckTest, AShortWriteNeverReplacesTheCache)
{
    writeCache (juce::Time::currentTimeMillis() - 25 * hourMs, makeEntry ("1.0.5", "https://example.invalid/five", "old"));
    const auto before = getCacheFile().loadFileAsString();
    // The old cache must be longer than the limit, so that no file cut at 64 bytes could pass for
    // it in the comparison below.
    ASSERT_GT (before.length(), 64);

    // Kept outside the block so that the limit is already lifted when the outcome is asserted and
    // the remaining messages are delivered.
    bool ended = false;
    {
        const FileSizeLimit fullDisk (64);
        ASSERT_TRUE (fullDisk.isApplied());

        startUpdateCheck (product, current);
        ended = pumpUntil ([]
                           { return BackgroundJobs::getNumRunning() == 0; });
    }

    ASSERT_TRUE (ended);
    pumpPendingMessages();

    // Shows that the fetch did take place, so the unchanged cache is not just the result of a
    // check that never ran.
    EXPECT_EQ (countGets(), 1);
    EXPECT_EQ (getCacheFile().loadFileAsString(), before);
    EXPECT_EQ (getCacheFile().getParentDirectory().getNumberOfChildFiles (juce::File::findFiles), 1) << "no temporary file is left";
}
