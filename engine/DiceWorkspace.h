#pragma once

#include "engine/StepWord.h"

#include <array>

class PatternPlayer;

/** A list of at most 256 slice numbers (or steps) in fixed storage. */
struct SliceList
{
    static constexpr int capacity = 256;

    void clear() noexcept { size = 0; }

    void add (int value) noexcept
    {
        if (size < capacity)
            items[(size_t) size++] = value;
    }

    bool isEmpty() const noexcept { return size == 0; }

    int operator[] (int index) const noexcept { return items[(size_t) index]; }
    int& operator[] (int index) noexcept { return items[(size_t) index]; }

    std::array<int, capacity> items {};
    int size = 0;
};

/** Slices grouped by their kind, each group in the order of the source list, so that "the slices
    of the same kind" is one look-up rather than a scan.
*/
struct KindGroups
{
    static constexpr int kindCount = 256;

    /** Groups the source list; kindOf gives a slice's kind (0..255). */
    template <typename KindOf>
    void build (const SliceList& source, KindOf&& kindOf) noexcept
    {
        starts.fill (0);

        for (int k = 0; k < source.size; ++k)
            ++starts[(size_t) kindOf (source[k]) + 1];

        for (int kind = 0; kind < kindCount; ++kind)
            starts[(size_t) kind + 1] += starts[(size_t) kind];

        auto next = starts;

        for (int k = 0; k < source.size; ++k)
            slices[(size_t) next[(size_t) kindOf (source[k])]++] = source[k];
    }

    int countOf (int kind) const noexcept { return starts[(size_t) kind + 1] - starts[(size_t) kind]; }

    /** The index-th slice of a kind's group. */
    int sliceOf (int kind, int index) const noexcept { return slices[(size_t) (starts[(size_t) kind] + index)]; }

    std::array<int, SliceList::capacity> slices {};
    std::array<int, kindCount + 1> starts {};
};

/** One phrase event: a slice placed at a position in beats (repeated every 4 beats). */
struct PhraseEvent
{
    double beat = 0.0;
    int slice = -1;
};

/** The pattern tables of a player as the dice see them, copied out once per roll or fill.

    A roll works on this copy and writes each rolled entry back with one atomic exchange at the
    end: every entry of the player's tables is still read and written on its own, the renderer
    never sees a half-built pass, and the passes in between run on plain arrays. All operations
    are real-time safe.
*/
struct DiceTables
{
    static constexpr int maxSteps = 256;

    /** Copies the step count, order, step words, locks, mutes and never and always masks. */
    void readFrom (const PatternPlayer& player) noexcept;

    /** Copies only the step count and the per-slice mutes and masks (what a fill reads). */
    void readSliceEditsFrom (const PatternPlayer& player) noexcept;

    /** True when both copies hold the same step count and the same entries: a roll made from one
        is then exactly the roll made from the other.
    */
    bool sameAs (const DiceTables& other) const noexcept;

    /** Writes the order and word of every unlocked step back into the player. */
    void writeUnlockedStepsTo (PatternPlayer& player) const noexcept;

    // Only the first stepCount entries are copied: a roll or a fill picks no slice beyond them.
    bool isLocked (int step) const noexcept { return isCopied (step) && locked[(size_t) step] != 0; }
    bool isMuted (int slice) const noexcept { return isCopied (slice) && muted[(size_t) slice] != 0; }
    EffectMask neverMaskOf (int slice) const noexcept { return isCopied (slice) ? never[(size_t) slice] : 0u; }
    EffectMask alwaysMaskOf (int slice) const noexcept { return isCopied (slice) ? always[(size_t) slice] : 0u; }

    bool isCopied (int index) const noexcept { return juce::isPositiveAndBelow (index, stepCount); }

    int stepCount = 0;
    std::array<int, maxSteps> order {};
    std::array<StepWord, maxSteps> words {};
    std::array<std::uint8_t, maxSteps> locked {};
    std::array<std::uint8_t, maxSteps> muted {};
    std::array<EffectMask, maxSteps> never {};
    std::array<EffectMask, maxSteps> always {};
};

/** The scratch space of the dice (pattern roll, phrase builder, fill roll), all of fixed size, so a
    roll or a fill on the audio thread never touches the heap.

    Keep one per thread that rolls: a roll on the message thread may run while the audio thread
    re-rolls or fills, and the two must not share scratch space. Make it once (it is about 36 KB)
    and pass it to every roll of that thread.
*/
struct DiceWorkspace
{
    static constexpr int maxSteps = 256;
    static constexpr int maxPhraseEvents = 32;

    DiceTables tables;

    // Pattern roll: the effects pass's draws, made in one go.
    static constexpr int drawsPerEffectsStep = 17;
    std::array<float, (size_t) drawsPerEffectsStep * maxSteps> effectDraws {};

    // Pattern roll: the groove's unmuted slices by kind, and the palette limit.
    SliceList unmutedSlices;
    KindGroups unmutedByKind;
    KindGroups paletteByKind;
    SliceList paletteCandidates;
    SliceList palette;
    std::array<std::uint8_t, maxSteps> inPalette {};

    // Phrase builder and fill roll: the loud slices and the phrase's parts.
    SliceList loudCandidates;
    SliceList poolOrder;
    SliceList pool;
    std::array<StepWord, maxSteps> poolWords {};
    std::array<PhraseEvent, maxPhraseEvents> events {};
    int eventCount = 0;
    std::array<int, maxSteps> phraseSlices {};
    std::array<StepWord, maxSteps> phraseWords {};
};
