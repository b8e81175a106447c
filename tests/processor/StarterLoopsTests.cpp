/*
 * Checks how StarterLoops picks, names and builds a starter loop from an index. When the starter
 * folder holds loop files, the index wraps over those files and the chosen one is loaded;
 * otherwise it wraps over six built-in loops that are rendered in code. A file that cannot be
 * loaded is replaced by a built-in loop that keeps the file's index. Tests on LoopFileTest put
 * their files in starterFolder() before calling StarterLoops, because the folder's content decides
 * which path is taken.
 */
#include "LoopFileFixtures.h"

#include "processor/StarterLoops.h"

namespace
{
using StarterLoopsTest = LoopFileTest;

// The cast comes before the product, so both the squares and their sum are worked out in double.
double sumOfSquares (const juce::AudioBuffer<float>& audio)
{
    double sum = 0.0;

    for (int channel = 0; channel < audio.getNumChannels(); ++channel)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            sum += static_cast<double> (audio.getSample (channel, i)) * audio.getSample (channel, i);

    return sum;
}

TEST_F (StarterLoopsTest, TheSixBuiltInLoopsAreOneBarEachAtTheirTempo)
{
    // The lengths are four beats at 48000 Hz, rounded to whole samples: 4 * 60 / 96 * 48000 =
    // 120000, and at 172 BPM 66976.74 becomes 66977.
    const struct
    {
        const char* name;
        const char* style;
        int samples;
        double tempo;
        double energy; // sum of squares over both channels: every build must render the same bar
    } expected[] = {
        { "Dusty Funk Break", "Breaks", 120000, 96.0, 5868.314270 },
        { "Boom Bap Kit", "Hip-hop", 128000, 90.0, 7749.562262 },
        { "Techno Rumble", "Techno", 90000, 128.0, 10902.903173 },
        { "Jungle Roller", "DnB", 66977, 172.0, 5672.309932 },
        { "Trap Hat Run", "Trap", 82286, 140.0, 11206.269069 },
        { "Garage Shuffle", "UKG", 87273, 132.0, 8995.216383 },
    };

    // About 0.625. The loops are expected to share this peak, whatever their style.
    const auto expectedPeak = 0.75 * std::tanh (1.2);

    for (int k = 0; k < 6; ++k)
    {
        const auto& e = expected[k];
        SCOPED_TRACE (e.name);
        const auto loop = StarterLoops::buildStarterLoops (k);
        ASSERT_NE (loop, nullptr);

        EXPECT_EQ (loop->name, e.name);
        EXPECT_EQ (loop->kindText, e.style);
        EXPECT_EQ (loop->starterIndex, k);
        EXPECT_TRUE (loop->filePath.isEmpty());
        EXPECT_EQ (loop->sampleRate, 48000.0);
        EXPECT_EQ (loop->audio.getNumChannels(), 2);
        EXPECT_EQ (loop->audio.getNumSamples(), e.samples);
        EXPECT_EQ (loop->beats, 4);
        EXPECT_EQ (loop->detectedBeats, 4);
        // The rounded length shifts the tempo a little, so an exact match would fail: 66977
        // samples give about 171.9993 BPM, not 172.
        EXPECT_NEAR (getLoopTempo (*loop), e.tempo, 0.01);

        const auto peak = std::max (loop->audio.getMagnitude (0, 0, e.samples), loop->audio.getMagnitude (1, 0, e.samples));
        EXPECT_NEAR (peak, expectedPeak, 1.0e-5);
        // Catches a change in the rendered sound that leaves length and peak as they were.
        EXPECT_NEAR (sumOfSquares (loop->audio), e.energy, 1.0e-3);

        EXPECT_EQ (loop->overview.size(), static_cast<size_t> (LoopData::overviewPoints));
        EXPECT_GE (loop->hits.size(), 4u);
        EXPECT_EQ (loop->hitKinds.size(), loop->hits.size());
        EXPECT_EQ (loop->regionStart, 0);
        EXPECT_EQ (loop->regionEnd, e.samples);
        ASSERT_NE (loop->wholeFile, nullptr);
    }
}

// Index 8 wraps to 2 and -1 wraps to 5. Samples are compared exactly, so a render must not depend
// on earlier renders or on unseeded random values.
TEST_F (StarterLoopsTest, AnyIndexWrapsIntoTheSixAndRendersTheSameSamples)
{
    const auto techno = StarterLoops::buildStarterLoops (8);
    EXPECT_EQ (techno->name, "Techno Rumble");
    EXPECT_EQ (techno->starterIndex, 2);
    EXPECT_EQ (techno->audio.getNumSamples(), 90000);
    EXPECT_DOUBLE_EQ (getLoopTempo (*techno), 128.0);

    const auto garage = StarterLoops::buildStarterLoops (-1);
    EXPECT_EQ (garage->name, "Garage Shuffle");
    EXPECT_EQ (garage->starterIndex, 5);

    const auto again = StarterLoops::buildStarterLoops (2);
    ASSERT_EQ (again->audio.getNumSamples(), techno->audio.getNumSamples());

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < techno->audio.getNumSamples(); ++i)
            ASSERT_EQ (again->audio.getSample (channel, i), techno->audio.getSample (channel, i)) << channel << " " << i;
}

