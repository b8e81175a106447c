/*
 * Checks how QuorblixProcessor swaps loops and slice maps while an audio thread may still hold the
 * old ones. Installing a loop publishes a slice map and sizes both players to it; rebuilding
 * restores a pattern text or rolls a new pattern. Replaced objects wait in a retired list until
 * releaseRetiredObjects finds no other holder. The threading test depends on call order:
 * processBlock is where the audio thread takes the newest loop, and the sweep after it frees the
 * old one.
 */
#include "ProcessorTestSupport.h"

#include "processor/SliceEditText.h"

#include <thread>

namespace
{
using HandOverTest = ProcessorTest;

// True when step k plays slice k and each step word is 0. A player with no steps passes too, so a
// step count needs its own check.
bool isIdentityOrder (const PatternPlayer& player)
{
    for (int step = 0; step < player.getStepCount(); ++step)
        if (player.getOrder (step) != step || player.getStepWord (step) != 0)
            return false;

    return true;
}

TEST_F (HandOverTest, InstallingALoopPublishesASliceMapAndRolls)
{
    QuorblixProcessor processor;
    // Set before the install, because the pattern is rolled inside installLoop and the test
    // expects it to leave the slice order.
    processor.setParameterValue ("chaos", 80.0f);
    const int changes = processor.getChangeCount();
    const int version = processor.getSliceMapVersion();
    const int generation = processor.getMainPlayer().getRollGeneration();

    processor.installLoop (makeClickLoop(), {});

    const auto map = processor.getSliceMap();
    ASSERT_NE (map, nullptr);
    ASSERT_NE (processor.getLoop(), nullptr);
    // The map carries the counter's value from before the install and the counter then moves on by
    // one: from 0, the map is 0 and the counter 1.
    EXPECT_EQ (map->version, version);
    EXPECT_EQ (processor.getSliceMapVersion(), version + 1);
    EXPECT_EQ (processor.getMainPlayer().getStepCount(), map->getNumSlices());
    EXPECT_EQ (processor.getLoopPlayer().getStepCount(), map->getNumSlices());
    EXPECT_GT (processor.getMainPlayer().getRollGeneration(), generation);
    EXPECT_FALSE (isIdentityOrder (processor.getMainPlayer()));
    EXPECT_TRUE (isIdentityOrder (processor.getLoopPlayer()));
    EXPECT_GT (processor.getChangeCount(), changes);

    processor.installLoop (nullptr, {});
    EXPECT_EQ (processor.getSliceMapVersion(), version + 1);
}

TEST_F (HandOverTest, APatternTextIsRestoredOnlyForItsSliceCount)
{
    QuorblixProcessor processor;
    processor.installLoop (makeClickLoop(), {});
    const int slices = processor.getSliceMap()->getNumSlices();
    ASSERT_GE (slices, 4);

    // A text for this slice count: restored as it is, nothing rolled.
    juce::StringArray order;

    // The reversed order can't be mistaken for the loop's own. With 4 slices the text becomes
    // 4|3,2,1,0|1||0:1|||.
    for (int k = slices - 1; k >= 0; --k)
        order.add (juce::String (k));

    const auto text = juce::String (slices) + "|" + order.joinIntoString (",") + "|1||0:1|||";
    const int generation = processor.getMainPlayer().getRollGeneration();
    processor.rebuildSliceMap (text);
    EXPECT_EQ (processor.getMainPlayer().getRollGeneration(), generation);
    EXPECT_EQ (SliceEditText::writeSliceEdits (processor.getMainPlayer()), text);

    // A text made for another slice count is refused and the pattern rolled afresh...
    const auto otherText = juce::String (slices + 3) + "|0";
    processor.rebuildSliceMap (otherText);
    EXPECT_GT (processor.getMainPlayer().getRollGeneration(), generation);
    EXPECT_FALSE (processor.getMainPlayer().isStepLocked (1));

    // ...or, with KEEP on, the loop's own order stays.
    processor.setKeep (true);
    const int keptGeneration = processor.getMainPlayer().getRollGeneration();
    // The same refused text as before, but now the generation must stand still, which tells a kept
    // order from a roll.
    processor.rebuildSliceMap (otherText);
    EXPECT_EQ (processor.getMainPlayer().getRollGeneration(), keptGeneration);
    EXPECT_TRUE (isIdentityOrder (processor.getMainPlayer()));
}

TEST_F (HandOverTest, RebuildingWithNoLoopDoesNothing)
{
    QuorblixProcessor processor;
    const int version = processor.getSliceMapVersion();
    processor.rebuildSliceMap ({});
    EXPECT_EQ (processor.getSliceMap(), nullptr);
    EXPECT_EQ (processor.getSliceMapVersion(), version);
}

// Records the thread each loop is destroyed on.
struct Destructions
{
    // Guards the list, since the deleter runs on whichever thread drops the last reference. The
    // test reads the list unlocked, which works because each audio thread has been joined by then.
    std::mutex lock;
    std::vector<std::thread::id> threads;

