/*
 * Plays blocks through the processor as a host would and compares the output with values worked
 * out sample by sample. A test sets parameters, bus layout and loop, lets a HostRunner prepare the
 * processor, places the play head and then processes blocks. The ramp input can be computed again
 * for any index, which allows exact comparison, and loops that are silent but for clicks turn
 * timing into the index of the loudest sample. Other tests read the song tracking or the log
 * instead of the sound.
 */
#include "AudioPathFixtures.h"

namespace
{
using Set = juce::AudioChannelSet;
using AudioPathTest = ProcessorTest;

// The sample counts in these tests rest on this rate: at 120 BPM a beat is 24,000 samples and a
// sixteenth is 6,000.
constexpr double rate = 48000.0;

// Describes one input and one output bus. A disabled set still counts as a bus, but one without
// channels.
juce::AudioProcessor::BusesLayout layoutOf (const Set& input, const Set& output)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (input);
    layout.outputBuses.add (output);
    return layout;
}

// A loop that plays in its own order: KEEP on before the install, no fills.
void installPlainLoop (QuorblixProcessor& processor, LoopData::Ptr loop)
{
    processor.setParameterValue (ParameterIds::cut, 3.0f); // 1/4: slice 0 is the first beat
    processor.setParameterValue (ParameterIds::fillEvery, 0.0f);
    processor.setKeep (true);
    processor.installLoop (std::move (loop), {});
}

// Thru must win over a loop and a high CHAOS setting, whether or not the transport runs. The ramp
// is never zero and has opposite signs on the two channels, so silence, swapped channels or a
// shift by one sample would all fail the exact comparison.
TEST_F (AudioPathTest, ThruPassesTheTrackBitForBitPlayingOrStopped)
{
    for (const bool playing : { true, false })
    {
        SCOPED_TRACE (playing);
        QuorblixProcessor processor;
        processor.setParameterValue (ParameterIds::chaos, 90.0f);
        processor.installLoop (makeClickLoop(), {});
        HostRunner host (processor, rate, 256);
        host.head.playing = playing;
        processor.setThruOn (true);

        const auto output = host.play (4096, 256, 2, rampInput);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < 4096; ++i)
                ASSERT_EQ (output.getSample (channel, i), rampInput (channel, i)) << channel << " " << i;

        EXPECT_FALSE (processor.isPlayerRunning());
    }
}

TEST_F (AudioPathTest, WithADisabledInputThruGivesSilenceNotTheLastBlock)
{
    QuorblixProcessor processor;
    // The layout has to be set before the HostRunner prepares the processor. The assert stops the
    // test if the layout is refused, as the rest would then check the wrong case.
    ASSERT_TRUE (processor.setBusesLayout (layoutOf (Set::disabled(), Set::stereo())));
    HostRunner host (processor, rate, 64);
    processor.setThruOn (true);

    // The host leaves its scratch channels as they were: here the previous block's output.
    juce::AudioBuffer<float> buffer (2, 64);

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < 64; ++i)
            buffer.setSample (channel, i, rampInput (channel, i));

    for (int block = 0; block < 3; ++block)
    {
        // Works in place and the buffer is not refilled between blocks, so the first pass would
        // hand back the ramp if thru simply left the channels alone.
        host.process (buffer);
        EXPECT_EQ (buffer.getMagnitude (0, 64), 0.0f) << block;
    }
}

TEST_F (AudioPathTest, BypassFadesLinearlyOverTwentyMillisecondsThenIsExactlyDry)
{
    // No loop: the processed signal is silence, so the output is the fade times the input.
    QuorblixProcessor processor;
    HostRunner host (processor, rate, 256);
    // 20 ms at 48 kHz: 0.02 * 48,000 = 960.
    constexpr int fadeSamples = 960;

    struct Case
    {
        float bypass;
        bool fadingIn;
    };

    // The order matters: both cases share one processor, and the fade out of bypass starts from
    // the full bypass that the first case reaches well within its 2,048 samples.
    for (const auto& c : { Case { 1.0f, true }, Case { 0.0f, false } })
    {
        SCOPED_TRACE (c.bypass);
        processor.setParameterValue (ParameterIds::bypass, c.bypass);
        const auto output = host.play (2048, 256, 2, rampInput);

        for (int i = 0; i < 2048; ++i)
        {
            // The first sample already carries one step: i = 0 gives 1/960, i = 479 gives 0.5 and
            // i = 959 gives 1. Going out of bypass, the same ramp is taken from 1.
            const double ramp = std::min (1.0, (i + 1.0) / fadeSamples);
            const double fade = c.fadingIn ? ramp : 1.0 - ramp;
            const double input = rampInput (0, i);

            // The samples from 956 to 962 are left unchecked, so the fade may end a few samples
            // early or late. After them the match must be exact: the input itself in bypass, or
            // plain silence out of it.
            if (i < fadeSamples - 4)
            {
                ASSERT_NEAR (output.getSample (0, i), fade * input, 1.0e-5) << i;
            }
            else if (i > fadeSamples + 2)
            {
                ASSERT_EQ (output.getSample (0, i), c.fadingIn ? rampInput (0, i) : 0.0f) << i;
            }
        }
    }
}

