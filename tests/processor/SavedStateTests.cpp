// The saved state: the block the host keeps, what a restore brings back and in which order, and
// the blocks and values it refuses.

#include "StateFixtures.h"

#include "processor/LoopFiles.h"
#include "processor/ProductInfo.h"

#include <future>
#include <thread>

namespace
{
// Checks that a processor's state survives the trip through the host's block: a test sets up one
// processor, saves it with saveState or builds a tree, changes keys or bytes, then restores into
// the same processor or a second one and compares loop, pattern text, pile text and parameters.
// Processors in one test write to one log, so log checks count the lines first and read just those
// added later. Pile checks need a heartbeat before toggleTolmStar, because the tick is what files
// the playing pattern in the pile.
class SavedState : public LoopFileTest
{
protected:
    // The step count the main player has for starter loop i under the current CUT, as a restore
    // will rebuild it.
    int stepsOfStarter (int index)
    {
        // A throwaway processor does the lookup, so the loop and pile of the processor under test
        // stay as they are. It slices with the settings a new processor starts with.
        QuorblixProcessor probe;
        probe.loadStarterLoop (index);
        return probe.getMainPlayer().getStepCount();
    }

    // Runs one timer tick and lets every stamped edit settle, then says whether the tick rolled
    // or wrote a move.
    void expectQuietTick (QuorblixProcessor& p)
    {
        // Both the generation and the text are kept: a roll that happened to land on the same
        // pattern would leave the text alike, and only the generation could give it away.
        const int generation = p.getMainPlayer().getRollGeneration();
        const auto pattern = p.getPatternText();
        const int linesBefore = readLogTexts().size();

        p.heartbeat();
        // The time handed in lies 10000 ms ahead of the clock, so an edit stamped during the
        // restore counts as long settled and would be logged now. The test needs no real wait for
        // it.
        p.logParameterMoves (juce::Time::getMillisecondCounter() + 10000);

        EXPECT_EQ (p.getMainPlayer().getRollGeneration(), generation);
        EXPECT_EQ (p.getPatternText(), pattern);
        const auto later = linesAfter (readLogTexts(), linesBefore);
        EXPECT_EQ (countMoveLines (later), 0) << later.joinIntoString ("\n");
    }

    // Base classes are built before members and destroyed after them, so the log folder is already
    // wiped when this processor starts, and the message manager its timer needs outlives it.
    QuorblixProcessor processor;
};

TEST_F (SavedState, TheBlockIsTheToolkitsXmlWrappingAndSavingTwiceGivesTheSameBytes)
{
    processor.loadStarterLoop (1);
    const auto block = saveState (processor);
    // Nine bytes are the frame around the text: eight in front and one zero behind. This has to be
    // an ASSERT, as the sizes below subtract 9 from an unsigned number and would wrap round on a
    // shorter block.
    ASSERT_GT (block.getSize(), 9u);

    const auto* bytes = static_cast<const char*> (block.getData());
    EXPECT_EQ (std::string (bytes, 4), "VC2!");
    // The length counts the text alone, without the eight bytes before it or the zero after it. A
    // block of 1009 bytes states 1000, its text fills bytes 8 to 1007 and the zero sits at 1008.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), static_cast<juce::uint32> (block.getSize() - 9));
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    const auto text = juce::String::fromUTF8 (bytes + 8, static_cast<int> (block.getSize() - 9));
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <QUORBLIX ")) << text;
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));
    EXPECT_EQ (saveState (processor), block);

    const auto tree = juce::ValueTree::fromXml (text);
    EXPECT_EQ (tree.getProperty ("loop").toString(), "starter:1");
    EXPECT_EQ (tree.getProperty ("loopName").toString(), "Boom Bap Kit");
    EXPECT_EQ (static_cast<int> (tree.getProperty ("beats")), 4);
    EXPECT_EQ (static_cast<int> (tree.getProperty ("regionStart")), 0);
    EXPECT_EQ (static_cast<int> (tree.getProperty ("regionEnd")), -1);
    EXPECT_EQ (tree.getProperty ("pattern").toString(), processor.getPatternText());
    EXPECT_EQ (tree.getProperty ("thru").toString(), "0");
    EXPECT_FALSE (tree.hasProperty ("uiScale")) << "no scale of its own is written";

    for (const auto* key : { "folder", "captureBars", "pile2", "advanced", "loopKind", "mixWithTrack", "mixWithPinned" })
        EXPECT_TRUE (tree.hasProperty (key)) << key;

    // Only PARAM children are counted, since the root can hold children of other types, such as
    // the LITEHIDDEN one of the lite edition. A parameter that is no longer saved brings the total
    // below 22.
    int parameters = 0;

    for (const auto& child : tree)
        parameters += child.hasType ("PARAM") ? 1 : 0;

    EXPECT_EQ (parameters, 22);
}

