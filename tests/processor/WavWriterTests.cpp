#include "ProcessorTestSupport.h"

#include "processor/WavWriter.h"

#include <algorithm>
#include <csignal>
#include <string>
#include <sys/resource.h>

namespace
{
using WavWriterTest = ProcessorTest;

juce::AudioBuffer<float> makeRamp (int channels, int frames)
{
    juce::AudioBuffer<float> buffer (channels, frames);

    for (int channel = 0; channel < channels; ++channel)
        for (int i = 0; i < frames; ++i)
            buffer.setSample (channel, i, static_cast<float> ((i % 1000) - 500) / 1000.0f * (channel == 0 ? 1.0f : -0.5f));

    return buffer;
}

std::unique_ptr<juce::AudioFormatReader> openReader (const juce::File& file)
{
    auto stream = file.createInputStream();

    if (stream == nullptr)
        return nullptr;

    juce::WavAudioFormat format;
    return std::unique_ptr<juce::AudioFormatReader> (format.createReaderFor (stream.release(), true));
}

juce::File testFolder()
{
    // Inside this test process's own HOME: tests run in parallel processes.
    auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("QuorblixWavWriterTests");
    folder.deleteRecursively();
    folder.createDirectory();
    return folder;
}

TEST_F (WavWriterTest, WritesTwentyFourBitSamplesAndNoMetadata)
{
    const auto file = testFolder().getChildFile ("ramp.wav");
    const auto ramp = makeRamp (2, 12345);
    ASSERT_TRUE (writeWavFile (file, ramp, 44100.0));

    auto reader = openReader (file);
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->bitsPerSample, 24u);
    EXPECT_EQ (reader->lengthInSamples, 12345);
    EXPECT_EQ (reader->sampleRate, 44100.0);
    EXPECT_EQ (reader->metadataValues.size(), 0);

    juce::AudioBuffer<float> back (2, 12345);
    reader->read (&back, 0, 12345, 0, true, true);

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < 12345; ++i)
            ASSERT_NEAR (back.getSample (channel, i), ramp.getSample (channel, i), 1.0e-6) << i;

    // No chunk beyond the format and the samples.
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);

    // Searched in the raw bytes: the samples are binary, not text.
    const auto* begin = static_cast<const char*> (bytes.getData());
    const auto* end = begin + bytes.getSize();

    for (const std::string chunk : { "LIST", "bext", "iXML", "smpl", "cue ", "acid" })
        EXPECT_EQ (std::search (begin, end, chunk.begin(), chunk.end()), end) << chunk;
}

TEST_F (WavWriterTest, AnExistingFileIsReplacedNotAppendedTo)
{
    const auto file = testFolder().getChildFile ("again.wav");
    ASSERT_TRUE (writeWavFile (file, makeRamp (2, 50000), 48000.0));
    const auto longSize = file.getSize();

    ASSERT_TRUE (writeWavFile (file, makeRamp (2, 100), 48000.0));
    EXPECT_LT (file.getSize(), longSize);
    EXPECT_EQ (file.getSize(), longSize - 49900 * 6);
    EXPECT_EQ (openReader (file)->lengthInSamples, 100);
}

TEST_F (WavWriterTest, FailsWithoutLeavingAFileWhenItCannotWrite)
{
    const auto folder = testFolder();
    EXPECT_FALSE (writeWavFile (folder.getChildFile ("missing").getChildFile ("x.wav"), makeRamp (2, 10), 48000.0));
    EXPECT_FALSE (writeWavFile (folder, makeRamp (2, 10), 48000.0));
    EXPECT_FALSE (writeWavFile (folder.getChildFile ("none.wav"), juce::AudioBuffer<float>(), 48000.0));
    EXPECT_FALSE (folder.getChildFile ("none.wav").exists());
    EXPECT_TRUE (folder.isDirectory());
}

// Writes a second of audio with the file size limited to 64 KiB; exits 0 when the write failed
// and left no file behind.
[[noreturn]] void writeIntoALimitedDisk (const juce::File& file)
{
    std::signal (SIGXFSZ, SIG_IGN);
    rlimit limit {};
    limit.rlim_cur = limit.rlim_max = 65536;
    setrlimit (RLIMIT_FSIZE, &limit);
    const bool written = writeWavFile (file, makeRamp (2, 48000), 48000.0);
    std::exit (! written && ! file.exists() ? 0 : 1);
}

TEST_F (WavWriterTest, AFileCutShortByTheDiskIsRemoved)
{
    // The file-size limit stands in for a full disk; it lasts for the process, so it runs in a
    // child of its own.
    const auto file = testFolder().getChildFile ("short.wav");
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_EXIT (writeIntoALimitedDisk (file), testing::ExitedWithCode (0), "");
}
} // namespace
