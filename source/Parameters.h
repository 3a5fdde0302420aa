#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace yw::params
{
    inline constexpr int numSteps = 16;

    // Step i is on where character i is 'x'.
    inline constexpr const char* defaultPattern = "xx.xx.x.xx.x..x.";

    // Continuous and choice parameters, in layout order; the switches are not listed.
    inline constexpr const char* sliderIds[] = { "chop", "delay", "div", "reverb", "filter", "drive",
                                                 "mix", "out", "depth", "attack", "release", "swing" };

    inline const juce::StringArray chopChoices { "OFF", "1/4", "1/8", "1/16", "1/32" };
    inline const juce::StringArray delayChoices { "1/16", "1/8", "1/8D", "1/4", "1/4D" };

    juce::AudioProcessorValueTreeState::ParameterLayout createLayout();

    juce::String stepId (int index);

    // Value-to-text functions: they take the parameter's real value and always return the whole text.
    juce::String percent (float value, int maximumLength);
    juce::String filterText (float value, int maximumLength);
    juce::String attackText (float value, int maximumLength);
    juce::String releaseText (float value, int maximumLength);

    // The physical values behind the attack and release controls, shared by the texts and the engine.
    inline float attackMs (float v)  { return 0.5f + v * v * 79.5f; }
    inline float releaseMs (float v) { return 2.0f + v * v * 298.0f; }
}
