#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_graphics/juce_graphics.h>

// The timing facts needed to draw the pattern's grid over a render.
struct StepGrid
{
    double sampleRate = 48000.0;
    double bpm = 124.0;
    double startBeat = 0.0;
    double stepBeats = 0.25;  // 0 draws no grid
    std::array<bool, 16> steps {};
};

// Draws the input above the output, with every step of the pattern marked and the closed ones shaded,
// and the title (what settings made the output) above them on the right.
juce::Image plotBeforeAndAfter (const juce::AudioBuffer<float>& before, const juce::AudioBuffer<float>& after,
                                const StepGrid& grid, const juce::String& title, int width = 1600, int height = 600);
