#include "engine/XorShiftRandom.h"

#include <algorithm>
#include <array>

XorShiftRandom::XorShiftRandom (std::uint32_t initialState) noexcept
    : state (initialState != 0 ? initialState : zeroSeedStandIn)
{
}

int XorShiftRandom::nextIntBelow (int n) noexcept
{
    const auto u = nextUniform();
    return n < 1 ? 0 : std::min ((int) (u * n), n - 1);
}

float XorShiftRandom::nextNoise() noexcept
{
    return (float) ((double) (next() & lowBits24) * noiseScale - 1.0);
}

namespace
{
constexpr std::uint32_t step (std::uint32_t x) noexcept
{
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}

/** The xorshift step is linear over the bits, so laneLength steps at once are a 32 x 32 bit
    matrix; column b is where laneLength steps take the state with only bit b set.
*/
constexpr std::array<std::uint32_t, 32> makeLaneJump() noexcept
{
    std::array<std::uint32_t, 32> columns {};

    for (int bit = 0; bit < 32; ++bit)
    {
        auto x = 1u << bit;

        for (int k = 0; k < XorShiftRandom::laneLength; ++k)
            x = step (x);

        columns[(size_t) bit] = x;
    }

    return columns;
}

constexpr auto laneJump = makeLaneJump();

std::uint32_t jumpOneLane (std::uint32_t x) noexcept
{
    std::uint32_t result = 0;

    for (int bit = 0; bit < 32; ++bit)
        result ^= laneJump[(size_t) bit] & (0u - ((x >> bit) & 1u));

    return result;
}
} // namespace

namespace
{
/** Rows from..to of the first Lanes lanes; the lanes stay in registers and their steps, which
    don't depend on each other, overlap.
*/
template <int Lanes>
void fillRows (std::uint32_t (&lanes)[4], float* destination, int from, int to) noexcept
{
    constexpr float uniformScaleFloat = 1.0f / 16777216.0f; // 2^-24: exact for 24-bit values
    std::uint32_t x[Lanes];

    for (int j = 0; j < Lanes; ++j)
        x[j] = lanes[j];

    for (int t = from; t < to; ++t)
    {
        for (int j = 0; j < Lanes; ++j)
        {
            x[j] = step (x[j]);
            destination[j * XorShiftRandom::laneLength + t] = (float) (x[j] & 0xFFFFFFu) * uniformScaleFloat;
        }
    }

    for (int j = 0; j < Lanes; ++j)
        lanes[j] = x[j];
}
} // namespace

void XorShiftRandom::fillUniforms (float* destination, int count) noexcept
{
    constexpr int maxLanes = 4;

    while (count > 0)
    {
        const auto block = std::min (count, maxLanes * laneLength);
        const auto usedLanes = (block + laneLength - 1) / laneLength;
        const auto lastLaneLength = block - (usedLanes - 1) * laneLength;

        std::uint32_t lanes[maxLanes] { state, 0, 0, 0 };

        for (int j = 1; j < usedLanes; ++j)
            lanes[j] = jumpOneLane (lanes[j - 1]);

        // All used lanes run while the last one has rows; the others then finish theirs.
        switch (usedLanes)
        {
            case 4:
                fillRows<4> (lanes, destination, 0, lastLaneLength);
                fillRows<3> (lanes, destination, lastLaneLength, laneLength);
                break;
            case 3:
                fillRows<3> (lanes, destination, 0, lastLaneLength);
                fillRows<2> (lanes, destination, lastLaneLength, laneLength);
                break;
            case 2:
                fillRows<2> (lanes, destination, 0, lastLaneLength);
                fillRows<1> (lanes, destination, lastLaneLength, laneLength);
                break;
            default:
                fillRows<1> (lanes, destination, 0, lastLaneLength);
                break;
        }

        // The last value drawn is the state after the whole block.
        state = lanes[usedLanes - 1];
        destination += block;
        count -= block;
    }
}

//==============================================================================
namespace DiceGenerators
{
XorShiftRandom order (std::uint32_t seed) noexcept
{
    return XorShiftRandom (seed != 0 ? seed : XorShiftRandom::zeroSeedStandIn);
}

XorShiftRandom palette (std::uint32_t seed) noexcept { return XorShiftRandom ((seed ^ 0x2545F490u) | 1u); }
XorShiftRandom effects (std::uint32_t seed) noexcept { return XorShiftRandom ((seed ^ 0x5BD1E994u) | 1u); }

XorShiftRandom always (std::uint32_t seed, int step) noexcept
{
    // Unsigned arithmetic wraps modulo 2^32, as the derivation wants.
    const auto spread = ((std::uint32_t) step + 1u) * 0x9E3779B1u;
    return XorShiftRandom ((spread ^ seed) | 1u);
}

XorShiftRandom phrase (std::uint32_t seed) noexcept { return XorShiftRandom ((seed ^ 0x1B873592u) | 1u); }
XorShiftRandom fill (std::uint32_t seed) noexcept { return XorShiftRandom ((seed ^ 0x68E31DA4u) | 1u); }
} // namespace DiceGenerators