TEST_F (AudioPathTest, ANotANumberSilencesItsBlockOnlyAndIsLoggedOnce)
{
    struct Case
    {
        float mix;
        bool thru;
    };

    // One case blends track and loop, the other sends the track through thru, so the check on bad
    // samples has to hold on both routes.
    for (const auto& c : { Case { 50.0f, false }, Case { 100.0f, true } })
    {
        SCOPED_TRACE (c.thru);
        // Each case needs its own empty log, since the count at the end expects a single line.
        LogWriter::getMakerDataFolder().deleteRecursively();
        QuorblixProcessor processor;
        processor.setParameterValue (ParameterIds::mix, c.mix);
        processor.setMixWithTrack (true);
        processor.installLoop (makeClickLoop(), {});
        HostRunner host (processor, rate, 512);
        host.head.playing = true;
        processor.setThruOn (c.thru);
        host.play (4096, 512, 2, rampInput);

        juce::AudioBuffer<float> block (2, 512);

        // One bad sample on the right channel only. The whole block has to become silent, on the
        // left channel and before sample 100 as well.
        for (int i = 0; i < 512; ++i)
            for (int channel = 0; channel < 2; ++channel)
                block.setSample (channel, i, i == 100 && channel == 1 ? std::numeric_limits<float>::quiet_NaN() : rampInput (channel, i));

        host.process (block);
        EXPECT_EQ (block.getMagnitude (0, 512), 0.0f);
        EXPECT_TRUE (processor.hasSeenNotANumber());

        const auto after = host.play (2048, 512, 2, rampInput);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < 2048; ++i)
                ASSERT_TRUE (std::isfinite (after.getSample (channel, i)));

        // Shows that sound came back and that the finite samples are not just silence. The ramp
        // reaches 2,048 / 8,192 = 0.25 by the last sample, so the track alone can pass this mark.
        EXPECT_GT (after.getMagnitude (0, 2048), 0.1f);

        // Asked for twice on purpose: the second call must not add another line.
        processor.reportNotANumber();
        processor.reportNotANumber();
        const auto texts = readLogTexts();
        EXPECT_EQ (std::count (texts.begin(), texts.end(),
                               "Sound was not a number (NaN) - that block was made silent and the loop started clean"),
                   1);
    }
}

