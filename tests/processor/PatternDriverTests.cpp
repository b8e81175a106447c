/*
 * Tests the processor's pattern timing, first through its static helpers for chunks, passes and
 * fill bars, then by playing loops in small blocks and watching the main player. Song beats decide
 * the loop pass and the bar; CHAOS and loop length decide after how many passes the pattern is
 * rolled again, and the fill settings decide which bars end in a fill. Playback tests set
 * parameters, install a loop, start the host and then sample the roll generation or the fill
 * state. Keep, Preview, negative song positions and changes made shortly before a roll are checked
 * against the same rules.
 */
#include "AudioPathFixtures.h"

#include <memory>

namespace
{
using PatternDriverTest = ProcessorTest;
using Processor = QuorblixProcessor;

constexpr double rate = 48000.0;
// That makes 24,000 samples a beat and 96,000 a four-beat bar, from which the chunk lengths below
// follow.
constexpr double samplesPerBeat = rate / 2.0; // 120 BPM

// A chunk runs to the nearest of the next bar line, the loop's end and the block's end. At beat 5
// of a 3-beat loop the position in the loop is 2, so the loop ends after one beat, 24,000 samples,
// well before the bar line at beat 8.
TEST_F (PatternDriverTest, ChunksNeverCrossABarLineOrTheLoopEnd)
{
    struct Case
    {
        double position;
        double loopBeats;
        int remaining;
        double inLoop;
        int length;
    };

    // Beats per sample, the inverse of samplesPerBeat; nextChunk needs it to turn distances in
    // beats into sample counts.
    const double bps = 1.0 / samplesPerBeat;
    const Case cases[] = {
        { 0.0, 8.0, 100000, 0.0, 96000 }, // to the bar line at beat 4
        { 3.5, 8.0, 100000, 3.5, 12000 },
        { 5.0, 3.0, 100000, 2.0, 24000 },           // the loop's end comes first
        { 5.0, 3.0, 500, 2.0, 500 },                // the block ends first
        { 11.9999999999, 4.0, 100000, 0.0, 96000 }, // within 1e-9 of a bar line counts as on it
        { -1.0, 4.0, 100000, 3.0, 24000 },          // before the song's start: floor arithmetic
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.position);
        const auto chunk = Processor::nextChunk (c.position, c.loopBeats, bps, c.remaining);
        EXPECT_NEAR (chunk.positionInLoop, c.inLoop, 1.0e-6);
        EXPECT_EQ (chunk.length, c.length);
    }
}

// The pass index is the floor of position over loop length, so beat -0.5 lies in pass -1, and a
// position a hair below beat 8 already counts as pass 2. CHAOS is a fraction from 0 to 1 here,
// while the parameter set in the playing tests runs to 100.
TEST_F (PatternDriverTest, PassesAndChangesFollowChaosAndLoopLength)
{
    EXPECT_EQ (Processor::passIndex (7.9999999999, 4.0), 2.0);
    EXPECT_EQ (Processor::passIndex (-0.5, 4.0), -1.0);

    struct Case
    {
        float chaos;
        double loopBeats;
        int passes;
    };

    // The rows fit spans of 16, 8 and 4 beats for low, middle and high CHAOS, divided by the loop
    // length. At 0.5 a 3-beat loop gives 8 / 3 = 2.67, which becomes 3 passes. A span shorter than
    // the loop still gives 1, and the tiny 0.1-beat loop stops at 64 instead of 160. The 0.35 row
    // belongs to the middle span: the low one would give 2.
    const Case cases[] = {
        { 0.2f, 4.0, 4 },
        { 0.5f, 4.0, 2 },
        { 0.9f, 4.0, 1 },
        { 0.2f, 16.0, 1 },
        { 0.5f, 3.0, 3 },
        { 0.0f, 0.1, 64 },
        { 0.35f, 8.0, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.chaos);
        SCOPED_TRACE (c.loopBeats);
        EXPECT_EQ (Processor::passesPerChange (c.chaos, c.loopBeats), c.passes);
    }
}

// Bars count from zero and the last bar of a group is the fill bar, so bar 3 fills in groups of
// four. Before the song the groups carry on unbroken: bars -1 and -5 fill, bar -4 does not. Zero
// for the group size means no fills.
TEST_F (PatternDriverTest, FillBarsCountFromTheSongStartAlsoBeforeIt)
{
    struct Case
    {
        int bar;
        int every;
        bool fill;
    };

    const Case cases[] = {
        { 3, 4, true },
        { 7, 4, true },
        { 4, 4, false },
        { 0, 1, true },
        { 5, 0, false },
        { -1, 2, true },
        { -2, 2, false },
        { -1, 4, true },
        { -5, 4, true },
        { -4, 4, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.bar);
        SCOPED_TRACE (c.every);
        EXPECT_EQ (Processor::isFillBar (c.bar, c.every), c.fill);
    }
}

