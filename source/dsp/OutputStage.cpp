/*
 * Mixes three signals sample by sample: the chopped and the wet one by the mix, their sum scaled
 * by the output gain, and that faded against the dry one by the bypass weight. The three controls
 * run through linear ramps, read out in short runs that the channels share, so both sides of a
 * stereo signal move together. The result overwrites the chopped block, whose size sets the loops:
 * wet and dry must have at least as many channels and samples.
 */
#include "OutputStage.h"
#include "SmoothedRun.h"

namespace yw
{
void OutputStage::prepare (const juce::dsp::ProcessSpec& spec)
{
    mixSmoother.reset (spec.sampleRate, 0.03);
    outGainSmoother.reset (spec.sampleRate, 0.03);
    bypassSmoother.reset (spec.sampleRate, 0.01);
    reset();
}

void OutputStage::reset()
{
    snapToTarget (mixSmoother);
    snapToTarget (outGainSmoother);
    snapToTarget (bypassSmoother);
}

void OutputStage::process (const juce::dsp::AudioBlock<float>& chopped, const juce::dsp::AudioBlock<const float>& wet,
                           const juce::dsp::AudioBlock<const float>& dry, const EngineParams& params)
{
    mixSmoother.setTargetValue (params.mix);
    // At -100 dB or below the gain is exactly 0, true silence; -20 dB gives 0.1.
    outGainSmoother.setTargetValue (juce::Decibels::decibelsToGain (params.outDb, -100.0f));
    bypassSmoother.setTargetValue (params.bypass ? 1.0f : 0.0f);

    const int numChannels = (int) chopped.getNumChannels();
    const int numSamples = (int) chopped.getNumSamples();
    float mixes[runLength], gains[runLength], bypasses[runLength];

    for (int runStart = 0; runStart < numSamples; runStart += runLength)
    {
        const int length = juce::jmin (runLength, numSamples - runStart);
        fillRun (mixSmoother, mixes, length);
        fillRun (outGainSmoother, gains, length);
        fillRun (bypassSmoother, bypasses, length);

        for (int c = 0; c < numChannels; ++c)
        {
            float* out = chopped.getChannelPointer ((size_t) c) + runStart;
            const float* wetIn = wet.getChannelPointer ((size_t) c) + runStart;
            const float* dryIn = dry.getChannelPointer ((size_t) c) + runStart;

            for (int i = 0; i < length; ++i)
            {
                // A mix of 0.6 with 0.5 chopped and 1.0 wet gives 0.2 + 0.6 = 0.8 before the gain.
                const float processed = (out[i] * (1.0f - mixes[i]) + wetIn[i] * mixes[i]) * gains[i];

                // Weighted rather than interpolated, so that full bypass gives back the input bit for bit.
                out[i] = processed * (1.0f - bypasses[i]) + dryIn[i] * bypasses[i];
            }
        }
    }
}
}
