#pragma once

#include "model/EngineParams.h"

#include <juce_dsp/juce_dsp.h>

namespace yw
{
// A tanh saturation normalised so that full scale stays full scale while quiet signals gain up to 24 dB. A new
// setting is ramped in over 30 ms, as the other stages' are: a jump of the curve would click.
class Drive
{
public:
    void prepare (const juce::dsp::ProcessSpec& spec);

    // Puts the ramp at rest on the last setting.
    void reset();

    // Reads the drive setting from the block's record.
    void process (const juce::dsp::AudioBlock<float>& block, const EngineParams& params);

private:
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> driveSmoother;
};
}
