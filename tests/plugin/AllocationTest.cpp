/*
 * Checks that the audio path never touches the heap. The first test shows that the counter sees
 * ordinary allocations, without which a count of zero would prove nothing. The second prepares a
 * processor for each rate and layout, clears the count once, then counts only while processBlock
 * and reset run; settings, host positions and input are made outside the counted scope.
 */
#include "PluginProcessor.h"
#include "TestPlayHead.h"

#include "AllocationCounter.h"

#include <gtest/gtest.h>

TEST (Alloc, CountingSeesAllocations)
{
    CountAllocationsHere scope;
    resetAllocationCount();
    juce::AudioBuffer<float> buffer (2, 64);
    std::unique_ptr<int> number (new int (3));
    // Two at least, the buffer's sample memory and the int; how many a buffer takes is left open.
    EXPECT_GE (allocationsCounted(), 2);
}

TEST (Alloc, ProcessBlockAndResetNeverAllocate)
{
    using Set = juce::AudioChannelSet;
    // The fixed seed repeats the same settings and blocks on every run, so a failure can be
    // reproduced.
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
            // The block length's upper bound 4097 is exclusive, so 4096 samples hold the longest
            // block, eight times the 512 prepared for.
            juce::AudioBuffer<float> storage (channels, 4096);
            juce::MidiBuffer midi;
            juce::int64 hostTime = 0;
            resetAllocationCount();

            for (int block = 0; block < 500; ++block)
            {
                // Any legal setting, changed between blocks as automation would.
                for (auto* parameter : processor.getParameters())
                {
                    const float pick = random.nextFloat();
                    // About a tenth of the picks land on each end of the range, which a plain
                    // random value would hardly ever hit.
                    parameter->setValueNotifyingHost (pick < 0.1f ? 0.0f : pick > 0.9f ? 1.0f : random.nextFloat());
                }

                // Hosts with full, partial or no positions.
                const int numSamples = random.nextInt ({ 1, 4097 });
                playHead.hasPosition = random.nextInt (4) != 0;
                // Clearing the record drops the last block's beat position, so some blocks give a
                // sample time alone.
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

                // Refers to the storage's memory, cut to this block's length.
                juce::AudioBuffer<float> buffer (storage.getArrayOfWritePointers(), channels, 0, numSamples);

                {
                    CountAllocationsHere scope;
                    processor.processBlock (buffer, midi);

                    // Hosts reset on the audio thread too, when they stop or relocate.
                    if (block % 50 == 49)
                        processor.reset();
                }

                // The count runs on over the blocks, so stopping at once names the first one that
                // allocated.
                ASSERT_EQ (allocationsCounted(), 0) << rate << " Hz, " << channels << " channels, block " << block
                                           << " of " << numSamples << " samples";

                for (int c = 0; c < channels; ++c)
                    for (int i = 0; i < numSamples; ++i)
                        ASSERT_TRUE (std::isfinite (buffer.getSample (c, i)));
            }
        }
    }
}
