#pragma once

#include <juce_dsp/juce_dsp.h>

namespace yw
{
// One control for two filters: a low-pass left of centre, a high-pass right of it, out of the path around
// the centre. The mode only changes while the filter is faded out, so the switch is never heard.
class BipolarFilter
{
public:
    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset();
    void process (const juce::dsp::AudioBlock<float>& block, float setting);

private:
    double sampleRate = 44100.0;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> amountSmoother;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Multiplicative> cutoffSmoother { 1.0f };
    juce::dsp::StateVariableTPTFilter<float> filter;
    bool isHighPass = false;
};
}
