/*
 * Copies a player's pattern tables into plain arrays, compares two such copies and writes order
 * and words back, with stepCount bounding every loop.
 */
#include "engine/DiceWorkspace.h"

#include "engine/PatternPlayer.h"

#include <algorithm>

// Leaves order, words and locked as they were, so writeUnlockedStepsTo needs a full readFrom
// first.
void DiceTables::readSliceEditsFrom (const PatternPlayer& player) noexcept
{
    // Keeps the loops inside the fixed arrays: a count of 300 becomes 256, a negative one 0.
    stepCount = juce::jlimit (0, maxSteps, player.getStepCount());

    for (int slice = 0; slice < stepCount; ++slice)
    {
        muted[(size_t) slice] = player.isSliceMuted (slice) ? 1 : 0;
        never[(size_t) slice] = player.getNeverMask (slice);
        always[(size_t) slice] = player.getAlwaysMask (slice);
    }
}

void DiceTables::readFrom (const PatternPlayer& player) noexcept
{
    // Comes first because it sets the stepCount that bounds the loop below.
    readSliceEditsFrom (player);

    for (int step = 0; step < stepCount; ++step)
    {
        order[(size_t) step] = player.getOrder (step);
        words[(size_t) step] = player.getStepWord (step);
        locked[(size_t) step] = player.isStepLocked (step) ? 1 : 0;
    }
}

bool DiceTables::sameAs (const DiceTables& other) const noexcept
{
    if (stepCount != other.stepCount)
        return false;

    // Entries from stepCount on may be left over from an earlier, longer read, so they must not
    // count as differences.
    const auto n = (std::ptrdiff_t) stepCount;
    const auto same = [n] (const auto& a, const auto& b)
    { return std::equal (a.begin(), a.begin() + n, b.begin()); };

    return same (order, other.order) && same (words, other.words) && same (locked, other.locked)
           && same (muted, other.muted) && same (never, other.never) && same (always, other.always);
}

void DiceTables::writeUnlockedStepsTo (PatternPlayer& player) const noexcept
{
    for (int step = 0; step < stepCount; ++step)
    {
        // Tests the copied lock, not the player's current one.
        if (locked[(size_t) step] != 0)
            continue;

        player.setOrder (step, order[(size_t) step]);
        player.setStepWord (step, words[(size_t) step]);
    }
}
