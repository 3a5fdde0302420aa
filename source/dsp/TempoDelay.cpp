/*
 * Adds a feedback echo in place, read from one circular buffer of interleaved frames. Each block
 * turns the tempo and division into a target delay in samples, then hands over to a loop chosen by
 * channel count, which reads the delayed frame, writes input plus feedback and outputs input plus
 * echo. The write position steps downwards, so older frames lie at higher indices, and it carries
 * over from block to block. The buffer and the ramps are sized in prepare, which must come before
 * process.
 */
#include "TempoDelay.h"
#include "model/ControlCurves.h"
#include "SmoothedRun.h"

namespace yw
{
void TempoDelay::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    lineChannels = (int) spec.numChannels;

    // Four seconds, the longest echo at the slowest tempo with room to spare; the line holds them twice.
    lineFrames = juce::jmax (4, (int) (4.0 * sampleRate) + 2);
    // The two copies leave room for the furthest read: writing at lineFrames - 1 with a delay of
    // lineFrames - 1, the older frame is number 2 * lineFrames - 1, the last one here.
    line.assign ((size_t) (2 * lineFrames * lineChannels), 0.0f);
    channelPointers.resize ((size_t) lineChannels);

    timeSmoother.reset (sampleRate, 0.08);
    amountSmoother.reset (sampleRate, 0.03);
    reset();
}

void TempoDelay::reset()
{
    std::fill (line.begin(), line.end(), 0.0f);
    position = 0;
    snapToTarget (timeSmoother);
    snapToTarget (amountSmoother);
}

void TempoDelay::process (const juce::dsp::AudioBlock<float>& block, const EngineParams& params, double tempo)
{
    const int division = juce::jlimit (0, 4, params.delayDivision);
    const double seconds = juce::jmin (60.0 / tempo * curves::delayBeats[division], 3.99);
    // At 120 bpm a division of one beat gives 0.5 s, or 24,000 samples at 48 kHz. The cap keeps
    // the target inside the four-second line.
    timeSmoother.setTargetValue ((float) (sampleRate * seconds));
    amountSmoother.setTargetValue (params.delayAmount);

    // Stereo and mono get loops with a fixed channel count, which the compiler unrolls.
    const auto numChannels = (int) juce::jmin (block.getNumChannels(), (size_t) lineChannels);

    if (numChannels == 2)
        processFrames (block, std::integral_constant<int, 2>());
    else if (numChannels == 1)
        processFrames (block, std::integral_constant<int, 1>());
    else
        processFrames (block, numChannels);
}

template <typename ChannelCount>
void TempoDelay::processFrames (const juce::dsp::AudioBlock<float>& block, ChannelCount numChannels)
{
    const int frames = lineFrames;
    const auto longest = (float) (frames - 1);
    const int numSamples = (int) block.getNumSamples();
    float* const history = line.data();
    int writeAt = position;

    // The pointer array was sized in prepare, so nothing is allocated while audio runs.
    float** const channels = channelPointers.data();
    for (int c = 0; c < numChannels; ++c)
        channels[c] = block.getChannelPointer ((size_t) c);

    float delayTimes[runLength];
    float amounts[runLength];
    int wholeDelays[runLength];
    float fractions[runLength];

    for (int runStart = 0; runStart < numSamples; runStart += runLength)
    {
        const int length = juce::jmin (runLength, numSamples - runStart);
        fillRun (timeSmoother, delayTimes, length);
        fillRun (amountSmoother, amounts, length);

        // One delay time per sample, shared by the channels; the limits also turn a NaN into no delay.
        for (int i = 0; i < length; ++i)
        {
            const float delay = std::min (std::max (0.0f, delayTimes[i]), longest);
            wholeDelays[i] = (int) delay;
            fractions[i] = delay - (float) wholeDelays[i];
        }

        for (int i = 0; i < length; ++i)
        {
            // Every frame is also written lineFrames further on, so the two frames read lie side by side
            // without wrapping.
            const float* newerFrame = history + (writeAt + wholeDelays[i]) * numChannels;
            // One index up is one sample older. A delay of 100.25 takes three quarters of the
            // frame 100 back and one quarter of the frame 101 back.
            const float* olderFrame = newerFrame + numChannels;
            float* writtenFrame = history + writeAt * numChannels;
            float* mirroredFrame = writtenFrame + frames * numChannels;
            const float fraction = fractions[i];
            const float amount = amounts[i];
            // Staying below 1 makes the echoes die away: at an amount of 1 each repeat has 0.82 of
            // the level before it. At an amount of 0 the input is still recorded, so raising it
            // brings in echoes of what has just played.
            const float feedback = 0.82f * amount;

            for (int c = 0; c < numChannels; ++c)
            {
                float* const samples = channels[c] + runStart;
                const float x = samples[i];
                const float delayed = newerFrame[c] + fraction * (olderFrame[c] - newerFrame[c]);
                writtenFrame[c] = mirroredFrame[c] = x + feedback * delayed;
                samples[i] = x + amount * delayed;
            }

            writeAt = (writeAt == 0 ? frames : writeAt) - 1;
        }
    }

    position = writeAt;
}
}
