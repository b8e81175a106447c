#include "engine/HitDetection.h"
#include "processor/HiddenSettings.h"
#include "processor/HostCallGuard.h"
#include "processor/LoopFiles.h"
#include "processor/ParameterIds.h"
#include "processor/PresetFolders.h"
#include "processor/QuorblixProcessor.h"
#include "processor/StarterLoops.h"
#include "processor/XmlSafety.h"

#include <cmath>
#include <limits>

namespace
{
constexpr const char* stateType = "QUORBLIX";
constexpr const char* liteHiddenType = "LITEHIDDEN";
constexpr const char* starterPrefix = "starter:";
constexpr const char* oldPilePrefix = "old:";
constexpr const char* loopStateKeys[] = { "loop", "loopName", "beats", "regionStart", "regionEnd" };

// The header of a state block: the magic "VC2!" and the length of the XML text after it.
constexpr juce::uint32 stateMagic = 0x21324356;
constexpr int stateHeaderBytes = 8;
constexpr int smallestStateBytes = stateHeaderBytes + 1;

// A state tree is four elements deep at most (root, hidden settings, their tree, a parameter);
// the toolkit's XML reader recurses once per level.
constexpr int maxStateNesting = 16;

constexpr int mostCaptureBars = 8;           // bars THRU and CAPTURE may be set to take; 0 is AUTO
constexpr float sensRebuildDistance = 0.25f; // as the timer tells a SENS move from a knob settling

// Where a stored number can't be taken: a missing key reads as `missing`, a value that is not a
// finite number ("nan", "inf") as `refused`, so a corrupted state never plants a NaN.
double readNumber (const juce::ValueTree& tree, const juce::Identifier& key, double missing, double refused)
{
    if (! tree.hasProperty (key))
        return missing;

    const auto value = static_cast<double> (tree.getProperty (key));
    return std::isfinite (value) ? value : refused;
}

int toInt (double value)
{
    return static_cast<int> (juce::jlimit (static_cast<double> (std::numeric_limits<int>::min()),
                                           static_cast<double> (std::numeric_limits<int>::max()), value));
}

// A value tree can't hold text, so text between tags is dropped before the conversion.
void removeTextElements (juce::XmlElement& element)
{
    element.deleteAllTextElements();

    for (auto* child : element.getChildIterator())
        removeTextElements (*child);
}

// Each "PARAM" child's value must be a number the parameter can take: one that is not keeps the
// parameter where it is.
void keepFiniteParameterValues (juce::ValueTree& tree, const juce::AudioProcessorValueTreeState& parameters)
{
    static const juce::Identifier valueKey ("value");
    static const juce::Identifier idKey ("id");

    for (auto child : tree)
    {
        if (! child.hasType ("PARAM") || ! child.hasProperty (valueKey))
            continue;

        const auto value = static_cast<double> (child.getProperty (valueKey));

        if (std::isfinite (value) && std::isfinite (static_cast<float> (value)))
            continue;

        if (auto* parameter = parameters.getParameter (child.getProperty (idKey).toString()))
            child.setProperty (valueKey, parameter->convertFrom0to1 (parameter->getValue()), nullptr);
        else
            child.removeProperty (valueKey, nullptr);
    }
}

juce::String starterStateValue (const LoopData& loop)
{
    const auto name = StarterLoops::getStarterName (loop.starterIndex);
    return starterPrefix + (name.isNotEmpty() ? name : juce::String (loop.starterIndex));
}

// The number a starter's stored name reads as when no starter file has that name.
int starterNumber (const juce::String& name)
{
    return toInt (static_cast<double> (name.getLargeIntValue()));
}
} // namespace

//==============================================================================
std::unique_ptr<juce::XmlElement> QuorblixProcessor::parseStateXml (const juce::String& text)
{
    auto xml = XmlSafety::parse (text, maxStateNesting);

    if (xml == nullptr || ! xml->hasTagName (stateType))
        return nullptr;

    removeTextElements (*xml);
    return xml;
}

