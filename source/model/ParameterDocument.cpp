/*
 * Builds the parameter manifest as JSON text by joining strings. Small helpers each turn one kind
 * of value into JSON: a number, a quoted text, a list, a pair or an enum's name. parameterRecord
 * joins their results into one parameter's single-line object, and parametersDocument sets those
 * objects in an array and adds the shared constants after it. Nothing here is kept between calls,
 * so they can come in any order. The key names are the format its readers look up, so they must
 * change together with those readers.
 */
#include "ParameterDocument.h"
#include "MeterReading.h"
#include "ValueTexts.h"

#include <charconv>
#include <cmath>
#include <string_view>

namespace yw::params
{
namespace
{
    // The shortest decimal that reads back as the same number; a whole one keeps a decimal place, so the
    // file shows which values are fractional in kind.
    template <typename Number>
    std::string number (Number value)
    {
        // The shortest form of a double takes at most 24 characters, so 64 always suffice and the
        // error code is not looked at. to_chars writes no terminating zero, hence the string made
        // from the range.
        char text[64];
        const auto end = std::to_chars (text, text + sizeof text, value).ptr;
        std::string result (text, end);
        // 1.0 comes out as "1" and becomes "1.0"; 0.25 has its point already, and an exponent form
        // such as "1e+20" is valid JSON as it stands.
        if (result.find_first_of (".e") == std::string::npos)
            result += ".0";
        return result;
    }

    // Escapes only the quote and the backslash; other bytes pass unchanged, so the text must hold
    // no control characters. It must not be null.
    std::string quoted (const char* text)
    {
        std::string result = "\"";
        for (const char* c = text; *c != 0; ++c)
        {
            if (*c == '"' || *c == '\\')
                result += '\\';
            result += *c;
        }
        return result + "\"";
    }

    std::string quoted (const std::string& text) { return quoted (text.c_str()); }

    // `write` has to return a std::string, since the separator before it is a plain character
    // pointer. No items give "[]".
    template <typename Item, typename Write>
    std::string list (const Item* items, std::size_t count, Write write)
    {
        std::string result = "[";
        for (std::size_t i = 0; i < count; ++i)
            result += (i > 0 ? ", " : "") + write (items[i]);
        return result + "]";
    }

    // Takes floats so that number picks the shortest decimal for a float: 0.1f is written 0.1,
    // where the same value widened to double would need many more digits.
    std::string pair (float first, float second)
    {
        return "[" + number (first) + ", " + number (second) + "]";
    }

    const char* kindName (Kind kind)
    {
        switch (kind)
        {
            case Kind::continuous: return "continuous";
            case Kind::choice:     return "choice";
            case Kind::toggle:     return "switch";
        }
        // Reached only by a value outside the enumerators; a new kind needs its case above, or its
        // name is written empty.
        return "";
    }

    const char* textKindName (Text text)
    {
        switch (text)
        {
            case Text::number:    return "number";
            case Text::percent:   return "percent";
            case Text::filter:    return "filter";
            case Text::attackMs:  return "attackMs";
            case Text::releaseMs: return "releaseMs";
        }
        return "";
    }

    const char* knobGroupName (KnobGroup group)
    {
        switch (group)
        {
            case KnobGroup::none:   return "";
            case KnobGroup::main:   return "main";
            case KnobGroup::gate:   return "gate";
            case KnobGroup::output: return "output";
        }
        return "";
    }

    // How the engine reads a parameter where the page computes the same on the curves' constants: the
    // engine's curve at a few settings, as [setting, value] pairs, which the page's tests hold its own to.
    struct SampledCurve
    {
        const char* id;
        const char* key;
        // A plain function pointer from float to float, so a curve of another signature needs a
        // wrapper, as swing's does.
        float (*curve) (float);
        float settings[4];
    };

    // Narrowing back to float keeps the text short: a swing of 0.15 gives 0.075.
    float swingDelaySteps (float swing) { return (float) curves::swingDelaySteps (swing); }

    const SampledCurve sampledCurves[] = {
        { ids::filter, "lowPassHz", curves::lowPassCutoffHz, { -1.0f, -0.5f, -0.1f, 0.0f } },
        { ids::filter, "highPassHz", curves::highPassCutoffHz, { 0.0f, 0.1f, 0.5f, 1.0f } },
        { ids::attack, "ms", curves::attackMs, { 0.0f, 0.25f, 0.5f, 1.0f } },
        { ids::release, "ms", curves::releaseMs, { 0.0f, 0.25f, 0.5f, 1.0f } },
        { ids::swing, "delaySteps", swingDelaySteps, { 0.0f, 0.15f, 0.5f, 1.0f } },
    };

    // For attack at 0.5 the curve gives 0.5 + 0.25 * 79.5, so the pair reads [0.5, 20.375].
    std::string samples (const SampledCurve& sampled)
    {
        return list (sampled.settings, std::size (sampled.settings),
                     [&sampled] (float setting) { return pair (setting, sampled.curve (setting)); });
    }

