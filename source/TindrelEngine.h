/*
 * Runs a gated effect chain over audio blocks. process cuts the audio into slices that fit the
 * prepared buffers; each slice is saved dry, gated in place, copied to the wet buffer, sent
 * through drive, filter, delay and reverb there, mixed back with the gated signal and measured.
 * Smoothers, gate envelope, filter, delay and reverb carry their state from call to call, so
 * blocks must arrive in order, after prepare.
 */
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include "StepClock.h"

#include <array>

namespace yw
{
// One block's parameter values, read once by the processor before the block runs.
struct EngineParams
{
    // Below 1 the pattern is off and the gate opens whatever the steps say.
    int rate = 3;
    std::array<bool, 16> steps {};
    bool gateOn = true;
    float depth = 1.0f;
    float attackMs = 1.295f;
    float releaseMs = 20.625f;
    float swing = 0.15f;
    bool triplet = false;
    float delayAmount = 0.35f;
    // Index into five delay lengths, limited to 0 to 4: 2 is 0.75 quarter notes, 0.375 s at 120
    // bpm.
    int delayDivision = 2;
    float reverbAmount = 0.25f;
    // Above zero asks for high-pass, below for low-pass; within 0.03 of zero the filter fades out.
    float filterSetting = 0.15f;
    float drive = 0.3f;
    float mix = 0.6f;
    float outDb = 0.0f;
    bool bypass = false;
};

// The host's transport as seen at the start of a block.
struct HostTiming
{
    double bpm = 120.0;
    // Used only while playing; otherwise the engine's own beat count sets the position.
    double ppq = 0.0;
    bool playing = false;
};

// What one block measured on its output, for the editor's meters.
struct BlockMeters
{
    std::array<float, 2> peak {};
    std::array<float, 2> rms {};
    int step = 0;
};

class TindrelEngine
{
public:
    TindrelEngine();

    void prepare (double newSampleRate, int maximumBlockSize, int numChannels);

    // Processes the buffer in place. Blocks longer than the prepared size are run in slices.
    BlockMeters process (juce::AudioBuffer<float>& buffer, const EngineParams& params, const HostTiming& timing);

    int getPreparedBlockSize() const noexcept { return dryBuffer.getNumSamples(); }
    int getPreparedChannels() const noexcept  { return dryBuffer.getNumChannels(); }
    double getFreeRunBeat() const noexcept    { return freeRunBeat; }
    float getGateEnvelope() const noexcept    { return gateEnvelope; }

private:
    // Accumulates across slices, so the RMS root is taken once, over the whole block.
    struct SliceMeasure
    {
        std::array<float, 2> peak {};
        std::array<double, 2> sumOfSquares {};
        int step = 0;
    };

    void processSlice (juce::AudioBuffer<float>& buffer, int start, int numSamples, int numChannels,
                       const EngineParams& params, double tempo, const StepClock& clock, SliceMeasure& measure);

    int applyGate (juce::AudioBuffer<float>& buffer, int start, int numChannels, int numSamples,
                   const EngineParams& params, const StepClock& clock);
    void applyDrive (int numChannels, int numSamples, float drive);
    void applyFilter (int numChannels, int numSamples, float filterSetting);
    void applyDelay (int numChannels, int numSamples, const EngineParams& params, double tempo);
    void applyReverb (int numChannels, int numSamples, float reverbAmount);
    void mixIntoOutput (juce::AudioBuffer<float>& buffer, int start, int numChannels, int numSamples,
                        const EngineParams& params);

    double sampleRate = 44100.0;
    double freeRunBeat = 0.0;
    juce::AudioBuffer<float> dryBuffer;
    juce::AudioBuffer<float> wetBuffer;
    float gateEnvelope = 1.0f;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> depthSmoother;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> mixSmoother;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> outGainSmoother;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> bypassSmoother;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> filterAmountSmoother;
    // Multiplicative smoothing cannot work from zero, hence the start at 1.
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Multiplicative> cutoffSmoother { 1.0f };
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> delayTimeSmoother;
    juce::dsp::StateVariableTPTFilter<float> filter;
    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear> delayLine;
    juce::Reverb reverb;
    // Changes only once the filter's share has faded below 0.001, so it can lag behind the
    // setting's sign.
    bool filterIsHighPass = false;
};
}
