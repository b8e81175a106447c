#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

// The system's one WAV writer (renders and captures): 24-bit integer PCM through the toolkit's WAV
// format, no metadata, written into a new file through a buffered file stream. The file is
// reported written only when the whole of it, header included, is on disk; a file that could not
// be completed is removed. Message thread (it allocates and does file I/O).
class WavFileWriter
{
public:
    static constexpr int bitsPerSample = 24;
    static constexpr int streamBufferBytes = 16384;

    WavFileWriter() = default;
    ~WavFileWriter(); // a file opened and not finished is removed

    // Replaces any existing file with a new, empty one and starts it. False when the file can't
    // be made or the writer can't be created for these channels and rate.
    bool open (const juce::File& target, int numChannels, double sampleRate);

    // Appends numSamples of every channel from startSample on. False once anything has failed.
    bool write (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples);

    // Completes the header, closes the file and reads the header back. False, with the file
    // removed, when anything failed or the file on disk is not the whole file.
    bool finish();

private:
    bool isCompleteOnDisk() const;
    void discard();

    juce::File file;
    std::unique_ptr<juce::AudioFormatWriter> writer;
    int channels = 0;
    double rate = 0.0;
    juce::int64 framesWritten = 0;
    bool failed = false;

    JUCE_DECLARE_NON_COPYABLE (WavFileWriter)
};

// Writes every channel and sample of the buffer as a new WAV file at the given rate; true only
// when the whole file was written.
bool writeWavFile (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate);
