#pragma once

#include <juce_core/juce_core.h>

// Where presets live: one folder per preset inside "QUORBLIX Presets" in the user's Music folder,
// each holding "<folder name>.quorblix" and a copy of its loop's sound. ".Default" is the saved
// default that a new instance opens with. Plain functions without state; message thread.
namespace PresetFolders
{
inline constexpr const char* presetsFolderName = "QUORBLIX Presets";
inline constexpr const char* savedDefaultName = ".Default";
inline constexpr const char* reservedInstrumentName = ".Default Instrument";
inline constexpr const char* presetExtension = ".quorblix";

// The user's Music folder joined with a name; an empty File when the system names no Music
// folder, so nothing is ever made relative to the working directory.
juce::File getMusicSubfolder (const juce::String& name);

// Music/"QUORBLIX Presets"; empty without a Music folder.
juce::File getPresetsFolder();

// The presets folder's ".Default"; empty without a Music folder.
juce::File getSavedDefaultFolder();

// The preset file of a preset folder: the folder's own name + ".quorblix", inside it.
juce::File getPresetPath (const juce::File& folder);

// True when the saved default's preset file exists as a file.
bool hasSavedDefault();

// The presets folder's sub-folders that hold their preset file, hidden names (".Default")
// left out, in natural order of their names.
juce::Array<juce::File> listPresets();

// True when a's last path component sorts before b's: digit runs by value, letters without regard
// to case ("Beat 2" before "Beat 10").
bool compareFileNamesNatural (const juce::File& a, const juce::File& b);

// The text after the last '/' or '\\' of a stored path, so a path written on any system names
// the same file. Empty when the text ends with a separator.
juce::String lastPathComponent (const juce::String& path);
} // namespace PresetFolders
