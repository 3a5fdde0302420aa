#include "ChopGate.h"
#include "SmoothedRun.h"

namespace yw
{
void ChopGate::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = (float) spec.sampleRate;
    depthSmoother.reset (spec.sampleRate, 0.03);
    reset();
}

void ChopGate::reset()
{
    snapToTarget (depthSmoother);
    target = 1.0f;
    distance = 0.0f;
}

float ChopGate::targetAt (const EngineParams& params, const StepClock& clock, int sampleIndex)
{
    // With the rate at "OFF" or the gate switched off the gate stays open.
    const bool patternActive = params.rate >= 1 && params.gateOn;
    return ! patternActive || params.steps[(size_t) clock.stepAt (sampleIndex)] ? 1.0f : 0.0f;
}

void ChopGate::settleAt (const EngineParams& params, const StepClock& clock)
{
    target = targetAt (params, clock, 0);
    distance = 0.0f;
}

int ChopGate::process (const juce::dsp::AudioBlock<float>& block, const EngineParams& params, const StepClock& clock)
{
    depthSmoother.setTargetValue (juce::jlimit (0.0f, 1.0f, params.depth));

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

    for (int runStart = 0; runStart < numSamples; runStart += runLength)
    {
        const int length = juce::jmin (runLength, numSamples - runStart);
        fillRun (depthSmoother, depths, length);

        // Steps last hundreds of samples: a run that starts and ends on the same step has one target, and
        // needs no clock in between. A run across a step edge looks the target up at every sample.
        const bool oneStep = clock.stepCountAt (runStart) == clock.stepCountAt (runStart + length - 1);
        const int stretch = oneStep ? length : 1;

        for (int stretchStart = 0; stretchStart < length; stretchStart += stretch)
        {
            const float newTarget = targetAt (params, clock, runStart + stretchStart);
            distance += target - newTarget;
            target = newTarget;

            // The envelope rises towards an open step and falls towards a closed one, so the target picks
            // the coefficient, and along one target each sample costs a single multiplication.
            const float coefficient = target > 0.5f ? attackCoefficient : releaseCoefficient;

            for (int i = stretchStart; i < stretchStart + stretch; ++i)
            {
                distance *= coefficient;
                gains[i] = 1.0f - (1.0f - (target + distance)) * depths[i];
            }
        }

        for (int c = 0; c < numChannels; ++c)
            juce::FloatVectorOperations::multiply (block.getChannelPointer ((size_t) c) + runStart, gains, length);
    }

    return numSamples > 0 ? clock.stepAt (numSamples - 1) : 0;
}
}
