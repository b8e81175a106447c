#include "ProcessorTestSupport.h"

#include "processor/WavWriter.h"
#include "support/NameHolders.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <string>
#include <sys/resource.h>
#include <thread>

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

TEST_F (WavWriterTest, WhatAlreadyHoldsTheNameIsNeverWrittenOverAndAFreeNameGetsTheNextNumber)
{
    const auto ramp = makeRamp (2, 100);

    for (const auto& holder : makeNameHolders (testFolder()))
    {
        SCOPED_TRACE (holder.what);
        const auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("QuorblixWavWriterTests/into");
        folder.deleteRecursively();
        ASSERT_TRUE (folder.createDirectory());
        const auto taken = folder.getChildFile ("Capture 2027-01-04 23.22.42 120 BPM.wav");
        holder.plant (taken);
        ASSERT_TRUE (holder.isIntact (taken));

        // The name given outright: refused, and nothing of the holder's is touched.
        EXPECT_FALSE (writeWavFile (taken, ramp, 48000.0));
        EXPECT_TRUE (holder.isIntact (taken));

        // A name chosen as free: the next number.
        const auto written = writeWavFileUnderFreeName (folder, "Capture 2027-01-04 23.22.42 120 BPM", ramp, 48000.0);
        EXPECT_EQ (written, folder.getChildFile ("Capture 2027-01-04 23.22.42 120 BPM2.wav"));
        EXPECT_TRUE (holder.isIntact (taken));
        ASSERT_NE (openReader (written), nullptr);
        EXPECT_EQ (openReader (written)->lengthInSamples, 100);
    }

    // A free name is the name itself.
    const auto folder = testFolder();
    EXPECT_EQ (writeWavFileUnderFreeName (folder, "Funk 120 BPM roll 1", ramp, 48000.0), folder.getChildFile ("Funk 120 BPM roll 1.wav"));
    EXPECT_EQ (writeWavFileUnderFreeName (folder.getChildFile ("missing"), "x", ramp, 48000.0), juce::File());
    EXPECT_FALSE (folder.getChildFile ("missing").exists());
}

TEST_F (WavWriterTest, WritersStartingTogetherUnderOneNameEachKeepAFileOfTheirOwn)
{
    // As instances capturing at the same bar line in the same second do; each writes a level of
    // its own, so a file written over by another shows.
    constexpr int writers = 8;
    const auto folder = testFolder();
    std::atomic<int> waiting { writers };
    std::vector<std::thread> threads;
    std::vector<juce::File> written (writers);

    for (int k = 0; k < writers; ++k)
    {
        threads.emplace_back (
            [&, k]
            {
                juce::AudioBuffer<float> level (2, 48000);
                level.clear();

                for (int channel = 0; channel < 2; ++channel)
                    juce::FloatVectorOperations::fill (level.getWritePointer (channel), static_cast<float> (k + 1) / 16.0f, 48000);

                waiting.fetch_sub (1);

                while (waiting.load() > 0)
                    std::this_thread::yield();

                written[static_cast<size_t> (k)] = writeWavFileUnderFreeName (folder, "Capture 2027-01-04 23.22.42 120 BPM", level, 48000.0);
            });
    }

    for (auto& thread : threads)
        thread.join();

    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), writers);

    for (int k = 0; k < writers; ++k)
    {
        SCOPED_TRACE (k);
        auto reader = openReader (written[static_cast<size_t> (k)]);
        ASSERT_NE (reader, nullptr);
        ASSERT_EQ (reader->lengthInSamples, 48000);
        juce::AudioBuffer<float> back (2, 48000);
        reader->read (&back, 0, 48000, 0, true, true);
        const auto range = back.findMinMax (0, 0, 48000);
        EXPECT_NEAR (range.getStart(), static_cast<float> (k + 1) / 16.0f, 1.0e-6f);
        EXPECT_NEAR (range.getEnd(), static_cast<float> (k + 1) / 16.0f, 1.0e-6f);
    }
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
