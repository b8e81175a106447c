#pragma once

#include "engine/LoopData.h"

#include <juce_core/juce_core.h>

// How sound reaches the plug-in from disk: the sound-file extensions, reading one file into an
// analysed loop, listing the sounds of a folder, and the orders in which lists are shown and
// stepped through. Plain functions without state; message thread.
namespace LoopFiles
{
// The extensions that count as sound files, without the dot, in the order the file dialog shows
// them. m4a, caf and aac are listed although no reader here decodes them: they are offered and
// then refused with a reason.
inline constexpr const char* soundFileExtensions[] = { "wav", "aif", "aiff", "flac", "mp3", "ogg", "m4a", "caf", "aac" };

inline constexpr int maxScannedSounds = 2000;

// A scan gives up after visiting this many folder entries, so choosing a huge tree can't hang
// the host.
inline constexpr int maxScannedEntries = 200000;

// Rates a loop may have; a header claiming anything else is broken.
inline constexpr double lowestSampleRateHz = 8000.0;
inline constexpr double highestSampleRateHz = 768000.0;

// A file claiming more channels than this is broken, not a loop (a loop uses two).
inline constexpr int mostFileChannels = 64;

inline constexpr double maxLoadSeconds = 60.0;
inline constexpr double shortestLoopSeconds = 0.1;
inline constexpr float silenceLevel = 1.0e-6f;

// True when the file's extension (any case) is one of soundFileExtensions.
bool isSoundFile (const juce::File& file);

// True for a regular file, or a link that leads to one; false for folders, FIFOs, devices and
// sockets, which a reader would block on.
bool isRegularFile (const juce::File& file);

// True for a sound file a listing offers: a regular file with a sound extension whose name doesn't
// start with ".".
bool isListedSound (const juce::File& file);

// The file dialog's patterns: "*.wav;*.aif;..." in list order.
juce::String getChooserPatterns();

// Reads up to the first minute of a sound file into a new, analysed loop with the whole file as
// its region. On failure returns nothing and sets error to the reason ("Can't open Loop.m4a",
// "Loop.wav is empty", "... is too short", "... is silent"); on success error is left as it was.
LoopData::Ptr loadLoopFile (const juce::File& file, juce::String& error);

// The sound files of a folder and all its subfolders (at most maxScannedSounds; names starting
// with "." skipped; linked folders visited once), in compareScannedFiles order. Empty when the
// folder doesn't exist.
juce::Array<juce::File> scanLoopFolder (const juce::File& folder);

// The sound files lying directly in the folder that holds the given file, in compareFileNames
// order.
juce::Array<juce::File> listFolderSounds (const juce::File& file);

// Three-way natural comparison of the two file names, ignoring case ("a2" before "a10").
int compareFileNames (const juce::File& a, const juce::File& b);

// A scan's order: by the parent folder's path relative to the scanned folder (files lying
// directly in it first), then by file name, both natural.
int compareScannedFiles (const juce::File& folder, const juce::File& a, const juce::File& b);

// Where a starter file sorts: -1 for "Breakbeat Drums..." names, 0 for names holding "drum" or
// "break", 1 for the rest.
int getLoopKindRank (const juce::File& file);

// rank (a) - rank (b), or the natural comparison of the names when the ranks are equal.
int compareLoopNames (const juce::File& a, const juce::File& b);

// True when a sorts before b by compareLoopNames: the starter folder's order.
bool compareStarterLoops (const juce::File& a, const juce::File& b);

// The name without its tempo tag ("Funk Break 96bpm" -> "Funk Break"), trimmed.
juce::String removeTempoTag (const juce::String& name);
} // namespace LoopFiles
