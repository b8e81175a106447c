#include "engine/PatternPlayer.h"

#include <algorithm>
#include <cmath>

namespace
{
// The send effects keep running this long after the last nonzero send, so the reverb and the
// delay ring out.
constexpr double sendTailSeconds = 5.0;

// "Never", for the next sub-hit of a step that has no further sub-hits.
constexpr double noNextSubHitBeat = 1.0e12;

// How close a voice's read head must be to a new sub-hit's start (in samples, plus this many
// times its speed) to carry on through it without a fade.
constexpr double legatoSlackSamples = 1.0;
constexpr double legatoSlackSpeeds = 4.0;
constexpr double legatoSpeedTolerance = 1.0e-9;

// A stutter step reached this late into its first repeat plays without repeats.
constexpr double lateStutterShare = 0.25;

// A rest that follows a step lets the step's last sub-hit ring on, but at most this share of its
// slice's length into the slices after it.
constexpr double ringShareOfSlice = 0.5;

// A sub-hit end this close (samples) to the slice's end counts as the slice's end.
constexpr double sliceEndTolerance = 0.5;

// What a voice keeps of its step's word: reverse, pitch and stutter are spent on starting it.
constexpr StepWord voiceWordMask = ~(StepBits::reverse | StepBits::pitchField | StepBits::stutterField);

enum SendQueue
{
    reverbLeftQueue,
    reverbRightQueue,
    delayLeftQueue,
    delayRightQueue,
    outLeftQueue,
    outRightQueue
};

/** Distance between two read positions measured round a loop of length samples, both ways. */
inline double loopDistance (double a, double b, int length) noexcept
{
    const double d = std::fmod (std::abs (a - b), static_cast<double> (length));
    return std::min (d, length - d);
}
} // namespace

struct PatternPlayer::BlockContext
{
    const LoopData& loop;
    const SliceMap& map;
    int sliceCount = 0;
    int loopLength = 0;
    double lengthBeats = 0.0;
    double beatsPerSample = 0.0;
    double rateRatio = 1.0;
    bool plain = false;
    double swing = 0.5;
    double swingUnit = 0.0;

    // Swing's pairs of units, worked out once per block for the per-sample mapping back to
    // straight time.
    bool swingActive = false;
    double swingPair = 0.0;
    double swingPairInverse = 0.0;
    double swingFirstPart = 0.0;
    double swingFirstScale = 0.0;
    double swingSecondScale = 0.0;

    void setSwing (double newSwing, double unit) noexcept
    {
        swing = newSwing;
        swingUnit = unit;
        swingActive = swingWarp (unit, newSwing, unit) != unit;

        if (swingActive)
        {
            swingPair = 2.0 * unit;
            swingPairInverse = 1.0 / swingPair;
            swingFirstPart = swingPair * newSwing;
            swingFirstScale = unit / swingFirstPart;
            swingSecondScale = unit / (swingPair - swingFirstPart);
        }
    }

    double warp (double straightBeat) const noexcept { return swingWarp (straightBeat, swing, swingUnit); }

    // The pair the last position fell in; positions move on by less than a pair per sample.
    double pairStart = 0.0;
    double pairEnd = -1.0;

    double unwarp (double songBeat) noexcept
    {
        if (! swingActive)
            return songBeat;

        if (songBeat < pairStart || songBeat >= pairEnd)
        {
            pairStart = std::floor (songBeat * swingPairInverse) * swingPair;
            pairEnd = pairStart + swingPair;
        }

        const double base = pairStart;
        const double r = songBeat - base;

        return r < swingFirstPart ? base + r * swingFirstScale
                                  : base + swingUnit + (r - swingFirstPart) * swingSecondScale;
    }

    const float* loopLeft = nullptr;
    const float* loopRight = nullptr;

    double startBeat (int slice) const noexcept { return map.startBeats[static_cast<std::size_t> (slice)]; }

    double endBeat (int slice) const noexcept
    {
        return slice + 1 < sliceCount ? map.startBeats[static_cast<std::size_t> (slice) + 1] : lengthBeats;
    }

    int startSample (int slice) const noexcept { return map.startSamples[static_cast<std::size_t> (slice)]; }
    int length (int slice) const noexcept { return map.lengths[static_cast<std::size_t> (slice)]; }
};

namespace
{
/** A map the renderer can index without further checks: every per-slice vector covers the
    slices, the sub-hit tables agree, and the length is a usable number of beats.
*/
bool isUsableMap (const SliceMap& map, int sliceCount) noexcept
{
    const auto count = static_cast<std::size_t> (sliceCount);

    if (map.startBeats.size() < count || map.startSamples.size() < count || map.lengths.size() < count
        || map.firstSubHit.size() < count + 1 || map.subHitBeats.size() != map.subHitSamples.size())
        return false;

    return std::isfinite (map.lengthBeats) && map.lengthBeats > 0.0;
}
} // namespace

