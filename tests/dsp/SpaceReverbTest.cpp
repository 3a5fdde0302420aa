/*
 * Checks the amount at which the reverb starts to change the effect path, and that starting it
 * leaves the level nearly unchanged. Each case settles a new engine on its own settings first, so
 * no ramp from other settings blurs the comparison, and runs in mono and stereo.
 */
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

using namespace enginetest;

namespace
{
constexpr double rate = 48000.0;
}

TEST (SpaceReverb, ReverbRunsAboveAnAmountOf0_001)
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
            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < 24000; ++i)
                    changed = changed || out.getSample (ch, i) != input.getSample (ch, i);

            EXPECT_EQ (changed, c.runs) << channels << " channels, reverb " << c.amount;

            // A running reverb leaves a tail after the click on every channel.
            if (c.runs)
            {
                // The window starts 2000 samples after the click, so the dry click itself cannot
                // satisfy this check.
                for (int ch = 0; ch < channels; ++ch)
                    EXPECT_GT (peak (out, ch, 2000, 22000), 0.0f) << channels << " channels, reverb " << c.amount;
            }
        }
    }
}

TEST (SpaceReverb, SwitchingTheReverbInKeepsTheEffectPathLevel)
{
    for (const int channels : { 1, 2 })
    {
        double levels[2] {};

        for (const int k : { 0, 1 })
        {
            auto p = effectPathParams();
            // The two amounts lie on either side of the switching point: 0.001 leaves the reverb
            // off, 0.002 runs it.
            p.reverbAmount = k == 0 ? 0.001f : 0.002f;
            yw::TindrelEngine engine;
            prepareSettled (engine, p, rate, 512, channels);

            auto out = sine (channels, 24000, 1000.0, rate, 0.25f);
            processInBlocks (engine, out, p, stoppedAt (120.0), 512);
            // Measures only the second half, after the reverb has had 0.25 s to build up; 12000
            // samples hold 250 whole cycles of the sine.
            levels[k] = rms (out, 0, 12000, 12000);
        }

        EXPECT_NEAR (juce::Decibels::gainToDecibels (levels[1] / levels[0]), 0.0, 0.5) << channels << " channels";
    }
}