TEST_F (SavedState, RefusedBlocksLeaveTheParametersTheLoopAndThePileAsTheyWere)
{
    // The donor differs from the processor under test in its starter (3 against 1) and in chaos
    // (90 against 40), so a refused block that was applied even in part shows up in one of the
    // comparisons.
    QuorblixProcessor donor;
    donor.loadStarterLoop (3);
    donor.setParameterValue (ParameterIds::chaos, 90.0f);
    const auto good = saveState (donor);
    const auto goodText = juce::String::fromUTF8 (static_cast<const char*> (good.getData()) + 8, static_cast<int> (good.getSize() - 9));
    const auto textLength = static_cast<juce::int64> (good.getSize() - 9);

    processor.loadStarterLoop (1);
    processor.setParameterValue (ParameterIds::chaos, 40.0f);
    // The tick files the playing pattern in the pile, which gives toggleTolmStar an entry 0 to
    // star. Without a starred entry the pile text would be empty, and a restore that wiped the
    // pile would go unnoticed; the ASSERT below guards that.
    processor.heartbeat();
    processor.toggleTolmStar (0);
    const auto loop = processor.getLoop();
    const auto pile = processor.writePileText();
    const auto pattern = processor.getPatternText();
    ASSERT_NE (pile, "");

    // Works on a copy, so each block differs from the good one in a single byte and the cases
    // don't add up.
    auto withByte = [&good] (size_t index, char value)
    {
        juce::MemoryBlock changed (good);
        static_cast<char*> (changed.getData())[index] = value;
        return changed;
    };

    // The starter's number, as a byte that can't stand alone in UTF-8.
    const auto notUtf8At = std::string (static_cast<const char*> (good.getData()), good.getSize()).find ("starter:3") + 8;

    auto deep = juce::String ("<QUORBLIX>");

    for (int i = 0; i < 40; ++i)
        deep << "<a>";

    // rawStateBlock takes the text and the length to claim for it separately. Text and closing
    // zero make length + 1 bytes, so length + 2 is the first claim that runs past the end. Adding
    // 0x80000000 sets the top bit, which makes the length negative when read as a signed 32-bit
    // number though its low bits are right. The 17 is the true length of the text that isn't XML,
    // so only its content can get it refused.
    const struct
    {
        const char* what;
        juce::MemoryBlock block;
    } refused[] = {
        { "eight bytes", juce::MemoryBlock (good.getData(), 8) },
        { "another magic", withByte (0, 'X') },
        { "a length of 0", rawStateBlock (goodText, 0) },
        { "a negative length", rawStateBlock (goodText, 0x80000000LL + textLength) },
        { "a length past the block's end", rawStateBlock (goodText, textLength + 2) },
        { "a length far past the end", rawStateBlock (goodText, 0x7FFFFFFF) },
        { "another root", rawStateBlock (goodText.replace ("<QUORBLIX", "<OTHER").replace ("</QUORBLIX>", "</OTHER>"), textLength) },
        { "text that is not XML", rawStateBlock ("QUORBLIX chaos=90", 17) },
        { "bytes that are not UTF-8", withByte (notUtf8At, static_cast<char> (0xff)) },
        { "elements nested deeper than a state", rawStateBlock (deep, deep.length()) },
    };

    // The cases run on one processor with no reset between them, so damage done by one also fails
    // those after it. The first trace name in the output is the one to look at.
    for (const auto& test : refused)
    {
        SCOPED_TRACE (test.what);
        restoreState (processor, test.block);
        EXPECT_FLOAT_EQ (processor.getRawValue (ParameterIds::chaos), 40.0f);
        // This compares pointers, not contents: loading the same starter again would give an equal
        // loop but fail here.
        EXPECT_EQ (processor.getLoop(), loop);
        EXPECT_EQ (processor.writePileText(), pile);
        EXPECT_EQ (processor.getPatternText(), pattern);
        EXPECT_EQ (processor.getStatusText(), "");
    }

    // The same text with its own length is taken.
    restoreState (processor, rawStateBlock (goodText, textLength));
    // The counterpart to the refusals above: a restore that took nothing at all would pass all of
    // them, and fails here.
    EXPECT_FLOAT_EQ (processor.getRawValue (ParameterIds::chaos), 90.0f);
}

