#pragma once

#include "ProcessorTestSupport.h"

#include "engine/HitDetection.h"
#include "processor/CapturesFolder.h"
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

        info.setTimeSignature (TimeSignature { numerator, denominator });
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
    int numerator = 4; // the time signature is numerator / denominator
    int denominator = 4;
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

// Noise in -1..1 that depends only on the sample index and a salt, so any block can be made again.
inline float indexNoise (juce::int64 index, juce::uint32 salt)
{
    auto x = static_cast<juce::uint32> (index) * 0x9E3779B1u ^ (salt * 0x85EBCA6Bu + 0x165667B1u);
    x ^= x >> 15;
    x *= 0x2C1B3C6Du;
    x ^= x >> 12;
    x *= 0x297A2D39u;
    x ^= x >> 15;
    return static_cast<float> (x >> 8) / 8388608.0f - 1.0f;
}

// A drum track as a function of the song's sample index (0 at the song's start): a kick on beats
// 1 and 3, a snare on 2 and 4, a hat on every eighth note, the same on both channels.
inline float drumLoopSample (juce::int64 index, double rate = 48000.0, double tempo = 120.0)
{
    if (index < 0)
        return 0.0f;

    const double sixteenth = rate * 60.0 / tempo / 4.0;
    const auto step = static_cast<juce::int64> (std::floor (static_cast<double> (index) / sixteenth));
    double value = 0.0;

    // No sound lasts longer than four sixteenths at the tempi used.
    for (auto s = step; s >= 0 && s > step - 4; --s)
    {
        const auto onset = static_cast<juce::int64> (std::llround (static_cast<double> (s) * sixteenth));
        const double t = static_cast<double> (index - onset) / rate;
        const int inBar = static_cast<int> (s % 16);

        if ((inBar == 0 || inBar == 8) && t < 0.3)
            value += 0.7 * std::sin (juce::MathConstants<double>::twoPi * 55.0 * t) * std::exp (-t / 0.08);

        if ((inBar == 4 || inBar == 12) && t < 0.2)
            value += 0.4 * indexNoise (index, 1) * std::exp (-t / 0.05);

        if (inBar % 2 == 0 && t < 0.04)
        {
            // A twice-differenced noise: no low end.
            const auto hat = indexNoise (index, 2) - 2.0f * indexNoise (index - 1, 2) + indexNoise (index - 2, 2);
            value += 0.3 * 0.25 * hat * std::exp (-t / 0.01);
        }
    }

    return static_cast<float> (value);
}

// The input of a capture test: a sample of a channel at the song's sample index.
using SongInput = std::function<float (int channel, juce::int64 songSample)>;

inline float songRamp (int channel, juce::int64 songSample)
{
    return rampInput (channel, static_cast<int> (songSample));
}

// A processor in a host at 120 BPM in 4/4 and 48 kHz whose heartbeat ticks after every block, a
// block being one tick's 33 ms. The input follows the song position, as a DAW's track does. Each
// rig starts with no log and no captures, so a test can make one per case.
class CaptureRig
{
public:
    static constexpr double rate = 48000.0;
    static constexpr int blockSize = 1600;

    juce::int64 songSample() const
    {
        return static_cast<juce::int64> (std::llround (host.head.ppq * 60.0 / host.head.tempo * rate));
    }

    int beatsToSamples (double beats) const
    {
        return static_cast<int> (std::lround (beats * 60.0 / host.head.tempo * rate));
    }

    // Plays blocks up to the given number of samples, each followed by a tick unless told not to;
    // beforeBlock may move the song. The last block's input and output stay in lastInput and
    // lastOutput.
    void play (int samples, const SongInput& input = {}, const std::function<void()>& beforeBlock = {}, bool tick = true)
    {
        for (int done = 0; done < samples; done += blockSize)
        {
            if (beforeBlock)
                beforeBlock();

            const int n = std::min (blockSize, samples - done);
            const auto first = songSample();
            lastInput.setSize (2, n, false, false, true);

            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < n; ++i)
                    lastInput.setSample (channel, i, input && host.head.playing ? input (channel, first + i) : 0.0f);

            lastOutput.makeCopyOf (lastInput);
            host.process (lastOutput);

            if (tick)
                processor.heartbeat();
        }
    }

    // Plays ticking blocks until a capture has become the loop, for at most the given beats.
    bool playUntilCaptured (double maxBeats, const SongInput& input = {}, const std::function<void()>& beforeBlock = {})
    {
        for (int done = 0; done < beatsToSamples (maxBeats); done += blockSize)
        {
            play (blockSize, input, beforeBlock);

            if (isCapture (processor.getLoop()))
                return true;
        }

        return false;
    }

    static bool isCapture (const LoopData::Ptr& loop)
    {
        return loop != nullptr && loop->name.startsWith ("Capture ");
    }

    int loopFrames() const
    {
        const auto loop = processor.getLoop();
        return loop != nullptr ? loop->audio.getNumSamples() : 0;
    }

    // Where the loop's first left sample lies in the ramp's 4096-sample cycle; -1 without a loop.
    int loopStartInRamp() const
    {
        const auto loop = processor.getLoop();
        return loop != nullptr ? static_cast<int> (std::lround (loop->audio.getSample (0, 0) * 8192.0f)) - 1 : -1;
    }

    static int rampPhase (juce::int64 songSample) { return static_cast<int> (songSample % 4096); }

    // The texts of the log's lines, without their time stamps.
    static juce::StringArray logTexts()
    {
        juce::StringArray lines;
        lines.addTokens (LogWriter::getLogFile().loadFileAsString(), "\n", {});
        lines.removeEmptyStrings();

        for (auto& line : lines)
            line = line.trimCharactersAtEnd ("\r").substring (21);

        return lines;
    }

    static int countLogLines (const juce::String& text)
    {
        int count = 0;

        for (const auto& line : logTexts())
            count += line == text ? 1 : 0;

        return count;
    }

    static juce::StringArray logLinesStartingWith (const juce::String& start)
    {
        juce::StringArray found;

        for (const auto& line : logTexts())
            if (line.startsWith (start))
                found.add (line);

        return found;
    }

    static juce::Array<juce::File> captureFiles()
    {
        return CapturesFolder::getCapturesFolder().findChildFiles (juce::File::findFiles, false, "*.wav");
    }

private:
    struct CleanStart
    {
        CleanStart()
        {
            LogWriter::getMakerDataFolder().deleteRecursively();
            CapturesFolder::getCapturesFolder().deleteRecursively();
        }
    };

    CleanStart cleanStart;
    juce::ScopedJuceInitialiser_GUI rigToolkit;

public:
    QuorblixProcessor processor;
    HostRunner host { processor, rate, blockSize };
    juce::AudioBuffer<float> lastInput;
    juce::AudioBuffer<float> lastOutput;
};

class CaptureTest : public ProcessorTest,
                    public CaptureRig
{
};
