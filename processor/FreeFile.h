#pragma once

#include <juce_core/juce_core.h>

// Files made under a name chosen because it was free (captures, renders, copies of a loop's
// sound, unsent reports). Another instance, in this host or another, may choose the same name at
// the same moment, so a name is taken by creating the file in one step that fails when anything
// already holds it: a file, a folder or a link that appeared since the choice is never replaced,
// appended to or deleted. Any thread.
namespace FreeFile
{
enum class Outcome
{
    created, // a new, empty file that this call made
    taken,   // something already holds the name; it is left as it is
    failed   // the folder takes no new file (missing, read-only, full...)
};

// More numbers than any folder of captures or renders holds: a longer search means something
// else is wrong with the folder.
inline constexpr int maxNumberedTries = 1000;

// Creates an empty file at the path, only when nothing at all has that name.
Outcome createNew (const juce::File& file);

// The name of the given try in the toolkit's numbering of free child names
// (juce::File::getNonexistentChildFile): try 0 is prefix + suffix, the following ones count up
// from 2, or on from the number a bracketed prefix already ends in.
juce::String numberedName (const juce::String& prefix, const juce::String& suffix, bool putNumbersInBrackets, int attempt);

// Creates an empty file in the folder under the first name of that numbering that nothing holds.
// Returns the file this call created, or an empty File when none could be made.
juce::File createNumbered (const juce::File& folder, const juce::String& prefix, const juce::String& suffix, bool putNumbersInBrackets);

// Copies the source into a new file of the folder named as the source, numbered when that name
// is taken. Returns the copy, or an empty File; a copy that fails half-way is removed, and
// nothing else is.
juce::File copyUnderFreeName (const juce::File& source, const juce::File& folder, bool putNumbersInBrackets);

// Puts a completed temporary file in the place of a file this process made with createNew, in one
// step: readers see the old empty file or the whole new one, and the name is never free meanwhile.
bool replaceCreated (const juce::File& temporary, const juce::File& created);
} // namespace FreeFile
