/*
 * The text is first matched against a strict grammar and only then handed to strtod_l, which alone
 * would also take hex, "nan" or the valid start of a longer text.
 */
#include "DecimalNumber.h"

#include <clocale>
#include <cstdlib>
#include <locale.h>

namespace yw
{
namespace
{
    // Plain comparison, so the locale has no say and a negative char is simply no digit.
    bool isDigit (char c) { return c >= '0' && c <= '9'; }

    // Where the digits starting at `i` end.
    size_t skipDigits (const std::string& text, size_t i)
    {
        while (i < text.size() && isDigit (text[i]))
            ++i;
        return i;
    }

    bool isWrittenOutDecimal (const std::string& text)
    {
        size_t i = 0;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            ++i;

        const auto integerEnd = skipDigits (text, i);
        auto digits = integerEnd - i;
        i = integerEnd;

        if (i < text.size() && text[i] == '.')
        {
            const auto fractionEnd = skipDigits (text, i + 1);
            digits += fractionEnd - (i + 1);
            i = fractionEnd;
        }

        // Both sides of the point count together: "5." and ".5" have one digit and pass.
        if (digits == 0)
            return false;

        if (i < text.size() && (text[i] == 'e' || text[i] == 'E'))
        {
            ++i;
            if (i < text.size() && (text[i] == '+' || text[i] == '-'))
                ++i;
            const auto exponentEnd = skipDigits (text, i);
            if (exponentEnd == i)
                return false;
            i = exponentEnd;
        }

        // Leftover characters refuse the text: "0.5.5" stops at index 3 of 5.
        return i == text.size();
    }
}

std::optional<double> readDecimal (const juce::String& text)
{
    const auto trimmed = text.trim().toStdString();

    if (! isWrittenOutDecimal (trimmed))
        return {};

    // A host may have set a locale whose decimal separator is a comma; the text always uses a point.
    static const auto cLocale = newlocale (LC_ALL_MASK, "C", (locale_t) nullptr);
    // The whole text has matched by now, so no end pointer is needed.
    return strtod_l (trimmed.c_str(), nullptr, cLocale);
}
}
