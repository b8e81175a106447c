#pragma once

#include "engine/DiceWorkspace.h"
#include "engine/EffectSet.h"
#include "engine/SliceMap.h"

class PatternPlayer;

/** "The dice": writes a new random pattern into the player's order and step-word tables.

    CHAOS (0..1) sets how far the order strays from the loop's own order, how few distinct slices
    the pattern uses and how many and how strong the effects are; with groove, kick and snare
    spots stay on kicks and snares; the effect set and the per-slice never and always masks decide
    which effects appear. Locked steps keep their slice and word and draw nothing; muted slices are
    never picked. Below full CHAOS the phrase builder then reshapes the steps into a phrase, and
    last the roll generation goes up by one.

    The random numbers come from generators derived from the seed in a fixed order, so the result
    depends only on the arguments and the player's tables. The player's step count must already be
    the number of steps to roll.

    The passes run on the workspace's copy of the tables; the rolled steps are written back at
    the end, each entry with one atomic exchange, and then the roll generation goes up.

    Real-time safe (the audio thread's automatic re-roll calls it): all scratch space is the
    workspace's, which the caller keeps for its thread.
*/
void rollPattern (PatternPlayer& player, float chaos, std::uint32_t seed, const SliceMap::Ptr& sliceMap,
                  bool groove, const EffectSet& effectSet, DiceWorkspace& workspace) noexcept;

/** The same with a workspace of its own on the stack (about 36 KB), for the message thread. */
void rollPattern (PatternPlayer& player, float chaos, std::uint32_t seed, const SliceMap::Ptr& sliceMap,
                  bool groove, const EffectSet& effectSet) noexcept;

/** A roll without its writes: every pass runs on the workspace's copy of the tables (from, as
    read from the player; it may be workspace.tables itself), so workspace.tables holds the rolled
    pattern afterwards. The result depends only on the arguments, which lets a roll be made ahead
    of the moment it is needed and kept only when nothing it was made from has changed meanwhile.
    Real-time safe.
*/
void prepareRoll (const DiceTables& from, float chaos, std::uint32_t seed, const SliceMap* sliceMap,
                  bool groove, const EffectSet& effectSet, DiceWorkspace& workspace) noexcept;

/** A roll's passes, in the order they run: order, palette, effects, phrase. */
constexpr int rollPassCount = 4;

/** Runs one pass (0..rollPassCount - 1) of a roll on workspace.tables, which hold the tables as
    read from the player followed by the results of the passes before it; running them all in
    order is prepareRoll. A roll made ahead can so be spread over several audio blocks.
    Real-time safe.
*/
void runRollPass (int pass, float chaos, std::uint32_t seed, const SliceMap* sliceMap, bool groove,
                  const EffectSet& effectSet, DiceWorkspace& workspace) noexcept;

/** Writes a prepared roll's unlocked steps into the player (one atomic exchange per entry), then
    bumps the roll generation. Real-time safe.
*/
void commitRoll (PatternPlayer& player, const DiceTables& rolled) noexcept;

/** The roll's palette pass, on the roll's copy of the tables: at lower CHAOS the unlocked steps
    are moved onto a palette of fewer distinct slices (8 at CHAOS 0.2 or less, all at CHAOS 1).
    grooveMap is the slice map when groove is active for the roll, else null; with it the palette
    keeps a kick and a snare and steps move to slices of their own kind. Real-time safe.
*/
void limitPalette (DiceTables& tables, double chaos, std::uint32_t seed, const SliceMap* grooveMap,
                   DiceWorkspace& workspace) noexcept;

/** The number of distinct slices the palette allows for a step count and CHAOS; stepCount when
    the palette is free.
*/
int paletteSize (int stepCount, double chaos) noexcept;
