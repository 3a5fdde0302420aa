#pragma once

#include "model/EngineParams.h"

#include <juce_dsp/juce_dsp.h>

namespace yw
{
// The room behind the echoes: one amount sets its size and its level together.
class SpaceReverb
{
public:
    void prepare (const juce::dsp::ProcessSpec& spec);

    // Silences the tail and puts the room's ramps at rest on the last settings.
    void reset();
    // Reads the reverb's amount from the block's record.
    void process (const juce::dsp::AudioBlock<float>& block, const EngineParams& params);

private:
    double sampleRate = 44100.0;
    // Samples the room still runs after its amount fell to nothing, while juce::Reverb ramps its level out.
    int samplesToFadeOut = 0;
    juce::Reverb reverb;
};
}
