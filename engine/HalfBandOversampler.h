#pragma once

#include <array>
#include <vector>

/** A 2x up- and down-sampler for two channels with the toolkit's half-band equiripple FIR
    filters at their maximum quality (transition 0.05 and -90 dB up, 0.06 and -75 dB down), giving
    the same samples as juce::dsp::Oversampling built that way with integer latency.

    The toolkit shifts its whole filter state on every sample and sums one serial chain per
    output. Here the history is a block-sized array per channel (moved once per block), the zero
    taps of the half band are skipped, each symmetric pair of inputs is added before its multiply
    and the centre tap is a plain delay. The outputs are computed four at a time in vector lanes
    with several accumulators, each output's taps summed in the toolkit's order, so the result is
    bit-identical to it.
*/
class HalfBandOversampler
{
public:
    /** Designs both filters and sizes every buffer for blocks of up to maxBlockSamples; clears all
        state. Allocates: not on the audio thread.
    */
    void prepare (int maxBlockSamples);

    /** Clears the filters' history. Real-time. */
    void reset() noexcept;

    /** The delay through up and down in samples at the base rate (a whole number for these
        filters).
    */
    int getLatency() const noexcept { return latency; }

    /** Upsamples n samples (n at most the prepared block size) of both channels into the
        upsampled buffers: 2n samples each, read and changed in place with getUpsampled().
    */
    void processUp (const float* left, const float* right, int n) noexcept;

    /** The 2n samples the last processUp() produced for channel 0 or 1. */
    float* getUpsampled (int channel) noexcept { return upsampled[static_cast<std::size_t> (channel)].data(); }

    /** Downsamples the 2n samples of the upsampled buffers into n samples of each channel. */
    void processDown (float* left, float* right, int n) noexcept;

private:
    /** One half-band filter: the taps of the pairs around the centre and the delays they read. */
    struct HalfBand
    {
        std::vector<float> pairTaps; // tap m weighs the inputs m and span - m samples old
        float centreTap = 0.5f;
        int span = 0;        // the oldest input the pairs reach, in samples
        int centreDelay = 0; // the input the centre tap reads, in samples

        void design (float transitionWidth, float stopBandDb);

        /** out[i] = the sum over m of (history[i + m] + history[i + span - m]) x tap m, for n
            outputs; history[span + i] is the input of output i.
        */
        void convolve (const float* history, float* out, int n) const noexcept;
    };

    /** A channel's input kept in time order, the last `keep` samples of the previous block first. */
    struct History
    {
        std::vector<float> samples;
        int keep = 0;

        void prepare (int keepSamples, int maxBlockSamples);
        float* block() noexcept { return samples.data() + keep; }
        void advance (int n) noexcept; // keeps the last `keep` samples for the next block
    };

    HalfBand up, down;
    std::array<History, 2> upInputs; // 2x the input, as the toolkit feeds its filter
    std::array<History, 2> downEven; // the even upsampled samples, through the pairs
    std::array<History, 2> downOdd;  // the odd upsampled samples, through the centre tap
    std::array<std::vector<float>, 2> upsampled;
    std::vector<float> work;
    int maxBlock = 0;
    int latency = 0;
};
