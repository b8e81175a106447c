/*
 * Streams float audio into a newly created 24-bit WAV file and reports success only after reading
 * the result back from disk. Both ways of opening end in start, which attaches a toolkit writer;
 * write then appends blocks, and finish closes the file and checks it against the channels, rate
 * and frame count remembered on the way. While writer is set the file counts as unfinished, and
 * dropping the object deletes it; finish clears writer, so a completed file stays. The failed flag
 * holds until the next successful start, so one bad block costs the whole file.
 */
#include "processor/WavWriter.h"

#include "processor/FreeFile.h"

namespace
{
constexpr int riffHeaderBytes = 8;      // chunk name and 32-bit size
constexpr int rf64SizeOffsetBytes = 20; // "RF64", size, "WAVE", "ds64", size, then the 64-bit RIFF size
} // namespace

WavFileWriter::~WavFileWriter()
{
    if (writer != nullptr)
        discard();
}

bool WavFileWriter::open (const juce::File& target, int numChannels, double sampleRate)
{
    // An unfinished earlier file is deleted here, while a finished one stays because finish has
    // already cleared writer.
    discard();
    file = juce::File();

    // Checked before anything is created, so a bad argument leaves no empty file behind.
    if (numChannels <= 0 || sampleRate <= 0.0 || target == juce::File())
        return false;

    if (FreeFile::createNew (target) != FreeFile::Outcome::created)
        return false;

    return start (target, numChannels, sampleRate);
}

bool WavFileWriter::openUnderFreeName (const juce::File& folder, const juce::String& stem, int numChannels, double sampleRate)
{
    discard();
    file = juce::File();

    if (numChannels <= 0 || sampleRate <= 0.0)
        return false;

    const auto created = FreeFile::createNumbered (folder, stem, ".wav", false);
    return created != juce::File() && start (created, numChannels, sampleRate);
}

bool WavFileWriter::start (const juce::File& created, int numChannels, double sampleRate)
{
    file = created;
    channels = numChannels;
    rate = sampleRate;
    framesWritten = 0;
    // Stays true until a writer exists, so write refuses after any early return below.
    failed = true;

    auto stream = std::make_unique<juce::FileOutputStream> (file, streamBufferBytes);

    // The stream opens the file just created; one that isn't empty any more is someone else's.
    if (stream->openedOk() && stream->getPosition() != 0)
    {
        // Returns without deleting, unlike the failures below, and forgets the path so that
        // getFile doesn't name it.
        file = juce::File();
        return false;
    }

    if (! stream->openedOk())
    {
        stream.reset();
        file.deleteFile();
        return false;
    }

    juce::WavAudioFormat format;
    writer.reset (format.createWriterFor (stream.get(), sampleRate, static_cast<unsigned int> (numChannels), bitsPerSample, {}, 0));

    if (writer == nullptr)
    {
        // The toolkit leaves the stream to its caller when it makes no writer, so it is closed
        // here before the file is deleted.
        stream.reset();
        file.deleteFile();
        return false;
    }

    stream.release(); // the writer owns it now
    failed = false;
    return true;
}

bool WavFileWriter::write (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    if (failed || writer == nullptr || buffer.getNumChannels() != channels)
    {
        // A channel mismatch sets the flag too, so finish deletes the file even if later blocks
        // would fit.
        failed = true;
        return false;
    }

    if (numSamples <= 0)
        return true;

    if (! writer->writeFromAudioSampleBuffer (buffer, startSample, numSamples))
    {
        failed = true;
        return false;
    }

    framesWritten += numSamples;
    return true;
}

bool WavFileWriter::finish()
{
    if (writer == nullptr)
        return false;

    // Deleting the writer writes the final header and flushes and closes the stream.
    writer.reset();

    if (failed || ! isCompleteOnDisk())
    {
        file.deleteFile();
        return false;
    }

    return true;
}

bool WavFileWriter::isCompleteOnDisk() const
{
    // The toolkit's reader can't be given a missing stream: the file may have gone meanwhile.
    auto stream = file.createInputStream();

    if (stream == nullptr)
        return false;

    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (stream.release(), true));

    if (reader == nullptr || static_cast<int> (reader->numChannels) != channels || reader->bitsPerSample != bitsPerSample
        || reader->lengthInSamples != framesWritten || ! juce::approximatelyEqual (reader->sampleRate, rate))
        return false;

    reader.reset();

    // The header's own size must cover the file exactly: a short write at the end leaves less.
    juce::FileInputStream input (file);

    if (! input.openedOk())
        return false;

    char chunk[4] = {};

    if (input.read (chunk, 4) != 4)
        return false;

    const juce::String chunkName (chunk, 4);
    juce::int64 claimedBytes = 0;

    if (chunkName == "RIFF")
    {
        // The cast keeps sizes from 2 GiB up positive: a stored 0x80000000 would read as
        // -2147483648, but gives 2147483648 + 8 = 2147483656.
        claimedBytes = riffHeaderBytes + static_cast<juce::uint32> (input.readInt());
    }
    else if (chunkName == "RF64")
    {
        // RF64 keeps its real size in the ds64 chunk, because the 32-bit field after the name
        // can't hold it.
        input.setPosition (rf64SizeOffsetBytes);
        claimedBytes = riffHeaderBytes + input.readInt64();
    }
    else
    {
        return false;
    }

    return claimedBytes == file.getSize();
}

void WavFileWriter::discard()
{
    if (writer != nullptr)
    {
        writer.reset();
        file.deleteFile();
    }

    failed = true;
}

bool writeWavFile (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate)
{
    WavFileWriter writer;
    // Stops at the first failure; when write fails, the destructor removes the partial file.
    return writer.open (file, buffer.getNumChannels(), sampleRate) && writer.write (buffer, 0, buffer.getNumSamples())
           && writer.finish();
}

juce::File writeWavFileUnderFreeName (const juce::File& folder, const juce::String& stem, const juce::AudioBuffer<float>& buffer,
                                      double sampleRate)
{
    WavFileWriter writer;

    if (writer.openUnderFreeName (folder, stem, buffer.getNumChannels(), sampleRate) && writer.write (buffer, 0, buffer.getNumSamples())
        && writer.finish())
        return writer.getFile();

    return {};
}
