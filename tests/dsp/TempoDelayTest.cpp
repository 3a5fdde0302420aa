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

TEST (TempoDelay, EchoesRepeatEveryDelayTimeAtFeedbackOf82Percent)
{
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
        EXPECT_NEAR (out.getSample (0, c.samplesApart), 1.0f, 1e-6);
        EXPECT_NEAR (out.getSample (1, 2 * c.samplesApart), 0.82f, 1e-6);
        EXPECT_NEAR (out.getSample (0, 3 * c.samplesApart), 0.82f * 0.82f, 1e-6);
    }
}

TEST (TempoDelay, TempoChangeGlidesTheDelayTimeOver80Milliseconds)
{
    // At 120 bpm "1/4" is 24000 samples, at 60 bpm 48000; the glide takes 3840 samples.
    const auto p = delayOnly (1.0f, 3);
    yw::TindrelEngine engine;
    prepareSettled (engine, p, rate, 512, 1, 120.0);

    // A short pulse that, while the delay time grows by 6.25 samples per sample, is read back halfway
    // through the glide: the read point t - d(t) meets the pulse where d = 24000 + 6.25 (t - change).
    constexpr int change = 40000;
    constexpr int pulseLength = 16;
    const int pulseStart = change - 24000 - (int) (5.25 * 1920) - pulseLength / 2;
    auto before = makeSignal (1, change, [=] (int i) { return i >= pulseStart && i < pulseStart + pulseLength ? 1.0f : 0.0f; });
    engine.process (before, p, stoppedAt (120.0));

    auto after = constant (1, 3840, 0.0f);
    engine.process (after, p, stoppedAt (60.0));

    double weightedTime = 0.0, weight = 0.0;
    for (int i = 0; i < 3840; ++i)
    {
        weightedTime += i * (double) after.getSample (0, i);
        weight += after.getSample (0, i);
    }

    ASSERT_GT (weight, 0.5);
    EXPECT_NEAR (weightedTime / weight, 1920.0, 2.0);
}

TEST (TempoDelay, DelayAtZeroStillKeepsItsHistory)
{
    yw::TindrelEngine engine;
    prepareSettled (engine, delayOnly (0.0f, 1), rate);

    auto first = click (2, 6000);
    engine.process (first, delayOnly (0.0f, 1), stoppedAt (120.0));
    EXPECT_EQ (peak (first, 0, 1, 5999), 0.0f);

    // Raised later, the amount brings in the echo of the click that passed while it was 0.
    auto second = constant (2, 12000, 0.0f);
    engine.process (second, delayOnly (0.5f, 1), stoppedAt (120.0));
    EXPECT_NEAR (second.getSample (0, 6000), 0.5f, 1e-6);
    EXPECT_NEAR (second.getSample (1, 6000), 0.5f, 1e-6);
}
