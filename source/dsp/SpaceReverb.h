#pragma once

#include <juce_dsp/juce_dsp.h>

namespace yw
{
// The room behind the echoes: one amount sets its size and its level together.
class SpaceReverb
{
public:
    void prepare (double sampleRate);
    void reset();
    void process (const juce::dsp::AudioBlock<float>& block, float amount);

private:
    juce::Reverb reverb;
};
}
