#include "RenderOptions.h"
#include "DecimalNumber.h"
#include "Parameters.h"
#include "model/ControlCurves.h"

namespace
{
// A number too large for a double reads as an infinity, which the range checks refuse.
double parseNumber (const juce::String& text, const juce::String& what)
{
    if (const auto number = yw::readDecimal (text))
        return *number;
    throw UsageError { what + " is not a number: '" + text + "'" };
}

// Shows a float parameter value as the short decimal it was written as, not its binary expansion.
double tidy (float value)
{
    return std::round ((double) value * 1.0e6) / 1.0e6;
}

OutputFormat parseOutputFormat (const juce::String& text)
{
    if (text == "16")
        return OutputFormat::int16;
    if (text == "24")
        return OutputFormat::int24;
    if (text == "32f")
        return OutputFormat::float32;
    throw UsageError { "--bits takes 16, 24 or 32f, got '" + text + "'" };
}

juce::String nextValue (const juce::StringArray& args, int& i)
{
    if (i + 1 >= args.size())
        throw UsageError { args[i] + " needs a value" };
    return args[++i];
}
}

RenderOptions parseRenderOptions (const juce::StringArray& args)
{
    RenderOptions options;
    juce::StringArray files;
    double blockSize = options.blockSize;

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];

        if (arg == "--list-params")
            options.listParameters = true;
        else if (arg == "--list-presets")
            options.listPresets = true;
        else if (arg == "--preset")
        {
            options.preset = nextValue (args, i);
            if (options.preset.trim().isEmpty())
                throw UsageError { "--preset needs a name (see --list-presets)" };
        }
        else if (arg == "--bpm")
            options.bpm = parseNumber (nextValue (args, i), "--bpm");
        else if (arg == "--start-beat")
            options.startBeat = parseNumber (nextValue (args, i), "--start-beat");
        else if (arg == "--stopped")
            options.playing = false;
        else if (arg == "--block")
            blockSize = parseNumber (nextValue (args, i), "--block");
        else if (arg == "--bits")
            options.format = parseOutputFormat (nextValue (args, i));
        else if (arg == "--state")
            options.stateToLoad = juce::File::getCurrentWorkingDirectory().getChildFile (nextValue (args, i));
        else if (arg == "--save-state")
            options.stateToSave = juce::File::getCurrentWorkingDirectory().getChildFile (nextValue (args, i));
        else if (arg == "--plot")
            options.plot = juce::File::getCurrentWorkingDirectory().getChildFile (nextValue (args, i));
        else if (arg == "--set")
        {
            const auto assignment = nextValue (args, i);
            if (! assignment.containsChar ('='))
                throw UsageError { "--set expects id=value, got '" + assignment + "'" };
            options.settings.set (assignment.upToFirstOccurrenceOf ("=", false, false).trim(),
                                  assignment.fromFirstOccurrenceOf ("=", false, false).trim());
        }
        else if (arg.startsWith ("--"))
            throw UsageError { "unknown option " + arg };
        else
            files.add (arg);
    }

    if (options.listParameters || options.listPresets)
        return options;

    if (files.size() != 2)
        throw UsageError { "usage: tindrel-render IN.wav OUT.wav [--bpm 124] [--start-beat 0] [--stopped] [--block 512] "
                           "[--bits 16|24|32f] [--preset NAME] [--set id=value ...] [--state FILE] [--save-state FILE] [--plot FILE.png]" };

    if (! (options.bpm > 0.0 && options.bpm <= 999.0))
        throw UsageError { "--bpm must be above 0 and at most 999" };
    // Beyond a billion beats a double no longer resolves one sample's step.
    if (! (std::abs (options.startBeat) <= 1.0e9))
        throw UsageError { "--start-beat must be between -1e9 and 1e9" };
    if (! (blockSize >= 1 && blockSize <= 65536 && blockSize == std::floor (blockSize)))
        throw UsageError { "--block must be a whole number between 1 and 65536" };
    options.blockSize = (int) blockSize;

    options.input = juce::File::getCurrentWorkingDirectory().getChildFile (files[0]);
    options.output = juce::File::getCurrentWorkingDirectory().getChildFile (files[1]);
    return options;
}

