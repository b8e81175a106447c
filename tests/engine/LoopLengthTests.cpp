/*
 * Checks how a loop's length in beats is estimated: tempoFromName reads a tempo from the name,
 * beatsFromDuration turns seconds and tempo into beats, and estimateBeats joins the two. A tempo
 * of 0 means none is known, and the beats are then chosen from the duration alone. The last test
 * needs a real file on disk, since the name counts only when the loop's path leads to one.
 */
#include "engine/LoopLength.h"

#include "LoopFixtures.h"

#include <gtest/gtest.h>

TEST (LoopLength, TempoFromName)
{
    struct Case
    {
        const char* name;
        double expected;
    };

    // A number next to "bpm" wins over an earlier plain one: 174 over 100. Otherwise the first
    // plain number in range is taken; 50 is accepted, while 49, 221 and 240 are not.
    const Case cases[] = {
        { "Break 92bpm", 92.0 },
        { "Loop_120_Am", 120.0 },
        { "Loop a120", 0.0 },
        { "x120 groove", 120.0 },
        { "Take 2 - 96 BPM", 96.0 },
        { "Groove 100 x 174bpm", 174.0 },
        { "Groove 100 then 140", 100.0 },
        { "BPM 128 loop", 128.0 },
        { "bpm:128 (remembered, not next to bpm)", 128.0 },
        { "Kit bpm128", 128.0 },
        { "Kit abc128 140", 140.0 },
        { "Beat 240", 0.0 },
        { "Slow 50 fast 220", 50.0 },
        { "Edge 49 and 221", 0.0 },
        { "Tape 97.5 bpm", 97.5 },
        { "Ver 1.2.130", 0.0 },
        { "Dub 90.5.3 bpm", 90.5 },
        { "", 0.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_DOUBLE_EQ (tempoFromName (juce::String (c.name)), c.expected);
    }

    // No path is set, yet the name is read: the check for a file belongs to estimateBeats.
    LoopData loop;
    loop.name = "Drums 120 BPM";
    EXPECT_DOUBLE_EQ (tempoFromName (loop), 120.0);
}

TEST (LoopLength, BeatsFromDurationAndTempo)
{
    struct Case
    {
        const char* what;
        double seconds, tempo;
        int expected;
    };

    // With a tempo the count starts from seconds * tempo / 60, so 1.5 s at 120 is 3. Without one,
    // 60 s gives 64 although 128 beats would lie nearer 120 BPM: 64 is the highest choice.
    const Case cases[] = {
        { "2.0 s at 120: b = 4", 2.0, 120.0, 4 },
        { "2.1 s at 120: 4.2 is near 4", 2.1, 120.0, 4 },
        { "2.2 s at 120: 4.4 is not near 4", 2.2, 120.0, 4 },
        { "1.5 s at 120: 3 beats", 1.5, 120.0, 3 },
        { "7.9 s at 120: 15.8 is near 16", 7.9, 120.0, 16 },
        { "2.75 s at 120: 5.5 rounds to 6", 2.75, 120.0, 6 },
        { "0.4 s at 120: 0.8 beats is 1", 0.4, 120.0, 1 },
        { "0.25 s at 120: falls through to 1 or 2", 0.25, 120.0, 1 },
        { "2.0 s, no tempo: 4 beats at 120", 2.0, 0.0, 4 },
        { "1.0 s, no tempo: only 1 or 2", 1.0, 0.0, 2 },
        { "4.0 s, no tempo: 8 beats", 4.0, 0.0, 8 },
        { "16.0 s, no tempo: 32 beats", 16.0, 0.0, 32 },
        { "60 s, no tempo: 64 beats is the nearest", 60.0, 0.0, 64 },
        { "zero length", 0.0, 120.0, 4 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (beatsFromDuration (c.seconds, c.tempo), c.expected);
    }
}

TEST (LoopLength, NameCountsOnlyForAnExistingFile)
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    // Picks an unused name, so the deletion at the end cannot hit a file that was already there.
    const auto file = home.getNonexistentChildFile ("Drums 120 BPM", ".wav");
    ASSERT_TRUE (file.create().wasOk());

    // 1.5 s is 3 beats at 120 BPM, but 4 beats would be 160 BPM without the name.
    auto loop = LoopFixtures::makeSilentLoop (1.5);
    loop.name = "Drums 120 BPM";

    loop.filePath = file.getFullPathName();
    estimateBeats (loop);
    EXPECT_EQ (loop.beats, 3);
    EXPECT_EQ (loop.detectedBeats, 3);

    loop.filePath = file.getSiblingFile ("missing.wav").getFullPathName();
    estimateBeats (loop);
    EXPECT_EQ (loop.beats, 4);

    // A folder exists but is not a file, so the name is ignored here too.
    loop.filePath = file.getParentDirectory().getFullPathName();
    estimateBeats (loop);
    EXPECT_EQ (loop.beats, 4);

    loop.filePath = "relative.wav";
    estimateBeats (loop);
    EXPECT_EQ (loop.detectedBeats, 4);

    // The EXPECT checks above carry on after a failure, so the file is still removed.
    file.deleteFile();
}
