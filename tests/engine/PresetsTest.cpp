/*
 * Renders three seconds of sound through a fresh engine for each group of settings and looks for
 * samples that are infinite, not a number or denormal. The preset table is turned into engine
 * parameters by paramsOf and run at two sample rates and channel counts; a second test builds its
 * parameters directly from extreme values. Both hand them to outputStaysFiniteAndNormal, which
 * renders the whole signal before checking it and describes the first bad sample it finds in a
 * string for the failure message.
 */
#include "EngineTestSupport.h"
#include "Parameters.h"

#include <gtest/gtest.h>

using namespace enginetest;

namespace
{
// The fifty presets of the control page, as the plug-in receives them.
struct Preset
{
    const char* name;
    int chop;
    // Sixteen characters, x or a dot, which pattern() turns into the engine's steps.
    const char* steps;
    float delay;
    int division;
    // Filter is signed, with values here from -0.66 to 0.67; the others lie between 0 and 1.
    // Attack and release are such fractions too, and not milliseconds, until paramsOf converts
    // them.
    float reverb, filter, drive, mix, depth, attack, release, swing;
    bool gate, triplet;
};

// Values are matched to the fields of Preset by position, so reordering the floats there would
// swap settings without a compile error. In the first row .52f is reverb, -.35f filter, .12f drive
// and .46f mix.
constexpr Preset presets[] = {
    { "Brisa", 0, "xx..xx..xx..xx..", .42f, 4, .52f, -.35f, .12f, .46f, .52f, .44f, .63f, .12f, true, false },
    { "Terciopelo", 0, "xxxxxxxxxxxxxxxx", .27f, 0, .48f, -.3f, .12f, .49f, .5f, .3f, .48f, .2f, true, false },
    { "Susurro Profundo", 0, "xxxxxxxxxxxxxxxx", .4f, 3, .75f, -.55f, .1f, .5f, .5f, .3f, .6f, 0.0f, false, false },
    { "Neblina", 2, "x.x.x.x.x.x.x.x.", .38f, 0, .52f, 0.0f, .04f, .44f, .56f, .43f, .57f, 0.0f, true, false },
    { "Seda", 2, "x.xxx.xxx.xx.x..", .31f, 3, .66f, -.12f, .08f, .52f, .43f, .45f, .66f, .18f, true, true },
    { "Amanecer", 2, "xxxxxxx.xxxx.xx.", .34f, 3, .51f, -.24f, .12f, .47f, .53f, .45f, .69f, .1f, true, false },
    { "Eco Lejano", 2, "xx.xx.xx.xx.x.xx", .24f, 1, .64f, -.13f, .02f, .49f, .5f, .43f, .69f, .2f, true, false },
    { "Nube", 2, "xxx.xxx.xxx.x.x.", .34f, 4, .58f, -.3f, .12f, .43f, .36f, .46f, .4f, .03f, true, false },
    { "Pluma", 2, "xx.xx.xx.xx.x.xx", .29f, 1, .4f, -.05f, .07f, .45f, .55f, .45f, .57f, .18f, true, false },
    { "Algodón", 2, "x.xxx.xxx.xx.x..", .43f, 0, .48f, -.07f, .11f, .54f, .38f, .48f, .45f, .09f, true, false },
    { "Vapor", 0, "x.x..x.x.x..x.xx", .43f, 2, .34f, -.11f, .11f, .43f, .43f, .25f, .4f, .12f, true, true },
    { "Marea Baja", 0, "x...x...x...x...", .26f, 4, .32f, 0.0f, .08f, .4f, .53f, .34f, .4f, .13f, true, false },
    { "Hook de Club", 3, "xx.xx.x.xx.x..x.", .35f, 2, .25f, .15f, .3f, .6f, 1.0f, .1f, .25f, .15f, true, false },
    { "Pasillo Dub", 1, "x.x.x.x.x.x.x.x.", .7f, 4, .6f, -.35f, .15f, .55f, .85f, .2f, .45f, .1f, true, false },
    { "Eco Rolling", 2, "x.xx.x.xx.xx.x.x", .55f, 2, .35f, .3f, .2f, .6f, .9f, .12f, .35f, .3f, true, true },
    { "Groove Diario", 3, "x.xx.x.xx.xx.x.x", .44f, 3, .35f, 0.0f, .34f, .68f, .73f, .11f, .38f, .28f, true, false },
    { "After", 3, "xxx.xxx.xxx.x.x.", .43f, 3, .4f, .14f, .23f, .54f, .6f, .12f, .43f, .06f, true, true },
    { "Ola", 3, "xx.xx.x.xx.x..x.", .31f, 3, .28f, -.08f, .18f, .57f, .63f, .24f, .36f, .25f, true, false },
    { "Pulso", 3, "x...x...x...x...", .41f, 2, .31f, -.17f, .16f, .64f, .74f, .11f, .38f, .09f, true, false },
    { "Vaivén", 2, "x.xxx.xxx.xx.x..", .52f, 1, .32f, .07f, .27f, .5f, .76f, .13f, .43f, .27f, true, false },
    { "Ritmo Fino", 3, "x..xx..x.xx.x..x", .4f, 3, .33f, -.18f, .32f, .58f, .65f, .13f, .34f, .3f, true, false },
    { "Cortina", 3, "x.xxx.xxx.xx.x..", .34f, 4, .32f, .16f, .13f, .66f, .8f, .22f, .42f, .11f, true, false },
    { "Bounce", 3, "x..x..x..x..x.x.", .4f, 1, .44f, .23f, .19f, .53f, .74f, .19f, .36f, .08f, true, true },
    { "Swing House", 3, "x...x...x...x...", .44f, 4, .27f, .11f, .24f, .52f, .67f, .24f, .28f, .22f, true, false },
    { "Loft", 3, "x..xx..x.xx.x..x", .46f, 0, .33f, .13f, .17f, .67f, .67f, .15f, .3f, .07f, true, false },
    { "Stutter 1/32", 4, "xxxx....xxxx.x.x", .2f, 0, .15f, 0.0f, .45f, .8f, 1.0f, .02f, .1f, 0.0f, true, false },
    { "Radio Rota", 3, "x..xx..x.xx.x..x", .3f, 0, .2f, .6f, .7f, .7f, 1.0f, .05f, .15f, .2f, true, false },
    { "Picado", 3, "xxxxxxx.xxxx.xx.", .69f, 0, .17f, .07f, .31f, .62f, .95f, .08f, .29f, .09f, true, false },
    { "Martillo", 4, "xxxx....xxxx.x.x", .67f, 2, .3f, .31f, .48f, .69f, .95f, .04f, .17f, .13f, true, false },
    { "Ráfaga", 3, "x.......x.x.....", .42f, 2, .16f, .43f, .51f, .78f, .89f, .06f, .25f, .19f, true, true },
    { "Golpe Seco", 3, "xxxxxxx.xxxx.xx.", .43f, 0, .29f, .4f, .4f, .71f, .96f, .04f, .22f, .03f, true, false },
    { "Túnel", 3, "xxx.xxx.xxx.x.x.", .31f, 4, .18f, -.12f, .42f, .68f, .97f, .09f, .25f, .05f, true, false },
    { "Metralla", 4, "x.......x.x.....", .66f, 1, .21f, -.18f, .3f, .71f, .91f, .12f, .13f, .16f, true, false },
    { "Sirena", 3, "xxxx....xxxx.x.x", .56f, 4, .35f, -.14f, .4f, .7f, .96f, .04f, .27f, .16f, true, false },
    { "Pista Caliente", 3, "xx..xx..xx..xx..", .57f, 1, .38f, 0.0f, .57f, .68f, 1.0f, .12f, .15f, .21f, true, false },
    { "Peak Time", 3, "xx.x.xx.x.xx.x.x", .44f, 3, .29f, 0.0f, .44f, .76f, .94f, .05f, .23f, .04f, true, true },
    { "Drop", 3, "xxxxxxx.xxxx.xx.", .62f, 1, .17f, .38f, .41f, .75f, .87f, .1f, .3f, 0.0f, true, false },
    { "Láser", 4, "xxx.xxx.xxx.x.x.", .53f, 3, .25f, -.06f, .59f, .7f, .95f, .04f, .2f, .02f, true, false },
    { "Trituradora", 4, "x.x..x.x.x..x.xx", .54f, 4, .36f, .33f, .62f, .97f, .96f, .01f, .04f, .08f, true, false },
    { "Glitch", 4, "xx.xx.x.xx.x..x.", .78f, 3, .48f, .67f, .67f, .94f, .99f, .04f, .09f, .14f, true, false },
    { "Tormenta", 4, "x.xx.x.xx.xx.x.x", .47f, 0, .31f, -.66f, .86f, .91f, .95f, .02f, .07f, .04f, true, false },
    { "Descarga", 4, "xx..xx..xx..xx..", .46f, 2, .29f, -.48f, .86f, .93f, .97f, .03f, .1f, .07f, true, false },
    { "Caos", 3, "xx..xx..xx..xx..", .77f, 3, .47f, .57f, .67f, .77f, 1.0f, .04f, .12f, .05f, true, true },
    { "Sierra", 3, "x..x..x..x..x.x.", .59f, 4, .23f, .45f, .87f, .93f, .99f, .02f, .04f, .16f, true, false },
    { "Apagón", 4, "xx.x.xx.x.xx.x.x", .74f, 2, .26f, -.39f, .83f, .85f, .96f, .04f, .11f, .03f, true, false },
    { "Robot", 3, "x..x..x..x..x.x.", .52f, 3, .21f, -.33f, .74f, .82f, .97f, .01f, .12f, .05f, true, false },
    { "Estática", 4, "x.......x.x.....", .58f, 4, .39f, .45f, .79f, .83f, .98f, .05f, .14f, .17f, true, false },
    { "Granada", 4, "x...x...x...x...", .59f, 2, .12f, .63f, .69f, .79f, .96f, .04f, .04f, .12f, true, false },
    { "Vórtice", 4, "xx.xx.xx.xx.x.xx", .55f, 0, .4f, .45f, .77f, .92f, 1.0f, .02f, .12f, .16f, true, true },
    { "Colapso", 4, "xx.x.xx.x.xx.x.x", .44f, 1, .32f, .45f, .55f, .77f, .97f, .01f, .08f, .12f, true, false },
};

yw::EngineParams paramsOf (const Preset& preset)
{
    yw::EngineParams p;
    p.rate = preset.chop;
    p.steps = pattern (preset.steps);
    p.gateOn = preset.gate;
    p.depth = preset.depth;
    // The engine takes these times in milliseconds, so the preset's 0 to 1 is converted first; the
    // remaining numbers are passed on unchanged.
    p.attackMs = yw::params::attackMs (preset.attack);
    p.releaseMs = yw::params::releaseMs (preset.release);
    p.swing = preset.swing;
    p.triplet = preset.triplet;
    p.delayAmount = preset.delay;
    p.delayDivision = preset.division;
    p.reverbAmount = preset.reverb;
    p.filterSetting = preset.filter;
    p.drive = preset.drive;
    p.mix = preset.mix;
    // Presets carry no output level; 0 dB means a gain of 1.
    p.outDb = 0.0f;
    return p;
}

// Half a second of a loud, voice-like signal, then silence long enough for every tail to fade towards the
// denormal range; the host plays at 124 bpm.
bool outputStaysFiniteAndNormal (const yw::EngineParams& params, double sampleRate, int channels, juce::String& problem)
{
    yw::TindrelEngine engine;
    engine.prepare (sampleRate, 512, channels);

    // At 48 kHz this is 144000 samples, of which the first 24000 are loud and the other 120000, or
    // 2.5 s, are silent input for the tails to decay in.
    const int numSamples = (int) (3.0 * sampleRate);
    const int loud = (int) (0.5 * sampleRate);
    auto signal = makeSignal (channels, numSamples, [=] (int i)
    {
        // The angles are per sample, so pitch follows the sample rate: at 48 kHz a tone of about
        // 382 Hz is modulated at about 8.4 Hz, with a weak one near 9.9 kHz on top. The factors
        // 0.9 and 0.1 keep the sum within -1 to 1.
        return i < loud ? (float) (0.9 * std::sin (i * 0.05) * std::sin (i * 0.0011) + 0.1 * std::sin (i * 1.3)) : 0.0f;
    });

    yw::HostTiming timing;
    timing.bpm = 124.0;
    timing.playing = true;

    for (int start = 0; start < numSamples; start += 512)
    {
        // Keeps the last block inside the signal: at 48 kHz, 281 full blocks leave 128 samples.
        const int length = juce::jmin (512, numSamples - start);
        // Quarter notes since the start, worked out from start each time and not summed, so
        // rounding does not build up. At 48 kHz the second block begins at 512 * 124 / 60 / 48000,
        // about 0.022.
        timing.ppq = start * 124.0 / 60.0 / sampleRate;
        // Refers to the memory of signal and copies no samples, so the engine works in place and
        // signal holds the output once the loop ends.
        juce::AudioBuffer<float> block (signal.getArrayOfWritePointers(), channels, start, length);
        engine.process (block, params, timing);
    }

    for (int c = 0; c < channels; ++c)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            // Exact zero passes; any other magnitude below the smallest normal float, about
            // 1.18e-38, is denormal and fails, as 1e-39 would. Arithmetic on such values can be
            // many times slower on common processors.
            const float x = signal.getSample (c, i);
            if (! std::isfinite (x) || (x != 0.0f && std::abs (x) < std::numeric_limits<float>::min()))
            {
                // Channels are searched one after another, so this is the first bad sample of the
                // lowest bad channel and not necessarily the earliest in time.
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
    for (const auto& preset : presets)
    {
        for (const auto& [sampleRate, channels] : { std::pair (48000.0, 2), std::pair (44100.0, 1) })
        {
            juce::String problem;
            // EXPECT and not ASSERT, so one bad preset does not keep the rest from running. The
            // message is put together after the call, when problem has been filled.
            EXPECT_TRUE (outputStaysFiniteAndNormal (paramsOf (preset), sampleRate, channels, problem))
                << preset.name << " at " << sampleRate << " Hz, " << channels << " channels: " << problem;
        }
    }
}

TEST (Presets, ExtremeSettingsGiveFiniteOutputWithoutDenormals)
{
    for (const float filter : { -1.0f, 0.0f, 1.0f })
    {
        // The settings derived from amount move together, so with the three filter values there
        // are six runs.
        for (const float amount : { 0.0f, 1.0f })
        {
            yw::EngineParams p;
            p.rate = 4;
            p.steps = pattern ("x.x.x.x.x.x.x.x.");
            p.attackMs = yw::params::attackMs (amount);
            p.releaseMs = yw::params::releaseMs (amount);
            p.swing = amount;
            p.triplet = amount > 0.5f;
            p.delayAmount = amount;
            p.delayDivision = amount > 0.5f ? 4 : 0;
            p.reverbAmount = amount;
            p.filterSetting = filter;
            p.drive = amount;
            p.mix = amount;
            p.depth = amount;
            // A gain of about 2, or about a quarter.
            p.outDb = amount > 0.5f ? 6.0f : -12.0f;

            juce::String problem;
            EXPECT_TRUE (outputStaysFiniteAndNormal (p, 96000.0, 2, problem))
                << "filter " << filter << ", others " << amount << ": " << problem;
        }
    }
}
