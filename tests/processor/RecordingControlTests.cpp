// THRU and CAPTURE: arming, waiting for the song and for sound, starting on a bar line, the
// endings of a recording, the limits, the watchdog and which grab may replace the loop. The host
// plays at 120 BPM in 4/4 and 48 kHz; the track is a ramp that encodes the song's sample index,
// so the first sample of a capture tells at which song sample it was cut.

#include "AudioPathFixtures.h"

#include "processor/ParameterIds.h"

namespace
{
using RecordingControl = CaptureTest;

TEST_F (RecordingControl, AThruRecordingOfTwoBarsShowsEachStateAndLogsTheWholeCapture)
{
    processor.setCaptureBars (2);
    processor.clickThru();
    EXPECT_TRUE (processor.isThruOn());

    juce::StringArray statuses;
    const auto note = [&]
    {
        const auto status = processor.getRecordStatusText();

        if (statuses.isEmpty() || statuses[statuses.size() - 1] != status)
            statuses.add (status);
    };

    note();
    play (blockSize);
    note();

    // The song starts in the middle of its first bar with the track silent for half a beat: that
    // bar can't be whole, so the recording starts at the next bar line.
    host.head.ppq = 1.0;
    host.head.playing = true;
    const auto soundFrom = static_cast<juce::int64> (1.5 * 24000.0);
    const SongInput input = [soundFrom] (int channel, juce::int64 at)
    { return at < soundFrom ? 0.0f : songRamp (channel, at); };

    for (int block = 0; block < 300 && ! isCapture (processor.getLoop()); ++block)
    {
        play (blockSize, input);
        note();
    }

    play (blockSize, input);
    note();

    const juce::StringArray expected { "PLAY THE SONG TO RECORD", "WAITING FOR SOUND", "RECORDS FROM THE NEXT BAR",
                                       "RECORDING BAR 1 OF 2", "RECORDING BAR 2 OF 2", "FINISHING BAR 2", "" };
    EXPECT_EQ (statuses.joinIntoString (" / "), expected.joinIntoString (" / "));

    // Bars 2 and 3 of the song: from beat 4 to beat 12.
    EXPECT_EQ (loopFrames(), 192000);
    EXPECT_EQ (loopStartInRamp(), rampPhase (4 * 24000));
    EXPECT_FALSE (processor.isThruOn());

    const juce::StringArray order { "Move: THRU on: the track, recording from the next bar line (2 bars)",
                                    "Move: THRU: its bars are done - taking 2 bars",
                                    "CAPTURE pressed: 2 bars; song playing at beat 1",
                                    "CAPTURE grab: asked 2 bars; song playing at beat 12.",
                                    "Move: Recording done: 2 bars recorded, a new pattern",
                                    "CAPTURE done: 8 beats, lineup moved 0.0 ms, DELAY now 0.0 ms, level -6.0 dB, saved Capture ",
                                    "Loaded capture: Capture " };
    const auto texts = readLogTexts();
    int at = 0;

    for (const auto& start : order)
    {
        while (at < texts.size() && ! texts[at].startsWith (start))
            ++at;

        EXPECT_LT (at, texts.size()) << "missing, or out of order: " << start;
    }

    const auto pressed = logLinesStartingWith ("CAPTURE pressed: ");
    ASSERT_EQ (pressed.size(), 1);
    EXPECT_TRUE (pressed[0].endsWith (", 120.00 BPM; THRU on; DELAY 0.0 ms; 2 input channels")) << pressed[0];

    const auto grabbed = logLinesStartingWith ("CAPTURE grab: ");
    ASSERT_EQ (grabbed.size(), 1);
    EXPECT_TRUE (grabbed[0].contains (", bar line 12.00 (4-beat bars), 120.00 BPM; ")) << grabbed[0];
    EXPECT_TRUE (grabbed[0].endsWith (" s played since start/jump; DELAY 0 samples")) << grabbed[0];

    const auto loaded = logLinesStartingWith ("Loaded capture: ");
    ASSERT_EQ (loaded.size(), 1);
    EXPECT_TRUE (loaded[0].endsWith (" (120.00 BPM, 8 beats, 4.00 s)")) << loaded[0];
}

TEST_F (RecordingControl, AutoRecordingsEndWhereTheSongSays)
{
    // What the host or the user does after each block.
    using Action = std::function<void (CaptureRig&)>;

    const Action clickOffInBar3 = [] (CaptureRig& t)
    {
        const auto beat = t.host.head.ppq;

        if (t.processor.isRecording() && ! t.processor.isFinishingRecording() && beat >= 9.5 && beat < 12.0)
            t.processor.clickThru();
    };

    const Action loopTwoBars = [] (CaptureRig& t)
    {
        if (t.host.head.ppq > 8.0 - 1.0e-6)
            t.host.head.ppq = 0.0;
    };

    const Action jumpInBar3 = [] (CaptureRig& t)
    {
        if (t.host.head.ppq >= 9.5 && t.host.head.ppq < 10.0)
            t.host.head.ppq = 30.5;
    };

    const SongInput soundForTenBeats = [] (int channel, juce::int64 at)
    { return at < 10 * 24000 ? songRamp (channel, at) : 0.0f; };

    // A host loop from the middle of a bar is taken at the bar line after it comes round.
    const Action loopTwoBarsFromMidBar = [] (CaptureRig& t)
    {
        if (t.host.head.ppq > 10.0 - 1.0e-6)
            t.host.head.ppq -= 8.0;
    };

    // A loop longer than 8 bars, played from its seventh bar: its first 8 bars are taken.
    const Action loopTwelveBars = [] (CaptureRig& t)
    {
        if (t.host.head.ppq > 48.0 - 1.0e-6)
            t.host.head.ppq -= 48.0;
    };

    struct Case
    {
        const char* name;
        double songFrom; // beats
        SongInput input;
        Action afterBlock;
        const char* takeLine;
        int frames;
        double firstBeat; // the song position of the capture's first sample
    };

    const Case cases[] = {
        { "clicked off in bar 3", 0.0, songRamp, clickOffInBar3, "Move: THRU: clicked off - taking 3 bars", 288000, 0.0 },
        { "a host loop of 2 bars", 0.0, songRamp, loopTwoBars, "Move: THRU: the loop came round - taking 2 bars", 192000, 0.0 },
        { "a host loop of 2 bars from mid-bar", 2.0, songRamp, loopTwoBarsFromMidBar,
          "Move: THRU: the loop came round - taking 2 bars", 192000, 4.0 },
        { "a host loop of 12 bars", 24.0, songRamp, loopTwelveBars, "Move: THRU: the loop is over 8 bars - recording its first 8",
          768000, 0.0 },
        { "the sound stopped in bar 3", 0.0, soundForTenBeats, {}, "Move: THRU: the sound stopped - taking 3 bars", 288000, 0.0 },
        { "eight bars", 0.0, songRamp, {}, "Move: THRU: 8 bars - taking 8 bars", 768000, 0.0 },
        { "a jump in bar 3", 0.0, songRamp, jumpInBar3,
          "Move: THRU: the song jumped (a cycle that isn't whole bars) - taking the 2 bars before it", 192000, 0.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        CaptureRig t;
        t.processor.clickThru();
        t.host.head.ppq = c.songFrom;
        t.host.head.playing = true;

        for (int block = 0; block < 1200 && ! isCapture (t.processor.getLoop()); ++block)
        {
            t.play (blockSize, c.input);

            if (c.afterBlock)
                c.afterBlock (t);
        }

        EXPECT_EQ (t.countLogLines (c.takeLine), 1);
        EXPECT_EQ (t.loopFrames(), c.frames);
        EXPECT_EQ (t.loopStartInRamp(), rampPhase (std::llround (c.firstBeat * 24000.0)));
    }
}

TEST_F (RecordingControl, RecordingTextsCountTheSongsBarsAndTheRecordingThatRuns)
{
    struct Case
    {
        int numerator, denominator;
        double slowTempo; // AUTO at this tempo takes fewer than 8 bars: what fits in 43 seconds
        int autoBars;
    };

    const Case cases[] = { { 4, 4, 30.0, 5 }, { 3, 4, 30.0, 7 }, { 7, 8, 30.0, 6 } };

    const auto barsText = [] (int n)
    { return juce::String (n) + (n == 1 ? " bar" : " bars"); };

    const auto startThru = [] (CaptureRig& t, const Case& c, int bars, double tempo)
    {
        t.host.head.numerator = c.numerator;
        t.host.head.denominator = c.denominator;
        t.host.head.tempo = tempo;
        t.processor.setCaptureBars (bars);
        t.processor.clickThru();
        t.host.head.playing = true;
    };

    for (const auto& c : cases)
    {
        const auto signature = juce::String (c.numerator) + "/" + juce::String (c.denominator);
        SCOPED_TRACE (signature);

        {
            // Two bars, and the length set to 1 while bar 2 records: that applies to the next one.
            CaptureRig t;
            startThru (t, c, 2, 120.0);
            const double bar = c.numerator * 4.0 / c.denominator;
            juce::StringArray statuses;

            for (int block = 0; block < 600 && ! isCapture (t.processor.getLoop()); ++block)
            {
                t.play (blockSize, songRamp);

                if (t.host.head.ppq > 1.5 * bar)
                    t.processor.setCaptureBars (1);

                statuses.addIfNotAlreadyThere (t.processor.getRecordStatusText());
            }

            EXPECT_TRUE (statuses.contains ("RECORDING BAR 1 OF 2")) << statuses.joinIntoString (" / ");
            EXPECT_TRUE (statuses.contains ("RECORDING BAR 2 OF 2")) << statuses.joinIntoString (" / ");
            EXPECT_FALSE (statuses.contains ("RECORDING BAR 2 OF 1")) << statuses.joinIntoString (" / ");
            EXPECT_EQ (t.countLogLines ("Move: THRU: its bars are done - taking 2 bars"), 1);
            EXPECT_EQ (t.countLogLines ("Move: Recording done: 2 bars recorded, a new pattern"), 1);
        }

        {
            // One bar: "bar", whatever beats it holds.
            CaptureRig t;
            startThru (t, c, 1, 120.0);
            ASSERT_TRUE (t.playUntilCaptured (16.0, songRamp));
            EXPECT_EQ (t.countLogLines ("Move: Recording done: 1 bar recorded, a new pattern"), 1);
        }

        {
            // AUTO at a slow tempo ends with the bars that fit in 43 seconds, and says so.
            CaptureRig t;
            startThru (t, c, 0, c.slowTempo);
            ASSERT_TRUE (t.playUntilCaptured (40.0, songRamp));
            EXPECT_EQ (t.processor.getMaxCaptureBars(), c.autoBars);
            EXPECT_EQ (t.countLogLines ("Move: THRU: " + barsText (c.autoBars) + " - taking " + barsText (c.autoBars)), 1);
            EXPECT_EQ (t.countLogLines ("Move: Recording done: " + barsText (c.autoBars) + " recorded, a new pattern"), 1);
        }
    }
}

TEST_F (RecordingControl, ARecordingStartsOnTheBarLineItWasArmedInOnlySoonAfterItOrWhenTheSoundBeganThere)
{
    struct Case
    {
        const char* name;
        double armAt;     // beats
        double soundFrom; // beats
        const char* grabEnd;
    };

    // One bar each; the grab's end tells which bar was taken.
    const Case cases[] = {
        { "armed 0.1 beat after the line, sound playing", 8.1, 0.0, "bar line 12.00" },
        { "armed 0.5 beat after the line, sound playing", 8.5, 0.0, "bar line 16.00" },
        { "armed 0.5 beat after the line, sound from beat 9", 8.5, 9.0, "bar line 12.00" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        CaptureRig t;
        t.processor.setCaptureBars (1);
        t.host.head.playing = true;
        const auto soundFrom = static_cast<juce::int64> (c.soundFrom * 24000.0);
        const SongInput input = [soundFrom] (int channel, juce::int64 at)
        { return at < soundFrom ? 0.0f : songRamp (channel, at); };

        while (t.host.head.ppq < c.armAt)
            t.play (blockSize, input);

        t.processor.clickThru();
        ASSERT_TRUE (t.playUntilCaptured (12.0, input));

        const auto grabbed = t.logLinesStartingWith ("CAPTURE grab: ");
        ASSERT_EQ (grabbed.size(), 1);
        EXPECT_TRUE (grabbed[0].contains (c.grabEnd)) << grabbed[0];
    }
}

TEST_F (RecordingControl, ClicksWhileRecording)
{
    processor.setCaptureBars (4);
    host.head.playing = true;

    // CAPTURE records; THRU clicked meanwhile finishes that recording and does not switch modes.
    processor.clickCapture (false);
    play (beatsToSamples (5.0), songRamp);
    processor.clickThru();
    EXPECT_TRUE (processor.isFinishingRecording());
    EXPECT_FALSE (processor.isThruOn());
    EXPECT_EQ (countLogLines ("Move: THRU clicked: finish the bar"), 1);
    EXPECT_EQ (countLogLines ("Move: CAPTURE clicked off: finishing bar 2"), 1);
    EXPECT_EQ (processor.getRecordStatusText(), "FINISHING BAR 2");

    // With Shift, CAPTURE while recording stops it without taking anything and asks for the bars
    // that have just played.
    processor.clickCapture (true);
    EXPECT_FALSE (processor.isRecording());
    EXPECT_TRUE (processor.isGrabPending());
    EXPECT_EQ (countLogLines ("Move: Recording stopped (nothing taken)"), 1);
    EXPECT_EQ (countLogLines ("Move: CAPTURE (Shift): the bars that have just played"), 1);
    ASSERT_TRUE (playUntilCaptured (16.0, songRamp));
    EXPECT_EQ (loopFrames(), 4 * 96000) << "it waits until four whole bars have played";
    EXPECT_EQ (loopStartInRamp(), rampPhase (0));

    // Turning Preview on while THRU waits stops THRU; clicking THRU before anything started stops
    // the recording too.
    processor.clickThru();
    processor.togglePlayButton();
    EXPECT_FALSE (processor.isRecording());
    EXPECT_TRUE (processor.isPreviewOn());
    processor.togglePlayButton();
    EXPECT_FALSE (processor.isPreviewOn());

    host.head.playing = false;
    processor.clickCapture (false);
    processor.clickCapture (false);
    EXPECT_FALSE (processor.isRecording());
    EXPECT_EQ (countLogLines ("Move: Recording stopped (nothing taken)"), 3);
}

TEST_F (RecordingControl, NoRecordingIsLongerThanEightBarsOrFortyThreeSeconds)
{
    struct Case
    {
        double tempo;
        int numerator;
        int maxBars;
    };

    for (const auto& c : { Case { 120.0, 4, 8 }, Case { 60.0, 4, 8 }, Case { 30.0, 4, 5 }, Case { 20.0, 7, 2 }, Case { 75.0, 7, 7 } })
    {
        SCOPED_TRACE (c.tempo);
        host.head.tempo = c.tempo;
        host.head.numerator = c.numerator;
        play (blockSize);
        EXPECT_EQ (processor.getMaxCaptureBars(), c.maxBars);
    }
}

TEST_F (RecordingControl, ShiftCaptureOfEightBarsAtSevenFourTakesWhatFitsInTheHistory)
{
    // A 7/4 bar at 75 BPM lasts 5.6 s: 8 of them would not fit in 43 seconds, 7 do.
    host.head.tempo = 75.0;
    host.head.numerator = 7;
    host.head.playing = true;
    processor.setCaptureBars (8);

    const int bar = 268800;
    play (8 * bar, songRamp);
    processor.clickCapture (true);
    ASSERT_TRUE (playUntilCaptured (7.0, songRamp));

    EXPECT_EQ (logLinesStartingWith ("CAPTURE pressed: 7 bars; song playing").size(), 1);
    EXPECT_EQ (loopFrames(), 7 * bar);
    EXPECT_EQ (loopStartInRamp(), rampPhase (bar)) << "bars 2 to 8";
    EXPECT_EQ (processor.getLoop()->beats, 49);
}

TEST_F (RecordingControl, TheWatchdogGivesUpAGrabThatGetsNoAudioOrNoAnswer)
{
    struct Case
    {
        const char* name;
        bool playFirst;
        double giveUpAfterMs;
        const char* status;
        const char* logLine;
    };

    const Case cases[] = {
        { "the host sends no blocks", false, 2100.0, "QUORBLIX gets no sound from the DAW: play the song, then capture",
          "CAPTURE gave up after 2.1 s: the DAW sent no audio" },
        // Four bars asked with one played: 8 s of bars plus 6 s of slack.
        { "no grab comes back", true, 14100.0, "The capture didn't finish: play the song, then capture",
          "CAPTURE gave up after 14.1 s: no grab came back" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        CaptureRig t;
        double now = 1000.0;
        t.processor.setCaptureClock ([&now]
                                     { return now; });
        t.processor.setCaptureBars (4);
        t.host.head.playing = c.playFirst;

        if (c.playFirst)
            t.play (t.beatsToSamples (4.0), songRamp);

        t.processor.clickCapture (true);
        const int changes = t.processor.getChangeCount();

        now += c.giveUpAfterMs - 200.0;

        if (c.playFirst)
            t.play (blockSize, songRamp);
        else
            t.processor.heartbeat();

        EXPECT_TRUE (t.processor.isGrabPending());

        now += 200.0;

        if (c.playFirst)
            t.play (blockSize, songRamp);
        else
            t.processor.heartbeat();

        EXPECT_FALSE (t.processor.isGrabPending());
        EXPECT_EQ (t.processor.getStatusText(), c.status);
        EXPECT_EQ (t.countLogLines (c.logLine), 1);
        EXPECT_EQ (t.countLogLines (juce::String ("Shown: ") + c.status), 1);
        EXPECT_GT (t.processor.getChangeCount(), changes);

        // The request was withdrawn: bars that play afterwards do not turn into a loop.
        t.host.head.playing = true;
        t.play (t.beatsToSamples (20.0), songRamp);
        EXPECT_EQ (t.processor.getLoop(), nullptr);
    }
}

TEST_F (RecordingControl, AGiveUpEndsThatAttemptAndItsLateGrabNeverLands)
{
    double now = 0.0;
    processor.setCaptureClock ([&now]
                               { return now; });
    processor.setCaptureBars (1);
    processor.clickThru();
    host.head.playing = true;

    // The bar is taken; then the clock jumps past the time-out before the grab comes back.
    while (! processor.isGrabPending() && host.head.ppq < 8.0)
        play (blockSize, songRamp);

    ASSERT_TRUE (processor.isGrabPending());
    const auto firstAsk = host.head.ppq;
    now += 20000.0;
    play (blockSize, songRamp);
    EXPECT_EQ (processor.getStatusText(), "The capture didn't finish: play the song, then capture");
    EXPECT_TRUE (processor.isRecording()) << "the recording starts over from its next bar line";

    // The grab of the given-up attempt arrives and is dropped; the bars are not asked for again
    // at every tick, only once the next bar has been recorded.
    play (beatsToSamples (2.0), songRamp);
    EXPECT_EQ (processor.getLoop(), nullptr);
    EXPECT_EQ (logLinesStartingWith ("CAPTURE pressed: ").size(), 1);

    ASSERT_TRUE (playUntilCaptured (12.0, songRamp));
    EXPECT_EQ (logLinesStartingWith ("CAPTURE pressed: ").size(), 2);
    EXPECT_EQ (countLogLines ("Shown: The capture didn't finish: play the song, then capture"), 1);
    EXPECT_GE (host.head.ppq, firstAsk + 4.0);
    EXPECT_EQ (loopFrames(), 96000);
    EXPECT_EQ (loopStartInRamp(), rampPhase (4 * 24000)) << "the bar after the given-up one";
}

TEST_F (RecordingControl, AGrabThatIsNoLongerWantedNeverReplacesTheLoop)
{
    struct Case
    {
        const char* name;
        std::function<void (QuorblixProcessor&)> overtake;
        bool handedIn;
    };

    const Case cases[] = {
        { "still wanted", [] (QuorblixProcessor&) {}, true },
        { "stopped", [] (QuorblixProcessor& p)
          { p.stopRecording(); },
          false },
        { "restarted", [] (QuorblixProcessor& p)
          { p.startRecording (true); },
          false },
        { "a starter chosen", [] (QuorblixProcessor& p)
          { p.loadStarterLoop (0); },
          false },
        { "the loop cleared", [] (QuorblixProcessor& p)
          { p.clearLoop(); },
          false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        CaptureRig t;
        t.host.head.playing = true;
        t.play (t.beatsToSamples (8.0), songRamp);
        t.host.head.playing = false;
        t.play (blockSize);

        // With the song stopped the grab is taken at the next block; it is ready before the tick.
        t.processor.clickCapture (true);
        t.play (blockSize, {}, {}, false);
        c.overtake (t.processor);
        t.play (blockSize * 3);

        EXPECT_EQ (isCapture (t.processor.getLoop()), c.handedIn);
        EXPECT_EQ (t.captureFiles().size(), c.handedIn ? 1 : 0);
        EXPECT_EQ (t.logLinesStartingWith ("CAPTURE grab: ").size(), c.handedIn ? 1 : 0);
        EXPECT_FALSE (t.processor.isGrabPending());
    }
}

TEST_F (RecordingControl, OfTwoRequestsOnlyTheNewerOneIsHandedIn)
{
    host.head.playing = true;
    play (beatsToSamples (8.0), songRamp);
    host.head.playing = false;
    play (blockSize);

    processor.setCaptureBars (1);
    processor.clickCapture (true);
    play (blockSize, {}, {}, false);

    // The first grab is ready and not yet collected when the second request supersedes it.
    processor.setCaptureBars (2);
    processor.clickCapture (true);
    ASSERT_TRUE (playUntilCaptured (4.0));

    const auto grabs = logLinesStartingWith ("CAPTURE grab: ");
    ASSERT_EQ (grabs.size(), 1);
    EXPECT_TRUE (grabs[0].startsWith ("CAPTURE grab: asked 2 bars;")) << grabs[0];
    EXPECT_EQ (loopFrames(), 192000);
    EXPECT_EQ (captureFiles().size(), 1);
}
} // namespace
