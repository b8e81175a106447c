#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>

// The largest magnitude over all channels of the buffer at one sample index; 0 outside it.
inline float bufferPeak (const juce::AudioBuffer<float>& buffer, int sampleIndex) noexcept
{
    if (! juce::isPositiveAndBelow (sampleIndex, buffer.getNumSamples()))
        return 0.0f;

    float peak = 0.0f;

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        peak = std::max (peak, std::abs (buffer.getSample (channel, sampleIndex)));

    return peak;
}
