/*
 * Runs the engine with each preset of a JSON file and with a grid of extreme settings, and checks
 * that no output sample is infinite, NaN or denormal. Each JSON row becomes an EngineParams
 * through the parameter manifest; a fresh engine then plays a loud burst followed by silence, and
 * the rendered buffer is scanned afterwards. Both tests share that run, which describes the first
 * bad sample in a string for the failure message.
 */
#include "EngineTestSupport.h"
#include "model/ControlCurves.h"

#include <gtest/gtest.h>

using namespace enginetest;

namespace
{
// The presets as the page loads them, read from its data file.
struct Preset
{
    juce::String name;
    yw::EngineParams params;
};

std::vector<Preset> loadPresets()
{
    const auto data = juce::JSON::parse (juce::File (YW_PRESETS_FILE));
    std::vector<Preset> presets;

    // A file that is missing or fails to parse gives a value that is no array; the empty list
    // returned here then fails the preset count in the test.
    if (data.getArray() == nullptr)
        return presets;

    for (const auto& row : *data.getArray())
    {
        const auto pattern = row[yw::params::patternKey].toString();

        // What loading the preset on the page sets; the parameters a preset leaves out keep their defaults.
        const auto params = yw::params::toEngine ([&] (const yw::params::Parameter& parameter)
        {
            if (parameter.engine.step >= 0)
                return pattern[parameter.engine.step] == 'x' ? 1.0f : 0.0f;
            if (! parameter.inPresets)
                return parameter.defaultValue;
            const auto value = row[parameter.id];
            // JSON true and false become 1 and 0. A key absent from the row reads as 0, not as the
            // default, which goes only to parameters marked as outside presets.
            return value.isBool() ? ((bool) value ? 1.0f : 0.0f) : (float) static_cast<double> (value);
        });
        presets.push_back ({ row["name"].toString(), params });
    }

    return presets;
}

// Half a second of a loud, voice-like signal, then silence long enough for every tail to fade towards the
// denormal range; the host plays at 124 bpm.
bool outputStaysFiniteAndNormal (const yw::EngineParams& params, double sampleRate, int channels, juce::String& problem)
{
    yw::TindrelEngine engine;
    engine.prepare (sampleRate, 512, channels);

    const int numSamples = (int) (3.0 * sampleRate);
    const int loud = (int) (0.5 * sampleRate);
    auto signal = makeSignal (channels, numSamples, [=] (int i)
    {
        // The amplitudes 0.9 and 0.1 add up to 1, so the burst stays within full scale.
        return i < loud ? (float) (0.9 * std::sin (i * 0.05) * std::sin (i * 0.0011) + 0.1 * std::sin (i * 1.3)) : 0.0f;
    });

    yw::HostTiming timing;
    timing.bpm = 124.0;
    timing.playing = true;

    for (int start = 0; start < numSamples; start += 512)
    {
        const int length = juce::jmin (512, numSamples - start);
        // The position must advance with each block, which processInBlocks would not do with its
        // single timing. It counts quarter notes: at 48 kHz, sample 48000 lies at 124 / 60 =
        // 2.067.
        timing.ppq = start * 124.0 / 60.0 / sampleRate;
        juce::AudioBuffer<float> block (signal.getArrayOfWritePointers(), channels, start, length);
        engine.process (block, params, timing);
    }

    for (int c = 0; c < channels; ++c)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const float x = signal.getSample (c, i);
            // NaN needs the isfinite test, as it would pass the comparison with min(), the
            // smallest normal float. Exact zero is allowed.
            if (! std::isfinite (x) || (x != 0.0f && std::abs (x) < std::numeric_limits<float>::min()))
            {
                problem << "sample " << i << " of channel " << c << " is " << x;
                return false;
            }
        }
    }

    return true;
}
}

TEST (Presets, EveryPresetGivesFiniteOutputWithoutDenormals)
{
    const auto presets = loadPresets();
    // Stops the test here, since the loop below would pass on an empty list without checking
    // anything.
    ASSERT_EQ (presets.size(), 50u) << "read from " << YW_PRESETS_FILE;

    for (const auto& preset : presets)
    {
        for (const auto& [sampleRate, channels] : { std::pair (48000.0, 2), std::pair (44100.0, 1) })
        {
            juce::String problem;
            EXPECT_TRUE (outputStaysFiniteAndNormal (preset.params, sampleRate, channels, problem))
                << preset.name << " at " << sampleRate << " Hz, " << channels << " channels: " << problem;
        }
    }
}

TEST (Presets, ExtremeSettingsGiveFiniteOutputWithoutDenormals)
{
    // Both ends and the centre of the filter, each with the other amounts all at 0 or all at 1,
    // make six runs.
    for (const float filter : { -1.0f, 0.0f, 1.0f })
    {
        for (const float amount : { 0.0f, 1.0f })
        {
            yw::EngineParams p;
            p.rate = 4;
            p.steps = pattern ("x.x.x.x.x.x.x.x.");
            p.attackMs = yw::curves::attackMs (amount);
            p.releaseMs = yw::curves::releaseMs (amount);
            p.swing = amount;
            p.triplet = amount > 0.5f;
            p.delayAmount = amount;
            p.delayDivision = amount > 0.5f ? 4 : 0;
            p.reverbAmount = amount;
            p.filterSetting = filter;
            p.drive = amount;
            p.mix = amount;
            p.depth = amount;
            p.outDb = amount > 0.5f ? 6.0f : -12.0f;

            juce::String problem;
            EXPECT_TRUE (outputStaysFiniteAndNormal (p, 96000.0, 2, problem))
                << "filter " << filter << ", others " << amount << ": " << problem;
        }
    }
}