TEST_F (AudioPathTest, AClickComesOutOnTimeWithAndWithoutDriveAndAfterTheTrackDelay)
{
    // The host crosses the loop start at beat 4, 12,000 samples after it starts at beat 3.5.
    constexpr int crossing = 12000;
    // The loop is four beats long and so starts again at beat 4. Its click is then due at 12,000 +
    // 1,000 = 13,000, and a track delay of 10 ms moves that by 480 samples to 13,480.
    constexpr int clickOffset = 1000;

    struct Case
    {
        const char* name;
        bool driveOn;
        float trackDelayMs;
        int expected;
    };

    const Case cases[] = {
        { "drive on", true, 0.0f, crossing + clickOffset },
        { "drive off", false, 0.0f, crossing + clickOffset },
        { "track delay 10 ms", true, 10.0f, crossing + clickOffset + 480 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        QuorblixProcessor processor;
        processor.setParameterValue (ParameterIds::chaos, 100.0f);
        processor.setParameterValue (ParameterIds::drive, c.driveOn ? 1.0f : 0.0f);
        processor.setParameterValue (ParameterIds::trackDelay, c.trackDelayMs);
        installPlainLoop (processor, makeClicksAt ({ clickOffset }));
        // Without this check the "drive on" case could pass with a drive that does nothing.
        ASSERT_EQ (processor.getDriveAmount() > 0.0f, c.driveOn);

        HostRunner host (processor, rate, 256);
        host.head.playing = true;
        host.head.ppq = 3.5;
        const auto output = host.play (crossing + 4000, 256);

        // The search starts at 11,500, so sound from the first half beat cannot be taken for the
        // click. Silence gives -1 and fails too.
        EXPECT_NEAR (loudestSample (output, 0, crossing - 500), c.expected, 1);
        EXPECT_NEAR (loudestSample (output, 1, crossing - 500), c.expected, 1);
    }
}

// If the pattern were still started early to make up for a drive delay, the click would come
// before 13,000, the same place as in the stereo test.
TEST_F (AudioPathTest, InMonoThePatternIsNotPlayedAheadForADriveThatDoesNotRun)
{
    QuorblixProcessor processor;
    ASSERT_TRUE (processor.setBusesLayout (layoutOf (Set::mono(), Set::mono())));
    processor.setParameterValue (ParameterIds::chaos, 100.0f);
    installPlainLoop (processor, makeClicksAt ({ 1000 }));

    HostRunner host (processor, rate, 256);
    host.head.playing = true;
    host.head.ppq = 3.5;
    const auto output = host.play (16000, 256, 1);

    EXPECT_NEAR (loudestSample (output, 0, 11500), 13000, 1);
}

// At 0 % the loop itself is heard instead of the pattern, and its click is due at the same 12,000
// + 1,000 samples.
TEST_F (AudioPathTest, MixWithLoopAtZeroPlaysTheUntouchedLoopWithoutTheDriveDelay)
{
    QuorblixProcessor processor;
    processor.setParameterValue (ParameterIds::mix, 0.0f);
    processor.setMixWithTrack (false);
    installPlainLoop (processor, makeClicksAt ({ 1000 }));

    HostRunner host (processor, rate, 256);
    host.head.playing = true;
    host.head.ppq = 3.5;
    const auto output = host.play (16000, 256);

    EXPECT_NEAR (loudestSample (output, 0, 11500), 13000, 1);
}

TEST_F (AudioPathTest, MixBlendsWithTheTrackAtEqualPower)
{
    // No loop: the pattern is silent and the output is the dry gain times the track.
    struct Case
    {
        float mix;
        double dryGain;
    };

    // Halfway the track keeps 0.5946 of its level, so an input of 0.1 comes out as about 0.0595.
    // At 100 % nothing of it may remain.
    for (const auto& c : { Case { 0.0f, 1.0 }, Case { 50.0f, 0.5946 }, Case { 100.0f, 0.0 } })
    {
        SCOPED_TRACE (c.mix);
        QuorblixProcessor processor;
        processor.setParameterValue (ParameterIds::mix, c.mix);
        processor.setMixWithTrack (true);
        HostRunner host (processor, rate, 256);
        const auto output = host.play (1024, 256, 2, rampInput);

        for (int channel = 0; channel < 2; ++channel)
        {
            for (int i = 0; i < 1024; ++i)
            {
                // With the mix at 0 the track must come through bit for bit; the other cases allow
                // for rounding, as the gain is given to four places only.
                if (c.mix == 0.0f)
                {
                    ASSERT_EQ (output.getSample (channel, i), rampInput (channel, i));
                }
                else
                {
                    ASSERT_NEAR (output.getSample (channel, i), c.dryGain * rampInput (channel, i), 1.0e-4);
                }
            }
        }
    }
}

TEST_F (AudioPathTest, HeardInputSwitchesMixToTheTrackUnlessPinned)
{
    struct Case
    {
        float level;
        double seconds;
        bool pinned;
        bool switches;
    };

    // The cases close in on two limits: the level that counts as heard lies between 0.0005 and
    // 0.002, and it has to last between 0.09 s and 0.11 s, which is 9 blocks against 11. The
    // transport stands still throughout, so input counts without playback.
    const Case cases[] = {
        { 0.002f, 0.11, false, true },
        { 0.002f, 0.09, false, false },
        { 0.0005f, 1.0, false, false },
        { 0.5f, 1.0, true, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.level);
        SCOPED_TRACE (c.seconds);
        QuorblixProcessor processor;

        // MIX WITH LOOP is already the mode here, as the unpinned cases that do not switch show.
        // The call matters because a choice made by hand holds against the input.
        if (c.pinned)
            processor.setMixWithTrack (false);

        HostRunner host (processor, rate, 480);
        host.play (static_cast<int> (c.seconds * rate), 480, 2, [&] (int, int)
                   { return c.level; });
        EXPECT_EQ (processor.isMixWithTrack(), c.switches);
    }
}

TEST_F (AudioPathTest, TransportWrapsJumpsAndPositionFromSeconds)
{
    struct Case
    {
        double from;
        double to;
        int wraps;
        int wrapBars;
        int jumps;
    };

    // With four beats to the bar, going from 16 to 0 is a return over 4 bars. From 5 to 9.5 is 4.5
    // beats, not a whole number of bars, so it is a jump; from 5 to 13 is 8 beats, exactly two
    // bars, and counts as neither.
    const Case cases[] = {
        { 16.0, 0.0, 1, 4, 0 }, // the host's 4-bar loop comes round
        { 5.0, 9.5, 0, 0, 1 },  // a jump
        { 5.0, 13.0, 0, 0, 0 }, // two whole bars forward: neither
        { 5.0, 5.0, 0, 0, 0 },  // straight on
    };

    constexpr int blockSamples = 48;
    const double blockBeats = blockSamples * 120.0 / 60.0 / rate;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.from);
        SCOPED_TRACE (c.to);
        QuorblixProcessor processor;
        HostRunner host (processor, rate, blockSamples);
        host.head.playing = true;
        // A block is 48 * 2 / 48,000 = 0.002 beats. Starting two blocks early makes the host due
        // at exactly "from" when the position is then changed to "to".
        host.head.ppq = c.from - 2.0 * blockBeats;
        host.play (2 * blockSamples, blockSamples);
        host.head.ppq = c.to;
        host.play (blockSamples, blockSamples);

        const auto tracking = processor.getSongTracking();
        EXPECT_EQ (tracking.wrapCount, c.wraps);
        EXPECT_EQ (tracking.jumpCount, c.jumps);
        EXPECT_EQ (tracking.blockCount, 3);
        // This count goes on from 1,000 by the beats played, here 3 * 0.002, whatever the host's
        // position does.
        EXPECT_NEAR (tracking.songBeats, 1000.0 + 3 * blockBeats, 1.0e-9);

        if (c.wraps > 0)
        {
            EXPECT_EQ (tracking.wrapBars, c.wrapBars);
            EXPECT_EQ (tracking.wrapOffset, 0.0);
        }
    }

    // A host that gives only seconds: at 2 s and no tempo the song is at beat 4.
    QuorblixProcessor processor;
    HostRunner host (processor, rate, 64);
    host.head.givesPpq = false;
    host.head.givesTempo = false;
    host.head.givesSeconds = true;
    host.head.seconds = 2.0;
    host.play (64, 64);
    // 2 s at the 120 BPM assumed without a host tempo and without a loop is 4 beats. The reported
    // tempo stays 0, so the assumed one is not passed off as the host's.
    EXPECT_DOUBLE_EQ (processor.getSongTracking().position, 4.0);
    EXPECT_EQ (processor.getSongTracking().tempo, 0.0);
}

