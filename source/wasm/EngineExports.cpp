// The plug-in's engine for the page alone in a browser: compiled to WebAssembly and run by the page's audio
// worklet, which plays the host. The worklet writes a block into the channels here, sets the transport and
// calls tindrel_process; the parameters arrive by id in their own units, as the plug-in's parameters hold
// them, and are read into the engine's record once a block through the manifest's one mapping, as the
// processor does. The meters go through the processor's own meter feed: raised to the largest value of every
// block until taken, and taken as the reading the editor's meter event carries.
//
// One engine per module instance: a worklet instantiates its own.

#include "MeterFeed.h"
#include "model/ParameterManifest.h"
#include "dsp/TindrelEngine.h"

#include <emscripten/emscripten.h>

#include <cmath>
#include <cstring>

namespace
{
using yw::params::Kind;
using yw::params::manifest;
using yw::params::numParameters;

constexpr int maximumChannels = 2;

// What JUCE's parameter classes make of a value they are given, as the plug-in's own parameters do it: a value
// that is not a number gives the default; the continuous ones are held in their range, a choice is its nearest
// index and a switch is on from one half up.
float parameterValue (const yw::params::Parameter& parameter, float value)
{
    if (! std::isfinite (value))
        return parameter.defaultValue;

    const auto inRange = juce::jlimit (parameter.start, parameter.end, value);
    switch (parameter.kind)
    {
        case Kind::choice:     return (float) juce::roundToInt (inRange);
        case Kind::toggle:     return inRange >= 0.5f ? 1.0f : 0.0f;
        case Kind::continuous: break;
    }
    return inRange;
}

struct WebEngine
{
    WebEngine()
    {
        for (size_t i = 0; i < numParameters; ++i)
            values[i] = manifest[i].defaultValue;
    }

    yw::TindrelEngine engine;
    std::array<float, numParameters> values {};
    juce::AudioBuffer<float> block;
    yw::MeterFeed meters;
};

WebEngine& web()
{
    static WebEngine instance;
    return instance;
}

// Where the page writes a parameter id (UTF-8, ending with a zero) before it sets the parameter.
char idText[32];

// Where the page reads the last reading taken: its fields in MeterField's order.
yw::MeterReading reading;
}

extern "C"
{
EMSCRIPTEN_KEEPALIVE void tindrel_prepare (double sampleRate, int maximumBlockSize, int numChannels)
{
    auto& w = web();
    const auto channels = juce::jlimit (1, maximumChannels, numChannels);
    const auto size = juce::jmax (1, maximumBlockSize);
    w.block.setSize (channels, size);
    w.block.clear();
    w.engine.prepare (sampleRate, size, channels);
}

// The samples of one channel of the block, written by the page before tindrel_process and read back after it;
// null for a channel the engine was not prepared for.
EMSCRIPTEN_KEEPALIVE float* tindrel_channel (int channel)
{
    auto& block = web().block;
    return channel >= 0 && channel < block.getNumChannels() ? block.getWritePointer (channel) : nullptr;
}

EMSCRIPTEN_KEEPALIVE char* tindrel_id_text()
{
    return idText;
}

// Sets the parameter whose id is in tindrel_id_text to a value in its own units; false for an unknown id.
EMSCRIPTEN_KEEPALIVE bool tindrel_set_parameter (float value)
{
    idText[sizeof (idText) - 1] = 0;
    for (size_t i = 0; i < numParameters; ++i)
    {
        if (std::strcmp (manifest[i].id, idText) == 0)
        {
            web().values[i] = parameterValue (manifest[i], value);
            return true;
        }
    }
    return false;
}

// Runs the first numSamples samples of the block in place, with the transport at that block's start.
EMSCRIPTEN_KEEPALIVE void tindrel_process (int numSamples, double bpm, bool playing, double ppq)
{
    auto& w = web();
    const auto length = juce::jlimit (0, w.block.getNumSamples(), numSamples);
    juce::AudioBuffer<float> slice (w.block.getArrayOfWritePointers(), w.block.getNumChannels(), length);

    yw::HostTiming timing;
    timing.bpm = bpm;
    timing.ppq = ppq;
    timing.playing = playing;

    const auto params = yw::params::toEngine ([&w] (const yw::params::Parameter& parameter)
    {
        return w.values[(size_t) (&parameter - manifest)];
    });
    w.meters.publish (w.engine.process (slice, params, timing), bpm);
}

// The levels since the last call (then back to 0), the step now playing and the tempo: the meter reading's
// fields as numbers, in their order.
EMSCRIPTEN_KEEPALIVE const double* tindrel_take_meters()
{
    reading = web().meters.take();
    return reading.values.data();
}

// How many numbers a reading is.
EMSCRIPTEN_KEEPALIVE int tindrel_meter_fields()
{
    return (int) yw::numMeterFields;
}
}
