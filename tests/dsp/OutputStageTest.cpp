#include "EngineTestSupport.h"

#include <gtest/gtest.h>

using namespace enginetest;

namespace
{
constexpr double rate = 48000.0;

// Settings that change the sound as much as possible, so that any leak past the bypass would show.
yw::EngineParams heavy()
{
    yw::EngineParams p;
    p.rate = 4;
    p.steps = pattern ("x..x.xx...x.x..x");
    p.depth = 1.0f;
    p.attackMs = 0.5f;
    p.releaseMs = 2.0f;
    p.swing = 0.6f;
    p.delayAmount = 1.0f;
    p.delayDivision = 0;
    p.reverbAmount = 1.0f;
    p.filterSetting = 0.7f;
    p.drive = 1.0f;
    p.mix = 0.8f;
    p.outDb = 6.0f;
    return p;
}

juce::AudioBuffer<float> noise (int channels, int numSamples)
{
    juce::Random random (42);
    return makeSignal (channels, numSamples, [&] (int) { return random.nextFloat() * 2.0f - 1.0f; });
}
}

TEST (OutputStage, MixBlendsTheChoppedVoiceWithTheEffectPathThenTheOutputGain)
{
    // A click with a "1/8" delay: the effect path holds the click and its echo 12000 samples later,
    // the chopped voice only the click.
    const struct { float mix; float outDb; float atClick; float atEcho; } cases[] = {
        { 0.0f, 0.0f, 1.0f, 0.0f },
        { 1.0f, 0.0f, 1.0f, 1.0f },
        { 0.5f, 0.0f, 1.0f, 0.5f },
        { 0.0f, -12.0f, 0.2512f, 0.0f },
        { 1.0f, 6.0f, 1.9953f, 1.9953f },
    };

    for (const auto& c : cases)
    {
        auto p = plainParams();
        p.delayAmount = 1.0f;
        p.delayDivision = 1;
        p.mix = c.mix;
        p.outDb = c.outDb;
        yw::TindrelEngine engine;
        prepareSettled (engine, p, rate);
        auto out = click (2, 12001);
        engine.process (out, p, stoppedAt (120.0));
        EXPECT_NEAR (out.getSample (0, 0), c.atClick, 1e-4) << "mix " << c.mix << ", out " << c.outDb;
        EXPECT_NEAR (out.getSample (1, 12000), c.atEcho, 1e-4) << "mix " << c.mix << ", out " << c.outDb;
    }
}

TEST (OutputStage, FullBypassGivesBackTheInputBitForBit)
{
    auto p = heavy();
    p.bypass = true;
    yw::TindrelEngine engine;
    prepareSettled (engine, p, rate);

    const auto input = noise (2, 48000);
    auto out = input;
    engine.process (out, p, stoppedAt (120.0));

    expectSame (out, input);
}

TEST (OutputStage, BypassCrossfadesIn10MillisecondsAndTheTailsSurviveIt)
{
    auto p = plainParams();
    p.delayAmount = 1.0f;
    p.delayDivision = 1;
    p.mix = 1.0f;
    p.outDb = -12.0f;
    yw::TindrelEngine engine;
    prepareSettled (engine, p, rate);

    // Switched on, the plain input is back after 480 samples.
    p.bypass = true;
    const auto input = noise (2, 6000);
    auto out = input;
    engine.process (out, p, stoppedAt (120.0));
    EXPECT_NE (out.getSample (0, 478), input.getSample (0, 478));
    for (int i = 479; i < 6000; ++i)
        ASSERT_EQ (out.getSample (0, i), input.getSample (0, i)) << i;

    // A click while bypassed still goes into the delay; its echo plays once bypass is off again.
    auto clickWhileBypassed = click (2, 6000);
    engine.process (clickWhileBypassed, p, stoppedAt (120.0));
    p.bypass = false;
    auto after = constant (2, 12000, 0.0f);
    engine.process (after, p, stoppedAt (120.0));
    EXPECT_NEAR (after.getSample (0, 6000), juce::Decibels::decibelsToGain (-12.0f), 1e-6);
}

TEST (OutputStage, MetersMeasurePeakAndRmsOfTheOutput)
{
    auto p = plainParams();

    for (const int channels : { 2, 1 })
    {
        yw::TindrelEngine engine;
        prepareSettled (engine, p, rate, 4800, channels);
        auto signal = sine (channels, 4800, 1000.0, rate);
        const auto meters = engine.process (signal, p, stoppedAt (120.0));

        EXPECT_NEAR (meters.peak[0], 1.0f, 1e-6) << channels;
        EXPECT_NEAR (meters.rms[0], std::sqrt (0.5f), 1e-5) << channels;
        // A mono output shows the same level on both sides.
        EXPECT_EQ (meters.peak[1], meters.peak[0]) << channels;
        EXPECT_EQ (meters.rms[1], meters.rms[0]) << channels;
    }

    // Measured over the whole block, also when it runs in slices.
    yw::TindrelEngine engine;
    prepareSettled (engine, p, rate, 64, 2);
    auto halfLoud = makeSignal (2, 1000, [] (int i) { return i < 500 ? 0.0f : (i % 2 == 0 ? 0.5f : -0.5f); });
    const auto meters = engine.process (halfLoud, p, stoppedAt (120.0));
    EXPECT_FLOAT_EQ (meters.peak[1], 0.5f);
    EXPECT_FLOAT_EQ (meters.rms[1], 0.5f * std::sqrt (0.5f));
}