TEST_F (PatternDriverTest, FillPlansCoverTheLastBeatsOfTheBarWithDrawsInOrder)
{
    QuorblixProcessor processor;
    processor.setParameterValue (ParameterIds::fillEvery, 3.0f);  // 4 bars
    processor.setParameterValue (ParameterIds::fillLength, 1.0f); // 2 beats
    processor.setParameterValue (ParameterIds::chaos, 50.0f);
    processor.setParameterValue (ParameterIds::pitch, 0.0f);

    struct Case
    {
        int bar;
        double loopBeats;
        double start, end, barStart;
    };

    // Plan beats are positions in the loop, not in the song. Bar 3 starts at song beat 12, which
    // is beat 4 of an 8-beat loop, and its last two beats are 6 to 8; the end stays 8 and does not
    // wrap to 0. In a 3-beat loop song beats 14 to 16 become 2 to 1, so code using a plan must
    // accept an end below its start.
    const Case cases[] = {
        { 3, 8.0, 6.0, 8.0, 4.0 },
        { 7, 8.0, 6.0, 8.0, 4.0 },
        { 11, 16.0, 14.0, 16.0, 12.0 },
        { -1, 8.0, 6.0, 8.0, 4.0 },
        { 3, 3.0, 2.0, 1.0, 0.0 }, // over the end of a 3-beat loop
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.bar);
        juce::Random generator (42);
        // A second generator with the same seed repeats the draws of pickFill, so the checks below
        // depend on the order in which it draws: taking the seed before the chaos would fail them.
        juce::Random reference (42);
        const auto plan = processor.pickFill (c.bar, c.loopBeats, generator);
        ASSERT_TRUE (plan.valid);
        EXPECT_NEAR (plan.startBeat, c.start, 1.0e-9);
        EXPECT_NEAR (plan.endBeat, c.end, 1.0e-9);
        EXPECT_NEAR (plan.barStartBeat, c.barStart, 1.0e-9);

        // Chaos from the first draw, between (CHAOS + 1) / 2 and 1; the seed is the next draw.
        const double u = static_cast<juce::uint32> (reference.nextInt()) / 4294967296.0;
        EXPECT_FLOAT_EQ (plan.chaos, static_cast<float> (0.75 + 0.25 * u));
        EXPECT_EQ (plan.seed, reference.nextInt());
        EXPECT_EQ (plan.transpose, 0.0f);
    }

    // Bar 4 opens a new group of four, so there is no fill to plan and the result is marked
    // invalid.
    juce::Random generator (1);
    EXPECT_FALSE (processor.pickFill (4, 8.0, generator).valid);

    // "1 bar" on a 2-beat loop covers the whole loop.
    processor.setParameterValue (ParameterIds::fillLength, 2.0f);
    const auto whole = processor.pickFill (3, 2.0, generator);
    EXPECT_NEAR (whole.endBeat - whole.startBeat, 2.0, 1.0e-9);

    // With the pitch switch on the fill moves at least 1.5 semitones away when the draws allow.
    processor.setParameterValue (ParameterIds::pitch, 1.0f);
    processor.setParameterValue (ParameterIds::transpose, 3.0f);

    for (int seed = 0; seed < 50; ++seed)
    {
        juce::Random draws (seed);
        const auto plan = processor.pickFill (3, 8.0, draws);
        // Together with the whole-number check below, this means a distance of at least 2
        // semitones: 1 or lower, or 5 or higher. Fifty seeds stand in for the possible draws.
        EXPECT_GE (std::abs (plan.transpose - 3.0f), 1.5f);
        EXPECT_EQ (plan.transpose, std::round (plan.transpose));
    }
}

// A processor playing a loop, with the pattern sampled at every block.
class PlayingTest : public ProcessorTest
{
protected:
    // Sets the parameters, installs a loop with three clicks and marks the host as playing. No
    // audio runs until playBeats is called, so a test can still change settings, or move the start
    // position, after this.
    void install (int beats, float chaos, int fillEveryIndex)
    {
        processor.setParameterValue (ParameterIds::chaos, chaos);
        processor.setParameterValue (ParameterIds::fillEvery, static_cast<float> (fillEveryIndex));
        processor.setParameterValue (ParameterIds::cut, 3.0f);
        processor.installLoop (makeClicksAt ({ 100, 24100, 48100 }, beats), {});
        host.head.playing = true;
    }