TEST_F (SavedState, ARoundTripBringsBackTheLoopTheEditsAndTheStarredPileWithoutRollingOrLogging)
{
    // Settings away from the defaults, so that a restore that forgot the timer's caches would
    // make the next tick rebuild or roll.
    processor.setParameterValue (ParameterIds::cut, 1.0f);
    processor.setParameterValue (ParameterIds::sens, 70.0f);
    processor.setParameterValue (ParameterIds::chaos, 60.0f);
    processor.setParameterValue (ParameterIds::groove, 0.0f);
    processor.setParameterValue (ParameterIds::rev, 0.0f);
    processor.loadStarterLoop (2);
    processor.toggleStepLock (0);
    processor.toggleStepMute (3);
    processor.setSlicePitch (2, -5);
    // The order matters. The first tick files the edited pattern so that it can be starred, the
    // roll makes a new one and the second tick files that too. The pile then holds two entries,
    // one starred and one not, and the pile text carries only the starred one.
    processor.heartbeat();
    processor.toggleTolmStar (0);
    processor.rollPatternNow();
    processor.heartbeat();
    ASSERT_EQ (processor.getPile().size(), 2u);

    const auto block = saveState (processor);
    const auto pattern = processor.getPatternText();
    const auto pile = processor.writePileText();

    QuorblixProcessor restored;
    // Counted after the second processor is built, so lines its start may write to the log aren't
    // taken for lines of the restore.
    const int linesBefore = readLogTexts().size();
    restoreState (restored, block);

    ASSERT_NE (restored.getLoop(), nullptr);
    EXPECT_EQ (restored.getLoop()->starterIndex, 2);
    EXPECT_EQ (restored.getPatternText(), pattern);
    EXPECT_EQ (restored.writePileText(), pile);
    EXPECT_EQ (restored.getSliceMap()->getNumSlices(), processor.getSliceMap()->getNumSlices());
    EXPECT_EQ (countMoveLines (linesAfter (readLogTexts(), linesBefore)), 0);

    expectQuietTick (restored);
    EXPECT_EQ (restored.writePileText(), pile) << "the tick files the playing pattern, unstarred";
    // The tick has filed an unstarred pattern by now. As unstarred entries aren't saved, the bytes
    // still match those of the first processor.
    EXPECT_EQ (saveState (restored), block);
}

TEST_F (SavedState, AMissingLoopFileKeepsTheLoopAndStillAppliesTheRest)
{
    processor.loadStarterLoop (2);
    const auto steps = processor.getMainPlayer().getStepCount();
    auto tree = processor.buildStateTree();

    // Edits and a pile made for a loop of the same slice count: they belong to the missing file
    // and must not land on the starter that stays.
    juce::StringArray order;

    for (int i = 0; i < steps; ++i)
        order.add (juce::String (i));

    // With 16 steps this reads 16|0,1,2,...,15|0||||||, the step count first and then the steps in
    // plain order. The count matches the starter's, so a mismatch in size can't be what keeps the
    // pattern off it.
    tree.setProperty ("pattern", juce::String (steps) + "|" + order.joinIntoString (",") + "|0||||||", nullptr);
    tree.setProperty ("pile2", "9:" + order.joinIntoString (","), nullptr);
    tree.setProperty ("captureBars", 4, nullptr);
    tree.setProperty ("folder", loops.getFullPathName(), nullptr);
    // The folder gets one real loop, so the browse list must come out with exactly one entry. None
    // of the stored loop paths below names this file.
    ASSERT_TRUE (writeBurstFile (loops.getChildFile ("b.wav"), 2.0));
    setTreeParameter (tree, ParameterIds::chaos, 70.0);

    // The message shows just the last part of the path, whichever separator it uses. The Windows
    // path must be cut at its backslashes on other systems too, where a backslash is an ordinary
    // character in a file name.
    const struct
    {
        juce::String stored, shown;
    } paths[] = {
        { loops.getChildFile ("x.wav").getFullPathName(), "Missing: x.wav" },
        { "C:\\Users\\someone\\Music\\Loop 1.wav", "Missing: Loop 1.wav" },
        { "Loops/relative.wav", "Missing: relative.wav" },
    };

    const auto keptPattern = processor.getPatternText();

    for (const auto& path : paths)
    {
        SCOPED_TRACE (path.stored);
        tree.setProperty ("loop", path.stored, nullptr);
        restoreState (processor, blockOfTree (tree));

        EXPECT_EQ (processor.getStatusText(), path.shown);
        ASSERT_NE (processor.getLoop(), nullptr);
        EXPECT_EQ (processor.getLoop()->starterIndex, 2);
        EXPECT_FLOAT_EQ (processor.getRawValue (ParameterIds::chaos), 70.0f);
        EXPECT_EQ (processor.getCaptureBars(), 4);
        EXPECT_EQ (processor.getBrowseFolder(), loops);
        EXPECT_EQ (processor.getBrowseFolderLoops().size(), 1);
        EXPECT_FALSE (processor.getMainPlayer().isStepLocked (0));
        EXPECT_EQ (processor.getPatternText(), keptPattern) << "the loop that stays keeps its pattern";
        EXPECT_EQ (processor.writePileText(), "");
    }

    // Another CUT slices the loop that stays anew, still without the missing loop's edits.
    setTreeParameter (tree, ParameterIds::cut, 1.0);
    // The tree still names the last missing path from the loop above, so this restore changes CUT
    // while the stored loop can't be found.
    restoreState (processor, blockOfTree (tree));
    EXPECT_EQ (processor.getSliceMap()->getNumSlices(), 16);
    EXPECT_FALSE (processor.getMainPlayer().isStepLocked (0));
}

