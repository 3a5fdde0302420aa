#pragma once

#include "model/EngineParams.h"

#include <juce_dsp/juce_dsp.h>

namespace yw
{
// Blends the chopped signal with the effect path, applies the output gain and crossfades to the untouched
// input under bypass.
class OutputStage
{
public:
    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset();

    // Writes into `chopped`, which holds the gate's output on entry.
    void process (const juce::dsp::AudioBlock<float>& chopped, const juce::dsp::AudioBlock<const float>& wet,
                  const juce::dsp::AudioBlock<const float>& dry, const EngineParams& params);

private:
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> mixSmoother;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> outGainSmoother;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> bypassSmoother;
};
}
