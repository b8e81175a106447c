/*
 * Checks how sound files become loops and how folders are searched for them. Most tests write a
 * real file into the emptied loops folder, sometimes change its bytes, load it with loadLoopFile,
 * and check either the loop or the reason given in the error string. Others compare folder scans,
 * sort orders and names, or the last folder kept in the settings file. The tests that could block
 * on a FIFO or a forged header run under a Watchdog.
 */
#include "LoopFileFixtures.h"
#include "support/Watchdog.h"

#include "processor/CapturesFolder.h"
#include "processor/LoopFiles.h"
#include "processor/SettingsFile.h"

#include <sys/stat.h>
#include <unistd.h>

namespace
{
using LoopFilesTest = LoopFileTest;

// For files that must be refused. The null result is checked here, so callers compare just the
// message.
juce::String loadError (const juce::File& file)
{
    juce::String error;
    EXPECT_EQ (LoopFiles::loadLoopFile (file, error), nullptr) << file.getFileName();
    return error;
}

// Keeps the order of the list, since the scan tests check order as well as content.
juce::StringArray relativePaths (const juce::Array<juce::File>& files, const juce::File& folder)
{
    juce::StringArray paths;

    for (const auto& file : files)
        paths.add (file.getRelativePathFrom (folder));

    return paths;
}

// The offset of a RIFF (or AIFF) chunk's identifier in a file's bytes, or -1.
int findChunk (const juce::MemoryBlock& bytes, const char* id)
{
    const auto* data = static_cast<const char*> (bytes.getData());

    // The first 12 bytes are the container's identifier, its size and its form type, so no chunk
    // starts before them. The bound leaves room for a chunk's own 8-byte header. The search goes
    // byte by byte and takes the first match.
    for (size_t i = 12; i + 8 <= bytes.getSize(); ++i)
        if (std::memcmp (data + i, id, 4) == 0)
            return static_cast<int> (i);

    return -1;
}

void patchLittleEndian32 (juce::MemoryBlock& bytes, int offset, juce::uint32 value)
{
    // The lowest byte goes first. 4000000 is 0x003D0900 and is stored as 00 09 3D 00.
    for (int k = 0; k < 4; ++k)
        bytes[static_cast<size_t> (offset + k)] = static_cast<char> ((value >> (8 * k)) & 0xFF);
}

// WAV stores its numbers low byte first and AIFF high byte first. 12034 is 0x2F02, so it becomes
// 02 2F in a WAV and 2F 02 in an AIFF.
void patch16 (juce::MemoryBlock& bytes, int offset, int value, bool bigEndian)
{
    const auto high = static_cast<char> ((value >> 8) & 0xFF);
    const auto low = static_cast<char> (value & 0xFF);
    bytes[static_cast<size_t> (offset)] = bigEndian ? high : low;
    bytes[static_cast<size_t> (offset + 1)] = bigEndian ? low : high;
}

// The values are multiples of 1/128 between -100/128 and 99/128, which 16 bits hold exactly. At
// index 1037 channel 0 gives -63/128 and channel 1 gives -26/128, so the two can't be mistaken for
// each other.
float rampSample (int channel, int index)
{
    // Channel c rises by (c + 1) steps per sample and wraps, so a swapped or missing channel shows.
    return static_cast<float> (((index * (channel + 1)) % 200) - 100) / 128.0f;
}

TEST_F (LoopFilesTest, SoundFilesLoadWithTheirChannelsLengthAndSamples)
{
    // The channels written and the channels expected differ in one case: of a six-channel file the
    // first two are kept.
    struct Case
    {
        const char* name;
        int channels;
        double rate;
        int samples;
        int bits;
        int expectedChannels;
        bool lossless;
    };

    const Case cases[] = {
        { "Stereo.wav", 2, 44100.0, 44100, 16, 2, true },
        { "Mono.wav", 1, 48000.0, 24000, 24, 1, true },
        { "Float.wav", 2, 96000.0, 48000, 32, 2, true },
        { "Six channels.wav", 6, 44100.0, 22050, 16, 2, true },
        { "Stereo.aiff", 2, 44100.0, 30000, 16, 2, true },
        { "Mono.aif", 1, 22050.0, 11025, 24, 1, true },
        { "Stereo.flac", 2, 44100.0, 44100, 16, 2, true },
        { "Mono.flac", 1, 48000.0, 30000, 24, 1, true },
        { "Stereo.ogg", 2, 44100.0, 44100, 16, 2, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = loops.getChildFile (c.name);
        ASSERT_TRUE (writeSoundFile (file, c.channels, c.rate, c.samples, rampSample, c.bits));

        // A successful load must leave the caller's string alone, which the marker text makes
        // visible.
        juce::String error = "untouched";
        const auto loop = LoopFiles::loadLoopFile (file, error);
        ASSERT_NE (loop, nullptr) << error;
        EXPECT_EQ (error, "untouched");

        EXPECT_EQ (loop->audio.getNumChannels(), c.expectedChannels);
        EXPECT_EQ (loop->audio.getNumSamples(), c.samples);
        EXPECT_EQ (loop->sampleRate, c.rate);
        EXPECT_EQ (loop->name, file.getFileNameWithoutExtension());
        EXPECT_EQ (loop->kindText, "Your loop");
        EXPECT_EQ (loop->filePath, file.getFullPathName());
        // A file of the user's own has no place among the starter loops, hence -1.
        EXPECT_EQ (loop->starterIndex, -1);
        EXPECT_EQ (loop->overview.size(), static_cast<size_t> (LoopData::overviewPoints));
        ASSERT_FALSE (loop->hits.empty());
        EXPECT_EQ (loop->hits.front(), 0);
        EXPECT_EQ (loop->hitKinds.size(), loop->hits.size());
        ASSERT_NE (loop->wholeFile, nullptr);
        EXPECT_EQ (loop->wholeFile->getNumSamples(), c.samples);
        // A fresh load selects the whole file as its region, with the end one past the last
        // sample.
        EXPECT_EQ (loop->regionStart, 0);
        EXPECT_EQ (loop->regionEnd, c.samples);

        // The first two channels, in their order (a lossy file only keeps its shape).
        if (! c.lossless)
            continue;

        // Spot checks every 37 samples, with a tolerance of one 16-bit step. The ramp differs by
        // channel, so swapped channels would fail here.
        for (int channel = 0; channel < c.expectedChannels; ++channel)
            for (int i = 1000; i < 1400; i += 37)
                ASSERT_NEAR (loop->audio.getSample (channel, i), rampSample (channel, i), 1.0f / 32768.0f + 1.0e-6f) << channel << " " << i;
    }
}

TEST_F (LoopFilesTest, AtMostTheFirstMinuteIsRead)
{
    // 90 s at 11025 Hz: 992,250 frames, of which 661,500 are kept.
    const auto file = loops.getChildFile ("Long.wav");
    // The limit is in seconds, so the frames kept depend on the file's own rate: 60 times 11025.
    // The low rate also keeps the file small.
    ASSERT_TRUE (writeBurstFile (file, 90.0, 11025.0));

    juce::String error;
    const auto loop = LoopFiles::loadLoopFile (file, error);
    ASSERT_NE (loop, nullptr) << error;
    EXPECT_EQ (loop->audio.getNumChannels(), 2);
    EXPECT_EQ (loop->audio.getNumSamples(), 661500);
}

TEST_F (LoopFilesTest, TheMp3ReaderIsRegistered)
{
    // No encoder is at hand to make a real MP3 here; the reader is the toolkit's own, registered
    // with the basic formats, and a file it can't decode is refused rather than read as noise.
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    ASSERT_NE (formats.findFormatForFileExtension ("mp3"), nullptr);

    const auto file = loops.getChildFile ("Noise.mp3");
    juce::MemoryBlock junk;

    // 4096 times 8 bytes give 32 KiB of plain text, more than an empty or tiny file that could be
    // refused for its size alone.
    for (int i = 0; i < 4096; ++i)
        junk.append ("QUORBLIX", 8);

    ASSERT_TRUE (file.replaceWithData (junk.getData(), junk.getSize()));
    juce::String error;
    EXPECT_EQ (LoopFiles::loadLoopFile (file, error), nullptr);
    EXPECT_EQ (error, "Can't open Noise.mp3");
}

TEST_F (LoopFilesTest, FilesThatGiveNoLoopSayWhy)
{
    // 0.09 s at 44.1 kHz is 3969 samples, below the 4410 of a tenth of a second.
    ASSERT_TRUE (writeBurstFile (loops.getChildFile ("Short.wav"), 0.09));
    ASSERT_TRUE (writeSoundFile (loops.getChildFile ("Silent.wav"), 2, 44100.0, 44100, constantSamples (0.0f)));
    // This file is also short and silent, yet the message must be "is empty": the check for no
    // samples comes before the other two.
    ASSERT_TRUE (writeSoundFile (loops.getChildFile ("Header only.wav"), 2, 44100.0, 0, constantSamples (0.0f)));
    // Not zero, but far below one 16-bit step of about 0.00003, so 32 bits are needed to store it
    // at all. It shows that silence is judged by a threshold and not by exact zeros.
    ASSERT_TRUE (writeSoundFile (loops.getChildFile ("Whisper.wav"), 1, 44100.0, 44100, constantSamples (5.0e-7f), 32));
    ASSERT_TRUE (writeSoundFile (loops.getChildFile ("Silent.flac"), 1, 44100.0, 44100, constantSamples (0.0f)));
    ASSERT_TRUE (loops.getChildFile ("Loop.m4a").replaceWithText ("ftypM4A "));
    ASSERT_TRUE (loops.getChildFile ("Zero.wav").create());
    ASSERT_TRUE (loops.getChildFile ("Text.wav").replaceWithText ("not a sound at all, just words"));
    // A folder may carry a sound file's extension. The name alone must not get it opened.
    ASSERT_TRUE (loops.getChildFile ("Folder.wav").createDirectory());

    const struct
    {
        const char* file;
        const char* error;
    } cases[] = {
        { "Loop.m4a", "Can't open Loop.m4a" },
        { "Zero.wav", "Can't open Zero.wav" },
        { "Text.wav", "Can't open Text.wav" },
        { "Folder.wav", "Can't open Folder.wav" },
        { "Missing.wav", "Can't open Missing.wav" },
        { "Header only.wav", "Header only.wav is empty" },
        { "Short.wav", "Short.wav is too short" },
        { "Silent.wav", "Silent.wav is silent" },
        { "Whisper.wav", "Whisper.wav is silent" },
        { "Silent.flac", "Silent.flac is silent" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        EXPECT_EQ (loadError (loops.getChildFile (c.file)), c.error);
    }

    // A tenth of a second exactly is long enough.
    ASSERT_TRUE (writeBurstFile (loops.getChildFile ("Tenth.wav"), 0.1));
    juce::String error;
    EXPECT_NE (LoopFiles::loadLoopFile (loops.getChildFile ("Tenth.wav"), error), nullptr) << error;
}

TEST_F (LoopFilesTest, AbsurdHeadersAreRefusedOrBelievedOnlyAsFarAsTheData)
{
    const auto source = loops.getChildFile ("Source.wav");
    // Long enough to be a loop at any accepted rate: over a tenth of a second at 768 kHz.
    const int frames = 80000;
    ASSERT_TRUE (writeSoundFile (source, 2, 44100.0, frames, burstSamples (44100.0)));

    juce::MemoryBlock original;
    ASSERT_TRUE (source.loadFileAsData (original));
    // The fields to patch are found by searching the written file, since a writer may put other
    // chunks before them.
    const int fmt = findChunk (original, "fmt ");
    const int data = findChunk (original, "data");
    ASSERT_GT (fmt, 0);
    ASSERT_GT (data, 0);

    // In the "fmt " chunk the rate follows 8 bytes of chunk header, 2 of format and 2 of channels,
    // hence + 12. In "data" the length follows the 4-byte identifier. The accepted rates run from
    // 8000 to 768000 with both ends included. At 768000 the 80000 frames last 0.104 s, just over
    // the minimum.
    const struct
    {
        const char* name;
        int offset;
        juce::uint32 value;
        const char* error; // nullptr: loads
    } cases[] = {
        { "Rate 4 MHz.wav", fmt + 12, 4000000u, "Can't open Rate 4 MHz.wav" },
        { "Rate 7999.wav", fmt + 12, 7999u, "Can't open Rate 7999.wav" },
        { "Rate 1.wav", fmt + 12, 1u, "Can't open Rate 1.wav" },
        { "Rate 8000.wav", fmt + 12, 8000u, nullptr },
        { "Rate 768000.wav", fmt + 12, 768000u, nullptr },
        { "Length 2 GB.wav", data + 4, 0x7FFFFFF0u, nullptr },
        { "Length 4 GB.wav", data + 4, 0xFFFFFFF0u, nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto bytes = original;
        patchLittleEndian32 (bytes, c.offset, c.value);
        const auto file = loops.getChildFile (c.name);
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));

        juce::String error;
        const auto loop = LoopFiles::loadLoopFile (file, error);

        if (c.error != nullptr)
        {
            EXPECT_EQ (loop, nullptr);
            EXPECT_EQ (error, c.error);
            continue;
        }

        ASSERT_NE (loop, nullptr) << error;

        // A length beyond the data is believed only as far as the file's bytes go (the header's
        // few bytes may add a handful of silent frames).
        const auto headerFrames = data / 4 + 2;
        EXPECT_GE (loop->audio.getNumSamples(), frames);
        EXPECT_LE (loop->audio.getNumSamples(), frames + headerFrames);
    }
}

TEST_F (LoopFilesTest, HeadersClaimingFramesTheReaderCantTakeAreRefusedBeforeAnySampleIsRead)
{
    // A real stereo file of 4 s (enough for a loop even read as 64 channels) with a few header
    // bytes changed. The toolkit's WAV and AIFF readers copy through a fixed buffer: a frame
    // wider than it was read 0 frames at a time, for ever.
    const auto wav = loops.getChildFile ("Source.wav");
    const auto aiff = loops.getChildFile ("Source.aiff");
    // Four seconds are 705,600 bytes of samples. Read as 64 channels of 16 bits, a frame takes 128
    // bytes, which leaves 5512 frames and so stays above the 4410 a loop needs.
    ASSERT_TRUE (writeSoundFile (wav, 2, 44100.0, 4 * 44100, burstSamples (44100.0)));
    ASSERT_TRUE (writeSoundFile (aiff, 2, 44100.0, 4 * 44100, burstSamples (44100.0)));

    juce::MemoryBlock wavBytes, aiffBytes;
    ASSERT_TRUE (wav.loadFileAsData (wavBytes));
    ASSERT_TRUE (aiff.loadFileAsData (aiffBytes));
    const int fmt = findChunk (wavBytes, "fmt ");
    const int comm = findChunk (aiffBytes, "COMM");
    ASSERT_GT (fmt, 0);
    ASSERT_GT (comm, 0);

    enum Field
    {
        channels,
        bits
    };

    // The channel count is accepted from 1 to 64, so 0 and 65 sit just outside. Of the bit depths,
    // 7 and 12 are not whole bytes, and 64 is whole but still refused.
    const struct
    {
        Field field;
        int value;
        bool loads;
    } cases[] = {
        { channels, 0, false },
        { channels, 65, false },
        { channels, 12034, false },
        { channels, 65535, false },
        { channels, 1, true },
        { channels, 64, true },
        { bits, 0, false },
        { bits, 7, false },
        { bits, 12, false },
        { bits, 64, false },
        { bits, 8, true },
    };

    for (const bool isAiff : { false, true })
    {
        for (const auto& c : cases)
        {
            const auto name = juce::String (c.field == channels ? "Channels " : "Bits ") + juce::String (c.value) + (isAiff ? ".aiff" : ".wav");
            SCOPED_TRACE (name);
            auto bytes = isAiff ? aiffBytes : wavBytes;

            // WAV: channels and bits in the little-endian "fmt " chunk; AIFF: big-endian in "COMM".
            const int offset = isAiff ? comm + (c.field == channels ? 8 : 14) : fmt + (c.field == channels ? 10 : 22);
            patch16 (bytes, offset, c.value, isAiff);
            const auto file = loops.getChildFile (name);
            ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));

            juce::String error;
            LoopData::Ptr loop;
            {
                // The inner scope ends the watchdog as soon as the load returns, so its time
                // covers nothing but the load.
                const Watchdog watchdog ("loading a file with a forged header", std::chrono::seconds (10));
                loop = LoopFiles::loadLoopFile (file, error);
            }

            if (c.loads)
            {
                ASSERT_NE (loop, nullptr) << error;
                EXPECT_LE (loop->audio.getNumChannels(), 2);
                continue;
            }

            EXPECT_EQ (loop, nullptr);
            // Some of these headers fail when the file is opened, others leave it with no frames
            // to read. Either reason is accepted, except for 12034 channels, where the refusal
            // must come at opening.
            EXPECT_TRUE (error == "Can't open " + name || error == name + " is empty") << error;

            if (c.value == 12034)
            {
                EXPECT_EQ (error, "Can't open " + name);
            }
        }
    }
}