    // Plays beats of song in 64-sample blocks; probe runs after every block with the song beat
    // at the block's end.
    void playBeats (double beats, const std::function<void (double)>& probe = {})
    {
        // The total is rounded up to whole blocks: 7.5 beats are 180,000 samples, or 2,812.5
        // blocks, so 2,813 are played. Probes near the end of a run may therefore see a beat
        // slightly past the one asked for.
        const int total = static_cast<int> (beats * samplesPerBeat);
        juce::AudioBuffer<float> block (2, 64);

        for (int done = 0; done < total; done += 64)
        {
            block.clear();
            host.process (block);

            if (probe)
                probe (host.head.ppq);
        }
    }

    // Must stay declared before host, whose initializer uses it: members are built in this order
    // and destroyed in reverse.
    QuorblixProcessor processor;
    HostRunner host { processor, rate, 512 };
};

TEST_F (PlayingTest, ReRollsComeAfterTheNumberOfPassesChaosSets)
{
    struct Case
    {
        float chaos;
        int beats;
        int passesPerRoll;
    };

    for (const auto& c : { Case { 20.0f, 4, 4 }, Case { 50.0f, 4, 2 }, Case { 90.0f, 4, 1 }, Case { 50.0f, 8, 1 } })
    {
        SCOPED_TRACE (c.chaos);
        SCOPED_TRACE (c.beats);
        // A new processor and runner for each case start from song beat 0 with no earlier rolls;
        // the fixture's own pair is not used here.
        QuorblixProcessor fresh;
        HostRunner runner (fresh, rate, 512);
        fresh.setParameterValue (ParameterIds::chaos, c.chaos);
        fresh.setParameterValue (ParameterIds::fillEvery, 0.0f);
        fresh.installLoop (makeClicksAt ({ 100 }, c.beats), {});
        runner.head.playing = true;

        std::vector<double> rollBeats;
        int generation = fresh.getMainPlayer().getRollGeneration();
        const int changes = fresh.getChangeCount();
        juce::AudioBuffer<float> block (2, 64);

        for (int done = 0; done < 64 * samplesPerBeat; done += 64)
        {
            runner.process (block);

            if (fresh.getMainPlayer().getRollGeneration() != generation)
            {
                generation = fresh.getMainPlayer().getRollGeneration();
                rollBeats.push_back (runner.head.ppq);
            }
        }

        // CHAOS 20 on a 4-beat loop gives 4 passes of 4 beats, so rolls are expected at beats 16,
        // 32, 48 and 64. The last one falls on the end of the run and is seen because the pattern
        // is slightly ahead.
        const double every = c.passesPerRoll * c.beats;
        // The pattern runs ahead of the host by DRIVE's delay, a few samples.
        ASSERT_EQ (static_cast<int> (rollBeats.size()), static_cast<int> (64.0 / every));

        for (size_t k = 0; k < rollBeats.size(); ++k)
            EXPECT_NEAR (rollBeats[k], (k + 1) * every, 0.01) << k;

        EXPECT_EQ (fresh.getChangeCount() - changes, static_cast<int> (rollBeats.size()));
    }
}

// At CHAOS 90 a 4-beat loop would roll at each pass, so an unchanged generation over 20 beats
// shows that the rolls are held. Fills play during the first half without changing the generation,
// which counts pattern rolls and not fills.
TEST_F (PlayingTest, KeepAndPreviewStopTheReRollsButKeepLetsFillsPlay)
{
    install (4, 90.0f, 1);
    const int generation = processor.getMainPlayer().getRollGeneration();
    processor.setKeep (true);
    bool filled = false;
    playBeats (20.0, [&] (double)
               { filled = filled || processor.getMainPlayer().isInFill(); });
    EXPECT_EQ (processor.getMainPlayer().getRollGeneration(), generation);
    EXPECT_TRUE (filled);

    // Keep is released first so that Preview alone has to hold the pattern, and the flag is
    // cleared because it would otherwise still be true from the first run.
    processor.setKeep (false);
    processor.setPreviewOn (true);
    filled = false;
    playBeats (20.0, [&] (double)
               { filled = filled || processor.getMainPlayer().isInFill(); });
    EXPECT_EQ (processor.getMainPlayer().getRollGeneration(), generation);
    EXPECT_FALSE (filled);
}

