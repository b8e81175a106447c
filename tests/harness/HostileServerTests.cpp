// The full editor through the built bundle against servers on this machine that answer as a
// hostile or broken one would: an update list of hundreds of megabytes or nested 100,000 deep,
// and a report server that takes the report and never answers while the host deletes the
// instance. The host must stay small and alive, and what the user wrote must be kept.

#include "EditorRunner.h"
#include "services/LoopbackHttpServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr auto lightBackground = "#fcf0ed"; // the light palette's P[0]
constexpr const char* listPath = "/updates/plugins.json";
constexpr const char* reportKey = "0123456789abcdef0123456789abcdef";

// The settings file a user (or a build's deployment) would write, naming the services.
void writeSettings (const juce::File& home, const juce::StringPairArray& values)
{
    juce::XmlElement properties ("PROPERTIES");

    for (const auto& key : values.getAllKeys())
    {
        auto* value = properties.createNewChildElement ("VALUE");
        value->setAttribute ("name", key);
        value->setAttribute ("val", values[key]);
    }

    const auto file = home.getChildFile (".config/Pelmarine/QUORBLIX.settings");
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_TRUE (properties.writeTo (file));
}

juce::String fullLog (const juce::File& home)
{
    return home.getChildFile (".config/Pelmarine/Logs/QUORBLIX.log").loadFileAsString();
}

// The highest peak resident size (VmHWM) seen of the harness processes whose command line names
// the given script, read from /proc every few milliseconds while the run lasts. The kernel keeps
// each process's peak, so the last reading before it ends holds it.
class PeakMemoryWatch
{
public:
    explicit PeakMemoryWatch (const juce::File& script)
        : scriptPath (script.getFullPathName()), watcher ([this]
                                                          { watch(); })
    {
    }

    ~PeakMemoryWatch()
    {
        stop();
    }

    void stop()
    {
        stopping = true;

        if (watcher.joinable())
            watcher.join();
    }

    juce::int64 getPeakKiB() const { return peakKiB.load(); }
    int getProcessesSeen() const { return processesSeen.load(); }

private:
    static constexpr int pollMs = 20;

    void watch()
    {
        juce::Array<int> seen;

        while (! stopping)
        {
            for (const auto& entry : juce::File ("/proc").findChildFiles (juce::File::findDirectories, false))
            {
                const auto pid = entry.getFileName().getIntValue();

                if (pid <= 0 || ! isHarnessOfThisRun (entry))
                    continue;

                seen.addIfNotAlreadyThere (pid);
                processesSeen = seen.size();

                for (const auto& line : juce::StringArray::fromLines (readProcFile (entry.getChildFile ("status"))))
                    if (line.startsWith ("VmHWM:"))
                        peakKiB = juce::jmax (peakKiB.load(), line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue());
            }

            std::this_thread::sleep_for (std::chrono::milliseconds (pollMs));
        }
    }

    // Files in /proc give no size, so they are read to their end as a stream.
    static juce::String readProcFile (const juce::File& file)
    {
        std::ifstream in (file.getFullPathName().toStdString(), std::ios::binary);
        std::string text ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
        return juce::String::fromUTF8 (text.data(), (int) text.size());
    }

    // The command line's words are separated by NUL bytes.
    bool isHarnessOfThisRun (const juce::File& processFolder) const
    {
        std::ifstream in (processFolder.getChildFile ("cmdline").getFullPathName().toStdString(), std::ios::binary);
        std::vector<std::string> words;

        for (std::string word; std::getline (in, word, '\0');)
            words.push_back (word);

        const auto script = scriptPath.toStdString();
        return words.size() > 1 && juce::String (words[0]).endsWith ("quorblix-host")
               && std::find (words.begin(), words.end(), script) != words.end();
    }

    const juce::String scriptPath;
    std::atomic<bool> stopping { false };
    std::atomic<juce::int64> peakKiB { 0 };
    std::atomic<int> processesSeen { 0 };
    std::thread watcher;
};

// AddressSanitizer keeps up to 256 MB of freed memory aside to catch late uses, which the host
// under it would count as its own; given little, the host's peak is what the plug-in holds.
void keepSanitizerQuarantineSmall()
{
#if defined(__SANITIZE_ADDRESS__)
    const auto* options = std::getenv ("ASAN_OPTIONS");
    const auto small = juce::String (options != nullptr ? options : "") + ":quarantine_size_mb=16";
    setenv ("ASAN_OPTIONS", small.toRawUTF8(), 1);
#endif
}

