#pragma once

#include "engine/HalfBandOversampler.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <memory>
#include <vector>

/** DRIVE: a saturation of the whole output, run at twice the sample rate, that splits the signal
    at 140 Hz and drives the two parts differently, removes the DC it adds, holds the level close to
    the input's with a slowly moving compensation gain, and blends with the untouched signal.

    The oversampler delays the sound by getLatency() samples; the untouched signal is delayed to
    match, so with an amount of 0 the output is exactly the input, that many samples late.
*/
class DriveProcessor
{
public:
    DriveProcessor();
    ~DriveProcessor();

    /** Sizes every buffer for the rate and the host's largest block, builds a new oversampler and
        clears all state. Allocates: not on the audio thread.
    */
    void prepare (double sampleRate, int blockSize);

    /** Silences all state: the amount, the oversampler, the delayed dry signal, the wet mix, the
        compensation gain and the filters, so the same input afterwards gives the same output.
        Real-time.
    */
    void reset() noexcept;

    /** The delay through the effect in samples; 0 before prepare(). */
    int getLatency() const noexcept;

    /** Applies DRIVE in place to the first two channels of the buffer's first n samples, with an
        amount of 0..1.1 (limited) that glides over 50 ms. Does nothing before prepare(), for a
        buffer of fewer than two channels or for n <= 0. Real-time: no allocation.
    */
    void process (juce::AudioBuffer<float>& buffer, int n, float amount) noexcept;

private:
    void processChunk (juce::AudioBuffer<float>& buffer, int start, int n) noexcept;
    void saturate (float* left, float* right, int count, int factor, float coefficient) noexcept;
    void saturateOversampled (float* left, float* right, int n) noexcept; // in place, at twice the rate
    float blockDcAndCompensate (float* left, float* right, int n, double inputEnergy) noexcept;
    void followWhileIdle (const float* left, const float* right, int n, double inputEnergy) noexcept;
    void primeOversampler (int chunkWrite) noexcept;

    double sampleRate = 48000.0;
    int chunkSize = 512;
    bool prepared = false;

    // The toolkit's half-band filter design (what juce::dsp::Oversampling builds at maximum
    // quality), run by our own polyphase convolution at a fraction of the toolkit's cost.
    std::unique_ptr<HalfBandOversampler> oversampler;
    float upsampledBiasCoefficient = 0.0f;

    // The untouched signal, delayed by the oversampler's latency (latency + chunk + 4 samples).
    std::array<std::vector<float>, 2> dryLines;
    int dryWrite = 0;
    int idleSamples = 0; // input taken in while the effect was idle, up to what priming needs
    std::array<std::vector<float>, 2> scratch;
    int latency = 0;

    std::vector<float> amountRamp; // one smoothed amount per sample of the chunk
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> amountSmoother;

    bool awake = false;
    float wetMix = 0.0f;
    float wetMixStep = 0.0f;

    std::array<float, 2> biasStates {};
    std::array<float, 2> dcLastInputs {};
    std::array<float, 2> dcLastOutputs {};
    float compensationGain = 1.0f;

    JUCE_DECLARE_NON_COPYABLE (DriveProcessor)
};