juce::ValueTree QuorblixProcessor::buildStateTree (bool ofPlayingLoop)
{
    auto tree = parameters.copyState();

    if (hiddenSettings != nullptr)
    {
        juce::ValueTree hidden (liteHiddenType);
        hidden.appendChild (hiddenSettings->parameters.copyState(), nullptr);
        tree.appendChild (hidden, nullptr);
    }

    const auto current = getLoop();

    // While a restored loop's file is missing, the edits and the starred pile stay those the state
    // brought for it, so saving again loses nothing once the file is back: when nothing plays, and
    // when another loop only stands in for it.
    const bool standsIn = missingLoopKept && current != nullptr && ! ofPlayingLoop;
    const bool keepsMissingLoop = standsIn || (current == nullptr && tree.hasProperty ("loop"));

    if (current != nullptr && ! standsIn)
    {
        tree.setProperty ("loop", current->starterIndex >= 0 ? starterStateValue (*current) : current->filePath, nullptr);
        tree.setProperty ("loopName", current->name, nullptr);
        tree.setProperty ("beats", current->beats, nullptr);
        tree.setProperty ("regionStart", current->regionStart, nullptr);
        tree.setProperty ("regionEnd", coversWholeFile (*current) ? -1 : current->regionEnd, nullptr);
    }

    if (! keepsMissingLoop)
        tree.setProperty ("pattern", getPatternText(), nullptr);

    tree.setProperty ("folder", browseFolder.getFullPathName(), nullptr);
    tree.setProperty ("captureBars", captureBars, nullptr);

    if (! keepsMissingLoop)
        tree.setProperty ("pile2", writePileText(), nullptr);

    tree.setProperty ("thru", liteEdition ? liteThruOn.load() : thruOn.load(), nullptr);

    // Without a scale of its own the state keeps the one it was restored with.
    if (uiScale > 0.0)
        tree.setProperty ("uiScale", uiScale, nullptr);

    tree.setProperty ("advanced", advanced, nullptr);

    // The kind belongs to the loop: the missing one's is what its state brought, or none.
    if (! standsIn)
        tree.setProperty ("loopKind", loopKind.load(), nullptr);

    tree.setProperty ("mixWithTrack", mixWithTrack.load(), nullptr);
    tree.setProperty ("mixWithPinned", mixWithPinned.load(), nullptr);
    return tree;
}

void QuorblixProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const HostCallGuard guard (messageLockTimeoutMs);

    if (auto xml = buildStateTree().createXml())
        copyXmlToBinary (*xml, destData);
}

void QuorblixProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const HostCallGuard guard (messageLockTimeoutMs);

    moveLogReset = true;

    if (data == nullptr || sizeInBytes < smallestStateBytes)
        return;

    const auto* bytes = static_cast<const char*> (data);

    if (juce::ByteOrder::littleEndianInt (bytes) != stateMagic)
        return;

    // The length is checked here rather than trusted: a block cut short must not be read past
    // its end.
    const auto length = static_cast<juce::int32> (juce::ByteOrder::littleEndianInt (bytes + 4));

    if (length < 1 || length > sizeInBytes - stateHeaderBytes)
        return;

    const auto* text = bytes + stateHeaderBytes;

    if (! juce::CharPointer_UTF8::isValidString (text, length))
        return;

    if (auto xml = parseStateXml (juce::String::fromUTF8 (text, length)))
        restoreStateTree (juce::ValueTree::fromXml (*xml));
}

//==============================================================================
void QuorblixProcessor::restoreStateTree (juce::ValueTree tree)
{
    if (! tree.isValid())
        return;

    const auto loopText = tree.getProperty ("loop").toString();
    const auto beats = readNumber (tree, "beats", 0.0, 0.0);
    const auto patternText = tree.getProperty ("pattern").toString();
    const auto pileText = tree.hasProperty ("pile2") ? tree.getProperty ("pile2").toString()
                                                     : oldPilePrefix + tree.getProperty ("pile").toString();
    const auto folderText = tree.getProperty ("folder").toString();

    missingLoopKept = false;
    captureBars = toInt (juce::jlimit (0.0, static_cast<double> (mostCaptureBars), readNumber (tree, "captureBars", 1.0, captureBars)));

    // A capture that finished late must not replace what is restored here. A restore is the
    // host's doing, not a move of the user's: nothing is logged. The LITE edition keeps listening
    // for its first capture unless the state brings a loop (below).
    const bool liteListening = liteEdition && liteThruOn.load();
    stopRecordingQuietly();
    liteThruOn = liteListening;

    uiScale = readNumber (tree, "uiScale", 0.0, uiScale);
    advanced = static_cast<bool> (tree.getProperty ("advanced", false));
    advancedLogged = advanced; // the view a state brings is not a move of the user's

    if (tree.hasProperty ("loopKind"))
        loopKind = toInt (juce::jlimit (0.0, 1.0, readNumber (tree, "loopKind", 0.0, loopKind.load())));
    else
        loopKind = 0;

    if (tree.hasProperty ("mixWithTrack"))
    {
        mixWithTrack = static_cast<bool> (tree.getProperty ("mixWithTrack"));
        mixWithPinned = static_cast<bool> (tree.getProperty ("mixWithPinned", false));
    }
    else if (tree.hasProperty ("loop"))
    {
        mixWithTrack = true;
    }

    mixShown = mixWithTrack.load();

    browseFolder = juce::File();
    browseFolderLoops.clear();

    if (juce::File::isAbsolutePath (folderText) && juce::File (folderText).isDirectory())
    {
        browseFolder = juce::File (folderText);
        browseFolderLoops = LoopFiles::scanLoopFolder (browseFolder);
    }

    if (hiddenSettings != nullptr)
    {
        const auto hidden = tree.getChildWithName (liteHiddenType);
        auto hiddenTree = hidden.isValid() && hidden.getNumChildren() > 0 ? hidden.getChild (0).createCopy() : tree.createCopy();
        hiddenTree.removeChild (hiddenTree.getChildWithName (liteHiddenType), nullptr);
        keepFiniteParameterValues (hiddenTree, hiddenSettings->parameters);
        tree.removeChild (hidden, nullptr);
        hiddenSettings->parameters.replaceState (hiddenTree);
    }

    // What the slice map in place was built with, before the restored parameters stand.
    const int builtCut = lastCutIndex;
    const float builtSens = lastSens;

    keepFiniteParameterValues (tree, parameters);
    parameters.replaceState (tree);

    const bool sameSlicing = getCutIndex() == builtCut && std::abs (getSens() - builtSens) <= sensRebuildDistance;
    refreshTimerCaches();

    restoreLoop (tree, { loopText, patternText, pileText, beats, sameSlicing });
}

