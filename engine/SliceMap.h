#pragma once

#include "engine/LoopData.h"

/** The slices of a loop for one CUT setting, with what the dice and the player need to know of each
    slice. Built whole on the message thread and never changed afterwards, so it can be shared with
    the audio thread.

    Invariants: 1..maxSlices slices in ascending order, each ending where the next starts and the
    last at the loop's end; every slice's first sub-hit is its own start.
*/
struct SliceMap
{
    using Ptr = std::shared_ptr<SliceMap>;

    static constexpr int maxSlices = 256;

    std::vector<double> startBeats;       // start of each slice in beats; the first is exactly 0
    std::vector<int> startSamples;        // start of each slice in samples of the loop's audio
    std::vector<int> lengths;             // length of each slice in samples (at least 1)
    std::vector<std::uint8_t> kinds;      // kind of the hit opening the slice (HitKind), 0 for none
    std::vector<float> levels;            // RMS of the slice's first 80 ms
    std::vector<float> lowShares;         // share of that window's energy below about 150 Hz
    std::vector<float> highShares;        // share of that window's energy above about 1.5 kHz
    std::vector<double> subHitBeats;      // positions in beats of all sub-hits, slice by slice
    std::vector<int> subHitSamples;       // the same positions in samples
    std::vector<int> firstSubHit;         // each slice's first sub-hit index, plus the total at the end
    double lengthBeats = 4.0;             // the loop's length in beats
    int version = 0;                      // the build number given by the processor

    int getNumSlices() const noexcept { return (int) startBeats.size(); }

    /** The slice containing a position in beats: slice 0 before the start, the last past the end.
        Real-time safe.
    */
    int sliceIndexAt (double beat) const noexcept;

    /** The start of slice i + 1, or lengthBeats for the last slice. Real-time safe. */
    double sliceEndBeat (int i) const noexcept;
};

/** The values of the "cut" parameter. */
namespace CutMode
{
    constexpr int hits = 0;
    constexpr int sixteenth = 1;
    constexpr int eighth = 2;
    constexpr int quarter = 3;
}

/** Cuts a loop at its hits (cut 0 or below) or on a 1/16, 1/8 or 1/4 grid (cut 1, 2, 3 or above).
    The loop's stored hits are used at the neutral sensitivity; other sensitivities (0..100) detect
    them again.
*/
SliceMap::Ptr buildSliceMap (const LoopData& loop, int cut, float sensitivity, int version);

/** The map's pattern grid in beats: its average slice length at the nearest power of two,
    0.125..1.
*/
double gridBeats (const SliceMap& map) noexcept;

/** True when a length in beats is (within 1e-4) 0.125, 0.25, 0.5, 1, 2 or 4. */
bool isPowerOfTwoBeats (double lengthBeats) noexcept;
