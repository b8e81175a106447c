#pragma once

#include "engine/VoiceFilter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

/** The two effects behind a pattern's step sends: a stereo tempo delay with slowly drifting
    modulation and tone filters in its feedback, and a plate reverb (Dattorro's figure-eight tank,
    scaled in time) whose size, colour and decay follow one amount. The delay also feeds the reverb
    while the delay-feeds-reverb flag is set.

    Each pattern player owns one. prepare() sizes everything for a rate; clear() silences it so that
    the same input afterwards gives bit-identical output.
*/
class SendEffects
{
public:
    SendEffects() = default;

    /** Sizes every line for the rate and clears all state. Allocates: not on the audio thread. */
    void prepare (double sampleRate);

    /** Zeroes every line, filter and modulation state; sizes and lengths stay. Real-time. */
    void clear() noexcept;

    /** Runs n samples of the four send signals and adds the effects' output to outLeft and
        outRight (it adds; it does not overwrite). delayTime and delayDecay are in samples.
        Does nothing before prepare(). Real-time: no allocation.
    */
    void process (const float* reverbLeft,
                  const float* reverbRight,
                  const float* delayLeft,
                  const float* delayRight,
                  float* outLeft,
                  float* outRight,
                  int n,
                  double delayTime,
                  double delayDecay) noexcept;

    /** The amount (0..1) that sets the reverb's size, colour and decay and the delay's tone and
        modulation; set before each block.
    */
    void setAmount (float newAmount) noexcept { amount = newAmount; }
    float getAmount() const noexcept { return amount; }

    /** Whether the delay's output also feeds the reverb; set before each block. */
    void setDelayFeedsReverb (bool shouldFeed) noexcept { delayFeedsReverb = shouldFeed; }
    bool getDelayFeedsReverb() const noexcept { return delayFeedsReverb; }

    /** Feedback of the delay: 10^(-1.8 time / max (1, (2 amount + 2) decay)), limited to 0..0.7. */
    static float delayFeedback (float amount, double time, double decay) noexcept;

    /** A length of n samples at the plate's original 29,761 Hz, scaled to this rate (at least 2). */
    int lineLength (int n) const noexcept;

    float getTimeScale() const noexcept { return timeScale; }
    int getPredelayLength() const noexcept { return predelayLength; }
    int getDelayRingSize() const noexcept { return delayRingSamples; }

    /** The longest delay time that still leaves room for the modulated read. */
    double getLongestDelayTime() const noexcept;

private:
    /** A ring with its write index. As a delay line of length n, a sample comes back n - 1
        samples after it was written (n = 1 returns it at once).

        The ring holds at least the samples asked for, rounded up to a power of two so that
        indices wrap with a mask; nothing reads further back than asked, so the rounding is never
        heard.

        Zeroing takes no time whatever the ring's size: the line counts the samples written since,
        and every read further back than that gives 0, until the ring has been written round once.
        A clear on the audio thread then costs the same at any rate.
    */
    struct Line
    {
        std::vector<float> ring;
        int mask = 0;
        int write = 0;
        int fresh = 0; // samples written since the last zero(), up to the ring's size

        void resize (int size);
        void zero() noexcept;

        /** Whether the whole ring has been written since the last zero(), so every read is real. */
        bool settled() const noexcept { return fresh > mask; }

        /** count entries into out, from the one n places behind the write index on: out[i] is
            the entry n - i places behind it, or 0 where that lies before the last zero(). count
            is at most the ring's size.
        */
        void readRun (int n, float* out, int count) const noexcept
        {
            // The first entries of the run may lie before the last zero().
            const int silent = std::clamp (n - fresh, 0, count);
            std::fill_n (out, silent, 0.0f);
            out += silent;
            n -= silent;
            count -= silent;

            const int start = (write - n) & mask;
            const int first = std::min (count, size() - start);
            std::copy_n (ring.data() + start, first, out);
            std::copy_n (ring.data(), count - first, out + first);
        }

        /** Writes count samples at once. count is at most the ring's size. */
        void pushRun (const float* in, int count) noexcept;

        /** count samples through the line as a delay of length samples: out[i] is what came in
            length - 1 samples before in[i] (length 1 passes it straight on). in and out are
            separate arrays.
        */
        void delayRun (const float* in, float* out, int length, int count) noexcept;

        /** Adds sign x the entries of readRun (n, ..., count) to sum; sign is 1 or -1, so each
            term is exact.
        */
        void addRun (int n, float sign, float* sum, int count) const noexcept;

        int size() const noexcept { return mask + 1; }
    };

    struct Allpass
    {
        Line line;
        int length = 1;
        float gain = 0.5f;

        /** count samples through the allpass in place, in runs no longer than its length so
            that every read is of a sample written before the run.
        */
        void processRun (float* x, int count) noexcept;
    };

    struct ModulatedAllpass
    {
        Line line;
        float base = 1.0f;
        float excursion = 0.0f;
        float gain = -0.7f;
    };

    struct Biquad
    {
        BiquadCoefficients coefficients;
        BiquadState state;
    };

