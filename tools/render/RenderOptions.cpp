/*
 * Turns the command line into a checked RenderOptions, and a typed value into the units of one
 * parameter. A single loop reads the arguments from left to right, options that take a value pull
 * the next argument through a shared index, and words without leading dashes collect as file
 * names. Checks that need the whole command line, such as the file count and the ranges, wait
 * until the loop is over. A --set pair is only split and stored as text, because its meaning
 * depends on the parameter object that parseParameterValue receives. Bad input leaves as a
 * UsageError, so no half-checked result is returned for it.
 */
#include "RenderOptions.h"
#include "DecimalNumber.h"
#include "Parameters.h"

namespace
{
// A number too large for a double reads as an infinity, which the range checks refuse.
double parseNumber (const juce::String& text, const juce::String& what)
{
    if (const auto number = yw::readDecimal (text))
        return *number;
    throw UsageError { what + " is not a number: '" + text + "'" };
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

// Moves the caller's index onto the value, so the loop's own increment then steps past it. The
// value is taken even if it starts with dashes: "--start-beat -4" works, while "--bpm --stopped"
// fails as a bad number.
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
    // Held as a double until checked, so that 512.5 can be refused instead of being cut to 512.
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
            // An empty preset is also the field's default, so a blank name could not be told from
            // no --preset at all.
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
            // Splits at the first equals sign, so the value may contain more of them. A repeated
            // id, compared without regard to case, replaces the earlier value.
            options.settings.set (assignment.upToFirstOccurrenceOf ("=", false, false).trim(),
                                  assignment.fromFirstOccurrenceOf ("=", false, false).trim());
        }
        else if (arg.startsWith ("--"))
            throw UsageError { "unknown option " + arg };
        else
            files.add (arg);
    }

    // Listing needs no files, so it returns ahead of the file count and range checks; a --block
    // given with it is not copied into the options.
    if (options.listParameters || options.listPresets)
        return options;

    if (files.size() != 2)
        throw UsageError { "usage: tindrel-render IN.wav OUT.wav [--bpm 124] [--start-beat 0] [--stopped] [--block 512] "
                           "[--bits 16|24|32f] [--preset NAME] [--set id=value ...] [--state FILE] [--save-state FILE] [--plot FILE.png]" };

    // Stated as what is accepted and then negated, so that a NaN, which fails every comparison,
    // would be refused as well.
    if (! (options.bpm > 0.0 && options.bpm <= 999.0))
        throw UsageError { "--bpm must be above 0 and at most 999" };
    // Beyond a billion beats a double no longer resolves one sample's step.
    if (! (std::abs (options.startBeat) <= 1.0e9))
        throw UsageError { "--start-beat must be between -1e9 and 1e9" };
    if (! (blockSize >= 1 && blockSize <= 65536 && blockSize == std::floor (blockSize)))
        throw UsageError { "--block must be a whole number between 1 and 65536" };
    options.blockSize = (int) blockSize;

    // A relative name is resolved against the working directory; an absolute path is taken as it
    // is.
    options.input = juce::File::getCurrentWorkingDirectory().getChildFile (files[0]);
    options.output = juce::File::getCurrentWorkingDirectory().getChildFile (files[1]);
    return options;
}

// Choices and switches are tested first because they are ranged parameters too, and would
// otherwise fall through to the plain number check at the end.
float parseParameterValue (juce::RangedAudioParameter& parameter, const juce::String& text)
{
    const auto lower = text.trim().toLowerCase();

    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (&parameter))
    {
        // Labels win over indices: with the choices 1, 2 and 4, typing "2" selects index 1, the
        // label, and not index 2.
        const auto index = choice->choices.indexOf (text.trim(), true);
        if (index >= 0)
            return (float) index;

        const auto number = parseNumber (text, parameter.paramID);
        // Three choices accept 0, 1 and 2, but refuse 3 and 1.5.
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
    // Both ends of the range are accepted, and the number is not snapped to the range's interval
    // here.
    if (number < range.start || number > range.end)
        throw UsageError { parameter.paramID + " must be between " + juce::String (range.start) + " and "
                           + juce::String (range.end) + ", got '" + text + "'" };
    return (float) number;
}