TEST_F (LoopFilesTest, OnlyRegularFilesAreOpenedOrListed)
{
    // A FIFO blocks whoever opens it until something writes to it: it must never be opened.
    const auto sound = loops.getChildFile ("a.wav");
    const auto fifo = loops.getChildFile ("x.wav");
    const auto linkToSound = loops.getChildFile ("b link.wav");
    const auto linkToFifo = loops.getChildFile ("c link.wav");
    ASSERT_TRUE (writeBurstFile (sound, 1.0));
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_TRUE (sound.createSymbolicLink (linkToSound, true));
    ASSERT_TRUE (fifo.createSymbolicLink (linkToFifo, true));

    // Declared before the first call that could block, it stays in force to the end of the test
    // and so covers the captures list too.
    const Watchdog watchdog ("reading or listing a folder with a FIFO", std::chrono::seconds (10));

    EXPECT_EQ (loadError (fifo), "Can't open x.wav");
    EXPECT_EQ (loadError (linkToFifo), "Can't open c link.wav");
    // A device is not a regular file either, and this one would deliver bytes without end.
    EXPECT_EQ (loadError (juce::File ("/dev/zero")), "Can't open zero");

    juce::String error;
    // A link is judged by what it points to: one to a sound loads like the sound, while the one to
    // the FIFO was refused above.
    EXPECT_NE (LoopFiles::loadLoopFile (linkToSound, error), nullptr) << error;

    const juce::StringArray expected { "a.wav", "b link.wav" };
    EXPECT_EQ (relativePaths (LoopFiles::scanLoopFolder (loops), loops), expected);
    // listFolderSounds takes a file and lists the folder it lies in, so both calls must give the
    // same two names.
    EXPECT_EQ (relativePaths (LoopFiles::listFolderSounds (sound), loops), expected);

    // The captures list too.
    const auto captures = CapturesFolder::getCapturesFolder();
    ASSERT_TRUE (captures.createDirectory());
    ASSERT_TRUE (sound.copyFileTo (captures.getChildFile ("Capture 1.wav")));
    ASSERT_EQ (::mkfifo (captures.getChildFile ("Capture 2.wav").getFullPathName().toRawUTF8(), 0600), 0);
    const auto listed = CapturesFolder::listCaptures();
    // The length is asserted before the first entry is read.
    ASSERT_EQ (listed.size(), 1);
    EXPECT_EQ (listed[0].getFileName(), "Capture 1.wav");
}