//==============================================================================
int PatternPlayer::sourceSliceOf (int step, int sliceCount, bool plain) const noexcept
{
    if (plain)
        return step;

    const int entry = isStepInFill (step) ? getFillOrder (step) : getOrder (step);

    // Mostly the entry itself plays; the search round the steps is for muted slices.
    const int slice = entry >= 0 && entry < getStepCount() && ! isSliceMuted (entry) ? entry : nextUnmutedSlice (entry);

    // The tables may belong to a map with more slices than the one being played.
    return slice < sliceCount ? slice : -1;
}

StepWord PatternPlayer::wordOf (int step, bool plain) const noexcept
{
    if (plain)
        return 0;

    const StepWord word = isStepInFill (step) ? getFillWord (step) : getStepWord (step);
    return word & StepBits::used;
}

namespace
{
/** What the step under the song position plays, read from the tables once per step rather than
    on every sample.
*/
enum class StepKind
{
    rest,
    effect,
    plain
};

bool isEffectWord (StepWord word) noexcept
{
    return (word & (StepBits::reverse | StepBits::pitchField | StepBits::stutterField)) != 0;
}
} // namespace

struct PatternPlayer::StepView
{
    int step = -1;
    double start = 0.0;
    double end = 0.0;
    int source = -1;
    StepWord word = 0;
    StepKind kind = StepKind::plain;
    double sourceStart = 0.0; // where the plain path measures its sub-hits from
};

PatternPlayer::StepView PatternPlayer::viewStep (const BlockContext& block, int step) noexcept
{
    StepView view;
    view.step = step;
    view.start = block.startBeat (step);
    view.end = block.endBeat (step);
    view.source = sourceSliceOf (step, block.sliceCount, block.plain);
    view.word = wordOf (step, block.plain);
    view.kind = isRestStep (view.word) ? StepKind::rest : isEffectWord (view.word) ? StepKind::effect
                                                                                   : StepKind::plain;
    view.sourceStart = block.startBeat (view.source >= 0 ? view.source : step);

    // Rests and effect steps never look for sub-hits.
    if (view.kind != StepKind::plain)
        nextSubHitBeat = noNextSubHitBeat;

    return view;
}

