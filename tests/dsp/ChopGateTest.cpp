#include "EngineTestSupport.h"
#include "model/ControlCurves.h"

#include <gtest/gtest.h>

using namespace enginetest;

namespace
{
constexpr double rate = 48000.0;

yw::EngineParams closedGate()
{
    auto p = plainParams();
    p.rate = 3;
    p.steps = pattern ("................");
    return p;
}

// Output of a unit input, first held closed long enough for the envelope to reach 0, then run with `opened`.
juce::AudioBuffer<float> openAfterClosing (const yw::EngineParams& opened, int numSamples)
{
    yw::TindrelEngine engine;
    prepareSettled (engine, closedGate(), rate);
    auto held = constant (2, 48000, 1.0f);
    engine.process (held, closedGate(), stoppedAt (120.0));
    EXPECT_EQ (held.getSample (0, 47999), 0.0f);

    auto out = constant (2, numSamples, 1.0f);
    engine.process (out, opened, stoppedAt (120.0));
    return out;
}
}

TEST (ChopGate, OpeningRisesWithTheAttackTimeConstant)
{
    auto allOn = closedGate();
    allOn.steps = pattern ("xxxxxxxxxxxxxxxx");
    auto gateOff = closedGate();
    gateOff.gateOn = false;
    auto chopOff = closedGate();
    chopOff.rate = 0;

    const struct { const char* how; yw::EngineParams params; } cases[] = {
        { "all steps on", allOn }, { "gate switched off", gateOff }, { "chop off", chopOff },
    };

    // Attack 0.5 ms at 48 kHz is a time constant of 24 samples.
    for (const auto& c : cases)
    {
        const auto out = openAfterClosing (c.params, 2000);
        EXPECT_NEAR (out.getSample (0, 23), 1.0 - std::exp (-1.0), 1e-4) << c.how;
        EXPECT_NEAR (out.getSample (1, 23), 1.0 - std::exp (-1.0), 1e-4) << c.how;
        EXPECT_NEAR (out.getSample (0, 1999), 1.0f, 1e-6) << c.how;
    }

    auto slowAttack = allOn;
    slowAttack.attackMs = yw::curves::attackMs (1.0f);
    EXPECT_NEAR (openAfterClosing (slowAttack, 4000).getSample (0, 80 * 48 - 1), 1.0 - std::exp (-1.0), 1e-4);
}

TEST (ChopGate, ClosingFallsWithTheReleaseTimeConstant)
{
    auto p = closedGate();
    p.releaseMs = yw::curves::releaseMs (0.25f);
    ASSERT_FLOAT_EQ (p.releaseMs, 20.625f);

    // The envelope is open after preparing, so a closed step fades rather than starting silent.
    yw::TindrelEngine engine;
    prepareSettled (engine, p, rate);
    auto out = constant (2, 48000, 1.0f);
    engine.process (out, p, stoppedAt (120.0));

    EXPECT_NEAR (out.getSample (0, 990 - 1), std::exp (-1.0), 1e-4);
    EXPECT_NEAR (out.getSample (0, 2 * 990 - 1), std::exp (-2.0), 1e-4);
    EXPECT_EQ (out.getSample (1, 47999), 0.0f);
}

TEST (ChopGate, DepthSetsTheLevelOfAClosedStep)
{
    const struct { float depth; float settled; } cases[] = {
        { 0.0f, 1.0f }, { 0.5f, 0.5f }, { 0.75f, 0.25f }, { 1.0f, 0.0f }, { 1.5f, 0.0f }, { -0.5f, 1.0f },
    };

    for (const auto& c : cases)
    {
        auto p = closedGate();
        p.depth = c.depth;
        yw::TindrelEngine engine;
        prepareSettled (engine, p, rate);
        auto out = constant (1, 24000, 1.0f);
        engine.process (out, p, stoppedAt (120.0));
        EXPECT_NEAR (out.getSample (0, 23999), c.settled, 1e-6) << "depth " << c.depth;
    }
}

