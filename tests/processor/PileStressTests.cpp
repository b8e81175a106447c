// The pile's snapshots against the audio thread's re-rolls, run for real on two threads. Build it
// with -DQUORBLIX_SANITIZE=thread to check the threads' hand-over as well.

#include "AudioPathFixtures.h"

#include "engine/PatternRoll.h"
#include "processor/TolmPileRules.h"

#include <set>
#include <thread>

namespace
{
using PileStressTest = ProcessorTest;

std::vector<int> packedSteps (const PatternPlayer& player)
{
    std::vector<int> steps;

    for (int step = 0; step < player.getStepCount(); ++step)
        steps.push_back (TolmPileRules::packStep (player.getOrder (step), player.getStepWord (step)));

    return steps;
}

TEST_F (PileStressTest, TimerSnapshotsNeverFileAPatternThatWasNeverRolled)
{
    QuorblixProcessor processor;
    processor.setParameterValue (ParameterIds::chaos, 100.0f); // a new pattern every pass
    processor.setParameterValue (ParameterIds::fillEvery, 0.0f);
    processor.setParameterValue (ParameterIds::cut, 1.0f);
    processor.installLoop (makeClickLoop(), {});
    const auto map = processor.getSliceMap();

    HostRunner host (processor, 48000.0, 64);
    host.head.playing = true;
    host.head.tempo = 9600.0; // a pass every 1,200 samples

    std::atomic<bool> stop { false };
    std::thread audio ([&]
                       {
                           juce::AudioBuffer<float> block (2, 64);

                           while (! stop.load())
                           {
                               block.clear();
                               host.process (block);
                           } });

    // The timer's side: follow the pile as fast as it can, noting every pattern a slot held.
    std::set<std::vector<int>> filed;
    const auto until = juce::Time::getMillisecondCounterHiRes() + 1500.0;
    int ticks = 0;

    while (juce::Time::getMillisecondCounterHiRes() < until)
    {
        processor.trackPatternInPile();
        ++ticks;

        for (const auto& slot : processor.getPile())
            filed.insert (slot.steps);
    }

    stop = true;
    audio.join();

    // Every pattern the dice made, in order: the install's roll (seed 2) and each re-roll after.
    const int rolls = processor.getMainPlayer().getRollGeneration();
    PatternPlayer reference;
    reference.resetPattern (map->getNumSlices());
    std::set<std::vector<int>> rolled { packedSteps (reference) };

    for (int k = 0; k < rolls; ++k)
    {
        const auto seed = static_cast<juce::uint32> (k + 2) * 0x9E3779B1u;
        rollPattern (reference, processor.getChaos(), seed, map, processor.isOn (ParameterIds::groove), processor.getEffectSet());
        rolled.insert (packedSteps (reference));
    }

    EXPECT_GT (rolls, 20);
    EXPECT_GT (ticks, 100);
    EXPECT_GT (filed.size(), 5u);

    for (const auto& steps : filed)
        EXPECT_EQ (rolled.count (steps), 1u) << "a slot held a pattern that was never rolled";
}
} // namespace
