#include "processor/FreeFile.h"
#include "processor/HiddenSettings.h"
#include "processor/LogWriter.h"
#include "processor/LoopFiles.h"
#include "processor/ParameterIds.h"
#include "processor/Platform.h"
#include "processor/PresetFolders.h"
#include "processor/QuorblixProcessor.h"

namespace
{
constexpr const char* starterPrefix = "starter:";

// A preset file holds the settings and edits of one loop, well under a mebibyte; a preset folder
// someone else made may hold anything under the name, and reading it whole would take the host's
// memory with it.
constexpr juce::int64 mostPresetFileBytes = 16 * 1024 * 1024;

// The text of a preset file, or nothing when it is not a file that can be read whole: a FIFO in its
// place would block the read for ever, a huge file would fill the memory.
juce::String readPresetText (const juce::File& file)
{
    if (! LoopFiles::isRegularFile (file) || file.getSize() > mostPresetFileBytes)
        return {};

    return file.loadFileAsString();
}

// The preset folder's copy that a stored loop path names: only the last component counts, so a
// preset folder moved to another machine still finds its own copy. Empty for a name that would
// leave the folder or name it.
juce::File soundInPresetFolder (const juce::File& folder, const juce::String& storedPath)
{
    const auto name = PresetFolders::lastPathComponent (storedPath);

    if (name.isEmpty() || name == "." || name == "..")
        return {};

    return folder.getChildFile (name);
}

// The sound file of the folder that a preset's stored loop names, when there is one.
juce::File soundNamedByPreset (const juce::File& folder, const juce::String& stored)
{
    if (stored.isEmpty() || stored.startsWith (starterPrefix))
        return {};

    const auto sound = soundInPresetFolder (folder, stored);
    return sound != juce::File() && LoopFiles::isSoundFile (sound) && sound.existsAsFile() ? sound : juce::File();
}

// A name as a preset folder can hold it on every system: the toolkit's legal file name, without
// the blanks and trailing dots that some file systems drop, so the folder and its file agree.
juce::String presetFolderName (const juce::String& trimmedName)
{
    auto name = juce::File::createLegalFileName (trimmedName).trim();

    while (name.endsWithChar ('.'))
        name = name.dropLastCharacters (1).trimEnd();

    return name;
}

// No name may reach ".Default" or a hidden folder.
bool isAcceptedPresetName (const juce::String& trimmedName)
{
    const auto folderName = presetFolderName (trimmedName);
    return folderName.isNotEmpty() && ! folderName.startsWithChar ('.');
}
} // namespace

//==============================================================================
// Sets the bypass back when a preset load changed it: a preset never switches the bypass.
class QuorblixProcessor::BypassGuard
{
public:
    explicit BypassGuard (QuorblixProcessor& owner)
        : parameter (owner.findParameter (ParameterIds::bypass)),
          remembered (parameter != nullptr ? parameter->getValue() : 0.0f)
    {
    }

    ~BypassGuard()
    {
        if (parameter != nullptr && (parameter->getValue() > 0.5f) != (remembered > 0.5f))
            parameter->setValueNotifyingHost (remembered);
    }

private:
    juce::RangedAudioParameter* parameter;
    float remembered;

    JUCE_DECLARE_NON_COPYABLE (BypassGuard)
};

QuorblixProcessor::BypassGuard QuorblixProcessor::restoreBypass()
{
    return BypassGuard (*this);
}

