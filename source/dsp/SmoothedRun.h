#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>

namespace yw
{
// Per-sample ramp values are gathered into short runs on the stack, so the channel loops that use them are
// plain array arithmetic the compiler can vectorise.
inline constexpr int runLength = 64;

// Writes the smoother's next numValues values; a smoother at rest fills the run without stepping.
template <typename Smoother>
void fillRun (Smoother& smoother, float* values, int numValues)
{
    if (! smoother.isSmoothing())
    {
        std::fill (values, values + numValues, smoother.getTargetValue());
        return;
    }

    for (int i = 0; i < numValues; ++i)
        values[i] = smoother.getNextValue();
}

// Puts a smoother at rest on its target, keeping its ramp length.
template <typename Smoother>
void snapToTarget (Smoother& smoother)
{
    smoother.setCurrentAndTargetValue (smoother.getTargetValue());
}
}
