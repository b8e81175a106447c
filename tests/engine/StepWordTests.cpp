/*
 * Checks how the settings of one step are packed into the bits of a StepWord, read back as
 * numbers, gains and frequencies, and changed by effect masks. removeNeverEffects clears the
 * fields a mask names, and applyAlwaysEffects adds the ones that are missing, taking random draws
 * for their amounts. ScriptedDraws stands in for the random source, so the tests can fix both the
 * resulting word and the number of draws. The last test covers the conversions between an
 * EffectSet and a mask.
 */
#include "engine/EffectSet.h"
#include "engine/StepWord.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    /** A random source that replays a fixed list of draws and counts how many were taken. */
    struct ScriptedDraws
    {
        explicit ScriptedDraws (std::vector<double> values) : draws (std::move (values)) {}

        double operator()()
        {
            // Past the end of the list a draw gives 0.0 but still counts, so one draw too many
            // shows up in taken instead of reading outside the vector.
            const auto value = taken < draws.size() ? draws[taken] : 0.0;
            ++taken;
            return value;
        }

        std::vector<double> draws;
        size_t taken = 0;
    };

    // Packs a word with reverse, reverb and delay off, which leaves the fields that hold a number.
    StepWord plainPack (int pitch, int pan, int filterKind, int filterSetting, int stutter = 0, int volume = 0)
    {
        return packStepWord (0, pitch, pan, filterKind, filterSetting, stutter, volume, 0, 0);
    }
}

