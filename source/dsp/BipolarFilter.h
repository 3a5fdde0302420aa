#pragma once

#include "model/EngineParams.h"

#include <juce_dsp/juce_dsp.h>

#include <vector>

namespace yw
{
// One control for two filters: a low-pass left of centre, a high-pass right of it, out of the path around
// the centre. The mode only changes while the filter is faded out, so the switch is never heard: a control
// that crosses the centre slowly fades it out on its way through the dead zone, and one that jumps across
// (a preset, a restored session, automation) has it faded out in the old mode and in again in the new one.
//
// The filter is the topology-preserving state-variable filter of juce::dsp::StateVariableTPTFilter, its
// resonance fixed at 1/sqrt(2), with the same response; its steps are rearranged so that a sample waits for
// fewer dependent operations, and it is written out here so that the channels of a frame run together in
// registers: the JUCE class makes an out-of-line call per sample and channel.
class BipolarFilter
{
public:
    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset();
    // Reads the filter's setting from the block's record.
    void process (const juce::dsp::AudioBlock<float>& block, const EngineParams& params);

private:
    // The state-variable filter's h and feedback (g + r2, with r2 = 1 / resonance), and what the states take
    // of the input and of each other in one sample.
    struct Coefficients
    {
        float h = 0.0f, feedback = 0.0f;
        float toState1 = 0.0f, feedbackToState1 = 0.0f, toState2 = 0.0f;
    };

    static Coefficients coefficientsFor (float cutoff, double sampleRate);

    // Runs numChannels channels from firstChannel on over one slice of constant coefficients.
    template <int numChannels>
    void processSlice (const juce::dsp::AudioBlock<float>& block, int firstChannel, int start, int length,
                       const float* amounts, Coefficients coefficients);

    // Starts the wanted mode afresh, at its cutoff: done only while the filter is faded out.
    void switchMode (bool toHighPass, float cutoff);

    double sampleRate = 44100.0;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> amountSmoother;
    // 1, or fading out towards a mode switch and in again after it; it scales the amount.
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> switchFade { 1.0f };
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Multiplicative> cutoffSmoother { 1000.0f };
    std::vector<float> state1, state2;
    bool isHighPass = false;
};
}
