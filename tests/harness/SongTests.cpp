// Songs played through the built VST3 binary: the instance restores a state that holds a loop of
// sixteen clicks of rising level, the host plays at several tempi and time signatures with stops,
// restarts, loop cycles and jumps, and the output is read back step by step: where each click
// begins and which slice it is.

#include "SongFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

namespace
{
// Given to the harness and used again to turn song positions into samples, so the two can't drift
// apart. It equals writeClickLoop's default rate. At 120 BPM one sixteenth is 6,000 samples.
constexpr double rate = 48000.0;

// The steps are in samples before the plug-in's latency, which is kept beside them and added when
// the output is read.
struct SongRun
{
    HarnessRun run;
    juce::AudioBuffer<float> output;
    std::vector<SongStep> steps;
    int latency = 0;
};

// The output has to be read before the steps are worked out, because its length is where the last
// block of the transport log ends. A failed run is not reported here: the buffer may then be
// empty, so callers check the exit code before they use the rest. The --info option is there for
// the latency line.
SongRun playSong (const juce::String& name, const std::vector<std::pair<const char*, double>>& values, double tempo,
                  const juce::String& signature, double seconds, const juce::StringArray& extra, double speed = 0.0)
{
    SongRun song;
    const auto home = makeTestHome (name);
    const auto loop = writeClickLoop (home);
    const auto state = writeStateBlock (home.getChildFile ("song.state"), stateXml (loop, values));
    const auto out = home.getChildFile ("song.wav");
    const auto transport = home.getChildFile ("transport.txt");

    juce::StringArray args { "--info", "--state-in", state.getFullPathName(), "--tempo", juce::String (tempo), "--sig", signature,
                             "--seconds", juce::String (seconds), "--speed", juce::String (speed), "--rate", juce::String (rate),
                             "--out", out.getFullPathName(), "--transport-log", transport.getFullPathName() };
    args.addArray (extra);
    song.run = runHarness (home, args);
    song.output = readOutput (out);
    song.steps = songSteps (readTransportLog (transport), song.output.getNumSamples(), tempo, rate);
    song.latency = song.run.value ("plugin.latency").getIntValue();
    return song;
}

// The slice each step played (-1: nothing began there), after checking that every click that
// began did so on its step, within two samples.
std::vector<int> readSlices (const SongRun& song, std::vector<juce::int64>& sixteenths, float& scale)
{
    // The result and the sixteenths are filled side by side, so index i means the same step in
    // both, including steps where nothing began.
    std::vector<Onset> onsets;
    std::vector<int> slices;

    for (const auto& step : song.steps)
    {
        const double at = step.sample + song.latency;

        // A step this close to the end may lack the flat top from which its level is read. The
        // steps come in time order, so the ones after it can be dropped too.
        if (at + 500.0 >= song.output.getNumSamples())
            break;

        const auto onset = findOnset (song.output, at);

        // A voice's fade-in may hold the first sample or two under the threshold.
        if (onset.sample >= 0)
        {
            // The search window of 24 samples is wider than this tolerance, so a click that is
            // slightly off is found and reported instead of counting as absent. Steps may fall
            // between samples: at 174 BPM a sixteenth is about 4137.93 samples, and a click due
            // there may begin at 4138, 4139 or 4140.
            EXPECT_GE (onset.sample, at - 0.5) << "the click of sixteenth " << step.sixteenth << " begins early";
            EXPECT_LE (onset.sample, at + 2.5) << "the click of sixteenth " << step.sixteenth << " begins late";
        }

        onsets.push_back (onset);
        sixteenths.push_back (step.sixteenth);
    }

    // With MIX at 100 %, TRIM at 0 dB and no volume effect a slice plays at the loop's own level;
    // a faint remainder of a fading voice is not a click.
    scale = 1.0f;

    for (const auto& onset : onsets)
    {
        // The threshold is half the quietest click, 0.125.
        if (onset.sample < 0 || onset.level < 0.5f * clickLevel (0))
        {
            slices.push_back (-1);
            continue;
        }

        // Undoes clickLevel, so the 0.04 must match the step used there: a level of 0.45 gives
        // (0.45 - 0.25) / 0.04 = 5. The clamp keeps the index valid for a level out of range, and
        // the check after it then fails, since 1.0 becomes slice 15, whose level is 0.85. The 0.01
        // allowed is a quarter of the gap between neighbours.
        const int slice = juce::jlimit (0, clickSlices - 1, static_cast<int> (std::lround ((onset.level - clickLevel (0)) / 0.04f)));
        EXPECT_NEAR (onset.level, clickLevel (slice), 0.01f) << "a click of no slice's level";
        slices.push_back (slice);
    }

    return slices;
}

struct SongCase
{
    const char* name;
    double tempo;
    const char* signature;
    double seconds;
    juce::StringArray extra;
};

// At CHAOS 0 the slice depends on the song position alone, whatever the bar length or the route by
// which the host got there. A block that begins at beat 21.3 is at sixteenth 85.2, so the first
// line it crosses is 86, and 86 modulo 16 asks for slice 6.
TEST (Songs, ChaosZeroPlaysTheLoopInItsOwnOrderOnTheSongsGrid)
{
    const SongCase cases[] = {
        { "song-120-stop", 120.0, "4/4", 6.0, { "--at", "2.3:stop", "--at", "2.9:play" } },
        { "song-90-7-8-cycle", 90.0, "7/8", 8.0, { "--loop", "0:7" } },
        { "song-174-jumps", 174.0, "4/4", 6.0, { "--at", "2.5:jump=21.3", "--at", "4.1:jump=40" } },
        { "song-174-7-8", 174.0, "7/8", 6.0, { "--start-beat", "3.5", "--at", "1.7:stop", "--at", "2.2:play", "--at", "3.9:jump=13.75" } },
        { "song-90-cycle-start", 90.0, "4/4", 8.0, { "--loop", "4:10.5", "--start-beat", "3" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto song = playSong (c.name, plainDiceValues (0.0, false), c.tempo, c.signature, c.seconds, c.extra);
        ASSERT_EQ (song.run.exitCode, 0) << song.run.lines.joinIntoString ("\n");
        ASSERT_TRUE (song.run.value ("output").contains ("finite=yes"));

        std::vector<juce::int64> sixteenths;
        float scale = 0.0f;
        const auto slices = readSlices (song, sixteenths, scale);
        // Guards against a song with few or no steps, over which the loop below would pass without
        // checking much. Six seconds at 120 BPM hold 48 sixteenths, of which the 0.6-second stop
        // takes about five.
        ASSERT_GT (slices.size(), 40u);

        for (size_t i = 0; i < slices.size(); ++i)
        {
            // The remainder of a negative number is negative in C++, so 16 is added and the
            // remainder taken again: sixteenth -3 becomes slice 13.
            const auto expected = static_cast<int> (((sixteenths[i] % clickSlices) + clickSlices) % clickSlices);
            EXPECT_EQ (slices[i], expected) << "sixteenth " << sixteenths[i];
        }
    }
}

// The order of each pass of the 4-beat loop, read from the output.
std::map<juce::int64, std::vector<int>> passOrders (const SongRun& song)
{
    // Sixteenth 37 belongs to pass 2, slot 5. A new pass starts with all slots at -2, meaning not
    // seen, which is kept apart from -1, where the step was played but no click began. Positions
    // must not be negative, as the remainder serves as an index.
    std::vector<juce::int64> sixteenths;
    float scale = 0.0f;
    const auto slices = readSlices (song, sixteenths, scale);
    std::map<juce::int64, std::vector<int>> orders;

    for (size_t i = 0; i < slices.size(); ++i)
    {
        auto& order = orders[sixteenths[i] / clickSlices];
        order.resize (clickSlices, -2);
        order[static_cast<size_t> (sixteenths[i] % clickSlices)] = slices[i];
    }

    // Only whole passes.
    for (auto it = orders.begin(); it != orders.end();)
        it = std::find (it->second.begin(), it->second.end(), -2) != it->second.end() ? orders.erase (it) : std::next (it);

    return orders;
}

// What a pass reads as when nothing was reordered.
std::vector<int> loopOrder()
{
    std::vector<int> order;

    for (int i = 0; i < clickSlices; ++i)
        order.push_back (i);

    return order;
}

TEST (Songs, KeepHoldsTheDicedPatternAcrossPasses)
{
    // KEEP goes on once the instance has rolled its pattern at CHAOS 50.
    const auto song = playSong ("song-keep", plainDiceValues (50.0, false), 120.0, "4/4", 14.0,
                                { "--at", "0.3:set=keep=On" }, 4.0);
    ASSERT_EQ (song.run.exitCode, 0) << song.run.lines.joinIntoString ("\n");

    // A pass lasts two seconds, so the 14 seconds hold about seven, and KEEP is switched on early
    // in the first. The map is sorted by pass, so its first entry is the earliest whole one.
    const auto orders = passOrders (song);
    ASSERT_GE (orders.size(), 5u);
    const auto& first = orders.begin()->second;
    // Without this the test could pass on a loop that was never diced, since its own order also
    // repeats from pass to pass.
    EXPECT_NE (first, loopOrder()) << "CHAOS 50 should reorder the loop";

    for (const auto& [pass, order] : orders)
        EXPECT_EQ (order, first) << "pass " << pass;
}

// Sixteen seconds are eight passes of two seconds. Two distinct orders are enough, so the test
// doesn't depend on how often or on which pass the pattern changes.
TEST (Songs, WithoutKeepThePatternRerollsAsTheSongPlays)
{
    const auto song = playSong ("song-reroll", plainDiceValues (50.0, false), 120.0, "4/4", 16.0, {});
    ASSERT_EQ (song.run.exitCode, 0) << song.run.lines.joinIntoString ("\n");

    const auto orders = passOrders (song);
    ASSERT_GE (orders.size(), 6u);
    std::set<std::vector<int>> distinct;

    for (const auto& [pass, order] : orders)
        distinct.insert (order);

    EXPECT_GE (distinct.size(), 2u) << "eight passes without KEEP played one pattern only";
}

// The three layouts share one home and one state. CHAOS is high and fills are on, with the effects
// left at their defaults, so much more of the processing runs than in the tests that read slices.
TEST (Songs, StressOfBlockSizesRatesLayoutsAndAutomationStaysFinite)
{
    const auto home = makeTestHome ("song-stress");
    const auto loop = writeClickLoop (home);
    const auto state = writeStateBlock (home.getChildFile ("song.state"), stateXml (loop, { { "chaos", 80.0 }, { "fillevery", 1.0 } }));

    const struct
    {
        const char* layout;
        const char* rates;
        int seed;
    } runs[] = {
        { "stereo", "44100,48000,88200,96000,176400,192000", 11 },
        { "mono", "48000,192000,44100", 12 },
        { "no-input", "96000,48000", 13 },
    };

    for (const auto& r : runs)
    {
        SCOPED_TRACE (r.layout);
        const auto run = runHarness (home, { "--state-in", state.getFullPathName(), "--drums", "2", "--layout", r.layout,
                                             "--stress", juce::String (r.seed), "--rates", r.rates, "--seconds", "18",
                                             "--speed", "12" });
        ASSERT_EQ (run.exitCode, 0) << run.lines.joinIntoString ("\n");

        const auto line = run.value ("stress");
        ASSERT_TRUE (line.isNotEmpty()) << run.lines.joinIntoString ("\n");
        // Takes the text between "key=" and the next space, or up to the end for the last field. A
        // missing key gives an empty string, which is why nonfinite is compared as text: read as a
        // number, it would pass for zero.
        const auto field = [&line] (const char* key)
        { return line.fromFirstOccurrenceOf (juce::String (key) + "=", false, false).upToFirstOccurrenceOf (" ", false, false); };

        EXPECT_EQ (field ("nonfinite"), "0") << line;
        // These bounds show that the run was a stress at all, with very small and very large
        // blocks, many changes of settings and several jumps. The peak is checked because silence
        // is finite too.
        EXPECT_LE (field ("smallest").getIntValue(), 4) << line;
        EXPECT_GE (field ("largest").getIntValue(), 2048) << line;
        EXPECT_GT (field ("settings").getIntValue(), 20) << line;
        EXPECT_GT (field ("jumps").getIntValue(), 3) << line;
        EXPECT_GT (field ("peak").getFloatValue(), 0.01f) << "the loop never sounded: " << line;
    }
}
} // namespace
