/*
 * Keeps a song position that moves block by block and reports it through the play head. beginBlock
 * applies due events before a block, getPosition describes that block's start, and endBlock moves
 * on by its length.
 */
#include "HostTransport.h"

#include <algorithm>
#include <cmath>

HostTransport::HostTransport (const HostOptions& options)
    : sampleRate (options.sampleRate), tempo (options.tempo), numerator (options.numerator),
      denominator (options.denominator), playing (options.playing), looping (options.looping),
      loopStart (options.loopStart), loopEnd (options.loopEnd), ppq (options.startBeat), events (options.events)
{
    // beginBlock walks the events with one index, so they must be in time order. The stable sort
    // keeps events of equal time in the order given.
    std::stable_sort (events.begin(), events.end(), [] (const TransportEvent& a, const TransportEvent& b)
                      { return a.atSeconds < b.atSeconds; });
}

juce::Optional<juce::AudioPlayHead::PositionInfo> HostTransport::getPosition() const
{
    PositionInfo info;
    info.setBpm (tempo);
    info.setTimeSignature (TimeSignature { numerator, denominator });
    info.setTimeInSamples (timeInSamples);
    info.setTimeInSeconds (static_cast<double> (timeInSamples) / sampleRate);
    info.setPpqPosition (ppq);

    // In 6/8 a bar is 3 quarter notes, so position 7 lies in bar 2, which starts at 6.
    const double beatsPerBar = numerator * 4.0 / denominator;
    info.setPpqPositionOfLastBarStart (std::floor (ppq / beatsPerBar) * beatsPerBar);
    info.setBarCount (static_cast<juce::int64> (std::floor (ppq / beatsPerBar)));
    info.setIsPlaying (playing);
    info.setIsRecording (false);
    info.setIsLooping (looping);

    if (looping)
        info.setLoopPoints (LoopPoints { loopStart, loopEnd });

    return info;
}

void HostTransport::beginBlock (juce::int64 samplePosition, int, const std::function<void (const ParameterSetting&)>& onSetting)
{
    const double now = static_cast<double> (samplePosition) / sampleRate;

    // An event inside a block waits for the next block's start.
    while (nextEvent < events.size() && events.getReference (nextEvent).atSeconds <= now)
    {
        const auto& event = events.getReference (nextEvent++);

        switch (event.kind)
        {
            case TransportEvent::Kind::stop:
                playing = false;
                break;
            case TransportEvent::Kind::play:
                playing = true;
                break;
            case TransportEvent::Kind::jump:
                ppq = event.number;
                break;
            case TransportEvent::Kind::tempo:
                // A tempo that isn't above 0 is ignored.
                if (event.number > 0.0)
                    tempo = event.number;
                break;
            case TransportEvent::Kind::set:
                onSetting (event.setting);
                break;
        }
    }
}

void HostTransport::endBlock (int numSamples)
{
    // The sample clock runs on while stopped; only the song position holds.
    timeInSamples += numSamples;

    if (! playing)
        return;

    ppq += numSamples / sampleRate * tempo / 60.0;

    // The overshoot is kept: with a loop of 4 to 8, position 8.5 becomes 4.5.
    if (looping && ppq >= loopEnd)
        ppq = loopStart + std::fmod (ppq - loopStart, loopEnd - loopStart);
}
