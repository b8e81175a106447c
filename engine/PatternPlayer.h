#pragma once

#include "engine/LoopData.h"
#include "engine/Resampler.h"
#include "engine/SendEffects.h"
#include "engine/SliceMap.h"
#include "engine/StepWord.h"
#include "engine/VoiceFilter.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>

/** One sounding voice of a pattern player: a read head on the loop's audio with its fades,
    gains, sends and filter.
*/
struct PlayerVoice
{
    bool active = false;
    double readPosition = 0.0;     // samples of the loop's audio; may run past the loop's ends
    double stopPoint = 0.0;        // end of the material in the reading direction
    double fadeOutPoint = 0.0;     // read position at which the fade-out begins
    float level = 0.0f;            // 0..1
    float levelStep = 0.0f;        // per sample; negative while fading out
    int fadeCounter = 0;           // samples left in the current fade
    bool fadingOut = false;        // the current fade is a fade-out (the level may already be 0)
    double mirrorPoint = noMirror; // while fading out, reads beyond it are reflected back
    bool runsOn = false;           // may read on past the loop's last sample into its start
    double speed = 0.0;            // source samples per output sample; negative = reverse
    int startDelay = 0;            // samples before the voice begins
    StepWord word = 0;             // the step's word without its reverse, pitch and stutter fields
    int sliceVolumeEdit = 0;       // dB edit of the slice it plays
    float leftGain = 1.0f;
    float rightGain = 1.0f;
    float gain = 1.0f;
    float reverbSend = 0.0f;
    float delaySend = 0.0f;
    bool filterOn = false;
    BiquadCoefficients filter;
    std::array<BiquadState, 2> filterStates {};

    static constexpr double noMirror = 1.0e18;
};

/** The repeats of a stutter step: how many starts and how far apart (in beats). */
struct StutterGrid
{
    int repeats = 0;
    double lengthBeats = 0.0;
};

//==============================================================================
/** One rolled pattern and the voices that play it.

    The pattern tables (which slice each step plays, each step's word, the fill tables and the
    per-step and per-slice edits) hold 256 entries each. They are written entry by entry, with one
    atomic exchange per entry, from the message thread (rolls, edits, the pile) and from the audio
    thread (re-rolls, fills), while the audio thread reads them; nothing guards a table as a whole,
    so no reader relies on two entries agreeing with each other. Every index is checked: a read
    outside 0..255 gives 0 (false), a write outside it is ignored. All table accessors are
    real-time safe and may be called from any thread.

    The voices, the send effects, the stutter and step state belong to the thread that renders
    (the audio thread, or an offline render that owns its player alone). The published step, slice
    and play position are written by that thread at the end of each rendered block and may be read
    from any thread.
*/
class PatternPlayer
{
public:
    static constexpr int maxSteps = 256;
    static constexpr int voiceCount = 3;
    static constexpr int sendQueueSamples = 256;

    PatternPlayer();
    ~PatternPlayer() = default;

    PatternPlayer (const PatternPlayer&) = delete;
    PatternPlayer& operator= (const PatternPlayer&) = delete;

    //==============================================================================
    /** Stores the rate, sets the fades, sizes the send effects for the rate and resets the voices.
        Allocates: not on the audio thread.
    */
    void prepare (double sampleRate);

    /** Identity order and cleared words, locks, mutes and slice edits for all 256 entries, then the
        step count (limited to 0..256). The fill tables, in-fill flags, transposes, voices and roll
        generation stay. The current step starts afresh at the next rendered block: the restart is
        asked for rather than written, since the current step is the rendering thread's own.
        Real-time safe; called from any thread.
    */
    void resetPattern (int newStepCount) noexcept;

    /** Silences every voice and the send effects, forgets the current step and the stutter state,
        clears the in-fill flags and publishes "no step". Real-time; on the rendering thread.
    */
    void resetVoices() noexcept;

    /** True while the published step is a step (0..255) that plays its fill entries. Any thread. */
    bool isInFill() const noexcept;

    /** Clears the in-fill flags of all 256 steps. Real-time safe; any thread. */
    void clearFill() noexcept;

    //==============================================================================
    /** Adds numSamples of the pattern into output from startSample on: channel 0 left, channel 1
        right when the buffer has two or more channels; further channels are left alone. The caller
        clears the buffer; the player only adds.

        songBeat is the song position at the first sample in beats (any value; it is wrapped into
        the loop) and beatsPerSample the song tempo's beats per output sample. The loop and the
        slice map are the ones that belong together; the tables may still describe an older map
        for a few blocks, so a step whose slice the map lacks plays nothing.

        With no slices, an empty loop or a tempo of 0 nothing is added and nothing is published.

        Real-time: no allocation, no lock. On the rendering thread.
    */
    void renderPattern (juce::AudioBuffer<float>& output,
                        int startSample,
                        int numSamples,
                        double songBeat,
                        double beatsPerSample,
                        const LoopData& loop,
                        const SliceMap& sliceMap) noexcept;

