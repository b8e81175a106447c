// The LITE bundle as a host sees it: its own identity beside the full edition's, three host
// parameters, its own log, and the capture that starts by itself and becomes the diced loop.

#include "SongFixtures.h"

#include <gtest/gtest.h>

namespace
{
// Runs the harness with --info and checks its "key: value" report against a table, then the
// parameter lines by part of their text, then which log file the run left behind.
TEST (LiteBundle, IdentityAsTheFactoryAndTheHostSeeIt)
{
    const auto home = makeTestHome ("lite-identity");
    const auto run = runHarnessOn (liteVst3Bundle(), home, { "--info" });
    // The harness's stderr is merged into these lines, so a failed start shows its own message
    // here.
    ASSERT_EQ (run.exitCode, 0) << run.lines.joinIntoString ("\n");

    const struct
    {
        const char* key;
        const char* expected;
    } facts[] = {
        { "factory.vendor", "Pelmarine" },
        { "factory.classes", "2" },
        { "class[0].name", "QUORBLIX LITE" },
        { "class[0].category", "Audio Module Class" },
        { "class[0].subcategories", "Fx" },
        { "class[0].vendor", "Pelmarine" },
        { "class[0].version", "1.0.0" },
        { "class[0].sdk", "VST 3.8.0" },
        { "class[0].cid", "ABCDEF019182FAEB506C6D725172626C" },
        { "class[1].name", "QUORBLIX LITE" },
        { "class[1].category", "Component Controller Class" },
        { "class[1].cid", "ABCDEF011234ABCD506C6D725172626C" },
        { "plugin.vendor", "Pelmarine" },
        { "plugin.version", "1.0.0" },
        { "plugin.category", "Fx" },
        { "bus.input[0]", "\"Input\" Stereo channels=2 enabled=yes" },
        { "bus.output[0]", "\"Output\" Stereo channels=2 enabled=yes" },
        { "parameters", "3" },
        { "bypass", "\"Bypass\"" },
    };

    // A key missing from the report reads as an empty string, so it fails here under its own name.
    for (const auto& fact : facts)
        EXPECT_EQ (run.value (fact.key), fact.expected) << fact.key;

    // hashCode() is a signed int; the mask clears the sign bit, so a negative hash still gives a
    // non-negative id. The id follows from the text "cut", so changing that text changes the id.
    EXPECT_TRUE (run.value ("param[0]").startsWith ("id=" + juce::String (juce::String ("cut").hashCode() & 0x7fffffff) + " name=\"Cut\""));
    EXPECT_TRUE (run.value ("param[1]").contains ("name=\"Mix\""));
    EXPECT_TRUE (run.value ("param[2]").contains ("name=\"Bypass\""));

    const auto logs = home.getChildFile (".config/Pelmarine/Logs");
    EXPECT_TRUE (logs.getChildFile ("QUORBLIX LITE.log").existsAsFile());
    // Both editions log into the same folder, so only the file name keeps them apart.
    EXPECT_FALSE (logs.getChildFile ("QUORBLIX.log").exists());
}

TEST (LiteBundle, RecordsTwoBarsOfTheTrackThenPlaysADicedPattern)
{
    // The drums play two bars and then stop; an instance that only passed its input through would
    // fall silent with them.
    const auto home = makeTestHome ("lite-capture");
    const auto out = home.getChildFile ("out.wav");
    const auto run = runHarnessOn (liteVst3Bundle(), home,
                                   { "--drums", "2", "--tempo", "120", "--seconds", "12", "--speed", "4", "--out", out.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.lines.joinIntoString ("\n");

    const auto captures = home.getChildFile (".config/Pelmarine/QUORBLIX LITE/Captures")
                              .findChildFiles (juce::File::findFiles, false, "Capture * 120 BPM.wav");
    // Has to stop the test on a mismatch, since getFirst() on an empty array gives an empty File.
    ASSERT_EQ (captures.size(), 1);
    EXPECT_FALSE (home.getChildFile ("Music/QUORBLIX Captures").exists());

    auto reader = openWav (captures.getFirst());
    ASSERT_NE (reader, nullptr);
    // Eight beats of 0.5 s are 4 s, or 192000 samples at 48 kHz.
    EXPECT_EQ (reader->lengthInSamples, 4 * 48000); // two bars of 4/4 at 120 BPM

    const auto output = readOutput (out);
    // The exact length keeps the range measured below, 384000 to 576000, inside the buffer.
    ASSERT_EQ (output.getNumSamples(), 12 * 48000);
    // The drums' two bars last 4 s, so starting at 8 s leaves a wide margin after them.
    const int afterTheDrums = 8 * 48000;
    EXPECT_GT (output.getMagnitude (afterTheDrums, output.getNumSamples() - afterTheDrums), 0.1f);

    const auto log = home.getChildFile (".config/Pelmarine/Logs/QUORBLIX LITE.log").loadFileAsString();
    EXPECT_TRUE (log.contains ("Move: THRU off: 2 bars recorded, a new pattern")) << log;
}
} // namespace
