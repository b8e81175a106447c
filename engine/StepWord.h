#pragma once

#include <juce_core/juce_core.h>

#include <cmath>
#include <cstdint>

/** One pattern step's effects packed into 32 bits; 0 is a plain step.

    bit 0 reverse | bits 1-5 pitch (signed, -12..12 semitones) | bits 6-9 pan (signed, -7..7)
    | bits 10-11 filter kind (0 none, 1 low-pass, 2 or 3 high-pass) | bits 12-13 filter setting
    | bits 14-15 stutter | bits 16-17 volume step | bit 18 reverb | bit 19 delay | bit 20 silent
    | bit 21 rest | bits 22-31 always 0.
*/
using StepWord = std::uint32_t;

namespace StepBits
{
    constexpr StepWord reverse = 1u << 0;
    constexpr StepWord pitchField = 0x1Fu << 1;
    constexpr StepWord panField = 0xFu << 6;
    constexpr StepWord filterKindField = 0x3u << 10;
    constexpr StepWord filterSettingField = 0x3u << 12;
    constexpr StepWord stutterField = 0x3u << 14;
    constexpr StepWord volumeField = 0x3u << 16;
    constexpr StepWord reverb = 1u << 18;
    constexpr StepWord delay = 1u << 19;
    constexpr StepWord silent = 1u << 20;
    constexpr StepWord rest = 1u << 21;

    /** The bits a step word may carry; saved text keeps only these. */
    constexpr StepWord used = 0x3FFFFFu;

    /** How writers produce a silent step and a rest. */
    constexpr StepWord silentStep = silent;
    constexpr StepWord restStep = rest;
}

/** A 9-bit set of step effects: the per-slice never and always masks, the effect switches and the
    effects a step word carries.
*/
using EffectMask = std::uint32_t;

namespace EffectBits
{
    constexpr EffectMask reverse = 1u << 0;
    constexpr EffectMask pitch = 1u << 1;
    constexpr EffectMask musical = 1u << 2;   // pitch limited to 5, 7 or 12 semitones
    constexpr EffectMask pan = 1u << 3;
    constexpr EffectMask filter = 1u << 4;
    constexpr EffectMask stutter = 1u << 5;
    constexpr EffectMask volume = 1u << 6;
    constexpr EffectMask reverb = 1u << 7;
    constexpr EffectMask delay = 1u << 8;

    constexpr int count = 9;
    constexpr EffectMask all = 0x1FFu;
}

/** The log's name of effect bit k (0..8), e.g. "reverse" or "musical". */
const char* effectName (int bit);

/** A mask as the log writes it: its members' names joined by "+", or "none". */
juce::String effectMaskText (EffectMask mask);

//==============================================================================
/** Packs a step word, limiting pitch to -12..12 and pan to -7..7. Filter kind, stutter and volume
    keep their low two bits; the filter setting (limited to 1..3) is stored only with a filter kind.
    Never sets the silent or rest bits.
*/
StepWord packStepWord (std::uint8_t reverse, int pitch, int pan, int filterKind, int filterSetting,
                       int stutter, int volume, std::uint8_t reverb, std::uint8_t delay) noexcept;

// Field readers; all real-time safe.
bool stepReverse (StepWord word) noexcept;
int stepPitch (StepWord word) noexcept;          // -16..15 as stored
int stepPan (StepWord word) noexcept;            // -8..7 as stored
int stepFilterKind (StepWord word) noexcept;     // 0..3
int stepFilterSetting (StepWord word) noexcept;  // 0..3 as stored
int stepStutter (StepWord word) noexcept;        // 0..3
int stepVolumeStep (StepWord word) noexcept;     // 0..3
bool stepReverb (StepWord word) noexcept;
bool stepDelay (StepWord word) noexcept;
bool isSilentStep (StepWord word) noexcept;
bool isRestStep (StepWord word) noexcept;

//==============================================================================
// How a reader turns the fields into sound; all real-time safe.

enum class StepFilterType
{
    none,
    lowPass,
    highPass
};

StepFilterType stepFilterType (StepWord word) noexcept;

/** The filter's cutoff for the word's kind and setting (a setting of 0 reads as 1), at most
    0.45 times the sample rate; 0 when the word has no filter.
*/
double stepFilterCutoffHz (StepWord word, double sampleRate) noexcept;

/** How many repeats a step plays: 1 without stutter, 2 for stutter 1, 4 for 2 or 3. */
int stepStutterRepeats (StepWord word) noexcept;

/** The volume step's gain factor: 1.0, 0.708, 0.5 or 0.355. */
float stepVolumeFactor (StepWord word) noexcept;

struct PanGains
{
    float left = 1.0f;
    float right = 1.0f;
};

/** Pan attenuates only the far side: the left channel for a pan to the right and vice versa. */
PanGains stepPanGains (StepWord word) noexcept;

