/*
 * Runs the built plug-in in a separate harness process for each question and compares what that
 * process reports with fixed expectations. A test names a home folder, passes command-line options
 * and reads back the exit code, keyed lines of text, the log or a WAV. The exit code is asserted
 * first, because the output of a failed run is not worth comparing. The state test starts two
 * processes in one home, so that only the file passes the values on. The tables are the plug-in's
 * outward contract: IDs, names, texts and order that hosts rely on.
 */
#include "HarnessRunner.h"

#include <gtest/gtest.h>

#include <regex>

namespace
{
// The hash may be negative, so it becomes unsigned before the top bit is masked off, and is then
// widened so that it prints as a plain positive number. A hash of -1 gives 0xffffffff and then
// 2147483647. Hosts store automation under this number, so renaming a string ID would cut old
// projects off from the parameter.
juce::String hostParameterId (const char* id)
{
    // The toolkit's VST3 client numbers a parameter by the hash of its string ID, kept positive.
    return juce::String (static_cast<juce::int64> (static_cast<juce::uint32> (juce::String (id).hashCode()) & 0x7fffffffu));
}

TEST (PluginBinary, IdentityAsTheFactoryAndTheHostSeeIt)
{
    const auto run = runHarness (makeTestHome ("identity"), { "--info" });
    ASSERT_EQ (run.exitCode, 0) << run.lines.joinIntoString ("\n");

    // All values are compared as the text the harness prints, numbers included. Hosts find a
    // plug-in again by its class ID, so a changed cid would leave saved projects unable to load
    // it.
    const struct
    {
        const char* key;
        const char* expected;
    } facts[] = {
        { "factory.vendor", "Pelmarine" },
        { "factory.url", "" },
        { "factory.email", "" },
        { "factory.flags", "16" },
        { "factory.classes", "2" },
        { "class[0].name", "QUORBLIX" },
        { "class[0].category", "Audio Module Class" },
        { "class[0].subcategories", "Fx" },
        { "class[0].vendor", "Pelmarine" },
        { "class[0].version", "1.0.0" },
        { "class[0].sdk", "VST 3.8.0" },
        { "class[0].cid", "ABCDEF019182FAEB506C6D7251726278" },
        { "class[0].cardinality", "2147483647" },
        { "class[0].flags", "0" },
        { "class[0].unicode", "yes" },
        { "class[1].name", "QUORBLIX" },
        { "class[1].category", "Component Controller Class" },
        { "class[1].subcategories", "Fx" },
        { "class[1].sdk", "VST 3.8.0" },
        { "class[1].cid", "ABCDEF011234ABCD506C6D7251726278" },
        { "class[1].unicode", "yes" },
        { "plugin.name", "QUORBLIX" },
        { "plugin.vendor", "Pelmarine" },
        { "plugin.version", "1.0.0" },
        { "plugin.category", "Fx" },
        { "plugin.isInstrument", "no" },
        { "plugin.acceptsMidi", "no" },
        { "plugin.producesMidi", "no" },
        { "plugin.tail", "0" },
        { "bus.input[0]", "\"Input\" Stereo channels=2 enabled=yes" },
        { "bus.output[0]", "\"Output\" Stereo channels=2 enabled=yes" },
        { "programLists", "1" },
        { "programList[0].program[0]", "\"QUORBLIX\"" },
        { "parameters", "22" },
        { "bypass", "\"Bypass\"" },
    };

    // EXPECT lets one run report all the facts that differ, each with its key.
    for (const auto& fact : facts)
        EXPECT_EQ (run.value (fact.key), fact.expected) << fact.key;
}

TEST (PluginBinary, TwentyTwoParametersInOrderWithTheirTexts)
{
    const auto run = runHarness (makeTestHome ("parameters"), { "--info" });
    ASSERT_EQ (run.exitCode, 0);

    // A row's place in the table is the parameter's index in the host, so moving a parameter fails
    // the test even when its texts are unchanged.
    const struct
    {
        const char* id;
        const char* name;
        const char* defaultText;
        const char* minText;
        const char* maxText;
    } expected[] = {
        { "chaos", "Chaos", "25%", "0%", "100%" },
        { "cut", "Cut", "1/8", "Hits", "1/4" },
        { "keep", "Keep", "Off", "Off", "On" },
        { "fillevery", "Fill every", "2 bars", "Off", "8 bars" },
        { "filllength", "Fill length", "1 beat", "1 beat", "1 bar" },
        { "groove", "Groove", "On", "Off", "On" },
        { "rev", "Reverse", "On", "Off", "On" },
        { "pitch", "Pitch", "On", "Off", "On" },
        { "pan", "Pan", "On", "Off", "On" },
        { "filter", "Filter", "On", "Off", "On" },
        { "stutter", "Stutter", "On", "Off", "On" },
        { "volume", "Volume", "On", "Off", "On" },
        { "reverb", "Reverb", "On", "Off", "On" },
        { "delay", "Delay", "On", "Off", "On" },
        { "drive", "Drive", "On", "Off", "On" },
        { "trim", "Trim", "0 dB", "OFF", "+12 dB" },
        { "trackdelay", "Track delay", "0 ms", "-100 ms", "500 ms" },
        { "transpose", "Loop pitch", "0 st", "-12 st", "+12 st" },
        { "sens", "Sens", "50%", "0%", "100%" },
        { "mix", "Mix", "100%", "0%", "100%" },
        { "swing", "Swing", "50%", "50%", "75%" },
        { "bypass", "Bypass", "Off", "Off", "On" },
    };

    // The five groups are the number, the name and the default, lowest and highest texts. The
    // normalised default and the middle text may be anything of the right form, but the label must
    // be empty and the parameter automatable. For "cut" the line has to carry name="Cut",
    // text="1/8", min="Hits" and max="1/4".
    const std::regex pattern ("id=(\\d+) name=\"([^\"]*)\" default=[0-9.]+ text=\"([^\"]*)\" .* label=\"\" min=\"([^\"]*)\" mid=\"[^\"]*\" max=\"([^\"]*)\" automatable=yes");

    // The count is written out here and also in the "parameters" fact of the identity test. A new
    // parameter needs a row in the table and both numbers raised.
    for (int i = 0; i < 22; ++i)
    {
        SCOPED_TRACE (expected[i].id);
        // Kept in a named string because the match holds iterators into it, which would dangle if
        // the text were a temporary.
        const auto line = run.value ("param[" + juce::String (i) + "]").toStdString();
        std::smatch match;
        ASSERT_TRUE (std::regex_match (line, match, pattern)) << line;
        EXPECT_EQ (match[1].str(), hostParameterId (expected[i].id).toStdString());
        EXPECT_EQ (match[2].str(), expected[i].name);
        EXPECT_EQ (match[3].str(), expected[i].defaultText);
        EXPECT_EQ (match[4].str(), expected[i].minText);
        EXPECT_EQ (match[5].str(), expected[i].maxText);
    }
}

// The accepted layouts have one or two channels, equal on both sides, or no input with a stereo
// output. Unequal sides and anything wider than stereo are refused.
TEST (PluginBinary, BusLayoutsAHostMayOffer)
{
    const auto run = runHarness (makeTestHome ("layouts"), { "--layouts" });
    ASSERT_EQ (run.exitCode, 0);
    EXPECT_EQ (run.value ("layout stereo-stereo"), "accepted");
    EXPECT_EQ (run.value ("layout mono-mono"), "accepted");
    EXPECT_EQ (run.value ("layout disabled-stereo"), "accepted");
    EXPECT_EQ (run.value ("layout mono-stereo"), "refused");
    EXPECT_EQ (run.value ("layout stereo-mono"), "refused");
    EXPECT_EQ (run.value ("layout 5.1-5.1"), "refused");
}

// The six values set here all differ from their defaults, such as CHAOS 61 against 25, so a
// restore that did nothing would fail. The second process gets no settings of its own, only the
// file.
TEST (PluginBinary, StateSavedByOneProcessRestoresInAnother)
{
    const auto home = makeTestHome ("state");
    const auto stateFile = home.getChildFile ("state.bin");
    const auto saved = runHarness (home, { "--set", "chaos=61", "--set", "cut=Hits", "--set", "swing=66", "--set", "trim=-3.5",
                                           "--set", "keep=On", "--set", "transpose=-7", "--state-out", stateFile.getFullPathName(), "--values" });
    ASSERT_EQ (saved.exitCode, 0) << saved.lines.joinIntoString ("\n");

    const auto restored = runHarness (home, { "--state-in", stateFile.getFullPathName(), "--values" });
    ASSERT_EQ (restored.exitCode, 0) << restored.lines.joinIntoString ("\n");

    // The two arrays are paired by index. Values are set by string ID but printed by name, which
    // is why "transpose" is looked up as "Loop pitch". The quotes belong to the comparison, so
    // "161%" could not pass for "61%". This check has to stand beside the exact one below, which
    // would also pass if the settings had never taken effect.
    const char* changed[] = { "Chaos", "Cut", "Swing", "Trim", "Keep", "Loop pitch" };
    const char* texts[] = { "61%", "Hits", "66%", "-3.5 dB", "On", "-7 st" };

    for (size_t i = 0; i < std::size (changed); ++i)
        EXPECT_TRUE (restored.value ("value \"" + juce::String (changed[i]) + "\"").endsWith ("\"" + juce::String (texts[i]) + "\""))
            << changed[i] << ": " << restored.value ("value \"" + juce::String (changed[i]) + "\"");

    // Every value, untouched ones included, comes back exactly.
    for (const auto& line : saved.lines)
    {
        // Only the value lines are compared, as the two processes are given different options and
        // may print other lines that differ.
        if (line.startsWith ("value "))
        {
            EXPECT_TRUE (restored.lines.contains (line)) << line;
        }
    }
}

// Two seconds at 48 kHz are 96,000 samples, which is 320 whole blocks of 300.
TEST (PluginBinary, PlaysADrumLoopIntoAWavAndLogsItsOpening)
{
    const auto home = makeTestHome ("play");
    const auto out = home.getChildFile ("out.wav");
    const auto run = runHarness (home, { "--drums", "1", "--tempo", "120", "--seconds", "2", "--block", "300", "--speed", "0", "--out", out.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.lines.joinIntoString ("\n");

    auto reader = openWav (out);
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->sampleRate, 48000.0);
    EXPECT_EQ (reader->lengthInSamples, 96000);
    EXPECT_TRUE (run.value ("output").contains ("finite=yes"));

    // The opening line is a date and time to the second, two spaces, the name with its version,
    // and a carriage return with the line feed. Dots in the version are escaped so that they match
    // only dots.
    const auto log = home.getChildFile (".config/Pelmarine/Logs/QUORBLIX.log").loadFileAsString();
    EXPECT_TRUE (std::regex_search (log.toStdString(), std::regex ("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d  ---- QUORBLIX 1\\.0\\.0 opened\r\n")))
        << log;
}

// The old text in the expected line, 25%, is CHAOS's default, since nothing sets it before the
// move at 0.3 seconds.
TEST (PluginBinary, AParameterMoveDuringPlaybackIsLoggedByTheTimer)
{
    const auto home = makeTestHome ("moves");
    const auto run = runHarness (home, { "--seconds", "1.0", "--at", "0.3:set=chaos=40", "--linger", "0.8" });
    ASSERT_EQ (run.exitCode, 0) << run.lines.joinIntoString ("\n");

    const auto log = home.getChildFile (".config/Pelmarine/Logs/QUORBLIX.log").loadFileAsString();
    EXPECT_TRUE (log.contains ("  Move: Chaos: 25% -> 40%\r\n")) << log;
}
} // namespace
