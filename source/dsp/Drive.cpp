/*
 * Bends each sample in place along a tanh curve, blended with the input.
 */
#include "Drive.h"
#include "FastTanh.h"

namespace yw
{
void Drive::process (const juce::dsp::AudioBlock<float>& block, float drive) const
{
    if (drive <= 0.001f)
        return;

    const float k = 1.0f + 15.0f * drive;
    const float norm = 1.0f / std::tanh (k);
    // Even k = 1 bends the signal, so the curve fades in and takes over at drive 0.2.
    const float blend = juce::jmin (5.0f * drive, 1.0f);

    for (size_t c = 0; c < block.getNumChannels(); ++c)
    {
        float* samples = block.getChannelPointer (c);

        for (size_t i = 0; i < block.getNumSamples(); ++i)
            samples[i] += blend * (fastTanh (k * samples[i]) * norm - samples[i]);
    }
}
}
