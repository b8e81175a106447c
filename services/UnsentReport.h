#pragma once

#include <juce_core/juce_core.h>

// A report that could not be sent is kept as a file the user can send by hand:
// "<product> report <local time>.json". Any thread.
namespace UnsentReport
{
inline constexpr int writeBufferBytes = 16384;

// "<product> report %Y-%m-%d %H.%M.%S.json" for the local time given.
juce::String makeFileName (const juce::String& productName, juce::Time when);

// Saves the document in the first folder that takes it, through a hidden temporary file beside
// the target, as UTF-8 with CR LF line ends. Two reports saved in the same second get different
// names (" (2)", " (3)"... before ".json"), in this process or another: a name is taken by
// creating the file, so no report ever replaces another. Folders that don't exist are skipped,
// never created. Returns the saved file, or an empty File when no folder took it.
juce::File save (const juce::String& document, const juce::String& productName, const juce::Array<juce::File>& folders, juce::Time when);
} // namespace UnsentReport
