#include "Parameters.h"

namespace yw::params
{
namespace
{
    using TextFunction = std::function<juce::String (float, int)>;

    std::unique_ptr<juce::AudioParameterFloat> unitFloat (const char* id, const juce::String& name,
                                                          float defaultValue, TextFunction toText)
    {
        return std::make_unique<juce::AudioParameterFloat> (
            juce::ParameterID { id, 1 }, name, juce::NormalisableRange<float> (0.0f, 1.0f), defaultValue,
            juce::AudioParameterFloatAttributes().withStringFromValueFunction (std::move (toText)));
    }

    std::unique_ptr<juce::AudioParameterChoice> choice (const char* id, const juce::String& name,
                                                        const juce::StringArray& choices, int defaultIndex)
    {
        return std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { id, 1 }, name, choices, defaultIndex);
    }

    std::unique_ptr<juce::AudioParameterBool> toggle (const juce::String& id, const juce::String& name, bool defaultValue)
    {
        return std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id, 1 }, name, defaultValue);
    }
}

juce::String percent (float value, int)
{
    return juce::String (juce::roundToInt (value * 100.0f)) + "%";
}

juce::String filterText (float value, int)
{
    if (std::abs (value) < 0.03f)
        return "OFF";

    if (value < 0.0f)
        return "LP " + juce::String (juce::roundToInt (20000.0f * std::pow (0.01f, -value))) + " Hz";

    return "HP " + juce::String (juce::roundToInt (20.0f * std::pow (200.0f, value))) + " Hz";
}

juce::String attackText (float value, int)
{
    return juce::String ((double) attackMs (value), 1) + " ms";
}

juce::String releaseText (float value, int)
{
    return juce::String (juce::roundToInt (releaseMs (value))) + " ms";
}

juce::String stepId (int index)
{
    return "step" + juce::String (index);
}

juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    layout.add (choice ("chop", "Chop", chopChoices, 3));
    layout.add (unitFloat ("delay", "Delay", 0.35f, percent));
    layout.add (choice ("div", "Delay Time", delayChoices, 2));
    layout.add (unitFloat ("reverb", "Reverb", 0.25f, percent));
    layout.add (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { "filter", 1 }, "Filter", juce::NormalisableRange<float> (-1.0f, 1.0f), 0.15f,
        juce::AudioParameterFloatAttributes().withStringFromValueFunction (filterText)));
    layout.add (unitFloat ("drive", "Drive", 0.3f, percent));
    layout.add (unitFloat ("mix", "Mix", 0.6f, percent));
    layout.add (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { "out", 1 }, "Output", juce::NormalisableRange<float> (-12.0f, 6.0f), 0.0f,
        juce::AudioParameterFloatAttributes().withLabel ("dB")));
    layout.add (toggle ("bypass", "Bypass", false));
    layout.add (toggle ("gate", "Gate", true));
    layout.add (unitFloat ("depth", "Intensidad", 1.0f, percent));
    layout.add (unitFloat ("attack", "Ataque", 0.1f, attackText));
    layout.add (unitFloat ("release", "Release", 0.25f, releaseText));
    layout.add (unitFloat ("swing", "Swing", 0.15f, percent));
    layout.add (toggle ("triplet", "Tresillo", false));

    for (int i = 0; i < numSteps; ++i)
        layout.add (toggle (stepId (i), "Paso " + juce::String (i + 1), defaultPattern[i] == 'x'));

    return layout;
}
}
