#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace yw
{
    // A decimal number written out in full: an optional sign, digits with at most one decimal point (at least
    // one digit), an optional exponent ('e' or 'E', an optional sign, at least one digit), spaces around it
    // allowed. Anything else gives nothing: "", ".", "-", "e", "1e", "0.5.5", "1-2", "0x10", "nan", "inf".
    // The value is the nearest double, read the same whatever the process's locale; a number beyond double
    // range reads as an infinity, as it is (JUCE's own reader wraps an exponent of ten or more digits).
    std::optional<double> readDecimal (const juce::String& text);
}
