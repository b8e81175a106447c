/*
 * Packs a step's effects into one word, reads them back and turns them into playback values such
 * as cutoffs, gains and send levels. The playback functions go through the field readers, so the
 * bit layout stays in the shifts here and the masks of StepBits, which have to agree. A silent
 * word overrides its own volume and sends. The mask functions translate between step words and
 * effect sets, whose bits are numbered differently from the word's. Nothing here keeps state.
 */
#include "engine/StepWord.h"

namespace
{
    constexpr int pitchShift = 1;
    constexpr int panShift = 6;
    constexpr int filterKindShift = 10;
    constexpr int filterSettingShift = 12;
    constexpr int stutterShift = 14;
    constexpr int volumeShift = 16;

    constexpr int maxPitchSemitones = 12;
    constexpr int maxPanSteps = 7;

    /** Reads a two's complement field of the given width. */
    int signedField (StepWord word, int shift, int bits) noexcept
    {
        // Pitch -5 in five bits is stored as 27; its sign bit (16) is set, so 27 - 32 gives -5
        // back.
        const auto mask = (1u << bits) - 1u;
        const auto raw = (int) ((word >> shift) & mask);
        const auto signBit = 1 << (bits - 1);
        return (raw & signBit) != 0 ? raw - (1 << bits) : raw;
    }

    int unsignedField (StepWord word, int shift) noexcept
    {
        return (int) ((word >> shift) & 0x3u);
    }

    // Indexed by effect bit number, so the order must follow EffectBits.
    constexpr const char* effectNames[EffectBits::count] = {
        "reverse", "pitch", "musical", "pan", "filter", "stutter", "volume", "reverb", "delay"
    };
}

const char* effectName (int bit)
{
    return juce::isPositiveAndBelow (bit, EffectBits::count) ? effectNames[bit] : "";
}

juce::String effectMaskText (EffectMask mask)
{
    juce::StringArray members;

    // Bits above the nine effects are ignored, so a mask holding only such bits reads "none". Mask
    // 3 gives "reverse+pitch".
    for (int bit = 0; bit < EffectBits::count; ++bit)
        if ((mask & (1u << bit)) != 0)
            members.add (effectNames[bit]);

    return members.isEmpty() ? juce::String ("none") : members.joinIntoString ("+");
}

//==============================================================================
StepWord packStepWord (std::uint8_t reverse, int pitch, int pan, int filterKind, int filterSetting,
                       int stutter, int volume, std::uint8_t reverb, std::uint8_t delay) noexcept
{
    // Limiting has to come before masking: a pitch of 17 would otherwise fit the five bits and
    // read back as -15.
    const auto storedPitch = juce::jlimit (-maxPitchSemitones, maxPitchSemitones, pitch);
    const auto storedPan = juce::jlimit (-maxPanSteps, maxPanSteps, pan);
    // Kind wraps instead of being limited, so 4 becomes 0, which is no filter, and the setting is
    // dropped with it.
    const auto storedKind = (StepWord) filterKind & 0x3u;

    // A setting without a filter would read back as a filter that isn't there.
    const auto storedSetting = storedKind != 0 ? (StepWord) juce::jlimit (1, 3, filterSetting) : 0u;

    StepWord word = 0;
    word |= reverse != 0 ? StepBits::reverse : 0u;
    // The mask cuts off the upper one bits of a negative number, which would otherwise overwrite
    // all the fields above.
    word |= ((StepWord) storedPitch & 0x1Fu) << pitchShift;
    word |= ((StepWord) storedPan & 0xFu) << panShift;
    word |= storedKind << filterKindShift;
    word |= storedSetting << filterSettingShift;
    word |= ((StepWord) stutter & 0x3u) << stutterShift;
    word |= ((StepWord) volume & 0x3u) << volumeShift;
    word |= reverb != 0 ? StepBits::reverb : 0u;
    word |= delay != 0 ? StepBits::delay : 0u;
    return word;
}

bool stepReverse (StepWord word) noexcept { return (word & StepBits::reverse) != 0; }
int stepPitch (StepWord word) noexcept { return signedField (word, pitchShift, 5); }
int stepPan (StepWord word) noexcept { return signedField (word, panShift, 4); }
int stepFilterKind (StepWord word) noexcept { return unsignedField (word, filterKindShift); }
int stepFilterSetting (StepWord word) noexcept { return unsignedField (word, filterSettingShift); }
int stepStutter (StepWord word) noexcept { return unsignedField (word, stutterShift); }
int stepVolumeStep (StepWord word) noexcept { return unsignedField (word, volumeShift); }
bool stepReverb (StepWord word) noexcept { return (word & StepBits::reverb) != 0; }
bool stepDelay (StepWord word) noexcept { return (word & StepBits::delay) != 0; }
bool isSilentStep (StepWord word) noexcept { return (word & StepBits::silent) != 0; }
bool isRestStep (StepWord word) noexcept { return (word & StepBits::rest) != 0; }

//==============================================================================
StepFilterType stepFilterType (StepWord word) noexcept
{
    switch (stepFilterKind (word))
    {
        case 0:  return StepFilterType::none;
        case 1:  return StepFilterType::lowPass;
        default: return StepFilterType::highPass;
    }
}

