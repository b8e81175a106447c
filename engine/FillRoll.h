#pragma once

#include "engine/DiceWorkspace.h"
#include "engine/EffectSet.h"
#include "engine/SliceMap.h"

class PatternPlayer;

/** Rolls a fill into the player's fill tables: the steps whose slices start inside the window
    [startBeat, endBeat) of the loop (the window may wrap over the loop's end) get a fill slice
    and a fill word that rise towards the window's end (mostly the snare and kick anchors, more
    stutter, a high-pass late), and their in-fill flags. The step holding barStartBeat is left to
    the pattern. The pattern's own tables are not touched.

    Every in-fill flag is cleared and the fill transpose set (limited to -24..24 semitones) before
    anything else, also when there is no slice map to roll from. chaos (0..1) sets the strength of
    the fill's effects; the seed alone decides its draws.

    Real-time safe (the pattern driver calls it on the audio thread at a fill bar): all scratch
    space is the workspace's.
*/
void rollFill (PatternPlayer& player, double startBeat, double endBeat, double barStartBeat, double chaos,
               std::uint32_t seed, const SliceMap::Ptr& sliceMap, const EffectSet& effectSet,
               float transpose, DiceWorkspace& workspace) noexcept;

/** The same with a workspace of its own on the stack (about 36 KB), for an offline render. */
void rollFill (PatternPlayer& player, double startBeat, double endBeat, double barStartBeat, double chaos,
               std::uint32_t seed, const SliceMap::Ptr& sliceMap, const EffectSet& effectSet,
               float transpose) noexcept;
