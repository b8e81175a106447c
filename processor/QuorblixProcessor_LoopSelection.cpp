#include "engine/HitDetection.h"
#include "processor/CapturesFolder.h"
#include "processor/LogWriter.h"
#include "processor/LoopFiles.h"
#include "processor/QuorblixProcessor.h"
#include "processor/SettingsFile.h"
#include "processor/StarterLoops.h"

#include <algorithm>
#include <vector>

namespace
{
// The keys the saved state writes for a loaded loop; without a loop the state must not keep them,
// or a cleared loop would come back when the song is reopened.
constexpr const char* loopStateKeys[] = { "loop", "loopName", "beats", "regionStart", "regionEnd" };

// Bounds how many files one press of the dice may try to open in a folder full of unreadable ones.
constexpr int maxRandomAttempts = 8;

// Case is ignored, so two spellings of a path that differ only in case count as the same file.
bool samePath (const juce::File& a, const juce::String& path)
{
    return a.getFullPathName().equalsIgnoreCase (path);
}

bool isFileLoop (const LoopData& loop)
{
    return loop.starterIndex < 0;
}

// One generator per thread, seeded at random the first time it is used.
juce::Random& getThreadRandom()
{
    thread_local juce::Random generator;
    return generator;
}
} // namespace

// False until a folder has been opened. Files in nested subfolders count too, since isAChildOf
// looks at all levels.
bool QuorblixProcessor::isInBrowseFolder (const juce::File& file) const
{
    return browseFolder != juce::File() && file.isAChildOf (browseFolder);
}

// On failure only statusText changes and the current loop plays on, which lets callers try one
// file after another.
bool QuorblixProcessor::loadLoopFromFile (const juce::File& file)
{
    juce::String error;
    auto newLoop = LoopFiles::loadLoopFile (file, error);

    if (newLoop == nullptr)
    {
        statusText = error;
        return false;
    }

    forgetPendingGrab();
    statusText = {};

    // The file dialog opens where the user last found a sound; captures and the browse folder are
    // reached from the menu, so they are not remembered.
    if (! isInBrowseFolder (file) && ! file.isAChildOf (CapturesFolder::getCapturesFolder()))
        SettingsFile::rememberFolder (file.getParentDirectory());

    // Must come before installLoop: publishSliceMapFor rolls a pattern only while KEEP is off, and
    // otherwise the new loop would play in its own order.
    setKeep (false);
    // Reads the loop before std::move below leaves newLoop null.
    applyLoopKind (classifyLoop (*newLoop).percussion);
    missingLoopKept = false;
    installLoop (std::move (newLoop), {});
    logLoopLoaded ("Loaded file");
    return true;
}

// The first file that opens becomes the loop. An empty folder leaves the previous browse folder in
// place; a folder where nothing opens still becomes the browse folder, while the old loop keeps
// playing.
bool QuorblixProcessor::openLoopFolder (const juce::File& folder)
{
    const auto files = LoopFiles::scanLoopFolder (folder);

    if (files.isEmpty())
    {
        statusText = "No sounds in " + folder.getFileName();
        return false;
    }

    // Set before any load, so that loadLoopFromFile recognises these files and does not remember a
    // subfolder in place of the folder opened here.
    browseFolder = folder;
    browseFolderLoops = files;
    SettingsFile::rememberFolder (folder);

    for (const auto& file : files)
        if (loadLoopFromFile (file))
            return true;

    // Replaces the error of the last file tried with one message for the whole folder.
    statusText = "No sounds open in " + folder.getFileName();
    return false;
}

// Gives the opened folder even when the file sits in one of its subfolders. The result is an empty
// File with no loop, for a starter, or when the stored path is not absolute.
juce::File QuorblixProcessor::getLoopFolder() const
{
    const auto current = getLoop();

    if (current == nullptr || ! isFileLoop (*current) || ! juce::File::isAbsolutePath (current->filePath))
        return {};

    const juce::File file (current->filePath);
    return isInBrowseFolder (file) ? browseFolder : file.getParentDirectory();
}

juce::Array<juce::File> QuorblixProcessor::getFolderLoops() const
{
    const auto current = getLoop();

    if (current == nullptr || ! isFileLoop (*current) || ! juce::File::isAbsolutePath (current->filePath))
        return {};

    const juce::File file (current->filePath);
    // Inside the browse folder this is the list scanned when it was opened, so files added since
    // then do not appear.
    return isInBrowseFolder (file) ? browseFolderLoops : LoopFiles::listFolderSounds (file);
}

