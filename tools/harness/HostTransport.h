#pragma once

#include "HostOptions.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>

// The host's transport as the plug-in sees it through the play head: tempo, time signature,
// song position in quarter notes, playing or stopped, and the host loop. Read and advanced on
// the audio thread only, between blocks.
class HostTransport : public juce::AudioPlayHead
{
public:
    explicit HostTransport (const HostOptions& options);

    juce::Optional<PositionInfo> getPosition() const override;

    // Applies the events that are due by the block's start; parameter settings are passed on.
    void beginBlock (juce::int64 samplePosition, int numSamples, const std::function<void (const ParameterSetting&)>& onSetting);
    void endBlock (int numSamples);

    // Direct moves for the stress run.
    void setSampleRate (double newRate) { sampleRate = newRate; }
    void jumpTo (double newPpq) { ppq = newPpq; }
    void setPlaying (bool shouldPlay) { playing = shouldPlay; }
    bool isPlaying() const { return playing; }

private:
    double sampleRate;
    double tempo;
    int numerator, denominator;
    bool playing;
    bool looping;
    double loopStart, loopEnd;
    double ppq;
    juce::int64 timeInSamples = 0;
    juce::Array<TransportEvent> events;
    int nextEvent = 0;
};