void PatternPlayer::renderPattern (juce::AudioBuffer<float>& output,
                                   int startSample,
                                   int numSamples,
                                   double songBeat,
                                   double beatsPerSample,
                                   const LoopData& loop,
                                   const SliceMap& sliceMap) noexcept
{
    const int sliceCount = std::min (sliceMap.getNumSlices(), maxSteps);
    const int length = loop.audio.getNumSamples();
    numSamples = std::min (numSamples, output.getNumSamples() - startSample);

    const bool nothingToPlay = sliceCount <= 0 || length <= 0 || loop.audio.getNumChannels() <= 0
                               || ! (loop.sampleRate > 0.0) || ! isUsableMap (sliceMap, sliceCount);
    const bool noTime = ! (beatsPerSample > 0.0) || ! std::isfinite (beatsPerSample) || ! std::isfinite (songBeat);
    const bool noRoom = numSamples <= 0 || startSample < 0 || output.getNumChannels() <= 0;

    if (nothingToPlay || noTime || noRoom)
        return;

    const bool plain = isPlainMode();
    BlockContext block { loop, sliceMap };
    block.sliceCount = sliceCount;
    block.loopLength = length;
    block.lengthBeats = sliceMap.lengthBeats;
    block.beatsPerSample = beatsPerSample;
    block.rateRatio = loop.sampleRate / sampleRate;
    block.plain = plain;
    block.setSwing (plain ? 0.5 : getSwing(), plain ? 0.0 : getSwingUnit());
    block.loopLeft = loop.audio.getReadPointer (0);
    block.loopRight = loop.audio.getReadPointer (std::min (1, loop.audio.getNumChannels() - 1));

    const double lengthBeats = block.lengthBeats;
    const double lastBeforeEnd = std::nextafter (lengthBeats, 0.0);

    double x = std::fmod (songBeat, lengthBeats);

    if (x < 0.0)
        x += lengthBeats;

    if (x >= lengthBeats)
        x = 0.0;

    loopLength = length;
    const double delayTime = gridBeats (sliceMap) / beatsPerSample;
    queuedCount = 0;

    if (restartRequested.exchange (false, std::memory_order_acquire))
        currentStep = -1;

    const int sendTailSamples = static_cast<int> (sendTailSeconds * sampleRate);
    const int stepsForRests = std::min (getStepCount(), sliceCount);
    double p = 0.0;
    double previousStraightBeat = lastStraightBeat;

    // The tables are read afresh every block.
    StepView view;

    for (int runStart = 0; runStart < numSamples; runStart += mixSamples)
    {
        const int runLength = std::min (mixSamples, numSamples - runStart);

        for (auto& mix : voiceMix)
            std::fill (mix.begin(), mix.begin() + runLength, 0.0f);

        // The song position moves on sample by sample; between the samples where a step starts,
        // repeats or reaches a sub-hit, the voices render in one go.
        int voicesDone = 0;

        for (int n = 0; n < runLength; ++n)
        {
            // Where the song stands in straight time.
            p = std::min (lastBeforeEnd, block.unwarp (x));

            // Which step sounds. Coming round the loop always starts the step afresh, even when
            // the pattern has a single step.
            const bool wrapped = p < previousStraightBeat - 0.5 * lengthBeats;
            previousStraightBeat = p;
            const bool validStep = currentStep >= 0 && currentStep < sliceCount;

            if (validStep && view.step != currentStep)
                view = viewStep (block, currentStep);

            const bool newStep = wrapped || ! validStep || p < view.start || p >= view.end;

            if (newStep)
            {
                currentStep = juce::jlimit (0, sliceCount - 1, sliceMap.sliceIndexAt (p));
                view = viewStep (block, currentStep);
            }

            const double t = p - view.start + view.sourceStart;
            const bool event = newStep || (view.kind == StepKind::effect && repeatsLeft > 0 && p >= nextRepeatBeat)
                               || (view.kind == StepKind::plain && t >= nextSubHitBeat);

            if (event)
            {
                renderVoices (block, voicesDone, n);
                voicesDone = n;
                playStep (block, view, p, x, t, newStep, stepsForRests);
            }

            // On to the next sample.
            x += beatsPerSample;

            if (x >= lengthBeats)
            {
                x -= lengthBeats;

                if (x >= lengthBeats)
                    x = std::fmod (x, lengthBeats);
            }
        }

        renderVoices (block, voicesDone, runLength);

        routeVoiceMix (output, startSample + runStart, runLength, sendTailSamples, delayTime);
    }

    lastStraightBeat = previousStraightBeat;

    if (queuedCount > 0)
        mixSendEffects (output, queueStartSample, delayTime, delayTime);

    // Publish what the last sample played, for the editors and the pile.
    const int step = currentStep;
    int slice = -1;

    if (step >= 0 && step < sliceCount)
    {
        slice = plain ? step : nextUnmutedSlice (getOrder (step));

        if (slice >= sliceCount)
            slice = -1;
    }

    publishedStep.exchange (step, std::memory_order_relaxed);
    publishedSlice.exchange (slice, std::memory_order_relaxed);
    publishedPosition.exchange (step < 0 || slice < 0 ? -1.0 : p - block.startBeat (step) + block.startBeat (slice),
                                std::memory_order_relaxed);
}

void PatternPlayer::routeVoiceMix (juce::AudioBuffer<float>& output, int outStart, int count, int sendTailSamples,
                                   double delayTime) noexcept
{
    const auto& mix = voiceMix;
    const auto sends = [&mix] (int n) noexcept
    {
        const auto k = static_cast<std::size_t> (n);
        return mix[reverbLeftQueue][k] != 0.0f || mix[reverbRightQueue][k] != 0.0f || mix[delayLeftQueue][k] != 0.0f
               || mix[delayRightQueue][k] != 0.0f;
    };

    float* outLeft = output.getWritePointer (0, outStart);
    float* outRight = output.getNumChannels() >= 2 ? output.getWritePointer (1, outStart) : nullptr;
    int n = 0;

    while (n < count)
    {
        // Straight out while no send tail runs: up to the first sample that starts one.
        int m = n;

        for (; m < count; ++m)
        {
            if (sends (m))
            {
                sendTailCountdown = sendTailSamples;

                if (sendTailCountdown >= 1)
                    break;
            }

            if (sendTailCountdown >= 1)
                break;

            const auto k = static_cast<std::size_t> (m);
            outLeft[m] += mix[outLeftQueue][k];

            if (outRight != nullptr)
                outRight[m] += mix[outRightQueue][k];
        }

        n = m;

        if (n >= count)
            break;

        // Through the send effects: queued until the queue is full, the pass ends or the tail
        // runs out.
        if (queuedCount == 0)
            queueStartSample = outStart + n;

        const int limit = n + std::min (count - n, sendQueueSamples - queuedCount);
        bool tailEnded = false;

        for (m = n; m < limit && ! tailEnded;)
        {
            if (sends (m))
                sendTailCountdown = sendTailSamples;

            ++m;
            tailEnded = --sendTailCountdown == 0;
        }

        for (std::size_t queue = 0; queue < sendQueues.size(); ++queue)
            std::copy (mix[queue].begin() + n, mix[queue].begin() + m, sendQueues[queue].begin() + queuedCount);

        queuedCount += m - n;
        n = m;

        if (queuedCount == sendQueueSamples)
            mixSendEffects (output, queueStartSample, delayTime, delayTime);

        if (tailEnded)
        {
            if (queuedCount > 0)
                mixSendEffects (output, queueStartSample, delayTime, delayTime);

            sendEffects.clear();
        }
    }
}

