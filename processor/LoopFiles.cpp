#include "processor/LoopFiles.h"

#include "engine/HitDetection.h"
#include "engine/LoopLength.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>
#include <vector>

namespace LoopFiles
{
namespace
{
constexpr const char* capturesFolderName = "QUORBLIX Captures";

bool isUncompressed (const juce::AudioFormatReader& reader)
{
    const auto format = reader.getFormatName();
    return format == juce::WavAudioFormat().getFormatName() || format == juce::AiffAudioFormat().getFormatName();
}

// Uncompressed readers can't hold more frames than the file has bytes for; a header that claims
// more is believed only as far as the data goes.
juce::int64 getReadableLength (const juce::AudioFormatReader& reader, juce::int64 fileBytes)
{
    const auto claimed = reader.lengthInSamples;

    if (! isUncompressed (reader))
        return claimed;

    const auto bytesPerFrame = static_cast<juce::int64> (reader.numChannels) * std::max (1, static_cast<int> (reader.bitsPerSample) / 8);
    return std::min (claimed, fileBytes / std::max<juce::int64> (1, bytesPerFrame));
}

// The toolkit's WAV and AIFF readers copy frames through a small fixed buffer and decode only
// whole bytes of 8 to 32 bits: a frame wider than that buffer is read 0 frames at a time for ever,
// and any other sample size is left undecoded. The channel limit keeps every reader's frame
// within reach, with room to spare over the two channels a loop uses.
bool hasReadableFrames (const juce::AudioFormatReader& reader)
{
    if (reader.numChannels < 1 || reader.numChannels > static_cast<unsigned int> (mostFileChannels))
        return false;

    if (! isUncompressed (reader))
        return true;

    const auto bits = reader.bitsPerSample;
    return bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// A broken float file can hold NaN or infinite samples; they would poison the analysis and the
// audio path, so they read as silence.
void replaceNonFiniteSamples (juce::AudioBuffer<float>& audio)
{
    for (int channel = 0; channel < audio.getNumChannels(); ++channel)
    {
        auto* samples = audio.getWritePointer (channel);

        for (int i = 0; i < audio.getNumSamples(); ++i)
            if (! std::isfinite (samples[i]))
                samples[i] = 0.0f;
    }
}

juce::String relativeParentPath (const juce::File& folder, const juce::File& file)
{
    const auto parent = file.getParentDirectory();

    if (parent == folder)
        return {};

    return parent.getRelativePathFrom (folder);
}

// The identity of a folder after resolving links, so a link back up the tree is seen as a folder
// already walked. Empty when the system can't resolve it.
std::string resolvedFolderPath (const juce::File& folder)
{
    std::error_code error;
    const auto resolved = std::filesystem::canonical (std::filesystem::u8path (folder.getFullPathName().toStdString()), error);
    return error ? std::string() : resolved.u8string();
}
} // namespace

bool isRegularFile (const juce::File& file)
{
    std::error_code error;
    return std::filesystem::is_regular_file (std::filesystem::u8path (file.getFullPathName().toStdString()), error);
}

bool isListedSound (const juce::File& file)
{
    return isSoundFile (file) && ! file.getFileName().startsWithChar ('.') && isRegularFile (file);
}

bool isSoundFile (const juce::File& file)
{
    for (const auto* extension : soundFileExtensions)
        if (file.hasFileExtension (extension))
            return true;

    return false;
}

juce::String getChooserPatterns()
{
    juce::StringArray patterns;

    for (const auto* extension : soundFileExtensions)
        patterns.add (juce::String ("*.") + extension);

    return patterns.joinIntoString (";");
}

LoopData::Ptr loadLoopFile (const juce::File& file, juce::String& error)
{
    const auto fileName = file.getFileName();
    const juce::String cantOpen = "Can't open " + fileName;

    // Opening a FIFO or a device would block until something writes to it, for ever.
    if (! isRegularFile (file))
    {
        error = cantOpen;
        return {};
    }

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    // The manager takes the first format that claims the extension and gives a reader for it.
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

    if (reader == nullptr || reader->input == nullptr)
    {
        error = cantOpen;
        return {};
    }

    const auto rate = reader->sampleRate;
    const auto length = getReadableLength (*reader, reader->input->getTotalLength());

    if (! (rate > 0.0) || length <= 0)
    {
        error = fileName + " is empty";
        return {};
    }

    if (! (rate >= lowestSampleRateHz && rate <= highestSampleRateHz) || ! hasReadableFrames (*reader))
    {
        error = cantOpen;
        return {};
    }

    auto loop = std::make_shared<LoopData>();
    loop->filePath = file.getFullPathName();
    loop->name = file.getFileNameWithoutExtension();
    loop->kindText = file.getParentDirectory().getFileName() == capturesFolderName ? "Captured" : "Your loop";
    loop->sampleRate = rate;

    // 64-bit until the minute's cap brings the count into range.
    const int channels = juce::jlimit (1, 2, static_cast<int> (reader->numChannels));
    const auto maxSamples = static_cast<juce::int64> (rate * maxLoadSeconds);
    const int n = static_cast<int> (std::min (length, maxSamples));

    loop->audio.setSize (channels, n);
    loop->audio.clear(); // a reader that can't decode some frames leaves them silent, not undefined
    reader->read (&loop->audio, 0, n, 0, true, channels == 2);
    replaceNonFiniteSamples (loop->audio);

    if (n < static_cast<int> (rate * shortestLoopSeconds))
    {
        error = fileName + " is too short";
        return {};
    }

    bool silent = true;

    for (int channel = 0; channel < channels; ++channel)
        silent = silent && loop->audio.getMagnitude (channel, 0, n) < silenceLevel;

    if (silent)
    {
        error = fileName + " is silent";
        return {};
    }

    buildOverview (*loop, LoopData::overviewPoints);
    updateHits (*loop);
    updateHitKinds (*loop);
    estimateBeats (*loop);
    resetLoopRegion (*loop);
    return loop;
}

juce::Array<juce::File> scanLoopFolder (const juce::File& folder)
{
    juce::Array<juce::File> sounds;

    if (! folder.isDirectory())
        return sounds;

    // Depth first, each folder entered where the walk meets it; folders reached again through a
    // link are not walked twice.
    std::set<std::string> walkedFolders { resolvedFolderPath (folder) };
    std::vector<juce::RangedDirectoryIterator> openFolders;
    openFolders.emplace_back (folder, false, "*", juce::File::findFilesAndDirectories);
    int visited = 0;

    while (! openFolders.empty() && sounds.size() < maxScannedSounds && visited < maxScannedEntries)
    {
        auto& current = openFolders.back();

        if (current == juce::RangedDirectoryIterator())
        {
            openFolders.pop_back();
            continue;
        }

        const auto entry = *current;
        ++current;
        ++visited;

        if (entry.isDirectory())
        {
            const auto identity = resolvedFolderPath (entry.getFile());

            if (! identity.empty() && walkedFolders.insert (identity).second)
                openFolders.emplace_back (entry.getFile(), false, "*", juce::File::findFilesAndDirectories);
        }
        else if (isListedSound (entry.getFile()))
        {
            sounds.add (entry.getFile());
        }
    }

    std::stable_sort (sounds.begin(), sounds.end(),
                      [&folder] (const juce::File& a, const juce::File& b)
                      { return compareScannedFiles (folder, a, b) < 0; });
    return sounds;
}

juce::Array<juce::File> listFolderSounds (const juce::File& file)
{
    juce::Array<juce::File> sounds;

    for (const auto& entry : juce::RangedDirectoryIterator (file.getParentDirectory(), false, "*", juce::File::findFiles))
        if (isListedSound (entry.getFile()))
            sounds.add (entry.getFile());

    std::stable_sort (sounds.begin(), sounds.end(),
                      [] (const juce::File& a, const juce::File& b)
                      { return compareFileNames (a, b) < 0; });
    return sounds;
}

int compareFileNames (const juce::File& a, const juce::File& b)
{
    return a.getFileName().compareNatural (b.getFileName(), false);
}

int compareScannedFiles (const juce::File& folder, const juce::File& a, const juce::File& b)
{
    const auto byFolder = relativeParentPath (folder, a).compareNatural (relativeParentPath (folder, b), false);
    return byFolder != 0 ? byFolder : compareFileNames (a, b);
}

int getLoopKindRank (const juce::File& file)
{
    const auto name = file.getFileName().toLowerCase();

    if (name.startsWith ("breakbeat drums"))
        return -1;

    if (name.contains ("drum") || name.contains ("break"))
        return 0;

    return 1;
}

int compareLoopNames (const juce::File& a, const juce::File& b)
{
    const auto byRank = getLoopKindRank (a) - getLoopKindRank (b);
    return byRank != 0 ? byRank : compareFileNames (a, b);
}

bool compareStarterLoops (const juce::File& a, const juce::File& b)
{
    return compareLoopNames (a, b) < 0;
}

juce::String removeTempoTag (const juce::String& name)
{
    const auto p = name.toLowerCase().indexOf ("bpm");

    if (p <= 0)
        return name.trim();

    // The tag is the number and separators in front of "bpm": "96bpm", "96 BPM", "120 - bpm".
    const auto isTagCharacter = [] (juce::juce_wchar c)
    { return (c >= '0' && c <= '9') || c == ' ' || c == '-' || c == '.' || c == '_'; };

    int a = p;

    while (a > 0 && isTagCharacter (name[a - 1]))
        --a;

    return (name.substring (0, a) + name.substring (p + 3)).trim();
}
} // namespace LoopFiles
