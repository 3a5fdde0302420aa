#include "EngineTestSupport.h"
#include "dsp/FastTanh.h"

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

TEST (Colour, FastTanhStaysWithinAFewUlpsOfTheLibrary)
{
    const auto ulpsApart = [] (float a, float b)
    {
        const auto ordered = [] (float f)
        {
            std::int32_t bits;
            std::memcpy (&bits, &f, sizeof (bits));
            return bits < 0 ? (std::int64_t) std::numeric_limits<std::int32_t>::min() - bits : (std::int64_t) bits;
        };
        return std::abs (ordered (a) - ordered (b));
    };

    std::int64_t worst = 0;
    for (float x = -40.0f; x < 40.0f; x += 0.000731f)
        worst = std::max (worst, ulpsApart (yw::fastTanh (x), std::tanh (x)));

    EXPECT_LE (worst, 4);
    EXPECT_EQ (yw::fastTanh (0.0f), 0.0f);
    EXPECT_EQ (yw::fastTanh (1.0e-20f), 1.0e-20f);
    EXPECT_EQ (yw::fastTanh (1.0e30f), 1.0f);
    EXPECT_EQ (yw::fastTanh (-std::numeric_limits<float>::infinity()), -1.0f);
}

TEST (Colour, DriveLiftsQuietSignalsAndKeepsFullScale)
{
    const struct { float drive; float amplitude; float minimumPeak, maximumPeak; } cases[] = {
        { 1.0f, 1.0f, 0.9999f, 1.0f },
        { 1.0f, 0.01f, 0.155f, 0.161f },      // k / tanh(k) = 16, less the curve's own bend
        { 0.2f, 0.01f, 0.039f, 0.0401f },     // about +12 dB
        { 0.002f, 0.5f, 0.5008f, 0.5014f },   // k = 1.03 at a blend of 0.01: barely touched
    };

    for (const auto& c : cases)
    {
        auto p = effectPathParams();
        p.drive = c.drive;
        yw::TindrelEngine engine;
        prepareSettled (engine, p, 48000.0);
        auto signal = sine (2, 4800, 100.0, 48000.0, c.amplitude);
        engine.process (signal, p, stoppedAt (120.0));
        EXPECT_GE (peak (signal, 0, 0, 4800), c.minimumPeak) << "drive " << c.drive << ", amplitude " << c.amplitude;
        EXPECT_LE (peak (signal, 1, 0, 4800), c.maximumPeak) << "drive " << c.drive << ", amplitude " << c.amplitude;
    }

    // At 0.001 and below the drive is out of the path altogether.
    auto p = effectPathParams();
    p.drive = 0.001f;
    yw::TindrelEngine engine;
    prepareSettled (engine, p, 48000.0);
    const auto input = sine (2, 4800, 100.0, 48000.0, 0.5f);
    auto out = input;
    engine.process (out, p, stoppedAt (120.0));
    for (int i = 0; i < 4800; ++i)
        ASSERT_EQ (out.getSample (0, i), input.getSample (0, i));
}

TEST (Colour, FilterAmountFadesInOutsideTheDeadZone)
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

TEST (Colour, FilterEndsAreA200HzLowPassAndA4kHzHighPass)
{
    // A Butterworth response: -3 dB at the cutoff, 12 dB per octave beyond it.
    EXPECT_NEAR (filterGain (-1.0f, 200.0, 44100.0), std::sqrt (0.5), 0.01);
    EXPECT_NEAR (filterGain (-1.0f, 2000.0, 44100.0), 0.01, 0.002);
    EXPECT_GT (filterGain (-1.0f, 100.0, 44100.0), 0.96);

    EXPECT_NEAR (filterGain (1.0f, 4000.0, 48000.0), std::sqrt (0.5), 0.01);
    EXPECT_NEAR (filterGain (1.0f, 400.0, 48000.0), 0.01, 0.002);
    EXPECT_GT (filterGain (1.0f, 16000.0, 48000.0), 0.96);
}

TEST (Colour, ACrossingOfTheCentreEndsInTheNewModeWhetherSlowOrInOneJump)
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
