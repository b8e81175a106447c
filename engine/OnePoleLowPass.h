#pragma once

#include <juce_core/juce_core.h>

#include <cmath>

/** The analysis' one-pole low-pass: y += (x - y) * (1 - a), a = exp (-2 pi fc / rate). Starts at 0. */
struct OnePoleLowPass
{
    OnePoleLowPass (double cutoffHz, double sampleRate) noexcept
        : coefficient (1.0 - std::exp (-juce::MathConstants<double>::twoPi * cutoffHz / sampleRate))
    {
    }

    double process (double input) noexcept
    {
        state += (input - state) * coefficient;
        return state;
    }

    void reset() noexcept { state = 0.0; }

    double coefficient;
    double state = 0.0;
};
