#pragma once

/** The two-pole filters of the voices and of the send delay's tone filters: the low-pass and
    high-pass of the Audio EQ Cookbook, run in transposed direct form II.
*/

/** b0, b1, b2, a1, a2, already divided by a0; the default passes the signal unchanged. */
struct BiquadCoefficients
{
    float b0 = 1.0f;
    float b1 = 0.0f;
    float b2 = 0.0f;
    float a1 = 0.0f;
    float a2 = 0.0f;
};

/** One channel's state of a running biquad. */
struct BiquadState
{
    float z1 = 0.0f;
    float z2 = 0.0f;
};

/** A cookbook low-pass or high-pass at frequency (Hz) with quality q, computed in double.
    Real-time: no allocation.
*/
BiquadCoefficients designBiquad (bool highPass, double frequency, double q, double sampleRate) noexcept;

/** One sample through a biquad. Real-time. */
inline float runBiquad (const BiquadCoefficients& c, BiquadState& state, float x) noexcept
{
    const float y = c.b0 * x + state.z1;
    state.z1 = c.b1 * x - c.a1 * y + state.z2;
    state.z2 = c.b2 * x - c.a2 * y;
    return y;
}

/** The cut-off (Hz) of a step's filter: kind 1 is the low-pass (2800, 1100, 450 Hz for settings
    1, 2, 3), kinds 2 and 3 the high-pass (350, 900, 2200 Hz); a setting of 0 reads as 1. Limited to
    0.45 x the sample rate. 0 for kind 0 (no filter).
*/
double voiceFilterFrequency (int kind, int setting, double sampleRate) noexcept;

/** The biquad of a step's filter (kind and setting as above, Q 0.9); kind 0 passes unchanged.
    Real-time: no allocation.
*/
BiquadCoefficients designVoiceFilter (int kind, int setting, double sampleRate) noexcept;