TEST_F (PlayingTest, FillsPlayInTheLastBeatsOfEveryFourthBar)
{
    // FILL EVERY 4 bars, FILL LENGTH 2 beats, an 8-beat loop: fills in beats [14, 16), [30, 32) ...
    processor.setParameterValue (ParameterIds::fillLength, 1.0f);
    install (8, 50.0f, 3);
    processor.setKeep (true);

    playBeats (48.0, [&] (double beat)
               {
                   const bool inFill = processor.getMainPlayer().isInFill();
                   // Four bars make 16 beats, so the remainder places any beat within its group,
                   // and the fill covers 14 to 16. Comparing both ways also catches a fill that
                   // plays outside that range.
                   const double inGroup = std::fmod (beat, 16.0);
                   const bool expected = inGroup > 14.0 && inGroup < 16.0;

                   // Block ends right at a fill's edge may go either way.
                   const bool nearEdge = std::abs (inGroup - 14.0) < 0.01 || std::abs (inGroup - 16.0) < 0.01 || inGroup < 0.01;
                   EXPECT_TRUE (nearEdge || inFill == expected) << beat; });
}

TEST_F (PlayingTest, ThirtyTwoFillsWithTheTimerStalledQueueThirtyOne)
{
    install (4, 50.0f, 1);
    processor.setKeep (true);

    // A fill every bar: 32 of them over 128 beats, all played while nothing drains the queue.
    int fillsPlayed = 0;
    bool wasInFill = false;
    playBeats (128.0, [&] (double)
               {
                   const bool inFill = processor.getMainPlayer().isInFill();
                   // A fill lasts for many blocks, so it is counted at the change from outside to
                   // inside a fill.
                   fillsPlayed += inFill && ! wasInFill ? 1 : 0;
                   wasInFill = inFill; });

    EXPECT_EQ (fillsPlayed, 32);
    // All 32 fills are heard, but the queue holds no more than 31 waiting records: a full queue
    // costs a record, not the fill itself.
    EXPECT_EQ (processor.getWaitingFillCount(), 31);

    processor.drainFillQueue();
    EXPECT_EQ (processor.getWaitingFillCount(), 0);
}

TEST_F (PlayingTest, ABroughtBackSlotReplaysItsFillsInTurn)
{
    install (4, 50.0f, 1);
    const int steps = processor.getMainPlayer().getStepCount();
    juce::StringArray items;

    for (int step = 0; step < steps; ++step)
        items.add (juce::String (step));

    // The text holds an order with one entry per step, then the fills as chaos, transpose and a
    // third number. The step count comes from the player so that the order fits the installed
    // loop.
    processor.readPileText ("5:" + items.joinIntoString (",") + "|0.7000/1.00/11|0.8000/2.00/22|0.9000/3.00/33");
    ASSERT_EQ (processor.getPile().size(), 1u);
    processor.bringBackTolm (0);

    std::vector<FillRecord> played;
    bool wasInFill = false;
    playBeats (16.0, [&] (double)
               {
                   const bool inFill = processor.getMainPlayer().isInFill();

                   if (inFill && ! wasInFill)
                       played.push_back ({ processor.getFillChaosShown(), processor.getFillTransposeShown(), 0 });

                   wasInFill = inFill; });

    // Sixteen beats contain four fill bars but the slot has three fills, so the fourth one starts
    // over with the first.
    const float expectedChaos[] = { 0.7f, 0.8f, 0.9f, 0.7f };
    const float expectedTranspose[] = { 1.0f, 2.0f, 3.0f, 1.0f };
    ASSERT_EQ (played.size(), 4u);

    for (size_t k = 0; k < played.size(); ++k)
    {
        EXPECT_FLOAT_EQ (played[k].chaos, expectedChaos[k]) << k;
        EXPECT_FLOAT_EQ (played[k].transpose, expectedTranspose[k]) << k;
    }
}

