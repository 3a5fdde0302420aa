#include "SessionState.h"
#include "DecimalNumber.h"

#include <cctype>
#include <cstring>
#include <string_view>

namespace yw::state
{
namespace
{
    constexpr juce::uint32 magicXmlNumber = 0x21324356; // as juce::AudioProcessor::copyXmlToBinary writes it

    bool isContinuation (unsigned char byte) { return (byte & 0xc0) == 0x80; }
}

bool isValidUtf8 (const char* text, size_t numBytes)
{
    const auto* bytes = reinterpret_cast<const unsigned char*> (text);

    for (size_t i = 0; i < numBytes;)
    {
        const auto lead = bytes[i];

        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        size_t length = 0;
        unsigned char secondLow = 0x80, secondHigh = 0xbf; // the second byte's range excludes overlong forms,
                                                           // surrogates and code points past U+10FFFF
        if (lead >= 0xc2 && lead <= 0xdf)      length = 2;
        else if (lead == 0xe0)                 { length = 3; secondLow = 0xa0; }
        else if (lead == 0xed)                 { length = 3; secondHigh = 0x9f; }
        else if (lead >= 0xe1 && lead <= 0xef) length = 3;
        else if (lead == 0xf0)                 { length = 4; secondLow = 0x90; }
        else if (lead >= 0xf1 && lead <= 0xf3) length = 4;
        else if (lead == 0xf4)                 { length = 4; secondHigh = 0x8f; }
        else                                   return false;

        if (numBytes - i < length || bytes[i + 1] < secondLow || bytes[i + 1] > secondHigh)
            return false;

        for (size_t k = 2; k < length; ++k)
            if (! isContinuation (bytes[i + k]))
                return false;

        i += length;
    }

    return true;
}

bool characterReferencesAreClosed (const char* text, size_t numBytes)
{
    const std::string_view xml (text, numBytes);

    for (auto at = xml.find ("&#"); at != std::string_view::npos; at = xml.find ("&#", at + 2))
    {
        const bool hex = at + 2 < xml.size() && (xml[at + 2] == 'x' || xml[at + 2] == 'X');
        const auto isDigit = [hex] (char c) { return hex ? std::isxdigit ((unsigned char) c) != 0 : (c >= '0' && c <= '9'); };
        const auto digitsStart = at + (hex ? 3 : 2);
        auto end = digitsStart;

        while (end < xml.size() && isDigit (xml[end]))
            ++end;

        if (end == digitsStart || end == xml.size() || xml[end] != ';')
            return false;
    }

    return true;
}

int nestingDepth (const char* text, size_t numBytes)
{
    const std::string_view xml (text, numBytes);
    int depth = 0, deepest = 0;

    // Where `token` next ends, just past it; npos when it never does.
    const auto endOf = [&xml] (std::string_view token, size_t from)
    {
        const auto found = xml.find (token, from);
        return found == std::string_view::npos ? found : found + token.size();
    };

    for (size_t i = xml.find ('<'); i != std::string_view::npos; i = xml.find ('<', i))
    {
        const auto rest = xml.substr (i);

        if (rest.rfind ("<!--", 0) == 0)           i = endOf ("-->", i + 4);
        else if (rest.rfind ("<![CDATA[", 0) == 0) i = endOf ("]]>", i + 9);
        else if (rest.rfind ("<!", 0) == 0)        return -1; // a document type could declare entities
        else if (rest.rfind ("<?", 0) == 0)        i = endOf ("?>", i + 2);
        else if (rest.rfind ("</", 0) == 0)
        {
            --depth;
            i = endOf (">", i + 2);
        }
        else
        {
            // A start tag runs to the first '>' outside a quoted attribute value.
            char quote = 0;
            size_t end = i + 1;

            for (; end < xml.size(); ++end)
            {
                const auto c = xml[end];

                if (quote != 0)        { if (c == quote) quote = 0; }
                else if (c == '"' || c == '\'') quote = c;
                else if (c == '>')     break;
            }

            if (end == xml.size())
                return -1;

            if (xml[end - 1] != '/')
                deepest = std::max (deepest, ++depth);

            i = end + 1;
        }

        if (i == std::string_view::npos)
            return -1;
    }

    return deepest;
}

std::unique_ptr<juce::XmlElement> parseBlock (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != magicXmlNumber)
        return {};

    const auto declaredLength = (juce::int32) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

    if (declaredLength <= 0)
        return {};

