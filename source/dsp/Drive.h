#pragma once

#include <juce_dsp/juce_dsp.h>

namespace yw
{
// A tanh saturation normalised so that full scale stays full scale while quiet signals gain up to 24 dB.
// It keeps no state: its three values are fixed per block.
class Drive
{
public:
    void process (const juce::dsp::AudioBlock<float>& block, float drive) const;
};
}
