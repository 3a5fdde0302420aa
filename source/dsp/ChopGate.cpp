#include "ChopGate.h"
#include "SmoothedRun.h"

namespace yw
{
void ChopGate::prepare (double newSampleRate)
{
    sampleRate = (float) newSampleRate;
    depthSmoother.reset (newSampleRate, 0.03);
    reset();
}

void ChopGate::reset()
{
    snapToTarget (depthSmoother);
    envelope = 1.0f;
}

int ChopGate::process (const juce::dsp::AudioBlock<float>& block, const EngineParams& params, const StepClock& clock)
{
    depthSmoother.setTargetValue (juce::jlimit (0.0f, 1.0f, params.depth));

    const bool patternActive = params.rate >= 1 && params.gateOn;

    // The times are time constants: after one of them the envelope has covered about 63 % of its way.
    const auto coefficientFor = [this] (float milliseconds)
    {
        return std::exp (-1.0f / (juce::jmax (milliseconds, 0.1f) * 0.001f * sampleRate));
    };
    const float attackCoefficient = coefficientFor (params.attackMs);
    const float releaseCoefficient = coefficientFor (params.releaseMs);

    const int numChannels = (int) block.getNumChannels();
    const int numSamples = (int) block.getNumSamples();
    float depths[runLength];
    float gains[runLength];
    int step = 0;

    for (int runStart = 0; runStart < numSamples; runStart += runLength)
    {
        const int length = juce::jmin (runLength, numSamples - runStart);
        fillRun (depthSmoother, depths, length);

        // Steps last hundreds of samples: a run that starts and ends on the same step needs no clock
        // in between.
        const auto firstCount = clock.stepCountAt (runStart);
        const bool oneStep = firstCount == clock.stepCountAt (runStart + length - 1);

        for (int i = 0; i < length; ++i)
        {
            step = oneStep ? (int) (firstCount & 15) : clock.stepAt (runStart + i);
            const float target = ! patternActive || params.steps[(size_t) step] ? 1.0f : 0.0f;
            const float coefficient = envelope < target ? attackCoefficient : releaseCoefficient;
            envelope = target + (envelope - target) * coefficient;
            gains[i] = 1.0f - (1.0f - envelope) * depths[i];
        }

        for (int c = 0; c < numChannels; ++c)
            juce::FloatVectorOperations::multiply (block.getChannelPointer ((size_t) c) + runStart, gains, length);
    }

    return step;
}
}
