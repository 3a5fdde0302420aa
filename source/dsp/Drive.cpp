/*
 * Shapes the block in place with a curve whose steepness, normalisation and blend all follow one
 * ramped setting. Each block first moves the ramp's target; a ramp at rest then gives one curve
 * for the whole block, or leaves it alone at a setting near zero, while a moving one builds a
 * curve per sample. The ramp gets its length in prepare, so that has to run before process.
 */
#include "Drive.h"
#include "FastTanh.h"
#include "SmoothedRun.h"

namespace yw
{
namespace
{
    // At this setting or below the stage leaves the signal untouched.
    constexpr float offBelow = 0.001f;

    struct Curve
    {
        // The blend starts at 0, so the curve grows out of the untouched signal instead of jumping
        // in at offBelow. At a drive of 0.1, k is 2.5 and blend 0.5; from 0.2 up only the shaped
        // signal is left.
        float k, norm, blend;

        explicit Curve (float drive)
            : k (1.0f + 15.0f * drive), norm (1.0f / std::tanh (k)), blend (juce::jmin (5.0f * drive, 1.0f)) {}

        float operator() (float x) const noexcept { return x + blend * (fastTanh (k * x) * norm - x); }
    };
}

void Drive::prepare (const juce::dsp::ProcessSpec& spec)
{
    driveSmoother.reset (spec.sampleRate, 0.03);
    reset();
}

void Drive::reset()
{
    snapToTarget (driveSmoother);
}

void Drive::process (const juce::dsp::AudioBlock<float>& block, const EngineParams& params)
{
    driveSmoother.setTargetValue (juce::jlimit (0.0f, 1.0f, params.drive));
    const auto numSamples = (int) block.getNumSamples();

    if (! driveSmoother.isSmoothing())
    {
        if (driveSmoother.getTargetValue() <= offBelow)
            return;

        // At rest the curve's three values hold for the whole block.
        const Curve curve (driveSmoother.getTargetValue());
        for (size_t c = 0; c < block.getNumChannels(); ++c)
        {
            float* samples = block.getChannelPointer (c);
            for (int i = 0; i < numSamples; ++i)
                samples[i] = curve (samples[i]);
        }
        return;
    }

    // Ramping: a curve for every sample, shared by the channels.
    float drives[runLength];
    for (int runStart = 0; runStart < numSamples; runStart += runLength)
    {
        const int length = juce::jmin (runLength, numSamples - runStart);
        fillRun (driveSmoother, drives, length);

        for (int i = 0; i < length; ++i)
        {
            // fillRun has already advanced the ramp over this sample, so skipping it does not hold
            // the ramp back.
            if (drives[i] <= offBelow)
                continue;

            const Curve curve (drives[i]);
            for (size_t c = 0; c < block.getNumChannels(); ++c)
            {
                float* sample = block.getChannelPointer (c) + runStart + i;
                *sample = curve (*sample);
            }
        }
    }
}
}
