#include "WaveformPlot.h"

namespace
{
const juce::Colour background { 0xff12101a };
const juce::Colour lane { 0xff1b1826 };
const juce::Colour closedStep { 0x55ff2e88 };
const juce::Colour gridLine { 0x40ffffff };
const juce::Colour barLine { 0x90ffffff };
const juce::Colour beforeColour { 0xff8a86a0 };
const juce::Colour afterColour { 0xffff4fa3 };

void drawWave (juce::Graphics& g, const juce::AudioBuffer<float>& buffer, juce::Rectangle<float> area, juce::Colour colour)
{
    g.setColour (colour);
    const int numSamples = buffer.getNumSamples();
    const int width = (int) area.getWidth();

    for (int x = 0; x < width && numSamples > 0; ++x)
    {
        const int from = (int) ((juce::int64) numSamples * x / width);
        const int to = juce::jmax (from + 1, (int) ((juce::int64) numSamples * (x + 1) / width));
        float low = 0.0f, high = 0.0f;

        for (int c = 0; c < buffer.getNumChannels(); ++c)
        {
            const auto range = juce::FloatVectorOperations::findMinAndMax (buffer.getReadPointer (c, from), juce::jmin (to, numSamples) - from);
            low = juce::jmin (low, range.getStart());
            high = juce::jmax (high, range.getEnd());
        }

        const float centre = area.getCentreY();
        const float half = area.getHeight() * 0.5f;
        g.drawVerticalLine ((int) area.getX() + x, centre - juce::jmin (1.0f, high) * half, centre - juce::jmax (-1.0f, low) * half + 1.0f);
    }
}

void drawGrid (juce::Graphics& g, const StepGrid& grid, int numSamples, juce::Rectangle<float> area)
{
    if (grid.stepBeats <= 0.0 || numSamples == 0)
        return;

    const double beatsPerSample = grid.bpm / 60.0 / grid.sampleRate;
    const double endBeat = grid.startBeat + numSamples * beatsPerSample;
    const auto xOfBeat = [&] (double beat)
    {
        return area.getX() + (float) ((beat - grid.startBeat) / (endBeat - grid.startBeat)) * area.getWidth();
    };

    for (auto step = (juce::int64) std::floor (grid.startBeat / grid.stepBeats); step * grid.stepBeats < endBeat; ++step)
    {
        const auto x0 = juce::jmax (area.getX(), xOfBeat ((double) step * grid.stepBeats));
        const auto x1 = juce::jmin (area.getRight(), xOfBeat ((double) (step + 1) * grid.stepBeats));
        const auto index = (size_t) (((step % 16) + 16) % 16);

        if (! grid.steps[index])
        {
            g.setColour (closedStep);
            g.fillRect (juce::Rectangle<float>::leftTopRightBottom (x0, area.getY(), x1, area.getBottom()));
        }

        g.setColour (index == 0 ? barLine : gridLine);
        g.drawVerticalLine ((int) x0, area.getY(), area.getBottom());
    }
}
}

juce::Image plotBeforeAndAfter (const juce::AudioBuffer<float>& before, const juce::AudioBuffer<float>& after,
                                const StepGrid& grid, const juce::String& title, int width, int height)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    g.fillAll (background);

    auto bounds = image.getBounds().toFloat().reduced (12.0f);
    const auto labelHeight = 18.0f;

    g.setColour (afterColour);
    g.setFont (juce::Font (16.0f, juce::Font::bold));
    g.drawText (title, bounds.withHeight (labelHeight), juce::Justification::centredRight);

    const auto laneHeight = (bounds.getHeight() - 2.0f * labelHeight - 12.0f) / 2.0f;

    for (const auto& [buffer, laneTitle, colour] : { std::tuple { &before, "Input", beforeColour },
                                                 std::tuple { &after, "Output", afterColour } })
    {
        g.setColour (colour);
        g.setFont (14.0f);
        g.drawText (laneTitle, bounds.removeFromTop (labelHeight), juce::Justification::centredLeft);

        const auto area = bounds.removeFromTop (laneHeight);
        g.setColour (lane);
        g.fillRect (area);
        drawGrid (g, grid, buffer->getNumSamples(), area);
        drawWave (g, *buffer, area, colour);
        bounds.removeFromTop (12.0f);
    }

    return image;
}
