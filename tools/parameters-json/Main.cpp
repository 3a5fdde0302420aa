// Writes the parameter manifest as one JSON document, for the page's build and the tests:
//
//   tindrel-parameters-json OUTPUT
//
// Plain C++ with no library, so the build has it ready before the page, long before JUCE is compiled.

#include "model/ParameterManifest.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace
{
// The shortest decimal that reads back as the same float, so 0.35f is written 0.35.
std::string number (double value, bool singlePrecision = true)
{
    // Holds the longest results: 15 digits and a sign from the first branch, and 17 digits with
    // sign, point and exponent from the loop.
    char text[32];
    // Whole values skip the search below, which would settle on an exponent: 20000 already reads
    // back from one digit, as 2e+04.
    if (value == std::floor (value) && std::abs (value) < 1.0e15)
    {
        std::snprintf (text, sizeof text, "%.0f", value);
        return text;
    }
    // For 0.35f, one digit gives 0.3, which is another float; two give 0.35, which casts to the
    // same one, so the loop stops there. Seventeen digits are enough for any finite double, so the
    // last round always reads back.
    for (int digits = 1; digits <= 17; ++digits)
    {
        std::snprintf (text, sizeof text, "%.*g", digits, value);
        const double back = std::strtod (text, nullptr);
        if (singlePrecision ? (float) back == (float) value : back == value)
            break;
    }
    return text;
}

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

// Joins what `write` makes of each item into a JSON array; no items give "[]". `write` must return
// a std::string, because the separator before it is a plain C string that cannot be added to
// another one.
template <typename Item, typename Write>
std::string list (const Item* items, std::size_t count, Write write)
{
    std::string result = "[";
    for (std::size_t i = 0; i < count; ++i)
        result += (i > 0 ? ", " : "") + write (items[i]);
    return result + "]";
}

const char* kindName (yw::params::Kind kind)
{
    switch (kind)
    {
        case yw::params::Kind::continuous: return "continuous";
        case yw::params::Kind::choice:     return "choice";
        case yw::params::Kind::toggle:     return "switch";
    }
    // Reached only by a value outside the enumeration, as each case above returns.
    return "";
}

const char* textName (yw::params::Text text)
{
    switch (text)
    {
        case yw::params::Text::number:    return "number";
        case yw::params::Text::percent:   return "percent";
        case yw::params::Text::filter:    return "filter";
        case yw::params::Text::attackMs:  return "attackMs";
        case yw::params::Text::releaseMs: return "releaseMs";
    }
    return "";
}

// The empty name for `none` stays out of the document: record() tests for that group before it
// calls this.
const char* knobGroupName (yw::params::KnobGroup group)
{
    switch (group)
    {
        case yw::params::KnobGroup::none:   return "";
        case yw::params::KnobGroup::main:   return "main";
        case yw::params::KnobGroup::gate:   return "gate";
        case yw::params::KnobGroup::output: return "output";
    }
    return "";
}

// Builds one parameter's object on a single line. Each member after the index brings its own
// leading comma, so an optional one can be left out without upsetting the JSON.
std::string record (std::size_t index, const yw::params::Parameter& parameter)
{
    using yw::params::Kind;
    std::ostringstream out;
    out << "{ \"index\": " << index << ", \"id\": " << quoted (parameter.id) << ", \"name\": " << quoted (parameter.hostName)
        << ", \"kind\": " << quoted (kindName (parameter.kind));

    // The type of "default" follows the kind: an index into "choices", a JSON boolean, or a number
    // within the same object as its "range".
    switch (parameter.kind)
    {
        case Kind::choice:
            out << ", \"choices\": " << list (parameter.choices, (std::size_t) parameter.numChoices, quoted)
                << ", \"default\": " << (int) parameter.defaultValue;
            break;
        case Kind::toggle:
            out << ", \"default\": " << (parameter.defaultValue > 0.5f ? "true" : "false");
            // A negative step means the switch belongs to no step, and the key is left out.
            if (parameter.engine.step >= 0)
                out << ", \"step\": " << parameter.engine.step;
            break;
        case Kind::continuous:
            out << ", \"range\": [" << number (parameter.start) << ", " << number (parameter.end) << "]"
                << ", \"default\": " << number (parameter.defaultValue) << ", \"text\": " << quoted (textName (parameter.text));
            if (*parameter.label != 0)
                out << ", \"label\": " << quoted (parameter.label);
            break;
    }

    if (parameter.knob.group != yw::params::KnobGroup::none)
        out << ", \"knob\": { \"group\": " << quoted (knobGroupName (parameter.knob.group))
            << ", \"label\": " << quoted (parameter.knob.label) << " }";

    out << ", \"preset\": " << (parameter.inPresets ? "true" : "false") << " }";
    return out.str();
}

// The constants of the curves and step lengths, for the page's own drawing and texts.
std::string curves()
{
    namespace c = yw::curves;
    // Compares at double precision: as a float, a third would stop at 0.33333333, while this goes
    // on to 0.3333333333333333. The wrapper also lets list() call number() with one argument.
    const auto doubles = [] (double value) { return number (value, false); };
    // Keeps the order it is given, and the callers differ: "lowPassHz" starts with its top,
    // "highPassHz" with its bottom.
    const auto pair = [] (float a, float b) { return "[" + number (a) + ", " + number (b) + "]"; };

    std::ostringstream out;
    // The opening brace has no indent because document() puts it right after the "curves" key.
    out << "{\n"
        << "    \"chopStepBeats\": " << list (c::chopStepBeats, std::size (c::chopStepBeats), doubles) << ",\n"
        << "    \"offStepBeats\": " << doubles (c::offStepBeats) << ",\n"
        << "    \"tripletStep\": " << doubles (c::tripletStep) << ",\n"
        << "    \"fullSwingDelaySteps\": " << doubles (c::fullSwingDelaySteps) << ",\n"
        << "    \"delayBeats\": " << list (c::delayBeats, std::size (c::delayBeats), doubles) << ",\n"
        << "    \"filterDeadZone\": " << number (c::filterDeadZone) << ",\n"
        << "    \"lowPassHz\": " << pair (c::lowPassTopHz, c::lowPassBottomHz) << ",\n"
        << "    \"highPassHz\": " << pair (c::highPassBottomHz, c::highPassTopHz) << ",\n"
        << "    \"attackMs\": " << pair (c::attackTime.shortestMs, c::attackTime.longestMs) << ",\n"
        << "    \"releaseMs\": " << pair (c::releaseTime.shortestMs, c::releaseTime.longestMs) << "\n"
        << "  }";
    return out.str();
}

std::string document()
{
    namespace p = yw::params;
    std::ostringstream out;
    out << "{\n  \"parameters\": [\n";
    // The last record gets no comma, as JSON allows none before the closing bracket.
    for (std::size_t i = 0; i < p::numParameters; ++i)
        out << "    " << record (i, p::manifest[i]) << (i + 1 < p::numParameters ? ",\n" : "\n");
    out << "  ],\n"
        << "  \"numSteps\": " << p::numSteps << ",\n"
        << "  \"defaultPattern\": " << quoted (p::defaultPattern) << ",\n"
        << "  \"patternKey\": " << quoted (p::patternKey) << ",\n"
        << "  \"presetKeys\": " << list (p::presetKeys.data(), p::presetKeys.size(), quoted) << ",\n"
        << "  \"curves\": " << curves() << "\n"
        << "}\n";
    return out.str();
}
}

int main (int argc, char* argv[])
{
    if (argc != 2)
    {
        std::cerr << "usage: tindrel-parameters-json OUTPUT\n";
        return 2;
    }

    // Binary mode keeps each "\n" as one byte on every platform.
    std::ofstream file (argv[1], std::ios::binary | std::ios::trunc);
    file << document();
    // Closing flushes what is still buffered, so the test below also catches a write that fails
    // only now, as well as a failed open.
    file.close();

    if (! file)
    {
        std::cerr << "tindrel-parameters-json: cannot write " << argv[1] << "\n";
        // Differs from the 2 returned for wrong usage, so a build script can tell the two apart.
        return 1;
    }
    return 0;
}
