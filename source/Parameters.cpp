#include "Parameters.h"
#include "model/ValueTexts.h"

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

    template <typename Type>
    Type& find (const juce::AudioProcessorValueTreeState& state, const juce::String& id)
    {
        auto* parameter = dynamic_cast<Type*> (state.getParameter (id));
        jassert (parameter != nullptr); // every id is in the layout, with this kind
        return *parameter;
    }
}

juce::String stepId (int index)
{
    return "step" + juce::String (index);
}

namespace
{
    std::unique_ptr<juce::RangedAudioParameter> create (const Parameter& parameter)
    {
        switch (parameter.kind)
        {
            case Kind::choice:
                return std::make_unique<ChoiceParameter> (parameter.id, parameter.hostName,
                                                          juce::StringArray (parameter.choices, parameter.numChoices),
                                                          (int) parameter.defaultValue);
            case Kind::toggle:
                return std::make_unique<BoolParameter> (parameter.id, parameter.hostName, parameter.defaultValue > 0.5f);
            case Kind::continuous:
                break;
        }

        // A plain number keeps JUCE's own text, which a host asking for a short one gets cut to length.
        auto attributes = juce::AudioParameterFloatAttributes().withLabel (parameter.label);
        if (parameter.text != Text::number)
            attributes = attributes.withStringFromValueFunction ([text = parameter.text] (float value, int)
                                                                 {
                                                                     return juce::String (continuousText (text, value));
                                                                 });

        return std::make_unique<FloatParameter> (parameter.id, parameter.hostName, parameter.start, parameter.end,
                                                 parameter.defaultValue, attributes);
    }
}

juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (const auto& parameter : manifest)
        layout.add (create (parameter));

    return layout;
}

References::References (const juce::AudioProcessorValueTreeState& state)
    : bypass (find<juce::AudioParameterBool> (state, ids::bypass))
{
    for (size_t i = 0; i < numParameters; ++i)
    {
        const auto& parameter = manifest[i];
        switch (parameter.kind)
        {
            case Kind::choice:     all[i] = &find<juce::AudioParameterChoice> (state, parameter.id); break;
            case Kind::toggle:     all[i] = &find<juce::AudioParameterBool> (state, parameter.id); break;
            case Kind::continuous: all[i] = &find<juce::AudioParameterFloat> (state, parameter.id); break;
        }
    }
}

EngineParams References::toEngine() const
{
    // Each parameter was found with the kind the manifest gives it, so the casts below hold.
    return params::toEngine ([this] (const Parameter& parameter)
    {
        const auto* found = all[(size_t) (&parameter - manifest)];
        switch (parameter.kind)
        {
            case Kind::choice:     return (float) static_cast<const juce::AudioParameterChoice*> (found)->getIndex();
            case Kind::toggle:     return static_cast<const juce::AudioParameterBool*> (found)->get() ? 1.0f : 0.0f;
            case Kind::continuous: break;
        }
        return static_cast<const juce::AudioParameterFloat*> (found)->get();
    });
}
}
