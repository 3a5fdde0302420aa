#include "TindrelEngine.h"

namespace yw
{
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
    const int capacity = dryBuffer.getNumSamples();
    const int numChannels = capacity > 0 ? juce::jmin (buffer.getNumChannels(), dryBuffer.getNumChannels()) : 0;
    const int numSamples = buffer.getNumSamples();

    // Without channels nothing is copied, so the whole block can run as one slice.
    const int sliceLength = numChannels > 0 ? capacity : juce::jmax (numSamples, 1);

    SliceMeasure measure;
    HostTiming sliceTiming = timing;

    // A block of 0 samples still runs once, so the stages take their new targets.
    for (int start = 0; start == 0 || start < numSamples; start += sliceLength)
    {
        const int length = juce::jmin (sliceLength, numSamples - start);

        if (timing.playing)
            sliceTiming.ppq = timing.ppq + start * (juce::jlimit (30.0, 300.0, timing.bpm) / 60.0 / sampleRate);

        processSlice (buffer, start, length, numChannels, params, sliceTiming, measure);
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
                                  const EngineParams& params, const HostTiming& timing, SliceMeasure& measure)
{
    juce::ignoreUnused (params, timing);

    for (int c = 0; c < numChannels; ++c)
    {
        if (buffer.hasBeenCleared())
            dryBuffer.clear (c, 0, numSamples);
        else
            dryBuffer.copyFrom (c, 0, buffer, c, start, numSamples);
    }

    for (int c = 0; c < numChannels; ++c)
        wetBuffer.copyFrom (c, 0, buffer, c, start, numSamples);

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
}
