#pragma once

#include "engine/LoopData.h"

#include <cmath>

/** Small generated loops for the analysis tests: silence with clicks, bursts and tones written in. */
namespace LoopFixtures
{
    inline LoopData makeSilentLoop (double seconds, double sampleRate = 48000.0, int channels = 2)
    {
        LoopData loop;
        loop.sampleRate = sampleRate;
        loop.audio.setSize (channels, (int) std::lround (seconds * sampleRate));
        loop.audio.clear();
        return loop;
    }

    inline int toSample (const LoopData& loop, double seconds)
    {
        return (int) std::lround (seconds * loop.sampleRate);
    }

    /** Adds a value to every channel at one sample. */
    inline void addAt (LoopData& loop, int sample, float value)
    {
        if (juce::isPositiveAndBelow (sample, loop.audio.getNumSamples()))
            for (int channel = 0; channel < loop.audio.getNumChannels(); ++channel)
                loop.audio.addSample (channel, sample, value);
    }

    /** A sharp click: ten samples falling from the given peak. */
    inline void addClick (LoopData& loop, int sample, float peak = 1.0f)
    {
        for (int k = 0; k < 10; ++k)
            addAt (loop, sample + k, peak * (1.0f - 0.08f * (float) k));
    }

    /** A decaying low sine: a kick. */
    inline void addKick (LoopData& loop, double atSeconds, float peak = 0.9f)
    {
        const auto start = toSample (loop, atSeconds);

        for (int k = 0; k < toSample (loop, 0.3); ++k)
        {
            const auto t = k / loop.sampleRate;
            const auto tone = std::sin (juce::MathConstants<double>::twoPi * 55.0 * t);
            addAt (loop, start + k, peak * (float) (tone * std::exp (-t / 0.08)));
        }
    }

    /** A decaying white-noise burst: a snare. */
    inline void addSnare (LoopData& loop, double atSeconds, float peak = 0.7f, juce::int64 seed = 7)
    {
        juce::Random random (seed);
        const auto start = toSample (loop, atSeconds);

        for (int k = 0; k < toSample (loop, 0.25); ++k)
        {
            const auto t = k / loop.sampleRate;
            addAt (loop, start + k, peak * (2.0f * random.nextFloat() - 1.0f) * (float) std::exp (-t / 0.05));
        }
    }

    /** A short burst of noise with its low end removed (a twice-differenced noise): a hat. */
    inline void addHat (LoopData& loop, double atSeconds, float peak = 0.4f, juce::int64 seed = 11)
    {
        juce::Random random (seed);
        const auto start = toSample (loop, atSeconds);
        float previous = 0.0f, previousDifference = 0.0f;

        for (int k = 0; k < toSample (loop, 0.05); ++k)
        {
            const auto t = k / loop.sampleRate;
            const auto noise = 2.0f * random.nextFloat() - 1.0f;
            const auto difference = noise - previous;
            const auto secondDifference = difference - previousDifference;
            previous = noise;
            previousDifference = difference;
            addAt (loop, start + k, peak * 0.5f * secondDifference * (float) std::exp (-t / 0.01));
        }
    }

    /** A steady sine over a range of the loop. */
    inline void addTone (LoopData& loop, double frequencyHz, float amplitude, int from = 0, int to = -1)
    {
        if (to < 0)
            to = loop.audio.getNumSamples();

        for (int k = from; k < to; ++k)
        {
            const auto phase = juce::MathConstants<double>::twoPi * frequencyHz * k / loop.sampleRate;
            addAt (loop, k, amplitude * (float) std::sin (phase));
        }
    }

    /** Audio whose every sample holds its own index, so a copied range shows where it came from. */
    inline juce::AudioBuffer<float> makeIndexRamp (int channels, int samples)
    {
        juce::AudioBuffer<float> buffer (channels, samples);

        for (int channel = 0; channel < channels; ++channel)
            for (int k = 0; k < samples; ++k)
                buffer.setSample (channel, k, (float) k + 0.5f * (float) channel);

        return buffer;
    }
}
