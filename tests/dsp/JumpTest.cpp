#include "EngineTestSupport.h"

#include <gtest/gtest.h>

using namespace enginetest;

// A setting that jumps while the voice plays (automation, a preset, a host's own control) may change the sound
// but never steps it: around the jump no sample moves from the one before by more than the steadiest of the
// two sounds does, give or take what the change itself brings (an echo fading out beats with the voice).
// The voice is a sine at its crest at the jump, where a step shows most.
TEST (Jump, NoStageClicksWhenItsSettingJumps)
{
    using Params = yw::EngineParams;
    const struct { const char* name; void (*set) (Params&, bool after); } jumps[] = {
        { "drive 0 -> 1", [] (Params& p, bool after) { p.drive = after ? 1.0f : 0.0f; } },
        { "drive 1 -> 0", [] (Params& p, bool after) { p.drive = after ? 0.0f : 1.0f; } },
        { "delay 0.9 -> 0", [] (Params& p, bool after) { p.delayAmount = after ? 0.0f : 0.9f; } },
        { "delay 0 -> 0.9", [] (Params& p, bool after) { p.delayAmount = after ? 0.9f : 0.0f; } },
        { "reverb 0.8 -> 0", [] (Params& p, bool after) { p.reverbAmount = after ? 0.0f : 0.8f; } },
        { "reverb 0 -> 0.8", [] (Params& p, bool after) { p.reverbAmount = after ? 0.8f : 0.0f; } },
        // Across the centre both ways: each mode passes the sine at about -6 dB (a 900 Hz low-pass, a 195 Hz
        // high-pass), so the switch of mode shows as a step unless it is faded.
        { "filter -0.675 -> 0.43", [] (Params& p, bool after) { p.filterSetting = after ? 0.43f : -0.675f; } },
        { "filter 0.43 -> -0.675", [] (Params& p, bool after) { p.filterSetting = after ? -0.675f : 0.43f; } },
        { "mix 0 -> 1", [] (Params& p, bool after) { p.mix = after ? 1.0f : 0.0f; } },
        { "out -12 -> 6 dB", [] (Params& p, bool after) { p.outDb = after ? 6.0f : -12.0f; } },
        { "depth 0 -> 1, closed", [] (Params& p, bool after) { p.rate = 3; p.steps = {}; p.depth = after ? 1.0f : 0.0f; } },
        { "bypass on", [] (Params& p, bool after) { p.drive = 1.0f; p.bypass = after; } },
    };

    constexpr double rate = 48000.0;
    constexpr int blockSize = 240, jumpAt = 24000, length = 48000;

    for (const auto& jump : jumps)
    {
        auto before = effectPathParams();
        jump.set (before, false);
        auto after = before;
        jump.set (after, true);

        yw::TindrelEngine engine;
        prepareSettled (engine, before, rate, blockSize);
        auto signal = sine (2, length, 440.5, rate, 0.3f);   // 440.5 Hz: at its crest at sample 24000
        for (int start = 0; start < length; start += blockSize)
        {
            juce::AudioBuffer<float> block (signal.getArrayOfWritePointers(), 2, start, blockSize);
            engine.process (block, start < jumpAt ? before : after, stoppedAt (120.0));
        }

        const auto largestStep = [&] (int start, int end)
        {
            float largest = 0.0f;
            for (int i = start + 1; i < end; ++i)
                largest = std::max (largest, std::abs (signal.getSample (0, i) - signal.getSample (0, i - 1)));
            return largest;
        };
        const auto steady = std::max (largestStep (jumpAt / 2, jumpAt - 1), largestStep (length - jumpAt / 2, length));
        // An unramped change steps at the jump, the filter's mode at the end of its 15 ms fade-out; later the
        // room's first reflections build up, which is no step.
        EXPECT_LE (largestStep (jumpAt - 1, jumpAt + 1000), 1.5f * steady) << jump.name;
    }
}
