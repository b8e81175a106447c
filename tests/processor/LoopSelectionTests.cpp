/*
 * Drives loop selection through the processor: loading files, opening folders, stepping, random
 * picks, starter loops, regions, loop length and clearing. Tests write short sounds or broken
 * files, call the processor, then read the outcome from the current loop, the status text, the log
 * and the saved last folder. Steps and random picks use the current folder's list, or the starter
 * loops when no file is loaded and no folder opened, so the setup decides where a step lands. Log
 * counts add up over a whole test, so later expectations include earlier moves.
 */
#include "LoopFileFixtures.h"

#include "processor/LoopFiles.h"
#include "processor/SettingsFile.h"
#include "processor/StarterLoops.h"

#include <set>

namespace
{
class LoopSelectionTest : public LoopFileTest
{
protected:
    // 2 s of bursts: a 4-beat loop at 120 BPM.
    juce::File makeSound (const juce::String& path)
    {
        const auto file = loops.getChildFile (path);
        EXPECT_TRUE (writeBurstFile (file, 2.0));
        return file;
    }

    // Writes plain text under a sound's name, so the file is listed but fails to open. It replaces
    // what is there, which lets a test spoil a sound made earlier, as with b.wav in the stepping
    // test.
    juce::File makeBroken (const juce::String& path)
    {
        const auto file = loops.getChildFile (path);
        EXPECT_TRUE (file.getParentDirectory().createDirectory());
        EXPECT_TRUE (file.replaceWithText ("not a sound"));
        return file;
    }

    // Gives a placeholder when no loop is installed, so a failed comparison prints a readable name
    // instead of dereferencing null.
    juce::String loopName() const
    {
        const auto loop = processor.getLoop();
        return loop != nullptr ? loop->name : "<none>";
    }

    // Compares whole lines, so an expected count of 1 also proves that the line wasn't logged
    // twice.
    int countLogLines (const juce::String& text) const
    {
        int count = 0;

        for (const auto& line : readLogTexts())
            count += line == text ? 1 : 0;

        return count;
    }

    juce::String lastLogText() const
    {
        const auto texts = readLogTexts();
        return texts.isEmpty() ? juce::String() : texts[texts.size() - 1];
    }

    // Reads the stored setting rather than asking the processor, so it checks what was really
    // saved.
    juce::String lastFolder() const
    {
        return SettingsFile::readSetting (SettingsFile::lastFolderKey, {});
    }

