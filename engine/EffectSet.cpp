/*
 * Translates between the flags and their bit mask through one table of member pointers, whose
 * order alone ties bit k to a flag; a reordered table would change what each mask means.
 */
#include "engine/EffectSet.h"

namespace
{
    // The flags in EffectMask bit order; damped has no mask bit.
    constexpr std::uint8_t EffectSet::* maskedFlags[EffectBits::count] = {
        &EffectSet::reverse, &EffectSet::pitch,   &EffectSet::musical,
        &EffectSet::pan,     &EffectSet::filter,  &EffectSet::stutter,
        &EffectSet::volume,  &EffectSet::reverb,  &EffectSet::delay
    };
}

bool EffectSet::operator== (const EffectSet& other) const noexcept
{
    // Includes damped, so two sets with the same mask can still be unequal.
    return reverse == other.reverse && pitch == other.pitch && musical == other.musical && pan == other.pan
           && filter == other.filter && stutter == other.stutter && volume == other.volume
           && reverb == other.reverb && delay == other.delay && damped == other.damped;
}

EffectMask effectSetToMask (const EffectSet& set) noexcept
{
    EffectMask mask = 0;

    // Any nonzero flag sets its bit, so a round trip through the mask turns a flag of 2 into 1 and
    // loses damped.
    for (int bit = 0; bit < EffectBits::count; ++bit)
        if (set.*maskedFlags[bit] != 0)
            mask |= 1u << bit;

    return mask;
}

EffectSet effectSetFromMask (EffectMask mask) noexcept
{
    EffectSet set;

    for (int bit = 0; bit < EffectBits::count; ++bit)
        set.*maskedFlags[bit] = (mask & (1u << bit)) != 0 ? 1 : 0;

    return set;
}

EffectSet maskSliceEffects (const EffectSet& set, EffectMask neverMask) noexcept
{
    auto result = set;

    for (int bit = 0; bit < EffectBits::count; ++bit)
        if ((neverMask & (1u << bit)) != 0)
            result.*maskedFlags[bit] = 0;

    return result;
}
