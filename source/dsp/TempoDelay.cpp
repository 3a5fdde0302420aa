#include "TempoDelay.h"
#include "ControlCurves.h"
#include "SmoothedRun.h"

namespace yw
{
void TempoDelay::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    line.prepare (spec);
    line.setMaximumDelayInSamples ((int) (4.0 * sampleRate) + 1);
    timeSmoother.reset (sampleRate, 0.08);
    reset();
}

void TempoDelay::reset()
{
    line.reset();
    snapToTarget (timeSmoother);
}

void TempoDelay::process (const juce::dsp::AudioBlock<float>& block, float amount, int division, double tempo)
{
    const double seconds = juce::jmin (60.0 / tempo * curves::delayBeats[juce::jlimit (0, 4, division)], 3.99);
    timeSmoother.setTargetValue ((float) (sampleRate * seconds));

    const float feedback = 0.82f * amount;
    const int numChannels = (int) block.getNumChannels();
    const int numSamples = (int) block.getNumSamples();
    float delayTimes[runLength];

    for (int runStart = 0; runStart < numSamples; runStart += runLength)
    {
        const int length = juce::jmin (runLength, numSamples - runStart);
        const bool gliding = timeSmoother.isSmoothing();
        fillRun (timeSmoother, delayTimes, length);

        // One delay time per sample, shared by the channels; a steady time is set once for the whole run.
        if (! gliding)
            line.setDelay (delayTimes[0]);

        for (int i = 0; i < length; ++i)
        {
            if (gliding)
                line.setDelay (delayTimes[i]);

            for (int c = 0; c < numChannels; ++c)
            {
                float& sample = block.getChannelPointer ((size_t) c)[runStart + i];
                const float delayed = line.popSample (c);
                line.pushSample (c, sample + feedback * delayed);
                sample += amount * delayed;
            }
        }
    }
}
}