TEST_F (LoopFilesTest, NonFiniteSamplesOfABrokenFloatFileReadAsSilence)
{
    const auto file = loops.getChildFile ("Broken floats.wav");
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto infinity = std::numeric_limits<float>::infinity();
    // Written with 32 bits because integer samples can't hold NaN or infinity. The two channels
    // get infinities of opposite sign, so both signs are covered.
    ASSERT_TRUE (writeSoundFile (
        file, 2, 44100.0, 44100, [nan, infinity] (int channel, int index)
        { return index == 100 ? nan : index == 200 ? (channel == 0 ? infinity : -infinity)
                                                   : burstSample (channel, index, 44100.0); },
        32));

    juce::String error;
    const auto loop = LoopFiles::loadLoopFile (file, error);
    ASSERT_NE (loop, nullptr) << error;

    for (int channel = 0; channel < 2; ++channel)
    {
        EXPECT_EQ (loop->audio.getSample (channel, 100), 0.0f);
        EXPECT_EQ (loop->audio.getSample (channel, 200), 0.0f);
        // Compared for exact equality: the cleaning replaces the broken samples and leaves the
        // good ones bit for bit as they were. The copy of the whole file has to be cleaned as
        // well, not just the loop's audio.
        EXPECT_EQ (loop->audio.getSample (channel, 300), burstSample (channel, 300, 44100.0));
        EXPECT_TRUE (std::isfinite (loop->wholeFile->getMagnitude (channel, 0, 44100)));
    }
}

