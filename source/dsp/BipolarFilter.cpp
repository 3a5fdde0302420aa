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
    state1.assign (spec.numChannels, 0.0f);
    state2.assign (spec.numChannels, 0.0f);
    amountSmoother.reset (sampleRate, 0.03);
    cutoffSmoother.reset (sampleRate, 0.05);
    reset();
}

// The mode stays: it follows the control, not the audio.
void BipolarFilter::reset()
{
    std::fill (state1.begin(), state1.end(), 0.0f);
    std::fill (state2.begin(), state2.end(), 0.0f);
    snapToTarget (amountSmoother);
    cutoffSmoother.setCurrentAndTargetValue (1000.0f);
}

BipolarFilter::Coefficients BipolarFilter::coefficientsFor (float cutoff, double sampleRate)
{
    const auto resonance = (float) (1.0 / juce::MathConstants<double>::sqrt2);
    Coefficients c;
    c.g = (float) std::tan (juce::MathConstants<double>::pi * cutoff / sampleRate);
    c.r2 = (float) (1.0 / resonance);
    c.h = (float) (1.0 / (1.0 + c.r2 * c.g + c.g * c.g));
    return c;
}

void BipolarFilter::process (const juce::dsp::AudioBlock<float>& block, float setting)
{
    amountSmoother.setTargetValue (curves::filterAmount (setting));

    const bool wantsHighPass = setting > 0.0f;

    if (wantsHighPass != isHighPass && amountSmoother.getCurrentValue() < 0.001f)
    {
        isHighPass = wantsHighPass;
        std::fill (state1.begin(), state1.end(), 0.0f);
        std::fill (state2.begin(), state2.end(), 0.0f);
    }

    const float cutoff = isHighPass ? curves::highPassCutoffHz (setting) : curves::lowPassCutoffHz (setting);
    cutoffSmoother.setTargetValue (juce::jlimit (20.0f, (float) (0.45 * sampleRate), cutoff));

    const int numChannels = juce::jmin ((int) block.getNumChannels(), (int) state1.size());
    const int numSamples = (int) block.getNumSamples();

    // At rest in the dead zone the whole stage, cutoff ramp and filter state included, stands still.
    if (numSamples == 0 || ! (amountSmoother.isSmoothing() || amountSmoother.getTargetValue() > 0.0f))
        return;

    float amounts[cutoffSliceLength];

    for (int sliceStart = 0; sliceStart < numSamples; sliceStart += cutoffSliceLength)
    {
        const int length = juce::jmin (cutoffSliceLength, numSamples - sliceStart);
        const auto coefficients = coefficientsFor (cutoffSmoother.skip (length), sampleRate);
        fillRun (amountSmoother, amounts, length);

        if (numChannels == 2)
            processSlice<2> (block, 0, sliceStart, length, amounts, coefficients);
        else
            for (int c = 0; c < numChannels; ++c)
                processSlice<1> (block, c, sliceStart, length, amounts, coefficients);
    }
}

template <int numChannels>
void BipolarFilter::processSlice (const juce::dsp::AudioBlock<float>& block, int firstChannel, int start, int length,
                                  const float* amounts, Coefficients k)
{
    const float feedback = k.g + k.r2;
    float* samples[(size_t) numChannels];
    float s1[(size_t) numChannels], s2[(size_t) numChannels];

    for (int c = 0; c < numChannels; ++c)
    {
        samples[c] = block.getChannelPointer ((size_t) (firstChannel + c)) + start;
        s1[c] = state1[(size_t) (firstChannel + c)];
        s2[c] = state2[(size_t) (firstChannel + c)];
    }

    // Sample by sample across the channels: each channel's filter is one long chain of dependent operations,
    // and interleaving the channels lets the processor overlap their chains.
    for (int i = 0; i < length; ++i)
    {
        for (int c = 0; c < numChannels; ++c)
        {
            const float x = samples[c][i];
            const float highPass = k.h * (x - s1[c] * feedback - s2[c]);
            const float bandPass = highPass * k.g + s1[c];
            s1[c] = highPass * k.g + bandPass;
            const float lowPass = bandPass * k.g + s2[c];
            s2[c] = bandPass * k.g + lowPass;

            const float y = isHighPass ? highPass : lowPass;
            samples[c][i] = x + amounts[i] * (y - x);
        }
    }

    for (int c = 0; c < numChannels; ++c)
    {
        state1[(size_t) (firstChannel + c)] = s1[c];
        state2[(size_t) (firstChannel + c)] = s2[c];
    }
}
}
