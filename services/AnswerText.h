#pragma once

#include <juce_core/juce_core.h>

#include <limits>

// Text that came in a server's answer (a report number, an error, an update's version and notes)
// before it is logged or shown: a line feed in it would start a forged log line, which the next
// problem report would then send, and a server may send any length.
namespace AnswerText
{
// The text without control characters (U+0000 to U+001F, U+007F to U+009F, and the line and
// paragraph separators U+2028 and U+2029), cut to its first maxChars characters. Any thread.
juce::String clean (const juce::String& text, int maxChars = std::numeric_limits<int>::max());
} // namespace AnswerText