TEST_F (SavedState, TheLoopWhoseFileWentMissingKeepsItsOwnEdits)
{
    const auto file = loops.getChildFile ("a.wav");
    ASSERT_TRUE (writeBurstFile (file, 2.0));
    ASSERT_TRUE (processor.loadLoopFromFile (file));
    processor.toggleStepLock (1);
    processor.heartbeat();
    processor.toggleTolmStar (0);
    const auto block = saveState (processor);
    const auto pattern = processor.getPatternText();
    const auto pile = processor.writePileText();
    const auto loop = processor.getLoop();

    ASSERT_TRUE (file.deleteFile());
    restoreState (processor, block);

    EXPECT_EQ (processor.getStatusText(), "Missing: a.wav");
    // The state names the very loop that is playing, so its edits do belong here, unlike those in
    // the test before. The pointer check shows that the loop in memory was neither dropped nor
    // swapped for another.
    EXPECT_EQ (processor.getLoop(), loop);
    EXPECT_EQ (processor.getPatternText(), pattern);
    EXPECT_EQ (processor.writePileText(), pile);

    // A project opened and saved while the file is away keeps the edits for when it is back.
    QuorblixProcessor away;
    restoreState (away, block);
    ASSERT_EQ (away.getLoop(), nullptr);
    const auto savedAway = saveState (away);

    // The same helper writes the same length again, so the loop slices as it did before and the
    // stored pattern fits it.
    ASSERT_TRUE (writeBurstFile (file, 2.0));
    QuorblixProcessor back;
    restoreState (back, savedAway);
    ASSERT_NE (back.getLoop(), nullptr);
    EXPECT_EQ (back.getPatternText(), pattern);
    EXPECT_EQ (back.writePileText(), pile);
}

TEST_F (SavedState, ALoopStandingInForAMissingOneSavesTheMissingLoopsKeysUntilTheUserChoosesALoop)
{
    const auto file = loops.getChildFile ("a.wav");
    ASSERT_TRUE (writeBurstFile (file, 2.0));
    ASSERT_TRUE (processor.loadLoopFromFile (file));
    processor.toggleStepLock (1);
    processor.setSlicePitch (2, -5);
    processor.heartbeat();
    processor.toggleTolmStar (0);
    const auto block = saveState (processor);
    const auto pattern = processor.getPatternText();
    const auto pile = processor.writePileText();
    ASSERT_TRUE (file.deleteFile());

    // An instance that opened with another loop (a saved default's) restores the project and
    // plays on with it; saving keeps the project's own loop, edits and stars.
    QuorblixProcessor otherLoop;
    otherLoop.loadStarterLoop (3);
    restoreState (otherLoop, block);
    EXPECT_EQ (otherLoop.getStatusText(), "Missing: a.wav");
    ASSERT_NE (otherLoop.getLoop(), nullptr);
    EXPECT_EQ (otherLoop.getLoop()->starterIndex, 3);
    // The tick handles the starter that plays, so its pattern gets the chance to reach the pile
    // before the save. The saved state must hold the missing loop's keys even so.
    otherLoop.heartbeat();
    const auto savedOver = saveState (otherLoop);
    // The block is unpacked into a tree instead of being restored, because a restore would show
    // only what the processor made of the keys and not what was written.
    const auto savedTree = juce::ValueTree::fromXml (*juce::AudioProcessor::getXmlFromBinary (savedOver.getData(), static_cast<int> (savedOver.getSize())));
    EXPECT_EQ (savedTree.getProperty ("loop").toString(), file.getFullPathName());
    EXPECT_EQ (savedTree.getProperty ("loopName").toString(), "a");

    // A preset describes the loop that plays, not the missing one.
    const auto preset = otherLoop.buildStateTree (true);
    // The argument true asks for the loop that plays, so the same processor gives starter:3 here
    // and the missing file's path in saveState.
    EXPECT_EQ (preset.getProperty ("loop").toString(), "starter:" + juce::String (3));
    EXPECT_EQ (preset.getProperty ("pattern").toString(), otherLoop.getPatternText());

    ASSERT_TRUE (writeBurstFile (file, 2.0));
    QuorblixProcessor back;
    restoreState (back, savedOver);
    EXPECT_EQ (back.getStatusText(), "");
    ASSERT_NE (back.getLoop(), nullptr);
    EXPECT_EQ (back.getLoop()->filePath, file.getFullPathName());
    EXPECT_EQ (back.getPatternText(), pattern);
    EXPECT_EQ (back.writePileText(), pile);

    // Once the user chooses a loop, the state is that loop's.
    otherLoop.loadStarterLoop (1);
    const auto chosen = otherLoop.buildStateTree();
    EXPECT_EQ (chosen.getProperty ("loop").toString(), "starter:" + juce::String (1));
    EXPECT_EQ (chosen.getProperty ("pattern").toString(), otherLoop.getPatternText());
}

