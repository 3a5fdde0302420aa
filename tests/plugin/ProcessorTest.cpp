/*
 * Exercises YWTindrelProcessor as a host would: fixed answers, programs, bus layouts, first meter
 * values, bypass, and running at ordinary and extreme settings. The audio tests follow one path:
 * prepare, fill a buffer, call processBlock, then read the buffer or the meters the processor
 * leaves behind. The memory test compares heap readings between prepares instead. A processor
 * lives for one test, or for one case of the rate table, so state carries over only within these.
 */
#include "PluginProcessor.h"
#include "TestPlayHead.h"

#include <gtest/gtest.h>

#include <cmath>
#include <malloc.h>

#if defined (__SANITIZE_ADDRESS__)
// GCC ships the sanitizer runtime without its interface headers, so the one call is declared here.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace
{
using Set = juce::AudioChannelSet;

// What the heap holds for this process right now (AddressSanitizer owns the heap in the sanitizer build).
size_t heapBytesInUse()
{
   #if defined (__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
   #else
    // uordblks counts blocks inside the heap and hblkhd those mapped on their own, which is where
    // glibc usually puts large buffers. Without the second, the 16 MB of a long block could go
    // unseen.
    const auto info = mallinfo2();
    return info.uordblks + info.hblkhd;
   #endif
}

// A disabled input is left out, so that layout has no input bus at all, while a disabled output is
// still added. JUCE refuses a differing bus count before it asks the plug-in.
juce::AudioProcessor::BusesLayout layout (Set in, Set out)
{
    juce::AudioProcessor::BusesLayout l;
    if (in != Set::disabled())
        l.inputBuses.add (in);
    l.outputBuses.add (out);
    return l;
}
}

TEST (Processor, FixedAnswersToTheHost)
{
    YWTindrelProcessor processor;
    EXPECT_EQ (processor.getName(), "YW Tindrel");
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getLatencySamples(), 0);
    EXPECT_FALSE (processor.supportsDoublePrecisionProcessing());
    EXPECT_EQ (processor.getBypassParameter(), processor.parameters.getParameter ("bypass"));

    EXPECT_EQ (processor.getTailLengthSeconds(), 4.0);
    // With delay and reverb at 0 the tail still reads 4 seconds: it does not follow these two
    // parameters.
    processor.parameters.getParameter ("delay")->setValueNotifyingHost (0.0f);
    processor.parameters.getParameter ("reverb")->setValueNotifyingHost (0.0f);
    EXPECT_EQ (processor.getTailLengthSeconds(), 4.0);

    EXPECT_EQ (processor.getBusCount (true), 1);
    EXPECT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getBus (false, 0)->getDefaultLayout(), Set::stereo());
    EXPECT_TRUE (processor.getBus (true, 0)->isEnabledByDefault());
}

TEST (Processor, OneDefaultProgramThatNothingChanges)
{
    YWTindrelProcessor processor;
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    // Neither the index 3 nor the new name may stick, and an index past the single program, such
    // as 7, still gets its name.
    processor.setCurrentProgram (3);
    processor.changeProgramName (0, "Mine");
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "Default");
    EXPECT_EQ (processor.getProgramName (7), "Default");
}