    const auto* text = static_cast<const char*> (data) + 8;
    auto length = std::min ((size_t) declaredLength, (size_t) sizeInBytes - 8);

    // Only as much as could be accepted is searched for the terminating zero.
    if (const auto* zero = static_cast<const char*> (std::memchr (text, 0, std::min (length, maxTextBytes + 1))))
        length = (size_t) (zero - text);

    if (length > maxTextBytes || ! isValidUtf8 (text, length) || ! characterReferencesAreClosed (text, length))
        return {};

    if (const auto depth = nestingDepth (text, length); depth < 0 || depth > maxNestingDepth)
        return {};

    return juce::parseXML (juce::String::fromUTF8 (text, (int) length));
}
}

namespace yw
{
namespace
{
    // A child's value as a number, or nothing where it holds none: no value, an empty one, text that is not
    // one whole decimal number, or a number that is not finite (NaN, an infinity, beyond double precision).
    std::optional<float> readValue (const juce::XmlElement& child)
    {
        const auto number = readDecimal (child.getStringAttribute ("value"));

        if (! number || ! std::isfinite (*number))
            return {};

        // Beyond single precision a number is only far outside every range, and clamps like one.
        return (float) juce::jlimit<double> (std::numeric_limits<float>::lowest(), std::numeric_limits<float>::max(), *number);
    }

    juce::ValueTree parameterChild (const juce::String& id, float value)
    {
        return juce::ValueTree ("PARAM", { { "id", id }, { "value", value } });
    }

    // A child of no known parameter as it was (a tree holds no text, so text between elements goes); nothing
    // when one of its values would not read back the same, such as a character reference to a code point
    // that UTF-8 cannot carry.
    std::optional<juce::ValueTree> keptAsItWas (const juce::XmlElement& element)
    {
        juce::ValueTree tree (element.getTagName());

        for (int i = 0; i < element.getNumAttributes(); ++i)
        {
            const auto name = element.getAttributeName (i);
            const auto value = element.getAttributeValue (i);

            if (! state::isValidUtf8 (value.toRawUTF8(), value.getNumBytesAsUTF8()))
                return {};

            // A repeated attribute counts once, the first, as everywhere else in reading the tree.
            if (! tree.hasProperty (name))
                tree.setProperty (name, value, nullptr);
        }

        for (auto* child : element.getChildIterator())
        {
            if (child->isTextElement())
                continue;

            const auto kept = keptAsItWas (*child);

            if (! kept)
                return {};

            tree.appendChild (*kept, nullptr);
        }

        return tree;
    }
}

SessionState::SessionState (juce::AudioProcessorValueTreeState& state)
    : parameters (state)
{
}

void SessionState::save (juce::MemoryBlock& destData) const
{
    if (const auto xml = parameters.copyState().createXml())
        juce::AudioProcessor::copyXmlToBinary (*xml, destData);
}

bool SessionState::restore (const void* data, int sizeInBytes) const
{
    const auto xml = state::parseBlock (data, sizeInBytes);

    // Tags are matched without case, as sessions written by hand or by other tools may differ.
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (parameters.state.getType().toString()))
        return false;

    const auto restored = understoodTree (*xml);
    if (! restored)
        return false;

    parameters.replaceState (*restored);
    return true;
}

std::optional<juce::ValueTree> SessionState::understoodTree (const juce::XmlElement& saved) const
{
    juce::ValueTree tree (parameters.state.getType());
    juce::StringArray found;

    for (auto* child : saved.getChildIterator())
    {
        if (child->isTextElement())
            continue;

        const auto id = child->getStringAttribute ("id");

        if (auto* parameter = parameters.getParameter (id))
        {
            if (found.contains (id))
                continue;

            found.add (id);
            const auto value = readValue (*child);
            const auto normalised = value ? parameter->convertTo0to1 (*value) : parameter->getDefaultValue();
            tree.appendChild (parameterChild (id, parameter->convertFrom0to1 (normalised)), nullptr);
        }
        else if (const auto kept = keptAsItWas (*child))
        {
            tree.appendChild (*kept, nullptr);
        }
        else
        {
            return {};
        }
    }

    juce::StringArray missing;

    for (auto* parameter : parameters.processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter); ! found.contains (ranged->paramID))
            missing.add (ranged->paramID);

    missing.sort (false);

    for (const auto& id : missing)
    {
        auto* parameter = parameters.getParameter (id);
        tree.appendChild (parameterChild (id, parameter->convertFrom0to1 (parameter->getValue())), nullptr);
    }

    return tree;
}
}
