#pragma once

#include "BeatFollower.h"
#include "BipolarFilter.h"
#include "ChopGate.h"
#include "Drive.h"
#include "model/EngineParams.h"
#include "model/HostTiming.h"
#include "OutputStage.h"
#include "SpaceReverb.h"
#include "StepClock.h"
#include "TempoDelay.h"
#include "BlockLimits.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

namespace yw
{
// What one block measured on its output, for the editor's meters.
struct BlockMeters
{
    std::array<float, 2> peak {};
    std::array<float, 2> rms {};
    int step = 0;
};

// The whole signal path of one block: the gate on the host's buffer, then drive, filter, delay and reverb on
// a copy of it, then the mix back into the host's buffer and the meters.
class TindrelEngine
{
public:
    // juce::Reverb's delay lengths scale with the rate and fall to zero far below any real host's rate, and
    // overflow its int arithmetic a little above 1.3 MHz; the highest is the highest rate audio interfaces offer.
    static constexpr double lowestSampleRate = 8000.0;
    static constexpr double highestSampleRate = 768000.0;

    // At a rate outside these (a NaN or an infinity included), or a largest block below 1 or above
    // largestBlockSize, the engine holds no buffers and passes its input through untouched.
    void prepare (double newSampleRate, int maximumBlockSize, int numChannels);

    // Silences every tail and opens the gate, keeping the buffers and the settings. The next block's settings
    // then hold from its first sample, without a ramp from the ones before.
    void reset();

    // Processes the buffer in place. Blocks longer than the prepared size are run in slices.
    BlockMeters process (juce::AudioBuffer<float>& buffer, const EngineParams& params, const HostTiming& timing);

    int getPreparedBlockSize() const noexcept { return dryBuffer.getNumSamples(); }
    int getPreparedChannels() const noexcept  { return dryBuffer.getNumChannels(); }
    double getFreeRunBeat() const noexcept    { return beats.getNextBeat(); }
    float getGateEnvelope() const noexcept    { return gate.getEnvelope(); }

private:
    struct SliceMeasure
    {
        std::array<float, 2> peak {};
        std::array<double, 2> sumOfSquares {};
        int step = 0;
    };

    void processSlice (const juce::dsp::AudioBlock<float>& slice, bool inputIsSilent, const EngineParams& params,
                       double tempo, const StepClock& clock, SliceMeasure& measure);

    // Silences the stages and puts their ramps at rest (the clock keeps its place).
    void resetStages();

    double sampleRate = 44100.0;
    bool settlesOnNextBlock = true;
    BeatFollower beats;
    juce::AudioBuffer<float> dryBuffer;
    juce::AudioBuffer<float> wetBuffer;
    ChopGate gate;
    Drive drive;
    BipolarFilter filter;
    TempoDelay delay;
    SpaceReverb reverb;
    OutputStage output;
};
}
