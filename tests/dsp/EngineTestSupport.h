#pragma once

#include "dsp/TindrelEngine.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace enginetest
{
inline std::array<bool, 16> pattern (const char* steps)
{
    std::array<bool, 16> result {};
    for (size_t i = 0; i < result.size(); ++i)
        result[i] = steps[i] == 'x';
    return result;
}

// Everything but the gate out of the way: no effects, the effect path not mixed in, unity gain,
// and the gate open (chop "OFF").
inline yw::EngineParams plainParams()
{
    yw::EngineParams p;
    p.rate = 0;
    p.steps = pattern ("xxxxxxxxxxxxxxxx");
    p.gateOn = true;
    p.depth = 1.0f;
    p.attackMs = 0.5f;
    p.releaseMs = 2.0f;
    p.swing = 0.0f;
    p.triplet = false;
    p.delayAmount = 0.0f;
    p.delayDivision = 1;
    p.reverbAmount = 0.0f;
    p.filterSetting = 0.0f;
    p.drive = 0.0f;
    p.mix = 0.0f;
    p.outDb = 0.0f;
    p.bypass = false;
    return p;
}

// Every stage in the sound: the default pattern chopping, a low-pass, echoes and a room at the given amounts.
inline yw::EngineParams everyStageOn (float delayAmount, float reverbAmount)
{
    yw::EngineParams p;
    p.steps = pattern ("xx.xx.x.xx.x..x.");
    p.filterSetting = -0.4f;
    p.delayAmount = delayAmount;
    p.reverbAmount = reverbAmount;
    return p;
}

// The effect path alone at the output.
inline yw::EngineParams effectPathParams()
{
    auto p = plainParams();
    p.mix = 1.0f;
    return p;
}

inline yw::HostTiming stoppedAt (double bpm)
{
    yw::HostTiming t;
    t.bpm = bpm;
    return t;
}

// An engine whose smoothers already sit at the targets of `params`: the first block after preparing, here one
// of no samples, puts them there, so later blocks ramp from them as from any settings the engine has run with.
inline void prepareSettled (yw::TindrelEngine& engine, const yw::EngineParams& params, double sampleRate,
                            int blockSize = 512, int channels = 2, double bpm = 120.0)
{
    engine.prepare (sampleRate, blockSize, channels);
    juce::AudioBuffer<float> noSamples (channels, 0);
    engine.process (noSamples, params, stoppedAt (bpm));
}

inline juce::AudioBuffer<float> makeSignal (int channels, int numSamples, const std::function<float (int)>& sampleAt)
{
    juce::AudioBuffer<float> buffer (channels, numSamples);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (c, i, sampleAt (i));
    return buffer;
}

inline juce::AudioBuffer<float> sine (int channels, int numSamples, double frequency, double sampleRate,
                                      float amplitude = 1.0f)
{
    return makeSignal (channels, numSamples, [=] (int i)
    {
        return amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / sampleRate);
    });
}

inline juce::AudioBuffer<float> constant (int channels, int numSamples, float value)
{
    return makeSignal (channels, numSamples, [=] (int) { return value; });
}

inline juce::AudioBuffer<float> click (int channels, int numSamples, int at = 0)
{
    return makeSignal (channels, numSamples, [=] (int i) { return i == at ? 1.0f : 0.0f; });
}

// Runs `buffer` through the engine in blocks of `blockSize`, each block a view onto the buffer's own memory.
inline void processInBlocks (yw::TindrelEngine& engine, juce::AudioBuffer<float>& buffer, const yw::EngineParams& params,
                             const yw::HostTiming& timing, int blockSize)
{
    for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
    {
        const int length = juce::jmin (blockSize, buffer.getNumSamples() - start);
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, length);
        engine.process (block, params, timing);
    }
}

// Root mean square of one channel over [start, start + length).
inline double rms (const juce::AudioBuffer<float>& buffer, int channel, int start, int length)
{
    double sum = 0.0;
    for (int i = start; i < start + length; ++i)
        sum += (double) buffer.getSample (channel, i) * buffer.getSample (channel, i);
    return std::sqrt (sum / length);
}

inline float peak (const juce::AudioBuffer<float>& buffer, int channel, int start, int length)
{
    return buffer.getMagnitude (channel, start, length);
}

// Bit-for-bit equality, reporting the first sample that differs.
inline void expectSame (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    ASSERT_EQ (a.getNumChannels(), b.getNumChannels());
    ASSERT_EQ (a.getNumSamples(), b.getNumSamples());
    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            ASSERT_EQ (a.getSample (c, i), b.getSample (c, i)) << c << ", " << i;
}
}