void PatternPlayer::playStep (const BlockContext& block, const StepView& view, double p, double x, double t,
                              bool newStep, int stepsForRests) noexcept
{
    const auto& sliceMap = block.map;
    const int step = view.step;
    const double stepStart = view.start;
    const double stepEnd = view.end;
    const int source = view.source;
    const StepWord word = view.word;

    if (view.kind == StepKind::rest)
    {
        currentSubHit = -1;
        repeatsLeft = 0;

        // Whatever sounds fades out by the end of its material instead of being cut.
        for (auto& voice : voices)
            if (voice.active && ! voice.fadingOut && voice.speed > 0.0 && voice.fadeOutPoint > voice.stopPoint)
                voice.fadeOutPoint = std::max (voice.readPosition, voice.stopPoint - longFade * voice.speed);

        return;
    }

    if (view.kind == StepKind::effect)
    {
        if (newStep)
        {
            const auto grid = stutterGrid (stepStutter (word), stepEnd - stepStart);
            const bool repeats = grid.repeats >= 2 && p < stepStart + lateStutterShare * grid.lengthBeats;
            const double spanEnd = repeats ? stepStart + grid.lengthBeats : stepEnd;

            startVoice (block, step, source, word, x, spanEnd, false);
            repeatsLeft = repeats ? grid.repeats - 1 : 0;
            nextRepeatBeat = stepStart + grid.lengthBeats;
            repeatLengthBeats = grid.lengthBeats;
        }
        else
        {
            --repeatsLeft;
            const double repeatStart = nextRepeatBeat;
            nextRepeatBeat += repeatLengthBeats;

            // A reversed repeat plays its own length backwards; the last one runs to the step's end.
            const double spanEnd = repeatsLeft > 0 ? std::min (stepEnd, repeatStart + repeatLengthBeats) : stepEnd;
            startVoice (block, step, source, word, x, spanEnd, true);
        }

        return;
    }

    const int slice = source >= 0 ? source : step;
    const int firstHit = sliceMap.firstSubHit[static_cast<std::size_t> (slice)];
    const int endHit = sliceMap.firstSubHit[static_cast<std::size_t> (slice) + 1];

    if (newStep)
        repeatsLeft = 0;

    if (firstHit < 0 || endHit <= firstHit || endHit > static_cast<int> (sliceMap.subHitBeats.size()))
    {
        // A slice without sub-hits has nothing to start.
        currentSubHit = -1;
        nextSubHitBeat = noNextSubHitBeat;
        releaseCurrentVoice();
        return;
    }

    int hit = firstHit;

    while (hit + 1 < endHit && sliceMap.subHitBeats[static_cast<std::size_t> (hit + 1)] <= t)
        ++hit;

    nextSubHitBeat = hit + 1 < endHit ? sliceMap.subHitBeats[static_cast<std::size_t> (hit + 1)] : noNextSubHitBeat;

    if (! newStep && hit == currentSubHit)
        return;

    const double beatsLeft = std::min (stepEnd - p, nextSubHitBeat - t);
    double restBeats = 0.0;

    // The last sub-hit rings on through the rests that follow the step.
    if (hit == endHit - 1 && ! block.plain && stepsForRests > 0)
    {
        for (int k = 1; k < stepsForRests; ++k)
        {
            const int next = (step + k) % stepsForRests;

            if (! isRestStep (wordOf (next, false)))
                break;

            restBeats += block.endBeat (next) - block.startBeat (next);
        }
    }

    // How long the voice may sound, in song time: with swing a step's straight length is not its
    // length in samples.
    const double songBeatsLeft = block.warp (p + beatsLeft + restBeats) - block.warp (p);

    playSubHit (block, step, source, word, hit, t - sliceMap.subHitBeats[static_cast<std::size_t> (hit)], songBeatsLeft,
                restBeats);
}

void PatternPlayer::renderVoices (const BlockContext& block, int from, int to) noexcept
{
    if (from >= to)
        return;

    for (std::size_t v = 0; v < voices.size(); ++v)
        if (voices[v].active)
            renderVoice (block, voices[v], kernels[v], from, to);
}