float parseParameterValue (juce::RangedAudioParameter& parameter, const juce::String& text)
{
    const auto lower = text.trim().toLowerCase();

    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (&parameter))
    {
        const auto index = choice->choices.indexOf (text.trim(), true);
        if (index >= 0)
            return (float) index;

        const auto number = parseNumber (text, parameter.paramID);
        if (number != std::floor (number) || number < 0 || number >= choice->choices.size())
            throw UsageError { parameter.paramID + " takes " + choice->choices.joinIntoString (", ")
                               + " or an index 0.." + juce::String (choice->choices.size() - 1) + ", got '" + text + "'" };
        return (float) number;
    }

    if (dynamic_cast<juce::AudioParameterBool*> (&parameter) != nullptr)
    {
        if (lower == "on" || lower == "1")
            return 1.0f;
        if (lower == "off" || lower == "0")
            return 0.0f;
        throw UsageError { parameter.paramID + " takes on/off or 1/0, got '" + text + "'" };
    }

    const auto& range = parameter.getNormalisableRange();
    const auto number = parseNumber (text, parameter.paramID);
    if (number < range.start || number > range.end)
        throw UsageError { parameter.paramID + " must be between " + juce::String (range.start) + " and "
                           + juce::String (range.end) + ", got '" + text + "'" };
    return (float) number;
}

// The curve at a few settings, as [setting, value] pairs.
template <typename Curve>
juce::Array<juce::var> samples (std::initializer_list<float> settings, Curve curve)
{
    juce::Array<juce::var> points;
    for (const auto setting : settings)
        points.add (juce::Array<juce::var> { tidy (setting), tidy (curve (setting)) });
    return points;
}

// How the engine reads a parameter, where the page keeps a copy of it: the page's tests compare the two.
void describeCurve (juce::DynamicObject& object, const juce::String& id)
{
    namespace curves = yw::curves;
    namespace ids = yw::params::ids;

    if (id == ids::chop)
    {
        object.setProperty ("stepBeats", juce::Array<juce::var> (curves::chopStepBeats, (int) std::size (curves::chopStepBeats)));
        object.setProperty ("offStepBeats", curves::offStepBeats);
        object.setProperty ("tripletStep", curves::tripletStep);
    }
    else if (id == ids::filter)
    {
        object.setProperty ("deadZone", tidy (curves::filterDeadZone));
        object.setProperty ("lowPassHz", samples ({ -1.0f, -0.5f, -0.1f, 0.0f }, curves::lowPassCutoffHz));
        object.setProperty ("highPassHz", samples ({ 0.0f, 0.1f, 0.5f, 1.0f }, curves::highPassCutoffHz));
    }
    else if (id == ids::attack)
    {
        object.setProperty ("ms", samples ({ 0.0f, 0.25f, 0.5f, 1.0f }, curves::attackMs));
    }
    else if (id == ids::release)
    {
        object.setProperty ("ms", samples ({ 0.0f, 0.25f, 0.5f, 1.0f }, curves::releaseMs));
    }
    else if (id == ids::swing)
    {
        object.setProperty ("delaySteps", samples ({ 0.0f, 0.15f, 0.5f, 1.0f }, curves::swingDelaySteps));
    }
}

juce::String describeParameter (int index, juce::RangedAudioParameter& parameter)
{
    auto* object = new juce::DynamicObject();
    object->setProperty ("index", index);
    object->setProperty ("id", parameter.paramID);
    object->setProperty ("name", parameter.getName (1000));

    const auto defaultValue = parameter.convertFrom0to1 (parameter.getDefaultValue());

    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (&parameter))
    {
        object->setProperty ("kind", "choice");
        juce::Array<juce::var> choices;
        for (const auto& c : choice->choices)
            choices.add (c);
        object->setProperty ("choices", choices);
        object->setProperty ("default", (int) defaultValue);
    }
    else if (dynamic_cast<juce::AudioParameterBool*> (&parameter) != nullptr)
    {
        object->setProperty ("kind", "switch");
        object->setProperty ("default", defaultValue > 0.5f);
    }
    else
    {
        const auto& range = parameter.getNormalisableRange();
        object->setProperty ("kind", "continuous");
        object->setProperty ("range", juce::Array<juce::var> { tidy (range.start), tidy (range.end) });
        object->setProperty ("default", tidy (defaultValue));
        if (parameter.getLabel().isNotEmpty())
            object->setProperty ("label", parameter.getLabel());
    }

    object->setProperty ("text", parameter.getText (parameter.getDefaultValue(), 0));
    describeCurve (*object, parameter.paramID);
    return juce::JSON::toString (juce::var (object), true);
}
