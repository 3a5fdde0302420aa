// Cost of the engine per sample frame, next to juce::Reverb alone on the same signal, so the ratio between
// the whole chain and the reverb it contains can be read from one run. The two cores of a machine may run at
// different speeds, so pin it to one:
//   taskset -c 0 build/bench/tindrel-bench

#include "Presets.h"
#include "dsp/TindrelEngine.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr double sampleRate = 48000.0;

// The engine's record for one of the page's presets, as a processor reads it once the preset is loaded.
yw::EngineParams presetNamed (const char* name)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    YWTindrelProcessor processor;
    applyPreset (processor, findPreset (name));
    return yw::params::References (processor.parameters).toEngine();
}

// Every stage busy: the filter away from its dead zone, drive, delay and reverb well up.
yw::EngineParams heaviestPreset()
{
    static const auto glitch = presetNamed ("Glitch");
    return glitch;
}

// A second of a voice-like signal, cycled through block by block.
struct Source
{
    explicit Source (int channels) : signal (channels, (int) sampleRate), work (channels, 4096)
    {
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < signal.getNumSamples(); ++i)
                signal.setSample (c, i, (float) (0.6 * std::sin (i * 0.037) * std::sin (i * 0.0009 + c)
                                                 + 0.1 * std::sin (i * 0.41)));
    }

    juce::AudioBuffer<float>& nextBlock (int blockSize)
    {
        if (position + blockSize > signal.getNumSamples())
            position = 0;

        for (int c = 0; c < signal.getNumChannels(); ++c)
            work.copyFrom (c, 0, signal, c, position, blockSize);

        position += blockSize;
        block.setDataToReferTo (work.getArrayOfWritePointers(), work.getNumChannels(), blockSize);
        return block;
    }

    juce::AudioBuffer<float> signal, work, block;
    int position = 0;
};

// "per_frame" is the time one sample frame takes; "realtime" the seconds of audio processed per second.
void reportPerFrame (benchmark::State& state, int blockSize)
{
    const double frames = (double) state.iterations() * blockSize;
    state.counters["per_frame"] = benchmark::Counter (frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["realtime"] = benchmark::Counter (frames / sampleRate, benchmark::Counter::kIsRate);
}

void runEngine (benchmark::State& state, const yw::EngineParams& params)
{
    const int channels = (int) state.range (0);
    const int blockSize = (int) state.range (1);
    Source source (channels);
    yw::TindrelEngine engine;
    engine.prepare (sampleRate, blockSize, channels);

    yw::HostTiming timing;
    timing.bpm = 124.0;
    timing.playing = true;
    const double beatsPerBlock = blockSize * 124.0 / 60.0 / sampleRate;

    for (auto _ : state)
    {
        auto& block = source.nextBlock (blockSize);
        benchmark::DoNotOptimize (engine.process (block, params, timing));
        timing.ppq += beatsPerBlock;
    }

    reportPerFrame (state, blockSize);
}

void engineAtDefaults (benchmark::State& state) { runEngine (state, {}); }
void engineAtHeaviestPreset (benchmark::State& state) { runEngine (state, heaviestPreset()); }

void reverbAlone (benchmark::State& state)
{
    const int channels = (int) state.range (0);
    const int blockSize = (int) state.range (1);
    Source source (channels);
    juce::Reverb reverb;
    reverb.setSampleRate (sampleRate);

    // The engine's reverb at the default amount of 0.25.
    juce::Reverb::Parameters settings;
    settings.roomSize = 0.4f + 0.55f * 0.25f;
    settings.damping = 0.45f;
    settings.wetLevel = 0.55f * 0.25f;
    settings.dryLevel = 1.0f;
    settings.width = 1.0f;
    settings.freezeMode = 0.0f;

    juce::ScopedNoDenormals noDenormals;

    for (auto _ : state)
    {
        auto& block = source.nextBlock (blockSize);
        reverb.setParameters (settings);

        if (channels == 2)
            reverb.processStereo (block.getWritePointer (0), block.getWritePointer (1), blockSize);
        else
            reverb.processMono (block.getWritePointer (0), blockSize);

        benchmark::DoNotOptimize (block.getReadPointer (0));
    }

    reportPerFrame (state, blockSize);
}

// The step clock's follower at its most work found: a host whose places wander by up to 0.6 tick either way
// around a tempo a little off the one it reports (a host rounding more coarsely than to 1/1920 quarter), so
// every block's place is kept and refitted with the places before it, and seldom met by one curve.
void followerOnAWanderingHost (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    yw::BeatFollower follower;
    follower.prepare (sampleRate);
    yw::HostTiming timing;
    timing.bpm = 124.0;
    timing.playing = true;
    juce::Random random (1);
    double beat = 0.0;

    for (auto _ : state)
    {
        timing.ppq = beat + (random.nextDouble() - 0.5) * 1.2 / 1920.0;
        benchmark::DoNotOptimize (follower.follow (timing, blockSize));
        beat += blockSize * 124.0 * 1.001 / 60.0 / sampleRate;
    }

    reportPerFrame (state, blockSize);
}

void layouts (benchmark::internal::Benchmark* benchmark)
{
    for (const int blockSize : { 32, 128, 512, 2048 })
        benchmark->Args ({ 2, blockSize });
    benchmark->Args ({ 1, 128 });
    benchmark->ArgNames ({ "channels", "block" });
}
}

BENCHMARK (engineAtDefaults)->Apply (layouts);
BENCHMARK (engineAtHeaviestPreset)->Apply (layouts);
BENCHMARK (reverbAlone)->Apply (layouts);
BENCHMARK (followerOnAWanderingHost)->Arg (1024)->ArgName ("block");

BENCHMARK_MAIN();
