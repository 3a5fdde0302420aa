/*
 * Checks the drive's curve at two levels: the tanh approximation alone against std::tanh, then the
 * drive as it comes out of a whole engine. The engine runs process a sine in place after settling.
 * The first cases bound its peak, while the last compares samples with a kept copy of the input.
 */
#include "EngineTestSupport.h"
#include "dsp/FastTanh.h"

#include <gtest/gtest.h>

using namespace enginetest;

TEST (Drive, FastTanhStaysWithinAFewUlpsOfTheLibrary)
{
    const auto ulpsApart = [] (float a, float b)
    {
        const auto ordered = [] (float f)
        {
            std::int32_t bits;
            std::memcpy (&bits, &f, sizeof (bits));
            // Negative floats have bit patterns that rise as the value falls, so they are mirrored
            // below zero: -0.0 and 0.0 both give 0, and the smallest negative denormal gives -1.
            // The 64-bit result keeps differences across the signs from overflowing.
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

TEST (Drive, DriveLiftsQuietSignalsAndKeepsFullScale)
{
    // In the last case a 0.5 peak shapes to tanh(0.515) / tanh(1.03) = 0.612, and blending in 0.01
    // of that gives about 0.5011.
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
    // Exact equality, because even a tiny blend could alter the low bits.
    for (int i = 0; i < 4800; ++i)
        ASSERT_EQ (out.getSample (0, i), input.getSample (0, i));
}
