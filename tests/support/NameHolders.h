#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// Things that may already hold a name a writer has chosen as free: another instance's file of the
// same second, a folder, or a link (one to nowhere, which a plain existence check doesn't see).
// Each is planted at a path and later checked to be exactly as it was planted.
struct NameHolder
{
    const char* what;
    std::function<void (const juce::File& at)> plant;
    std::function<bool (const juce::File& at)> isIntact;
};

// The holders, with their outside files kept in the given folder (not the one written into).
inline std::vector<NameHolder> makeNameHolders (const juce::File& outside)
{
    static const juce::String otherBytes = juce::String ("RIFF another instance's capture ") + juce::String::repeatedString ("x", 3000);

    const auto linkedFile = outside.getChildFile ("linked.wav");
    const auto nowhere = outside.getChildFile ("nowhere.wav");

    return {
        { "another instance's file",
          [] (const juce::File& at)
          { at.replaceWithText (otherBytes); },
          [] (const juce::File& at)
          { return at.existsAsFile() && ! at.isSymbolicLink() && at.loadFileAsString() == otherBytes; } },
        { "a folder",
          [] (const juce::File& at)
          {
              at.createDirectory();
              at.getChildFile ("inside.txt").replaceWithText ("kept");
          },
          [] (const juce::File& at)
          { return at.isDirectory() && at.getChildFile ("inside.txt").loadFileAsString() == "kept"; } },
        { "a link to nowhere",
          [nowhere] (const juce::File& at)
          {
              nowhere.deleteFile();
              juce::File::createSymbolicLink (at, nowhere.getFullPathName(), false);
          },
          [nowhere] (const juce::File& at)
          { return at.isSymbolicLink() && at.getLinkedTarget() == nowhere && ! nowhere.exists(); } },
        { "a link to a file elsewhere",
          [linkedFile] (const juce::File& at)
          {
              linkedFile.replaceWithText (otherBytes);
              juce::File::createSymbolicLink (at, linkedFile.getFullPathName(), false);
          },
          [linkedFile] (const juce::File& at)
          { return at.isSymbolicLink() && at.getLinkedTarget() == linkedFile && linkedFile.loadFileAsString() == otherBytes; } },
    };
}