TEST_F (SavedState, AStateWithoutALoopLeavesNone)
{
    processor.loadStarterLoop (0);
    const auto steps = processor.getMainPlayer().getStepCount();
    auto tree = processor.buildStateTree();

    // The five keys that describe the loop go, while a pattern and a pile are put in below. With
    // no loop to belong to, neither may survive the restore.
    for (const auto* key : { "loop", "loopName", "beats", "regionStart", "regionEnd" })
        tree.removeProperty (key, nullptr);

    juce::StringArray order;

    for (int i = 0; i < steps; ++i)
        order.add (juce::String (i));

    tree.setProperty ("pattern", juce::String (steps) + "|" + order.joinIntoString (",") + "|0||||||", nullptr);
    tree.setProperty ("pile2", "5:" + order.joinIntoString (","), nullptr);

    // A message left over from an earlier restore. This state names no loop, so nothing is missing
    // and the text has to be cleared.
    processor.setStatusText ("Missing: old.wav");
    restoreState (processor, blockOfTree (tree));

    EXPECT_EQ (processor.getLoop(), nullptr);
    EXPECT_EQ (processor.getSliceMap(), nullptr);
    EXPECT_TRUE (processor.getPile().empty());
    EXPECT_EQ (processor.getStatusText(), "");
    expectQuietTick (processor);
    EXPECT_TRUE (processor.getPile().empty()) << "the dropped loop's pattern is not filed";
    EXPECT_FALSE (processor.buildStateTree().hasProperty ("loopName"));
}

TEST_F (SavedState, RestoringStopsARecordingInFlight)
{
    processor.loadStarterLoop (0);
    const auto block = saveState (processor);

    processor.setThruOn (true);
    // No audio block runs in this test, so nothing can answer the request and it is still pending
    // when the restore comes.
    processor.requestGrab (0, 1);
    ASSERT_TRUE (processor.isGrabPending());
    const int linesBefore = readLogTexts().size();

    restoreState (processor, block);
    EXPECT_FALSE (processor.isRecording());
    EXPECT_FALSE (processor.isGrabPending()) << "a late grab would replace the restored loop";

    const auto texts = readLogTexts();

    for (int i = linesBefore; i < texts.size(); ++i)
        EXPECT_FALSE (texts[i].startsWith ("Move: ")) << "a restore is not the user's move: " << texts[i];
}

