/*
 * Checks that the engine's output depends on its latest prepare or reset and the audio since then,
 * not on anything earlier. Several tests give two engines different pasts, bring both to the same
 * starting point and require identical samples from identical input. Processing works in place, so
 * an input that is needed again is copied first. The other tests cover the edges: a block without
 * samples, an engine not yet prepared and a block longer than the prepared size.
 */
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

using namespace enginetest;

namespace
{
yw::EngineParams busy()
{
    return everyStageOn (0.6f, 0.5f);
}

juce::AudioBuffer<float> voiceLike (int channels, int numSamples)
{
    return makeSignal (channels, numSamples, [] (int i)
    {
        // The value depends on the sample index alone, so repeated calls give the same signal and
        // outputs can be compared exactly. It stays within 0.5 * (1 + 0.3) = 0.65 of zero.
        return 0.5f * (float) (std::sin (i * 0.031) * std::sin (i * 0.0007) + 0.3 * std::sin (i * 0.29));
    });
}
}

TEST (TindrelEngine, PrepareSizesTheBuffersAndResetsClockAndEnvelope)
{
    yw::TindrelEngine engine;
    engine.prepare (44100.0, 256, 2);
    EXPECT_EQ (engine.getPreparedBlockSize(), 256);
    EXPECT_EQ (engine.getPreparedChannels(), 2);

    auto p = busy();
    p.steps = pattern ("................");
    auto block = voiceLike (2, 4000);
    engine.process (block, p, stoppedAt (120.0));
    // These asserts give the checks after the second prepare their meaning: 4000 samples at 44100
    // Hz and 120 bpm move the clock about 0.18 beat, and the gate has fallen, so 0 and 1 can only
    // come from a restart.
    ASSERT_GT (engine.getFreeRunBeat(), 0.0);
    ASSERT_LT (engine.getGateEnvelope(), 0.5f);

    engine.prepare (96000.0, 1024, 1);
    EXPECT_EQ (engine.getPreparedBlockSize(), 1024);
    EXPECT_EQ (engine.getPreparedChannels(), 1);
    EXPECT_EQ (engine.getFreeRunBeat(), 0.0);
    EXPECT_EQ (engine.getGateEnvelope(), 1.0f);
}

TEST (TindrelEngine, PreparingTwiceOrAfterAnotherRateEqualsPreparingOnce)
{
    const auto input = voiceLike (2, 30000);

    yw::TindrelEngine once;
    once.prepare (48000.0, 512, 2);
    auto expected = input;
    once.process (expected, busy(), stoppedAt (124.0));

    yw::TindrelEngine twice;
    twice.prepare (48000.0, 512, 2);
    twice.prepare (48000.0, 512, 2);
    auto out = input;
    twice.process (out, busy(), stoppedAt (124.0));
    expectSame (out, expected);

    // Also after running at another rate with other settings: the second prepare silences all history.
    yw::TindrelEngine again;
    again.prepare (96000.0, 2048, 2);
    auto elsewhere = voiceLike (2, 9000);
    again.process (elsewhere, yw::EngineParams {}, stoppedAt (124.0));
    again.prepare (48000.0, 512, 2);
    yw::TindrelEngine reference;
    reference.prepare (48000.0, 512, 2);
    // The other engine has already overwritten this buffer, so the two engines get different audio
    // here, and at different rates. The match below cannot come from a shared past.
    reference.process (elsewhere, yw::EngineParams {}, stoppedAt (124.0));
    reference.prepare (48000.0, 512, 2);

    auto fromAgain = input, fromReference = input;
    again.process (fromAgain, busy(), stoppedAt (124.0));
    reference.process (fromReference, busy(), stoppedAt (124.0));
    expectSame (fromAgain, fromReference);
}

TEST (TindrelEngine, ResetSilencesTailsAndOpensTheGateLikePreparingAgain)
{
    const auto before = voiceLike (2, 30000);
    auto p = busy();
    p.steps = pattern ("x...............");

    yw::TindrelEngine reset, prepared;
    for (auto* engine : { &reset, &prepared })
    {
        engine->prepare (48000.0, 512, 2);
        auto warm = before;
        processInBlocks (*engine, warm, p, stoppedAt (124.0), 512);
    }
    // Without a lowered gate here, reading 1 after the reset would prove nothing.
    ASSERT_LT (reset.getGateEnvelope(), 0.5f);

    reset.reset();
    prepared.prepare (48000.0, 512, 2);
    EXPECT_EQ (reset.getGateEnvelope(), 1.0f);
    EXPECT_EQ (reset.getFreeRunBeat(), 0.0);

    // Silence in: no echo or reverb tail of the earlier signal comes out.
    juce::AudioBuffer<float> fromReset (2, 20000), fromPrepared (2, 20000);
    // A new AudioBuffer has undefined contents, so the silence must be written.
    fromReset.clear();
    fromPrepared.clear();
    processInBlocks (reset, fromReset, busy(), stoppedAt (124.0), 512);
    processInBlocks (prepared, fromPrepared, busy(), stoppedAt (124.0), 512);
    EXPECT_EQ (fromReset.getMagnitude (0, 20000), 0.0f);

    // Both engines have taken the same 20000 silent samples, so their clocks agree when the signal
    // returns.
    auto a = before, b = before;
    processInBlocks (reset, a, busy(), stoppedAt (124.0), 512);
    processInBlocks (prepared, b, busy(), stoppedAt (124.0), 512);
    expectSame (a, b);
}

TEST (TindrelEngine, EmptyBlockMeasuresNothing)
{
    yw::TindrelEngine engine;
    engine.prepare (48000.0, 512, 2);
    auto warm = voiceLike (2, 5000);
    engine.process (warm, busy(), stoppedAt (120.0));

    juce::AudioBuffer<float> empty (2, 0);
    const auto meters = engine.process (empty, busy(), stoppedAt (120.0));
    EXPECT_EQ (meters.step, 0);
    EXPECT_EQ (meters.peak, (std::array<float, 2> {}));
    EXPECT_EQ (meters.rms, (std::array<float, 2> {}));
}

TEST (TindrelEngine, BeforePrepareTheBufferPassesButTheClockRuns)
{
    yw::TindrelEngine engine;
    const auto input = voiceLike (2, 22050);
    auto out = input;
    const auto meters = engine.process (out, busy(), stoppedAt (120.0));

    expectSame (out, input);
    // The samples pass through unmeasured, so the peaks stay zero although the buffer holds a
    // signal.
    EXPECT_EQ (meters.peak, (std::array<float, 2> {}));
    // 44100 Hz until prepared: half a second at 120 bpm is one beat, four sixteenths.
    EXPECT_DOUBLE_EQ (engine.getFreeRunBeat(), 1.0);
    EXPECT_EQ (meters.step, 3);
}

TEST (TindrelEngine, BlockLongerThanPreparedIsProcessedWhole)
{
    const auto input = voiceLike (2, 10000);

    yw::TindrelEngine longBlocks;
    longBlocks.prepare (48000.0, 512, 2);
    auto whole = input;
    longBlocks.process (whole, busy(), stoppedAt (124.0));

    yw::TindrelEngine hostSizedBlocks;
    hostSizedBlocks.prepare (48000.0, 512, 2);
    auto inBlocks = input;
    processInBlocks (hostSizedBlocks, inBlocks, busy(), stoppedAt (124.0), 512);

    expectSame (whole, inBlocks);
    // Sample 9000 lies far beyond the prepared 512, so a change there shows that the end of the
    // long block was processed and that the match above is not between two untouched copies.
    EXPECT_NE (whole.getSample (0, 9000), input.getSample (0, 9000));
}
