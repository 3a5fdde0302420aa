#include "Parameters.h"
#include "dsp/ControlCurves.h"

namespace yw::params
{
namespace
{
    // JUCE's parameter classes keep or mangle a NaN they are given (from a host, a damaged session): it would
    // reach the engine, or turn a choice to its first entry, and be saved again. Every value a parameter takes
    // passes through its setValue, and there a value that is not a finite number gives the default: through
    // the range's snapping for the continuous and choice kinds, which see every value before it is stored,
    // and right after storing for the switches, which store what they are given (also a normalised value
    // outside 0 to 1, which they then report to the host; it is brought into that range there too).
    float finiteOr (float defaultValue, float value)
    {
        return std::isfinite (value) ? value : defaultValue;
    }

    class FloatParameter final : public juce::AudioParameterFloat
    {
    public:
        FloatParameter (const char* id, const juce::String& hostName, float start, float end, float defaultValue,
                        const juce::AudioParameterFloatAttributes& attributes)
            : AudioParameterFloat (juce::ParameterID { id, 1 }, hostName,
                                   { start, end, nullptr, nullptr, [defaultValue] (float low, float high, float v)
                                     {
                                         return juce::jlimit (low, high, finiteOr (defaultValue, v));
                                     } },
                                   defaultValue, attributes)
        {
        }
    };

    class ChoiceParameter final : public juce::AudioParameterChoice
    {
    public:
        ChoiceParameter (const char* id, const juce::String& hostName, const juce::StringArray& choiceNames, int defaultIndex)
            : AudioParameterChoice (juce::ParameterID { id, 1 }, hostName, choiceNames, defaultIndex),
              range (makeRange (AudioParameterChoice::getNormalisableRange(), defaultIndex))
        {
        }

        const juce::NormalisableRange<float>& getNormalisableRange() const override { return range; }

    private:
        // JUCE's own range for the choices, whose rounding would turn a NaN into the first index.
        static juce::NormalisableRange<float> makeRange (const juce::NormalisableRange<float>& juceRange, int defaultIndex)
        {
            juce::NormalisableRange<float> result {
                juceRange.start, juceRange.end,
                [juceRange] (float, float, float v) { return juceRange.convertFrom0to1 (v); },
                [juceRange] (float, float, float v) { return juceRange.convertTo0to1 (v); },
                [juceRange, defaultIndex] (float, float, float v)
                {
                    return juceRange.snapToLegalValue (finiteOr ((float) defaultIndex, v));
                }
            };
            result.interval = juceRange.interval;
            return result;
        }

        const juce::NormalisableRange<float> range;
    };

    class BoolParameter final : public juce::AudioParameterBool
    {
    public:
        BoolParameter (const juce::String& id, const juce::String& hostName, bool defaultValue)
            : AudioParameterBool (juce::ParameterID { id, 1 }, hostName, defaultValue)
        {
        }

    private:
        void valueChanged (bool) override
        {
            juce::AudioProcessorParameter& parameter = *this;
            const auto stored = parameter.getValue();

            const auto valid = juce::jlimit (0.0f, 1.0f, finiteOr (parameter.getDefaultValue(), stored));

            if (valid != stored)
                parameter.setValue (valid);
        }
    };

    using TextFunction = std::function<juce::String (float, int)>;

    std::unique_ptr<FloatParameter> unitFloat (const char* id, const juce::String& name,
                                               float defaultValue, TextFunction toText)
    {
        return std::make_unique<FloatParameter> (
            id, name, 0.0f, 1.0f, defaultValue,
            juce::AudioParameterFloatAttributes().withStringFromValueFunction (std::move (toText)));
    }

    std::unique_ptr<ChoiceParameter> choice (const char* id, const juce::String& name,
                                             const juce::StringArray& choices, int defaultIndex)
    {
        return std::make_unique<ChoiceParameter> (id, name, choices, defaultIndex);
    }

    std::unique_ptr<BoolParameter> toggle (const juce::String& id, const juce::String& name, bool defaultValue)
    {
        return std::make_unique<BoolParameter> (id, name, defaultValue);
    }