    //==============================================================================
    // Pattern tables, indexed by step.

    /** The slice that a step plays. */
    int getOrder (int step) const noexcept { return readEntry (order, step); }
    void setOrder (int step, int slice) noexcept { writeEntry (order, step, slice); }

    /** A step's word. */
    StepWord getStepWord (int step) const noexcept { return readEntry (stepWords, step); }
    void setStepWord (int step, StepWord word) noexcept { writeEntry (stepWords, step, word); }

    /** The slice a step plays while it is a fill step. */
    int getFillOrder (int step) const noexcept { return readEntry (fillOrder, step); }
    void setFillOrder (int step, int slice) noexcept { writeEntry (fillOrder, step, slice); }

    /** The word of a fill step. */
    StepWord getFillWord (int step) const noexcept { return readEntry (fillWords, step); }
    void setFillWord (int step, StepWord word) noexcept { writeEntry (fillWords, step, word); }

    /** Whether a step currently plays its fill entries instead of its pattern entries. */
    bool isStepInFill (int step) const noexcept { return readEntry (inFillFlags, step) != 0; }
    void setStepInFill (int step, bool inFill) noexcept { writeEntry (inFillFlags, step, inFill ? 1 : 0); }

    /** A locked step keeps its slice and word through rolls. */
    bool isStepLocked (int step) const noexcept { return readEntry (lockFlags, step) != 0; }
    void setStepLocked (int step, bool locked) noexcept { writeEntry (lockFlags, step, locked ? 1 : 0); }

    // Per-slice edits, indexed by slice.

    /** A muted slice is never picked; a step naming it plays the next unmuted slice. */
    bool isSliceMuted (int slice) const noexcept { return readEntry (muteFlags, slice) != 0; }
    void setSliceMuted (int slice, bool muted) noexcept { writeEntry (muteFlags, slice, muted ? 1 : 0); }

    /** The slice's pitch edit in semitones. */
    int getSlicePitch (int slice) const noexcept { return readEntry (slicePitch, slice); }
    void setSlicePitch (int slice, int semitones) noexcept { writeEntry (slicePitch, slice, semitones); }

    /** The slice's volume edit in dB: 0 is unity, -100 or less is silence. */
    int getSliceVolume (int slice) const noexcept { return readEntry (sliceVolume, slice); }
    void setSliceVolume (int slice, int decibels) noexcept { writeEntry (sliceVolume, slice, decibels); }

    /** Effects a slice never gets and effects it always gets (EffectMask values). */
    EffectMask getNeverMask (int slice) const noexcept { return readEntry (neverMasks, slice); }
    void setNeverMask (int slice, EffectMask mask) noexcept { writeEntry (neverMasks, slice, mask); }
    EffectMask getAlwaysMask (int slice) const noexcept { return readEntry (alwaysMasks, slice); }
    void setAlwaysMask (int slice, EffectMask mask) noexcept { writeEntry (alwaysMasks, slice, mask); }

    /** The number of steps (0..256): one per slice of the map the pattern was made for. */
    int getStepCount() const noexcept { return stepCount.load (std::memory_order_relaxed); }

    //==============================================================================
    // Settings written before each block (or by a roll); any thread.

    /** The loop's transpose, and the fill's own transpose for fill steps (semitones). */
    float getTranspose() const noexcept { return transpose.load (std::memory_order_relaxed); }
    void setTranspose (float semitones) noexcept { transpose.exchange (semitones, std::memory_order_relaxed); }
    float getFillTranspose() const noexcept { return fillTranspose.load (std::memory_order_relaxed); }
    void setFillTranspose (float semitones) noexcept { fillTranspose.exchange (semitones, std::memory_order_relaxed); }

    /** While set, every step plays its own slice with no word; mutes, fills and swing are ignored. */
    bool isPlainMode() const noexcept { return plainMode.load (std::memory_order_relaxed); }
    void setPlainMode (bool shouldBePlain) noexcept { plainMode.exchange (shouldBePlain, std::memory_order_relaxed); }