void QuorblixProcessor::stepLoop (int direction)
{
    LogWriter::logMove (direction < 0 ? "Previous loop (<)" : "Next loop (>)");
    const auto current = getLoop();

    if (current == nullptr)
    {
        // With nothing loaded, stepping back starts at the last starter and stepping forward at
        // starter 0.
        loadStarterLoop (direction < 1 ? StarterLoops::countStarterLoops() - 1 : 0);
        return;
    }

    if (! isFileLoop (*current))
    {
        loadStarterLoop (current->starterIndex + direction);
        return;
    }

    const auto list = getFolderLoops();
    const int n = list.size();
    // Stays -1 when the current file is not in the list, for example after it was moved; the walk
    // below then begins at entry 0 in either direction.
    int i = -1;

    for (int k = 0; k < n && i < 0; ++k)
        if (samePath (list.getReference (k), current->filePath))
            i = k;

    // Each file is tried at most once; files that fail to load are passed over.
    for (int attempt = 0; attempt < n; ++attempt)
    {
        // C++ keeps the sign of a remainder, so n is added before the second one. With n = 5, i =
        // 0 and direction -1 this gives (5 - 1) % 5 = 4, the last file; from i = 4, direction 1
        // gives 0.
        i = (n + (i < 0 ? 0 : i + direction) % n) % n;

        // Back at the current file after a full circle: nothing else could be opened, so the loop
        // stays without a reload.
        if (samePath (list.getReference (i), current->filePath))
            return;

        if (loadLoopFromFile (list.getReference (i)))
            return;
    }
}

void QuorblixProcessor::pickRandomLoop()
{
    LogWriter::logMove ("Dice: a random loop");
    const auto current = getLoop();
    auto& random = getThreadRandom();

    if (current != nullptr && isFileLoop (*current))
    {
        auto candidates = getFolderLoops();
        candidates.removeIf ([&current] (const juce::File& file)
                             { return samePath (file, current->filePath); });

        for (int attempt = 0; attempt < maxRandomAttempts && ! candidates.isEmpty(); ++attempt)
        {
            const int c = random.nextInt (candidates.size());

            if (loadLoopFromFile (candidates.getReference (c)))
                return;

            // A file that failed is taken out so it can't be drawn again. If none opens, the
            // current loop stays; a file loop never falls back to a starter.
            candidates.remove (c);
        }

        return;
    }

    // Always another starter than the one playing, so with no loop starter 0 is never the pick.
    const int count = StarterLoops::countStarterLoops();
    const int k = current != nullptr ? current->starterIndex : 0;
    // With 5 starters and k = 2 the offset is 0 to 3, so the line below yields 3, 4, 0 or 1 and
    // never 2. nextInt needs a positive limit, hence the separate case for a single starter.
    const int offset = count > 1 ? random.nextInt (count - 1) : 0;
    loadStarterLoop ((k + 1 + offset) % count);
}

void QuorblixProcessor::loadStarterLoop (int index)
{
    forgetPendingGrab();
    statusText = {};
    setKeep (false);
    auto starter = StarterLoops::buildStarterLoops (index);
    // A starter names its own kind, so no analysis of the audio is needed as it is for files.
    applyLoopKind (isPercussionKind (starter->kindText) ? 1 : 0);
    missingLoopKept = false;
    installLoop (std::move (starter), {});
    logLoopLoaded ("Loaded starter");
}

// Start and end are sample positions in the file: at 44100 Hz, 22050 to 66150 is logged as
// 0.50-1.50 s. The log line waits until the drag settles, but the loop is replaced at each real
// change.
void QuorblixProcessor::setRegion (int start, int end)
{
    const auto current = getLoop();
    const auto rate = current != nullptr ? current->sampleRate : 1.0;
    const auto d = std::max (rate, 1.0);

    stampUiChange ("region", LogWriter::formatLogText ("Region: %.2f-%.2f s of the file", start / d, end / d));

    // An unchanged region is skipped because installing a loop empties the pile and resets the
    // pattern.
    if (current != nullptr && (start != current->regionStart || end != current->regionEnd))
        installLoop (makeRegionLoop (current, start, end), {});
}