TEST_F (PlayingTest, PreviewWithTheHostStoppedPlaysTheLoopAtItsOwnTempo)
{
    // A 100 BPM loop with a click 1,000 samples in: no DRIVE delay, no shuffle, no fills.
    QuorblixProcessor fresh;
    fresh.setParameterValue (ParameterIds::chaos, 100.0f);
    fresh.setParameterValue (ParameterIds::fillEvery, 1.0f);
    fresh.installLoop (makeClicksAt ({ 1000 }, 4, 100.0), {});
    HostRunner runner (fresh, rate, 256);
    fresh.setPreviewOn (true);
    const int generation = fresh.getMainPlayer().getRollGeneration();

    // At 100 BPM a beat is 28,800 samples and the 4-beat loop 115,200. One and a half passes are
    // enough to hear the click twice, and the second search starts at sample 2,000 to skip the
    // first click.
    const auto output = runner.play (3 * 115200 / 2, 256);
    EXPECT_NEAR (loudestSample (output, 0), 1000, 1);
    EXPECT_NEAR (loudestSample (output, 0, 2000), 115200 + 1000, 1);
    EXPECT_DOUBLE_EQ (fresh.getRenderTempo(), 100.0);
    EXPECT_EQ (fresh.getMainPlayer().getRollGeneration(), generation);
    EXPECT_TRUE (fresh.isPlayerRunning());

    // The host starting leaves Preview on; the host stopping turns it off.
    runner.head.playing = true;
    runner.play (512, 256);
    EXPECT_TRUE (fresh.isPreviewOn());
    // Preview ran with a stopped host above and stayed on, so it is the change from playing to
    // stopped that ends it. Blocks must be processed in both states for that change to be noticed.
    runner.head.playing = false;
    runner.play (512, 256);
    EXPECT_FALSE (fresh.isPreviewOn());
}

TEST_F (PlayingTest, NoAudioRollWhileTheTablesBelongToAnotherSliceMap)
{
    install (4, 100.0f, 1);
    playBeats (1.0);

    // A publication has written the tables for 16 slices; this thread still plays the old map.
    auto& player = processor.getMainPlayer();
    player.resetPattern (16);
    // Read after the reset, so that only rolls made by the audio blocks below could alter it.
    const int generation = player.getRollGeneration();

    // Packs a step's fill order, fill word and in-fill flag into one number, so that two snapshots
    // differ if a fill roll has rewritten the tables.
    const auto fillTables = [&player]
    {
        std::vector<juce::int64> entries;

        for (int step = 0; step < PatternPlayer::maxSteps; ++step)
            entries.push_back ((static_cast<juce::int64> (player.getFillOrder (step)) << 32) | player.getFillWord (step)
                               | (player.isStepInFill (step) ? 1 << 30 : 0));

        return entries;
    };

    const auto fillsBefore = fillTables();
    // These 12 beats cross the pass ends at beats 4, 8 and 12. With CHAOS at 100 and a fill in
    // every bar, rolls and fills would be due throughout.
    playBeats (12.0);
    EXPECT_EQ (player.getRollGeneration(), generation);
    EXPECT_EQ (fillTables(), fillsBefore);

    for (int step = 0; step < 16; ++step)
        EXPECT_EQ (player.getOrder (step), step);
}

TEST_F (PlayingTest, BeforeTheSongStartsFillBarsAndPlayFollowFloorArithmetic)
{
    // From beat -8 with fills every 2 bars: bar -1 (beats -4 to 0) is a fill bar, rolled once.
    install (4, 50.0f, 2);
    processor.setParameterValue (ParameterIds::fillLength, 1.0f);
    processor.setKeep (true);
    host.head.ppq = -8.0;

    std::vector<float> chaosSeen;
    bool filledBeforeZero = false;
    playBeats (7.5, [&] (double beat)
               {
                   // This window opens near the start of bar -1, two beats before its fill begins,
                   // because the fill's chaos is already known then. If the fill were rolled again
                   // within the bar, the values collected here would differ.
                   if (beat > -3.9 && beat < -0.1)
                       chaosSeen.push_back (processor.getFillChaosShown());

                   if (beat > -1.9 && beat < -0.1)
                       filledBeforeZero = filledBeforeZero || processor.getMainPlayer().isInFill(); });

    // Must stop the test when nothing was collected, since front() on an empty vector is
    // undefined.
    ASSERT_FALSE (chaosSeen.empty());
    EXPECT_GT (chaosSeen.front(), 0.0f);

    for (const float chaos : chaosSeen)
        EXPECT_EQ (chaos, chaosSeen.front());

    EXPECT_TRUE (filledBeforeZero);
}

