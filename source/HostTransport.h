#pragma once

#include "model/HostTiming.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <optional>

namespace yw
{
// The host's play head read once a block into the engine's timing record. It remembers between blocks what
// some hosts leave out: the tempo, when a block brings none, and where a transport given only in samples would
// stand next, so that running on is told from a relocation. Audio thread only.
class HostTransport
{
public:
    HostTiming read (juce::AudioPlayHead* playHead, double sampleRate, int numSamples);

    // Forgets the host's place, so the next position given counts as a new one (a start or a relocation).
    void forgetPlace() noexcept { nextHostSample.reset(); }

private:
    // The host's tempo last seen: a block whose host gives no tempo runs on at it.
    double lastHostBpm = 120.0;

    // Where the host's sample time would stand at the next block if its transport runs on.
    std::optional<juce::int64> nextHostSample;
};
}
