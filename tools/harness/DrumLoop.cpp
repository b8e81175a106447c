/*
 * Mixes decaying sine and noise bursts into one cleared buffer, walking the bars in sixteenth-note
 * steps. Hits add to what is already there, so overlapping tails sum, and a tail is cut at the
 * buffer's end instead of wrapping. One seeded generator feeds the noise hits in step order, so
 * equal arguments give equal samples.
 */
#include "DrumLoop.h"

#include <cmath>

namespace
{
constexpr double twoPi = 6.283185307179586;

void addKick (juce::AudioBuffer<float>& out, int start, double rate)
{
    const int length = static_cast<int> (0.35 * rate);
    double phase = 0.0;

    for (int i = 0; i < length && start + i < out.getNumSamples(); ++i)
    {
        const double t = i / rate;
        const double frequency = 50.0 + 90.0 * std::exp (-t * 30.0);
        // The phase is summed sample by sample because the pitch falls, from 140 Hz at the start
        // towards 50 Hz.
        phase += twoPi * frequency / rate;
        const auto sample = static_cast<float> (0.9 * std::sin (phase) * std::exp (-t * 9.0));

        for (int channel = 0; channel < out.getNumChannels(); ++channel)
            out.addSample (channel, start + i, sample);
    }
}

void addNoiseHit (juce::AudioBuffer<float>& out, int start, double rate, double seconds, double decay,
                  double toneHz, float level, bool highPass, juce::Random& random)
{
    const int length = static_cast<int> (seconds * rate);
    float previous = 0.0f;

    for (int i = 0; i < length && start + i < out.getNumSamples(); ++i)
    {
        const double t = i / rate;
        const float noise = random.nextFloat() * 2.0f - 1.0f;
        // The difference of neighbouring noise samples weakens the low frequencies, which leaves a
        // brighter hiss.
        const float shaped = highPass ? noise - previous : noise;
        previous = noise;
        const double tone = toneHz > 0.0 ? 0.5 * std::sin (twoPi * toneHz * t) : 0.0;
        const auto sample = static_cast<float> ((shaped * 0.6 + tone) * std::exp (-t * decay)) * level;

        for (int channel = 0; channel < out.getNumChannels(); ++channel)
            out.addSample (channel, start + i, sample);
    }
}
} // namespace

juce::AudioBuffer<float> makeDrumLoop (double sampleRate, double tempoBpm, int bars)
{
    const double samplesPerSixteenth = sampleRate * 60.0 / tempoBpm / 4.0;
    const int sixteenths = bars * 16;
    juce::AudioBuffer<float> out (2, static_cast<int> (std::ceil (samplesPerSixteenth * sixteenths)));
    out.clear();
    juce::Random random (1234);

    for (int step = 0; step < sixteenths; ++step)
    {
        // Rounded from the exact position, so errors don't add up: at 44100 Hz and 130 BPM a step
        // is about 5088.46 samples and step 2 starts at 10177.
        const int start = static_cast<int> (std::lround (step * samplesPerSixteenth));
        const int inBar = step % 16;

        if (inBar == 0 || inBar == 8 || inBar == 10)
            addKick (out, start, sampleRate);

        if (inBar == 4 || inBar == 12)
            addNoiseHit (out, start, sampleRate, 0.2, 18.0, 185.0, 0.7f, false, random);

        if (inBar % 2 == 0)
            addNoiseHit (out, start, sampleRate, 0.05, 80.0, 0.0, 0.35f, true, random);
    }

    return out;
}
