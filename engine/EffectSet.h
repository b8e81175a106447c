#pragma once

#include "engine/StepWord.h"

/** Ten on/off flags (0 or 1) handed to the pattern generator. The first nine allow the effect of
    the EffectMask bit at the same position; damped scales the chances of reverse and stutter.
*/
struct EffectSet
{
    std::uint8_t reverse = 0;
    std::uint8_t pitch = 0;
    std::uint8_t musical = 0;
    std::uint8_t pan = 0;
    std::uint8_t filter = 0;
    std::uint8_t stutter = 0;
    std::uint8_t volume = 0;
    std::uint8_t reverb = 0;
    std::uint8_t delay = 0;
    std::uint8_t damped = 0;

    bool operator== (const EffectSet& other) const noexcept;
    bool operator!= (const EffectSet& other) const noexcept { return ! (*this == other); }
};

/** The first nine flags as a mask (bit k = flag k). */
EffectMask effectSetToMask (const EffectSet& set) noexcept;

/** An EffectSet allowing the effects of a mask, with damped off. */
EffectSet effectSetFromMask (EffectMask mask) noexcept;

/** The set with every effect of the never mask cleared; damped is kept. */
EffectSet maskSliceEffects (const EffectSet& set, EffectMask neverMask) noexcept;
