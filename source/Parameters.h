#pragma once

#include "model/ParameterManifest.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace yw::params
{
    // The manifest's parameters, in its order. Every parameter it creates holds only finite values: whatever
    // sets it (a host, a restored session, the page), a value that is not a finite number gives the parameter
    // its default.
    juce::AudioProcessorValueTreeState::ParameterLayout createLayout();

    juce::String stepId (int index);

    // The parameters of one processor, found once when the processor is built; reading their values is a
    // plain atomic load each, safe on the audio thread.
    class References
    {
    public:
        explicit References (const juce::AudioProcessorValueTreeState& state);

        // The engine's record from the parameters' current values.
        EngineParams toEngine() const;

        juce::AudioParameterBool& bypass;

    private:
        // In the manifest's order.
        std::array<const juce::RangedAudioParameter*, numParameters> all;
    };
}