void PatternPlayer::renderVoice (const BlockContext& block, PlayerVoice& voice, VoiceKernel& kernel, int from, int to) noexcept
{
    if (voice.startDelay > 0)
    {
        const int waited = std::min (voice.startDelay, to - from);
        voice.startDelay -= waited;
        from += waited;
    }

    if (from >= to)
        return;

    // First where the voice reads and how loud it is on each sample of the run (its fades, its
    // release and its turns at the loop's ends), then the reads, the filter and the mix, each in
    // one go over the run.
    const int length = block.loopLength;
    const double lastSample = static_cast<double> (length - 1);
    const double speed = voice.speed;
    const bool forward = speed >= 0.0;
    std::array<double, mixSamples> positions;
    std::array<float, mixSamples> levels;
    int end = from;

    for (; end < to && voice.active; ++end)
    {
        if (! voice.fadingOut
            && (forward ? voice.readPosition >= voice.fadeOutPoint : voice.readPosition <= voice.fadeOutPoint))
            releaseVoice (voice);

        double r = voice.readPosition;

        if (voice.fadingOut)
        {
            if (r != voice.mirrorPoint && (forward ? r >= voice.mirrorPoint : r <= voice.mirrorPoint))
                r = 2.0 * voice.mirrorPoint - r;
        }
        else if (forward && r > lastSample)
        {
            // Past the loop's end a voice runs on into the start only where the loop itself would.
            if (! voice.runsOn)
            {
                if (block.plain)
                {
                    voice.runsOn = true;
                }
                else
                {
                    const int next = currentStep < 0 ? 0 : (currentStep + 1) % block.sliceCount;
                    voice.runsOn = nextUnmutedSlice (getOrder (next)) == 0 && getStepWord (next) == 0 && voice.word == 0;
                }
            }

            if (! voice.runsOn)
                r = 2.0 * lastSample - r;
        }

        const auto k = static_cast<std::size_t> (end);
        positions[k] = r;
        levels[k] = voice.level;
        voice.readPosition += speed;

        if (voice.fadeCounter >= 1)
        {
            voice.level = juce::jlimit (0.0f, 1.0f, voice.level + voice.levelStep);

            if (--voice.fadeCounter == 0)
            {
                if (voice.fadingOut)
                {
                    voice.active = false;
                }
                else
                {
                    voice.level = 1.0f;
                    voice.levelStep = 0.0f;
                }
            }
        }
    }

    std::array<float, mixSamples> left;
    std::array<float, mixSamples> right;

    readVoice (kernel, block.loopLeft, block.loopRight, length, positions.data() + from, end - from, speed,
               left.data() + from, right.data() + from);

    if (voice.filterOn)
    {
        for (int n = from; n < end; ++n)
            left[static_cast<std::size_t> (n)] = runBiquad (voice.filter, voice.filterStates[0], left[static_cast<std::size_t> (n)]);

        for (int n = from; n < end; ++n)
            right[static_cast<std::size_t> (n)] = runBiquad (voice.filter, voice.filterStates[1], right[static_cast<std::size_t> (n)]);
    }

    const float gain = voice.gain;
    const float leftGain = voice.leftGain;
    const float rightGain = voice.rightGain;

    for (int n = from; n < end; ++n)
    {
        const auto k = static_cast<std::size_t> (n);
        const float a = levels[k] * gain;
        left[k] = a * left[k] * leftGain;
        right[k] = a * right[k] * rightGain;
        voiceMix[outLeftQueue][k] += left[k];
        voiceMix[outRightQueue][k] += right[k];
    }

    const auto addSend = [this, from, end, &left, &right] (float send, int leftQueue, int rightQueue) noexcept
    {
        if (! (send > 0.0f))
            return;

        auto& sendLeft = voiceMix[static_cast<std::size_t> (leftQueue)];
        auto& sendRight = voiceMix[static_cast<std::size_t> (rightQueue)];

        for (int n = from; n < end; ++n)
        {
            const auto k = static_cast<std::size_t> (n);
            sendLeft[k] += send * left[k];
            sendRight[k] += send * right[k];
        }
    };

    addSend (voice.reverbSend, reverbLeftQueue, reverbRightQueue);
    addSend (voice.delaySend, delayLeftQueue, delayRightQueue);
}

//==============================================================================
int PatternPlayer::fourReadsFirstIndex (const VoiceKernel& kernel, const double* positions, int step, int length) noexcept
{
    const double p = positions[0];

    if (! (p >= 0.0) || ! (p < static_cast<double> (length)))
        return -1;

    const int i0 = static_cast<int> (p);
    const int first = std::min (i0, i0 + (fourOutputs - 1) * step) - kernel.taps / 2 + 1;

    if (first < 0 || first + kernel.taps + fourOutputs - 1 > length)
        return -1;

    for (int k = 0; k < fourOutputs; ++k)
    {
        const int whole = i0 + k * step;

        if (static_cast<int> (positions[k]) != whole || positions[k] - static_cast<double> (whole) != kernel.fraction)
            return -1;
    }

    return first;
}