TEST (StepWord, PackingClampsEveryField)
{
    struct Case
    {
        const char* what;
        StepWord word;
        StepWord expected;
    };

    // From the lowest bit up: reverse 1 bit, pitch 5, pan 4, filter kind 2, filter setting 2,
    // stutter 2, volume 2, reverb 1, delay 1. Negative numbers are two's complement in their own
    // width: -12 in five bits is 32 - 12 = 20, or 0x14, and -7 in four bits is 16 - 7 = 9. Pitch,
    // pan and the filter setting are clamped, but filter kind, stutter and volume keep their low
    // two bits, so stutter 5 becomes 1 and volume 6 becomes 2.
    const Case cases[] = {
        { "pitch 13 stores 12", plainPack (13, 0, 0, 0), 12u << 1 },
        { "pitch -20 stores -12 (10100)", plainPack (-20, 0, 0, 0), 0x14u << 1 },
        { "pan -8 stores -7 (1001)", plainPack (0, -8, 0, 0), 0x9u << 6 },
        { "pan +9 stores +7", plainPack (0, 9, 0, 0), 0x7u << 6 },
        { "no filter kind: no setting", plainPack (0, 0, 0, 3), 0u },
        { "kind 4 is stored as 0: no setting", plainPack (0, 0, 4, 2), 0u },
        { "kind 1 setting 0 stores 1", plainPack (0, 0, 1, 0), (1u << 10) | (1u << 12) },
        { "kind 2 setting 7 stores 3", plainPack (0, 0, 2, 7), (2u << 10) | (3u << 12) },
        { "stutter and volume keep two bits", plainPack (0, 0, 0, 0, 5, 6), (1u << 14) | (2u << 16) },
        { "flags", packStepWord (1, 0, 0, 0, 0, 0, 0, 1, 1), 1u | (1u << 18) | (1u << 19) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (c.word, c.expected);
    }
}

TEST (StepWord, FieldsReadBackSigned)
{
    for (int pitch = -12; pitch <= 12; ++pitch)
        for (int pan = -7; pan <= 7; ++pan)
        {
            // The neighbouring fields hold fixed values, mostly not 0, so a sign bit spilling out
            // of pitch or pan would change one of them.
            const auto word = packStepWord (1, pitch, pan, 3, 2, 3, 3, 1, 0);
            ASSERT_EQ (stepPitch (word), pitch);
            ASSERT_EQ (stepPan (word), pan);
            ASSERT_EQ (stepFilterKind (word), 3);
            ASSERT_EQ (stepFilterSetting (word), 2);
            ASSERT_EQ (stepStutter (word), 3);
            ASSERT_EQ (stepVolumeStep (word), 3);
            ASSERT_TRUE (stepReverse (word) && stepReverb (word) && ! stepDelay (word));
            // A negative pitch or pan must not set bits above the fields either.
            ASSERT_EQ (word & ~StepBits::used, 0u);
            ASSERT_FALSE (isSilentStep (word) || isRestStep (word));
        }
}

TEST (StepWord, ReaderTurnsFieldsIntoSound)
{
    // A setting of 0 reads as 1, even for a word that didn't come from packing.
    const StepWord highPassNoSetting = 2u << 10;
    EXPECT_EQ (stepFilterType (highPassNoSetting), StepFilterType::highPass);
    EXPECT_DOUBLE_EQ (stepFilterCutoffHz (highPassNoSetting, 48000.0), 350.0);
    EXPECT_DOUBLE_EQ (stepFilterCutoffHz (plainPack (0, 0, 3, 3), 48000.0), 2200.0);
    EXPECT_DOUBLE_EQ (stepFilterCutoffHz (plainPack (0, 0, 1, 1), 48000.0), 2800.0);
    EXPECT_DOUBLE_EQ (stepFilterCutoffHz (plainPack (0, 0, 1, 3), 48000.0), 450.0);
    // The cutoff is limited to 0.45 of the sample rate: 0.45 x 4000 = 1800 instead of 2800.
    EXPECT_DOUBLE_EQ (stepFilterCutoffHz (plainPack (0, 0, 1, 1), 4000.0), 1800.0);
    // A word without a filter gives 0 Hz, which a caller has to treat as no filter.
    EXPECT_DOUBLE_EQ (stepFilterCutoffHz (0, 48000.0), 0.0);

    // The side panned to keeps full gain and the other falls along a cosine, with pan / 8 as the
    // share of a quarter turn. Pan 7 gives cos (78.75 degrees) = 0.195 and pan -4 gives cos (45
    // degrees) = 0.707, so even the widest pan leaves some sound on the far side.
    const auto right = stepPanGains (plainPack (0, 7, 0, 0));
    EXPECT_FLOAT_EQ (right.right, 1.0f);
    EXPECT_NEAR (right.left, 0.195f, 0.001f);
    const auto left = stepPanGains (plainPack (0, -4, 0, 0));
    EXPECT_FLOAT_EQ (left.left, 1.0f);
    EXPECT_NEAR (left.right, std::cos (0.5f * juce::MathConstants<float>::halfPi), 1.0e-6f);

    // The field holds the extra repeats, so a step plays one time more than its value.
    EXPECT_EQ (stepStutterRepeats (plainPack (0, 0, 0, 0, 0)), 1);
    EXPECT_EQ (stepStutterRepeats (plainPack (0, 0, 0, 0, 1)), 2);
    EXPECT_EQ (stepStutterRepeats (plainPack (0, 0, 0, 0, 3)), 4);

    EXPECT_FLOAT_EQ (stepVoiceGain (plainPack (0, 0, 0, 0, 0, 2), 0.0f), 0.5f);
    // The step's own gain is multiplied by the level in decibels: -6 dB is 10 ^ (-6 / 20), about
    // 0.501, so the result is about 0.178.
    EXPECT_FLOAT_EQ (stepVoiceGain (plainPack (0, 0, 0, 0, 0, 3), -6.0f), 0.355f * std::pow (10.0f, -0.3f));
    // -100 dB counts as exact silence; the plain formula would still give 0.00001.
    EXPECT_FLOAT_EQ (stepVoiceGain (0, -100.0f), 0.0f);
    // The silent step wins over the other bits: neither the voice nor its reverb send is heard.
    EXPECT_FLOAT_EQ (stepVoiceGain (StepBits::silentStep | StepBits::reverb, 0.0f), 0.0f);
    EXPECT_FLOAT_EQ (stepReverbSend (StepBits::silentStep | StepBits::reverb), 0.0f);
    EXPECT_FLOAT_EQ (stepReverbSend (StepBits::reverb), 0.55f);
    EXPECT_FLOAT_EQ (stepDelaySend (StepBits::delay), 0.5f);
}

TEST (StepWord, DecodeNamesTheCarriedEffects)
{
    struct Case
    {
        const char* what;
        StepWord word;
        EffectMask expected;
    };

    // Of these pitches 5, -7 and 12 are musical intervals and 3 isn't, whatever the direction. A
    // silent step counts as a volume effect. The last word uses pitch 5 because the full mask
    // includes the musical bit.
    const Case cases[] = {
        { "plain", 0, 0 },
        { "pitch -7 is musical", plainPack (-7, 0, 0, 0), EffectBits::pitch | EffectBits::musical },
        { "pitch 3", plainPack (3, 0, 0, 0), EffectBits::pitch },
        { "pitch 12", plainPack (12, 0, 0, 0), EffectBits::pitch | EffectBits::musical },
        { "silent", StepBits::silentStep, EffectBits::volume },
        { "rest carries nothing", StepBits::restStep, 0 },
        { "everything", packStepWord (1, 5, -2, 2, 1, 1, 1, 1, 1), EffectBits::all },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (decodeStepEffects (c.word), c.expected);
    }

    EXPECT_EQ (effectMaskText (0), "none");
    EXPECT_EQ (effectMaskText (EffectBits::reverse | EffectBits::musical | EffectBits::delay), "reverse+musical+delay");
}

TEST (StepWord, RemoveNeverEffectsClearsOnlyMaskedFields)
{
    // Each effect is present, with -5 as a musical pitch, and the rest bit is added to show that
    // removing effects leaves it alone.
    const auto full = packStepWord (1, -5, 3, 1, 2, 2, 1, 1, 1) | StepBits::rest;

    // Silence belongs to volume, so forbidding volume turns a silent step into a plain sounding
    // one.
    EXPECT_EQ (removeNeverEffects (StepBits::silentStep, EffectBits::volume), 0u);
    EXPECT_EQ (removeNeverEffects (StepBits::silentStep, EffectBits::pitch | EffectBits::pan), StepBits::silentStep);
    EXPECT_EQ (removeNeverEffects (full, 0), full);
    EXPECT_EQ (removeNeverEffects (full, EffectBits::all), StepBits::rest);
    EXPECT_EQ (removeNeverEffects (full, EffectBits::musical), full);

    for (int bit = 0; bit < EffectBits::count; ++bit)
    {
        SCOPED_TRACE (effectName (bit));
        const EffectMask mask = 1u << bit;
        const auto result = removeNeverEffects (full, mask);
        // Without a pitch there is no musical interval either; "musical" alone clears nothing.
        const auto cleared = mask == EffectBits::pitch ? (mask | EffectBits::musical)
                                                       : (mask == EffectBits::musical ? 0u : mask);
        const auto expected = EffectBits::all & ~cleared;
        // Limited to what the full word decodes to, so the check is about what was removed and not
        // about what was there at the start.
        EXPECT_EQ (decodeStepEffects (result), expected & decodeStepEffects (full));
        EXPECT_TRUE (isRestStep (result));
    }
}

TEST (StepWord, ApplyAlwaysEffectsDrawsOnlyWhatItAdds)
{
    // The word already stutters: stutter draws nothing and keeps 1.
    {
        ScriptedDraws draws ({ 0.9 });
        const auto word = plainPack (0, 0, 0, 0, 1);
        EXPECT_EQ (applyAlwaysEffects (word, EffectBits::stutter, 0.5, false, false, draws), word);
        EXPECT_EQ (draws.taken, 0u);
    }

    // A silent word becomes a sounding word carrying the forced effects; the rest bit is dropped.
    {
        // Stutter and volume each become 1 + floor (draw x 3): 0.6 gives 2 and 0.3 gives 1.
        // Reverse is a single bit and needs no draw.
        ScriptedDraws draws ({ 0.6, 0.3 });
        const auto result = applyAlwaysEffects (StepBits::silentStep | StepBits::rest | StepBits::delay,
                                                EffectBits::stutter | EffectBits::volume | EffectBits::reverse,
                                                0.5, false, false, draws);
        EXPECT_FALSE (isSilentStep (result));
        EXPECT_FALSE (isRestStep (result));
        // The delay bit of the silent word goes too, since only the forced effects are put on the
        // new sounding word.
        EXPECT_FALSE (stepDelay (result));
        EXPECT_TRUE (stepReverse (result));
        EXPECT_EQ (stepStutter (result), 2);
        EXPECT_EQ (stepVolumeStep (result), 1);
        EXPECT_EQ (draws.taken, 2u);
    }

    // With nothing to force, even a rest comes back unchanged.
    EXPECT_EQ (applyAlwaysEffects (StepBits::restStep, 0, 1.0, false, false, ScriptedDraws ({})), StepBits::restStep);
}

TEST (StepWord, ApplyAlwaysEffectsAmounts)
{
    struct Case
    {
        const char* what;
        StepWord word;
        EffectMask mask;
        // Sets the reach of pan and filter: pan draws from 3..5 at 0.5 and from 4..7 at 1.0.
        double intensity;
        // Makes a forced pitch an interval, so a pitch that isn't one is drawn again. The musical
        // bit in the mask asks for the same, and brings in a pitch even without the pitch bit.
        bool musical;
        // Makes a forced filter a low-pass. The draw for its kind is still taken, so the draws
        // after it keep their places.
        bool kick;
        std::vector<double> draws;
        StepWord expected;
        // Counted exactly, because an extra or missing draw would shift the amounts of the effects
        // that follow.
        size_t drawsTaken;
    };

    // Pitch and pan take a size first and a direction second, below half meaning down or left. For
    // any amount the size is 1 + floor (draw x 12), so 0.99 gives 12 and 0.0 gives 1; for
    // intervals a draw of 0.5 picks 7 and 0.99 picks 12. A filter draws its kind, then its
    // setting. In the last case the eight draws go two each to pitch, pan and filter and one each
    // to stutter and volume.
    const Case cases[] = {
        { "pitch any amount, up", 0, EffectBits::pitch, 0.5, false, false, { 0.99, 0.7 }, plainPack (12, 0, 0, 0), 2 },
        { "pitch any amount, down", 0, EffectBits::pitch, 0.5, false, false, { 0.0, 0.2 }, plainPack (-1, 0, 0, 0), 2 },
        { "pitch kept", plainPack (3, 0, 0, 0), EffectBits::pitch, 0.5, false, false, {}, plainPack (3, 0, 0, 0), 0 },
        { "musical flag redraws 3 as an interval", plainPack (3, 0, 0, 0), EffectBits::pitch, 0.5, true, false,
          { 0.5, 0.9 }, plainPack (7, 0, 0, 0), 2 },
        { "musical mask bit alone forces pitch", 0, EffectBits::musical, 0.5, false, false, { 0.99, 0.1 },
          plainPack (-12, 0, 0, 0), 2 },
        { "musical keeps -5", plainPack (-5, 0, 0, 0), EffectBits::musical, 0.5, false, false, {},
          plainPack (-5, 0, 0, 0), 0 },
        { "pan at intensity 0.5 is 3..5", 0, EffectBits::pan, 0.5, false, false, { 0.99, 0.1 },
          plainPack (0, -5, 0, 0), 2 },
        { "pan at intensity 1 is 4..7", 0, EffectBits::pan, 1.0, false, false, { 0.99, 0.9 },
          plainPack (0, 7, 0, 0), 2 },
        { "pan at intensity 1, low draw", 0, EffectBits::pan, 1.0, false, false, { 0.0, 0.9 },
          plainPack (0, 4, 0, 0), 2 },
        { "filter high-pass", 0, EffectBits::filter, 0.5, false, false, { 0.7, 0.99 },
          plainPack (0, 0, 2, 2), 2 },
        { "filter low-pass for a kick whatever the draw", 0, EffectBits::filter, 1.0, false, true, { 0.7, 0.99 },
          plainPack (0, 0, 1, 3), 2 },
        { "filter kept, setting read as 1", 3u << 10, EffectBits::filter, 0.5, false, false, {},
          plainPack (0, 0, 3, 1), 0 },
        { "volume", 0, EffectBits::volume, 0.5, false, false, { 0.99 }, plainPack (0, 0, 0, 0, 0, 3), 1 },
        { "order: pitch, pan, filter, stutter, volume", 0, EffectBits::all & ~EffectBits::musical, 0.5, false, false,
          { 0.1, 0.9, 0.0, 0.9, 0.1, 0.0, 0.2, 0.5 }, packStepWord (1, 2, 3, 1, 1, 1, 2, 1, 1), 8 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A fresh source for each case, so that taken starts at 0.
        ScriptedDraws draws (c.draws);
        EXPECT_EQ (applyAlwaysEffects (c.word, c.mask, c.intensity, c.musical, c.kick, draws), c.expected);
        EXPECT_EQ (draws.taken, c.drawsTaken);
    }
}

TEST (EffectSet, MaskConversionsAndNeverMask)
{
    EffectSet set;
    // damped is set as well but has no bit in the mask, so it must neither show up in the
    // conversion nor be cleared by masking.
    set.reverse = set.pitch = set.pan = set.delay = set.damped = 1;

    EXPECT_EQ (effectSetToMask (set), EffectBits::reverse | EffectBits::pitch | EffectBits::pan | EffectBits::delay);

    // Volume isn't in the set, so naming it here changes nothing.
    const auto masked = maskSliceEffects (set, EffectBits::pitch | EffectBits::delay | EffectBits::volume);
    EXPECT_EQ (effectSetToMask (masked), EffectBits::reverse | EffectBits::pan);
    EXPECT_EQ (masked.damped, 1);

    // Tries each mask value from 0 to the full one; converting to a set and back must lose
    // nothing.
    for (EffectMask mask = 0; mask <= EffectBits::all; ++mask)
    {
        const auto fromMask = effectSetFromMask (mask);
        ASSERT_EQ (effectSetToMask (fromMask), mask);
        ASSERT_EQ (fromMask.damped, 0);
    }
}
