#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_graphics/juce_graphics.h>

#include <vector>

// The timing facts needed to draw the pattern's grid over a render.
struct StepGrid
{
    double sampleRate = 48000.0;
    double bpm = 124.0;
    double startBeat = 0.0;
    double stepBeats = 0.25;  // 0 draws no grid
    float swing = 0.0f;
    std::array<bool, 16> steps {};
};

// One step of the grid: where it starts, in samples from the render's start (before 0 for a step already running
// there), and which of the pattern's steps it is. Steps are placed as the engine's clock places them, swing included.
struct GridStep
{
    double startSample;
    int index;
};

// The steps that start before `numSamples`, the first being the one running at sample 0.
std::vector<GridStep> gridSteps (const StepGrid& grid, int numSamples);

// Draws the input, the gate's output alone (the chop without the effect path; skipped when empty) and the output,
// with every step of the pattern marked and the closed ones shaded, and the title (what settings made the output)
// above them on the right. Peaks beyond full scale are marked at the lane's edge rather than cut silently.
juce::Image plotRender (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& gateAlone,
                        const juce::AudioBuffer<float>& output, const StepGrid& grid, const juce::String& title,
                        int width = 1600, int height = 800);
