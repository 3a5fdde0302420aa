// Every copy of the parameter manifest against the manifest itself: the parameters a host sees, the engine
// record's defaults, the parameters file the page is built with, the render tool's --list-params and the
// keys of the page's presets.

#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
using yw::params::Kind;
using yw::params::Parameter;

const char* kindName (Kind kind)
{
    // These words are compared with the records' "kind" as they stand, so a toggle has to be
    // called "switch" here.
    return kind == Kind::choice ? "choice" : kind == Kind::toggle ? "switch" : "continuous";
}

juce::StringArray choicesOf (const Parameter& parameter)
{
    return juce::StringArray (parameter.choices, parameter.numChoices);
}

juce::StringArray strings (const juce::var& array)
{
    juce::StringArray result;
    // Anything but an array, a missing property included, gives an empty list, so the caller's
    // comparison fails instead of a null pointer being followed.
    if (auto* items = array.getArray())
        for (const auto& item : *items)
            result.add (item.toString());
    return result;
}

// A record as the parameters file and --list-params write it, against its row.
void expectRecordIsRow (const juce::var& record, size_t index, const juce::String& source)
{
    const auto& row = yw::params::manifest[index];
    // Both the parameters file and the tool's output are checked through here, so each failure has
    // to say which source and which row it came from.
    SCOPED_TRACE ((source + ", parameter " + juce::String ((int) index) + " (" + row.id + ")").toStdString());

    EXPECT_EQ ((int) record["index"], (int) index);
    EXPECT_EQ (record["id"].toString(), row.id);
    EXPECT_EQ (record["name"].toString(), row.hostName);
    EXPECT_EQ (record["kind"].toString(), kindName (row.kind));

    switch (row.kind)
    {
        case Kind::choice:
            EXPECT_EQ (strings (record["choices"]), choicesOf (row));
            EXPECT_EQ ((int) record["default"], (int) row.defaultValue);
            break;
        case Kind::toggle:
            // The type is checked first because a var holding the number 1 would also convert to
            // true. A failed ASSERT leaves this function only; the caller goes on to its next
            // check.
            ASSERT_TRUE (record["default"].isBool());
            EXPECT_EQ ((bool) record["default"], row.defaultValue > 0.5f);
            break;
        case Kind::continuous:
            // Both ends are read by index below, so the size has to be right first.
            ASSERT_EQ (record["range"].size(), 2);
            EXPECT_FLOAT_EQ ((float) (double) record["range"][0], row.start);
            EXPECT_FLOAT_EQ ((float) (double) record["range"][1], row.end);
            EXPECT_FLOAT_EQ ((float) (double) record["default"], row.defaultValue);
            // A record may leave its label out; that counts as an empty one.
            EXPECT_EQ (record.getProperty ("label", "").toString(), row.label);
            break;
    }
}

// Gives an empty string when the tool can't be started or ends with an error, which the caller
// then notices as a wrong number of lines.
juce::String renderToolOutput (const juce::StringArray& arguments)
{
    juce::ChildProcess tool;
    juce::StringArray command { YW_RENDER_TOOL };
    command.addArray (arguments);
    if (! tool.start (command))
        return {};
    // Reads the output to its end before asking for the exit code, which means something only once
    // the tool has finished.
    const auto output = tool.readAllProcessOutput();
    return tool.getExitCode() == 0 ? output : juce::String();
}
}

TEST (Manifest, TheHostSeesItsParametersInOrder)
{
    YWTindrelProcessor processor;
    const auto& list = processor.getParameters();
    // The loop below pairs parameter and row by index, so a parameter added, dropped or moved on
    // one side alone shows up here or as a mismatched id.
    ASSERT_EQ ((size_t) list.size(), yw::params::numParameters);

    for (size_t i = 0; i < yw::params::numParameters; ++i)
    {
        const auto& row = yw::params::manifest[i];
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (list[(int) i]);
        ASSERT_NE (parameter, nullptr);
        SCOPED_TRACE (row.id);

        EXPECT_EQ (parameter->paramID, row.id);
        EXPECT_EQ (parameter->getName (100), row.hostName);
        EXPECT_EQ (parameter->getLabel(), row.label);
        // The host's default is normalised to 0..1, the row's is in the parameter's own units, so
        // it goes through the range before the comparison.
        EXPECT_FLOAT_EQ (parameter->convertFrom0to1 (parameter->getDefaultValue()), row.defaultValue);

        const auto& range = parameter->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, row.start);
        EXPECT_FLOAT_EQ (range.end, row.end);

        auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter);
        const bool toggle = dynamic_cast<juce::AudioParameterBool*> (parameter) != nullptr;
        // Compared in both directions: a continuous row must be neither a choice nor a toggle, and
        // a choice parameter must not stand on a row of another kind.
        EXPECT_EQ (row.kind == Kind::choice, choice != nullptr);
        EXPECT_EQ (row.kind == Kind::toggle, toggle);
        if (choice != nullptr)
        {
            EXPECT_EQ (choice->choices, choicesOf (row));
        }
    }
}

