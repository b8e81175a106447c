#pragma once

#include "HostOptions.h"
#include "HostTransport.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>

// Drives the plug-in the way an unkind host does: every block of another size (1 to 4096
// samples), random jumps, stops and restarts, a re-prepare at each further sample rate, and
// parameter changes from a thread of their own every few blocks. It keeps no output; it counts
// blocks and non-finite samples and keeps the peak.
class StressJob : private juce::Thread
{
public:
    struct Report
    {
        juce::int64 blocks = 0;
        juce::int64 samples = 0;
        int smallestBlock = 0;
        int largestBlock = 0;
        int prepares = 0;
        int jumps = 0;
        int stops = 0;
        int settings = 0;
        juce::int64 nonFinite = 0;
        float peak = 0.0f;
    };

    static constexpr int largestBlock = 4096;

    StressJob (juce::AudioPluginInstance& pluginToPlay, const HostOptions& optionsToUse, juce::AudioBuffer<float> inputAudio,
               std::function<void()> onFinished);
    ~StressJob() override;

    void start();
    const Report& getReport() const { return report; }
    juce::String describe() const;

private:
    class Automation;

    void run() override;
    void prepareOnMessageThread (double rate);
    void playPart (double rate, juce::int64 partSamples, juce::Random& random, juce::AudioBuffer<float>& block);

    juce::AudioPluginInstance& plugin;
    const HostOptions& options;
    juce::AudioBuffer<float> input;
    std::function<void()> finished;
    HostTransport transport;
    Report report;
    std::atomic<juce::int64> blocksPlayed { 0 };
    std::atomic<int> settingsMade { 0 };
    int inputPosition = 0;
};