void PatternPlayer::readVoice (VoiceKernel& kernel, const float* left, const float* right, int length,
                               const double* positions, int count, double speed, float* outLeft, float* outRight) noexcept
{
    if (speed != kernel.checkedSpeed)
    {
        kernel.checkedSpeed = speed;
        kernel.wholeSpeed = speed == std::round (speed);
        kernel.readSpeed = kernelSpeed (speed);
    }

    // At other speeds the fraction moves on every sample and the kernel is new each time.
    if (! kernel.wholeSpeed)
    {
        readRun (left, right, length, positions, count, kernel.readSpeed, outLeft, outRight);
        return;
    }

    const double loopEnd = static_cast<double> (length);
    const int step = speed > 0.0 ? 1 : -1;
    const bool unitStep = speed == 1.0 || speed == -1.0;

    for (int n = 0; n < count; ++n)
    {
        const double p = positions[n];

        // Four reads in a row with the kept kernel, one whole sample apart either way, are summed
        // side by side.
        if (unitStep && n + fourOutputs <= count && kernel.speed == speed && kernel.taps > 0)
        {
            const int first = fourReadsFirstIndex (kernel, positions + n, step, length);

            if (first >= 0)
            {
                if (! kernel.spread)
                {
                    spreadKernelWeights (kernel.weights.data(), kernel.taps, kernel.spreadWeights.data());
                    kernel.spread = true;
                }

                if (step > 0)
                {
                    kernelSumFour (left + first, right + first, kernel.spreadWeights.data(), kernel.taps, outLeft + n,
                                   outRight + n);
                }
                else
                {
                    // The sums come lowest position first.
                    float fourLeft[fourOutputs], fourRight[fourOutputs];
                    kernelSumFour (left + first, right + first, kernel.spreadWeights.data(), kernel.taps, fourLeft,
                                   fourRight);

                    for (int k = 0; k < fourOutputs; ++k)
                    {
                        outLeft[n + k] = fourLeft[fourOutputs - 1 - k];
                        outRight[n + k] = fourRight[fourOutputs - 1 - k];
                    }
                }

                n += fourOutputs - 1;
                continue;
            }
        }

        // Inside the loop a position's whole part is its integer conversion, and the kernel
        // mostly stays the one the voice last read with.
        if (p >= 0.0 && p < loopEnd)
        {
            const int i0 = static_cast<int> (p);
            const double fraction = p - static_cast<double> (i0);

            if (fraction == kernel.fraction && speed == kernel.speed)
            {
                const int taps = kernel.taps;

                if (taps == 0)
                {
                    outLeft[n] = left[i0];
                    outRight[n] = right[i0];
                    continue;
                }

                const int first = i0 - taps / 2 + 1;

                if (first >= 0 && first + taps <= length)
                {
                    const auto sample = kernelSum (left + first, right + first, kernel.weights.data(), taps);
                    outLeft[n] = sample.left;
                    outRight[n] = sample.right;
                    continue;
                }
            }
        }

        const auto sample = readAtWholeSpeed (kernel, left, right, length, p, speed);
        outLeft[n] = sample.left;
        outRight[n] = sample.right;
    }
}

StereoSample PatternPlayer::readAtWholeSpeed (VoiceKernel& kernel, const float* left, const float* right, int length,
                                              double position, double speed) noexcept
{
    if (! std::isfinite (position))
        return {};

    const double loopEnd = static_cast<double> (length);
    double p = position;

    if (p < 0.0 || p >= loopEnd)
    {
        p = std::fmod (p, loopEnd);

        if (p < 0.0)
            p += loopEnd;

        if (p >= loopEnd)
            p = 0.0;
    }

    const double whole = std::floor (p);
    const double fraction = p - whole;

    if (fraction != kernel.fraction || speed != kernel.speed)
    {
        int firstIndex = 0;
        kernel.taps = resampleKernel (sincTable(), p, speed, firstIndex, kernel.weights.data());
        kernel.spread = false;
        kernel.fraction = fraction;
        kernel.speed = speed;
    }

    const int i0 = static_cast<int> (whole);

    if (kernel.taps == 0)
        return { left[i0], right[i0] };

    const int taps = kernel.taps;
    const int first = i0 - taps / 2 + 1;
    const float* w = kernel.weights.data();

    if (first >= 0 && first + taps <= length)
        return kernelSum (left + first, right + first, w, taps);

    // The window crosses an end of the loop: it reads round the other end.
    float sumLeft = 0.0f, sumRight = 0.0f;

    for (int tap = 0; tap < taps; ++tap)
    {
        int index = (first + tap) % length;

        if (index < 0)
            index += length;

        sumLeft += w[tap] * left[index];
        sumRight += w[tap] * right[index];
    }

    return { sumLeft, sumRight };
}

