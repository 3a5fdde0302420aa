/*
 * Turns a parameter's value into the text a host shows: valueText settles choices and switches
 * itself and passes continuous values to continuousText, which picks unit and rounding by the
 * row's Text.
 */
#include "ValueTexts.h"

#include <charconv>
#include <cmath>

namespace yw::params
{
namespace
{
    // Rounds halves to even, as the host layout's texts always have.
    std::string whole (float value)
    {
        return std::to_string (std::lrint ((double) value));
    }

    std::string fixed (double value, int decimals)
    {
        char text[64];
        // to_chars ignores the locale and writes no ending zero, so the string is cut at the
        // returned pointer. The largest float needs 48 characters here at seven decimals.
        const auto end = std::to_chars (text, text + sizeof text, value, std::chars_format::fixed, decimals).ptr;
        return std::string (text, end);
    }
}

std::string continuousText (Text text, float value)
{
    switch (text)
    {
        case Text::percent:
            return whole (value * 100.0f) + "%";
        case Text::filter:
            if (std::abs (value) < curves::filterDeadZone)
                return "OFF";
            if (value < 0.0f)
                return "LP " + whole (curves::lowPassCutoffHz (value)) + " Hz";
            return "HP " + whole (curves::highPassCutoffHz (value)) + " Hz";
        case Text::attackMs:
            return fixed ((double) curves::attackMs (value), 1) + " ms";
        case Text::releaseMs:
            return whole (curves::releaseMs (value)) + " ms";
        case Text::number:
            break;
    }
    return fixed ((double) value, 7);
}

std::string valueText (const Parameter& parameter, float value)
{
    switch (parameter.kind)
    {
        // The index is not checked, so value must round to 0 up to numChoices - 1: 2 for "div"
        // reads "1/8D".
        case Kind::choice:  return parameter.choices[std::lrint (value)];
        case Kind::toggle:  return value > 0.5f ? "On" : "Off";
        case Kind::continuous: break;
    }
    return continuousText (parameter.text, value);
}
}