TEST_F (StarterLoopsTest, AnEmptyStarterFolderGivesTheBuiltInNames)
{
    ASSERT_TRUE (starterFolder().createDirectory());
    // A file that is not a loop must not count, so the folder is still treated as empty.
    ASSERT_TRUE (starterFolder().getChildFile ("readme.txt").create());

    EXPECT_EQ (StarterLoops::getStarterLoopsRoot(), starterFolder());
    EXPECT_TRUE (StarterLoops::getStarterLoopsFolder().isEmpty());
    EXPECT_EQ (StarterLoops::countStarterLoops(), 6);
    // Name and index lookups cover files only, so they find nothing here, while the count and the
    // display names fall back to the built-in loops.
    EXPECT_EQ (StarterLoops::getStarterName (2), "");
    EXPECT_EQ (StarterLoops::findStarterIndex ("Techno Rumble"), -1);
    EXPECT_EQ (StarterLoops::getStarterDisplayName (0), "Dusty Funk Break  (Breaks)");
    EXPECT_EQ (StarterLoops::getStarterDisplayName (-1), "Garage Shuffle  (UKG)");
    EXPECT_EQ (StarterLoops::getStarterDisplayName (9), "Jungle Roller  (DnB)");
}

using RealStarterFolderTest = ProcessorTest;

// Uses ProcessorTest and not LoopFileTest, because the subject is the default path and not
// starterFolder(). Only the path is compared, so the folder need not exist.
TEST_F (RealStarterFolderTest, TheStarterFolderIsSharedByAllUsers)
{
    EXPECT_EQ (StarterLoops::getStarterLoopsRoot().getFullPathName(), "/opt/Pelmarine/QUORBLIX/Starter Loops");
}

// The files are created empty, which is enough because listing does not need their audio. The
// Breakbeat Drums files come first, with 2 before 10 by number and not by character; the rest
// follow by name, and the hidden file is left out.
TEST_F (StarterLoopsTest, StarterFilesAreListedInStarterOrder)
{
    for (const auto* name : { "Shaker.wav", "Amen Break.wav", "Breakbeat Drums 10.wav", "Breakbeat Drums 2.wav", "Drum 1.wav", ".hidden.wav" })
        ASSERT_TRUE (starterFolder().getChildFile (name).create());

    juce::StringArray names;

    for (const auto& file : StarterLoops::getStarterLoopsFolder())
        names.add (file.getFileName());

    EXPECT_EQ (names, juce::StringArray ({ "Breakbeat Drums 2.wav", "Breakbeat Drums 10.wav", "Amen Break.wav", "Drum 1.wav", "Shaker.wav" }));
    EXPECT_EQ (StarterLoops::countStarterLoops(), 5);
    EXPECT_EQ (StarterLoops::getStarterName (-1), "Shaker.wav");
    // With five files, 7 wraps to 2.
    EXPECT_EQ (StarterLoops::getStarterName (7), "Amen Break.wav");
    EXPECT_EQ (StarterLoops::findStarterIndex ("Drum 1.wav"), 3);
    // The lookup needs the full file name with its extension, unlike the display name, which drops
    // it.
    EXPECT_EQ (StarterLoops::findStarterIndex ("Drum 1"), -1);
    EXPECT_EQ (StarterLoops::getStarterDisplayName (2), "Amen Break");
}