TEST_F (SavedState, NumbersThatAreNotFiniteKeepTheCurrentValues)
{
    processor.loadStarterLoop (0);
    auto tree = processor.buildStateTree();
    // A first restore with finite values sets a known start away from the defaults. Bars of 3 tell
    // a kept value from a fallback, since a state without captureBars gives 1.
    tree.setProperty ("uiScale", 1.5, nullptr);
    tree.setProperty ("captureBars", 3, nullptr);
    tree.setProperty ("loopKind", 1, nullptr);
    setTreeParameter (tree, ParameterIds::chaos, 40.0);
    restoreState (processor, blockOfTree (tree));

    // The values go in as text, the way XML holds them. The last one looks like an ordinary number
    // but is too large for a double, so checking for the words alone would let it through.
    for (const auto* text : { "nan", "inf", "-inf", "1e999" })
    {
        SCOPED_TRACE (text);

        for (const auto* id : { ParameterIds::chaos, ParameterIds::sens, ParameterIds::trim, ParameterIds::cut })
            setTreeParameter (tree, id, text);

        for (const auto* key : { "uiScale", "captureBars", "loopKind", "beats", "regionStart", "regionEnd" })
            tree.setProperty (key, text, nullptr);

        restoreState (processor, blockOfTree (tree));
        EXPECT_TRUE (everyParameterIsFinite (processor));
        EXPECT_FLOAT_EQ (processor.getRawValue (ParameterIds::chaos), 40.0f);
        EXPECT_FLOAT_EQ (processor.getRawValue (ParameterIds::sens), 50.0f);
        EXPECT_EQ (processor.getCaptureBars(), 3);
        EXPECT_EQ (processor.getLoopKind(), 1);
        EXPECT_EQ (static_cast<double> (processor.buildStateTree().getProperty ("uiScale")), 1.5);
        ASSERT_NE (processor.getLoop(), nullptr);
        EXPECT_EQ (processor.getLoop()->beats, 4);
        EXPECT_TRUE (coversWholeFile (*processor.getLoop()));
    }
}

TEST_F (SavedState, BeatsAreLimitedToTheLengthsTheLoopCanBeSetTo)
{
    processor.loadStarterLoop (0); // detected as 4 beats: it can be set to 4, 8, 16 or 32
    auto tree = processor.buildStateTree();

    // Values outside the range go to its nearer end: 1000000 becomes 32, while 2, 0 and -3 become
    // 4. 1e300 doesn't fit an int, so the limit has to act before the conversion, whose result C++
    // leaves undefined.
    const struct
    {
        const char* stored;
        int beats;
    } cases[] = { { "16", 16 }, { "8", 8 }, { "1000000", 32 }, { "1e300", 32 }, { "2", 4 }, { "-3", 4 }, { "0", 4 } };

    for (const auto& test : cases)
    {
        SCOPED_TRACE (test.stored);
        tree.setProperty ("beats", test.stored, nullptr);
        restoreState (processor, blockOfTree (tree));
        ASSERT_NE (processor.getLoop(), nullptr);
        EXPECT_EQ (processor.getLoop()->beats, test.beats);
    }
}

TEST_F (SavedState, KeysThatAreReadWithDefaultsAndLimits)
{
    processor.loadStarterLoop (0);
    // A ValueTree is a handle to shared data, and plain assignment would let each part below
    // change this one. createCopy gives every part a tree of its own that starts from the same
    // keys.
    const auto base = processor.buildStateTree();

    // The range is 0 to 8, so 12 becomes 8 and -3 becomes 0. The null entry stands for a state
    // without the key, which gives 1.
    const struct
    {
        const char* stored;
        int captureBars;
    } bars[] = { { "12", 8 }, { "-3", 0 }, { "5", 5 }, { nullptr, 1 } };

    for (const auto& test : bars)
    {
        SCOPED_TRACE (test.stored != nullptr ? test.stored : "absent");
        auto tree = base.createCopy();

        if (test.stored != nullptr)
            tree.setProperty ("captureBars", test.stored, nullptr);
        else
            tree.removeProperty ("captureBars", nullptr);

        tree.setProperty ("thru", true, nullptr);
        processor.setThruOn (true);
        restoreState (processor, blockOfTree (tree));
        EXPECT_EQ (processor.getCaptureBars(), test.captureBars);
        EXPECT_FALSE (processor.isThruOn()) << "THRU is off after every restore";
    }

    // The MIX mode: a stored one is taken; a loop without one blends with the track; neither
    // leaves it alone.
    auto noMode = base.createCopy();
    noMode.removeProperty ("mixWithTrack", nullptr);
    noMode.removeProperty ("mixWithPinned", nullptr);

    // The mode is set to false before each of the two restores. With a loop in the state it has to
    // turn true; once the loop key is gone as well, it has to stay false.
    processor.setMixWithTrack (false);
    restoreState (processor, blockOfTree (noMode));
    EXPECT_TRUE (processor.isMixWithTrack());

    noMode.removeProperty ("loop", nullptr);
    processor.setMixWithTrack (false);
    restoreState (processor, blockOfTree (noMode));
    EXPECT_FALSE (processor.isMixWithTrack());

    auto withMode = base.createCopy();
    withMode.setProperty ("mixWithTrack", false, nullptr);
    withMode.setProperty ("mixWithPinned", false, nullptr);
    processor.setMixWithTrack (true);
    const int linesBefore = readLogTexts().size();
    restoreState (processor, blockOfTree (withMode));
    processor.heartbeat();
    EXPECT_FALSE (processor.isMixWithTrack());
    EXPECT_FALSE (processor.buildStateTree().getProperty ("mixWithPinned"));
    EXPECT_FALSE (linesAfter (readLogTexts(), linesBefore).contains ("MIX blends WITH LOOP")) << "the restore set the mode, the audio did not";

    // The ADVANCED view a state brings is not logged as the user's move.
    auto advancedView = base.createCopy();
    advancedView.setProperty ("advanced", true, nullptr);
    restoreState (processor, blockOfTree (advancedView));
    EXPECT_TRUE (processor.buildStateTree().getProperty ("advanced"));
    expectQuietTick (processor);

    // The older pile key is read in its older packing when "pile2" is absent.
    auto oldPile = base.createCopy();
    oldPile.removeProperty ("pile2", nullptr);
    const int steps = stepsOfStarter (0);
    juce::StringArray oldSteps;
    // 65537 is 1 x 65536 + 1 and comes back as 513, which is 1 x 512 + 1: the upper part moves
    // from bit 16 to bit 9 and the lower part stays. The list needs one entry for each step of the
    // loop, hence the zeros that follow.
    oldSteps.add ("65537");

    for (int i = 1; i < steps; ++i)
        oldSteps.add ("0");

    oldPile.setProperty ("pile", "7:" + oldSteps.joinIntoString (","), nullptr);
    restoreState (processor, blockOfTree (oldPile));
    ASSERT_EQ (processor.getPile().size(), 1u);
    EXPECT_EQ (processor.getPile()[0].number, 7);
    EXPECT_EQ (processor.getPile()[0].steps[0], 513);
}