void PatternPlayer::startVoice (const BlockContext& block, int step, int sourceSlice, StepWord word, double songPos,
                                double spanEndBeat, bool isRepeat) noexcept
{
    currentStep = step;
    currentSubHit = -1;
    releaseCurrentVoice();

    if (sourceSlice < 0)
        return;

    const double h = pitchRatio (getTranspose(), getFillTranspose(), inFillFlags, slicePitch, sourceSlice,
                                 stepPitch (word), block.rateRatio, step);
    const double a = block.startSample (sourceSlice);
    const double z = a + block.length (sourceSlice);

    const double stepStartSong = block.warp (block.startBeat (step));
    const double stepEndSong = block.warp (block.endBeat (step));
    const double remaining = std::max (1.0, (stepEndSong - songPos) / block.beatsPerSample);
    const double elapsed = isRepeat ? 0.0 : std::max (0.0, (songPos - stepStartSong) / block.beatsPerSample);

    double start = 0.0;
    double stop = 0.0;
    double fadeOut = 0.0;
    double speed = 0.0;
    int delay = 0;
    int fade = 0;

    if (stepReverse (word))
    {
        // Reading backwards, the voice reaches the slice's start as its span ends; a span longer
        // than the slice waits first.
        const double span = std::max (1.0, (block.warp (spanEndBeat) - songPos) / block.beatsPerSample);
        start = a + span * h;

        if (start > z)
        {
            delay = static_cast<int> (std::lround ((start - z) / h));
            start = z;
        }

        stop = a;
        fadeOut = a + h * longFade;
        speed = -h;
        fade = longFade;
    }
    else
    {
        start = a + h * elapsed;

        if (start >= z)
            return;

        stop = z;
        fadeOut = remaining * h > z - start + 2.0 ? std::max (start, z - longFade * h) : z + 2.0 * h;
        speed = h;
        fade = shortFade;
    }

    auto& voice = takeVoiceSlot();
    voice = PlayerVoice {};
    voice.active = true;
    voice.readPosition = start;
    voice.stopPoint = stop;
    voice.fadeOutPoint = fadeOut;
    voice.speed = speed;
    voice.startDelay = delay;
    voice.level = 0.0f;
    voice.levelStep = 1.0f / static_cast<float> (fade);
    voice.fadeCounter = fade;
    setupVoiceEffects (voice, word, sourceSlice);
}

void PatternPlayer::playSubHit (const BlockContext& block, int step, int sourceSlice, StepWord word, int subHit,
                                double beatsIntoSubHit, double songBeatsLeft, double restBeats) noexcept
{
    currentStep = step;
    currentSubHit = subHit;

    if (sourceSlice < 0)
    {
        releaseCurrentVoice();
        return;
    }

    const auto& map = block.map;
    const int firstHit = map.firstSubHit[static_cast<std::size_t> (sourceSlice)];
    const int endHit = map.firstSubHit[static_cast<std::size_t> (sourceSlice) + 1];

    if (subHit < firstHit || subHit >= endHit || endHit > static_cast<int> (map.subHitSamples.size()))
    {
        releaseCurrentVoice();
        return;
    }

    const double g = pitchRatio (getTranspose(), getFillTranspose(), inFillFlags, slicePitch, sourceSlice, 0,
                                 block.rateRatio, block.plain ? -1 : step);

    const double sliceEnd = static_cast<double> (block.startSample (sourceSlice)) + block.length (sourceSlice);
    const double hitStart = map.subHitSamples[static_cast<std::size_t> (subHit)];
    double end = subHit + 1 < endHit ? static_cast<double> (map.subHitSamples[static_cast<std::size_t> (subHit + 1)])
                                     : sliceEnd;

    // Through the rests after it, the slice rings on into the following slices that open without
    // a hit of their own.
    if (restBeats > 0.0 && g > 0.0 && map.kinds.size() >= static_cast<std::size_t> (block.sliceCount)
        && std::abs (end - sliceEnd) < sliceEndTolerance)
    {
        double following = 0.0;

        for (int s = sourceSlice + 1; s < block.sliceCount && map.kinds[static_cast<std::size_t> (s)] == 0; ++s)
            following += block.length (s);

        end += std::min ({ ringShareOfSlice * block.length (sourceSlice), restBeats / block.beatsPerSample * g, following });
    }

    const double start = hitStart + beatsIntoSubHit / block.beatsPerSample * g;
    const StepWord voiceWord = word & voiceWordMask;
    const int volumeEdit = getSliceVolume (sourceSlice);
    auto& current = voices[static_cast<std::size_t> (currentVoice)];

    // Consecutive sub-hits played alike carry on as one voice, with no fade between them.
    if (current.active && ! current.fadingOut && current.startDelay == 0
        && std::abs (current.speed - g) <= legatoSpeedTolerance
        && loopDistance (current.readPosition, start, block.loopLength) <= legatoSlackSpeeds * g + legatoSlackSamples
        && current.word == voiceWord && current.sliceVolumeEdit == volumeEdit)
    {
        current.readPosition = start;
        current.stopPoint = end;
        current.fadeOutPoint = fadeOutPoint (start, end, songBeatsLeft, block.beatsPerSample, g);
        return;
    }

    releaseCurrentVoice();

    if (end <= start)
        return;

    auto& voice = takeVoiceSlot();
    voice = PlayerVoice {};
    voice.active = true;
    voice.readPosition = start;
    voice.stopPoint = end;
    voice.fadeOutPoint = fadeOutPoint (start, end, songBeatsLeft, block.beatsPerSample, g);
    voice.speed = g;
    voice.level = 0.0f;
    voice.levelStep = 1.0f / static_cast<float> (shortFade);
    voice.fadeCounter = shortFade;
    setupVoiceEffects (voice, word, sourceSlice);
}

