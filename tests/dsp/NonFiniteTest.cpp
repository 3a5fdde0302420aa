#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

using namespace enginetest;

namespace
{
yw::EngineParams everyStageOnWithDrive()
{
    auto p = everyStageOn (0.7f, 0.6f);
    p.drive = 0.5f;
    return p;
}

bool allFinite (const juce::AudioBuffer<float>& buffer, int start, int length)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = start; i < start + length; ++i)
            if (! std::isfinite (buffer.getSample (c, i)))
                return false;
    return true;
}

juce::AudioBuffer<float> voice (int channels, int numSamples)
{
    return makeSignal (channels, numSamples, [] (int i) { return 0.5f * (float) std::sin (i * 0.031); });
}
}

// A second of a damaged value in any continuous parameter, then good values again: the output is back to
// finite numbers within a few blocks, whatever the stage the value reached.
TEST (NonFinite, ABadParameterNeverOutlivesGoodOnes)
{
    // Every field of the record a continuous parameter fills.
    struct Field { const char* name; float yw::EngineParams::* field; };
    std::vector<Field> fields;
    for (const auto& row : yw::params::manifest)
        if (row.engine.number != nullptr)
            fields.push_back ({ row.id, row.engine.number });
    const float badValues[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                -std::numeric_limits<float>::infinity() };
    constexpr double rate = 48000.0;
    constexpr int blockSize = 256;

    for (const int channels : { 2, 1 })
        for (const auto& field : fields)
            for (const float bad : badValues)
            {
                yw::TindrelEngine engine;
                engine.prepare (rate, blockSize, channels);

                auto damaged = everyStageOnWithDrive();
                damaged.*field.field = bad;
                auto during = voice (channels, (int) rate);
                processInBlocks (engine, during, damaged, stoppedAt (120.0), blockSize);

                // Good values: after 50 ms (the longest ramp a good value starts is 80 ms, but none of them
                // may carry a bad value along) every sample is a number.
                auto after = voice (channels, (int) rate * 2);
                processInBlocks (engine, after, everyStageOnWithDrive(), stoppedAt (120.0), blockSize);
                const int settle = (int) (0.05 * rate);
                EXPECT_TRUE (allFinite (after, settle, after.getNumSamples() - settle))
                    << field.name << " = " << bad << ", " << channels << " channels";
            }
}

// A non-finite sample in the input reaches the gate, the filter, the delay and the reverb; it is gone from
// all of them at once, while the voice that follows keeps its echoes.
TEST (NonFinite, ABadInputSampleLeavesNoTrace)
{
    constexpr double rate = 48000.0;
    for (const float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        yw::TindrelEngine engine;
        engine.prepare (rate, 512, 2);
        auto input = voice (2, (int) rate * 3);
        input.setSample (0, 1000, bad);
        input.setSample (1, 1000, bad);
        processInBlocks (engine, input, everyStageOnWithDrive(), stoppedAt (120.0), 512);

        EXPECT_TRUE (allFinite (input, 1536, input.getNumSamples() - 1536)) << bad;
        EXPECT_GT (rms (input, 0, (int) rate * 2, (int) rate), 0.05) << bad;
    }
}

// Host timing out of every sane range: the chop keeps running on finite numbers, the step stays a step.
TEST (NonFinite, WildHostTimingKeepsTheChopRunning)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    const struct { double bpm, ppq; } timings[] = {
        { nan, 0.0 }, { inf, 0.0 }, { 124.0, nan }, { 124.0, inf }, { 124.0, -inf },
        { 124.0, 1.0e300 }, { 124.0, -1.0e300 }, { 124.0, 9.3e18 },
    };

    for (const auto& t : timings)
    {
        yw::TindrelEngine engine;
        engine.prepare (48000.0, 512, 2);
        yw::HostTiming timing;
        timing.bpm = t.bpm;
        timing.ppq = t.ppq;
        timing.playing = true;

        auto buffer = voice (2, 512);
        const auto meters = engine.process (buffer, everyStageOnWithDrive(), timing);
        EXPECT_TRUE (allFinite (buffer, 0, 512)) << t.bpm << " bpm at " << t.ppq;
        EXPECT_GE (meters.step, 0);
        EXPECT_LT (meters.step, 16);
        EXPECT_TRUE (std::isfinite (engine.getFreeRunBeat())) << t.bpm << " bpm at " << t.ppq;
    }
}

// A rate the reverb cannot be built for is refused: the input passes through untouched.
TEST (NonFinite, ARateTooLowToRunPassesTheInputThrough)
{
    for (const double rate : { 1.0, 100.0, 7999.0 })
    {
        yw::TindrelEngine engine;
        engine.prepare (rate, 256, 2);
        auto buffer = voice (2, 256);
        const auto original = buffer;
        engine.process (buffer, everyStageOnWithDrive(), stoppedAt (120.0));
        expectSame (buffer, original);
    }
}