    /** Swing 0.5 (straight) .. 0.75, over pairs of swing units (beats). */
    double getSwing() const noexcept { return swing.load (std::memory_order_relaxed); }
    void setSwing (double newSwing) noexcept { swing.exchange (newSwing, std::memory_order_relaxed); }
    double getSwingUnit() const noexcept { return swingUnit.load (std::memory_order_relaxed); }
    void setSwingUnit (double beats) noexcept { swingUnit.exchange (beats, std::memory_order_relaxed); }

    /** The send effects; their amount and delay-feeds-reverb flag are set before each block.
        The rendering thread's.
    */
    SendEffects& getSendEffects() noexcept { return sendEffects; }
    const SendEffects& getSendEffects() const noexcept { return sendEffects; }

    //==============================================================================
    // Published values; any thread.

    /** Raised by one for every new pattern, so the pile and the fill queue can tell them apart. */
    int getRollGeneration() const noexcept { return rollGeneration.load (std::memory_order_relaxed); }
    void bumpRollGeneration() noexcept { rollGeneration.fetch_add (1, std::memory_order_relaxed); }

    /** The step at the last sample of the last block; -1 when none. */
    int getPublishedStep() const noexcept { return publishedStep.load (std::memory_order_relaxed); }

    /** The slice that step was showing (its order entry, or the next unmuted one); -1 when none. */
    int getPublishedSlice() const noexcept { return publishedSlice.load (std::memory_order_relaxed); }

    /** Where in the loop (beats) the published slice was being read; -1 when none. */
    double getPublishedPosition() const noexcept { return publishedPosition.load (std::memory_order_relaxed); }

    //==============================================================================
    /** The first slice at or after index (clamped to the step count) that is not muted, counting
        round the end with the step count as modulus; -1 when all are muted or there are no steps.
        Real-time safe; any thread.
    */
    int nextUnmutedSlice (int index) const noexcept;

    /** Swing as the renderer applies it: straight time to song time and back. The identity in
        plain mode, at a swing of 0.5005 or less, or with a swing unit of 0.
    */
    double swingWarp (double straightBeat) const noexcept;
    double swingUnwarp (double songBeat) const noexcept;

    static double swingWarp (double straightBeat, double swing, double unit) noexcept;
    static double swingUnwarp (double songBeat, double swing, double unit) noexcept;

    /** The repeat count and repeat length of a stutter step (field 1, or 2 and 3) on a slice of
        sliceBeats: an exact split into 4 (or 2) when that is a power-of-two length of at least an
        eighth beat, else an even number of repeats on a 1/16 (or 1/32) grid; 0 repeats when nothing
        fits.
    */
    static StutterGrid stutterGrid (int stutter, double sliceBeats) noexcept;

    int getShortFadeSamples() const noexcept { return shortFade; }
    int getLongFadeSamples() const noexcept { return longFade; }

private:
    //==============================================================================
    /** Everything the per-sample work needs of one block, read once. */
    struct BlockContext;

    /** The step under the song position and what it plays. */
    struct StepView;

    StepView viewStep (const BlockContext& block, int step) noexcept;
    void playStep (const BlockContext& block, const StepView& view, double p, double x, double t, bool newStep,
                   int stepsForRests) noexcept;

    void startVoice (const BlockContext& block, int step, int sourceSlice, StepWord word, double songPos,
                     double spanEndBeat, bool isRepeat) noexcept;
    void playSubHit (const BlockContext& block, int step, int sourceSlice, StepWord word, int subHit,
                     double beatsIntoSubHit, double songBeatsLeft, double restBeats) noexcept;
    void releaseVoice (PlayerVoice& voice) noexcept;
    void releaseCurrentVoice() noexcept;
    void setupVoiceEffects (PlayerVoice& voice, StepWord word, int sourceSlice) noexcept;
    double fadeOutPoint (double start, double end, double beatsLeft, double beatsPerSample, double speed) const noexcept;
    PlayerVoice& takeVoiceSlot() noexcept;
    void mixSendEffects (juce::AudioBuffer<float>& output, int startSample, double time, double decay) noexcept;

    // Reads at speed 1 either way that go side by side.
    static constexpr int fourOutputs = 4;

    /** The weights a voice last read with. They depend only on the read's fraction and speed,
        and a voice at a whole-number speed (1 for unpitched steps, 2 an octave up) keeps its
        fraction from sample to sample, so its reads reuse them.
    */
    struct VoiceKernel
    {
        std::array<float, maxKernelTaps> weights {};

        // Each weight four times over, for reading four outputs at once; filled when first needed
        // after the weights change.
        alignas (16) std::array<float, fourOutputs * maxKernelTaps> spreadWeights {};
        bool spread = false;
        int taps = 0;
        double fraction = -1.0;
        double speed = 0.0;
        double checkedSpeed = 0.0;
        bool wholeSpeed = true;
        KernelSpeed readSpeed;
    };

