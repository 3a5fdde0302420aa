#include "ProcessorSettings.h"
#include "TestPlayHead.h"

#include <gtest/gtest.h>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

struct HostedProcessor
{
    HostedProcessor()
    {
        processor.setPlayHead (&playHead);
        playHead.info.setBpm (120.0);
        playHead.info.setIsPlaying (false);
        set ("mix", 0.0f);
        set ("drive", 0.0f);
        set ("delay", 0.0f);
        set ("reverb", 0.0f);
        set ("filter", 0.0f);
        set ("depth", 1.0f);
        set ("attack", 0.0f);
        set ("release", 0.0f);
        set ("swing", 0.0f);
        processor.setRateAndBufferSizeDetails (rate, blockSize);
        processor.prepareToPlay (rate, blockSize);

        // One block hands the engine its targets; preparing again snaps the ramps to them.
        run (1);
        processor.prepareToPlay (rate, blockSize);
    }

    void set (const juce::String& id, float value) { setParameter (processor, id, value); }
    void setPattern (const char* steps) { ::setPattern (processor, steps); }

    // Runs `numSamples` of a constant input and returns the output.
    juce::AudioBuffer<float> run (int numSamples, float input = 1.0f)
    {
        juce::AudioBuffer<float> buffer (2, numSamples);
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), input, numSamples);
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
        return buffer;
    }

    YWTindrelProcessor processor;
    TestPlayHead playHead;
};
}

TEST (HostTransport, TempoOutsideTheRangeDrivesTheClockAtItsLimitButIsPublishedAsGiven)
{
    const struct { double hostBpm; int samples; int expectedStep; } cases[] = {
        { 20.0, 24000 - 1, 0 },   // a sixteenth at 30 bpm lasts 24000 samples
        { 20.0, 24000 + 2, 1 },
        { 400.0, 2400 - 1, 0 },   // and at 300 bpm 2400
        { 400.0, 2400 + 2, 1 },
    };

    for (const auto& c : cases)
    {
        HostedProcessor host;
        host.set ("chop", 3.0f);
        host.playHead.info.setBpm (c.hostBpm);
        host.run (c.samples);
        EXPECT_EQ (host.processor.meterStep.load(), c.expectedStep) << c.hostBpm << " bpm, " << c.samples;
        EXPECT_EQ (host.processor.meterBpm.load(), c.hostBpm);
    }
}

TEST (HostTransport, WithoutAPositionTheLastPublishedTempoRunsFree)
{
    enum class Host { givesNoPosition, isRemoved, playsWithoutAnyPlace };

    for (const auto how : { Host::givesNoPosition, Host::isRemoved, Host::playsWithoutAnyPlace })
    {
        HostedProcessor host;
        host.set ("chop", 3.0f);
        host.playHead.info.setBpm (60.0);
        host.run (blockSize);
        EXPECT_EQ (host.processor.meterBpm.load(), 60.0);

        if (how == Host::isRemoved)
            host.processor.setPlayHead (nullptr);
        else if (how == Host::givesNoPosition)
            host.playHead.hasPosition = false;
        else
            host.playHead.info.setIsPlaying (true);

        // At 60 bpm a sixteenth lasts 12000 samples; at 120 the clock would be in step 1 by sample 6000.
        host.run (12000 - 1 - blockSize);
        EXPECT_EQ (host.processor.meterStep.load(), 0);
        host.run (3);
        EXPECT_EQ (host.processor.meterStep.load(), 1);
        EXPECT_EQ (host.processor.meterBpm.load(), 60.0);
    }
}

TEST (HostTransport, ChopOffKeepsTheStepMovingWithTheGateOpen)
{
    HostedProcessor host;
    host.set ("chop", 0.0f);
    host.setPattern ("................");
    host.playHead.info.setIsPlaying (true);

    for (int block = 0; block < 20; ++block)
    {
        host.playHead.info.setPpqPosition (block * 0.25);
        const auto out = host.run (6000, 0.5f);
        EXPECT_EQ (host.processor.meterStep.load(), block % 16);
        EXPECT_EQ (out.findMinMax (0, 0, 6000), juce::Range<float> (0.5f, 0.5f));
    }
}

TEST (HostTransport, NegativeHostPositionWrapsToTheLastStep)
{
    HostedProcessor host;
    host.set ("chop", 3.0f);
    host.playHead.info.setIsPlaying (true);
    host.playHead.info.setPpqPosition (-0.25);
    host.run (1);
    EXPECT_EQ (host.processor.meterStep.load(), 15);
}