// The re-roll due at a pass is made during the pass before it; whatever changes after that (an
// edit, a switch, CHAOS, a roll of the message thread) must still reach the pattern rolled at the
// pass. Twins get the same change before and after that point and must end on the same pattern.
TEST_F (PatternDriverTest, ChangesLateInThePassStillReachTheReRoll)
{
    struct Case
    {
        const char* name;
        std::function<void (QuorblixProcessor&)> change;
    };

    const Case cases[] = {
        { "lock a step", [] (QuorblixProcessor& p)
          { p.toggleStepLock (5); } },
        { "mute a slice", [] (QuorblixProcessor& p)
          { p.toggleStepMute (2); } },
        { "never any effect on a slice", [] (QuorblixProcessor& p)
          { p.setSliceEffects (8, EffectBits::all, 0); } },
        { "CHAOS", [] (QuorblixProcessor& p)
          { p.setParameterValue (ParameterIds::chaos, 97.0f); } },
        { "an effect switch", [] (QuorblixProcessor& p)
          { p.setParameterValue (ParameterIds::stutter, 0.0f); } },
        { "groove", [] (QuorblixProcessor& p)
          { p.setParameterValue (ParameterIds::groove, 0.0f); } },
        { "a roll on the message thread", [] (QuorblixProcessor& p)
          { p.rollPatternNow(); } },
    };

    const auto pattern = [] (QuorblixProcessor& p)
    {
        std::vector<juce::int64> entries;

        for (int step = 0; step < p.getMainPlayer().getStepCount(); ++step)
            entries.push_back ((static_cast<juce::int64> (p.getMainPlayer().getOrder (step)) << 32)
                               | p.getMainPlayer().getStepWord (step));

        return entries;
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The third processor gets no change and serves as the control. The comparison relies on
        // new processors with equal settings rolling the same patterns, so the three must be set
        // up and played alike.
        QuorblixProcessor early, late, unchanged;
        std::vector<std::unique_ptr<HostRunner>> runners;

        for (auto* p : { &early, &late, &unchanged })
        {
            // Sixteen slices of clicks, CHAOS high enough for a re-roll at every 4-beat pass.
            p->setParameterValue (ParameterIds::chaos, 90.0f);
            p->setParameterValue (ParameterIds::fillEvery, 0.0f);
            p->setParameterValue (ParameterIds::cut, 1.0f);
            p->installLoop (makeClicksAt ({ 100, 3100, 6100, 9100, 12100, 15100, 18100, 21100, 24100, 27100, 30100,
                                            33100, 36100, 39100, 42100, 45100 }),
                            {});
            runners.push_back (std::make_unique<HostRunner> (*p, rate, 512));
            runners.back()->head.playing = true;
        }

        const auto playTo = [&] (double beat)
        {
            juce::AudioBuffer<float> block (2, 64);

            for (auto& runner : runners)
                while (runner->head.ppq < beat)
                    runner->process (block);
        };

        playTo (1.0);
        c.change (early);
        playTo (3.5);
        c.change (late);
        // Read after the change, since a roll on the message thread may raise the generation
        // itself; the + 1 below then stands for the roll at beat 4 alone.
        const int generation = late.getMainPlayer().getRollGeneration();
        playTo (4.5);

        ASSERT_EQ (late.getMainPlayer().getRollGeneration(), generation + 1);
        EXPECT_EQ (pattern (late), pattern (early));
        EXPECT_NE (pattern (late), pattern (unchanged)); // the change matters to the roll
    }
}

// The text multiplies passes by loop length: CHAOS 50 with 4 beats gives 2 x 4 = 8 beats, or 2
// bars. A span that does not fill whole bars is given in beats, as for the 3-beat loop, and Keep
// replaces the text altogether.
TEST_F (PatternDriverTest, KeepTextSaysHowOftenThePatternChanges)
{
    struct Case
    {
        float chaos;
        int beats;
        bool keep;
        const char* text;
    };

    const Case cases[] = {
        { 50.0f, 4, false, "New every 2 bars" },
        { 20.0f, 4, false, "New every 4 bars" },
        { 90.0f, 4, false, "New every bar" },
        { 90.0f, 3, false, "New every 3 beats" },
        { 90.0f, 8, false, "New every 2 bars" },
        { 20.0f, 4, true, "Held" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        QuorblixProcessor processor;
        processor.setParameterValue (ParameterIds::chaos, c.chaos);
        processor.installLoop (makeClicksAt ({ 100 }, c.beats), {});
        processor.setKeep (c.keep);
        EXPECT_EQ (processor.getKeepText(), c.text);
    }

    // Without an installed loop there is no loop length to count with, yet the text must still be
    // a usable one.
    QuorblixProcessor empty;
    EXPECT_EQ (empty.getKeepText(), "New every bar");
}
} // namespace