TEST_F (StarterLoopsTest, DisplayNamesShowTheTempoOnce)
{
    ASSERT_TRUE (starterFolder().getChildFile ("Boom 90 BPM.wav").create());

    // With a single file each index wraps to 0. The file is empty, so the tempo can only come from
    // its name, and it must not appear twice. The middle dot is not ASCII, so the expected text
    // has to be passed as UTF-8.
    for (int i = -7; i <= 7; ++i)
        EXPECT_EQ (StarterLoops::getStarterDisplayName (i), juce::String (juce::CharPointer_UTF8 ("Boom \xc2\xb7 90 BPM"))) << i;
}

TEST_F (StarterLoopsTest, StarterFilesLoadAsStarters)
{
    // 2.5 seconds is four beats at 96 BPM, so the length agrees with the tempo in the name.
    ASSERT_TRUE (writeBurstFile (starterFolder().getChildFile ("Funk Break 96bpm.wav"), 2.5));
    const auto loop = StarterLoops::buildStarterLoops (1);
    ASSERT_NE (loop, nullptr);

    EXPECT_EQ (loop->starterIndex, 0);
    EXPECT_EQ (loop->name, juce::String (juce::CharPointer_UTF8 ("Funk Break \xc2\xb7 96 BPM")));
    EXPECT_TRUE (loop->kindText == "Drums" || loop->kindText == "Percussion") << loop->kindText;
    EXPECT_EQ (loop->kindText, classifyLoop (*loop).percussion == 1 ? "Percussion" : "Drums");
    EXPECT_EQ (loop->filePath, starterFolder().getChildFile ("Funk Break 96bpm.wav").getFullPathName());
    // 2.5 seconds at 44100 Hz: the file keeps its own rate and is not brought to the 48000 Hz of
    // the built-in loops.
    EXPECT_EQ (loop->audio.getNumSamples(), 110250);
    EXPECT_EQ (loop->beats, 4);
}

TEST_F (StarterLoopsTest, AStarterFileThatFailsGivesABuiltInLoopWithTheFilesIndex)
{
    // Eight files; the last one is broken: the loop that stands in is built-in 7 mod 6 = 1, and
    // it stays starter 7 so that stepping on from it continues through the files.
    for (int k = 0; k < 7; ++k)
        ASSERT_TRUE (writeBurstFile (starterFolder().getChildFile ("Loop " + juce::String (k + 1) + ".wav"), 0.5));

    // Plain text under a .wav name is still listed as the eighth file, but it cannot be decoded,
    // so the failure comes at loading.
    ASSERT_TRUE (starterFolder().getChildFile ("Loop 8.wav").replaceWithText ("broken"));

    const auto loop = StarterLoops::buildStarterLoops (-1);
    ASSERT_NE (loop, nullptr);
    EXPECT_EQ (loop->starterIndex, 7);
    EXPECT_EQ (loop->name, "Boom Bap Kit");
    EXPECT_EQ (loop->kindText, "Hip-hop");
    // The built-in length shows that the audio was replaced too, and not just the name.
    EXPECT_EQ (loop->audio.getNumSamples(), 128000);
}
} // namespace
