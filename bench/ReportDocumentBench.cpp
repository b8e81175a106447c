// Building the problem report runs on the message thread when the user clicks Send: with the log
// at its full mebibyte, read, cut, anonymised and escaped, it must not stall the editor.

#include "processor/LogWriter.h"
#include "services/ReportDocument.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{
constexpr size_t logBytes = 1048576;

// Log-like lines in which the profile folder and the user name turn up often, as they do in
// lines that name opened files.
void writeFullLog()
{
    const auto logFile = LogWriter::getLogFile();
    logFile.getParentDirectory().createDirectory();
    const auto profile = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName().toStdString();
    const auto user = juce::SystemStats::getLogonName().toStdString();
    std::string text;
    text.reserve (logBytes + 256);

    for (int line = 0; text.size() < logBytes; ++line)
        text += "2026-12-26 23:05:09  Move: loop \"Kit " + std::to_string (line) + "\" opened from " + profile
                + "/Music/Loops (" + user + ")\t\xc3\xa9\r\n";

    text.resize (logBytes);
    logFile.replaceWithData (text.data(), text.size());
}

void BM_BuildReportJson1MiBLog (benchmark::State& state)
{
    writeFullLog();
    const juce::String message ("After THRU the dice didn't roll.");

    for (auto _ : state)
    {
        auto document = ReportDocument::buildReportJson ("QUORBLIX", "VST3", message);
        benchmark::DoNotOptimize (document);
    }

    LogWriter::getLogFile().deleteFile();
}
} // namespace

BENCHMARK (BM_BuildReportJson1MiBLog)->Unit (benchmark::kMillisecond);
