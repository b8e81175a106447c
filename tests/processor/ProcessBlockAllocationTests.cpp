// Counts heap allocations made by the audio thread: this file replaces the global allocation
// functions for the whole test program, counting only on a thread that has switched counting on
// (the calls of processBlock below). Outside sanitizer builds malloc itself is counted too, since
// the toolkit's buffers allocate with it.

#include "AudioPathFixtures.h"

#include <cstdlib>
#include <new>

namespace
{
// Shared by all threads, hence atomic. Relaxed order is enough, because it is a plain tally that
// no other data depends on.
std::atomic<long> allocationCount { 0 };
// One flag per thread, so allocations made elsewhere while a block runs are not put down to the
// audio path.
thread_local bool countingAllocations = false;

// Called from inside the allocation functions, so it must not allocate: that would call it again
// without end.
void noteAllocation() noexcept
{
    if (countingAllocations)
        allocationCount.fetch_add (1, std::memory_order_relaxed);
}

void* allocateOrThrow (std::size_t size)
{
    noteAllocation();

    // operator new must return a real pointer even for size 0, where malloc may return null, so
    // one byte is asked for. Where malloc is replaced as well, one new is counted twice; the tests
    // therefore compare the count with zero and not with an exact number.
    if (auto* p = std::malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    noteAllocation();
    void* p = nullptr;

    // posix_memalign() wants an alignment of at least a pointer's size, so 4 is raised to 8 on a
    // 64-bit system. It reports failure by its return value and not through p.
    if (posix_memalign (&p, std::max (sizeof (void*), static_cast<std::size_t> (alignment)), size == 0 ? 1 : size) != 0)
        throw std::bad_alloc();

    return p;
}
} // namespace

void* operator new (std::size_t size) { return allocateOrThrow (size); }
void* operator new[] (std::size_t size) { return allocateOrThrow (size); }
void* operator new (std::size_t size, std::align_val_t alignment) { return allocateAligned (size, alignment); }
void* operator new[] (std::size_t size, std::align_val_t alignment) { return allocateAligned (size, alignment); }

// This form must answer a failure with null and not throw, so it can't go through
// allocateOrThrow().
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    noteAllocation();
    return std::malloc (size == 0 ? 1 : size);
}

void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    noteAllocation();
    return std::malloc (size == 0 ? 1 : size);
}

// Memory from malloc and from posix_memalign() is both released with free(), so all the delete
// forms can share it. Releases are not counted.
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { std::free (p); }

#if ! defined(__SANITIZE_ADDRESS__) && ! defined(__SANITIZE_THREAD__) && defined(__GLIBC__)
// The C library's own entry points do the work here. Calling std::malloc from the replacement
// would call the replacement again. Sanitizer builds bring their own malloc, so this block stays
// out of them.
extern "C"
{
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void __libc_free (void*);

    void* malloc (std::size_t size)
    {
        noteAllocation();
        return __libc_malloc (size);
    }

    void* calloc (std::size_t count, std::size_t size)
    {
        noteAllocation();
        return __libc_calloc (count, size);
    }

    void* realloc (void* p, std::size_t size)
    {
        noteAllocation();
        return __libc_realloc (p, size);
    }

    void free (void* p) { __libc_free (p); }
}
#endif

namespace
{
using ProcessBlockAllocationTest = ProcessorTest;

// Runs processBlock with allocations counted on this thread only.
long countedProcess (HostRunner& host, juce::AudioBuffer<float>& block)
{
    // The flag is up for the host's call alone, so the caller's own work on the buffers stays out
    // of the count.
    const auto before = allocationCount.load();
    countingAllocations = true;
    host.process (block);
    countingAllocations = false;
    return allocationCount.load() - before;
}

// Guards the test below: if the replacements weren't in effect, its count would be zero whatever
// the audio thread did.
TEST_F (ProcessBlockAllocationTest, TheCounterSeesAnAllocation)
{
    const auto before = allocationCount.load();
    countingAllocations = true;
    auto buffer = std::make_unique<juce::AudioBuffer<float>> (2, 4096);
    countingAllocations = false;
    EXPECT_GT (allocationCount.load() - before, 0);
}

TEST_F (ProcessBlockAllocationTest, TheAudioThreadNeverAllocatesOncePrepared)
{
    // The sizes run from a single sample to the 4,096 that were prepared, in an uneven order, so
    // that block edges fall at many places in the pattern.
    const int blockSizes[] = { 128, 1, 4096, 37, 512, 2, 1000, 64, 3333, 256 };

    for (const double sampleRate : { 44100.0, 48000.0, 192000.0 })
    {
        SCOPED_TRACE (sampleRate);
        QuorblixProcessor processor;
        setUpBusyPattern (processor);
        HostRunner host (processor, sampleRate, 4096);
        host.head.playing = true;
        host.head.tempo = 240.0; // a pass a second

        const int generation = processor.getMainPlayer().getRollGeneration();
        juce::AudioBuffer<float> block (2, 4096);
        long allocations = 0;
        bool sawFill = false;
        const int total = static_cast<int> (sampleRate * 6.0);

        for (int done = 0, k = 0; done < total; ++k)
        {
            const int n = blockSizes[k % std::size (blockSizes)];
            // The last argument keeps the memory already held, and no size here exceeds the 4,096
            // samples it began with.
            block.setSize (2, n, false, false, true);

            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < n; ++i)
                    block.setSample (channel, i, rampInput (channel, done + i));

            // What the message thread does between blocks: bypass (the first one too), THRU,
            // Preview with the host stopped, a song jump, MIX moving, a not-a-number block.
            const double second = done / sampleRate;
            processor.setParameterValue (ParameterIds::bypass, second > 1.0 && second < 1.5 ? 1.0f : 0.0f);
            processor.setThruOn (second > 2.0 && second < 2.3);
            host.head.playing = ! (second > 3.0 && second < 3.5);
            processor.setPreviewOn (second > 3.0 && second < 3.4);
            processor.setParameterValue (ParameterIds::mix, second > 4.0 ? 30.0f : 50.0f);

            // One round of ten sizes is 9,429 samples, so block 200 starts at sample 188,580:
            // about 3.9 s in at 48 kHz, with the host playing again.
            if (k == 200)
                host.head.ppq += 2.7;

            if (k == 300)
                block.setSample (0, 0, std::numeric_limits<float>::infinity());

            // The first half second runs uncounted, which leaves room for what happens once at the
            // start.
            if (done > sampleRate * 0.5)
                allocations += countedProcess (host, block);
            else
                host.process (block);

            sawFill = sawFill || processor.getMainPlayer().isInFill();
            done += n;
        }

        EXPECT_EQ (allocations, 0);
        // A count of zero means little if the pattern stood still. These two checks show that
        // re-rolls and a fill took place during the run.
        EXPECT_GT (processor.getMainPlayer().getRollGeneration(), generation + 3);
        EXPECT_TRUE (sawFill);
    }
}
} // namespace
