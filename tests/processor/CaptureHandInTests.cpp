// The hand-in of grabbed bars: the failures it reports, the saved capture file, the loop it
// installs and the track delay it learns from the hits, all driven through the processor as a
// host drives it (120 BPM in 4/4, 48 kHz).

#include "AudioPathFixtures.h"
#include "support/NameHolders.h"

#include "processor/ParameterIds.h"

#include <regex>

namespace
{
using CaptureHandIn = CaptureTest;

// A drum track that arrives late by the given milliseconds.
SongInput delayedDrums (double lateMs)
{
    const auto late = static_cast<juce::int64> (std::llround (lateMs * 0.001 * CaptureRig::rate));
    return [late] (int, juce::int64 at)
    { return drumLoopSample (at - late); };
}

// THRU recording a fixed number of bars from the song's start, until the capture is the loop.
bool recordFromTheStart (CaptureRig& rig, int bars, const SongInput& input)
{
    rig.processor.setCaptureBars (bars);
    rig.processor.clickThru();
    rig.host.head.playing = true;
    return rig.playUntilCaptured (4.0 * bars + 4.0, input);
}

// One bar at 120 BPM whose only sound is a click at the given sample of the bar: too little to
// line up by, so the saved capture holds the click where the clip has it.
CapturedClip oneClickBar (int clickAt)
{
    CapturedClip clip;
    clip.sampleRate = CaptureRig::rate;
    clip.tempo = 120.0;
    clip.grabBeats = 4;
    clip.margin = 10800;
    clip.length = 96000;
    clip.audio.setSize (2, clip.length + 2 * clip.margin);
    clip.audio.clear();
    clip.audio.setSample (0, clip.margin + clickAt, 0.5f);
    return clip;
}

// The sample of a saved capture's click; -1 when it can't be read or has none.
int clickIn (const juce::File& file)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));

    if (reader == nullptr)
        return -1;

    juce::AudioBuffer<float> audio (static_cast<int> (reader->numChannels), static_cast<int> (reader->lengthInSamples));
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);

    for (int i = 0; i < audio.getNumSamples(); ++i)
        if (audio.getSample (0, i) > 0.25f)
            return i;

    return -1;
}

TEST_F (CaptureHandIn, AFailedGrabShowsWhyAndLeavesTheLoop)
{
    struct Case
    {
        const char* name;
        double beatsPlayed;
        SongInput input;
        const char* message;
    };

    const Case cases[] = {
        { "nothing played", 0.0, songRamp, "Play the song, then capture" },
        { "half a bar played", 2.0, songRamp, "Play a whole bar, then capture" },
        { "two silent bars played", 8.0, {}, "Nothing came in to capture" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        CaptureRig rig;
        rig.host.head.playing = true;
        rig.play (rig.beatsToSamples (c.beatsPlayed), c.input);
        rig.host.head.playing = false;
        rig.play (CaptureRig::blockSize);

        rig.processor.clickCapture (true);
        rig.play (3 * CaptureRig::blockSize);

        EXPECT_EQ (rig.processor.getStatusText(), c.message);
        EXPECT_EQ (rig.countLogLines (juce::String ("CAPTURE failed: ") + c.message), 1);
        EXPECT_EQ (rig.countLogLines (juce::String ("Shown: ") + c.message), 1);
        EXPECT_FALSE (rig.processor.isGrabPending());
        EXPECT_EQ (rig.processor.getLoop(), nullptr);
        EXPECT_TRUE (rig.captureFiles().isEmpty());
    }
}

TEST_F (CaptureHandIn, TheCaptureIsSavedAmongTheCapturesAndBecomesTheLoop)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Music/QUORBLIX Captures");
    ASSERT_FALSE (folder.exists());

    processor.setStatusText ("Nothing came in to capture");
    processor.setParameterValue (ParameterIds::keep, 1.0f);
    ASSERT_TRUE (recordFromTheStart (*this, 2, songRamp));

    const auto files = captureFiles();
    ASSERT_EQ (files.size(), 1);
    const auto file = files.getFirst();
    EXPECT_EQ (file.getParentDirectory(), folder);
    EXPECT_TRUE (std::regex_match (file.getFileName().toStdString(),
                                   std::regex (R"(Capture \d{4}-\d\d-\d\d \d\d\.\d\d\.\d\d 120 BPM\.wav)")))
        << file.getFileName();

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->bitsPerSample, 24u);
    EXPECT_EQ (reader->lengthInSamples, 192000);
    EXPECT_EQ (reader->sampleRate, 48000.0);
    reader.reset();

    // The loop is that file, two bars long, with KEEP off so a new pattern was rolled; any
    // failure shown before is gone.
    const auto loop = processor.getLoop();
    EXPECT_EQ (loop->filePath, file.getFullPathName());
    EXPECT_EQ (loop->kindText, "Captured");
    EXPECT_EQ (loop->beats, 8);
    EXPECT_EQ (loop->detectedBeats, 8);
    EXPECT_FALSE (processor.isOn (ParameterIds::keep));
    EXPECT_EQ (processor.getStatusText(), "");
    play (blockSize);
    EXPECT_EQ (processor.getPile().size(), 1u);

    // A second capture in the same second gets a number before the extension.
    CapturedClip clip;
    clip.audio.setSize (2, 96000 + 2 * 10800);
    clip.audio.clear();
    clip.audio.setSample (0, 20000, 0.5f);
    clip.sampleRate = 48000.0;
    clip.tempo = 120.0;
    clip.grabBeats = 4;
    clip.margin = 10800;
    clip.length = 96000;
    processor.handleCaptureGrab (clip);
    processor.handleCaptureGrab (clip);

    juce::StringArray names;

    for (const auto& capture : captureFiles())
        names.add (capture.getFileName());

    names.sort (true);
    ASSERT_EQ (names.size(), 3);

    for (const auto& name : names)
        EXPECT_TRUE (std::regex_match (name.toStdString(), std::regex (R"(Capture .* 120 BPM\d*\.wav)"))) << name;
}