TEST (HostTransport, HostThatGivesOnlyASampleTimeNowAndThenStillLocksTheGateToItsGrid)
{
    HostedProcessor host;
    host.set ("chop", 3.0f);
    host.setPattern ("x.x.x.x.x.x.x.x.");
    host.playHead.info.setBpm (124.0);
    host.playHead.info.setIsPlaying (true);

    // The host's transport started long before; its place is not on a sixteenth.
    const juce::int64 hostStart = 1000003;
    const double samplesPerSixteenth = rate * 60.0 / 124.0 / 4.0;
    const int numBlocks = 400;
    juce::AudioBuffer<float> output (1, numBlocks * blockSize);

    for (int block = 0; block < numBlocks; ++block)
    {
        // Like an LV2 host that sends its position on transport changes only, and never a beat position.
        host.playHead.hasPosition = block % 8 == 0;
        host.playHead.info.setTimeInSamples (hostStart + block * blockSize);
        const auto out = host.run (blockSize);
        output.copyFrom (0, block * blockSize, out, 0, 0, blockSize);
    }

    // Every closing edge of the gate must fall on the host's own sixteenth grid.
    int edges = 0;
    for (int i = 1; i < output.getNumSamples(); ++i)
    {
        if (output.getSample (0, i - 1) >= 0.99f && output.getSample (0, i) < 0.99f)
        {
            const double sixteenths = (double) (hostStart + i) / samplesPerSixteenth;
            const double offGrid = (sixteenths - std::round (sixteenths)) * samplesPerSixteenth;
            EXPECT_LT (std::abs (offGrid), 2.0) << "edge at sample " << i;
            ++edges;
        }
    }

    EXPECT_GT (edges, 15);
}

TEST (HostTransport, HostGivingOnlySampleTimeChangesTempoWithoutAJumpAndRelocatesByItsSampleTime)
{
    HostedProcessor host;
    host.set ("chop", 3.0f);
    host.playHead.info.setIsPlaying (true);

    juce::int64 hostSample = 0;
    const auto play = [&] (double bpm, juce::int64 until)
    {
        host.playHead.info.setBpm (bpm);
        while (hostSample < until)
        {
            host.playHead.info.setTimeInSamples (hostSample);
            const auto n = (int) std::min<juce::int64> (500, until - hostSample);
            host.run (n);
            hostSample += n;
        }
    };

    // At 120 bpm a sixteenth lasts 6000 samples: sample 21000 is three and a half sixteenths in. From there at
    // 90 bpm (8000 samples a sixteenth) step 4 begins half a sixteenth later, at 25000; reading the beat afresh
    // from the sample time would put the clock back to 2.6 sixteenths.
    play (120.0, 21000);
    const struct { juce::int64 until; int step; } afterTheChange[] = { { 24900, 3 }, { 25100, 4 }, { 32900, 4 }, { 33100, 5 } };
    for (const auto& c : afterTheChange)
    {
        play (90.0, c.until);
        EXPECT_EQ (host.processor.meterStep.load(), c.step) << "at sample " << c.until;
    }

    // A relocation is a new place: 480000 samples at 90 bpm are 15 beats, 60 sixteenths, so step 12.
    hostSample = 480000;
    play (90.0, hostSample + 100);
    EXPECT_EQ (host.processor.meterStep.load(), 12);
}

TEST (HostTransport, ZeroSampleBlockPublishesStepZeroKeepsLevelsAndStoresTheTempo)
{
    HostedProcessor host;
    host.set ("chop", 3.0f);
    host.run (20000, 0.3f);
    ASSERT_NE (host.processor.meterStep.load(), 0);
    const float levelBefore = host.processor.meterPkL.load();
    ASSERT_GT (levelBefore, 0.0f);

    host.playHead.info.setBpm (90.0);
    host.run (0);
    EXPECT_EQ (host.processor.meterStep.load(), 0);
    EXPECT_EQ (host.processor.meterPkL.load(), levelBefore);
    EXPECT_EQ (host.processor.meterBpm.load(), 90.0);
}

TEST (HostTransport, LevelsBetweenTwoReadsKeepTheLargestBlock)
{
    HostedProcessor host;
    host.set ("bypass", 1.0f);
    host.run (1);
    host.processor.prepareToPlay (rate, blockSize);
    host.processor.meterPkL.exchange (0.0f);
    host.processor.meterRmsR.exchange (0.0f);

    for (const float level : { 0.2f, 0.9f, 0.4f })
        host.run (blockSize, level);

    EXPECT_EQ (host.processor.meterPkL.exchange (0.0f), 0.9f);
    EXPECT_FLOAT_EQ (host.processor.meterRmsR.exchange (0.0f), 0.9f);
    EXPECT_EQ (host.processor.meterPkL.exchange (0.0f), 0.0f);
}
