#pragma once

#include "model/EngineParams.h"
#include "StepClock.h"

#include <juce_dsp/juce_dsp.h>

namespace yw
{
// Opens and closes the voice on the pattern's steps, with exponential attack and release and a depth that
// sets how far a closed step closes.
class ChopGate
{
public:
    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset();

    // Multiplies the block by the gate's gain, in place; returns the step of the block's last sample.
    int process (const juce::dsp::AudioBlock<float>& block, const EngineParams& params, const StepClock& clock);

    // Puts the envelope where the pattern holds it at the clock's first sample, as if the clock had always run
    // there: a transport that starts owes nothing to where the plug-in's own clock stood before.
    void settleAt (const EngineParams& params, const StepClock& clock);

    float getEnvelope() const noexcept { return target + distance; }

private:
    static float targetAt (const EngineParams& params, const StepClock& clock, int sampleIndex);

    float sampleRate = 44100.0f;
    // The envelope is kept as the target it approaches and its distance from it: the distance shrinks by
    // one multiplication a sample, and only a new target moves it.
    float target = 1.0f;
    float distance = 0.0f;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> depthSmoother;
};
}