TEST_F (SavedState, AStarterIsFoundByItsFileNameOrElseByTheNumberItReadsAs)
{
    // No starter files exist yet, so the text is read as a number. Words and an empty name read as
    // 0, and -1 gives 5, so it wraps round to the end and isn't raised to 0.
    const struct
    {
        const char* stored;
        int starter;
    } cases[] = { { "starter:4", 4 }, { "starter:Techno Rumble", 0 }, { "starter:-1", 5 }, { "starter:", 0 } };

    for (const auto& test : cases)
    {
        SCOPED_TRACE (test.stored);
        juce::ValueTree tree ("QUORBLIX");
        tree.setProperty ("loop", test.stored, nullptr);
        restoreState (processor, blockOfTree (tree));
        ASSERT_NE (processor.getLoop(), nullptr);
        EXPECT_EQ (processor.getLoop()->starterIndex, test.starter);
    }

    // With starter files the stored name is looked up among them.
    ASSERT_TRUE (writeBurstFile (starterFolder().getChildFile ("Amen Break.wav"), 2.0));
    ASSERT_TRUE (writeBurstFile (starterFolder().getChildFile ("Shaker.wav"), 2.0));
    juce::ValueTree tree ("QUORBLIX");
    tree.setProperty ("loop", "starter:Shaker.wav", nullptr);
    restoreState (processor, blockOfTree (tree));
    ASSERT_NE (processor.getLoop(), nullptr);
    // Read as a number, Shaker.wav would give 0, so 1 can only come from finding the name among
    // the files, where it follows Amen Break.wav.
    EXPECT_EQ (processor.getLoop()->starterIndex, 1);
    EXPECT_EQ (processor.buildStateTree().getProperty ("loop").toString(), "starter:Shaker.wav");
}

TEST_F (SavedState, ARegionIsCutUnlessItIsTheWholeFile)
{
    const auto file = loops.getChildFile ("region.wav");
    ASSERT_TRUE (writeBurstFile (file, 2.0, 44100.0));
    ASSERT_TRUE (processor.loadLoopFromFile (file));
    auto tree = processor.buildStateTree();
    const int length = 88200;

    // The file has 2 s x 44100 = 88200 samples. An end past that still means the whole file, 10 to
    // 10 holds nothing and is ignored, and a start before the first sample still leaves a region
    // that ends at 44100.
    const struct
    {
        int start, end;
        bool region;
    } cases[] = { { 22050, 66150, true }, { 0, length, false }, { 0, length + 500, false }, { 10, 10, false }, { -5, 44100, true } };

    for (const auto& test : cases)
    {
        SCOPED_TRACE (juce::String (test.start) + ".." + juce::String (test.end));
        tree.setProperty ("regionStart", test.start, nullptr);
        tree.setProperty ("regionEnd", test.end, nullptr);
        restoreState (processor, blockOfTree (tree));
        const auto loop = processor.getLoop();
        ASSERT_NE (loop, nullptr);
        EXPECT_EQ (! coversWholeFile (*loop), test.region);

        if (test.region)
        {
            EXPECT_EQ (loop->regionEnd, test.end);
        }
    }
}