double PatternPlayer::fadeOutPoint (double start, double end, double beatsLeft, double beatsPerSample, double speed) const noexcept
{
    // When the material ends before the time is up, fade out by its end; otherwise the next step
    // takes over (or the voice fades just past its end).
    if (beatsLeft / beatsPerSample > (end - start) / speed + 2.0)
        return std::max (start, end - longFade * speed);

    return end + 2.0 * speed;
}

PlayerVoice& PatternPlayer::takeVoiceSlot() noexcept
{
    int slot = -1;

    for (int i = 0; i < voiceCount && slot < 0; ++i)
        if (! voices[static_cast<std::size_t> (i)].active)
            slot = i;

    // With all three busy, the one after the current voice is cut without a fade.
    if (slot < 0)
        slot = (currentVoice + 1) % voiceCount;

    currentVoice = slot;
    return voices[static_cast<std::size_t> (slot)];
}

void PatternPlayer::releaseVoice (PlayerVoice& voice) noexcept
{
    voice.fadeCounter = longFade;
    voice.levelStep = -voice.level / static_cast<float> (longFade);
    voice.fadingOut = true;

    const double lastSample = static_cast<double> (loopLength - 1);

    if (voice.speed >= 0.0)
        voice.mirrorPoint = voice.readPosition > lastSample && voice.runsOn ? voice.readPosition : lastSample;
    else
        voice.mirrorPoint = std::min (0.0, voice.readPosition);
}

void PatternPlayer::releaseCurrentVoice() noexcept
{
    auto& voice = voices[static_cast<std::size_t> (currentVoice)];

    if (! voice.active || voice.fadingOut)
        return;

    // A voice that has not begun yet has nothing to fade.
    if (voice.startDelay > 0)
        voice.active = false;
    else
        releaseVoice (voice);
}

void PatternPlayer::setupVoiceEffects (PlayerVoice& voice, StepWord word, int sourceSlice) noexcept
{
    voice.word = word & voiceWordMask;
    voice.sliceVolumeEdit = getSliceVolume (sourceSlice);

    const auto pan = stepPanGains (word);
    voice.leftGain = pan.left;
    voice.rightGain = pan.right;
    voice.gain = stepVoiceGain (word, static_cast<float> (voice.sliceVolumeEdit));
    voice.reverbSend = stepReverbSend (word);
    voice.delaySend = stepDelaySend (word);

    voice.filterOn = stepFilterKind (word) != 0;
    voice.filter = voice.filterOn ? designVoiceFilter (stepFilterKind (word), stepFilterSetting (word), sampleRate)
                                  : BiquadCoefficients {};
    voice.filterStates = {};
}

void PatternPlayer::mixSendEffects (juce::AudioBuffer<float>& output, int startSample, double time, double decay) noexcept
{
    auto& q = sendQueues;
    sendEffects.process (q[reverbLeftQueue].data(), q[reverbRightQueue].data(), q[delayLeftQueue].data(),
                         q[delayRightQueue].data(), q[outLeftQueue].data(), q[outRightQueue].data(), queuedCount,
                         time, decay);

    auto* left = output.getWritePointer (0, startSample);

    for (int i = 0; i < queuedCount; ++i)
        left[i] += q[outLeftQueue][static_cast<std::size_t> (i)];

    if (output.getNumChannels() >= 2)
    {
        auto* right = output.getWritePointer (1, startSample);

        for (int i = 0; i < queuedCount; ++i)
            right[i] += q[outRightQueue][static_cast<std::size_t> (i)];
    }

    queuedCount = 0;
}
