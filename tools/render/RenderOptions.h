#pragma once

#include "WavFile.h"

#include <juce_audio_processors/juce_audio_processors.h>

// Command-line settings of one render, parsed and checked before any audio is touched.
struct RenderOptions
{
    juce::File input, output;
    double bpm = 124.0;
    double startBeat = 0.0;
    bool playing = true;
    int blockSize = 512;
    OutputFormat format = OutputFormat::float32;
    juce::String preset;             // applied before the settings, which override its values
    juce::StringPairArray settings;  // parameter id -> value text as typed
    juce::File stateToLoad, stateToSave, plot;
    bool listParameters = false;
    bool listPresets = false;
};

// Thrown for bad input; the message is the one-line explanation shown to the user.
struct UsageError
{
    juce::String message;
};

RenderOptions parseRenderOptions (const juce::StringArray& args);

// Turns a typed value into the parameter's own units, or throws UsageError.
float parseParameterValue (juce::RangedAudioParameter& parameter, const juce::String& text);
