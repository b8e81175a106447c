/*
 * Feeds a capture history with a made-up song and checks which samples come back when whole bars
 * are asked for. Each input sample encodes its own index, so a clip can be compared with the exact
 * stretch of input it should hold. A test plays some beats, posts a request, pushes at least one
 * more block, since requests are acted on while audio comes in, and then collects the clip.
 * Position, tempo, channel count and playing state belong to the song, and tests move the position
 * to imitate loops and jumps.
 */
#include "engine/CaptureHistory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>

namespace
{
    // At this rate and the default 120 BPM a beat is 24000 samples and a bar of 4 beats 96000;
    // most of the numbers below follow from that.
    constexpr double testRate = 48000.0;
    constexpr int blockSize = 512;

    /** The input's sample i on the left channel: i + 1, so that silence (0) never passes for it. */
    float leftValue (std::int64_t i) { return (float) (i + 1); }
    // The right channel is the left one negated, so swapped or copied channels are noticed. A
    // float holds whole numbers exactly up to 16777216, above any index used here, so samples can
    // be compared for equality.
    float rightValue (std::int64_t i) { return -(float) (i + 1); }

    /** A host song feeding the history in blocks whose samples encode how many samples have played
        before them, with a tempo, a time signature and a position that tests can move.
    */
    struct FakeSong
    {
        explicit FakeSong (double tempoBpm = 120.0, double barBeats = 4.0, double rate = testRate)
            : tempo (tempoBpm), beatsPerBar (barBeats), sampleRate (rate)
        {
            // The ring is sized from the rate, so this has to come before the first push.
            history.prepare (rate);
            block.setSize (2, blockSize);
        }

        double samplesPerBeat() const { return sampleRate * 60.0 / tempo; }
        std::int64_t barSamples() const { return std::llround (beatsPerBar * samplesPerBeat()); }

        /** Plays samples samples, in host-sized blocks. */
        void play (std::int64_t samples)
        {
            while (samples > 0)
            {
                // The last block may be shorter: one beat of 24000 samples is 46 full blocks and
                // one of 448.
                const auto n = (int) std::min<std::int64_t> (samples, blockSize);
                pushPlaying (n);
                samples -= n;
            }
        }

        void playBeats (double beats) { play (std::llround (beats * samplesPerBeat())); }

        void pushPlaying (int n)
        {
            // The buffer is reused without being cleared, so both branches below have to write
            // every sample.
            block.setSize (2, n, false, false, true);

            if (silent)
            {
                block.clear();
            }
            else
            {
                for (int k = 0; k < n; ++k)
                {
                    block.setSample (0, k, leftValue (played + k));
                    // With mono input the right channel holds zeros, so a clip that copied it, and
                    // not the left one, would fail the comparison.
                    block.setSample (1, k, channels > 1 ? rightValue (played + k) : 0.0f);
                }
            }

            // The beat passed is the position of the block's first sample, so both counters move
            // on only after the push.
            history.push (block, channels, true, beat, tempo, beatsPerBar);
            played += n;
            // A full block at 120 BPM is 512 x 120 / 60 / 48000 = 0.0213 beats.
            beat += n * tempo / 60.0 / sampleRate;
        }

        void pushStopped()
        {
            block.setSize (2, blockSize, false, false, true);
            block.clear();
            // Neither counter moves: a stopped block adds no input and leaves the song where it
            // was.
            history.push (block, channels, false, beat, tempo, beatsPerBar);
        }

        std::optional<CapturedClip> collect()
        {
            CapturedClip clip;

            if (history.collectClip (clip))
                return clip;

            return std::nullopt;
        }

        /** Plays block after block until a clip comes, at most maxBlocks blocks. */
        std::optional<CapturedClip> playUntilClip (int maxBlocks)
        {
            for (int i = 0; i < maxBlocks; ++i)
            {
                pushPlaying (blockSize);

                // The check follows each block, so a limit of 1 means that the clip has to come
                // with the very next block.
                if (auto clip = collect())
                    return clip;
            }

            return std::nullopt;
        }

        CaptureHistory history;
        double tempo, beatsPerBar, sampleRate;
        // Tests may set this to make the song jump; the sample count below runs on regardless,
        // because it numbers the input and not the song.
        double beat = 0.0;
        std::int64_t played = 0;   // samples played since the history was prepared
        int channels = 2;
        bool silent = false;
        juce::AudioBuffer<float> block;
    };

