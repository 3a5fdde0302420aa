#include "EngineTestSupport.h"

#include <gtest/gtest.h>

using namespace enginetest;

namespace
{
// Gain of the effect path for a sine at `frequency`, measured after the filter and its ramps have settled.
double gainAt (yw::TindrelEngine& engine, const yw::EngineParams& params, double frequency, double sampleRate)
{
    auto signal = sine (2, (int) sampleRate, frequency, sampleRate);
    engine.process (signal, params, stoppedAt (120.0));
    const int measured = (int) sampleRate / 2;
    return rms (signal, 0, (int) sampleRate - measured, measured) / std::sqrt (0.5);
}

double filterGain (float setting, double frequency, double sampleRate)
{
    auto p = effectPathParams();
    p.filterSetting = setting;
    yw::TindrelEngine engine;
    prepareSettled (engine, p, sampleRate);
    return gainAt (engine, p, frequency, sampleRate);
}
}

TEST (BipolarFilter, FilterAmountFadesInOutsideTheDeadZone)
{
    // A high-pass removes DC completely, so a settled DC level shows how much of the filter is mixed in.
    const struct { float setting; float remainingDc; } cases[] = {
        { 0.0f, 1.0f }, { 0.03f, 1.0f }, { 0.065f, 0.5f }, { 0.1f, 0.0f }, { 0.5f, 0.0f },
    };

    for (const auto& c : cases)
    {
        auto p = effectPathParams();
        p.filterSetting = c.setting;
        yw::TindrelEngine engine;
        prepareSettled (engine, p, 48000.0);
        auto dc = constant (1, 48000, 1.0f);
        engine.process (dc, p, stoppedAt (120.0));
        EXPECT_NEAR (dc.getSample (0, 47999), c.remainingDc, 1e-3) << "filter " << c.setting;
    }

    // The low-pass side fades the same way; in the dead zone the signal is untouched.
    for (const float setting : { -0.03f, 0.0f, 0.03f })
        EXPECT_NEAR (filterGain (setting, 15000.0, 48000.0), 1.0, 1e-6) << setting;
    EXPECT_LT (filterGain (-0.1f, 15000.0, 48000.0), 0.8);
}

TEST (BipolarFilter, FilterEndsAreA200HzLowPassAndA4kHzHighPass)
{
    // A Butterworth response: -3 dB at the cutoff, 12 dB per octave beyond it.
    EXPECT_NEAR (filterGain (-1.0f, 200.0, 44100.0), std::sqrt (0.5), 0.01);
    EXPECT_NEAR (filterGain (-1.0f, 2000.0, 44100.0), 0.01, 0.002);
    EXPECT_GT (filterGain (-1.0f, 100.0, 44100.0), 0.96);

    EXPECT_NEAR (filterGain (1.0f, 4000.0, 48000.0), std::sqrt (0.5), 0.01);
    EXPECT_NEAR (filterGain (1.0f, 400.0, 48000.0), 0.01, 0.002);
    EXPECT_GT (filterGain (1.0f, 16000.0, 48000.0), 0.96);
}

TEST (BipolarFilter, ACrossingOfTheCentreEndsInTheNewModeWhetherSlowOrInOneJump)
{
    constexpr double rate = 48000.0;
    auto lowPass = effectPathParams();
    lowPass.filterSetting = -0.5f;
    auto centre = lowPass;
    centre.filterSetting = 0.0f;
    auto highPass = lowPass;
    highPass.filterSetting = 0.5f;

    // Slowly: through the centre, resting there longer than the 30 ms fade.
    {
        yw::TindrelEngine engine;
        prepareSettled (engine, lowPass, rate);
        auto rest = constant (2, 4800, 0.0f);
        engine.process (rest, centre, stoppedAt (120.0));
        engine.process (rest, centre, stoppedAt (120.0));

        EXPECT_NEAR (gainAt (engine, highPass, 283.0, rate), std::sqrt (0.5), 0.01);
        EXPECT_NEAR (gainAt (engine, highPass, 28.3, rate), 0.01, 0.002);
    }

    // In one jump, either way: the old mode fades out and the new one in, and the result is the new mode.
    for (const auto& [from, to] : { std::pair (lowPass, highPass), std::pair (highPass, lowPass) })
    {
        yw::TindrelEngine engine;
        prepareSettled (engine, from, rate);
        const bool toHighPass = to.filterSetting > 0.0f;
        const double cutoff = toHighPass ? 283.0 : 2000.0;
        EXPECT_NEAR (gainAt (engine, to, cutoff, rate), std::sqrt (0.5), 0.01) << to.filterSetting;
        EXPECT_LT (gainAt (engine, to, toHighPass ? cutoff / 10.0 : cutoff * 10.0, rate), 0.012) << to.filterSetting;
    }
}
