#pragma once

#include <juce_core/juce_core.h>

// The product's plain-text log, shared by every instance in every host process of the user.
// Lines are "<local time>  <text>" with CR LF line ends, UTF-8, and the file is kept near 1 MiB.
// None of these may be called on the audio thread.
namespace LogWriter
{
inline constexpr juce::int64 maxLogBytes = 1048576;
inline constexpr int formatBufferBytes = 2048;

// The per-user application-data folder joined with the maker's name; an empty File when the
// system gives no such folder.
juce::File getMakerDataFolder();

// <application data>/Pelmarine/Logs/<product name>.log; an empty File when there is no
// application-data folder, in which case nothing is logged.
juce::File getLogFile();

// printf-style formatting into 2048 bytes; a longer result is cut to at most 2047 bytes, backing
// up to a whole UTF-8 character. Outside text (names, paths) must only be passed as an argument,
// never as the format.
juce::String formatLogText (const char* format, ...) __attribute__ ((format (printf, 1, 2)));

// Appends one time-stamped line under the process-wide log lock. Failures lose the line silently.
void writeLogLine (const juce::String& text);

// "Move: " + text: a user action.
void logMove (const juce::String& text);

// Turns every lone LF into CR LF; CR LF pairs already present stay as they are.
juce::String withCrLfLineEnds (const juce::String& text);

// Length in bytes of the longest prefix of the first `length` bytes that ends on a whole UTF-8
// character.
size_t wholeUtf8Prefix (const char* bytes, size_t length);
} // namespace LogWriter
