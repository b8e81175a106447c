#pragma once

#include <vector>

// One remembered fill: what it was rolled with.
struct FillRecord
{
    float chaos = 0.0f;     // 0..1
    float transpose = 0.0f; // semitones
    int seed = 1;
};

// A fill the audio thread played, on its way to the pile through the fill queue: the record and
// the roll generation of the pattern it played over.
struct PendingFill
{
    FillRecord fill;
    int patternId = 0;
};

// One slot of the pile ("tolm"): a pattern that played, with the fills that played over it.
struct TolmSlot
{
    static constexpr int maxFills = 8;

    std::vector<int> steps; // per step: bits 0-8 the slice, bits 9-30 the step word
    bool starred = false;
    int number = 0;
    std::vector<FillRecord> fills;
};
