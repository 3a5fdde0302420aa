#include "HostTransport.h"

namespace yw
{
namespace
{
    // The sample time a block starting at `start` runs on to; none past the largest a host can give, so a
    // host near that end is taken as relocating in every block rather than overflowing the count.
    std::optional<juce::int64> sampleAfter (juce::int64 start, int numSamples)
    {
        if (start > std::numeric_limits<juce::int64>::max() - numSamples)
            return {};
        return start + numSamples;
    }
}

HostTiming HostTransport::read (juce::AudioPlayHead* playHead, double sampleRate, int numSamples)
{
    HostTiming timing;
    timing.bpm = lastHostBpm;
    std::optional<juce::int64> hostSample;
    bool hostStopped = false;

    if (playHead != nullptr)
    {
        if (const auto position = playHead->getPosition())
        {
            if (const auto bpm = position->getBpm())
                timing.bpm = *bpm;

            if (position->getIsPlaying())
            {
                if (const auto ppq = position->getPpqPosition())
                {
                    timing.ppq = *ppq;
                    timing.playing = true;
                }
                // Some hosts give their place in samples but never in beats. A new place (a start or a
                // relocation) sets the beat from the sample time at the current tempo; a place that runs on from
                // the last block lets the clock run on by itself, so a change of tempo never makes the beat jump.
                else if (const auto samples = position->getTimeInSamples(); samples && sampleRate > 0.0)
                {
                    hostSample = *samples;

                    if (*samples != nextHostSample)
                    {
                        timing.ppq = (double) *samples / sampleRate * timing.bpm / 60.0;
                        timing.playing = true;
                    }
                }
            }
            else
            {
                hostStopped = true;
            }
        }
    }

    // Blocks without any position (some hosts send one only when their transport changes) still count, so
    // the next sample time they give is recognised as running on.
    if (hostStopped)
        nextHostSample.reset();
    else if (hostSample)
        nextHostSample = sampleAfter (*hostSample, numSamples);
    else if (nextHostSample)
        nextHostSample = sampleAfter (*nextHostSample, numSamples);

    lastHostBpm = timing.bpm;
    return timing;
}
}
