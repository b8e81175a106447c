#pragma once

#include "ProcessorTestSupport.h"

#include "processor/Platform.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>

// A platform whose all-users data folder lies in the test's HOME (the real one is /opt), and whose
// trash can be told to refuse. Everything else is the system's.
class TestPlatform : public Platform
{
public:
    juce::File getCommonDataFolder() const override
    {
        return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Common Data");
    }

    bool moveToTrash (const juce::File& file) const override
    {
        trashAsked.add (file);
        return ! refuseTrash && Platform::moveToTrash (file);
    }

    bool refuseTrash = false;
    mutable juce::Array<juce::File> trashAsked;
};

// Sample value of one channel at one index.
using SampleFunction = std::function<float (int channel, int index)>;

// A burst every quarter second on every channel, decaying noise over silence: enough for hits.
inline float burstSample (int channel, int index, double rate)
{
    const int period = static_cast<int> (rate / 4.0);
    const int phase = index % period;
    const auto noise = static_cast<float> (((index * 1103515245u + 12345u + static_cast<unsigned> (channel) * 7919u) >> 16) & 0x7FFF) / 16384.0f - 1.0f;
    return 0.6f * noise * std::exp (-phase / (0.01f * static_cast<float> (rate)));
}

inline SampleFunction constantSamples (float value)
{
    return [value] (int, int)
    { return value; };
}

inline SampleFunction burstSamples (double rate)
{
    return [rate] (int channel, int index)
    { return burstSample (channel, index, rate); };
}

// Writes a sound file with the toolkit's writer for its extension (wav, aif/aiff, flac, ogg).
inline bool writeSoundFile (const juce::File& file, int channels, double rate, int samples, const SampleFunction& value,
                            int bits = 16)
{
    std::unique_ptr<juce::AudioFormat> format;

    if (file.hasFileExtension ("wav"))
        format = std::make_unique<juce::WavAudioFormat>();
    else if (file.hasFileExtension ("aif;aiff"))
        format = std::make_unique<juce::AiffAudioFormat>();
    else if (file.hasFileExtension ("flac"))
        format = std::make_unique<juce::FlacAudioFormat>();
    else if (file.hasFileExtension ("ogg"))
        format = std::make_unique<juce::OggVorbisAudioFormat>();
    else
        return false;

    file.getParentDirectory().createDirectory();
    file.deleteFile();
    auto stream = file.createOutputStream();

    if (stream == nullptr)
        return false;

    constexpr int oggQualityIndex = 6;
    std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (
        stream.get(), rate, static_cast<unsigned int> (channels), bits, {}, file.hasFileExtension ("ogg") ? oggQualityIndex : 0));

    if (writer == nullptr)
        return false;

    stream.release(); // the writer owns it now

    juce::AudioBuffer<float> buffer (channels, samples);

    for (int channel = 0; channel < channels; ++channel)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (channel, i, value (channel, i));

    return writer->writeFromAudioSampleBuffer (buffer, 0, samples);
}

inline bool writeBurstFile (const juce::File& file, double seconds, double rate = 44100.0, int channels = 2)
{
    return writeSoundFile (file, channels, rate, static_cast<int> (seconds * rate), burstSamples (rate));
}

inline juce::File getHomeFolder()
{
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory);
}

// Processor tests that work with files: the folders they use start empty, and the platform's
// all-users folder is the test's own.
class LoopFileTest : public ProcessorTest
{
protected:
    LoopFileTest()
    {
        for (const auto* name : { "Music", "Loops", "Common Data", ".local/share/Trash" })
            getHomeFolder().getChildFile (name).deleteRecursively();

        loops.createDirectory();
    }

    juce::File starterFolder() const
    {
        return platform.getCommonDataFolder().getChildFile ("Pelmarine/QUORBLIX/Starter Loops");
    }

    TestPlatform platform;
    Platform::ScopedStandIn standIn { platform };
    const juce::File loops = getHomeFolder().getChildFile ("Loops");
};