TEST (Manifest, TheEngineRecordStartsAtTheParametersDefaults)
{
    // A fresh processor's parameters, read into the engine's record, against a record made without values
    // (which is also what stands in for values that are not finite numbers).
    YWTindrelProcessor processor;
    const auto fromHost = yw::params::References (processor.parameters).toEngine();
    const yw::EngineParams defaults;

    for (const auto& row : yw::params::manifest)
    {
        SCOPED_TRACE (row.id);
        const auto& field = row.engine;
        // A row names its target by one of three member pointers or by a step number. The last
        // branch takes the step unchecked; EveryRowFillsAFieldOfItsOwn makes sure that exactly one
        // of the four is set. The comparison is exact, for floats too.
        if (field.number != nullptr)
            EXPECT_EQ (defaults.*field.number, fromHost.*field.number);
        else if (field.index != nullptr)
            EXPECT_EQ (defaults.*field.index, fromHost.*field.index);
        else if (field.flag != nullptr)
            EXPECT_EQ (defaults.*field.flag, fromHost.*field.flag);
        else
            EXPECT_EQ (defaults.steps[(size_t) field.step], fromHost.steps[(size_t) field.step]);
    }

    // In the engine's units, through the curves.
    EXPECT_FLOAT_EQ (defaults.attackMs, 0.5f + 0.1f * 0.1f * 79.5f);
    // The expected times are a squared fraction of a span on top of the shortest time: here 2 +
    // 0.0625 * 298 = 20.625 ms, and for the attack 0.5 + 0.01 * 79.5 = 1.295 ms.
    EXPECT_FLOAT_EQ (defaults.releaseMs, 2.0f + 0.25f * 0.25f * 298.0f);
    EXPECT_EQ (defaults.rate, 3);
    EXPECT_EQ (defaults.delayDivision, 2);
}

TEST (Manifest, EveryRowFillsAFieldOfItsOwn)
{
    // Two rows aimed at one field would leave another at its default whatever its parameter says.
    yw::EngineParams record;
    // Addresses within the one record above, kept as void pointers so that fields of different
    // types fit in one set.
    std::set<const void*> fields;

    for (const auto& row : yw::params::manifest)
    {
        const auto& field = row.engine;
        // A negative step means that the row fills no step. Exactly one target has to be set
        // before the address is taken, since a row with none would reach the last branch with a
        // negative step; at() also throws for a step past the end.
        const int targets = (field.number != nullptr) + (field.index != nullptr) + (field.flag != nullptr) + (field.step >= 0);
        ASSERT_EQ (targets, 1) << row.id;

        const void* address = field.number != nullptr ? (const void*) &(record.*field.number)
                            : field.index != nullptr  ? (const void*) &(record.*field.index)
                            : field.flag != nullptr   ? (const void*) &(record.*field.flag)
                                                      : (const void*) &record.steps.at ((size_t) field.step);
        // insert reports false when the address is already in the set, that is, when an earlier
        // row has claimed the field.
        EXPECT_TRUE (fields.insert (address).second) << row.id << " fills a field another row fills";
    }
}

juce::var parametersFile()
{
    // A file that is missing or doesn't parse gives a void var, so callers check the "parameters"
    // array for null before they use it.
    return juce::JSON::parse (juce::File (YW_PARAMETERS_JSON));
}