/** A slice's volume edit in dB as a factor: exactly 1 at 0 dB, 0 at or below -100 dB. */
float sliceVolumeFactor (float decibels) noexcept;

/** A voice's gain: the slice's volume edit times the volume step, 0 for a silent step. */
float stepVoiceGain (StepWord word, float sliceVolumeDb) noexcept;

/** Send levels of the step (0 when off or silent). */
float stepReverbSend (StepWord word) noexcept;
float stepDelaySend (StepWord word) noexcept;

//==============================================================================
/** The effects a word carries as a mask ("musical" when its pitch is 5, 7 or 12 semitones either
    way; "volume" for a volume step or a silent word).
*/
EffectMask decodeStepEffects (StepWord word) noexcept;

/** The word without the fields of the never mask's effects; a silent word becomes 0 only when the
    mask holds volume, and the rest bit always stays.
*/
StepWord removeNeverEffects (StepWord word, EffectMask neverMask) noexcept;

namespace StepWordDetail
{
    /** Adds every effect of alwaysMask the word lacks, drawing from nextUniform in a fixed order. */
    template <typename UniformSource>
    StepWord applyAlways (StepWord word, EffectMask alwaysMask, double intensity, bool musical,
                          bool kick, UniformSource& nextUniform)
    {
        if (alwaysMask == 0)
            return word;

        // A silent word counts as an empty one, and a forced effect turns it into a sounding step.
        const StepWord in = isSilentStep (word) ? 0u : (word & ~StepBits::rest);

        auto pitch = stepPitch (in);
        auto pan = stepPan (in);
        auto filterKind = stepFilterKind (in);
        auto filterSetting = stepFilterSetting (in);
        auto stutter = stepStutter (in);
        auto volume = stepVolumeStep (in);

        if ((alwaysMask & (EffectBits::pitch | EffectBits::musical)) != 0)
        {
            const bool intervals = musical || (alwaysMask & EffectBits::musical) != 0;
            const auto magnitude = std::abs (pitch);
            const bool isInterval = magnitude == 5 || magnitude == 7 || magnitude == 12;

            if (pitch == 0 || (intervals && (magnitude > 12 || ! isInterval)))
            {
                static constexpr int intervalSemitones[] = { 5, 7, 12 };
                const double u = nextUniform();

                if (intervals)
                    pitch = intervalSemitones[juce::jmin ((int) (3.0 * u), 2)];
                else
                    pitch = juce::jmin ((int) (12.0 * u), 11) + 1;

                if (nextUniform() < 0.5)
                    pitch = -pitch;
            }
        }

        if ((alwaysMask & EffectBits::pan) != 0 && pan == 0)
        {
            const auto size = juce::jlimit (3, 7, (int) std::lround (4.0 * intensity + 3.0));
            const auto base = (size + 1) / 2;
            const auto spread = size - base;
            pan = base + juce::jmin ((int) (nextUniform() * (spread + 1)), spread);

            if (nextUniform() < 0.5)
                pan = -pan;
        }

        if ((alwaysMask & EffectBits::filter) != 0)
        {
            if (filterKind == 0)
            {
                const bool lowPass = nextUniform() < 0.6 || kick;
                filterKind = lowPass ? 1 : 2;
                filterSetting = juce::jmin ((int) (nextUniform() * (2.0 * intensity + 1.0)), 2) + 1;
            }
        }

        if ((alwaysMask & EffectBits::stutter) != 0 && stutter == 0)
            stutter = nextUniform() < 0.5 ? 1 : 2;

        if ((alwaysMask & EffectBits::volume) != 0 && volume == 0)
            volume = juce::jmin ((int) (3.0 * nextUniform()), 2) + 1;

        const bool reverse = (alwaysMask & EffectBits::reverse) != 0 || stepReverse (in);
        const bool reverb = (alwaysMask & EffectBits::reverb) != 0 || stepReverb (in);
        const bool delay = (alwaysMask & EffectBits::delay) != 0 || stepDelay (in);

        return packStepWord (reverse ? 1 : 0, pitch, pan, filterKind, filterSetting, stutter, volume,
                             reverb ? 1 : 0, delay ? 1 : 0);
    }
}

/** The word with every effect of the always mask that it lacks added at a random amount.

    nextUniform is called (with no arguments) for uniform doubles in [0, 1); the draws happen in a
    fixed order and only for effects that are added, so a source seeded per step gives the same
    word for the same seed. Intensity (at least 0.5 from the callers) widens pan and the filter
    setting; musical limits pitch to 5, 7 and 12 semitones; kick makes an added filter a low-pass.
    Real-time safe as long as nextUniform is: it allocates, locks and throws nothing itself.
*/
template <typename UniformSource>
StepWord applyAlwaysEffects (StepWord word, EffectMask alwaysMask, double intensity, bool musical,
                             bool kick, UniformSource&& nextUniform)
{
    return StepWordDetail::applyAlways (word, alwaysMask, intensity, musical, kick, nextUniform);
}
