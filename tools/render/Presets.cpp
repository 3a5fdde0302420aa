#include "Presets.h"
#include "PresetData.h"
#include "RenderOptions.h"

#include <numeric>

namespace
{
juce::Array<Preset> parsePresets()
{
    juce::Array<Preset> presets;
    const auto table = juce::JSON::parse (juce::String::fromUTF8 (PresetData::presets_json, PresetData::presets_jsonSize));

    for (const auto& row : *table.getArray())
    {
        Preset preset { row["name"], row["level"], juce::var (new juce::DynamicObject()) };
        for (const auto& [key, value] : row.getDynamicObject()->getProperties())
            if (key != juce::Identifier ("name") && key != juce::Identifier ("level"))
                preset.values.getDynamicObject()->setProperty (key, value);
        presets.add (preset);
    }
    return presets;
}

// Folded for comparison: lower case, without accents, so "rafaga" finds "Ráfaga".
juce::String fold (const juce::String& text)
{
    static const juce::String accented = juce::String::fromUTF8 ("áéíóúüñ");
    return text.toLowerCase().replaceCharacters (accented, "aeiouun");
}

// The typing slips (characters added, dropped or changed) that still make a name close.
constexpr int closeSlips = 3;

int editDistance (const juce::String& a, const juce::String& b)
{
    std::vector<int> row ((size_t) b.length() + 1);
    std::iota (row.begin(), row.end(), 0);

    for (int i = 1; i <= a.length(); ++i)
    {
        int diagonal = row[0];
        row[0] = i;
        for (int j = 1; j <= b.length(); ++j)
        {
            const int above = row[(size_t) j];
            row[(size_t) j] = juce::jmin (above + 1, row[(size_t) j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1));
            diagonal = above;
        }
    }
    return row.back();
}
}

const juce::Array<Preset>& allPresets()
{
    static const auto presets = parsePresets();
    return presets;
}

const Preset& findPreset (const juce::String& name)
{
    for (const auto& preset : allPresets())
        if (preset.name == name)
            return preset;

    // Close: the same but for case and accents, one name inside the other, or a few typing slips away.
    const auto wanted = fold (name);
    std::vector<std::pair<int, juce::String>> close;
    for (const auto& preset : allPresets())
    {
        // One name inside the other is as far as their lengths differ, and names whose lengths differ by more
        // than the slips allowed are never within them: only the others are measured, so a name of any length
        // costs time in proportion to it, not to its square.
        const auto candidate = fold (preset.name);
        const auto lengthDifference = std::abs (wanted.length() - candidate.length());

        const bool inside = candidate.contains (wanted) || wanted.contains (candidate);
        const auto distance = inside                           ? lengthDifference
                            : lengthDifference <= closeSlips ? editDistance (wanted, candidate)
                                                             : closeSlips + 1;
        if (inside || distance <= closeSlips)
            close.emplace_back (distance, preset.name);
    }
    std::sort (close.begin(), close.end());

    juce::StringArray names;
    for (size_t i = 0; i < juce::jmin ((size_t) 5, close.size()); ++i)
        names.add ("'" + close[i].second + "'");

    throw UsageError { "no preset is named '" + name + "'"
                       + (names.isEmpty() ? juce::String (" (see --list-presets)") : "; close names: " + names.joinIntoString (", ")) };
}

void applyPreset (YWTindrelProcessor& processor, const Preset& preset)
{
    auto set = [&] (const juce::String& id, float value)
    {
        auto* parameter = processor.parameters.getParameter (id);
        if (parameter == nullptr)
            throw UsageError { "preset '" + preset.name + "' sets '" + id + "', which is no parameter" };
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    };

    for (const auto& [key, value] : preset.values.getDynamicObject()->getProperties())
    {
        if (key == juce::Identifier (yw::params::patternKey))
        {
            const auto pattern = value.toString();
            for (int step = 0; step < yw::params::numSteps; ++step)
                set (yw::params::stepId (step), pattern[step] == 'x' ? 1.0f : 0.0f);
        }
        else
        {
            set (key.toString(), value.isBool() ? (bool) value ? 1.0f : 0.0f : (float) value);
        }
    }
}
