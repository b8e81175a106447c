/*
 * Builds the paths of the presets and of the saved default, and finds the presets on disk. Each
 * path starts at the Music folder that Platform reports, and an empty File is passed on at every
 * step, so callers test for it before touching the disk.
 */
#include "processor/PresetFolders.h"

#include "processor/LoopFiles.h"
#include "processor/Platform.h"

#include <algorithm>

namespace PresetFolders
{
juce::File getMusicSubfolder (const juce::String& name)
{
    const auto music = Platform::get().getMusicFolder();
    return music == juce::File() ? juce::File() : music.getChildFile (name);
}

juce::File getPresetsFolder()
{
    return getMusicSubfolder (presetsFolderName);
}

juce::File getSavedDefaultFolder()
{
    const auto presets = getPresetsFolder();
    return presets == juce::File() ? juce::File() : presets.getChildFile (savedDefaultName);
}

juce::File getPresetPath (const juce::File& folder)
{
    if (folder == juce::File())
        return {};

    // A preset in "Beat" is "Beat/Beat.quorblix", so renaming only the folder makes the preset
    // disappear from listPresets.
    return folder.getChildFile (folder.getFileName() + presetExtension);
}

bool hasSavedDefault()
{
    const auto folder = getSavedDefaultFolder();
    return folder != juce::File() && getPresetPath (folder).existsAsFile();
}

juce::Array<juce::File> listPresets()
{
    juce::Array<juce::File> presets;
    const auto folder = getPresetsFolder();

    if (folder == juce::File() || ! folder.isDirectory())
        return presets;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findDirectories))
    {
        const auto preset = entry.getFile();

        if (! preset.getFileName().startsWithChar ('.') && getPresetPath (preset).existsAsFile())
            presets.add (preset);
    }

    // Directory iteration promises no useful order, so the list is sorted here; names that compare
    // equal keep the order in which they were found.
    std::stable_sort (presets.begin(), presets.end(), compareFileNamesNatural);
    return presets;
}

bool compareFileNamesNatural (const juce::File& a, const juce::File& b)
{
    return LoopFiles::compareFileNames (a, b) < 0;
}

juce::String lastPathComponent (const juce::String& path)
{
    // Without a separator both searches give -1, so the substring starts at 0 and returns the
    // whole text.
    const int cut = std::max (path.lastIndexOfChar ('/'), path.lastIndexOfChar ('\\'));
    return path.substring (cut + 1);
}
} // namespace PresetFolders
