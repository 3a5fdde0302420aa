#pragma once

#include "model/EngineParams.h"

#include <juce_dsp/juce_dsp.h>

#include <vector>

namespace yw
{
// A feedback echo whose time follows the tempo. It runs at every amount, so raising the amount brings in
// echoes of what already passed; a change of time glides instead of jumping, and one of amount ramps over
// 30 ms.
//
// The line reads by linear interpolation exactly as juce::dsp::DelayLine does, but keeps the channels of a
// frame side by side and moves one position for all of them, and reads from a second copy of the line
// instead of wrapping: that class pays an out-of-line call and an integer modulo for every read and every
// write of every channel.
class TempoDelay
{
public:
    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset();
    // Reads the delay's amount and figure from the block's record; the tempo is the clock's.
    void process (const juce::dsp::AudioBlock<float>& block, const EngineParams& params, double tempo);

private:
    template <typename ChannelCount>
    void processFrames (const juce::dsp::AudioBlock<float>& block, ChannelCount numChannels);

    double sampleRate = 44100.0;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> timeSmoother;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> amountSmoother;

    // Frames of lineChannels samples, lineFrames of them, then the same frames again; `position` is where the
    // next frame is written, moving backwards, and a delay of d samples reads d frames further on.
    std::vector<float> line;
    int lineChannels = 0;
    int lineFrames = 4;
    int position = 0;
    std::vector<float*> channelPointers;
};
}
