/*
 * Keeps a step player's pattern tables and playback state, and does its timing arithmetic: mapping
 * between straight and swung beats, and choosing stutter repeats. The tables are atomics accessed
 * with relaxed order, so a single entry is read whole but separate entries have no order among
 * themselves. resetPattern therefore raises its restart flag last, with release order. prepare
 * sets what depends on the sample rate and then resets the voices.
 */
#include "engine/PatternPlayer.h"

#include <cmath>

namespace
{
constexpr auto relaxed = std::memory_order_relaxed;

// Fades are linear and counted in samples, with a floor for very low rates.
constexpr double shortFadeSeconds = 0.0007;
constexpr double longFadeSeconds = 0.003;
constexpr int minShortFadeSamples = 8;
constexpr int minLongFadeSamples = 16;

template <typename T>
void fillTable (std::array<std::atomic<T>, PatternPlayer::maxSteps>& table, T value) noexcept
{
    for (auto& entry : table)
        entry.exchange (value, relaxed);
}
} // namespace

PatternPlayer::PatternPlayer()
{
    for (auto* table : { &order, &fillOrder, &slicePitch, &sliceVolume })
        fillTable (*table, 0);

    for (auto* table : { &fillWords, &stepWords, &neverMasks, &alwaysMasks })
        fillTable (*table, 0u);

    for (auto* table : { &inFillFlags, &lockFlags, &muteFlags })
        fillTable (*table, std::uint8_t { 0 });
}

//==============================================================================
void PatternPlayer::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    // At 48 kHz the fades are 34 and 144 samples. At 8 kHz the short one would be 6, so the floor
    // of 8 applies.
    shortFade = std::max (minShortFadeSamples, static_cast<int> (std::lround (shortFadeSeconds * newSampleRate)));
    longFade = std::max (minLongFadeSamples, static_cast<int> (std::lround (longFadeSeconds * newSampleRate)));
    // Comes before resetVoices, which clears these effects again.
    sendEffects.prepare (newSampleRate);
    resetVoices();
}

void PatternPlayer::resetPattern (int newStepCount) noexcept
{
    // Covers the whole table, not just the new step count, so entries beyond the count hold
    // defaults as well. Each step starts with the slice of its own number. The fill tables are not
    // touched here.
    for (int i = 0; i < maxSteps; ++i)
    {
        const auto index = static_cast<std::size_t> (i);
        order[index].exchange (i, relaxed);
        lockFlags[index].exchange (0, relaxed);
        muteFlags[index].exchange (0, relaxed);
        stepWords[index].exchange (0u, relaxed);
        slicePitch[index].exchange (0, relaxed);
        sliceVolume[index].exchange (0, relaxed);
        neverMasks[index].exchange (0u, relaxed);
        alwaysMasks[index].exchange (0u, relaxed);
    }

    stepCount.exchange (juce::jlimit (0, maxSteps, newStepCount), relaxed);
    // The release order makes the table writes above visible to a thread that sees the flag with
    // an acquiring read.
    restartRequested.exchange (true, std::memory_order_release);
}

void PatternPlayer::resetVoices() noexcept
{
    for (auto& voice : voices)
        voice = PlayerVoice {};

    // -1 means no step here, since 0 is a real one; the published values below follow the same
    // rule.
    currentStep = -1;
    currentSubHit = -1;
    repeatsLeft = 0;
    lastStraightBeat = -1.0;
    clearFill();
    sendEffects.clear();
    sendTailCountdown = 0;
    queuedCount = 0;
    publishedStep.exchange (-1, relaxed);
    publishedSlice.exchange (-1, relaxed);
    publishedPosition.exchange (-1.0, relaxed);
}

bool PatternPlayer::isInFill() const noexcept
{
    return isStepInFill (getPublishedStep());
}

void PatternPlayer::clearFill() noexcept
{
    // Most flags are clear, and a read costs a small part of an exchange, so only the set ones are
    // written.
    for (auto& flag : inFillFlags)
        if (flag.load (relaxed) != 0)
            flag.store (0, relaxed);
}

//==============================================================================
int PatternPlayer::nextUnmutedSlice (int index) const noexcept
{
    // Read once, so the wrap-around below works with one count throughout. With 4 slices, of which
    // 3 and 0 are muted, a search from 3 tries 3, 0 and 1 and returns 1. If all are muted it ends
    // after one round with -1.
    const int count = getStepCount();

    if (count <= 0)
        return -1;

    const int first = juce::jlimit (0, count - 1, index);

    for (int k = 0; k < count; ++k)
    {
        const int slice = (first + k) % count;

        if (! isSliceMuted (slice))
            return slice;
    }

    return -1;
}