TEST (Manifest, TheParametersFileIsTheManifest)
{
    const auto document = parametersFile();
    // Points into the document, which therefore has to stay alive as long as the records are read.
    const auto* records = document["parameters"].getArray();
    ASSERT_NE (records, nullptr) << "read from " << YW_PARAMETERS_JSON;
    ASSERT_EQ ((size_t) records->size(), yw::params::numParameters);

    for (size_t i = 0; i < yw::params::numParameters; ++i)
    {
        const auto& record = records->getReference ((int) i);
        expectRecordIsRow (record, i, "parameters file");
        EXPECT_EQ ((bool) record["preset"], yw::params::manifest[i].inPresets) << i;
        // A record without a "step" reads as -1 and so matches only a row whose engine step is -1.
        EXPECT_EQ ((int) record.getProperty ("step", -1), yw::params::manifest[i].engine.step) << i;
    }

    // The default's text is the one the host shows.
    YWTindrelProcessor processor;
    for (size_t i = 0; i < yw::params::numParameters; ++i)
    {
        auto* parameter = processor.getParameters()[(int) i];
        EXPECT_EQ (records->getReference ((int) i)["text"].toString(), parameter->getText (parameter->getDefaultValue(), 0)) << i;
    }

    juce::StringArray keys;
    for (auto* key : yw::params::presetKeys)
        keys.add (key);
    // The order counts as well as the names, here and for the meter fields.
    EXPECT_EQ (strings (document["presetKeys"]), keys);
    juce::StringArray meterFields;
    for (auto* name : yw::meterFieldNames)
        meterFields.add (name);
    EXPECT_EQ (strings (document["meterFields"]), meterFields);
    EXPECT_EQ (document["defaultPattern"].toString(), yw::params::defaultPattern);
    EXPECT_EQ ((int) document["numSteps"], yw::params::numSteps);

    namespace curves = yw::curves;
    const auto& c = document["curves"];
    // Exact comparison of doubles: the file has to carry enough digits to read back as the very
    // same value. The constants held as floats further down are compared with a small tolerance.
    EXPECT_EQ ((double) c["tripletStep"], curves::tripletStep);
    EXPECT_EQ ((double) c["offStepBeats"], curves::offStepBeats);
    EXPECT_EQ ((double) c["fullSwingDelaySteps"], curves::fullSwingDelaySteps);
    // The loop runs to the file's length, so a longer list there would index past the end of the
    // C++ array if this didn't stop the test.
    ASSERT_EQ (c["chopStepBeats"].size(), (int) std::size (curves::chopStepBeats));
    for (int i = 0; i < c["chopStepBeats"].size(); ++i)
        EXPECT_EQ ((double) c["chopStepBeats"][i], curves::chopStepBeats[i]);
    ASSERT_EQ (c["delayBeats"].size(), (int) std::size (curves::delayBeats));
    for (int i = 0; i < c["delayBeats"].size(); ++i)
        EXPECT_EQ ((double) c["delayBeats"][i], curves::delayBeats[i]);
    EXPECT_FLOAT_EQ ((float) (double) c["filterDeadZone"], curves::filterDeadZone);

    // Each pair is in the file's order, value [0] then [1]. The low-pass starts at its top
    // frequency and the high-pass at its bottom one, so sorting the pairs by size would break the
    // check.
    const std::pair<const char*, std::pair<float, float>> ends[] = {
        { "lowPassHz", { curves::lowPassTopHz, curves::lowPassBottomHz } },
        { "highPassHz", { curves::highPassBottomHz, curves::highPassTopHz } },
        { "attackMs", { curves::attackTime.shortestMs, curves::attackTime.longestMs } },
        { "releaseMs", { curves::releaseTime.shortestMs, curves::releaseTime.longestMs } },
    };
    for (const auto& [name, pair] : ends)
    {
        EXPECT_FLOAT_EQ ((float) (double) c[name][0], pair.first) << name;
        EXPECT_FLOAT_EQ ((float) (double) c[name][1], pair.second) << name;
    }
}

TEST (Manifest, TheRenderToolListsTheManifest)
{
    const auto output = renderToolOutput ({ "--list-params" });
    // The tool writes one JSON record to a line; trimming keeps blank lines at either end from
    // counting as records.
    const auto lines = juce::StringArray::fromLines (output.trim());
    ASSERT_EQ ((size_t) lines.size(), yw::params::numParameters) << output;

    const auto document = parametersFile();
    const auto* records = document["parameters"].getArray();
    ASSERT_NE (records, nullptr);
    for (size_t i = 0; i < yw::params::numParameters; ++i)
    {
        const auto record = juce::JSON::parse (lines[(int) i]);
        expectRecordIsRow (record, i, "--list-params");
        // Writing both records out again evens out spacing but keeps the order of the properties.
        // This also covers what expectRecordIsRow leaves out, such as the text, the preset flag
        // and the step.
        EXPECT_EQ (juce::JSON::toString (record), juce::JSON::toString (records->getReference ((int) i))) << "the parameters file's record " << i;
    }
}

TEST (Manifest, EveryPresetGivesThePresetKeys)
{
    juce::StringArray keys;
    for (auto* key : yw::params::presetKeys)
        keys.add (key);
    // Both lists are sorted, case-sensitively, because a preset may give its keys in any order; a
    // key missing or one too many still makes the lists differ.
    keys.sort (false);

    const auto presets = juce::JSON::parse (juce::File (YW_PRESETS_FILE));
    ASSERT_NE (presets.getArray(), nullptr);
    for (const auto& preset : *presets.getArray())
    {
        juce::StringArray given;
        for (const auto& property : preset.getDynamicObject()->getProperties())
            given.add (property.name.toString());
        given.sort (false);
        EXPECT_EQ (given, keys) << preset["name"].toString();
    }
}