TEST_F (LoopFilesTest, NamesKindsAndTempoTags)
{
    const auto captures = loops.getChildFile ("QUORBLIX Captures");
    // The same name in lower case. The folder's name is compared with case, so a file in here
    // counts as the user's own loop and not as a capture.
    const auto lookalike = loops.getChildFile ("quorblix captures");

    // 4 s at 120 BPM: the tag in the name makes it 8 beats.
    ASSERT_TRUE (writeBurstFile (loops.getChildFile ("Kick 120bpm.wav"), 4.0));
    ASSERT_TRUE (writeBurstFile (captures.getChildFile ("Capture.wav"), 1.0));
    ASSERT_TRUE (writeBurstFile (lookalike.getChildFile ("Capture.wav"), 1.0));

    juce::String error;
    const auto tagged = LoopFiles::loadLoopFile (loops.getChildFile ("Kick 120bpm.wav"), error);
    ASSERT_NE (tagged, nullptr) << error;
    EXPECT_EQ (tagged->name, "Kick 120bpm");
    // Four seconds at the tagged 120 BPM hold 8 beats. The tag sets the beats but stays in the
    // loop's name.
    EXPECT_EQ (tagged->beats, 8);
    EXPECT_EQ (tagged->detectedBeats, 8);

    const auto captured = LoopFiles::loadLoopFile (captures.getChildFile ("Capture.wav"), error);
    const auto notCaptured = LoopFiles::loadLoopFile (lookalike.getChildFile ("Capture.wav"), error);
    ASSERT_NE (captured, nullptr);
    ASSERT_NE (notCaptured, nullptr);
    EXPECT_EQ (captured->kindText, "Captured");
    EXPECT_EQ (notCaptured->kindText, "Your loop");
}

