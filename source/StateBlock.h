#pragma once

#include <juce_core/juce_core.h>

// Reading the state block a host hands back (JUCE's binary wrapping of XML: magic number, text length, text,
// zero byte) without trusting it: the XML parser reads past the end of text that is not valid UTF-8 or that
// ends inside a character reference, and recurses once per level of nesting.
namespace yw::state
{
    // A saved state is about 2 KB of text nested two elements deep; anything far beyond is not a state.
    inline constexpr size_t maxTextBytes = 256 * 1024;
    inline constexpr int maxNestingDepth = 8;

    // The block's root element, or null when the block is not acceptable: 8 bytes or fewer, another magic
    // number, a length field of 0 or less, text (up to the length field, the block's end or a zero byte,
    // whichever comes first) that is not valid UTF-8, longer than maxTextBytes, nested deeper than
    // maxNestingDepth, declaring a document type, holding a character reference left unfinished, or not
    // well-formed XML.
    std::unique_ptr<juce::XmlElement> parseBlock (const void* data, int sizeInBytes);

    // Strict UTF-8: no stray or missing continuation bytes, no overlong forms, no surrogates, nothing past U+10FFFF.
    bool isValidUtf8 (const char* text, size_t numBytes);

    // Whether every character reference ("&#" and then decimal digits, or "&#x" and hex digits) has at least
    // one digit and is closed by ';' right after them.
    bool characterReferencesAreClosed (const char* text, size_t numBytes);

    // The deepest nesting of elements in XML text, or -1 when the text holds something this reading never
    // accepts (a document type declaration, a tag, comment or section left open).
    int nestingDepth (const char* text, size_t numBytes);
}
