#pragma once

// The one table of the plug-in's parameters: what a host sees of each (id, name, kind, range, default), how
// its value reads as text, which preset key sets it, and which field of the engine's record it fills. The
// host layout, the editor's relays, the engine record's defaults, the presets and the page's parameters file
// (written by tools/parameters-json) all come from it. Plain data, so the engine can take its defaults from
// here without knowing of hosts.
//
// The ids, their order and the host names are the parameters' persistent identity: sessions and host
// automation refer to them, so they never change.

#include "ControlCurves.h"
#include "EngineParams.h"

#include <array>
#include <cstddef>
#include <type_traits>

namespace yw::params
{
enum class Kind
{
    continuous,
    choice,
    toggle
};

// How a continuous value reads as text; the choices and the switches read as their own names.
enum class Text
{
    number,   // the host's plain number, with the label as its unit
    percent,
    filter,   // OFF in the dead zone, otherwise the low- or high-pass cut-off
    attackMs,
    releaseMs
};

// Where a value lands in the engine's record: one of the pointers, or a step of the pattern; a curve turns the
// parameter's value into the engine's units.
struct EngineField
{
    float EngineParams::*number = nullptr;
    int EngineParams::*index = nullptr;
    bool EngineParams::*flag = nullptr;
    int step = -1;
    float (*curve) (float) = nullptr;
};

// Where the page shows a parameter as a knob: the row it sits in (in manifest order) and its caption there.
// The page lays out its knob rows from these; a parameter in no group is shown otherwise (the switches, the
// steps, the delay's figure).
enum class KnobGroup
{
    none,
    main,    // the row of large knobs under the visualizer
    gate,    // the gate's small knobs
    output   // the output level, under the meter
};

struct Knob
{
    KnobGroup group = KnobGroup::none;
    const char* label = "";
};

struct Parameter
{
    const char* id;
    const char* hostName;
    Kind kind;
    float start, end;      // a choice ranges over its indices, a switch over 0 and 1
    float defaultValue;    // in the parameter's own units: the value, the choice's index, 0 or 1
    const char* const* choices = nullptr;
    int numChoices = 0;
    const char* label = "";
    Text text = Text::number;
    bool inPresets = false;  // a preset sets it under its id (the pattern sets the steps, under "pattern")
    EngineField engine {};
    Knob knob {};
};

namespace ids
{
    inline constexpr const char* chop = "chop";
    inline constexpr const char* delay = "delay";
    inline constexpr const char* div = "div";
    inline constexpr const char* reverb = "reverb";
    inline constexpr const char* filter = "filter";
    inline constexpr const char* drive = "drive";
    inline constexpr const char* mix = "mix";
    inline constexpr const char* out = "out";
    inline constexpr const char* bypass = "bypass";
    inline constexpr const char* gate = "gate";
    inline constexpr const char* depth = "depth";
    inline constexpr const char* attack = "attack";
    inline constexpr const char* release = "release";
    inline constexpr const char* swing = "swing";
    inline constexpr const char* triplet = "triplet";
}

inline constexpr int numSteps = 16;

// Step i is on where character i is 'x'.
inline constexpr const char* defaultPattern = "xx.xx.x.xx.x..x.";

// The key under which a preset gives its steps, as a pattern like the one above.
inline constexpr const char* patternKey = "pattern";

inline constexpr const char* chopChoices[] = { "OFF", "1/4", "1/8", "1/16", "1/32" };
inline constexpr const char* delayChoices[] = { "1/16", "1/8", "1/8D", "1/4", "1/4D" };

namespace rows
{
    template <std::size_t count>
    constexpr Parameter choice (const char* id, const char* hostName, const char* const (&choices)[count],
                                int defaultIndex, int EngineParams::*field)
    {
        return { id, hostName, Kind::choice, 0.0f, (float) count - 1.0f, (float) defaultIndex, choices, (int) count,
                 "", Text::number, true, { nullptr, field } };
    }

    constexpr Parameter continuous (const char* id, const char* hostName, float start, float end, float defaultValue,
                                    Text text, float EngineParams::*field, float (*curve) (float) = nullptr)
    {
        return { id, hostName, Kind::continuous, start, end, defaultValue, nullptr, 0,
                 "", text, true, { field, nullptr, nullptr, -1, curve } };
    }