TEST_F (AudioPathTest, WithoutAHostTempoAPositionFromSecondsPlaysAsSmoothlyAsOneInBeats)
{
    // A 100 BPM loop: the pattern plays at its tempo, and so must the position count.
    const auto render = [] (bool secondsOnly)
    {
        QuorblixProcessor processor;
        installPlainLoop (processor, makeClicksAt ({ 1000, 30000, 50000, 90000 }, 4, 100.0));
        HostRunner host (processor, rate, 512);
        host.head.playing = true;
        host.head.tempo = 100.0;
        host.head.givesSeconds = secondsOnly;
        host.head.givesPpq = ! secondsOnly;
        host.head.givesTempo = ! secondsOnly;
        // The loop is 4 * 28,800 = 115,200 samples long, so the 160,000 samples also cover its
        // return to the start.
        return host.play (160000, 512);
    };

    const auto fromSeconds = render (true);
    const auto fromBeats = render (false);
    float largestDifference = 0.0f;

    for (int i = 0; i < fromBeats.getNumSamples(); ++i)
        largestDifference = std::max (largestDifference, std::abs (fromSeconds.getSample (0, i) - fromBeats.getSample (0, i)));

    // Keeps two silent renders from passing as equal. The clicks are single samples, so even a
    // small shift between the renders would show up as a large difference.
    EXPECT_GT (fromBeats.getMagnitude (0, 0, fromBeats.getNumSamples()), 0.1f);
    EXPECT_LT (largestDifference, 1.0e-3f);
}