TEST (ChopGate, DepthChangesRampOver30Milliseconds)
{
    auto p = closedGate();
    p.depth = 0.0f;
    yw::TindrelEngine engine;
    prepareSettled (engine, p, rate);
    auto open = constant (1, 4800, 1.0f);
    engine.process (open, p, stoppedAt (120.0));

    // With the envelope closed (0) the gain is 1 - depth, so the output shows the depth's ramp directly.
    p.depth = 1.0f;
    auto out = constant (1, 2000, 1.0f);
    engine.process (out, p, stoppedAt (120.0));
    EXPECT_NEAR (out.getSample (0, 719), 0.5f, 1e-3);
    EXPECT_NEAR (out.getSample (0, 1439), 0.0f, 1e-6);
}

TEST (ChopGate, AllStepsOnPassTheVoiceUnchanged)
{
    auto p = closedGate();
    p.steps = pattern ("xxxxxxxxxxxxxxxx");
    yw::TindrelEngine engine;
    prepareSettled (engine, p, rate);

    const auto input = sine (2, 20000, 440.0, rate, 0.8f);
    auto out = input;
    engine.process (out, p, stoppedAt (120.0));

    expectSame (out, input);
}

TEST (ChopGate, PatternChopsOnTheStepGrid)
{
    auto p = closedGate();
    p.steps = pattern ("x.xx............");
    yw::TindrelEngine engine;
    prepareSettled (engine, p, rate, 30000);

    auto out = constant (1, 30000, 1.0f);
    engine.process (out, p, stoppedAt (120.0));

    // Steps of 6000 samples: open, closed, open, open, closed...
    EXPECT_NEAR (out.getSample (0, 5999), 1.0f, 1e-6);
    EXPECT_LT (out.getSample (0, 6000), 0.99f);
    EXPECT_NEAR (out.getSample (0, 11999), 0.0f, 1e-6);
    EXPECT_GT (out.getSample (0, 12000), 0.01f);
    EXPECT_NEAR (out.getSample (0, 23999), 1.0f, 1e-6);
    EXPECT_LT (out.getSample (0, 24000), 0.99f);
}

TEST (ChopGate, BlockBoundariesLeaveNoMark)
{
    // A fresh engine, so the first block's ramps (from 0 after construction) cross block boundaries too;
    // 124 bpm puts the step edges between samples.
    auto p = plainParams();
    p.rate = 4;
    p.steps = pattern ("x.xx.x..xxx.x..x");
    p.depth = 0.8f;
    p.attackMs = 3.0f;
    p.releaseMs = 11.0f;
    p.swing = 0.4f;
    p.mix = 0.3f;
    p.outDb = -3.0f;

    const auto input = sine (2, 4096, 220.0, rate, 0.5f);

    yw::TindrelEngine whole;
    whole.prepare (rate, 4096, 2);
    auto expected = input;
    whole.process (expected, p, stoppedAt (124.0));

    for (const int blockSize : { 1, 7, 64, 1000 })
    {
        yw::TindrelEngine sliced;
        sliced.prepare (rate, 4096, 2);
        auto out = input;
        processInBlocks (sliced, out, p, stoppedAt (124.0), blockSize);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 4096; ++i)
                ASSERT_NEAR (out.getSample (c, i), expected.getSample (c, i), 1e-6)
                    << "blocks of " << blockSize << ", sample " << i;
    }
}

TEST (ChopGate, ATransportStartingInsideAClosedStepLetsNothingThrough)
{
    // Every step open but the third (beats 0.5 to 0.75 at 1/16); the host starts at beat 0.55.
    auto p = plainParams();
    p.rate = 3;
    p.steps = pattern ("xx.xxxxxxxxxxxxx");
    p.releaseMs = 20.0f;
    yw::HostTiming start;
    start.bpm = 124.0;
    start.playing = true;
    start.ppq = 0.55;

    // Just prepared (an export from mid-song), or after running stopped with its own clock on an open step (live).
    for (const bool ranStopped : { false, true })
    {
        yw::TindrelEngine engine;
        engine.prepare (rate, 4096, 2);
        if (ranStopped)
        {
            auto stopped = constant (2, 4800, 0.5f);
            engine.process (stopped, p, stoppedAt (124.0));
            ASSERT_EQ (stopped.getSample (0, 4799), 0.5f);
        }

        auto out = constant (2, 4096, 0.5f);
        engine.process (out, p, start);
        EXPECT_EQ (peak (out, 0, 0, 4096), 0.0f) << (ranStopped ? "live" : "export");
    }
}
