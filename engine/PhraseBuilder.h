#pragma once

#include "engine/DiceWorkspace.h"
#include "engine/EffectSet.h"
#include "engine/SliceMap.h"
#include "engine/XorShiftRandom.h"

/** The phrase's two anchors: A plays the kick role, B the snare role; -1 when there is none. */
struct PhraseAnchors
{
    int kick = -1;
    int snare = -1;
};

/** The roles a slice plays in a phrase, which decide the effects its role word may carry. */
enum class PhraseRole
{
    kickAnchor = 0,
    snareAnchor = 1,
    pool = 2
};

/** The slices loud enough for a phrase or a fill, in ascending order: unmuted, with a level of at
    least 15 % of the loudest unmuted slice, among the pattern's first stepCount slices.
    Real-time safe.
*/
void collectLoudSlices (const DiceTables& tables, const SliceMap& sliceMap, SliceList& candidates) noexcept;

/** Picks the kick anchor (slice 0 when it is an unmuted kick, else a kick among the candidates, else
    the candidate with the best low-and-loud score) and then the snare anchor among the others (a
    snare, else the best high-and-loud score). Draws from random. Real-time safe.
*/
PhraseAnchors pickAnchors (const DiceTables& tables, const SliceMap& sliceMap,
                           const SliceList& candidates, XorShiftRandom& random) noexcept;

/** The word a slice carries in every phrase event of its role: at most two of the effects its role
    allows (never volume), or none. A slice of -1 gives 0 without drawing. Real-time safe.
*/
StepWord rollAnchorEffects (PhraseRole role, int slice, double chaos, const EffectSet& effectSet,
                            EffectMask neverMask, XorShiftRandom& random) noexcept;

/** Reshapes a roll below full CHAOS into a phrase that repeats every 4 beats: the kick anchor on
    the downbeat, the snare anchor on beats 2 and 4, a small motif on fixed off-beats, rests
    elsewhere. Each unlocked step takes its phrase version with a probability falling from 1 at
    CHAOS 0.55 to 0 at CHAOS 1; step 0 always does. Nothing changes at CHAOS 0 or full CHAOS,
    without a slice map covering the steps, or with fewer than two loud slices.

    The last pass of rollPattern, on the roll's copy of the tables: draws from the roll's phrase
    generator and rewrites the order and words of unlocked steps. Real-time safe: the scratch
    space is the workspace's.
*/
void buildPhrase (DiceTables& tables, double chaos, std::uint32_t seed, const SliceMap* sliceMap,
                  const EffectSet& effectSet, DiceWorkspace& workspace) noexcept;
