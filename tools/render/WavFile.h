#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

// The most sample frames one channel may hold (about 93 minutes at 48 kHz), so a file never makes the tool
// allocate more than a few gigabytes.
constexpr juce::int64 longestInput = juce::int64 (1) << 28;

struct WavAudio
{
    juce::AudioBuffer<float> samples;
    double sampleRate = 0.0;
};

// Reads a mono or stereo WAV: integer PCM of 8, 16, 24 or 32 bits, or floats of 32 or 64 bits, at a sample
// rate the engine runs at. The header is checked against what the file really holds; anything else throws
// UsageError with a one-line reason.
WavAudio readWavFile (const juce::File& file);

enum class OutputFormat { int16, int24, float32 };

// Writes the audio to the stream, which the writer takes over. Returns false if it could not be written.
bool writeWav (std::unique_ptr<juce::OutputStream> stream, const juce::AudioBuffer<float>& audio,
               double sampleRate, OutputFormat format);

// The samples an integer file cannot hold: those beyond full scale.
juce::int64 countClippedSamples (const juce::AudioBuffer<float>& audio);