double PatternPlayer::swingWarp (double straightBeat) const noexcept
{
    return isPlainMode() ? straightBeat : swingWarp (straightBeat, getSwing(), getSwingUnit());
}

double PatternPlayer::swingUnwarp (double songBeat) const noexcept
{
    return isPlainMode() ? songBeat : swingUnwarp (songBeat, getSwing(), getSwingUnit());
}

namespace
{
// Below this the swing is heard as straight time.
constexpr double straightSwingLimit = 0.5005;

inline bool swingIsActive (double swingAmount, double unit) noexcept
{
    // The unit test also keeps the callers from dividing by zero.
    return swingAmount > straightSwingLimit && unit > 0.0;
}
} // namespace

double PatternPlayer::swingWarp (double straightBeat, double swingAmount, double unit) noexcept
{
    if (! swingIsActive (swingAmount, unit))
        return straightBeat;

    // Positions go in pairs of units; the first unit of a pair stretches to swing x the pair.
    const double pair = 2.0 * unit;
    // floor rather than truncation keeps the offset within the pair from going negative for beats
    // before 0.
    const double base = std::floor (straightBeat / pair) * pair;
    const double r = straightBeat - base;

    if (r < unit)
        return base + pair * swingAmount * r / unit;

    // The second unit is squeezed into what remains of the pair. With a unit of 0.25 and a swing
    // of 0.6, beat 0.25 moves to 0.3 and beat 0.375 to 0.4.
    return base + pair * swingAmount + (r - unit) * (pair - pair * swingAmount) / unit;
}

double PatternPlayer::swingUnwarp (double songBeat, double swingAmount, double unit) noexcept
{
    if (! swingIsActive (swingAmount, unit))
        return songBeat;

    const double pair = 2.0 * unit;
    // Warping leaves the pair boundaries in place, so the pair can be found from the swung beat.
    // With the same unit and swing, 0.4 goes back to 0.375.
    const double base = std::floor (songBeat / pair) * pair;
    const double r = songBeat - base;
    const double firstPart = pair * swingAmount;

    if (r < firstPart)
        return base + unit * r / firstPart;

    return base + unit + (r - firstPart) * unit / (pair - firstPart);
}

StutterGrid PatternPlayer::stutterGrid (int stutter, double sliceBeats) noexcept
{
    if (stutter <= 0)
        return {};

    // A length that splits exactly into a power-of-two note value is used as it is.
    constexpr double shortestExactRepeatBeats = 0.124999;
    const bool fourRepeats = stutter >= 2;

    // Four repeats are tried before two: at stutter 2, a slice of 1 beat gives 4 repeats of 0.25.
    // A slice of 0.25 would need repeats of 0.0625, which is too short, so it gets 2 of 0.125.
    for (const int k : { 4, 2 })
    {
        if (k == 4 && ! fourRepeats)
            continue;

        const double repeatBeats = sliceBeats / k;

        if (repeatBeats >= shortestExactRepeatBeats && isPowerOfTwoBeats (repeatBeats))
            return { k, repeatBeats };
    }

    // Otherwise an even number of repeats on a fixed grid, allowing for a slice a little short.
    constexpr double gridTolerance = 0.02;
    static constexpr double twoRepeatGrids[] = { 0.25, 0.125 };
    static constexpr double fourRepeatGrids[] = { 0.125 };

    const double* grids = fourRepeats ? fourRepeatGrids : twoRepeatGrids;
    const int gridCount = fourRepeats ? 1 : 2;

    for (int g = 0; g < gridCount; ++g)
    {
        const double v = grids[g];
        // The tolerance lets a slice of 0.4985 beats still count as two steps of 0.25, as 1.994 +
        // 0.02 rounds down to 2.
        int k = static_cast<int> (std::floor (sliceBeats / v + gridTolerance));
        // Drops an odd last repeat: 0.75 beats at stutter 1 holds three steps of 0.25 and gets 2.
        // A single step becomes 0, which sends the search to the next finer grid, if there is one.
        k -= k % 2;

        if (k > 1)
            return { k, v };
    }

    // The slice is too short for two repeats, such as 0.2 beats, so the default grid is returned,
    // as when stutter is off.
    return {};
}
