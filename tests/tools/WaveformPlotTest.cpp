#include "ProcessorSettings.h"
#include "TestPlayHead.h"
#include "WaveformPlot.h"
#include "model/ControlCurves.h"

#include <gtest/gtest.h>

namespace
{
struct GateEdges
{
    std::vector<int> rises, falls;
};

// A constant signal through the real processor playing from beat 0, with the gate alone at the output, sharp
// edges and every other step open; returns where the gate opens and closes.
GateEdges edgesOfAPureGate (double bpm, float swing, bool triplet, const char* pattern, int numSamples)
{
    YWTindrelProcessor processor;
    const std::pair<const char*, float> settings[] = { { "chop", 3.0f }, { "mix", 0.0f }, { "depth", 1.0f },
                                                       { "attack", 0.0f }, { "release", 0.0f }, { "gate", 1.0f },
                                                       { "swing", swing }, { "triplet", triplet ? 1.0f : 0.0f } };
    for (const auto& [id, value] : settings)
        setParameter (processor, id, value);
    setPattern (processor, pattern);

    const int blockSize = 512;
    processor.setPlayConfigDetails (1, 1, 48000.0, blockSize);
    TestPlayHead transport;
    transport.info.setBpm (bpm);
    transport.info.setIsPlaying (true);
    processor.setPlayHead (&transport);
    processor.prepareToPlay (48000.0, blockSize);

    GateEdges edges;
    bool open = false;
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> block (1, blockSize);
    for (int start = 0; start < numSamples; start += blockSize)
    {
        transport.info.setTimeInSamples (start);
        transport.info.setPpqPosition (start / 48000.0 * bpm / 60.0);
        block.clear();
        for (int i = 0; i < blockSize; ++i)
            block.setSample (0, i, 1.0f);
        processor.processBlock (block, midi);

        for (int i = 0; i < blockSize; ++i)
        {
            const bool nowOpen = block.getSample (0, i) > 0.5f;
            if (nowOpen != open && start + i > 0)
                (nowOpen ? edges.rises : edges.falls).push_back (start + i);
            open = nowOpen;
        }
    }
    return edges;
}
}

// The plot's grid and the engine's gate agree on where every step starts, straight, swung and in triplets: each
// opening and closing of the gate falls on a grid line of an open and a closed step.
TEST (WaveformPlot, GridStepsStartWhereTheGateOpensAndCloses)
{
    const char* const pattern = ".x.x.x.x.x.x.x.x";
    const int numSamples = 4 * 48000;

    for (const auto& [swing, triplet] : { std::pair { 0.0f, false }, { 0.6f, false }, { 1.0f, false }, { 0.4f, true } })
    {
        SCOPED_TRACE (testing::Message() << "swing " << swing << (triplet ? ", triplets" : ""));
        const auto edges = edgesOfAPureGate (124.0, swing, triplet, pattern, numSamples);

        StepGrid grid;
        grid.sampleRate = 48000.0;
        grid.bpm = 124.0;
        grid.stepBeats = yw::curves::stepBeats (3, triplet);
        grid.swing = swing;
        const auto steps = gridSteps (grid, numSamples);

        std::vector<double> opening, closing;
        for (const auto& step : steps)
            if (step.startSample > 0.0)
                (pattern[step.index] == 'x' ? opening : closing).push_back (step.startSample);

        // The gate's shortest envelope times (one-pole, so half way after ln 2 time constants) put each crossing
        // of one half a fixed time after the step's start; the crossing is found on whole samples.
        const auto samplesToHalfWay = [] (float milliseconds) { return std::log (2.0) * milliseconds * 48.0; };
        const auto riseDelay = samplesToHalfWay (yw::curves::attackMs (0.0f));
        const auto fallDelay = samplesToHalfWay (yw::curves::releaseMs (0.0f));

        ASSERT_EQ (edges.rises.size(), opening.size());
        ASSERT_EQ (edges.falls.size(), closing.size());
        for (size_t i = 0; i < opening.size(); ++i)
            EXPECT_NEAR (edges.rises[i], opening[i] + riseDelay, 1.5) << "rise " << i;
        for (size_t i = 0; i < closing.size(); ++i)
            EXPECT_NEAR (edges.falls[i], closing[i] + fallDelay, 1.5) << "fall " << i;
    }
}

// A render that starts in the middle of a swung step begins its grid with that step.
TEST (WaveformPlot, TheFirstGridStepIsTheOneRunningAtTheStart)
{
    StepGrid grid;
    grid.bpm = 120.0;  // 24,000 samples a beat, 6,000 a sixteenth
    grid.swing = 1.0f; // odd steps start half a step late
    grid.startBeat = 0.3;
    const auto steps = gridSteps (grid, 24000);

    ASSERT_GE (steps.size(), 2u);
    EXPECT_EQ (steps[0].index, 0);  // step 1 starts at beat 0.375, after the start
    EXPECT_NEAR (steps[0].startSample, -0.3 * 24000.0, 1.0e-6);
    EXPECT_EQ (steps[1].index, 1);
    EXPECT_NEAR (steps[1].startSample, (0.375 - 0.3) * 24000.0, 1.0e-6);
}
