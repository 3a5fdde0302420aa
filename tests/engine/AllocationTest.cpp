/*
 * Forwards the C allocation functions and the global operator new and delete to glibc, counting
 * allocations while a counting scope is open on the calling thread. A test zeroes the counter,
 * opens the scope around the code it measures and reads the count afterwards. The first test shows
 * that the hooks are reached, and the second relies on that when it runs the plug-in on random
 * settings, block sizes and host positions.
 */
#include "PluginProcessor.h"
#include "TestPlayHead.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

// Every heap allocation of this binary passes through here. JUCE's own buffers use malloc directly, so the
// C allocation functions are counted as well as operator new.
namespace
{
thread_local bool counting = false;
thread_local long allocations = 0;

// Runs inside malloc, so it must not allocate itself: that would call back into malloc without
// end.
void noteAllocation()
{
    if (counting)
        ++allocations;
}

// Scopes must not be nested: the flag is a plain bool, so the end of an inner scope stops the
// counting of the outer one. The counter itself is left alone, and a test has to zero it.
struct CountAllocationsHere
{
    CountAllocationsHere()  { counting = true; }
    ~CountAllocationsHere() { counting = false; }
};
}

extern "C"
{
// glibc's own entry points. The replacements below have to call these, since a call to malloc
// there would reach the replacement again.
void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);
void* __libc_memalign (size_t, size_t);
void __libc_free (void*);

void* malloc (size_t size)                     { noteAllocation(); return __libc_malloc (size); }
void* calloc (size_t count, size_t size)       { noteAllocation(); return __libc_calloc (count, size); }
void* realloc (void* p, size_t size)           { noteAllocation(); return __libc_realloc (p, size); }
void* memalign (size_t alignment, size_t size) { noteAllocation(); return __libc_memalign (alignment, size); }
void* aligned_alloc (size_t alignment, size_t size) { noteAllocation(); return __libc_memalign (alignment, size); }
int posix_memalign (void** p, size_t alignment, size_t size)
{
    noteAllocation();
    *p = __libc_memalign (alignment, size);
    return *p != nullptr ? 0 : ENOMEM;
}
void free (void* p) { __libc_free (p); }
}

// Counted through malloc, so noteAllocation is not called here. A size of 0 becomes 1 because
// malloc (0) may return null, which operator new must not.
void* operator new (std::size_t size)
{
    if (void* p = malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* operator new[] (std::size_t size) { return operator new (size); }

void* operator new (std::size_t size, std::align_val_t alignment)
{
    if (void* p = memalign ((size_t) alignment, size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* operator new[] (std::size_t size, std::align_val_t alignment) { return operator new (size, alignment); }
void operator delete (void* p) noexcept { free (p); }
void operator delete[] (void* p) noexcept { free (p); }
void operator delete (void* p, std::size_t) noexcept { free (p); }
void operator delete[] (void* p, std::size_t) noexcept { free (p); }
void operator delete (void* p, std::align_val_t) noexcept { free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { free (p); }

// The buffer allocates through malloc and the int through operator new, hence at least 2. If the
// hooks were not reached, the next test would pass without proving anything.
TEST (Alloc, CountingSeesAllocations)
{
    CountAllocationsHere scope;
    allocations = 0;
    juce::AudioBuffer<float> buffer (2, 64);
    std::unique_ptr<int> number (new int (3));
    EXPECT_GE (allocations, 2);
}

TEST (Alloc, ProcessBlockAndResetNeverAllocate)
{
    using Set = juce::AudioChannelSet;
    juce::Random random (7);

    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        for (const auto& layout : { Set::stereo(), Set::mono() })
        {
            YWTindrelProcessor processor;
            juce::AudioProcessor::BusesLayout buses;
            buses.inputBuses.add (layout);
            buses.outputBuses.add (layout);
            ASSERT_TRUE (processor.setBusesLayout (buses));

            TestPlayHead playHead;
            processor.setPlayHead (&playHead);
            processor.setRateAndBufferSizeDetails (rate, 512);
            processor.prepareToPlay (rate, 512);

            const int channels = layout.size();
            // Holds the largest block drawn below, 4096 samples, since nextInt's upper bound of
            // 4097 is exclusive; that is eight times the 512 given to prepareToPlay.
            juce::AudioBuffer<float> storage (channels, 4096);
            juce::MidiBuffer midi;
            juce::int64 hostTime = 0;
            allocations = 0;

            for (int block = 0; block < 500; ++block)
            {
                // Any legal setting, changed between blocks as automation would.
                for (auto* parameter : processor.getParameters())
                {
                    // About a tenth of the draws give 0 and a tenth give 1, so the ends of each
                    // range come up often: 0.05 gives 0, 0.95 gives 1, and 0.5 draws a fresh
                    // value.
                    const float pick = random.nextFloat();
                    parameter->setValueNotifyingHost (pick < 0.1f ? 0.0f : pick > 0.9f ? 1.0f : random.nextFloat());
                }

                // Hosts with full, partial or no positions.
                const int numSamples = random.nextInt ({ 1, 4097 });
                playHead.hasPosition = random.nextInt (4) != 0;
                playHead.info = {};
                playHead.info.setIsPlaying (random.nextBool());
                playHead.info.setBpm (random.nextInt ({ 10, 400 }));
                playHead.info.setTimeInSamples (hostTime);
                if (random.nextBool())
                    playHead.info.setPpqPosition (random.nextDouble() * 64.0 - 4.0);
                hostTime += numSamples;

                for (int c = 0; c < channels; ++c)
                    for (int i = 0; i < numSamples; ++i)
                        storage.setSample (c, i, block % 5 == 4 ? 0.0f : random.nextFloat() * 2.0f - 1.0f);

                juce::AudioBuffer<float> buffer (storage.getArrayOfWritePointers(), channels, 0, numSamples);

                {
                    CountAllocationsHere scope;
                    processor.processBlock (buffer, midi);

                    // Hosts reset on the audio thread too, when they stop or relocate.
                    if (block % 50 == 49)
                        processor.reset();
                }

                // Checked after the scope has closed, so building the message is not counted. The
                // counter is not cleared between blocks; the test stops at the first block that
                // allocated.
                ASSERT_EQ (allocations, 0) << rate << " Hz, " << channels << " channels, block " << block
                                           << " of " << numSamples << " samples";

                for (int c = 0; c < channels; ++c)
                    for (int i = 0; i < numSamples; ++i)
                        ASSERT_TRUE (std::isfinite (buffer.getSample (c, i)));
            }
        }
    }
}