    // The constants of the curves and step lengths, for the page's own drawing and texts.
    std::string curveConstants()
    {
        namespace c = curves;
        // A template's name alone cannot be passed to list, so the lambda fixes the type to
        // double.
        const auto doubles = [] (double value) { return number (value); };

        // The filter pairs run from the control's centre outwards, so the low-pass one falls and
        // the high-pass one rises. Here "lowPassHz" is one pair of limits, while in the filter's
        // record the same key holds a list of samples.
        return "{\n"
               "    \"chopStepBeats\": " + list (c::chopStepBeats, std::size (c::chopStepBeats), doubles) + ",\n"
               "    \"offStepBeats\": " + number (c::offStepBeats) + ",\n"
               "    \"tripletStep\": " + number (c::tripletStep) + ",\n"
               "    \"fullSwingDelaySteps\": " + number (c::fullSwingDelaySteps) + ",\n"
               "    \"delayBeats\": " + list (c::delayBeats, std::size (c::delayBeats), doubles) + ",\n"
               "    \"filterDeadZone\": " + number (c::filterDeadZone) + ",\n"
               "    \"lowPassHz\": " + pair (c::lowPassTopHz, c::lowPassBottomHz) + ",\n"
               "    \"highPassHz\": " + pair (c::highPassBottomHz, c::highPassTopHz) + ",\n"
               "    \"attackMs\": " + pair (c::attackTime.shortestMs, c::attackTime.longestMs) + ",\n"
               "    \"releaseMs\": " + pair (c::releaseTime.shortestMs, c::releaseTime.longestMs) + "\n"
               "  }";
    }
}

std::string parameterRecord (std::size_t index)
{
    // The index is not checked: it must be below numParameters.
    const auto& parameter = manifest[index];
    std::string out = "{ \"index\": " + std::to_string (index) + ", \"id\": " + quoted (parameter.id)
                    + ", \"name\": " + quoted (parameter.hostName) + ", \"kind\": " + quoted (kindName (parameter.kind));

    switch (parameter.kind)
    {
        case Kind::choice:
            // A choice's default is its position in the choices list, written as a whole number.
            out += ", \"choices\": " + list (parameter.choices, (std::size_t) parameter.numChoices,
                                             [] (const char* choice) { return quoted (choice); })
                 + ", \"default\": " + std::to_string ((int) parameter.defaultValue);
            break;
        case Kind::toggle:
            out += std::string (", \"default\": ") + (parameter.defaultValue > 0.5f ? "true" : "false");
            break;
        case Kind::continuous:
            out += ", \"range\": " + pair (parameter.start, parameter.end) + ", \"default\": " + number (parameter.defaultValue);
            break;
    }

    // The default's text as the host shows it, and the kind of text, by which the page writes its own.
    out += ", \"text\": " + quoted (valueText (parameter, parameter.defaultValue))
         + ", \"textKind\": " + quoted (textKindName (parameter.text));
    if (*parameter.label != 0)
        out += ", \"label\": " + quoted (parameter.label);
    // Step 0 is a real step, so only a negative value means that the parameter fills none, and the
    // key is then left out.
    if (parameter.engine.step >= 0)
        out += ", \"step\": " + std::to_string (parameter.engine.step);
    if (parameter.knob.group != KnobGroup::none)
        out += ", \"knob\": { \"group\": " + quoted (knobGroupName (parameter.knob.group))
             + ", \"label\": " + quoted (parameter.knob.label) + " }";
    out += std::string (", \"preset\": ") + (parameter.inPresets ? "true" : "false");

    // Compared by characters, not by pointer. A parameter can match more than one row: the filter
    // gets both its low-pass and its high-pass samples.
    for (const auto& sampled : sampledCurves)
        if (std::string_view (sampled.id) == parameter.id)
            out += ", " + quoted (sampled.key) + ": " + samples (sampled);

    return out + " }";
}

std::string parametersDocument()
{
    std::string out = "{\n  \"parameters\": [\n";
    // JSON allows no comma after the last element, so the last record ends with a line break only.
    for (std::size_t i = 0; i < numParameters; ++i)
        out += "    " + parameterRecord (i) + (i + 1 < numParameters ? ",\n" : "\n");
    out += "  ],\n"
           "  \"numSteps\": " + std::to_string (numSteps) + ",\n"
           "  \"defaultPattern\": " + quoted (defaultPattern) + ",\n"
           "  \"patternKey\": " + quoted (patternKey) + ",\n"
           "  \"presetKeys\": " + list (presetKeys.data(), presetKeys.size(), [] (const char* key) { return quoted (key); }) + ",\n"
           "  \"meterFields\": " + list (meterFieldNames.data(), numMeterFields, [] (const char* name) { return quoted (name); }) + ",\n"
           "  \"curves\": " + curveConstants() + "\n"
           "}\n";
    return out;
}
}
