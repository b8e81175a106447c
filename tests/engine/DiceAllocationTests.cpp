// The dice run on the audio thread (the automatic re-roll and the fill roll), so they must not
// touch the heap. This file replaces the global operator new for the whole test program, but it
// counts only while a test switches counting on around the call it watches; every other test
// allocates as usual.
#include "DiceFixtures.h"

#include "engine/FillRoll.h"
#include "engine/PatternRoll.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{
std::atomic<bool> countingAllocations { false };
std::atomic<int> allocationCount { 0 };

void* allocate (std::size_t size)
{
    if (countingAllocations.load (std::memory_order_relaxed))
        allocationCount.fetch_add (1, std::memory_order_relaxed);

    if (auto* memory = std::malloc (size != 0 ? size : 1))
        return memory;

    throw std::bad_alloc();
}

/** Counts the heap allocations made while the function runs. */
template <typename Function>
int allocationsDuring (Function&& function)
{
    allocationCount.store (0);
    countingAllocations.store (true);
    function();
    countingAllocations.store (false);
    return allocationCount.load();
}
} // namespace

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void operator delete (void* memory) noexcept { std::free (memory); }
void operator delete[] (void* memory) noexcept { std::free (memory); }
void operator delete (void* memory, std::size_t) noexcept { std::free (memory); }
void operator delete[] (void* memory, std::size_t) noexcept { std::free (memory); }

using namespace DiceFixtures;

TEST (DiceAllocation, CountingSeesAnAllocation)
{
    // Kept in a global so that the compiler can't leave the allocation out.
    static std::unique_ptr<int> kept;
    const auto count = allocationsDuring ([]
                                          { kept = std::make_unique<int> (3); });
    kept.reset();
    EXPECT_EQ (count, 1);
}

TEST (DiceAllocation, RollsAndFillsTouchNoHeap)
{
    const auto map = makeDrumMap (16); // 256 slices over 64 beats
    auto player = makePlayer (map->getNumSlices());
    player->setSliceMuted (5, true);
    player->setStepLocked (9, true);
    player->setAlwaysMask (12, EffectBits::pan | EffectBits::stutter);

    auto workspace = std::make_unique<DiceWorkspace>();
    const auto effects = allEffects();

    for (const auto chaos : { 0.0f, 0.3f, 0.5f, 0.8f, 1.0f })
    {
        SCOPED_TRACE (chaos);

        const auto count = allocationsDuring ([&]
                                              {
            for (std::uint32_t seed = 1; seed <= 8; ++seed)
            {
                rollPattern (*player, chaos, seed * 0x9E3779B1u, map, true, effects, *workspace);
                rollPattern (*player, chaos, seed, map, false, effects);
                rollFill (*player, 60.0, 64.0, 60.0, chaos, seed, map, effects, 5.0f, *workspace);
                rollFill (*player, 63.0, 1.0, 60.0, chaos, seed, map, effects, -2.0f, *workspace);
                rollFill (*player, 62.0, 64.0, 60.0, chaos, seed, map, effects, 1.0f);
            } });

        EXPECT_EQ (count, 0);
    }
}
