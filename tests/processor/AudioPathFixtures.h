#pragma once

#include "ProcessorTestSupport.h"

#include "engine/HitDetection.h"
#include "processor/ParameterIds.h"

#include <functional>
#include <initializer_list>

// A host transport that the tests move by hand; it advances by each block that was processed.
class TestPlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! present)
            return {};

        PositionInfo info;
        info.setIsPlaying (playing);

        if (givesTempo)
            info.setBpm (tempo);

        if (givesPpq)
            info.setPpqPosition (ppq);

        if (givesSeconds)
            info.setTimeInSeconds (seconds);

        info.setTimeSignature (TimeSignature { 4, 4 });
        return info;
    }

    void advance (int samples, double rate)
    {
        if (! playing)
            return;

        seconds += samples / rate;
        ppq += samples * tempo / 60.0 / rate;
    }

    bool present = true;
    bool playing = false;
    double tempo = 120.0; // the song's tempo; sent only while givesTempo
    double ppq = 0.0;
    double seconds = 0.0;
    bool givesTempo = true;
    bool givesPpq = true;
    bool givesSeconds = false;
};

// A loop of the given beats at a tempo, silent but for short clicks at the given samples.
inline LoopData::Ptr makeClicksAt (std::initializer_list<int> clickSamples, int beats = 4, double tempo = 120.0,
                                   double rate = 48000.0, const juce::String& name = "Clicks")
{
    auto loop = std::make_shared<LoopData>();
    loop->name = name;
    loop->sampleRate = rate;
    loop->audio.setSize (2, static_cast<int> (std::lround (beats * 60.0 / tempo * rate)));
    loop->audio.clear();

    for (const int at : clickSamples)
        for (int channel = 0; channel < 2; ++channel)
            loop->audio.setSample (channel, at, 0.5f);

    loop->beats = loop->detectedBeats = beats;
    resetLoopRegion (*loop);
    buildOverview (*loop, LoopData::overviewPoints);
    updateHits (*loop);
    updateHitKinds (*loop);
    return loop;
}

// Drives a processor the way a host does: prepared, with a play head, block after block.
// The busiest everyday set-up: full CHAOS, a fill every bar, MIX WITH LOOP at 50 %, a loop of clicks.
inline void setUpBusyPattern (QuorblixProcessor& processor)
{
    processor.setParameterValue (ParameterIds::chaos, 100.0f);
    processor.setParameterValue (ParameterIds::fillEvery, 1.0f);
    processor.setParameterValue (ParameterIds::mix, 50.0f);
    processor.setMixWithTrack (false);
    processor.installLoop (makeClickLoop ("Clicks", 44100.0), {});
}

class HostRunner
{
public:
    HostRunner (QuorblixProcessor& processorToRun, double rate, int maxBlock)
        : processor (processorToRun), sampleRate (rate)
    {
        processor.setPlayHead (&head);
        processor.prepareToPlay (rate, maxBlock);
    }

    ~HostRunner() { processor.setPlayHead (nullptr); }

    void process (juce::AudioBuffer<float>& buffer)
    {
        processor.processBlock (buffer, midi);
        head.advance (buffer.getNumSamples(), sampleRate);
    }

    // Plays total samples in blocks; input gives each sample of the input (silence without it);
    // beforeBlock runs before each block with its first sample's index. The output, joined.
    juce::AudioBuffer<float> play (int total, int blockSize, int channels = 2,
                                   const std::function<float (int channel, int index)>& input = {},
                                   const std::function<void (int firstSample)>& beforeBlock = {})
    {
        juce::AudioBuffer<float> output (channels, total);
        juce::AudioBuffer<float> block (channels, blockSize);

        for (int start = 0; start < total; start += blockSize)
        {
            const int n = std::min (blockSize, total - start);

            if (beforeBlock)
                beforeBlock (start);

            block.setSize (channels, n, false, false, true);

            for (int channel = 0; channel < channels; ++channel)
                for (int i = 0; i < n; ++i)
                    block.setSample (channel, i, input ? input (channel, start + i) : 0.0f);

            process (block);

            for (int channel = 0; channel < channels; ++channel)
                output.copyFrom (channel, start, block, channel, 0, n);
        }

        return output;
    }

    QuorblixProcessor& processor;
    double sampleRate;
    TestPlayHead head;
    juce::MidiBuffer midi;
};

// The index of the largest absolute sample of a channel from a sample on; -1 for silence.
inline int loudestSample (const juce::AudioBuffer<float>& buffer, int channel, int from = 0)
{
    int loudest = -1;
    float peak = 0.0f;

    for (int i = from; i < buffer.getNumSamples(); ++i)
    {
        const float magnitude = std::abs (buffer.getSample (channel, i));

        if (magnitude > peak)
        {
            peak = magnitude;
            loudest = i;
        }
    }

    return loudest;
}

// A ramp that encodes the sample index and the channel, so any sample shows where it came from.
inline float rampInput (int channel, int index)
{
    return static_cast<float> ((index % 4096) + 1) / 8192.0f * (channel == 0 ? 1.0f : -1.0f);
}
