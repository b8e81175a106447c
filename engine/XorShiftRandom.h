#pragma once

#include <cstdint>

/** The dice's random source: a 32-bit xorshift (13, 17, 5) whose values keep 24 bits.

    Rolls are deterministic: every generator of a roll is derived from the roll's seed (see
    DiceGenerators), so the same seed and inputs give the same pattern on any thread. All
    operations are real-time safe.
*/
class XorShiftRandom
{
public:
    /** A zero state would stay zero for ever, so it is replaced by the order generator's stand-in. */
    explicit XorShiftRandom (std::uint32_t initialState) noexcept;

    /** One xorshift step; returns the new state. */
    std::uint32_t next() noexcept
    {
        auto x = state;
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        state = x;
        return x;
    }

    /** A uniform double in [0, 1) from the low 24 bits of the next state. */
    double nextUniform() noexcept { return (double) (next() & lowBits24) * uniformScale; }

    /** An integer in 0..n-1 (one draw): min (trunc (uniform * n), n - 1); 0 when n < 1. */
    int nextIntBelow (int n) noexcept;

    /** A float in [-1, 1) from the low 24 bits of the next state, for the starter synthesiser. */
    float nextNoise() noexcept;

    /** Stores the next count uniforms, exactly the values count calls of nextUniform would give
        (a float holds their 24 bits exactly), and leaves the generator where those calls would.
        Long runs are worked out in four interleaved lanes, each started by a jump ahead over the
        lanes before it, which is several times faster than one dependent chain of steps.
    */
    void fillUniforms (float* destination, int count) noexcept;

    /** Lets the generator stand wherever a source of uniform doubles is asked for. */
    double operator()() noexcept { return nextUniform(); }

    std::uint32_t getState() const noexcept { return state; }

    static constexpr std::uint32_t zeroSeedStandIn = 0x9E3779B9u;

    /** The length of one lane of fillUniforms: a quarter of the largest effects pass of a roll
        (256 steps of 17 draws), so that such a pass runs in one set of four lanes.
    */
    static constexpr int laneLength = 1088;

private:
    static constexpr std::uint32_t lowBits24 = 0xFFFFFFu;
    static constexpr double uniformScale = 1.0 / 16777216.0; // 2^-24
    static constexpr double noiseScale = 1.0 / 8388608.0;    // 2^-23

    std::uint32_t state;
};

/** The separate generators of one roll, each derived from the roll's 32-bit seed. */
namespace DiceGenerators
{
XorShiftRandom order (std::uint32_t seed) noexcept;
XorShiftRandom palette (std::uint32_t seed) noexcept;
XorShiftRandom effects (std::uint32_t seed) noexcept;

/** Step i's own generator for the effects its slice always carries. */
XorShiftRandom always (std::uint32_t seed, int step) noexcept;

XorShiftRandom phrase (std::uint32_t seed) noexcept;
XorShiftRandom fill (std::uint32_t seed) noexcept;
} // namespace DiceGenerators