TEST_F (LoopFilesTest, SoundFileExtensionsAndChooserPatterns)
{
    EXPECT_EQ (LoopFiles::getChooserPatterns(), "*.wav;*.aif;*.aiff;*.flac;*.mp3;*.ogg;*.m4a;*.caf;*.aac");

    // None of these files exist: the test goes by the extension alone, in any case. Passing it
    // doesn't promise that a file can be loaded.
    for (const auto* name : { "a.wav", "a.WAV", "b.Aif", "c.aiff", "d.flac", "e.mp3", "f.ogg", "g.m4a", "h.caf", "i.AAC" })
        EXPECT_TRUE (LoopFiles::isSoundFile (loops.getChildFile (name))) << name;

    // A bare "wav" is a name without an extension, and in "a.wav.bak" the last extension is what
    // counts.
    for (const auto* name : { "a.txt", "wav", "a.wav.bak", "a.mp4", "a" })
        EXPECT_FALSE (LoopFiles::isSoundFile (loops.getChildFile (name))) << name;
}

TEST_F (LoopFilesTest, AFolderTreeScansInNaturalOrderFolderByFolder)
{
    // The files are empty and still get listed, so a scan goes by name and kind of file and leaves
    // the content to the loader.
    for (const auto* name : { "b.wav", "a10.wav", "a2.wav", ".hidden.wav", "notes.txt", "Sub/x.wav", "sub2/y.wav", "sub2/.z.wav" })
        ASSERT_TRUE (loops.getChildFile (name).create());

    // Numbers compare by value, which puts a2 before a10. A folder's own files come before those
    // of its subfolders, and names starting with a dot are skipped at both levels.
    EXPECT_EQ (relativePaths (LoopFiles::scanLoopFolder (loops), loops),
               juce::StringArray ({ "a2.wav", "a10.wav", "b.wav", "Sub/x.wav", "sub2/y.wav" }));

    // One folder only: the files beside the given one.
    EXPECT_EQ (relativePaths (LoopFiles::listFolderSounds (loops.getChildFile ("b.wav")), loops),
               juce::StringArray ({ "a2.wav", "a10.wav", "b.wav" }));

    EXPECT_TRUE (LoopFiles::scanLoopFolder (loops.getChildFile ("Nowhere")).isEmpty());
}