TEST_F (AudioPathTest, WithoutAHostTempoAPositionInBeatsPlaysAtTheTempoItMovesBy)
{
    // A 100 BPM loop of clicks just after each sixteenth, cut into sixteenths, in a 120 BPM song
    // whose host gives its position in beats but no tempo. Halfway the song jumps ahead by ten
    // sixteenths, so the grid stays where it was in the output.
    constexpr int loopSixteenth = 7200;
    // The clicks sit just behind the loop's sixteenths, at 60, 7,260, 14,460 and so on.
    constexpr int clickAfter = 60;
    constexpr int songSixteenth = 6000;
    constexpr int total = 64 * songSixteenth;
    // Ten sixteenths but not whole bars, so it must count as a jump while the clicks stay on the
    // 6,000-sample grid.
    constexpr double jumpBeats = 2.5;

    // The first block from the middle on whose grid point lies well inside it: played at a tempo
    // other than the song's, its click would be off the grid.
    const auto jumpBlockStart = [] (int blockSize)
    {
        // Rounded down to a block start, because the jump is made only when a block's first sample
        // equals this value. For 4,096 this gives 188,416, with the next grid point 3,584 samples
        // in; for 512 the search goes on to 197,632, with the grid point 368 samples in.
        for (int start = total / 2 / blockSize * blockSize;; start += blockSize)
        {
            const int into = (songSixteenth - start % songSixteenth) % songSixteenth;

            if (into >= blockSize / 3 && into < blockSize)
                return start;
        }
    };

    const auto render = [&] (int blockSize, double songTempo, bool givesTempo)
    {
        QuorblixProcessor processor;
        processor.setParameterValue (ParameterIds::chaos, 0.0f);
        processor.setParameterValue (ParameterIds::cut, 1.0f);
        processor.setParameterValue (ParameterIds::fillEvery, 0.0f);
        processor.setKeep (true);
        auto loop = makeClicksAt ({}, 4, 100.0);

        // The clicks are written into a silent loop here because their positions are computed,
        // while makeClicksAt takes a fixed list.
        for (int k = 0; k < 16; ++k)
            for (int channel = 0; channel < 2; ++channel)
                loop->audio.setSample (channel, k * loopSixteenth + clickAfter, 0.5f);

        resetLoopRegion (*loop);
        processor.installLoop (loop, {});

        HostRunner host (processor, rate, blockSize);
        host.head.playing = true;
        host.head.tempo = songTempo;
        host.head.givesTempo = givesTempo;
        const int jumpAt = jumpBlockStart (blockSize);
        auto output = host.play (total, blockSize, 2, {}, [&host, jumpAt] (int first)
                                 {
                                     // Runs before the block is processed, so that very block
                                     // already reports the position 2.5 beats ahead.
                                     if (first == jumpAt)
                                         host.head.ppq += jumpBeats;
                                 });
        return std::make_pair (output, processor.getSongTracking());
    };

    // Looks at the left channel within a window, so that a single click can be found among many.
    // For a silent window it returns the window's start.
    const auto loudestIn = [] (const juce::AudioBuffer<float>& buffer, int from, int to)
    {
        int loudest = from;

        for (int i = from; i < to; ++i)
            if (std::abs (buffer.getSample (0, i)) > std::abs (buffer.getSample (0, loudest)))
                loudest = i;

        return loudest;
    };

    for (const int blockSize : { 4096, 512 })
    {
        SCOPED_TRACE (blockSize);
        const auto [reference, referenceTracking] = render (blockSize, 120.0, true);
        // The same song without its tempo: the processor has to work it out from how far the
        // position moves between blocks.
        const auto [played, tracking] = render (blockSize, 120.0, false);

        EXPECT_NEAR (tracking.tempo, 120.0, 1.0e-6);
        EXPECT_EQ (referenceTracking.jumpCount, 1);
        EXPECT_EQ (tracking.jumpCount, 1) << "the jump, and nothing else";
        // Measures how far behind its grid point the reference's first checked click comes out.
        // Both renders are then held to this distance, so only changes in timing count.
        const int offset = loudestIn (reference, songSixteenth - songSixteenth / 2, songSixteenth + songSixteenth / 2) - songSixteenth;

        // From the first sixteenth after the first block on, every click lands on the grid, the
        // block after the jump included.
        for (int g = 1 + blockSize / songSixteenth; g < total / songSixteenth - 1; ++g)
        {
            SCOPED_TRACE (g);
            const int from = g * songSixteenth - songSixteenth / 2;
            const int to = from + songSixteenth;
            EXPECT_NEAR (loudestIn (reference, from, to), g * songSixteenth + offset, 1);

            const int at = loudestIn (played, from, to);
            EXPECT_NEAR (at, g * songSixteenth + offset, 2);
            // Makes sure that the loudest sample is a real click and not faint residue that
            // happens to lie on the grid.
            EXPECT_GT (std::abs (played.getSample (0, at)), 0.1f);
        }
    }

    // At a song tempo other than the stand-in's, the song's moves show no other jump either.
    const auto [slower, slowerTracking] = render (4096, 100.0, false);
    EXPECT_NEAR (slowerTracking.tempo, 100.0, 1.0e-6);
    EXPECT_EQ (slowerTracking.jumpCount, 1);
}

