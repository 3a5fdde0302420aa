#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// A host transport the test sets by hand; no position at all when `hasPosition` is false.
struct TestPlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! hasPosition)
            return {};
        return info;
    }

    bool hasPosition = true;
    PositionInfo info;
};