    /** Expects the clip's samples from index from on to be the input from sample first on (or 0
        where first + k is negative), for count samples; reports only the first mismatch.
    */
    void expectInput (const CapturedClip& clip, int from, std::int64_t first, int count, bool mono = false)
    {
        // A failed assertion leaves only this helper, and the calling test goes on.
        ASSERT_GE (clip.audio.getNumChannels(), 2);
        ASSERT_LE (from + count, clip.audio.getNumSamples());

        for (int k = 0; k < count; ++k)
        {
            const auto i = first + k;
            // A negative index lies before the first sample that was played, where the clip must
            // be silent.
            const auto left = i < 0 ? 0.0f : leftValue (i);
            const auto right = i < 0 ? 0.0f : (mono ? leftValue (i) : rightValue (i));

            if (clip.audio.getSample (0, from + k) != left || clip.audio.getSample (1, from + k) != right)
            {
                ADD_FAILURE() << "clip sample " << from + k << " holds " << clip.audio.getSample (0, from + k) << " / "
                              << clip.audio.getSample (1, from + k) << ", not input sample " << i;
                return;
            }
        }
    }

    void expectSilence (const CapturedClip& clip, int from, int count)
    {
        // A count of zero checks nothing, so callers can pass a silent part that may be empty.
        for (int k = 0; k < count; ++k)
        {
            if (clip.audio.getSample (0, from + k) != 0.0f || clip.audio.getSample (1, from + k) != 0.0f)
            {
                ADD_FAILURE() << "clip sample " << from + k << " is not silent";
                return;
            }
        }
    }
}

TEST (CaptureHistory, RingHoldsFortyFiveSeconds)
{
    // 45 x 48000 = 2160000 and 45 x 44100 = 1984500.
    const struct
    {
        double rate;
        int capacity;
    } cases[] = { { 48000.0, 2160000 }, { 44100.0, 1984500 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        CaptureHistory history;
        history.prepare (c.rate);
        EXPECT_EQ (history.getCapacity(), c.capacity);
    }
}

TEST (CaptureHistory, MaxCaptureBarsFitFortyThreeSecondsUpToEight)
{
    // At 30 BPM a bar of 4 beats lasts 8 s, so 5 bars fit in 43 s; at 75 BPM a bar of 7 beats
    // lasts 5.6 s, so 7 fit. At 5 BPM one bar takes 48 s, yet the answer stays at least 1. A tempo
    // or bar length of 0 must still give a usable count.
    const struct
    {
        double tempo, beatsPerBar;
        int bars;
    } cases[] = {
        { 120.0, 4.0, 8 }, { 60.0, 4.0, 8 }, { 30.0, 4.0, 5 }, { 20.0, 7.0, 2 },
        { 75.0, 7.0, 7 },  { 0.0, 4.0, 8 },  { 5.0, 4.0, 1 },  { 30.0, 0.0, 5 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.tempo) + " BPM, " + juce::String (c.beatsPerBar) + " beats");
        EXPECT_EQ (maxCaptureBars (c.tempo, c.beatsPerBar), c.bars);
    }
}