    /** readSample of the loop at each of count positions, all at one speed, with the kernel kept
        from the voice's previous read when it fits.
    */
    static void readVoice (VoiceKernel& kernel, const float* left, const float* right, int length,
                           const double* positions, int count, double speed, float* outLeft, float* outRight) noexcept;

    /** Where the lowest of four reads from positions on begins its window, when all four lie
        inside the loop one whole sample apart in the step's direction (1 or -1), each with the
        kernel's fraction; -1 otherwise.
    */
    static int fourReadsFirstIndex (const VoiceKernel& kernel, const double* positions, int step, int length) noexcept;

    /** One read of readVoice at a whole-number speed. */
    static StereoSample readAtWholeSpeed (VoiceKernel& kernel, const float* left, const float* right, int length,
                                          double position, double speed) noexcept;

    /** Renders the sounding voices over samples [from, to) of the current pass into voiceMix. */
    void renderVoices (const BlockContext& block, int from, int to) noexcept;
    void renderVoice (const BlockContext& block, PlayerVoice& voice, VoiceKernel& kernel, int from, int to) noexcept;

    /** Adds count samples of voiceMix into the output from outStart on, straight or through the
        send queues while the send tail lasts.
    */
    void routeVoiceMix (juce::AudioBuffer<float>& output, int outStart, int count, int sendTailSamples,
                        double delayTime) noexcept;

    int sourceSliceOf (int step, int sliceCount, bool plain) const noexcept;
    StepWord wordOf (int step, bool plain) const noexcept;

    //==============================================================================
    // Renderer state: the rendering thread's own.
    int repeatsLeft = 0;
    double nextRepeatBeat = 0.0;
    double repeatLengthBeats = 0.0;

    SendEffects sendEffects;

    // Samples the send effects keep running after the last nonzero send.
    int sendTailCountdown = 0;

    // Reverb left and right, delay left and right, output left and right, while the tail lasts,
    // and where in the output the first queued sample belongs.
    std::array<std::array<float, sendQueueSamples>, 6> sendQueues {};
    int queuedCount = 0;
    int queueStartSample = 0;

    // The voices' sum over one pass of the render, in the send queues' order, before it is routed.
    static constexpr int mixSamples = sendQueueSamples;
    std::array<std::array<float, mixSamples>, 6> voiceMix {};

    int loopLength = 0;
    double sampleRate = 48000.0;
    int shortFade = 32;
    int longFade = 144;

    std::array<PlayerVoice, voiceCount> voices {};
    std::array<VoiceKernel, voiceCount> kernels {};
    int currentVoice = 0;

    int currentStep = -1;
    int currentSubHit = -1;
    double nextSubHitBeat = 0.0;
    double lastStraightBeat = -1.0; // to hear the loop's wrap as a new step

    //==============================================================================
    // Pattern tables.
    template <typename T>
    using Table = std::array<std::atomic<T>, maxSteps>;

    template <typename T>
    static T readEntry (const Table<T>& table, int index) noexcept
    {
        if (index < 0 || index >= maxSteps)
            return T {};

        return table[static_cast<std::size_t> (index)].load (std::memory_order_relaxed);
    }

    template <typename T, typename V>
    static void writeEntry (Table<T>& table, int index, V value) noexcept
    {
        if (index >= 0 && index < maxSteps)
            table[static_cast<std::size_t> (index)].exchange (static_cast<T> (value), std::memory_order_relaxed);
    }

    Table<int> order;
    Table<int> fillOrder;
    Table<StepWord> fillWords;
    Table<std::uint8_t> inFillFlags;
    Table<std::uint8_t> lockFlags;
    Table<std::uint8_t> muteFlags;
    Table<StepWord> stepWords;
    Table<int> slicePitch;
    Table<int> sliceVolume;
    Table<EffectMask> neverMasks;
    Table<EffectMask> alwaysMasks;

    std::atomic<float> transpose { 0.0f };
    std::atomic<float> fillTranspose { 0.0f };
    std::atomic<bool> plainMode { false };
    std::atomic<double> swing { 0.5 };
    std::atomic<double> swingUnit { 0.25 };
    std::atomic<int> stepCount { 0 };
    std::atomic<bool> restartRequested { false };

    std::atomic<int> publishedStep { -1 };
    std::atomic<int> publishedSlice { -1 };
    std::atomic<int> rollGeneration { 0 };
    std::atomic<double> publishedPosition { -1.0 };
};