    // Copies the source so that each call gives a separate loop with its own recorded deletion.
    // The deleter keeps a pointer to this struct, which must therefore outlive the loops; the test
    // declares it before the processor.
    LoopData::Ptr track (const LoopData::Ptr& source)
    {
        auto* copy = new LoopData (*source);
        return LoopData::Ptr (copy, [this] (LoopData* loop)
                              {
            {
                const std::lock_guard<std::mutex> guard (lock);
                threads.push_back (std::this_thread::get_id());
            }
            delete loop; });
    }
};

TEST_F (HandOverTest, AStalledAudioThreadNeverFreesALoop)
{
    Destructions destructions;
    auto processor = std::make_unique<QuorblixProcessor>();
    processor->prepareToPlay (48000.0, 256);
    std::thread::id audioThread;

    // Joining before returning keeps the block from overlapping the test's own calls. audioThread
    // ends up with the id of the second run, the one that lets go of loop 1.
    const auto runAudioBlock = [&]
    {
        std::thread audio ([&]
                           {
            audioThread = std::this_thread::get_id();
            juce::AudioBuffer<float> buffer (2, 256);
            juce::MidiBuffer midi;
            buffer.clear();
            processor->processBlock (buffer, midi); });
        audio.join();
    };

    const auto source = makeClickLoop();
    processor->installLoop (destructions.track (source), {});
    runAudioBlock(); // the audio thread now holds loop 1 and its slice map

    processor->installLoop (destructions.track (source), {});
    processor->installLoop (destructions.track (source), {});
    EXPECT_EQ (processor->getRetiredCount(), 4u); // loops 1 and 2 with their slice maps

    processor->releaseRetiredObjects();
    EXPECT_EQ (processor->getRetiredCount(), 2u); // loop 1 and its map are still the audio thread's
    // The one destroyed is loop 2, which no block ever adopted.
    EXPECT_EQ (destructions.threads.size(), 1u);

    runAudioBlock(); // adopts loop 3 and lets go of loop 1
    // Still one: the retired list holds a reference to loop 1, so the audio thread's release isn't
    // the last.
    EXPECT_EQ (destructions.threads.size(), 1u);
    processor->releaseRetiredObjects();
    EXPECT_EQ (processor->getRetiredCount(), 0u);
    EXPECT_EQ (destructions.threads.size(), 2u);

    processor.reset();
    ASSERT_EQ (destructions.threads.size(), 3u);

    for (const auto& thread : destructions.threads)
        EXPECT_NE (thread, audioThread);
}

TEST_F (HandOverTest, AnEditorsCopyKeepsAnOldSliceMapAlive)
{
    QuorblixProcessor processor;
    processor.installLoop (makeClickLoop(), {});
    // A rebuild retires the old map but not the loop, so the count below is 1, and this copy keeps
    // it there.
    auto editorCopy = processor.getSliceMap();
    processor.rebuildSliceMap ({});
    processor.releaseRetiredObjects();
    EXPECT_EQ (processor.getRetiredCount(), 1u);
    editorCopy.reset();
    processor.releaseRetiredObjects();
    EXPECT_EQ (processor.getRetiredCount(), 0u);
}
} // namespace
