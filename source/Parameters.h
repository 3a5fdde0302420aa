#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace yw::params
{
    // The ids are the persistent identity of the parameters: sessions and host automation refer to them.
    namespace ids
    {
        inline constexpr const char* chop = "chop";
        inline constexpr const char* delay = "delay";
        inline constexpr const char* div = "div";
        inline constexpr const char* reverb = "reverb";
        inline constexpr const char* filter = "filter";
        inline constexpr const char* drive = "drive";
        inline constexpr const char* mix = "mix";
        inline constexpr const char* out = "out";
        inline constexpr const char* bypass = "bypass";
        inline constexpr const char* gate = "gate";
        inline constexpr const char* depth = "depth";
        inline constexpr const char* attack = "attack";
        inline constexpr const char* release = "release";
        inline constexpr const char* swing = "swing";
        inline constexpr const char* triplet = "triplet";
    }

    inline constexpr int numSteps = 16;

    // Step i is on where character i is 'x'.
    inline constexpr const char* defaultPattern = "xx.xx.x.xx.x..x.";

    // Continuous and choice parameters, in layout order; the switches are not listed.
    inline constexpr const char* sliderIds[] = { ids::chop, ids::delay, ids::div, ids::reverb, ids::filter, ids::drive,
                                                 ids::mix, ids::out, ids::depth, ids::attack, ids::release, ids::swing };

    inline const juce::StringArray chopChoices { "OFF", "1/4", "1/8", "1/16", "1/32" };
    inline const juce::StringArray delayChoices { "1/16", "1/8", "1/8D", "1/4", "1/4D" };

    // Every parameter it creates holds only finite values: whatever sets it (a host, a restored session, the
    // page), a value that is not a finite number gives the parameter its default.
    juce::AudioProcessorValueTreeState::ParameterLayout createLayout();

    juce::String stepId (int index);

    // The parameters of one processor by kind, found once when the processor is built; reading a value
    // through them is a plain atomic load, safe on the audio thread.
    struct References
    {
        explicit References (const juce::AudioProcessorValueTreeState& state);

        juce::AudioParameterChoice& chop;
        juce::AudioParameterFloat& delay;
        juce::AudioParameterChoice& div;
        juce::AudioParameterFloat& reverb;
        juce::AudioParameterFloat& filter;
        juce::AudioParameterFloat& drive;
        juce::AudioParameterFloat& mix;
        juce::AudioParameterFloat& out;
        juce::AudioParameterBool& bypass;
        juce::AudioParameterBool& gate;
        juce::AudioParameterFloat& depth;
        juce::AudioParameterFloat& attack;
        juce::AudioParameterFloat& release;
        juce::AudioParameterFloat& swing;
        juce::AudioParameterBool& triplet;
        std::array<juce::AudioParameterBool*, numSteps> steps;
    };

    // Value-to-text functions: they take the parameter's real value and always return the whole text.
    juce::String percent (float value, int maximumLength);
    juce::String filterText (float value, int maximumLength);
    juce::String attackText (float value, int maximumLength);
    juce::String releaseText (float value, int maximumLength);
}