    constexpr Parameter unit (const char* id, const char* hostName, float defaultValue, Text text,
                              float EngineParams::*field, float (*curve) (float) = nullptr)
    {
        return continuous (id, hostName, 0.0f, 1.0f, defaultValue, text, field, curve);
    }

    constexpr Parameter toggle (const char* id, const char* hostName, bool defaultValue, bool EngineParams::*field)
    {
        return { id, hostName, Kind::toggle, 0.0f, 1.0f, defaultValue ? 1.0f : 0.0f, nullptr, 0,
                 "", Text::number, true, { nullptr, nullptr, field } };
    }

    constexpr Parameter step (int index, const char* id, const char* hostName)
    {
        return { id, hostName, Kind::toggle, 0.0f, 1.0f, defaultPattern[index] == 'x' ? 1.0f : 0.0f, nullptr, 0,
                 "", Text::number, false, { nullptr, nullptr, nullptr, index } };
    }

    // Set by the mixer and the host, never by a preset.
    constexpr Parameter notInPresets (Parameter parameter)
    {
        parameter.inPresets = false;
        return parameter;
    }

    constexpr Parameter withLabel (Parameter parameter, const char* label)
    {
        parameter.label = label;
        return parameter;
    }

    constexpr Parameter withKnob (Parameter parameter, KnobGroup group, const char* label)
    {
        parameter.knob = { group, label };
        return parameter;
    }
}

// In host order.
inline constexpr Parameter manifest[] = {
    rows::withKnob (rows::choice (ids::chop, "Chop", chopChoices, 3, &EngineParams::rate), KnobGroup::main, "Chop"),
    rows::withKnob (rows::unit (ids::delay, "Delay", 0.35f, Text::percent, &EngineParams::delayAmount),
                    KnobGroup::main, "Delay"),
    rows::choice (ids::div, "Delay Time", delayChoices, 2, &EngineParams::delayDivision),
    rows::withKnob (rows::unit (ids::reverb, "Reverb", 0.25f, Text::percent, &EngineParams::reverbAmount),
                    KnobGroup::main, "Reverb"),
    rows::withKnob (rows::continuous (ids::filter, "Filter", -1.0f, 1.0f, 0.15f, Text::filter, &EngineParams::filterSetting),
                    KnobGroup::main, "Filter"),
    rows::withKnob (rows::unit (ids::drive, "Drive", 0.3f, Text::percent, &EngineParams::drive), KnobGroup::main, "Drive"),
    rows::withKnob (rows::unit (ids::mix, "Mix", 0.6f, Text::percent, &EngineParams::mix), KnobGroup::main, "Mix"),
    rows::withKnob (rows::notInPresets (rows::withLabel (rows::continuous (ids::out, "Output", -12.0f, 6.0f, 0.0f, Text::number,
                                                                           &EngineParams::outDb), "dB")),
                    KnobGroup::output, "Out"),
    rows::notInPresets (rows::toggle (ids::bypass, "Bypass", false, &EngineParams::bypass)),
    rows::toggle (ids::gate, "Gate", true, &EngineParams::gateOn),
    rows::withKnob (rows::unit (ids::depth, "Intensidad", 1.0f, Text::percent, &EngineParams::depth),
                    KnobGroup::gate, "Intensidad"),
    rows::withKnob (rows::unit (ids::attack, "Ataque", 0.1f, Text::attackMs, &EngineParams::attackMs, curves::attackMs),
                    KnobGroup::gate, "Ataque"),
    rows::withKnob (rows::unit (ids::release, "Release", 0.25f, Text::releaseMs, &EngineParams::releaseMs, curves::releaseMs),
                    KnobGroup::gate, "Release"),
    rows::withKnob (rows::unit (ids::swing, "Swing", 0.15f, Text::percent, &EngineParams::swing), KnobGroup::gate, "Swing"),
    rows::toggle (ids::triplet, "Tresillo", false, &EngineParams::triplet),
    rows::step (0, "step0", "Paso 1"),
    rows::step (1, "step1", "Paso 2"),
    rows::step (2, "step2", "Paso 3"),
    rows::step (3, "step3", "Paso 4"),
    rows::step (4, "step4", "Paso 5"),
    rows::step (5, "step5", "Paso 6"),
    rows::step (6, "step6", "Paso 7"),
    rows::step (7, "step7", "Paso 8"),
    rows::step (8, "step8", "Paso 9"),
    rows::step (9, "step9", "Paso 10"),
    rows::step (10, "step10", "Paso 11"),
    rows::step (11, "step11", "Paso 12"),
    rows::step (12, "step12", "Paso 13"),
    rows::step (13, "step13", "Paso 14"),
    rows::step (14, "step14", "Paso 15"),
    rows::step (15, "step15", "Paso 16"),
};

inline constexpr std::size_t numParameters = std::size (manifest);

inline constexpr std::size_t numOfKind (bool toggles)
{
    std::size_t count = 0;
    for (const auto& parameter : manifest)
        count += (parameter.kind == Kind::toggle) == toggles ? 1 : 0;
    return count;
}

// The ids of one kind of relay on the page, in host order: sliders for the continuous and choice
// parameters, toggles for the switches.
template <bool toggles>
constexpr std::array<const char*, numOfKind (toggles)> relayIds()
{
    std::array<const char*, numOfKind (toggles)> result {};
    std::size_t next = 0;
    for (const auto& parameter : manifest)
        if ((parameter.kind == Kind::toggle) == toggles)
            result[next++] = parameter.id;
    return result;
}

inline constexpr auto sliderIds = relayIds<false>();
inline constexpr auto toggleIds = relayIds<true>();

// The keys of a preset in the page's presets file: its name and level, its pattern and every parameter
// a preset sets.
inline constexpr std::size_t numPresetKeys()
{
    std::size_t count = 3;
    for (const auto& parameter : manifest)
        count += parameter.inPresets ? 1 : 0;
    return count;
}

inline constexpr std::array<const char*, numPresetKeys()> presetKeys = []
{
    std::array<const char*, numPresetKeys()> keys { "name", "level", patternKey };
    std::size_t next = 3;
    for (const auto& parameter : manifest)
        if (parameter.inPresets)
            keys[next++] = parameter.id;
    return keys;
}();

// The engine's record with every field set from the parameters' values, in the parameters' own units;
// `valueOf` gives the value of a parameter of the manifest. One mapping for the processor, the engine's
// defaults and whatever else sets the engine from parameters (the presets' tests).
template <typename ValueOf>
constexpr EngineParams toEngine (ValueOf&& valueOf)
{
    EngineParams record;
    for (const auto& parameter : manifest)
    {
        const float value = valueOf (parameter);
        const auto& field = parameter.engine;

        if (field.number != nullptr)
            record.*field.number = field.curve != nullptr ? field.curve (value) : value;
        else if (field.index != nullptr)
            record.*field.index = (int) (value + 0.5f);
        else if (field.flag != nullptr)
            record.*field.flag = value > 0.5f;
        else
            record.steps[(std::size_t) field.step] = value > 0.5f;
    }
    return record;
}

// The field of the engine's record at the parameters' defaults, which also stand in for values that are
// not finite numbers.
template <typename Field>
constexpr Field engineDefault (Field EngineParams::*field)
{
    for (const auto& parameter : manifest)
    {
        const auto& target = parameter.engine;
        if constexpr (std::is_same_v<Field, float>)
        {
            if (target.number == field)
                return target.curve != nullptr ? target.curve (parameter.defaultValue) : parameter.defaultValue;
        }
        else if constexpr (std::is_same_v<Field, int>)
        {
            if (target.index == field)
                return (int) (parameter.defaultValue + 0.5f);
        }
        else
        {
            if (target.flag == field)
                return parameter.defaultValue > 0.5f;
        }
    }
    return Field {};
}

constexpr std::array<bool, numSteps> defaultSteps()
{
    std::array<bool, numSteps> steps {};
    for (const auto& parameter : manifest)
        if (parameter.engine.step >= 0)
            steps[(std::size_t) parameter.engine.step] = parameter.defaultValue > 0.5f;
    return steps;
}
}

// The compiler holds the engine's record to the table above.
#include "EngineRecordCheck.h"
