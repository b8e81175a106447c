#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// The problem report: one single-line JSON document with the user's message, the product, a few
// facts about the host and the machine, the tail of the log and recent crash reports that name
// the product. Built on the message thread when the user clicks Send; reads the log and the crash
// folder synchronously.
namespace ReportDocument
{
inline constexpr int maxMessageChars = 8000;
inline constexpr int logTailChars = 614400;
inline constexpr int crashTextChars = 153600;
inline constexpr int maxCrashEntries = 3;
inline constexpr juce::int64 crashMaxAgeMs = 1209600000; // 14 days

struct CrashEntry
{
    juce::String file; // the crash file's bare name, anonymised
    juce::String text; // its first crashTextChars characters, anonymised
};

// The whole document. The product name is "QUORBLIX" or "QUORBLIX LITE"; the format name is the
// wrapper's description ("VST3"). The message is expected trimmed and is not anonymised.
juce::String buildReportJson (const juce::String& productName, const juce::String& formatName, const juce::String& message);

// The log's last logTailChars characters (code points); empty for an empty path, a folder or a
// file that doesn't exist.
juce::String readLogTail (const juce::File& logFile);

// The text with the user's profile folder replaced by "~", then the login name (when longer than
// two characters) by "<user>", both case-sensitive.
juce::String anonymiseText (const juce::String& text);
juce::String anonymiseText (const juce::String& text, const juce::String& profilePath, const juce::String& userName);

// True when a was modified later than b; a file whose time can't be read counts as time 0.
bool isNewerFile (const juce::File& a, const juce::File& b);

// The crash reports to send from a folder: its *.ips and *.crash files modified within
// crashMaxAgeMs before nowMs, newest first, of which the first maxCrashEntries that contain
// "QUORBLIX" (the LITE edition's crashes contain it too). A missing folder gives none.
std::vector<CrashEntry> findCrashEntries (const juce::File& folder, juce::int64 nowMs);

// Where another desktop system keeps its crash reports, under the user's profile folder.
juce::File getCrashFolder();
} // namespace ReportDocument