//==============================================================================
juce::String QuorblixProcessor::savePreset (const juce::File& folder)
{
    const auto current = getLoop();

    if (folder == juce::File())
        return "Can't make the presets folder: the system names no Music folder";

    if (! folder.createDirectory())
        return "Can't make " + folder.getFullPathName();

    auto tree = buildStateTree (true);
    tree.removeProperty ("uiScale", nullptr);
    tree.removeProperty ("folder", nullptr);

    // Sound files a project may still use are never overwritten or deleted: the loop is copied
    // in under a name of its own, and only the copy the old preset named goes to the trash, once
    // the new preset is in place.
    const auto presetFile = PresetFolders::getPresetPath (folder);
    const auto oldPreset = parseStateXml (readPresetText (presetFile));
    const auto oldSound = oldPreset != nullptr ? soundNamedByPreset (folder, oldPreset->getStringAttribute ("loop")) : juce::File();
    juce::File sound;
    bool madeCopy = false;

    if (current != nullptr && current->starterIndex < 0)
    {
        const auto source = juce::File::isAbsolutePath (current->filePath) ? juce::File (current->filePath) : juce::File();

        if (! source.existsAsFile())
            return "The loop's file is missing: " + PresetFolders::lastPathComponent (current->filePath);

        const auto sameName = folder.getChildFile (source.getFileName());

        if (source.getParentDirectory() == folder)
        {
            sound = source;
        }
        else if (sameName.existsAsFile() && sameName.hasIdenticalContentTo (source))
        {
            sound = sameName;
        }
        else
        {
            sound = FreeFile::copyUnderFreeName (source, folder, true);

            if (sound == juce::File())
                return "Can't copy the sample into the preset";

            madeCopy = true;
        }

        tree.setProperty ("loop", sound.getFullPathName(), nullptr);
    }

    const auto xml = tree.createXml();

    if (xml == nullptr || ! xml->writeTo (presetFile))
    {
        if (madeCopy)
            sound.deleteFile();

        return "Can't write the preset";
    }

    if (oldSound != juce::File() && oldSound != sound)
        moveToTrashOrLog (oldSound);

    return {};
}

juce::File QuorblixProcessor::getPresetFolderForName (const juce::String& name) const
{
    const auto trimmed = name.trim();
    const auto presets = PresetFolders::getPresetsFolder();

    if (! isAcceptedPresetName (trimmed) || presets == juce::File())
        return {};

    return presets.getChildFile (presetFolderName (trimmed));
}

juce::String QuorblixProcessor::savePresetNamed (const juce::String& name)
{
    const auto trimmed = name.trim();
    LogWriter::logMove ("Save preset: " + trimmed);

    if (! isAcceptedPresetName (trimmed))
        return "Give the preset a name";

    const auto folder = getPresetFolderForName (trimmed);
    const auto error = savePreset (folder);

    if (error.isEmpty())
        currentPresetFolder = folder;

    return error;
}

juce::String QuorblixProcessor::saveAsDefault()
{
    LogWriter::logMove ("Save as default");
    return savePreset (PresetFolders::getSavedDefaultFolder());
}

bool QuorblixProcessor::loadPreset (const juce::File& folder)
{
    return loadPresetTree (folder, readPresetTree (folder));
}

juce::ValueTree QuorblixProcessor::readPresetTree (const juce::File& folder)
{
    const auto file = PresetFolders::getPresetPath (folder);

    const auto xml = parseStateXml (readPresetText (file));

    if (xml == nullptr)
        return {};

    // A preset carries the sound and the settings, not the window, the browse folder or the MIX
    // mode, whatever its file holds.
    auto tree = juce::ValueTree::fromXml (*xml);
    tree.removeProperty ("uiScale", nullptr);
    tree.removeProperty ("folder", nullptr);
    const auto stored = tree.getProperty ("loop").toString();

    if (stored.isNotEmpty() && ! stored.startsWith (starterPrefix))
    {
        const auto sound = soundInPresetFolder (folder, stored);

        if (sound == juce::File())
            return {};

        tree.setProperty ("loop", sound.getFullPathName(), nullptr);
    }

    return tree;
}

void QuorblixProcessor::openWithSavedDefault()
{
    const auto folder = PresetFolders::getSavedDefaultFolder();
    auto tree = readPresetTree (folder);

    // One that can't be read is passed over: the instance starts as without one.
    if (! tree.isValid())
    {
        LogWriter::writeLogLine ("Can't read the saved default");
        return;
    }

    loadPresetTree (folder, std::move (tree));
    currentPresetFolder = juce::File();
}

