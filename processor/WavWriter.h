#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

// The system's one WAV writer (renders and captures): 24-bit integer PCM through the toolkit's WAV
// format, no metadata, written into a new file through a buffered file stream. The file is
// reported written only when the whole of it, header included, is on disk; a file that could not
// be completed is removed. It writes only into a file it has just created itself: whatever already
// holds the name (another instance's capture of the same second, say) is never replaced, appended
// to or removed. Never on the audio thread (it allocates and does file I/O); writers share
// nothing, so instances on different threads or in different processes may write side by side.
class WavFileWriter
{
public:
    static constexpr int bitsPerSample = 24;
    static constexpr int streamBufferBytes = 16384;

    WavFileWriter() = default;
    ~WavFileWriter(); // a file opened and not finished is removed

    // Creates the file and starts it. False when anything already has that name (it is left as
    // it is), when the file can't be made, or when the writer can't be created for these
    // channels and rate.
    bool open (const juce::File& target, int numChannels, double sampleRate);

    // Creates and starts a new file in the folder named stem + ".wav", or, when that name is
    // taken, the toolkit's numbered name (without brackets) that nothing holds. getFile() tells
    // the name it got.
    bool openUnderFreeName (const juce::File& folder, const juce::String& stem, int numChannels, double sampleRate);

    // Appends numSamples of every channel from startSample on. False once anything has failed.
    bool write (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples);

    // Completes the header, closes the file and reads the header back. False, with the file
    // removed, when anything failed or the file on disk is not the whole file.
    bool finish();

    // The file being written, once open succeeded.
    const juce::File& getFile() const noexcept { return file; }

private:
    bool start (const juce::File& created, int numChannels, double sampleRate);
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
// when the whole file was written. A file that already has the name is left alone and the write
// fails.
bool writeWavFile (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate);

// Writes the buffer as a new WAV file in the folder under stem + ".wav", numbered when taken
// (WavFileWriter::openUnderFreeName). Returns the file written, or an empty File.
juce::File writeWavFileUnderFreeName (const juce::File& folder, const juce::String& stem, const juce::AudioBuffer<float>& buffer,
                                      double sampleRate);