TEST (HostileServers, AnUpdateListHugeOrNestedDeepLeavesTheHostSmallAndAlive)
{
    // Against the peak of a run whose list isn't there: far more than the editor's own use moves
    // from run to run, far less than holding the huge answer would take.
    constexpr juce::int64 growthLimitKiB = 100 * 1024;
    constexpr juce::int64 hugeBytes = 400 * 1024 * 1024;
    constexpr juce::int64 readAtMostBytes = 64 * 1024 * 1024;

    const auto start = juce::String (R"({"QUORBLIX":{"version":"9.0.0","url":"https://example.invalid/q","notes":")");

    // Each ends as a failed check; the first is the measure for the others.
    const struct
    {
        const char* name;
        LoopbackHttpServer::Answer answer;
    } cases[] = {
        { "no list there", LoopbackHttpServer::answer (404) },
        { "400 MB of notes", LoopbackHttpServer::sized (200, start, hugeBytes, 'n') },
        { "100,000 levels deep", LoopbackHttpServer::answer (200, "{\"QUORBLIX\":" + juce::String::repeatedString ("[", 100000) + juce::String::repeatedString ("]", 100000) + "}") },
        { "100,000 levels, each behind a minus sign", LoopbackHttpServer::answer (200, "{\"QUORBLIX\":" + juce::String::repeatedString ("[-],", 100000) + "1}") },
    };

    keepSanitizerQuarantineSmall();
    juce::int64 baselinePeakKiB = 0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto home = makeTestHome ("hostile-update-list");
        LoopbackHttpServer server;
        ASSERT_TRUE (server.isListening());
        server.answerAll (c.answer);

        juce::StringPairArray settings;
        settings.set ("updateList", server.getAddress (listPath));
        writeSettings (home, settings);

        Script script;
        script.add ("wait 6000");
        const auto corner = script.add ("pixel 2 2");
        script.add ("wait 200");

        PeakMemoryWatch memory (home.getChildFile ("script.txt"));
        const auto run = runEditorOn (vst3Bundle(), home, script.text(), { "--drums", "2", "--design", "848x656" });
        memory.stop();

        ASSERT_GE (memory.getProcessesSeen(), 1);
        ASSERT_GT (memory.getPeakKiB(), 0);

        if (baselinePeakKiB == 0)
            baselinePeakKiB = memory.getPeakKiB();
        else
            EXPECT_LT (memory.getPeakKiB(), baselinePeakKiB + growthLimitKiB) << "KiB at its peak, against " << baselinePeakKiB;

        ASSERT_TRUE (run.report.isObject()) << run.output;
        expectCleanRun (run);
        EXPECT_EQ (run.resultOfLine (corner), lightBackground);

        const auto received = server.getReceived();
        ASSERT_EQ (received.size(), 1u);
        EXPECT_EQ (received[0].path, listPath);
        EXPECT_LT (server.getBodyBytesSent(), readAtMostBytes) << "the host hung up early";

        // A failed check: nothing logged, nothing cached, nothing shown.
        const auto log = fullLog (home);
        EXPECT_TRUE (log.isNotEmpty());
        EXPECT_FALSE (log.contains ("Update check")) << log;
        EXPECT_FALSE (home.getChildFile (".config/Pelmarine/QUORBLIX/update-check.json").exists());
    }
}

TEST (HostileServers, AReportMidSendIsKeptAsAFileWhenTheInstanceIsDeleted)
{
    // Sending can't end before the instance goes: the server takes the report and never answers.
    constexpr int deleteLimitMs = 2000;
    const auto home = makeTestHome ("hostile-report-server");
    LoopbackHttpServer server;
    ASSERT_TRUE (server.isListening());
    server.answerPath (listPath, LoopbackHttpServer::answer (404));
    server.answerPath ("/wp-json/pelmarine/v1/plugin-report", LoopbackHttpServer::stalled());

    juce::StringPairArray settings;
    settings.set ("updateList", server.getAddress (listPath));
    settings.set ("reportServer", server.getAddress (""));
    settings.set ("reportKey", reportKey);
    writeSettings (home, settings);

    // The header logo opens the About panel, its third row the report card; the words go into
    // the message box, then Send.
    Script script;
    script.add ("wait 500");
    script.add ("click 60 62");
    script.add ("wait 300");
    script.add ("click 424 410");
    script.add ("wait 300");
    script.add ("click 424 319");
    script.add ("key marmalade space zeppelin");
    script.add ("click 564 452");
    script.add ("wait 1500");
    const auto deleting = script.add ("delete");
    script.add ("wait 500");

    const auto run = runEditorOn (vst3Bundle(), home, script.text(), { "--drums", "2", "--design", "848x656" });
    ASSERT_TRUE (run.report.isObject()) << run.output;
    expectCleanRun (run, deleting);
    EXPECT_LT (static_cast<int> (run.stepOfLine (deleting + 1)["ms"]) - static_cast<int> (run.stepOfLine (deleting)["ms"]), deleteLimitMs)
        << "the teardown still ends promptly";

    const auto log = fullLog (home);
    EXPECT_TRUE (log.contains ("Move: report sent by the user (18 characters)")) << log;
    EXPECT_FALSE (log.contains ("Report not sent")) << "the instance had gone: nothing is shown or logged";

    const auto posts = server.getReceived();
    ASSERT_EQ (server.countRequests ("POST"), 1) << run.output;

    juce::Array<juce::File> saved;

    for (const auto& folder : { home.getChildFile ("Desktop"), home.getChildFile (".config/Pelmarine/Logs") })
        saved.addArray (folder.findChildFiles (juce::File::findFiles, false, "QUORBLIX report *.json"));

    ASSERT_EQ (saved.size(), 1) << log;
    const auto document = juce::JSON::parse (saved[0].loadFileAsString());
    EXPECT_EQ (document["message"].toString(), "marmalade zeppelin");
    EXPECT_EQ (document["plugin"].toString(), "QUORBLIX");

    for (const auto& post : posts)
    {
        if (post.method == "POST")
        {
            EXPECT_EQ (juce::JSON::parse (post.body)["message"].toString(), "marmalade zeppelin");
        }
    }
}
} // namespace
