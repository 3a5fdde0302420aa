#pragma once

#include "PluginProcessor.h"

// The page's presets, from the data file the page is built with (compiled into the tool).
struct Preset
{
    juce::String name, level;
    juce::var values;  // parameter id -> value in the parameter's units (a switch as true/false), plus "pattern"
};

const juce::Array<Preset>& allPresets();

// The preset of exactly this name; otherwise throws UsageError naming the close ones.
const Preset& findPreset (const juce::String& name);

// Sets what loading the preset in the page sets: its values and its pattern, nothing else.
void applyPreset (YWTindrelProcessor& processor, const Preset& preset);