// Steps through the possible beat counts, going back to the shortest after the longest. The audio
// stays the same; only the beats it counts as change, and with them the speed.
void QuorblixProcessor::setLoopLength()
{
    const auto current = getLoop();

    if (current == nullptr)
        return;

    const int detected = current->detectedBeats;
    // A detected length of 6 gives 4, 6, 8, 12, 16, 32, while 8 adds nothing new. Sorting comes
    // first because std::unique removes only neighbouring duplicates.
    std::vector<int> cycle { 4, 8, 16, 32, detected, 2 * detected };
    std::sort (cycle.begin(), cycle.end());
    cycle.erase (std::unique (cycle.begin(), cycle.end()), cycle.end());

    const auto at = std::find (cycle.begin(), cycle.end(), current->beats);
    // A beat count outside the cycle also starts again at the shortest.
    const int next = (at == cycle.end() || at + 1 == cycle.end()) ? cycle.front() : *(at + 1);

    // The published loop may be in use on the audio thread, so the change goes into a copy.
    auto copy = copyLoopData (*current);
    copy->beats = next;

    const auto samples = current->audio.getNumSamples();
    // 16 beats over 352800 samples at 44100 Hz last 8 s, which is 120 BPM. If 16 beats were
    // detected and 8 are next, the speed is 2.00x.
    const auto tempo = samples > 0 ? next * 60.0 * current->sampleRate / samples : 120.0;
    const auto speed = static_cast<double> (std::max (detected, 1)) / std::max (next, 1);

    LogWriter::logMove (LogWriter::formatLogText (
        "Loop length: %d beats (%g bars) = %.2fx speed (it came as %d beats; the file now counts as %.2f BPM)", next,
        next / 4.0, speed, detected, tempo));
    installLoop (std::move (copy), {});
}

void QuorblixProcessor::clearLoop()
{
    LogWriter::logMove ("Loop cleared");
    forgetPendingGrab();
    missingLoopKept = false;

    retireLoopAndSliceMap();

    // Must precede the assignment below, since emptyPile sets lastTrackedPatternId itself.
    emptyPile();

    // The pattern of the cleared loop is still in the player; it must not come back as the first
    // slot of an empty pile.
    lastTrackedPatternId = mainPlayer.getRollGeneration();

    for (const auto* key : loopStateKeys)
        parameters.state.removeProperty (key, nullptr);

    previewOn = false;
    statusText = {};
    bumpChangeCounter();
}

// Reads the published loop, so it has to be called after installLoop; the caller's own pointer has
// been moved away by then.
void QuorblixProcessor::logLoopLoaded (const juce::String& label)
{
    const auto current = getLoop();

    if (current == nullptr)
        return;

    const auto samples = current->audio.getNumSamples();
    LogWriter::writeLogLine (label + ": " + current->name
                             + LogWriter::formatLogText (" (%.2f BPM, %d beats, %.2f s)", getLoopTempo (*current), current->beats,
                                                         samples / std::max (current->sampleRate, 1.0)));
}

void QuorblixProcessor::moveCapturesToTrash (const juce::Array<juce::File>& files)
{
    LogWriter::logMove (LogWriter::formatLogText ("Captures to the Trash: %d", files.size()));

    const auto folder = CapturesFolder::getCapturesFolder();
    const auto isCapture = [&folder] (const juce::File& file)
    { return folder != juce::File() && file.isAChildOf (folder); };

    // Only captures are touched, so only a capture playing now needs a successor: a file of
    // another folder in the list stays where it is and keeps playing.
    const auto current = getLoop();
    const bool currentWasTrashed = current != nullptr && current->filePath.isNotEmpty()
                                   && std::any_of (files.begin(), files.end(), [&] (const juce::File& file)
                                                   { return isCapture (file) && samePath (file, current->filePath); });

    // A capture the trash won't take is deleted outright; one that can't be deleted either stays,
    // and the caller tells the user.
    for (const auto& file : files)
        if (isCapture (file) && ! moveToTrashOrLog (file) && ! file.deleteFile())
            LogWriter::writeLogLine ("Couldn't delete " + file.getFullPathName());

    if (! currentWasTrashed)
    {
        bumpChangeCounter();
        return;
    }

    for (const auto& capture : CapturesFolder::listCaptures())
        if (loadLoopFromFile (capture))
            return;

    clearLoop();
}
