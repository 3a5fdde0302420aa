/*
 * Sends clicks, a pulse and sines through the engine's effect path and checks where echoes land,
 * how loud they are, and when the reverb starts to act. Each test first settles an engine on its
 * parameters, so that ramps don't blur the measurement, then processes a signal in place and reads
 * single samples, peaks or RMS from it. Where a test changes tempo or delay amount, it keeps the
 * same engine, because the delay's stored history is what it examines.
 */
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

using namespace enginetest;

namespace
{
constexpr double rate = 48000.0;

yw::EngineParams delayOnly (float amount, int division)
{
    auto p = effectPathParams();
    p.delayAmount = amount;
    p.delayDivision = division;
    return p;
}
}

TEST (Space, EchoesRepeatEveryDelayTimeAtFeedbackOf82Percent)
{
    // A beat lasts 24000 samples at 120 bpm, so divisions 0, 1 and 2 are a quarter, a half and
    // three quarters of a beat; 3 is one beat and 4 one and a half. Unlimited, the 20 bpm row
    // would give 144000 samples instead of 96000.
    const struct { double bpm; int division; int samplesApart; } cases[] = {
        { 120.0, 1, 12000 },   // "1/8" at 120 bpm
        { 120.0, 0, 6000 },
        { 120.0, 2, 18000 },
        { 90.0, 3, 32000 },
        { 30.0, 4, 144000 },   // the longest time, 3 s
        { 20.0, 3, 96000 },    // the tempo is limited to 30 bpm
    };

    for (const auto& c : cases)
    {
        const auto p = delayOnly (1.0f, c.division);
        yw::TindrelEngine engine;
        prepareSettled (engine, p, rate, 512, 2, c.bpm);
        auto out = click (2, 3 * c.samplesApart + 10);
        engine.process (out, p, stoppedAt (c.bpm));

        EXPECT_EQ (out.getSample (0, 0), 1.0f);
        EXPECT_EQ (peak (out, 0, 1, c.samplesApart - 1), 0.0f) << c.bpm << " bpm, division " << c.division;
        // The first echo comes back at full level; feedback acts from the second on, giving 0.82
        // and then 0.6724.
        EXPECT_NEAR (out.getSample (0, c.samplesApart), 1.0f, 1e-6);
        EXPECT_NEAR (out.getSample (1, 2 * c.samplesApart), 0.82f, 1e-6);
        EXPECT_NEAR (out.getSample (0, 3 * c.samplesApart), 0.82f * 0.82f, 1e-6);
    }
}

TEST (Space, TempoChangeGlidesTheDelayTimeOver80Milliseconds)
{
    // At 120 bpm "1/4" is 24000 samples, at 60 bpm 48000; the glide takes 3840 samples.
    const auto p = delayOnly (1.0f, 3);
    yw::TindrelEngine engine;
    prepareSettled (engine, p, rate, 512, 1, 120.0);

    // A short pulse that, while the delay time grows by 6.25 samples per sample, is read back halfway
    // through the glide: the read point t - d(t) meets the pulse where d = 24000 + 6.25 (t - change).
    constexpr int change = 40000;
    constexpr int pulseLength = 16;
    // Halfway, at change + 1920, the delay is 36000, so the read point is change - 34080, the
    // pulse's centre. The 5.25 is 6.25 less the one sample by which time itself advances: the read
    // point runs backwards at that speed. Here the pulse starts at sample 5912.
    const int pulseStart = change - 24000 - (int) (5.25 * 1920) - pulseLength / 2;
    auto before = makeSignal (1, change, [=] (int i) { return i >= pulseStart && i < pulseStart + pulseLength ? 1.0f : 0.0f; });
    engine.process (before, p, stoppedAt (120.0));

    auto after = constant (1, 3840, 0.0f);
    engine.process (after, p, stoppedAt (60.0));

    // The centroid of the output gives the moment of the crossing without depending on the pulse's
    // exact shape or height.
    double weightedTime = 0.0, weight = 0.0;
    for (int i = 0; i < 3840; ++i)
    {
        weightedTime += i * (double) after.getSample (0, i);
        weight += after.getSample (0, i);
    }

    ASSERT_GT (weight, 0.5);
    EXPECT_NEAR (weightedTime / weight, 1920.0, 2.0);
}

TEST (Space, DelayAtZeroStillKeepsItsHistory)
{
    yw::TindrelEngine engine;
    prepareSettled (engine, delayOnly (0.0f, 1), rate);

    auto first = click (2, 6000);
    engine.process (first, delayOnly (0.0f, 1), stoppedAt (120.0));
    EXPECT_EQ (peak (first, 0, 1, 5999), 0.0f);

    // Raised later, the amount brings in the echo of the click that passed while it was 0.
    auto second = constant (2, 12000, 0.0f);
    // The click lies 6000 samples before this block and the delay is 12000, so its echo falls on
    // sample 6000, scaled by the new amount.
    engine.process (second, delayOnly (0.5f, 1), stoppedAt (120.0));
    EXPECT_NEAR (second.getSample (0, 6000), 0.5f, 1e-6);
    EXPECT_NEAR (second.getSample (1, 6000), 0.5f, 1e-6);
}

TEST (Space, ReverbRunsAboveAnAmountOf0_001)
{
    const struct { float amount; bool runs; } cases[] = { { 0.0f, false }, { 0.001f, false }, { 0.002f, true }, { 1.0f, true } };

    for (const int channels : { 1, 2 })
    {
        for (const auto& c : cases)
        {
            auto p = effectPathParams();
            p.reverbAmount = c.amount;
            yw::TindrelEngine engine;
            prepareSettled (engine, p, rate, 512, channels);

            const auto input = click (channels, 24000);
            auto out = input;
            engine.process (out, p, stoppedAt (120.0));

            bool changed = false;
            // The comparison is exact: at or below the threshold not even a rounding difference is
            // accepted.
            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < 24000; ++i)
                    changed = changed || out.getSample (ch, i) != input.getSample (ch, i);

            EXPECT_EQ (changed, c.runs) << channels << " channels, reverb " << c.amount;

            // A running reverb leaves a tail after the click on every channel.
            if (c.runs)
            {
                for (int ch = 0; ch < channels; ++ch)
                    EXPECT_GT (peak (out, ch, 2000, 22000), 0.0f) << channels << " channels, reverb " << c.amount;
            }
        }
    }
}

TEST (Space, SwitchingTheReverbInKeepsTheEffectPathLevel)
{
    for (const int channels : { 1, 2 })
    {
        double levels[2] {};

        for (const int k : { 0, 1 })
        {
            auto p = effectPathParams();
            // The two amounts lie just either side of the threshold, so a level difference comes
            // from switching the reverb in, hardly from its amount.
            p.reverbAmount = k == 0 ? 0.001f : 0.002f;
            yw::TindrelEngine engine;
            prepareSettled (engine, p, rate, 512, channels);

            auto out = sine (channels, 24000, 1000.0, rate, 0.25f);
            processInBlocks (engine, out, p, stoppedAt (120.0), 512);
            // Skipping the first 12000 samples leaves out the reverb's build-up; the rest holds
            // 250 whole periods of the sine.
            levels[k] = rms (out, 0, 12000, 12000);
        }

        EXPECT_NEAR (juce::Decibels::gainToDecibels (levels[1] / levels[0]), 0.0, 0.5) << channels << " channels";
    }
}