    // A member, so that the helpers can reach it. GoogleTest builds a new fixture for each test,
    // so no loop or pile carries over from one to the next.
    QuorblixProcessor processor;
};

TEST_F (LoopSelectionTest, LoadingAFileInstallsItWithItsKindAndLogsIt)
{
    const auto a = makeSound ("a.wav");
    // Keep and an old status are set first, so that the load has something to clear.
    processor.setKeep (true);
    processor.setStatusText ("Missing: old.wav");

    ASSERT_TRUE (processor.loadLoopFromFile (a));
    const auto loop = processor.getLoop();
    ASSERT_NE (loop, nullptr);
    EXPECT_EQ (loop->name, "a");
    EXPECT_NE (processor.getSliceMap(), nullptr);
    EXPECT_EQ (processor.getStatusText(), "");
    EXPECT_FALSE (processor.isOn ("keep"));
    EXPECT_EQ (processor.getLoopKind(), classifyLoop (*loop).percussion);
    // 4 beats in 2.00 s make 4 * 60 / 2 = 120 BPM.
    EXPECT_EQ (countLogLines ("Loaded file: a (120.00 BPM, 4 beats, 2.00 s)"), 1);
    EXPECT_EQ (lastFolder(), loops.getFullPathName());

    // A file that can't be read leaves the loop and says why.
    EXPECT_FALSE (processor.loadLoopFromFile (makeBroken ("x.wav")));
    EXPECT_EQ (processor.getLoop(), loop);
    EXPECT_EQ (processor.getStatusText(), "Can't open x.wav");
}

TEST_F (LoopSelectionTest, TheLastFolderFollowsLoadsButNotCapturesOrTheBrowseFolder)
{
    makeSound ("a.wav");
    const auto inSub = makeSound ("Sub/d.wav");
    const auto elsewhere = getHomeFolder().getChildFile ("Music/Elsewhere/e.wav");
    ASSERT_TRUE (writeBurstFile (elsewhere, 2.0));
    const auto capture = getHomeFolder().getChildFile ("Music/QUORBLIX Captures/Capture 2026-01-01 10.00.00 120 BPM.wav");
    ASSERT_TRUE (writeBurstFile (capture, 2.0));

    ASSERT_TRUE (processor.openLoopFolder (loops));
    EXPECT_EQ (lastFolder(), loops.getFullPathName());

    ASSERT_TRUE (processor.loadLoopFromFile (elsewhere));
    EXPECT_EQ (lastFolder(), elsewhere.getParentDirectory().getFullPathName());
    EXPECT_EQ (processor.getBrowseFolder(), loops);

    // This file lies below the browse folder, so the last folder stays at Elsewhere instead of
    // moving to Sub or back to the browse folder.
    ASSERT_TRUE (processor.loadLoopFromFile (inSub));
    EXPECT_EQ (lastFolder(), elsewhere.getParentDirectory().getFullPathName());

    // The capture lies outside the browse folder just as e.wav did, yet it leaves the last folder
    // alone: captures are the exception.
    ASSERT_TRUE (processor.loadLoopFromFile (capture));
    EXPECT_EQ (lastFolder(), elsewhere.getParentDirectory().getFullPathName());
    EXPECT_EQ (processor.getBrowseFolder(), loops);
}

TEST_F (LoopSelectionTest, OpeningAFolderLoadsItsFirstSoundThatOpens)
{
    const auto empty = loops.getChildFile ("Empty");
    ASSERT_TRUE (empty.getChildFile ("notes.txt").create());
    EXPECT_FALSE (processor.openLoopFolder (empty));
    EXPECT_EQ (processor.getStatusText(), "No sounds in Empty");
    // A folder without sounds is turned down before it becomes the browse folder. Quiet below does
    // become it, because it has a sound, though none that opens.
    EXPECT_EQ (processor.getBrowseFolder(), juce::File());
    EXPECT_EQ (processor.getLoop(), nullptr);

    const auto quiet = loops.getChildFile ("Quiet");
    // All samples are zero: the scan finds the file, but it gives no loop.
    ASSERT_TRUE (writeSoundFile (quiet.getChildFile ("hush.wav"), 2, 44100.0, 44100, constantSamples (0.0f)));
    EXPECT_FALSE (processor.openLoopFolder (quiet));
    EXPECT_EQ (processor.getStatusText(), "No sounds open in Quiet");
    EXPECT_EQ (processor.getBrowseFolder(), quiet);
    EXPECT_EQ (processor.getLoop(), nullptr);

    const auto kit = loops.getChildFile ("Kit");
    // The name sorts before the good file, so the folder opens with a failure and has to go on to
    // the second. That failure must not stay in the status text.
    makeBroken ("Kit/1 broken.wav");
    makeSound ("Kit/2 good.wav");
    makeSound ("Kit/Sub/3 deeper.wav");
    EXPECT_TRUE (processor.openLoopFolder (kit));
    EXPECT_EQ (loopName(), "2 good");
    EXPECT_EQ (processor.getStatusText(), "");
    EXPECT_EQ (processor.getBrowseFolder(), kit);
    // The list counts the broken file and the one in the subfolder as well, since it comes from
    // scanning and not from opening.
    EXPECT_EQ (processor.getBrowseFolderLoops().size(), 3);
}

TEST_F (LoopSelectionTest, StepsWrapThroughTheFolderAndSkipFilesThatFail)
{
    const auto a = makeSound ("a.wav");
    makeSound ("b.wav");
    const auto c = makeSound ("c.wav");

    // The first two rows wrap past the ends of a, b, c; the last two step inside the list.
    const struct
    {
        const char* start;
        int direction;
        const char* expected;
    } cases[] = {
        { "c", 1, "a" },
        { "a", -1, "c" },
        { "a", 1, "b" },
        { "b", -1, "a" },
    };

    for (const auto& step : cases)
    {
        SCOPED_TRACE (juce::String (step.start) + " " + juce::String (step.direction));
        // Loading the start file in each row keeps the row independent of where the last step
        // ended.
        ASSERT_TRUE (processor.loadLoopFromFile (loops.getChildFile (juce::String (step.start) + ".wav")));
        processor.stepLoop (step.direction);
        EXPECT_EQ (loopName(), step.expected);
    }

    EXPECT_EQ (countLogLines ("Move: Next loop (>)"), 2);
    EXPECT_EQ (countLogLines ("Move: Previous loop (<)"), 2);

    // b fails: next from a goes on to c.
    makeBroken ("b.wav");
    ASSERT_TRUE (processor.loadLoopFromFile (a));
    processor.stepLoop (1);
    EXPECT_EQ (loopName(), "c");

    // Every other file fails: the loop stays and the last failure shows.
    makeBroken ("c.wav");
    ASSERT_TRUE (processor.loadLoopFromFile (a));
    const auto before = processor.getLoop();
    // From a, both b and c fail. The round ends there without loading a again, so the loop is
    // still the same object and the status names c, the last one tried.
    processor.stepLoop (1);
    EXPECT_EQ (processor.getLoop(), before);
    EXPECT_EQ (processor.getStatusText(), "Can't open c.wav");
}

TEST_F (LoopSelectionTest, AStepFromAFileMissingFromTheListStartsAtTheFirst)
{
    makeSound ("a.wav");
    makeSound ("b.wav");
    ASSERT_TRUE (processor.openLoopFolder (loops));

    // Added after the folder was scanned: not in the browse list.
    const auto late = makeSound ("late.wav");

    for (const int direction : { 1, -1 })
    {
        // Loaded again in each pass, because the step before it moved on to a. The file lies in
        // the browse folder, so the step uses the scanned list, where it has no position to count
        // from in either direction.
        ASSERT_TRUE (processor.loadLoopFromFile (late));
        processor.stepLoop (direction);
        EXPECT_EQ (loopName(), "a") << direction;
    }
}

TEST_F (LoopSelectionTest, AOneSoundFolderStaysPut)
{
    const auto only = makeSound ("Only/one.wav");
    ASSERT_TRUE (processor.loadLoopFromFile (only));
    const auto loop = processor.getLoop();

    processor.stepLoop (1);
    processor.stepLoop (-1);
    processor.pickRandomLoop();

    EXPECT_EQ (processor.getLoop(), loop);
    // One load line after three moves shows that the single sound wasn't simply loaded again.
    EXPECT_EQ (countLogLines ("Loaded file: one (120.00 BPM, 4 beats, 2.00 s)"), 1);
}

TEST_F (LoopSelectionTest, StepsThroughTheStarterLoopsWrap)
{
    // With no loop, a step back goes to the last starter, while a step forward, tried after
    // clearLoop below, goes to the first.
    processor.stepLoop (-1);
    EXPECT_EQ (loopName(), "Garage Shuffle");
    // 4 beats at 132 BPM last 4 * 60 / 132 = 1.818 s, logged as 1.82.
    EXPECT_EQ (countLogLines ("Loaded starter: Garage Shuffle (132.00 BPM, 4 beats, 1.82 s)"), 1);

    processor.stepLoop (1);
    EXPECT_EQ (loopName(), "Dusty Funk Break");

    processor.stepLoop (-1);
    EXPECT_EQ (loopName(), "Garage Shuffle");

    processor.clearLoop();
    processor.stepLoop (1);
    EXPECT_EQ (loopName(), "Dusty Funk Break");
    EXPECT_EQ (processor.getLoop()->starterIndex, 0);
}

TEST_F (LoopSelectionTest, AStarterLoopSetsItsKindAndClearsKeepAndStatus)
{
    // Both are set beforehand so that the test can see the starter load reset them.
    processor.setKeep (true);
    processor.setStatusText ("No sounds in Empty");
    processor.loadStarterLoop (8);

    EXPECT_EQ (loopName(), "Techno Rumble");
    EXPECT_EQ (processor.getStatusText(), "");
    EXPECT_FALSE (processor.isOn ("keep"));
    EXPECT_EQ (processor.getLoopKind(), 0); // a built-in loop's kind text is its style, never "Percussion"
    EXPECT_NE (processor.getSliceMap(), nullptr);
}

TEST_F (LoopSelectionTest, ARandomStarterIsNeverTheOnePlaying)
{
    std::set<int> picked;

    for (int trial = 0; trial < 15; ++trial)
    {
        // Clearing first makes each trial cover two cases: a pick with nothing playing, then a
        // pick that has to differ from the current starter.
        processor.clearLoop();
        processor.pickRandomLoop();
        const auto loop = processor.getLoop();
        ASSERT_NE (loop, nullptr);
        // With nothing playing, index 0 isn't accepted, although that is the starter a forward
        // step from nothing would load.
        EXPECT_GE (loop->starterIndex, 1);
        EXPECT_LE (loop->starterIndex, 5);
        picked.insert (loop->starterIndex);

        const int current = loop->starterIndex;
        processor.pickRandomLoop();
        EXPECT_NE (processor.getLoop()->starterIndex, current);
    }

    // Guards against a pick that is stuck on one or two starters.
    EXPECT_GT (picked.size(), 2u);
    // Two picks in each of the 15 trials.
    EXPECT_EQ (countLogLines ("Move: Dice: a random loop"), 30);
}

TEST_F (LoopSelectionTest, ARandomFileIsAnotherSoundOfTheFolder)
{
    const auto a = makeSound ("a.wav");
    makeSound ("b.wav");
    makeSound ("c.wav");

    for (int trial = 0; trial < 10; ++trial)
    {
        ASSERT_TRUE (processor.loadLoopFromFile (a));
        processor.pickRandomLoop();
        // a is playing, so it is ruled out and either of the other two will do.
        EXPECT_TRUE (loopName() == "b" || loopName() == "c") << loopName();
    }

    // Ten files that fail: eight are tried, then the loop stays.
    for (int k = 0; k < 10; ++k)
        makeBroken ("Broken/x" + juce::String (k) + ".wav");

    // The folder now has ten broken files besides this one. That is more than the eight tries, so
    // the pick runs out in whatever order it draws them.
    const auto good = makeSound ("Broken/good.wav");
    ASSERT_TRUE (processor.loadLoopFromFile (good));
    const auto loop = processor.getLoop();
    processor.pickRandomLoop();
    EXPECT_EQ (processor.getLoop(), loop);
    // Which file was tried last is random, so only the start of the message is fixed.
    EXPECT_TRUE (processor.getStatusText().startsWith ("Can't open x")) << processor.getStatusText();
}

TEST_F (LoopSelectionTest, ARegionIsCutOnlyWhenItChanges)
{
    ASSERT_TRUE (processor.loadLoopFromFile (makeSound ("a.wav")));
    const auto whole = processor.getLoop();
    const int version = processor.getSliceMapVersion();

    // 2 s at 44100 samples per second are 88200 samples, the whole file. The region equals what is
    // loaded, so the move is logged but no new loop or slice map is made.
    processor.setRegion (0, 88200);
    // The time passed in lies a second ahead, so the move is logged without the test having to
    // wait.
    processor.logParameterMoves (juce::Time::getMillisecondCounter() + 1000);
    EXPECT_EQ (countLogLines ("Move: Region: 0.00-2.00 s of the file"), 1);
    EXPECT_EQ (processor.getLoop(), whole);
    EXPECT_EQ (processor.getSliceMapVersion(), version);

    // 22050 / 44100 = 0.50 s and 66150 / 44100 = 1.50 s, which leaves 44100 samples of audio.
    processor.setRegion (22050, 66150);
    processor.logParameterMoves (juce::Time::getMillisecondCounter() + 1000);
    EXPECT_EQ (countLogLines ("Move: Region: 0.50-1.50 s of the file"), 1);
    const auto region = processor.getLoop();
    ASSERT_NE (region, whole);
    EXPECT_EQ (region->regionStart, 22050);
    EXPECT_EQ (region->regionEnd, 66150);
    EXPECT_EQ (region->audio.getNumSamples(), 44100);
    // The cut loop shares the whole file with the loop it replaces instead of keeping only its own
    // part.
    EXPECT_EQ (region->wholeFile, whole->wholeFile);
    EXPECT_GT (processor.getSliceMapVersion(), version);

    // Without a loop the move is still logged, in samples as seconds.
    processor.clearLoop();
    processor.setRegion (0, 100);
    processor.logParameterMoves (juce::Time::getMillisecondCounter() + 1000);
    EXPECT_EQ (countLogLines ("Move: Region: 0.00-100.00 s of the file"), 1);
    EXPECT_EQ (processor.getLoop(), nullptr);
}

TEST_F (LoopSelectionTest, TheLoopLengthCyclesThroughItsValues)
{
    // Each cycle has 4, 8, 16 and 32, plus the detected length and its double where they are
    // missing: 6 adds 6 and 12, 3 adds 3 and 6, while 4 and 8 add nothing.
    const struct
    {
        int detected;
        std::vector<int> cycle;
    } cases[] = {
        { 8, { 4, 8, 16, 32 } },
        { 6, { 4, 6, 8, 12, 16, 32 } },
        { 4, { 4, 8, 16, 32 } },
        { 3, { 3, 4, 6, 8, 16, 32 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.detected);
        auto loop = makeClickLoop();
        loop->beats = loop->detectedBeats = c.detected;
        processor.installLoop (loop, {});

        // Position of the detected length in its cycle. For 8 it is 1, so the steps expect 16, 32,
        // 4 and then 8 again, one full round.
        const int start = static_cast<int> (std::find (c.cycle.begin(), c.cycle.end(), c.detected) - c.cycle.begin());

        for (size_t k = 1; k <= c.cycle.size(); ++k)
        {
            processor.setLoopLength();
            EXPECT_EQ (processor.getLoop()->beats, c.cycle[(static_cast<size_t> (start) + k) % c.cycle.size()]);
            // The detected length must not follow the beats, since the cycle and the speed in the
            // log are worked out from it.
            EXPECT_EQ (processor.getLoop()->detectedBeats, c.detected);
        }
    }

    // A length outside the cycle goes to its first value.
    auto odd = makeClickLoop();
    odd->beats = 5;
    processor.installLoop (odd, {});
    processor.setLoopLength();
    EXPECT_EQ (processor.getLoop()->beats, 4);

    // 2 s at 16 beats counts as 480 BPM, half the speed of the 8 beats it came as.
    auto eight = makeClickLoop();
    eight->beats = eight->detectedBeats = 8;
    processor.installLoop (eight, {});
    processor.setLoopLength();
    EXPECT_EQ (lastLogText(), "Move: Loop length: 16 beats (4 bars) = 0.50x speed (it came as 8 beats; the file now counts as 480.00 BPM)");

    auto six = makeClickLoop();
    six->beats = six->detectedBeats = 6;
    processor.installLoop (six, {});
    processor.setLoopLength();
    // 8 beats in 2 s are 8 * 60 / 2 = 240 BPM, and 6 / 8 gives 0.75x. The next step gives 12
    // beats, 360 BPM and 6 / 12 = 0.50x.
    EXPECT_EQ (lastLogText(), "Move: Loop length: 8 beats (2 bars) = 0.75x speed (it came as 6 beats; the file now counts as 240.00 BPM)");
    processor.setLoopLength();
    EXPECT_EQ (lastLogText(), "Move: Loop length: 12 beats (3 bars) = 0.50x speed (it came as 6 beats; the file now counts as 360.00 BPM)");

    processor.clearLoop();
    const auto lines = readLogTexts().size();
    processor.setLoopLength();
    // Without a loop there is no length to change, so not even a log line is written.
    EXPECT_EQ (readLogTexts().size(), lines);
}

TEST_F (LoopSelectionTest, ClearingTheLoopDropsItFromThePlayerAndTheSavedState)
{
    ASSERT_TRUE (processor.loadLoopFromFile (makeSound ("a.wav")));
    processor.setStatusText ("Missing: old.wav");

    // The keys a restore or an earlier save left in the tree.
    auto& state = processor.getParameterTree().state;
    // Five of these keys describe the loop and have to go when it is cleared. The sixth, folder,
    // is set to show that it survives.
    for (const auto* key : { "loop", "loopName", "beats", "regionStart", "regionEnd", "folder" })
        state.setProperty (key, "x", nullptr);

    // Two slots in the pile, Preview on.
    processor.trackPatternInPile();
    // The roll between the two calls gives a second pattern to track, hence two slots.
    processor.rollPatternNow();
    processor.trackPatternInPile();
    ASSERT_EQ (processor.getPile().size(), 2u);
    processor.setPreviewOn (true);

    const int changes = processor.getChangeCount();
    const int pileVersion = processor.getPileVersion();
    // A weak pointer watches the loop without keeping it alive. A shared one would hold it in the
    // retired list past the sweep, and the expired check below would fail.
    std::weak_ptr<LoopData> oldLoop = processor.getLoop();
    processor.clearLoop();

    EXPECT_EQ (processor.getLoop(), nullptr);
    EXPECT_EQ (processor.getSliceMap(), nullptr);
    EXPECT_EQ (processor.getStatusText(), "");
    EXPECT_FALSE (processor.isPreviewOn());
    EXPECT_GT (processor.getChangeCount(), changes);
    EXPECT_GT (processor.getPileVersion(), pileVersion);
    EXPECT_TRUE (processor.getPile().empty());
    EXPECT_EQ (countLogLines ("Move: Loop cleared"), 1);

    // The cleared loop's pattern doesn't come back as a slot; the next loop's first slot is 1.
    processor.trackPatternInPile();
    EXPECT_TRUE (processor.getPile().empty());

    for (const auto* key : { "loop", "loopName", "beats", "regionStart", "regionEnd" })
        EXPECT_FALSE (state.hasProperty (key)) << key;

    EXPECT_TRUE (state.hasProperty ("folder"));

    // The old loop waits in the retired list until the sweep, then goes.
    EXPECT_FALSE (oldLoop.expired());
    processor.releaseRetiredObjects();
    EXPECT_TRUE (oldLoop.expired());
    EXPECT_EQ (processor.getRetiredCount(), 0u);

    processor.loadStarterLoop (0);
    processor.trackPatternInPile();
    ASSERT_EQ (processor.getPile().size(), 1u);
    EXPECT_EQ (processor.getPile().front().number, 1);

    // Clearing twice does no harm.
    processor.clearLoop();
    processor.clearLoop();
    // One clear from earlier in the test and two here: clearing with no loop installed is logged
    // as well.
    EXPECT_EQ (countLogLines ("Move: Loop cleared"), 3);
}

TEST_F (LoopSelectionTest, TheCurrentFolderIsTheBrowseFolderOrTheFilesOwn)
{
    EXPECT_EQ (processor.getLoopFolder(), juce::File());
    EXPECT_TRUE (processor.getFolderLoops().isEmpty());

    // A starter has no file, so with no folder opened there is still no current folder and no
    // list.
    processor.loadStarterLoop (0);
    EXPECT_EQ (processor.getLoopFolder(), juce::File());
    EXPECT_TRUE (processor.getFolderLoops().isEmpty());

    makeSound ("a.wav");
    const auto deep = makeSound ("Sub/b.wav");
    makeSound ("Sub/c.wav");
    const auto elsewhere = getHomeFolder().getChildFile ("Music/Elsewhere");
    ASSERT_TRUE (writeBurstFile (elsewhere.getChildFile ("e2.wav"), 2.0));
    ASSERT_TRUE (writeBurstFile (elsewhere.getChildFile ("e10.wav"), 2.0));
    // Sits one level below the other files here to show that a file's own folder is listed without
    // its subfolders, whereas the browse folder's list includes those in Sub.
    ASSERT_TRUE (elsewhere.getChildFile ("Inner/ignored.wav").create());

    ASSERT_TRUE (processor.openLoopFolder (loops));
    ASSERT_TRUE (processor.loadLoopFromFile (deep));
    // The file is in Sub, but it belongs to the browse folder, so that folder and its three sounds
    // stay current.
    EXPECT_EQ (processor.getLoopFolder(), loops);
    EXPECT_EQ (processor.getFolderLoops(), processor.getBrowseFolderLoops());
    EXPECT_EQ (processor.getFolderLoops().size(), 3);

    ASSERT_TRUE (processor.loadLoopFromFile (elsewhere.getChildFile ("e10.wav")));
    EXPECT_EQ (processor.getLoopFolder(), elsewhere);
    // Numbers in names are ordered by value: e2 comes before e10, where plain text order would put
    // e10 first.
    EXPECT_EQ (processor.getFolderLoops(), juce::Array<juce::File> ({ elsewhere.getChildFile ("e2.wav"), elsewhere.getChildFile ("e10.wav") }));
    EXPECT_EQ (processor.getBrowseFolder(), loops);

    // Stepping follows the file's own folder while the browse folder stays remembered.
    processor.stepLoop (1);
    EXPECT_EQ (loopName(), "e2");
}
} // namespace
