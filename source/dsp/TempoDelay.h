#pragma once

#include <juce_dsp/juce_dsp.h>

namespace yw
{
// A feedback echo whose time follows the tempo. It runs at every amount, so raising the amount brings in
// echoes of what already passed; a change of time glides instead of jumping.
class TempoDelay
{
public:
    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset();
    void process (const juce::dsp::AudioBlock<float>& block, float amount, int division, double tempo);

private:
    double sampleRate = 44100.0;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> timeSmoother;
    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear> line;
};
}