TEST_F (AudioPathTest, AnyBlockSizeAndRateGivesFiniteOutput)
{
    // Mixes single samples, odd sizes and the prepared maximum of 4,096, so that large and tiny
    // blocks follow each other. HostRunner::play uses one size throughout, which is why the blocks
    // are made by hand here.
    const int blockSizes[] = { 1, 4096, 7, 128, 3000, 64, 511, 2, 1024 };

    for (const double sampleRate : { 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 })
    {
        SCOPED_TRACE (sampleRate);
        QuorblixProcessor processor;
        setUpBusyPattern (processor);
        HostRunner host (processor, sampleRate, 4096);
        host.head.playing = true;

        const int total = static_cast<int> (sampleRate * 2.5);
        juce::AudioBuffer<float> block (2, 4096);
        float peak = 0.0f;

        for (int done = 0, k = 0; done < total; ++k)
        {
            const int n = blockSizes[k % std::size (blockSizes)];
            // Changes the size within the memory already held and does not clear it, so the loop
            // below has to write all the samples again.
            block.setSize (2, n, false, false, true);

            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < n; ++i)
                    block.setSample (channel, i, rampInput (channel, done + i));

            host.process (block);

            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < n; ++i)
                    ASSERT_TRUE (std::isfinite (block.getSample (channel, i))) << done + i;

            peak = std::max (peak, block.getMagnitude (0, n));
            // The last block is not shortened, so a run may go somewhat past the 2.5 seconds.
            done += n;
        }

        // Silence would be finite too, so some sound has to have come out.
        EXPECT_GT (peak, 0.01f);
    }
}

TEST_F (AudioPathTest, PrepareLogsTheAudioSettings)
{
    QuorblixProcessor processor;
    processor.prepareToPlay (44100.0, 512);
    // "Undefined" is JUCE's name for the plug-in format when no wrapper created the processor, as
    // in these tests.
    EXPECT_TRUE (readLogTexts().contains ("Audio starts: 44100 Hz, 512-sample blocks, 2 in / 2 out channels (Undefined)"));
}

// Both directions are logged as set by hand, including the return to MIX WITH LOOP, and the later
// call decides the mode.
TEST_F (AudioPathTest, MixModeSetByHandIsPinnedAndLogged)
{
    QuorblixProcessor processor;
    processor.setMixWithTrack (true);
    processor.setMixWithTrack (false);
    const auto texts = readLogTexts();
    EXPECT_TRUE (texts.contains ("MIX WITH TRACK (set by hand)"));
    EXPECT_TRUE (texts.contains ("MIX WITH LOOP (set by hand)"));
    EXPECT_FALSE (processor.isMixWithTrack());
}
} // namespace