TEST_F (LoopFilesTest, AScanStopsAtTwoThousandSounds)
{
    const auto folder = loops.getChildFile ("Many");
    ASSERT_TRUE (folder.createDirectory());

    // Fifty more than the limit, so a scan that failed to stop would return a larger count. The
    // limit cuts the list short without emptying it or reporting an error.
    for (int i = 0; i < LoopFiles::maxScannedSounds + 50; ++i)
        ASSERT_TRUE (folder.getChildFile ("s" + juce::String (i) + ".wav").create());

    EXPECT_EQ (LoopFiles::scanLoopFolder (folder).size(), LoopFiles::maxScannedSounds);
}

TEST_F (LoopFilesTest, LinkedFoldersThatLeadBackAreWalkedOnce)
{
    ASSERT_TRUE (loops.getChildFile ("a.wav").create());
    ASSERT_TRUE (loops.getChildFile ("Deep/b.wav").create());
    // Two kinds of loop: an absolute link from a subfolder up to the top, and a relative link from
    // the top to itself. Followed without a record of visited folders, either would list a.wav
    // again under ever longer paths.
    ASSERT_EQ (symlink (loops.getFullPathName().toRawUTF8(), loops.getChildFile ("Deep/Back to top").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (symlink (".", loops.getChildFile ("Itself").getFullPathName().toRawUTF8()), 0);

    // A link to a folder outside the tree is followed.
    const auto outside = getHomeFolder().getChildFile ("Music/Elsewhere");
    ASSERT_TRUE (outside.getChildFile ("c.wav").create());
    ASSERT_EQ (symlink (outside.getFullPathName().toRawUTF8(), loops.getChildFile ("Linked").getFullPathName().toRawUTF8()), 0);

    // The sound behind the outside link is listed under the link's path and not under the folder
    // it points to.
    EXPECT_EQ (relativePaths (LoopFiles::scanLoopFolder (loops), loops),
               juce::StringArray ({ "a.wav", "Deep/b.wav", "Linked/c.wav" }));
}

TEST_F (LoopFilesTest, StarterFilesSortByKindThenName)
{
    juce::Array<juce::File> files;

    // The files are never created, because the comparison needs just their names.
    for (const auto* name : { "Shaker.wav", "Amen Break.wav", "Breakbeat Drums 10.wav", "Breakbeat Drums 2.wav", "Drum 1.wav" })
        files.add (loops.getChildFile (name));

    std::sort (files.begin(), files.end(), LoopFiles::compareStarterLoops);
    EXPECT_EQ (relativePaths (files, loops),
               juce::StringArray ({ "Breakbeat Drums 2.wav", "Breakbeat Drums 10.wav", "Amen Break.wav", "Drum 1.wav", "Shaker.wav" }));

    // The lower rank sorts first. "Breakbeat Drums" has to start the name, in any case, to get -1.
    // Further inside the name it gives the neutral 0, and a percussion word such as "Tom" gives 1.
    EXPECT_EQ (LoopFiles::getLoopKindRank (loops.getChildFile ("BREAKBEAT DRUMS x.wav")), -1);
    EXPECT_EQ (LoopFiles::getLoopKindRank (loops.getChildFile ("My Breakbeat Drums.wav")), 0);
    EXPECT_EQ (LoopFiles::getLoopKindRank (loops.getChildFile ("Tom.wav")), 1);
}

TEST_F (LoopFilesTest, TempoTagsAreRemovedFromNames)
{
    // A tag is a number followed by "bpm" in any case, with spaces, underscores or a dash allowed
    // between them. One separator stays where the tag stood between words, so
    // "Funk_Break_96_BPM_Loop" gives "Funk_Break_Loop". The first tag alone is removed, a "bpm"
    // without a number is left, and a name that is nothing but a tag becomes empty.
    const struct
    {
        const char* name;
        const char* expected;
    } cases[] = {
        { "Funk Break 96bpm", "Funk Break" },
        { "Funk_Break_96_BPM_Loop", "Funk_Break_Loop" },
        { "Kick128bpmHard", "KickHard" },
        { "Loop 120 - bpm", "Loop" },
        { "bpm test", "bpm test" },
        { "120bpm", "" },
        { "  Plain  ", "Plain" },
        { "Two 90bpm and 100bpm", "Two and 100bpm" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (LoopFiles::removeTempoTag (c.name), c.expected) << c.name;
}

TEST_F (LoopFilesTest, TheLastFolderLivesInTheSettingsFileOfTheMakersFolder)
{
    const auto music = getHomeFolder().getChildFile ("Music");
    // With nothing remembered yet the answer is the Music folder, even though the fixture has just
    // deleted it. The fallback isn't checked for existence.
    EXPECT_EQ (SettingsFile::getStartFolder(), music);

    SettingsFile::rememberFolder (loops);
    EXPECT_EQ (SettingsFile::getStartFolder(), loops);

    // The toolkit's own format, in the maker's folder next to the logs.
    const auto file = LogWriter::getMakerDataFolder().getChildFile ("QUORBLIX.settings");
    const auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("PROPERTIES"));
    ASSERT_NE (xml->getChildByAttribute ("name", "lastFolder"), nullptr);
    EXPECT_EQ (xml->getChildByAttribute ("name", "lastFolder")->getStringAttribute ("val"), loops.getFullPathName());

    // Anything that isn't an existing folder is ignored.
    SettingsFile::rememberFolder (loops.getChildFile ("Nowhere"));
    ASSERT_TRUE (loops.getChildFile ("file.wav").create());
    SettingsFile::rememberFolder (loops.getChildFile ("file.wav"));
    EXPECT_EQ (SettingsFile::getStartFolder(), loops);

    // Nothing is cached: another instance's write is what the next read returns.
    const auto other = loops.getChildFile ("Other");
    ASSERT_TRUE (other.createDirectory());
    // Editing the file's text directly stands for a write by another instance. A value held in
    // memory would still return the old folder.
    ASSERT_TRUE (file.replaceWithText (file.loadFileAsString().replace (loops.getFullPathName(), other.getFullPathName())));
    EXPECT_EQ (SettingsFile::getStartFolder(), other);

    // A folder deleted meanwhile sends the dialog back to the Music folder.
    ASSERT_TRUE (other.deleteRecursively());
    EXPECT_EQ (SettingsFile::getStartFolder(), music);

    // Other keys of the file survive a write.
    SettingsFile::writeSetting ("dark", "1");
    SettingsFile::rememberFolder (loops);
    EXPECT_EQ (SettingsFile::readSetting ("dark", {}), "1");
}

// Mutated copies of real files never crash or hang the reader: each gives a loop that holds
// sound, or one of the reader's reasons.
TEST_F (LoopFilesTest, MutatedFilesGiveALoopOrAReason)
{
    constexpr int mutationsPerFile = 60;
    const double rate = 22050.0;
    // 6615 frames are three times the 2205 a loop needs at this rate, so a small change to the
    // length can still leave a loop that loads.
    const int frames = static_cast<int> (0.3 * rate);

    const struct
    {
        const char* name;
        int channels;
        int bits;
    } sources[] = { { "Fuzz.wav", 2, 16 }, { "Fuzz24.wav", 1, 24 }, { "FuzzFloat.wav", 2, 32 }, { "Fuzz.aiff", 2, 16 }, { "Fuzz.flac", 2, 16 } };

    int loaded = 0, refused = 0;

    for (const auto& source : sources)
    {
        const auto original = loops.getChildFile (source.name);
        ASSERT_TRUE (writeSoundFile (original, source.channels, rate, frames,
                                     burstSamples (rate), source.bits));

        juce::MemoryBlock bytes;
        ASSERT_TRUE (original.loadFileAsData (bytes));
        const auto size = static_cast<int> (bytes.getSize());

        for (int m = 0; m < mutationsPerFile; ++m)
        {
            // The seed comes from the mutation number and the file size, so a failing case gives
            // the same bytes on each run and can be repeated from the trace text.
            juce::Random random (static_cast<juce::int64> (m) * 7919 + size);
            auto mutated = bytes;
            // Four kinds in turn, which gives 15 of each per source file.
            const int kind = m % 4;

            if (kind == 0) // a few bytes anywhere
            {
                // The upper end of the range is excluded, so this changes 1 to 8 bytes. The same
                // position can come up twice.
                for (int k = random.nextInt ({ 1, 9 }); --k >= 0;)
                    mutated[static_cast<size_t> (random.nextInt (size))] = static_cast<char> (random.nextInt (256));
            }
            else if (kind == 1) // the header's bytes
            {
                for (int k = random.nextInt ({ 1, 5 }); --k >= 0;)
                    mutated[static_cast<size_t> (random.nextInt (std::min (size, 96)))] = static_cast<char> (random.nextInt (256));
            }
            else if (kind == 2) // an extreme 32-bit field in the header
            {
                // The values sit at the edges of signed and unsigned numbers, where sizes and
                // offsets overflow. 768001 is one above the highest accepted sample rate.
                static constexpr juce::uint32 extremes[] = { 0u, 1u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu, 0xFFFFu, 768001u };
                // Subtracting 4 keeps all four bytes inside the first 96 and inside the file.
                const int offset = random.nextInt (std::min (size, 96) - 4);

                for (int k = 0; k < 4; ++k)
                    mutated[static_cast<size_t> (offset + k)] = static_cast<char> ((extremes[random.nextInt (7)] >> (8 * k)) & 0xFF);
            }
            else // cut short
            {
                // The new size runs from 0 to one byte less than the original, so an empty file is
                // possible too.
                mutated.setSize (static_cast<size_t> (random.nextInt (size)));
            }

            const auto file = loops.getChildFile ("Mutated " + juce::String (m) + original.getFileExtension());
            ASSERT_TRUE (file.replaceWithData (mutated.getData(), mutated.getSize()));

            juce::String error;
            const auto loop = LoopFiles::loadLoopFile (file, error);
            const auto name = file.getFileName();
            SCOPED_TRACE (juce::String (source.name) + " mutation " + juce::String (m));

            if (loop == nullptr)
            {
                ++refused;
                // The four messages are the complete set of reasons the reader may give. The name
                // in them must be that of the mutated file.
                EXPECT_TRUE (error == "Can't open " + name || error == name + " is empty" || error == name + " is too short"
                             || error == name + " is silent")
                    << error;
                continue;
            }

            ++loaded;
            const auto n = loop->audio.getNumSamples();
            ASSERT_TRUE (loop->audio.getNumChannels() == 1 || loop->audio.getNumChannels() == 2);
            EXPECT_GE (loop->sampleRate, LoopFiles::lowestSampleRateHz);
            EXPECT_LE (loop->sampleRate, LoopFiles::highestSampleRateHz);
            // Whatever the damaged header claims, a loop that loads must keep the reader's own
            // limits: at least a tenth of a second and at most a minute at the rate it reports.
            EXPECT_GE (n, static_cast<int> (loop->sampleRate * 0.1));
            EXPECT_LE (n, static_cast<int> (loop->sampleRate * 60.0));
            EXPECT_EQ (loop->regionEnd, n);
            EXPECT_FALSE (loop->hits.empty());

            for (int channel = 0; channel < loop->audio.getNumChannels(); ++channel)
                for (int i = 0; i < n; ++i)
                    ASSERT_TRUE (std::isfinite (loop->audio.getSample (channel, i)));

            file.deleteFile();
        }
    }

    // Both outcomes occur, so the mutations reach past the header checks.
    EXPECT_GT (loaded, 0);
    EXPECT_GT (refused, 0);
}
} // namespace
