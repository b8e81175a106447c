// A capture from end to end in the linked processor, driven only as a host drives it: audio
// blocks with a play head from a thread of their own, paced faster than real time, and the
// message loop running the processor's own 33 ms timer. THRU is pressed on the message thread.
// The message loop runs once per process, so this file holds one test.

#include "AudioPathFixtures.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr auto blockPause = std::chrono::microseconds (1300); // a 10.7 ms block: about 8 times real time
constexpr double thruAtBeats = 5.3;                           // in the song's second bar
constexpr int blocksAfterCapture = 400;
constexpr int safetyTimeoutMs = 90000;

// Calls a function on the message thread every few milliseconds.
class Poller : public juce::Timer
{
public:
    explicit Poller (std::function<void()> onTick) : tick (std::move (onTick)) {}
    ~Poller() override { stopTimer(); }
    void timerCallback() override { tick(); }

private:
    std::function<void()> tick;
};

TEST (CaptureEndToEnd, EightBarsOfDrumsRecordedWithThruBecomeThePatternThatPlays)
{
    juce::ScopedJuceInitialiser_GUI toolkit;
    LogWriter::getMakerDataFolder().deleteRecursively();
    CapturesFolder::getCapturesFolder().deleteRecursively();

    QuorblixProcessor processor;
    HostRunner host (processor, rate, blockSize);
    host.head.playing = true;

    std::atomic<bool> stopAudio { false };
    std::atomic<juce::int64> blocksPlayed { 0 };
    // After the capture, written by the audio thread and read once it has ended.
    int blocksCompared = 0;
    int blocksLikeInput = 0;
    double differenceEnergy = 0.0;
    double inputEnergy = 0.0;
    double outputEnergy = 0.0;
    std::atomic<juce::int64> capturedAtBlock { -1 }; // set on the message thread

    std::thread audio ([&]
                       {
                           juce::AudioBuffer<float> block (2, blockSize);
                           juce::AudioBuffer<float> input (2, blockSize);
                           juce::int64 at = 0;

                           while (! stopAudio.load())
                           {
                               for (int i = 0; i < blockSize; ++i)
                                   for (int channel = 0; channel < 2; ++channel)
                                       input.setSample (channel, i, drumLoopSample (at + i, rate));

                               block.makeCopyOf (input, true);
                               host.process (block);
                               at += blockSize;
                               const auto played = blocksPlayed.fetch_add (1) + 1;
                               const auto captured = capturedAtBlock.load();

                               if (captured >= 0 && played > captured + 20)
                               {
                                   float largest = 0.0f;

                                   for (int channel = 0; channel < 2; ++channel)
                                   {
                                       for (int i = 0; i < blockSize; ++i)
                                       {
                                           const auto in = input.getSample (channel, i);
                                           const auto out = block.getSample (channel, i);
                                           largest = std::max (largest, std::abs (out - in));
                                           differenceEnergy += (out - in) * (out - in);
                                           inputEnergy += in * in;
                                           outputEnergy += out * out;
                                       }
                                   }

                                   ++blocksCompared;
                                   blocksLikeInput += largest < 1.0e-4f ? 1 : 0;
                               }

                               std::this_thread::sleep_for (blockPause);
                           } });

    bool thruPressed = false;
    const auto started = juce::Time::getMillisecondCounter();
    bool timedOut = false;
    size_t pileSlots = 0;

    Poller poller ([&]
                   {
                       const auto song = processor.getSongTracking();

                       // The user presses THRU while the song plays.
                       if (! thruPressed && song.playing && song.position >= thruAtBeats)
                       {
                           thruPressed = true;
                           processor.clickThru();
                       }

                       if (capturedAtBlock.load() < 0 && CaptureRig::isCapture (processor.getLoop()))
                           capturedAtBlock = blocksPlayed.load();

                       const auto captured = capturedAtBlock.load();

                       if (captured >= 0 && blocksPlayed.load() > captured + blocksAfterCapture)
                       {
                           pileSlots = processor.getPile().size();
                           juce::MessageManager::getInstance()->stopDispatchLoop();
                       }

                       if (juce::Time::getMillisecondCounter() - started > static_cast<juce::uint32> (safetyTimeoutMs))
                       {
                           timedOut = true;
                           juce::MessageManager::getInstance()->stopDispatchLoop();
                       } });

    poller.startTimer (5);
    juce::MessageManager::getInstance()->runDispatchLoop();
    poller.stopTimer();
    stopAudio = true;
    audio.join();

    ASSERT_FALSE (timedOut);
    EXPECT_TRUE (thruPressed);

    const auto loop = processor.getLoop();
    ASSERT_TRUE (CaptureRig::isCapture (loop));
    EXPECT_EQ (loop->beats, 32);
    EXPECT_EQ (loop->audio.getNumSamples(), 8 * 96000);
    EXPECT_TRUE (juce::File (loop->filePath).existsAsFile());
    EXPECT_EQ (CaptureRig::captureFiles().size(), 1);
    EXPECT_FALSE (processor.isThruOn());
    EXPECT_GE (pileSlots, 1u);

    // What plays now is a pattern cut from the recorded bars, not the track coming through: some
    // of its steps may play a slice where the track has the same sound, but not all of them.
    ASSERT_GT (blocksCompared, 0);
    EXPECT_LT (blocksLikeInput, blocksCompared);
    EXPECT_GT (differenceEnergy, 0.05 * inputEnergy);
    EXPECT_GT (outputEnergy, 0.05 * inputEnergy);
    EXPECT_EQ (CaptureRig::countLogLines ("Move: THRU: 8 bars - taking 8 bars"), 1);
}
} // namespace
