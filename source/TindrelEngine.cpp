#include "TindrelEngine.h"
#include "FastTanh.h"

namespace yw
{
namespace
{
    // Delay length in quarter notes per delay division.
    constexpr double delayBeats[] = { 0.25, 0.5, 0.75, 1.0, 1.5 };

    // Per-sample ramp values are gathered into short runs on the stack, so the channel loops that use them
    // are plain array arithmetic the compiler can vectorise.
    constexpr int runLength = 64;

    // The filter's cutoff moves in steps of this many samples, each costing one tangent.
    constexpr int cutoffSliceLength = 32;

    double beatsPerSampleAt (double bpm, double sampleRate)
    {
        return StepClock::limitTempo (bpm) / 60.0 / sampleRate;
    }

    template <typename Smoother>
    void fillFromSmoother (Smoother& smoother, float* values, int numValues)
    {
        if (! smoother.isSmoothing())
        {
            std::fill (values, values + numValues, smoother.getTargetValue());
            return;
        }

        for (int i = 0; i < numValues; ++i)
            values[i] = smoother.getNextValue();
    }
}

TindrelEngine::TindrelEngine() = default;

void TindrelEngine::prepare (double newSampleRate, int maximumBlockSize, int numChannels)
{
    sampleRate = newSampleRate;

    dryBuffer.setSize (numChannels, maximumBlockSize, false, false, true);
    wetBuffer.setSize (numChannels, maximumBlockSize, false, false, true);

    const juce::dsp::ProcessSpec spec { sampleRate, (juce::uint32) juce::jmax (0, maximumBlockSize),
                                        (juce::uint32) juce::jmax (0, numChannels) };
    filter.prepare (spec);
    delayLine.prepare (spec);
    delayLine.setMaximumDelayInSamples ((int) (4.0 * sampleRate) + 1);
    reverb.setSampleRate (sampleRate);

    depthSmoother.reset (sampleRate, 0.03);
    mixSmoother.reset (sampleRate, 0.03);
    outGainSmoother.reset (sampleRate, 0.03);
    bypassSmoother.reset (sampleRate, 0.01);
    filterAmountSmoother.reset (sampleRate, 0.03);
    cutoffSmoother.reset (sampleRate, 0.05);
    delayTimeSmoother.reset (sampleRate, 0.08);

    filter.reset();
    delayLine.reset();
    reverb.reset();

    freeRunBeat = 0.0;
    gateEnvelope = 1.0f;
    cutoffSmoother.setCurrentAndTargetValue (1000.0f);
}

BlockMeters TindrelEngine::process (juce::AudioBuffer<float>& buffer, const EngineParams& params, const HostTiming& timing)
{
    // The decaying tails of the filter, delay and reverb would otherwise fall into denormals and slow down.
    juce::ScopedNoDenormals noDenormals;

    const int capacity = dryBuffer.getNumSamples();
    const int numChannels = capacity > 0 ? juce::jmin (buffer.getNumChannels(), dryBuffer.getNumChannels()) : 0;
    const int numSamples = buffer.getNumSamples();

    // Without channels nothing is copied, so the whole block can run as one slice.
    const int sliceLength = numChannels > 0 ? capacity : juce::jmax (numSamples, 1);

    const double beatsPerSample = beatsPerSampleAt (timing.bpm, sampleRate);
    const double startBeat = timing.playing ? timing.ppq : freeRunBeat;

    // Advanced while the host plays too, so a stopping transport continues from where it ended.
    freeRunBeat = startBeat + beatsPerSample * numSamples;

    SliceMeasure measure;

    // A block of 0 samples still runs once, so the stages take their new targets. Each slice's start is
    // worked out from the block's, so slicing adds no drift to the clock.
    for (int start = 0; start == 0 || start < numSamples; start += sliceLength)
    {
        const int length = juce::jmin (sliceLength, numSamples - start);
        const StepClock clock (startBeat + start * beatsPerSample, beatsPerSample, params.rate, params.triplet, params.swing);
        processSlice (buffer, start, length, numChannels, params, StepClock::limitTempo (timing.bpm), clock, measure);
    }

    BlockMeters meters;
    meters.step = measure.step;
    const int measured = juce::jmin (numChannels, 2);

    for (int c = 0; c < measured && numSamples > 0; ++c)
    {
        meters.peak[(size_t) c] = measure.peak[(size_t) c];
        meters.rms[(size_t) c] = (float) std::sqrt (measure.sumOfSquares[(size_t) c] / numSamples);
    }

    if (numChannels == 1)
    {
        meters.peak[1] = meters.peak[0];
        meters.rms[1] = meters.rms[0];
    }

    return meters;
}

void TindrelEngine::processSlice (juce::AudioBuffer<float>& buffer, int start, int numSamples, int numChannels,
                                  const EngineParams& params, double tempo, const StepClock& clock,
                                  SliceMeasure& measure)
{
    for (int c = 0; c < numChannels; ++c)
    {
        if (buffer.hasBeenCleared())
            dryBuffer.clear (c, 0, numSamples);
        else
            dryBuffer.copyFrom (c, 0, buffer, c, start, numSamples);
    }

    const int lastStep = applyGate (buffer, start, numChannels, numSamples, params, clock);

    if (numSamples > 0)
        measure.step = lastStep;

    for (int c = 0; c < numChannels; ++c)
        wetBuffer.copyFrom (c, 0, buffer, c, start, numSamples);

    applyDrive (numChannels, numSamples, params.drive);
    applyFilter (numChannels, numSamples, params.filterSetting);
    applyDelay (numChannels, numSamples, params, tempo);
    applyReverb (numChannels, numSamples, params.reverbAmount);
    mixIntoOutput (buffer, start, numChannels, numSamples, params);

    for (int c = 0; c < juce::jmin (numChannels, 2); ++c)
    {
        const float* samples = buffer.getReadPointer (c, start);
        float peak = measure.peak[(size_t) c];
        double sum = 0.0;

        for (int i = 0; i < numSamples; ++i)
        {
            peak = juce::jmax (peak, std::abs (samples[i]));
            sum += (double) (samples[i] * samples[i]);
        }

        measure.peak[(size_t) c] = peak;
        measure.sumOfSquares[(size_t) c] += sum;
    }
}

int TindrelEngine::applyGate (juce::AudioBuffer<float>& buffer, int start, int numChannels, int numSamples,
                              const EngineParams& params, const StepClock& clock)
{
    depthSmoother.setTargetValue (juce::jlimit (0.0f, 1.0f, params.depth));

    const bool patternActive = params.rate >= 1 && params.gateOn;

    // The times are time constants: after one of them the envelope has covered about 63 % of its way.
    const auto coefficientFor = [rate = (float) sampleRate] (float milliseconds)
    {
        return std::exp (-1.0f / (juce::jmax (milliseconds, 0.1f) * 0.001f * rate));
    };
    const float attackCoefficient = coefficientFor (params.attackMs);
    const float releaseCoefficient = coefficientFor (params.releaseMs);

    float gains[runLength];
    int step = 0;

    for (int runStart = 0; runStart < numSamples; runStart += runLength)
    {
        const int length = juce::jmin (runLength, numSamples - runStart);

        for (int i = 0; i < length; ++i)
        {
            step = clock.stepAt (runStart + i);
            const float target = ! patternActive || params.steps[(size_t) step] ? 1.0f : 0.0f;
            const float coefficient = gateEnvelope < target ? attackCoefficient : releaseCoefficient;
            gateEnvelope = target + (gateEnvelope - target) * coefficient;
            gains[i] = 1.0f - (1.0f - gateEnvelope) * depthSmoother.getNextValue();
        }

        for (int c = 0; c < numChannels; ++c)
            juce::FloatVectorOperations::multiply (buffer.getWritePointer (c, start + runStart), gains, length);
    }

    return step;
}

void TindrelEngine::applyDrive (int numChannels, int numSamples, float drive)
{
    if (drive <= 0.001f)
        return;

    const float k = 1.0f + 15.0f * drive;
    const float norm = 1.0f / std::tanh (k);
    const float blend = juce::jmin (5.0f * drive, 1.0f);

    for (int c = 0; c < numChannels; ++c)
    {
        float* samples = wetBuffer.getWritePointer (c);

        for (int i = 0; i < numSamples; ++i)
            samples[i] += blend * (fastTanh (k * samples[i]) * norm - samples[i]);
    }
}

void TindrelEngine::applyFilter (int numChannels, int numSamples, float filterSetting)
{
    // A dead zone around the centre takes the filter out; it fades fully in by 0.1 to either side.
    filterAmountSmoother.setTargetValue (juce::jlimit (0.0f, 1.0f, (std::abs (filterSetting) - 0.03f) / 0.07f));

    // The mode only changes while the filter is faded out, so the switch is never heard.
    const bool wantsHighPass = filterSetting > 0.0f;

    if (wantsHighPass != filterIsHighPass && filterAmountSmoother.getCurrentValue() < 0.001f)
    {
        filterIsHighPass = wantsHighPass;
        filter.setType (filterIsHighPass ? juce::dsp::StateVariableTPTFilterType::highpass
                                         : juce::dsp::StateVariableTPTFilterType::lowpass);
        filter.reset();
    }

    const float cutoff = filterIsHighPass ? 20.0f * std::pow (200.0f, juce::jmax (filterSetting, 0.0f))
                                          : 20000.0f * std::pow (0.01f, juce::jmax (-filterSetting, 0.0f));
    cutoffSmoother.setTargetValue (juce::jlimit (20.0f, (float) (0.45 * sampleRate), cutoff));

    if (numSamples == 0 || ! (filterAmountSmoother.isSmoothing() || filterAmountSmoother.getTargetValue() > 0.0f))
        return;

    float amounts[cutoffSliceLength];

    for (int sliceStart = 0; sliceStart < numSamples; sliceStart += cutoffSliceLength)
    {
        const int length = juce::jmin (cutoffSliceLength, numSamples - sliceStart);
        filter.setCutoffFrequency (cutoffSmoother.skip (length));
        fillFromSmoother (filterAmountSmoother, amounts, length);

        // Sample by sample across the channels: each channel's filter is one long chain of dependent
        // operations, and interleaving the channels lets the processor overlap their chains.
        float* const* channels = wetBuffer.getArrayOfWritePointers();

        for (int i = sliceStart; i < sliceStart + length; ++i)
        {
            const float amount = amounts[i - sliceStart];

            for (int c = 0; c < numChannels; ++c)
                channels[c][i] += amount * (filter.processSample (c, channels[c][i]) - channels[c][i]);
        }
    }
}

void TindrelEngine::applyDelay (int numChannels, int numSamples, const EngineParams& params, double tempo)
{
    const double seconds = juce::jmin (60.0 / tempo * delayBeats[juce::jlimit (0, 4, params.delayDivision)], 3.99);
    delayTimeSmoother.setTargetValue ((float) (sampleRate * seconds));

    const float feedback = 0.82f * params.delayAmount;
    float delayTimes[runLength];

    // The line runs at every amount, so raising the amount brings in echoes of what already passed.
    for (int runStart = 0; runStart < numSamples; runStart += runLength)
    {
        const int length = juce::jmin (runLength, numSamples - runStart);
        const bool gliding = delayTimeSmoother.isSmoothing();
        fillFromSmoother (delayTimeSmoother, delayTimes, length);

        float* const* channels = wetBuffer.getArrayOfWritePointers();

        // One delay time per sample, shared by the channels; a steady time is set once for the whole run.
        if (! gliding)
            delayLine.setDelay (delayTimes[0]);

        for (int i = 0; i < length; ++i)
        {
            if (gliding)
                delayLine.setDelay (delayTimes[i]);

            for (int c = 0; c < numChannels; ++c)
            {
                float& sample = channels[c][runStart + i];
                const float delayed = delayLine.popSample (c);
                delayLine.pushSample (c, sample + feedback * delayed);
                sample += params.delayAmount * delayed;
            }
        }
    }
}

void TindrelEngine::applyReverb (int numChannels, int numSamples, float reverbAmount)
{
    juce::Reverb::Parameters settings;
    settings.roomSize = 0.4f + 0.55f * reverbAmount;
    settings.damping = 0.45f;
    settings.wetLevel = 0.55f * reverbAmount;
    // juce::Reverb doubles its dry level internally: 0.5 lets the path through at unity, so switching the
    // reverb in above the threshold does not make the whole effect path 6 dB louder.
    settings.dryLevel = 0.5f;
    settings.width = 1.0f;
    settings.freezeMode = 0.0f;
    reverb.setParameters (settings);

    if (reverbAmount <= 0.001f)
        return;

    if (numChannels >= 2)
        reverb.processStereo (wetBuffer.getWritePointer (0), wetBuffer.getWritePointer (1), numSamples);
    else if (numChannels == 1)
        reverb.processMono (wetBuffer.getWritePointer (0), numSamples);
}

void TindrelEngine::mixIntoOutput (juce::AudioBuffer<float>& buffer, int start, int numChannels, int numSamples,
                                   const EngineParams& params)
{
    mixSmoother.setTargetValue (params.mix);
    outGainSmoother.setTargetValue (juce::Decibels::decibelsToGain (params.outDb, -100.0f));
    bypassSmoother.setTargetValue (params.bypass ? 1.0f : 0.0f);

    float mixes[runLength], gains[runLength], bypasses[runLength];

    for (int runStart = 0; runStart < numSamples; runStart += runLength)
    {
        const int length = juce::jmin (runLength, numSamples - runStart);
        fillFromSmoother (mixSmoother, mixes, length);
        fillFromSmoother (outGainSmoother, gains, length);
        fillFromSmoother (bypassSmoother, bypasses, length);

        for (int c = 0; c < numChannels; ++c)
        {
            float* out = buffer.getWritePointer (c, start + runStart);
            const float* wet = wetBuffer.getReadPointer (c, runStart);
            const float* dry = dryBuffer.getReadPointer (c, runStart);

            for (int i = 0; i < length; ++i)
            {
                const float processed = (out[i] * (1.0f - mixes[i]) + wet[i] * mixes[i]) * gains[i];

                // Weighted rather than interpolated, so that full bypass gives back the input bit for bit.
                out[i] = processed * (1.0f - bypasses[i]) + dry[i] * bypasses[i];
            }
        }
    }
}
}
