/*
 * Names the 22 parameters by their ID strings and lists them once more in a fixed order in one
 * array. The strings are looked up by name, while the array gives a parameter its numeric place,
 * so the array's order matters as much as the spelling.
 */
#pragma once

#include <array>

// The host-visible parameter IDs, in the host's parameter order. Every subsystem reaches a
// parameter through these strings.
namespace ParameterIds
{
inline constexpr const char* chaos = "chaos";
inline constexpr const char* cut = "cut";
inline constexpr const char* keep = "keep";
inline constexpr const char* fillEvery = "fillevery";
inline constexpr const char* fillLength = "filllength";
inline constexpr const char* groove = "groove";
inline constexpr const char* rev = "rev";
inline constexpr const char* pitch = "pitch";
inline constexpr const char* pan = "pan";
inline constexpr const char* filter = "filter";
inline constexpr const char* stutter = "stutter";
inline constexpr const char* volume = "volume";
inline constexpr const char* reverb = "reverb";
inline constexpr const char* delay = "delay";
inline constexpr const char* drive = "drive";
inline constexpr const char* trim = "trim";
inline constexpr const char* trackDelay = "trackdelay";
inline constexpr const char* transpose = "transpose";
inline constexpr const char* sens = "sens";
inline constexpr const char* mix = "mix";
inline constexpr const char* swing = "swing";
inline constexpr const char* bypass = "bypass";

// A new ID needs both its own constant and an entry here. The size is written out: one entry too
// many fails to compile, but one too few leaves a null pointer at the end. The processor's
// rawValues array also has 22 places.
inline constexpr std::array<const char*, 22> all { chaos, cut, keep, fillEvery, fillLength, groove,
                                                   rev, pitch, pan, filter, stutter, volume,
                                                   reverb, delay, drive, trim, trackDelay,
                                                   transpose, sens, mix, swing, bypass };
} // namespace ParameterIds
