#pragma once

#include "HostOptions.h"
#include "HostTransport.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cmath>

// The song that plays while the editor is open: the input, looped, through the plug-in on a
// thread of its own, paced like a sound card, with the harness's transport. The message thread
// starts, stops and moves the transport; the audio thread takes each request between blocks.
// It keeps no output: it counts blocks and non-finite samples and keeps the peak.
class EditorAudio : private juce::Thread
{
public:
    EditorAudio (juce::AudioPluginInstance& pluginToPlay, const HostOptions& options, juce::AudioBuffer<float> inputAudio);
    ~EditorAudio() override;

    void start();
    void halt();

    void requestPlaying (bool shouldPlay) { pendingPlaying.store (shouldPlay ? 1 : 0); }
    void requestJump (double beat) { pendingJump.store (beat); }

    juce::int64 getBlocks() const { return blocks.load(); }
    juce::int64 getSamples() const { return samples.load(); }
    juce::int64 getNonFinite() const { return nonFinite.load(); }
    float getPeak() const { return peak.load(); }

private:
    void run() override;

    juce::AudioPluginInstance& plugin;
    const double sampleRate;
    const int blockSize;
    const double speed;
    juce::AudioBuffer<float> input;
    HostTransport transport;
    int inputPosition = 0;

    std::atomic<int> pendingPlaying { -1 };
    std::atomic<double> pendingJump { std::nan ("") };
    std::atomic<juce::int64> blocks { 0 }, samples { 0 }, nonFinite { 0 };
    std::atomic<float> peak { 0.0f };
};

// The host's automation: moves the plug-in's parameters (all but bypass) from a thread of its
// own, as a validator does while the editor opens and closes.
class HostAutomation : private juce::Thread
{
public:
    explicit HostAutomation (juce::AudioPluginInstance& pluginToMove);
    ~HostAutomation() override;

    void start() { startThread(); }
    int getChanges() const { return changes.load(); }

private:
    void run() override;

    juce::Array<juce::AudioProcessorParameter*> parameters;
    std::atomic<int> changes { 0 };
};