double stepFilterCutoffHz (StepWord word, double sampleRate) noexcept
{
    static constexpr double lowPassCutoffsHz[] = { 2800.0, 1100.0, 450.0 };
    static constexpr double highPassCutoffsHz[] = { 350.0, 900.0, 2200.0 };
    constexpr double maxCutoffOfRate = 0.45;

    const auto type = stepFilterType (word);

    // Leaves before the table lookup, since a word without a filter has no cutoff to pick.
    if (type == StepFilterType::none)
        return 0.0;

    // Turns settings 1..3 into indices 0..2, with a stored 0 sharing index 0. Higher settings
    // filter more strongly either way: setting 3 gives 450 Hz for a low-pass and 2200 Hz for a
    // high-pass.
    const auto index = juce::jmax (1, stepFilterSetting (word)) - 1;
    const auto cutoff = type == StepFilterType::lowPass ? lowPassCutoffsHz[index] : highPassCutoffsHz[index];
    // Keeps the cutoff below half the sample rate: at 4000 Hz, a 2800 Hz low-pass comes down to
    // 1800 Hz.
    return juce::jmin (cutoff, maxCutoffOfRate * sampleRate);
}

int stepStutterRepeats (StepWord word) noexcept
{
    switch (stepStutter (word))
    {
        case 0:  return 1;
        case 1:  return 2;
        default: return 4;
    }
}

float stepVolumeFactor (StepWord word) noexcept
{
    static constexpr float volumeStepFactors[] = { 1.0f, 0.708f, 0.5f, 0.355f };
    // The two-bit field can only give 0..3, so the index always lies inside the table.
    return volumeStepFactors[stepVolumeStep (word)];
}

PanGains stepPanGains (StepWord word) noexcept
{
    constexpr float panStepsPerSide = 8.0f;
    // Divides by 8 although packing stops at 7, so a fully panned packed step still leaves the far
    // side at about 0.195. Only a stored -8 reaches -1.
    const auto p = juce::jlimit (-1.0f, 1.0f, (float) stepPan (word) / panStepsPerSide);
    const auto halfPi = juce::MathConstants<float>::halfPi;

    PanGains gains;
    // The near side stays at exactly 1, and a centred step leaves both channels untouched.
    gains.left = p > 0.0f ? std::cos (p * halfPi) : 1.0f;
    gains.right = p < 0.0f ? std::cos (-p * halfPi) : 1.0f;
    return gains;
}

float sliceVolumeFactor (float decibels) noexcept
{
    constexpr float silenceDb = -100.0f;

    // Returns early so that an unedited slice is passed at exactly unity, without relying on pow.
    if (decibels == 0.0f)
        return 1.0f;

    // -20 dB gives 0.1; from -100 dB down the result is a true zero instead of a tiny gain.
    return decibels > silenceDb ? std::pow (10.0f, decibels / 20.0f) : 0.0f;
}

float stepVoiceGain (StepWord word, float sliceVolumeDb) noexcept
{
    if (isSilentStep (word))
        return 0.0f;

    return sliceVolumeFactor (sliceVolumeDb) * stepVolumeFactor (word);
}

float stepReverbSend (StepWord word) noexcept
{
    constexpr float reverbSendLevel = 0.55f;
    // The reverb bit can be set in a silent word, so silence is checked as well.
    return stepReverb (word) && ! isSilentStep (word) ? reverbSendLevel : 0.0f;
}

float stepDelaySend (StepWord word) noexcept
{
    constexpr float delaySendLevel = 0.5f;
    return stepDelay (word) && ! isSilentStep (word) ? delaySendLevel : 0.0f;
}

//==============================================================================
EffectMask decodeStepEffects (StepWord word) noexcept
{
    const auto pitch = stepPitch (word);
    const auto magnitude = std::abs (pitch);

    EffectMask mask = 0;

    if (stepReverse (word))                                  mask |= EffectBits::reverse;
    if (pitch != 0)                                          mask |= EffectBits::pitch;
    // Set in addition to the pitch bit, not in its place: a pitch of -7 yields both.
    if (magnitude == 5 || magnitude == 7 || magnitude == 12) mask |= EffectBits::musical;
    if (stepPan (word) != 0)                                 mask |= EffectBits::pan;
    if (stepFilterKind (word) != 0)                          mask |= EffectBits::filter;
    if (stepStutter (word) != 0)                             mask |= EffectBits::stutter;
    // Silence counts as a volume effect, in line with removeNeverEffects, where volume is the one
    // effect that can clear a silent word.
    if (stepVolumeStep (word) != 0 || isSilentStep (word))   mask |= EffectBits::volume;
    if (stepReverb (word))                                   mask |= EffectBits::reverb;
    if (stepDelay (word))                                    mask |= EffectBits::delay;

    return mask;
}

StepWord removeNeverEffects (StepWord word, EffectMask neverMask) noexcept
{
    if (neverMask == 0 || word == 0)
        return word;

    // A silent word is handled as a whole: it is either replaced by a plain step or returned as it
    // is, with its other fields left alone.
    if (isSilentStep (word))
        return (neverMask & EffectBits::volume) != 0 ? 0u : word;

    // Pairs an effect's bit in the mask with the bits it occupies in the word, as the two
    // numberings differ.
    struct MaskedField
    {
        EffectMask effect;
        StepWord bits;
    };

    // "musical" only narrows pitch, so on its own it clears nothing.
    static constexpr MaskedField fields[] = {
        { EffectBits::reverse, StepBits::reverse },
        { EffectBits::pitch, StepBits::pitchField },
        { EffectBits::pan, StepBits::panField },
        { EffectBits::filter, StepBits::filterKindField | StepBits::filterSettingField },
        { EffectBits::stutter, StepBits::stutterField },
        { EffectBits::volume, StepBits::volumeField },
        { EffectBits::reverb, StepBits::reverb },
        { EffectBits::delay, StepBits::delay },
    };

    // Filter kind and setting go together, so no setting is left behind without a filter. Bits
    // outside the table, such as rest, pass through. Example: reverse with pitch 5 is word 11; a
    // never mask of reverse leaves 10.
    for (const auto& field : fields)
        if ((neverMask & field.effect) != 0)
            word &= ~field.bits;

    return word;
}
