#include "PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{
using Set = juce::AudioChannelSet;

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
    EXPECT_GT (processor.meterPkL.load(), 0.0f);
}
