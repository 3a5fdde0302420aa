#include "TindrelEngine.h"
#include "FiniteGuard.h"

namespace yw
{
namespace
{
    // A value that is not a finite number takes the parameter's default, so no stage ever ramps towards it.
    // Only the manifest's number fields can hold one: choices, switches and steps are whole by their type.
    EngineParams withFiniteValues (EngineParams params)
    {
        const EngineParams defaults;

        for (const auto& parameter : params::manifest)
            if (const auto field = parameter.engine.number; field != nullptr && ! std::isfinite (params.*field))
                params.*field = defaults.*field;

        return params;
    }

    // Summed in four interleaved parts: one running sum would make every sample wait for the previous addition.
    double sumOfSquares (const float* samples, int numSamples)
    {
        double parts[4] {};
        int i = 0;

        for (; i + 4 <= numSamples; i += 4)
            for (int part = 0; part < 4; ++part)
                parts[part] += (double) (samples[i + part] * samples[i + part]);

        for (; i < numSamples; ++i)
            parts[0] += (double) (samples[i] * samples[i]);

        return (parts[0] + parts[1]) + (parts[2] + parts[3]);
    }

    // The first numSamples samples of the buffer's first numChannels channels, from `start` on.
    juce::dsp::AudioBlock<float> blockOf (juce::AudioBuffer<float>& buffer, int numChannels, int start, int numSamples)
    {
        return { buffer.getArrayOfWritePointers(), (size_t) numChannels, (size_t) start, (size_t) numSamples };
    }
}

void TindrelEngine::prepare (double newSampleRate, int maximumBlockSize, int numChannels)
{
    // Buffers sized for a different block are given back rather than kept, so a huge block asked for once
    // holds no memory after the next prepare.
    if (! (newSampleRate >= lowestSampleRate && newSampleRate <= highestSampleRate)
        || maximumBlockSize < 1 || maximumBlockSize > largestBlockSize)
    {
        dryBuffer.setSize (0, 0);
        wetBuffer.setSize (0, 0);
        return;
    }

    sampleRate = newSampleRate;

    dryBuffer.setSize (numChannels, maximumBlockSize);
    wetBuffer.setSize (numChannels, maximumBlockSize);

    const juce::dsp::ProcessSpec spec { sampleRate, (juce::uint32) maximumBlockSize,
                                        (juce::uint32) juce::jmax (0, numChannels) };
    beats.prepare (sampleRate);
    gate.prepare (spec);
    drive.prepare (spec);
    filter.prepare (spec);
    delay.prepare (spec);
    reverb.prepare (spec);
    output.prepare (spec);
    reset();
}

void TindrelEngine::reset()
{
    resetStages();
    beats.reset();
    settlesOnNextBlock = true;
}

void TindrelEngine::resetStages()
{
    gate.reset();
    drive.reset();
    filter.reset();
    delay.reset();
    reverb.reset();
    output.reset();
}

BlockMeters TindrelEngine::process (juce::AudioBuffer<float>& buffer, const EngineParams& hostParams, const HostTiming& timing)
{
    const auto params = withFiniteValues (hostParams);

    // The decaying tails of the filter, delay and reverb would otherwise fall into denormals and slow down.
    juce::ScopedNoDenormals noDenormals;

    const int capacity = dryBuffer.getNumSamples();
    const int numChannels = capacity > 0 ? juce::jmin (buffer.getNumChannels(), dryBuffer.getNumChannels()) : 0;
    const int numSamples = buffer.getNumSamples();

    // Without channels nothing is copied, so the whole block can run as one slice.
    const int sliceLength = numChannels > 0 ? capacity : juce::jmax (numSamples, 1);

    // Followed while the host plays too, so a stopping transport continues from where it ended.
    const auto [startBeat, beatsPerSample, startsPlaying] = beats.follow (timing, numSamples);

    // The delay keeps time with the clock, so inside a ramp that the host reports with its start tempo it
    // follows the tempo the host's places show.
    const double tempo = beatsPerSample * 60.0 * sampleRate;

    // After preparing, the first settings hold from the first sample (an export starts as the settings say, not
    // ramping in from nothing): a pass of no samples hands every stage its targets, which it then rests on.
    if (settlesOnNextBlock)
    {
        settlesOnNextBlock = false;
        SliceMeasure unused;
        processSlice (blockOf (buffer, numChannels, 0, 0), true, params, tempo,
                      StepClock (startBeat, beatsPerSample, params.rate, params.triplet, params.swing), unused);
        resetStages();
    }

    // A transport that starts inside a closed step lets nothing through, whatever the gate did while it stood.
    if (startsPlaying)
        gate.settleAt (params, StepClock (startBeat, beatsPerSample, params.rate, params.triplet, params.swing));

    SliceMeasure measure;

    // A block of 0 samples still runs once, so the stages take their new targets. Each slice's start is
    // worked out from the block's, so slicing adds no drift to the clock.
    for (int start = 0; start == 0 || start < numSamples; start += sliceLength)
    {
        const int length = juce::jmin (sliceLength, numSamples - start);
        const StepClock clock (startBeat + start * beatsPerSample, beatsPerSample, params.rate, params.triplet, params.swing);
        const bool inputIsSilent = buffer.hasBeenCleared();
        processSlice (blockOf (buffer, numChannels, start, length), inputIsSilent, params,
                      tempo, clock, measure);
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

void TindrelEngine::processSlice (const juce::dsp::AudioBlock<float>& slice, bool inputIsSilent, const EngineParams& params,
                                  double tempo, const StepClock& clock, SliceMeasure& measure)
{
    const auto numChannels = (int) slice.getNumChannels();
    const auto numSamples = (int) slice.getNumSamples();
    const auto dry = blockOf (dryBuffer, numChannels, 0, numSamples);
    const auto wet = blockOf (wetBuffer, numChannels, 0, numSamples);

    if (inputIsSilent)
        dry.clear();
    else
        dry.copyFrom (slice);

    const int lastStep = gate.process (slice, params, clock);

    if (numSamples > 0)
        measure.step = lastStep;

    // The effect stages keep what they hear: a damaged input sample never reaches them, and a stage whose
    // output overflowed starts afresh.
    wet.copyFrom (slice);
    if (! allFinite (wet))
        replaceNonFiniteWithSilence (wet);

    drive.process (wet, params);
    filter.process (wet, params);
    keepFinite (filter, wet);
    delay.process (wet, params, tempo);
    keepFinite (delay, wet);
    reverb.process (wet, params);
    keepFinite (reverb, wet);
    output.process (slice, wet, dry, params);

    for (int c = 0; c < juce::jmin (numChannels, 2); ++c)
    {
        const float* samples = slice.getChannelPointer ((size_t) c);
        const auto range = juce::FloatVectorOperations::findMinAndMax (samples, numSamples);
        measure.peak[(size_t) c] = juce::jmax (measure.peak[(size_t) c], -range.getStart(), range.getEnd());
        measure.sumOfSquares[(size_t) c] += sumOfSquares (samples, numSamples);
    }
}
}