    template <typename Parameter>
    Parameter& find (const juce::AudioProcessorValueTreeState& state, const juce::String& id)
    {
        auto* parameter = dynamic_cast<Parameter*> (state.getParameter (id));
        jassert (parameter != nullptr); // every id is in the layout, with this kind
        return *parameter;
    }
}

juce::String percent (float value, int)
{
    return juce::String (juce::roundToInt (value * 100.0f)) + "%";
}

juce::String filterText (float value, int)
{
    if (std::abs (value) < curves::filterDeadZone)
        return "OFF";

    if (value < 0.0f)
        return "LP " + juce::String (juce::roundToInt (curves::lowPassCutoffHz (value))) + " Hz";

    return "HP " + juce::String (juce::roundToInt (curves::highPassCutoffHz (value))) + " Hz";
}

juce::String attackText (float value, int)
{
    return juce::String ((double) curves::attackMs (value), 1) + " ms";
}

juce::String releaseText (float value, int)
{
    return juce::String (juce::roundToInt (curves::releaseMs (value))) + " ms";
}

juce::String stepId (int index)
{
    return "step" + juce::String (index);
}

juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    layout.add (choice (ids::chop, "Chop", chopChoices, 3));
    layout.add (unitFloat (ids::delay, "Delay", 0.35f, percent));
    layout.add (choice (ids::div, "Delay Time", delayChoices, 2));
    layout.add (unitFloat (ids::reverb, "Reverb", 0.25f, percent));
    layout.add (std::make_unique<FloatParameter> (ids::filter, "Filter", -1.0f, 1.0f, 0.15f,
                                                  juce::AudioParameterFloatAttributes().withStringFromValueFunction (filterText)));
    layout.add (unitFloat (ids::drive, "Drive", 0.3f, percent));
    layout.add (unitFloat (ids::mix, "Mix", 0.6f, percent));
    layout.add (std::make_unique<FloatParameter> (ids::out, "Output", -12.0f, 6.0f, 0.0f,
                                                  juce::AudioParameterFloatAttributes().withLabel ("dB")));
    layout.add (toggle (ids::bypass, "Bypass", false));
    layout.add (toggle (ids::gate, "Gate", true));
    layout.add (unitFloat (ids::depth, "Intensidad", 1.0f, percent));
    layout.add (unitFloat (ids::attack, "Ataque", 0.1f, attackText));
    layout.add (unitFloat (ids::release, "Release", 0.25f, releaseText));
    layout.add (unitFloat (ids::swing, "Swing", 0.15f, percent));
    layout.add (toggle (ids::triplet, "Tresillo", false));

    for (int i = 0; i < numSteps; ++i)
        layout.add (toggle (stepId (i), "Paso " + juce::String (i + 1), defaultPattern[i] == 'x'));

    return layout;
}

References::References (const juce::AudioProcessorValueTreeState& state)
    : chop (find<juce::AudioParameterChoice> (state, ids::chop)),
      delay (find<juce::AudioParameterFloat> (state, ids::delay)),
      div (find<juce::AudioParameterChoice> (state, ids::div)),
      reverb (find<juce::AudioParameterFloat> (state, ids::reverb)),
      filter (find<juce::AudioParameterFloat> (state, ids::filter)),
      drive (find<juce::AudioParameterFloat> (state, ids::drive)),
      mix (find<juce::AudioParameterFloat> (state, ids::mix)),
      out (find<juce::AudioParameterFloat> (state, ids::out)),
      bypass (find<juce::AudioParameterBool> (state, ids::bypass)),
      gate (find<juce::AudioParameterBool> (state, ids::gate)),
      depth (find<juce::AudioParameterFloat> (state, ids::depth)),
      attack (find<juce::AudioParameterFloat> (state, ids::attack)),
      release (find<juce::AudioParameterFloat> (state, ids::release)),
      swing (find<juce::AudioParameterFloat> (state, ids::swing)),
      triplet (find<juce::AudioParameterBool> (state, ids::triplet))
{
    for (int i = 0; i < numSteps; ++i)
        steps[(size_t) i] = &find<juce::AudioParameterBool> (state, stepId (i));
}
}
