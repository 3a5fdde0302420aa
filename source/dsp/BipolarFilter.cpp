#include "BipolarFilter.h"
#include "ControlCurves.h"
#include "SmoothedRun.h"

namespace yw
{
namespace
{
    // The cutoff moves in steps of this many samples, each costing one tangent.
    constexpr int cutoffSliceLength = 32;
}

void BipolarFilter::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    filter.prepare (spec);
    amountSmoother.reset (sampleRate, 0.03);
    cutoffSmoother.reset (sampleRate, 0.05);
    reset();
}

// The mode and the filter type stay: they follow the control, not the audio.
void BipolarFilter::reset()
{
    filter.reset();
    snapToTarget (amountSmoother);
    cutoffSmoother.setCurrentAndTargetValue (1000.0f);
}

void BipolarFilter::process (const juce::dsp::AudioBlock<float>& block, float setting)
{
    amountSmoother.setTargetValue (curves::filterAmount (setting));

    const bool wantsHighPass = setting > 0.0f;

    if (wantsHighPass != isHighPass && amountSmoother.getCurrentValue() < 0.001f)
    {
        isHighPass = wantsHighPass;
        filter.setType (isHighPass ? juce::dsp::StateVariableTPTFilterType::highpass
                                   : juce::dsp::StateVariableTPTFilterType::lowpass);
        filter.reset();
    }

    const float cutoff = isHighPass ? curves::highPassCutoffHz (setting) : curves::lowPassCutoffHz (setting);
    cutoffSmoother.setTargetValue (juce::jlimit (20.0f, (float) (0.45 * sampleRate), cutoff));

    const int numChannels = (int) block.getNumChannels();
    const int numSamples = (int) block.getNumSamples();

    // At rest in the dead zone the whole stage, cutoff ramp and filter state included, stands still.
    if (numSamples == 0 || ! (amountSmoother.isSmoothing() || amountSmoother.getTargetValue() > 0.0f))
        return;

    float amounts[cutoffSliceLength];

    for (int sliceStart = 0; sliceStart < numSamples; sliceStart += cutoffSliceLength)
    {
        const int length = juce::jmin (cutoffSliceLength, numSamples - sliceStart);
        filter.setCutoffFrequency (cutoffSmoother.skip (length));
        fillRun (amountSmoother, amounts, length);

        // Sample by sample across the channels: each channel's filter is one long chain of dependent
        // operations, and interleaving the channels lets the processor overlap their chains.
        for (int i = sliceStart; i < sliceStart + length; ++i)
        {
            const float amount = amounts[i - sliceStart];

            for (int c = 0; c < numChannels; ++c)
            {
                float& sample = block.getChannelPointer ((size_t) c)[i];
                sample += amount * (filter.processSample (c, sample) - sample);
            }
        }
    }
}
}