void QuorblixProcessor::restoreLoop (const juce::ValueTree& tree, const RestoredLoop& restoredKeys)
{
    const auto& loopText = restoredKeys.loopText;
    const auto& patternText = restoredKeys.patternText;
    const auto& pileText = restoredKeys.pileText;
    const auto beats = restoredKeys.beats;

    // Without a loop in the state the instance has none: the edits and the pile belong to a
    // loop, and must not land on whatever was loaded before.
    if (loopText.isEmpty())
    {
        dropLoopForRestore();
        return;
    }

    LoopData::Ptr restored;

    if (loopText.startsWith (starterPrefix))
    {
        const auto name = loopText.fromFirstOccurrenceOf (":", false, false);
        const int found = StarterLoops::findStarterIndex (name);
        restored = copyLoopData (*StarterLoops::buildStarterLoops (found >= 0 ? found : starterNumber (name)));
    }
    else
    {
        juce::String error;

        // A relative path would be read against the host's working folder.
        if (juce::File::isAbsolutePath (loopText))
            restored = LoopFiles::loadLoopFile (juce::File (loopText), error);

        if (restored == nullptr)
        {
            statusText = "Missing: " + PresetFolders::lastPathComponent (loopText);
            keepLoopForRestore (restoredKeys);
            return;
        }
    }

    statusText = {};

    const auto regionStart = toInt (readNumber (tree, "regionStart", 0.0, 0.0));
    const auto regionEnd = toInt (readNumber (tree, "regionEnd", -1.0, -1.0));
    const auto wholeLength = restored->wholeFile != nullptr ? restored->wholeFile->getNumSamples() : restored->audio.getNumSamples();

    if (regionStart < regionEnd && ! (regionStart <= 0 && regionEnd >= wholeLength))
        restored = makeRegionLoop (restored, regionStart, regionEnd);

    // The lengths the loop-length button can reach for this loop; anything else is damage.
    if (beats >= 1.0)
    {
        const int detected = std::max (1, restored->detectedBeats);
        restored->beats = juce::jlimit (std::min (4, detected), std::max (32, 2 * detected), toInt (beats));
    }

    if (! tree.hasProperty ("loopKind"))
        loopKind = restored->starterIndex >= 0 ? (isPercussionKind (restored->kindText) ? 1 : 0)
                                               : (classifyLoop (*restored).percussion ? 1 : 0);

    installLoop (std::move (restored), patternText);
    readPileText (pileText);

    if (liteEdition)
        liteThruOn = false;
}

void QuorblixProcessor::keepLoopForRestore (const RestoredLoop& restoredKeys)
{
    const auto current = getLoop();

    if (current == nullptr)
        return;

    // The stored edits and pile are the missing loop's: they only apply when the loop still
    // playing is that very file. Another loop keeps its own pattern and pile unless the restored
    // CUT or SENS slice it anew.
    const auto& loopText = restoredKeys.loopText;
    const bool sameLoop = current->starterIndex < 0 && juce::File::isAbsolutePath (current->filePath)
                          && juce::File::isAbsolutePath (loopText) && juce::File (current->filePath) == juce::File (loopText);

    if (sameLoop)
    {
        rebuildSliceMap (restoredKeys.patternText);
        readPileText (restoredKeys.pileText);
        return;
    }

    missingLoopKept = true;

    if (! restoredKeys.sameSlicing)
        rebuildSliceMap ({});
}

void QuorblixProcessor::dropLoopForRestore()
{
    retireLoopAndSliceMap();

    emptyPile();
    lastTrackedPatternId = mainPlayer.getRollGeneration(); // no slot for the dropped pattern

    for (const auto* key : loopStateKeys)
        parameters.state.removeProperty (key, nullptr);

    statusText = {};
    bumpChangeCounter();
}

void QuorblixProcessor::refreshTimerCaches()
{
    lastChaos = getChaos();
    lastKeep = isOn (ParameterIds::keep);
    lastGroove = isOn (ParameterIds::groove);
    lastEffectMask = getEffectMask();
    lastCutIndex = getCutIndex();
    lastSens = getSens();
}