TEST (CaptureHistory, TakesTheBarsBeforeTheLatestBarLineMovedByTheTrackDelay)
{
    // After 14 beats the latest bar line is beat 12, sample 288000. Two bars before it begin at
    // 288000 - 192000 = 96000, and a track delay of 480 moves that to 96480.
    const struct
    {
        const char* what;
        int trackDelay;
        int channels;
        std::int64_t firstWanted;
    } cases[] = {
        { "no delay", 0, 2, 96000 },
        { "480 samples late", 480, 2, 96480 },
        { "mono input on both sides", 0, 1, 96000 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        FakeSong song;
        song.channels = c.channels;
        song.history.setTrackDelay (c.trackDelay);
        song.playBeats (14.0);   // 3.5 bars

        // The arguments are the bars wanted, how many bars to skip back from the latest bar line,
        // whether to wait until enough bars have played, and whether to take the bars from before
        // the last jump.
        const auto serial = song.history.postRequest (2, 0, true, false);
        // The margin after the bars ends at sample 299280 at the latest, and 336000 have been
        // played, so nothing is left to wait for.
        const auto clip = song.playUntilClip (1);
        ASSERT_TRUE (clip.has_value());

        EXPECT_TRUE (clip->message.isEmpty());
        EXPECT_EQ (clip->serial, serial);
        EXPECT_EQ (clip->margin, 10800);   // 0.45 beat is shorter than 0.25 s at 120 BPM
        EXPECT_EQ (clip->length, 192000);
        EXPECT_EQ (clip->grabBeats, 8);
        EXPECT_DOUBLE_EQ (clip->tempo, 120.0);
        EXPECT_DOUBLE_EQ (clip->sampleRate, testRate);
        // The clip carries a margin on each side of the wanted bars: 192000 + 21600 = 213600
        // samples.
        EXPECT_EQ (clip->audio.getNumSamples(), 192000 + 2 * 10800);

        // Margin, wanted bars and margin are all the input, in order.
        expectInput (*clip, 0, c.firstWanted - 10800, clip->audio.getNumSamples(), c.channels == 1);

        EXPECT_EQ (clip->plan.barsAsked, 2);
        EXPECT_EQ (clip->plan.trackDelay, c.trackDelay);
        EXPECT_DOUBLE_EQ (clip->plan.barLine, 12.0);
        EXPECT_TRUE (clip->plan.playing);
        // The tolerance leaves room for the block pushed after the request, about 0.011 s.
        EXPECT_NEAR (clip->plan.secondsPlayed, 7.0, 0.02);

        EXPECT_FALSE (song.collect().has_value()) << "a clip is collected once";
    }
}

TEST (CaptureHistory, ATrackThatArrivesEarlyStillGivesTheSongsFirstBars)
{
    // 50 ms early from the song's first bar line: after two bars, two bars are there (the first
    // missing only what came before the song), and they are bars 1 and 2, not 2 and 3.
    FakeSong song;
    song.history.setTrackDelay (-2400);
    song.playBeats (8.0);
    EXPECT_EQ (song.history.wholeBarsAvailable(), 2);

    song.history.postRequest (2, 0, true, false);
    // The wanted bars end at sample 189600 and their margin at 200400, while 192000 have been
    // played, so about 17 more blocks are needed.
    const auto clip = song.playUntilClip (100);
    ASSERT_TRUE (clip.has_value());
    ASSERT_TRUE (clip->message.isEmpty()) << clip->message;
    EXPECT_EQ (clip->grabBeats, 8);
    EXPECT_NEAR (clip->plan.barLine, 8.0, 1.0e-9);

    // The wanted bars begin 2400 samples before the song did: silence until the song's first sample.
    expectInput (*clip, clip->margin, -2400, clip->length);
}

TEST (CaptureHistory, FailuresCarryTheirSentenceAndNoAudio)
{
    const struct
    {
        const char* message;
        // Each scenario posts its request, pushes the block that makes the history act on it and
        // returns the serial the failure has to carry.
        std::function<std::uint32_t (FakeSong&)> scenario;
    } cases[] = {
        { "Play the song, then capture",
          [] (FakeSong& song)
          {
              const auto serial = song.history.postRequest (2, 0, false, false);
              song.pushStopped();
              return serial;
          } },
        { "Play a whole bar, then capture",
          [] (FakeSong& song)
          {
              song.playBeats (2.0);
              const auto serial = song.history.postRequest (2, 0, false, false);
              song.pushPlaying (blockSize);
              return serial;
          } },
        { "Play a whole bar, then capture",   // bars from before a jump, with no jump
          [] (FakeSong& song)
          {
              song.playBeats (10.0);
              const auto serial = song.history.postRequest (2, 0, false, true);
              song.pushPlaying (blockSize);
              return serial;
          } },
        { "Nothing came in to capture",
          [] (FakeSong& song)
          {
              song.silent = true;
              song.playBeats (10.0);
              const auto serial = song.history.postRequest (2, 0, true, false);
              song.pushPlaying (blockSize);
              return serial;
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.message);
        FakeSong song;
        const auto serial = c.scenario (song);
        const auto clip = song.collect();
        ASSERT_TRUE (clip.has_value());

        // A failure arrives as a clip like any other: the sentence is set, the audio is empty, and
        // the plan still tells how many bars were asked for.
        EXPECT_EQ (clip->message, juce::String (c.message));
        EXPECT_EQ (clip->serial, serial);
        EXPECT_EQ (clip->audio.getNumSamples(), 0);
        EXPECT_EQ (clip->length, 0);
        EXPECT_EQ (clip->plan.barsAsked, 2);
    }
}

TEST (CaptureHistory, TheLongestGrabsStayInsideTheirBuffers)
{
    CaptureHistory reference;
    reference.prepare (testRate);
    const auto capacity = reference.getCapacity();

    // A bar a little longer than the ring: whole bars are counted with 0.1 % of slack, so it
    // still counts as one.
    const auto barOverRing = (double) capacity * 1.0008;

    // In the first row a bar lasts 5.6 s, so 7 bars take 39.2 s and 8 would pass the 43 s limit.
    // In the second a bar lasts 7 s: 6 take 42 s, and waiting for all 8 would hold up a clip that
    // cannot grow. The last row's tempo is worked out so that 4 beats last exactly that overlong
    // bar.
    const struct
    {
        const char* what;
        double tempo, beatsPerBar, beatsPlayed;
        int bars, expectedBars;
    } cases[] = {
        { "8 bars just played at 7/4 and 75 BPM: 7 fit in 43 s", 75.0, 7.0, 8 * 7.0 + 0.5, 8, 7 },
        { "8 bars asked at 7/4 and 60 BPM: it waits only for the 6 that fit", 60.0, 7.0, 6 * 7.0 + 0.5, 8, 6 },
        { "one bar longer than the ring", testRate * 60.0 * 4.0 / barOverRing, 4.0, 4.4, 1, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        FakeSong song (c.tempo, c.beatsPerBar);
        song.playBeats (c.beatsPlayed);

        song.history.postRequest (c.bars, 0, true, false);
        const auto clip = song.playUntilClip (1);
        ASSERT_TRUE (clip.has_value());
        ASSERT_TRUE (clip->message.isEmpty()) << clip->message;

        const auto barLength = c.beatsPerBar * song.samplesPerBeat();
        EXPECT_EQ (clip->length, (int) std::llrint (c.expectedBars * barLength));
        EXPECT_EQ (clip->grabBeats, (int) std::lround (c.expectedBars * c.beatsPerBar));
        // The one-bar row is where this is tight, as its wanted bar alone is longer than the ring.
        EXPECT_LE (clip->audio.getNumSamples(), song.history.getGrabCapacity());

        // The wanted bars end at the latest bar line; what the ring no longer holds is silence.
        const auto wantedEnd = (std::int64_t) std::llrint (std::floor (c.beatsPlayed / c.beatsPerBar) * barLength);
        const auto firstWanted = wantedEnd - clip->length;
        // The ring keeps the latest samples up to its capacity, so everything before this index
        // has been overwritten by now.
        const auto oldestHeld = song.played - capacity;
        // Measured from the clip's start, margin included, and 0 when the ring still holds all of
        // it.
        const auto silentPart = (int) std::max<std::int64_t> (0, oldestHeld - (firstWanted - clip->margin));
        expectSilence (*clip, 0, silentPart);
        expectInput (*clip, silentPart, firstWanted - clip->margin + silentPart,
                     clip->margin + clip->length - silentPart);
    }
}

TEST (CaptureHistory, ASongStartedJustAfterABarLineCountsThatBar)
{
    // A start 0.1 beat after the bar line still counts as a whole bar, while one 0.3 beat late
    // does not. Both songs play on to beat 4.05, just past the line that ends the bar.
    const struct
    {
        double startBeat;
        int wholeBars;
    } cases[] = { { 0.1, 1 }, { 0.3, 0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.startBeat);
        FakeSong song;
        song.beat = c.startBeat;
        song.playBeats (4.05 - c.startBeat);
        EXPECT_EQ (song.history.wholeBarsAvailable(), c.wholeBars);
    }

    // The part of that first bar before the song started is silence.
    FakeSong song;
    song.beat = 0.1;
    song.playBeats (4.0);
    // The song starts 0.1 beat, 2400 samples, after the bar line, so the clip's bar begins at
    // input index -2400.
    song.history.postRequest (1, 0, false, false);
    const auto clip = song.playUntilClip (100);   // once the margin after the bar has come in
    ASSERT_TRUE (clip.has_value());
    ASSERT_TRUE (clip->message.isEmpty()) << clip->message;
    EXPECT_EQ (clip->length, 96000);
    expectSilence (*clip, 0, clip->margin + 2400);
    expectInput (*clip, clip->margin + 2400, 0, 96000 - 2400);
}

TEST (CaptureHistory, WholeBarLoopsKeepCountingAndOtherJumpsStartAfresh)
{
    {
        SCOPED_TRACE ("the loop jumps back by exactly 4 bars");
        FakeSong song;
        song.playBeats (18.0);
        // From 18 back to 2 is 16 beats, 4 whole bars, so the bar lines stay in step. 18 + 4 = 22
        // beats then count as one run of 5.5 bars.
        song.beat = 2.0;
        song.playBeats (4.0);
        EXPECT_EQ (song.history.wholeBarsAvailable(), 5);
    }

    SCOPED_TRACE ("the song jumps back by 3.5 beats");
    FakeSong song;
    song.playBeats (10.0);
    // 3.5 beats is no whole number of bars, so the bar lines no longer match those before the jump
    // and the count starts again at 0.
    song.beat = 6.5;
    song.pushPlaying (blockSize);
    EXPECT_EQ (song.history.wholeBarsAvailable(), 0);
    // The song goes from beat 6.5 past 12, and only the bar between the lines at 8 and 12 is
    // whole.
    song.playBeats (5.6);   // just past the next bar line: the 5.5 beats since the jump hold one whole bar
    EXPECT_EQ (song.history.wholeBarsAvailable(), 1);

    // The two bars before the jump are still there to take.
    const auto serial = song.history.postRequest (2, 0, false, true);
    const auto clip = song.playUntilClip (1);
    ASSERT_TRUE (clip.has_value());
    ASSERT_TRUE (clip->message.isEmpty()) << clip->message;
    EXPECT_EQ (clip->serial, serial);
    EXPECT_EQ (clip->length, 192000);
    EXPECT_DOUBLE_EQ (clip->plan.barLine, 8.0);
    expectInput (*clip, 0, -clip->margin, clip->audio.getNumSamples());
}

TEST (CaptureHistory, AJumpServesAWaitingRequestFromTheBarsBeforeIt)
{
    FakeSong song;
    song.playBeats (10.0);
    song.history.postRequest (4, 0, true, false);   // waits: only 2 whole bars so far
    song.pushPlaying (blockSize);
    ASSERT_FALSE (song.collect().has_value());

    // The song was just past beat 10, so this is a jump of about 7 beats, not a whole number of
    // bars. Waiting any longer could not complete the 4 bars, so the request gets the 2 that are
    // there.
    song.beat = 3.0;
    const auto clip = song.playUntilClip (1);
    ASSERT_TRUE (clip.has_value());
    ASSERT_TRUE (clip->message.isEmpty()) << clip->message;
    EXPECT_EQ (clip->length, 192000);
    // The plan keeps the number asked for, although only 2 bars were delivered.
    EXPECT_EQ (clip->plan.barsAsked, 4);
    expectInput (*clip, 0, -clip->margin, clip->audio.getNumSamples());
}

TEST (CaptureHistory, TakesTheWholeBarsThereAreWhenAskedForMore)
{
    FakeSong song;
    song.playBeats (14.0);
    song.history.postRequest (8, 0, false, false);
    const auto clip = song.playUntilClip (1);
    ASSERT_TRUE (clip.has_value());
    // 14 beats are 3.5 bars, so 3 whole ones come back and not a failure, even though the request
    // does not wait.
    EXPECT_EQ (clip->length, 3 * 96000);
    EXPECT_EQ (clip->grabBeats, 12);
    EXPECT_EQ (clip->plan.barsAsked, 8);
    expectInput (*clip, 0, -clip->margin, clip->audio.getNumSamples());
}

TEST (CaptureHistory, AGrabDueWhileTheSongIsStoppedIsTakenAtOnce)
{
    FakeSong song;
    song.history.setTrackDelay (4800);
    song.playBeats (8.0);
    song.pushStopped();

    // A playing song would have to go on until the delayed bars and their margin had come in; with
    // the song stopped nothing more will come, so the next block settles it.
    song.history.postRequest (2, 0, false, false);
    song.pushStopped();
    const auto clip = song.collect();
    ASSERT_TRUE (clip.has_value());
    ASSERT_TRUE (clip->message.isEmpty()) << clip->message;
    EXPECT_FALSE (clip->plan.playing);

    // The wanted bars run 4800 samples past the last one written: that tail is silence.
    const auto held = 192000 - 4800;
    expectInput (*clip, 0, 4800 - clip->margin, clip->margin + held);
    expectSilence (*clip, clip->margin + held, 4800 + clip->margin);
}

TEST (CaptureHistory, ARequestWaitingForBarsComesOnceTheyHavePlayed)
{
    const struct
    {
        const char* what;
        bool waitForBars;
        double arrivesFromBeat;
        const char* message;
    } cases[] = {
        { "waits for 1 + 2 whole bars", true, 12.0, "" },
        { "without waiting it is planned at the next block", false, 6.0, "Play a whole bar, then capture" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        FakeSong song;
        song.playBeats (6.0);
        // Skipping 1 bar and taking 2 needs 3 whole bars, beat 12. Only 1.5 bars have been played,
        // so the request that does not wait finds nothing left after the skipped bar and fails.
        song.history.postRequest (2, 1, c.waitForBars, false);

        const auto clip = song.playUntilClip (1000);
        ASSERT_TRUE (clip.has_value());
        EXPECT_EQ (clip->message, juce::String (c.message));

        // It came with the first block that ended past the bars it needs.
        const auto blockBeats = blockSize * 120.0 / 60.0 / testRate;
        EXPECT_GE (song.beat, c.arrivesFromBeat);
        // Block ends rarely fall on the beat itself, so the clip may come up to one block, 0.0213
        // beats, later; the tiny extra absorbs rounding in the summed position.
        EXPECT_LT (song.beat, c.arrivesFromBeat + blockBeats + 1.0e-9);

        if (c.waitForBars)
            expectInput (*clip, 0, -clip->margin, clip->audio.getNumSamples());
    }
}

TEST (CaptureHistory, ARequestWaitingForBarsIsTakenFromWhatPlayedOnceTheSongStops)
{
    // Asked for 2 bars while 1.5 had played: the song stops before the second bar is whole, and no
    // more bars can come, so it takes the one whole bar there is, at once.
    FakeSong song;
    song.playBeats (6.0);
    song.history.postRequest (2, 0, true, false);
    song.playBeats (0.5);
    song.pushStopped();

    const auto clip = song.collect();
    ASSERT_TRUE (clip.has_value()) << "a stopped song left the request waiting";
    ASSERT_TRUE (clip->message.isEmpty()) << clip->message;
    // One bar of 4 beats, not the 2 bars asked for.
    EXPECT_EQ (clip->grabBeats, 4);
    EXPECT_FALSE (clip->plan.playing);
    expectInput (*clip, 0, -clip->margin, clip->audio.getNumSamples());
}

TEST (CaptureHistory, GrabsAcrossTheRingsEndAndSilencesWhatItOverwrote)
{
    FakeSong song;
    song.playBeats (94.0);   // 23.5 bars: past the 45 s the ring holds

    // Bars 22 and 23 straddle the ring's end.
    song.history.postRequest (2, 0, true, false);
    const auto recent = song.playUntilClip (1);
    ASSERT_TRUE (recent.has_value());
    ASSERT_TRUE (recent->message.isEmpty()) << recent->message;
    // These two confirm the setup: the wanted bars run from sample 2016000 to 2208000 and the ring
    // wraps at 2160000, in between.
    ASSERT_LT (21 * 96000, song.history.getCapacity());
    ASSERT_GT (23 * 96000, song.history.getCapacity());
    expectInput (*recent, 0, 21 * 96000 - recent->margin, recent->audio.getNumSamples());

    // The first 8 bars: the oldest part of them is gone.
    song.history.postRequest (8, 15, false, false);
    const auto old = song.playUntilClip (1);
    ASSERT_TRUE (old.has_value());
    ASSERT_TRUE (old->message.isEmpty()) << old->message;
    EXPECT_EQ (old->length, 8 * 96000);

    // Two blocks have followed the 94 beats, so 2257024 samples are played and the first 97024 are
    // gone, a little more than bar 1.
    const auto oldestHeld = (int) (song.played - song.history.getCapacity());
    expectSilence (*old, 0, old->margin + oldestHeld);
    expectInput (*old, old->margin + oldestHeld, oldestHeld, old->length + old->margin - oldestHeld);
}

TEST (CaptureHistory, OnlyTheLatestRequestIsServed)
{
    {
        SCOPED_TRACE ("a request posted over a waiting one replaces it");
        FakeSong song;
        song.playBeats (6.0);
        const auto first = song.history.postRequest (1, 0, true, false);
        // The first request could be met at once with the 1.5 bars played; the second has to wait
        // for beat 8. The clip's length therefore shows which one was served.
        const auto second = song.history.postRequest (2, 0, true, false);
        EXPECT_NE (first, second);
        EXPECT_NE (second, 0u);

        const auto clip = song.playUntilClip (1000);
        ASSERT_TRUE (clip.has_value());
        EXPECT_EQ (clip->serial, second);
        EXPECT_EQ (clip->length, 192000);
        // 400 blocks are about 8.5 beats, more than two further bars, so the replaced request had
        // time to turn up.
        EXPECT_FALSE (song.playUntilClip (400).has_value());
    }

    {
        SCOPED_TRACE ("a withdrawn request is never planned");
        FakeSong song;
        song.playBeats (10.0);
        song.history.postRequest (2, 0, true, false);
        song.history.withdrawRequest();
        // 2.5 bars had been played, enough to serve the request with the next block had it still
        // stood.
        EXPECT_FALSE (song.playUntilClip (400).has_value());
    }

    {
        SCOPED_TRACE ("a withdrawn request from before a jump fails nothing");
        FakeSong song;
        song.playBeats (10.0);
        song.beat = 6.5;
        song.pushPlaying (blockSize);
        song.history.postRequest (2, 0, false, true);
        song.history.withdrawRequest();
        // No clip at all is expected, so a failure sentence for the withdrawn request would count
        // as an error too.
        EXPECT_FALSE (song.playUntilClip (400).has_value());
    }

    {
        SCOPED_TRACE ("a request posted while a grab waits to be collected is served after it");
        FakeSong song;
        song.playBeats (10.0);
        const auto first = song.history.postRequest (1, 0, false, false);
        song.pushPlaying (blockSize);
        const auto second = song.history.postRequest (2, 0, false, false);
        // These blocks play while the first grab is uncollected; the second request must neither
        // overwrite it nor get lost.
        song.play (4 * blockSize);

        const auto firstClip = song.collect();
        ASSERT_TRUE (firstClip.has_value());
        EXPECT_EQ (firstClip->serial, first);
        EXPECT_EQ (firstClip->length, 96000);

        const auto secondClip = song.playUntilClip (1);
        // Once the first clip is collected, the waiting request is served with the next block.
        ASSERT_TRUE (secondClip.has_value());
        EXPECT_EQ (secondClip->serial, second);
        EXPECT_EQ (secondClip->length, 192000);
    }
}

TEST (CaptureHistory, ExtractClipAudioMovesTheWantedBars)
{
    CapturedClip clip;
    clip.margin = 3;
    clip.length = 5;
    // 3 + 5 + 3 samples numbered from 1, so the wanted part holds 4 to 8.
    clip.audio.setSize (2, 11);

    for (int i = 0; i < 11; ++i)
    {
        clip.audio.setSample (0, i, (float) (i + 1));
        clip.audio.setSample (1, i, -(float) (i + 1));
    }

    // The shift moves the start of the 5 samples read from the clip. At -4 reading starts at index
    // 3 - 4 = -1, one before the audio, so a 0 comes first; at 4 it starts at index 7 and runs one
    // past the end. A shift of 20 misses the audio altogether and gives silence.
    const struct
    {
        int shift;
        float left[5];
    } cases[] = {
        { 0, { 4, 5, 6, 7, 8 } },
        { -4, { 0, 1, 2, 3, 4 } },
        { 4, { 8, 9, 10, 11, 0 } },
        { 20, { 0, 0, 0, 0, 0 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.shift);
        const auto moved = extractClipAudio (clip, c.shift);
        ASSERT_EQ (moved.getNumChannels(), 2);
        ASSERT_EQ (moved.getNumSamples(), 5);

        for (int j = 0; j < 5; ++j)
        {
            EXPECT_EQ (moved.getSample (0, j), c.left[j]) << j;
            // Where silence is expected this compares with -0.0, which equals 0.0.
            EXPECT_EQ (moved.getSample (1, j), -c.left[j]) << j;
        }
    }
}