    /** sin and cos of a phase that advances by a fixed step, carried by rotation. */
    struct Rotor
    {
        Rotor (double phase, double step) noexcept
            : sine (std::sin (phase)), cosine (std::cos (phase)), stepSine (std::sin (step)), stepCosine (std::cos (step))
        {
        }

        void advance() noexcept
        {
            const double nextSine = sine * stepCosine + cosine * stepSine;
            cosine = cosine * stepCosine - sine * stepSine;
            sine = nextSine;
        }

        /** sin (phase + offset), the offset given as a rotor. */
        double sineShiftedBy (const Rotor& offset) const noexcept { return sine * offset.cosine + cosine * offset.sine; }

        double sine, cosine, stepSine, stepCosine;
    };

    /** A Catmull-Rom read between the samples trunc (delay) and trunc (delay) + 1 writes old
        (at least 2), taken before the write at writeIndex.
    */
    static inline float readCubic (const Line& line, int writeIndex, double delay) noexcept;

    /** readCubic for count consecutive samples from the line's write index on: out[i] reads
        delays[i] before the write i samples later. None of the reads may reach a sample written
        from the write index on.
    */
    static void readCubicRun (const Line& line, const double* delays, float* out, int count) noexcept;

    static constexpr int maxBatchSamples = 256;
    using ReadBatch = std::array<std::array<double, maxBatchSamples>, 2>;

    /** Advances the modulation by count samples: the send delay's read of each channel (left,
        right) and the read of each tank half's modulated allpass, in samples. Returns the
        nearest of the delay's reads.
    */
    double runModulation (double delaySamples, double slowDepth, double fastDepth, ReadBatch& delayReads, ReadBatch& tankReads,
                          int count) noexcept;

    /** The send delay and the plate's input filters over count samples of the four sends
        (reverb left, right, delay left, right): takes each channel's read at its modulated
        delay (none nearer than nearestRead) into echoLeft and echoRight, writes the delay send
        with the echo fed back through the tone filters, and gives the plate's input (before the
        predelay) in plateIn. Goes in runs short enough that no read reaches a sample the same
        run writes.
    */
    void runSendDelay (const float* const* sends, const ReadBatch& reads, double nearestRead, float feedback, float bandwidthCoefficient,
                       float lowCutCoefficient, float* echoLeft, float* echoRight, float* plateIn, int count) noexcept;

    /** The plate's tank over count samples of its input, stage by stage, adding its output
        taps to outLeft and outRight. count is at most tankRunLimit.
    */
    void runTank (const float* plate, const double* const* tankReads, float* outLeft, float* outRight, int count,
                  float decay, float dampingCoefficient, float reverbGain) noexcept;

    /** Adds the output taps of the last count samples, as they read after each sample's writes. */
    void addTankTaps (float* outLeft, float* outRight, int count, float reverbGain) const noexcept;

    /** The line output tap k of a side (0 left, 1 right) reads, and how far back. */
    static constexpr int outputTapCount = 7;
    const Line& outputTapLine (int side, int k) const noexcept;
    int outputTapLength (int side, int k) const noexcept;

    /** designBiquad with the frequency limited to 10 Hz .. 0.45 x sampleRate. */
    static void setFilter (Biquad& biquad, bool highPass, double frequency, double q, double sampleRate) noexcept;

    double sampleRate = 48000.0;
    float amount = 0.0f;
    bool delayFeedsReverb = true;

    // Send delay, left and right, with its tone filters.
    std::array<Line, 2> sendDelays;
    int delayRingSamples = 0;   // the send delay's span: four seconds and a little
    int delayReadReserve = 200; // samples kept clear between the longest delay and the write
    std::array<Biquad, 2> highPasses;
    std::array<Biquad, 2> lowPasses;

    // Delay modulation.
    double slowPhase = 0.0;
    double fastPhase = 0.0;
    double drift = 0.0;
    double driftTarget = 0.0;
    std::uint64_t randomState = initialRandomState;
    float lastAmount = -1.0f;

    // Reverb input.
    Line predelay;
    float bandwidthState = 0.0f;
    float lowCutState = 0.0f;
    std::array<Allpass, 4> inputDiffusers;

    // The tank's two halves: modulated allpass, delay A, damping, allpass, delay B.
    std::array<ModulatedAllpass, 2> tankModulated;
    std::array<Line, 2> tankDelaysA;
    std::array<Line, 2> tankDelaysB;
    std::array<Allpass, 2> tankAllpasses;
    std::array<float, 2> dampingStates {};
    std::array<float, 2> tankOutputs {};
    double tankPhase = 0.0;

    std::array<int, 2> tankLengthsA { 1, 1 };
    std::array<int, 2> tankLengthsB { 1, 1 };
    int predelayLength = 1;
    std::array<int, outputTapCount> leftTaps {};
    std::array<int, outputTapCount> rightTaps {};

    float timeScale = 1.0f;

    // The most samples a batch may hold and still let the plate run stage by stage: no read of a
    // line in the batch reaches a sample the same batch writes before that read would happen.
    int tankRunLimit = 1;

    static constexpr std::uint64_t initialRandomState = 1234;
};
