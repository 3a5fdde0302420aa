#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

namespace yw
{
// The session a host saves and reopens: the parameter tree as JUCE's binary wrapping of XML. Restoring takes
// only a block that reads back as a tree of this plug-in, and takes it repaired (see `understoodTree`), so
// that saving again writes exactly what is in use.
class SessionState
{
public:
    explicit SessionState (juce::AudioProcessorValueTreeState& parameters);

    // Replaces the block's contents with the current state.
    void save (juce::MemoryBlock& destData) const;

    // Whether the block was accepted; a rejected one changes nothing.
    bool restore (const void* data, int sizeInBytes) const;

private:
    // What the plug-in understands of a saved tree: the first child of each known id with the value its
    // parameter takes (a child without a number gives the default), children of unknown ids as they were, and
    // a parameter the tree does not mention with the value it keeps. Nothing when a child of an unknown id
    // would not read back the same.
    std::optional<juce::ValueTree> understoodTree (const juce::XmlElement& saved) const;

    juce::AudioProcessorValueTreeState& parameters;
};
}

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