TEST (Processor, AcceptsOnlyMatchingMonoOrStereo)
{
    YWTindrelProcessor processor;
    const struct { Set in, out; bool accepted; } cases[] = {
        { Set::mono(), Set::mono(), true },
        { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::stereo(), false },
        { Set::stereo(), Set::mono(), false },
        { Set::disabled(), Set::stereo(), false },
        { Set::create5point1(), Set::create5point1(), false },
        { Set::stereo(), Set::disabled(), false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (processor.checkBusesLayoutSupported (layout (c.in, c.out)), c.accepted)
            << c.in.getDescription() << " -> " << c.out.getDescription();
}

TEST (Processor, MetersAtConstruction)
{
    YWTindrelProcessor processor;
    EXPECT_EQ (processor.meterPkL.load(), 0.0f);
    EXPECT_EQ (processor.meterPkR.load(), 0.0f);
    EXPECT_EQ (processor.meterRmsL.load(), 0.0f);
    EXPECT_EQ (processor.meterRmsR.load(), 0.0f);
    EXPECT_EQ (processor.meterStep.load(), 0);
    EXPECT_EQ (processor.meterBpm.load(), 120.0);
}

TEST (Processor, HostBypassDrivesTheBypassParameterAndBlocksStillRun)
{
    YWTindrelProcessor processor;
    processor.setRateAndBufferSizeDetails (48000.0, 256);
    processor.prepareToPlay (48000.0, 256);

    processor.getBypassParameter()->setValueNotifyingHost (1.0f);
    EXPECT_EQ (processor.parameters.getRawParameterValue ("bypass")->load(), 1.0f);

    juce::AudioBuffer<float> buffer (2, 256);
    for (int i = 0; i < 256; ++i)
        buffer.setSample (0, i, 0.5f), buffer.setSample (1, i, -0.5f);

    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
    // Bypass must not skip the metering: the left input of 0.5 still has to show as a peak.
    EXPECT_GT (processor.meterPkL.load(), 0.0f);
}

TEST (Processor, PreparedAtARateOrBlockSizeTheEngineCannotRunAtItPassesTheAudioThrough)
{
    // Below 8 kHz the reverb has no room in its lines; far above the highest rate interfaces offer its delay
    // lengths overflow. Between the two the effect runs, at 768 kHz too. A largest block of less than one
    // sample means nothing, and one far above any host's would take gigabytes (or end the host).
    constexpr auto nan = std::numeric_limits<double>::quiet_NaN(), infinity = std::numeric_limits<double>::infinity();
    // Blocks of 256 samples follow even where the prepared size is 0 or -5, so passing through
    // cannot rely on that size. The limit is inclusive: largestBlockSize itself runs, one sample
    // more does not.
    const struct { double rate; int largestBlock; bool passesThrough; } cases[] = {
        { 4000.0, 256, true }, { 1.0e7, 256, true }, { 1.0e9, 256, true }, { infinity, 256, true }, { nan, 256, true },
        { -48000.0, 256, true }, { 768000.0, 256, false }, { 48000.0, 256, false },
        { 48000.0, std::numeric_limits<int>::max(), true }, { 48000.0, 1 << 28, true }, { 48000.0, 0, true },
        { 48000.0, -5, true }, { 48000.0, yw::largestBlockSize + 1, true }, { 48000.0, yw::largestBlockSize, false },
    };

    for (const auto& c : cases)
    {
        YWTindrelProcessor processor;
        processor.setRateAndBufferSizeDetails (c.rate, c.largestBlock);
        processor.prepareToPlay (c.rate, c.largestBlock);

        juce::AudioBuffer<float> input (2, 256);
        for (int i = 0; i < 256; ++i)
            input.setSample (0, i, 0.5f * std::sin ((float) i * 0.1f)), input.setSample (1, i, 0.25f);

        auto buffer = input;
        juce::MidiBuffer midi;
        // Processing is in place, so each pass starts from a fresh copy of the input and the
        // comparison below sees the 40th block alone. By then 10240 samples have gone through,
        // about 213 ms at 48 kHz but 13 ms at 768 kHz.
        for (int block = 0; block < 40; ++block)
        {
            buffer.makeCopyOf (input);
            processor.processBlock (buffer, midi);
        }

        // Equality is exact: passing through may not alter a single sample, and one that differs
        // is enough to show that the effect ran.
        bool unchanged = true;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
                unchanged = unchanged && buffer.getSample (ch, i) == input.getSample (ch, i);
        EXPECT_EQ (unchanged, c.passesThrough) << c.rate << " Hz, blocks of up to " << c.largestBlock;
    }
}

TEST (Processor, TheBuffersOfALongBlockAreGivenBackAtTheNextPrepare)
{
    YWTindrelProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    // Measured after an ordinary prepare, so what the engine needs anyway is already counted and
    // the limits below speak of the long block's buffers.
    const auto before = heapBytesInUse();

    // Two channels of two buffers of the longest block: 16 MB.
    processor.prepareToPlay (48000.0, yw::largestBlockSize);
    EXPECT_GT (heapBytesInUse(), before + 15'000'000);

    // A refused size must release memory too. Each round allocates the long buffers again, then
    // asks for 0 samples or one too many; the 1 MB allowance takes up small changes elsewhere in
    // the heap.
    for (const int refused : { 0, yw::largestBlockSize + 1 })
    {
        processor.prepareToPlay (48000.0, yw::largestBlockSize);
        processor.prepareToPlay (48000.0, refused);
        EXPECT_LT (heapBytesInUse(), before + 1'000'000) << refused;
    }

    // The same for an accepted size: keeping the larger buffers for the shorter block would fail
    // here.
    processor.prepareToPlay (48000.0, yw::largestBlockSize);
    processor.prepareToPlay (48000.0, 512);
    EXPECT_LT (heapBytesInUse(), before + 1'000'000);
}

TEST (Processor, AHostSampleTimeNearTheLargestCountsOnWithoutOverflowing)
{
    YWTindrelProcessor processor;
    TestPlayHead playHead;
    processor.setPlayHead (&playHead);
    processor.setRateAndBufferSizeDetails (48000.0, 512);
    processor.prepareToPlay (48000.0, 512);

    // A host that gives its place in samples only, running on to the end of its count; then blocks without a
    // position, which the plug-in counts on from the last place it was given.
    playHead.info.setIsPlaying (true);
    playHead.info.setBpm (120.0);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;

    // The two values put the overflow in different blocks. With the first, block 3 starts at the
    // maximum, so adding its 512 samples is already too much. With the second, block 4 starts 188
    // below the maximum and block 5 would start 324 past it.
    for (const auto last : { std::numeric_limits<juce::int64>::max(), std::numeric_limits<juce::int64>::max() - 700 })
    {
        for (int block = 0; block < 8; ++block)
        {
            // Blocks 0 to 3 are given last - 1536, last - 1024, last - 512 and last; blocks 4 to 7
            // get no position.
            playHead.hasPosition = block < 4;
            if (playHead.hasPosition)
                playHead.info.setTimeInSamples (last - (3 - block) * 512);
            buffer.clear();
            buffer.setSample (0, 0, 1.0f);
            processor.processBlock (buffer, midi);
            EXPECT_TRUE (std::isfinite (buffer.getMagnitude (0, 512)));
            EXPECT_GE (processor.meterStep.load(), 0);
            EXPECT_LT (processor.meterStep.load(), 16);
        }
    }
}