bool QuorblixProcessor::loadPresetTree (const juce::File& folder, juce::ValueTree tree)
{
    moveLogReset = true;
    const auto bypassGuard = restoreBypass();

    if (! tree.isValid())
    {
        statusText = "Can't read preset " + folder.getFileName();
        bumpChangeCounter();
        return false;
    }

    const auto keptScale = uiScale;
    const auto keptAdvanced = advanced;
    const auto keptAdvancedLogged = advancedLogged;
    const bool keptWithTrack = mixWithTrack.load();
    const bool keptPinned = mixWithPinned.load();

    restoreStateTree (tree);

    uiScale = keptScale;
    advanced = keptAdvanced;
    advancedLogged = keptAdvancedLogged;
    mixWithTrack = keptWithTrack;
    mixWithPinned = keptPinned;
    mixShown = keptWithTrack;

    currentPresetFolder = folder;
    LogWriter::writeLogLine ("Loaded preset " + folder.getFileName());
    bumpChangeCounter();
    return statusText.isEmpty();
}

void QuorblixProcessor::returnToDefault()
{
    moveLogReset = true;

    if (PresetFolders::hasSavedDefault())
    {
        loadPreset (PresetFolders::getSavedDefaultFolder());
        currentPresetFolder = juce::File();
        LogWriter::writeLogLine ("Returned to the saved default");
        return;
    }

    const auto resetTree = [] (juce::AudioProcessor& owner)
    {
        for (auto* parameter : owner.getParameters())
        {
            auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter);

            if (withId != nullptr && withId->getParameterID() != ParameterIds::bypass)
                parameter->setValueNotifyingHost (parameter->getDefaultValue());
        }
    };

    resetTree (*this);

    if (hiddenSettings != nullptr)
        resetTree (*hiddenSettings);

    refreshTimerCaches();
    stopRecording();
    previewOn = false;
    captureBars = 0;
    clearLoop();
    currentPresetFolder = juce::File();
    LogWriter::writeLogLine ("Returned to the start settings");
}

bool QuorblixProcessor::moveToTrashOrLog (const juce::File& fileOrFolder)
{
    if (Platform::get().moveToTrash (fileOrFolder))
        return true;

    LogWriter::writeLogLine ("Couldn't move " + fileOrFolder.getFullPathName() + " to the trash");
    return false;
}

bool QuorblixProcessor::deletePreset (const juce::File& folder)
{
    LogWriter::logMove ("Delete preset " + folder.getFileName());
    const auto presets = PresetFolders::getPresetsFolder();

    if (presets == juce::File() || ! folder.isAChildOf (presets) || ! PresetFolders::getPresetPath (folder).existsAsFile())
        return false;

    if (! moveToTrashOrLog (folder))
        return false;

    if (currentPresetFolder == folder)
        currentPresetFolder = juce::File();

    return true;
}

int QuorblixProcessor::deleteAllPresets()
{
    LogWriter::logMove ("Delete all presets");
    const auto presets = PresetFolders::getPresetsFolder();
    auto folders = PresetFolders::listPresets();

    if (presets != juce::File())
    {
        for (const auto* reserved : { PresetFolders::savedDefaultName, PresetFolders::reservedInstrumentName })
        {
            const auto folder = presets.getChildFile (reserved);

            if (PresetFolders::getPresetPath (folder).existsAsFile())
                folders.add (folder);
        }
    }

    int moved = 0;

    for (const auto& folder : folders)
        if (presets != juce::File() && folder.isAChildOf (presets) && moveToTrashOrLog (folder))
            ++moved;

    // A preset the trash refused is still there, and still the one loaded.
    if (! currentPresetFolder.isDirectory())
        currentPresetFolder = juce::File();

    return moved;
}

bool QuorblixProcessor::clearSavedDefault()
{
    LogWriter::logMove ("Clear the saved default");
    const auto folder = PresetFolders::getSavedDefaultFolder();

    if (folder == juce::File() || ! folder.isDirectory())
        return false;

    return moveToTrashOrLog (folder);
}
