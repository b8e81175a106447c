// The saved state through the built VST3 binary: an instance that opened with the saved default
// saves its state in one process, another process restores it, and both play the same.

#include "HarnessRunner.h"
#include "SongFixtures.h"

#include <gtest/gtest.h>

namespace
{
// A saved default of a starter loop cut into sixteenths, held by KEEP without fills, whose
// pattern is the given order of the sixteen slices with a reversed step 5.
void writeSavedDefault (const juce::File& home, const juce::String& order)
{
    juce::XmlElement root ("QUORBLIX");
    root.setAttribute ("loop", "starter:0");
    root.setAttribute ("pattern", "16|" + order + "|||5:1|||");

    for (const auto& [id, value] : std::vector<std::pair<const char*, double>> { { "cut", 1.0 }, { "keep", 1.0 }, { "fillevery", 0.0 } })
    {
        auto* param = root.createNewChildElement ("PARAM");
        param->setAttribute ("id", id);
        param->setAttribute ("value", value);
    }

    const auto folder = home.getChildFile ("Music/QUORBLIX Presets/.Default");
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_TRUE (root.writeTo (folder.getChildFile (".Default.quorblix")));
}

juce::StringArray playArgs (const juce::File& out)
{
    return { "--seconds", "4", "--speed", "0", "--block", "480", "--out", out.getFullPathName() };
}

float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    float largest = 0.0f;

    for (int channel = 0; channel < a.getNumChannels(); ++channel)
        for (int i = 0; i < a.getNumSamples(); ++i)
            largest = std::max (largest, std::abs (a.getSample (channel, i) - b.getSample (channel, i)));

    return largest;
}

TEST (StateRoundTrip, AStateSavedByOneProcessPlaysTheSameLoopAndPatternInAnother)
{
    const auto savedHome = makeTestHome ("roundtrip-saved");
    writeSavedDefault (savedHome, "15,14,13,12,11,10,9,8,7,6,5,4,3,2,1,0");
    const auto state = savedHome.getChildFile ("state.bin");
    const auto savedOut = savedHome.getChildFile ("saved.wav");

    auto args = playArgs (savedOut);
    args.addArray ({ "--state-out", state.getFullPathName() });
    const auto saved = runHarness (savedHome, args);
    ASSERT_EQ (saved.exitCode, 0) << saved.lines.joinIntoString ("\n");
    EXPECT_TRUE (savedHome.getChildFile (".config/Pelmarine/Logs/QUORBLIX.log").loadFileAsString().contains ("Loaded preset .Default"));

    // Another user's home: no saved default, only the state the host kept.
    const auto restoredHome = makeTestHome ("roundtrip-restored");
    const auto restoredOut = restoredHome.getChildFile ("restored.wav");
    args = playArgs (restoredOut);
    args.addArray ({ "--state-in", state.getFullPathName() });
    const auto restored = runHarness (restoredHome, args);
    ASSERT_EQ (restored.exitCode, 0) << restored.lines.joinIntoString ("\n");

    const auto a = readOutput (savedOut);
    const auto b = readOutput (restoredOut);
    ASSERT_EQ (a.getNumSamples(), 4 * 48000);
    ASSERT_EQ (b.getNumSamples(), a.getNumSamples());
    EXPECT_GT (a.getMagnitude (0, a.getNumSamples()), 0.05f) << "the loop plays";
    EXPECT_LT (largestDifference (a, b), 1.0e-6f);

    // The pattern is what made it sound so: the loop in its own order sounds otherwise.
    const auto plainHome = makeTestHome ("roundtrip-plain");
    writeSavedDefault (plainHome, "0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15");
    const auto plainOut = plainHome.getChildFile ("plain.wav");
    const auto plain = runHarness (plainHome, playArgs (plainOut));
    ASSERT_EQ (plain.exitCode, 0) << plain.lines.joinIntoString ("\n");
    EXPECT_GT (largestDifference (a, readOutput (plainOut)), 0.05f);
}
} // namespace