TEST_F (CaptureHandIn, TheTrackDelayLearnsHowLateTheTrackArrives)
{
    struct Case
    {
        const char* name;
        float delayBeforeMs;
        double trackLateMs;
        float delayAfterMs;
    };

    // A 16th note lasts 125 ms: hits 6 ms early are not 119 ms late.
    const Case cases[] = {
        { "on time", 0.0f, 0.0, 0.0f },
        { "10 ms late", 0.0f, 10.0, 10.0f },
        { "6 ms early", 10.0f, 4.0, 4.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        CaptureRig rig;
        rig.processor.setParameterValue (ParameterIds::trackDelay, c.delayBeforeMs);
        ASSERT_TRUE (recordFromTheStart (rig, 2, delayedDrums (c.trackLateMs)));

        EXPECT_NEAR (rig.processor.getRawValue (ParameterIds::trackDelay), c.delayAfterMs, 0.5f);

        const auto done = rig.logLinesStartingWith ("CAPTURE done: 8 beats, lineup moved ");
        ASSERT_EQ (done.size(), 1);
        const auto moved = done[0].fromFirstOccurrenceOf ("lineup moved ", false, false).getDoubleValue();
        EXPECT_NEAR (moved, c.delayAfterMs - c.delayBeforeMs, 0.5);
    }
}

TEST_F (CaptureHandIn, ACaptureThatCantBeSavedEndsTheRecordingAndLearnsNothing)
{
    // A file where the captures folder should be: the folder can't be made.
    const auto folder = CapturesFolder::getCapturesFolder();
    ASSERT_TRUE (folder.getParentDirectory().createDirectory());
    ASSERT_TRUE (folder.replaceWithText ("in the way"));

    processor.setCaptureBars (1);
    processor.clickThru();
    host.head.playing = true;
    const auto drums = delayedDrums (10.0);

    // Twenty bars: a THRU that stayed armed would record and fail again every other bar.
    play (beatsToSamples (80.0), drums);

    EXPECT_EQ (processor.getStatusText(), "Can't save the capture");
    EXPECT_EQ (processor.getRawValue (ParameterIds::trackDelay), 0.0f) << "the shift of a capture that was not kept";
    EXPECT_EQ (processor.getLoop(), nullptr);
    EXPECT_FALSE (processor.isThruOn());
    EXPECT_FALSE (processor.isRecording());
    EXPECT_EQ (logLinesStartingWith ("CAPTURE pressed: ").size(), 1) << "one recording";
    EXPECT_EQ (countLogLines ("CAPTURE failed: Can't save the capture"), 1);
    EXPECT_EQ (countLogLines ("Shown: Can't save the capture"), 1);
    folder.deleteFile();
}
TEST_F (CaptureHandIn, WhateverHoldsTheCapturesNameIsLeftAloneAndTheCaptureTakesTheNextNumber)
{
    const auto outside = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("outside-captures");
    outside.deleteRecursively();
    ASSERT_TRUE (outside.createDirectory());

    for (const auto& holder : makeNameHolders (outside))
    {
        SCOPED_TRACE (holder.what);
        CaptureRig rig;
        const auto folder = CapturesFolder::getCapturesFolder();
        ASSERT_TRUE (folder.createDirectory());

        // Held for this second and the next two, whichever the capture's clock reads.
        juce::Array<juce::File> held;
        const auto now = juce::Time::getCurrentTime();

        for (int second = 0; second < 3; ++second)
        {
            const auto when = now + juce::RelativeTime::seconds (second);
            held.add (folder.getChildFile ("Capture " + when.formatted ("%Y-%m-%d %H.%M.%S") + " 120 BPM.wav"));
            holder.plant (held.getLast());
        }

        rig.processor.handleCaptureGrab (oneClickBar (5000));
        ASSERT_TRUE (isCapture (rig.processor.getLoop())) << rig.processor.getStatusText();
        const juce::File capture (rig.processor.getLoop()->filePath);

        EXPECT_EQ (capture.getParentDirectory(), folder);
        EXPECT_TRUE (std::regex_match (capture.getFileName().toStdString(),
                                       std::regex (R"(Capture \d{4}-\d\d-\d\d \d\d\.\d\d\.\d\d 120 BPM2\.wav)")))
            << capture.getFileName();
        EXPECT_EQ (clickIn (capture), 5000);

        for (const auto& file : held)
            EXPECT_TRUE (holder.isIntact (file)) << file.getFileName();
    }

    outside.deleteRecursively();
}
} // namespace