TEST_F (SavedState, AHostThreadThatTheMessageThreadWaitsForStillSavesAndRestores)
{
    processor.loadStarterLoop (1);
    // This thread blocks below without handling messages, so the worker can't get the message
    // lock. Each save or restore has to give up on it after 100 ms and go on, which leaves plenty
    // of room within the 10 s the test waits.
    processor.setMessageLockTimeout (100);
    const auto expected = saveState (processor);

    QuorblixProcessor target;
    target.setMessageLockTimeout (100);

    // A host saving from a worker while its own thread, the message thread here, waits for it.
    std::promise<juce::MemoryBlock> saved;
    auto result = saved.get_future();
    // The promise is set last, so a ready result means that both the save and the restore have
    // returned.
    std::thread worker ([&]
                        {
                            auto block = saveState (processor);
                            restoreState (target, block);
                            saved.set_value (std::move (block)); });

    const bool finished = result.wait_for (std::chrono::seconds (10)) == std::future_status::ready;
    EXPECT_TRUE (finished) << "the worker waits for a message thread that waits for it";

    if (! finished)
    {
        // Lets the worker through, so that the test ends cleanly.
        juce::MessageManager::callAsync ([]
                                         { juce::MessageManager::getInstance()->stopDispatchLoop(); });
        // The stop call has to be posted first, because this call doesn't return until the loop is
        // told to stop.
        juce::MessageManager::getInstance()->runDispatchLoop();
    }

    // Needed on both paths: destroying a thread that hasn't been joined ends the whole program. It
    // also makes sure the worker is done with both processors before they are read or destroyed.
    worker.join();

    if (finished)
    {
        EXPECT_EQ (result.get(), expected);
        ASSERT_NE (target.getLoop(), nullptr);
        EXPECT_EQ (target.getLoop()->starterIndex, 1);
    }
}

TEST_F (SavedState, TheLiteEditionKeepsItsHiddenSettingsInAChildOfTheirOwn)
{
    // The LITE switch lasts for the whole process, so it runs in a child process of its own.
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    // Failed expectations in a child process don't reach the parent's results, so the checks
    // gather in ok and travel back as the exit code, 0 for success. Swing goes through the
    // LITEHIDDEN child and mix through the ordinary parameters, and after the restore no
    // LITEHIDDEN child may be left in the live parameter tree.
    EXPECT_EXIT (
        {
            QuorblixProcessor lite (QuorblixProcessor::Edition::lite);
            lite.setParameterValue (ParameterIds::swing, 66.0f); // hidden from the host
            lite.setParameterValue (ParameterIds::mix, 70.0f);   // the host's
            const auto tree = lite.buildStateTree();
            bool ok = tree.getChildWithName ("LITEHIDDEN").getNumChildren() == 1;

            QuorblixProcessor other (QuorblixProcessor::Edition::lite);
            restoreState (other, saveState (lite));
            ok = ok && std::abs (other.getRawValue (ParameterIds::swing) - 66.0f) < 1.0e-4f
                 && std::abs (other.getRawValue (ParameterIds::mix) - 70.0f) < 1.0e-4f
                 && ! other.getParameterTree().state.getChildWithName ("LITEHIDDEN").isValid();

            // A state of the full edition holds every parameter in the one tree.
            juce::ValueTree full ("QUORBLIX");
            juce::ValueTree swing ("PARAM");
            swing.setProperty ("id", ParameterIds::swing, nullptr);
            swing.setProperty ("value", 71.0, nullptr);
            full.appendChild (swing, nullptr);
            restoreState (other, blockOfTree (full));
            ok = ok && std::abs (other.getRawValue (ParameterIds::swing) - 71.0f) < 1.0e-4f && ProductInfo::isLiteProcess();

            // A state without a loop leaves the edition listening for its first capture.
            ok = ok && other.isRecording();
            std::exit (ok ? 0 : 1);
        },
        testing::ExitedWithCode (0), "");
}
} // namespace
