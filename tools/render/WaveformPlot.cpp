/*
 * Draws a render as a picture of stacked lanes sharing one step grid. For each lane plotRender
 * fills the background, lets drawGrid shade and rule the steps, and then lets drawWave paint over
 * them, so the wave stays visible on closed steps. The grid comes from gridSteps, which turns
 * tempo, start beat and swing into sample positions; both helpers then scale samples to the lane's
 * width, which keeps wave and grid aligned.
 */
#include "WaveformPlot.h"
#include "model/ParameterManifest.h"
#include "model/ControlCurves.h"

namespace
{
const juce::Colour background { 0xff12101a };
const juce::Colour lane { 0xff1b1826 };
const juce::Colour closedStep { 0x55ff2e88 };
const juce::Colour gridLine { 0x40ffffff };
const juce::Colour barLine { 0x90ffffff };
const juce::Colour inputColour { 0xff8a86a0 };
const juce::Colour gateColour { 0xff46d9c4 };
const juce::Colour outputColour { 0xffff4fa3 };
const juce::Colour beyondFullScale { 0xffffd23f };

// Draws one vertical line per pixel column, from the lowest to the highest sample of all channels
// in that column, so a peak one sample long still shows.
void drawWave (juce::Graphics& g, const juce::AudioBuffer<float>& buffer, juce::Rectangle<float> area, juce::Colour colour)
{
    const int numSamples = buffer.getNumSamples();
    const int width = (int) area.getWidth();
    const float centre = area.getCentreY();
    const float half = area.getHeight() * 0.5f;

    for (int x = 0; x < width && numSamples > 0; ++x)
    {
        // Multiplied in 64 bits, since 10 million samples times 1576 columns overflows an int.
        // With fewer samples than columns a span can come out empty, so the end is kept at least
        // one past the start.
        const int from = (int) ((juce::int64) numSamples * x / width);
        const int to = juce::jmax (from + 1, (int) ((juce::int64) numSamples * (x + 1) / width));
        // Starting from zero ties each line to the centre: samples between 0.2 and 0.5 draw from 0
        // to 0.5.
        float low = 0.0f, high = 0.0f;

        for (int c = 0; c < buffer.getNumChannels(); ++c)
        {
            const auto range = juce::FloatVectorOperations::findMinAndMax (buffer.getReadPointer (c, from), juce::jmin (to, numSamples) - from);
            low = juce::jmin (low, range.getStart());
            high = juce::jmax (high, range.getEnd());
        }

        const int column = (int) area.getX() + x;
        g.setColour (colour);
        // The extra pixel at the bottom keeps silence visible as a thin line.
        g.drawVerticalLine (column, centre - juce::jmin (1.0f, high) * half, centre - juce::jmax (-1.0f, low) * half + 1.0f);

        g.setColour (beyondFullScale);
        if (high > 1.0f)
            g.drawVerticalLine (column, area.getY(), area.getY() + 4.0f);
        if (low < -1.0f)
            g.drawVerticalLine (column, area.getBottom() - 4.0f, area.getBottom());
    }
}

void drawGrid (juce::Graphics& g, const StepGrid& grid, int numSamples, juce::Rectangle<float> area)
{
    const auto xOfSample = [&] (double sample) { return area.getX() + (float) (sample / numSamples) * area.getWidth(); };
    const auto steps = gridSteps (grid, numSamples);

    for (size_t i = 0; i < steps.size(); ++i)
    {
        // A step lasts until the next one starts, so swing changes its width; the last runs to the
        // end of the buffer.
        const auto end = i + 1 < steps.size() ? steps[i + 1].startSample : (double) numSamples;
        // The first step may have started before sample 0, which would place it left of the lane.
        const auto x0 = juce::jmax (area.getX(), xOfSample (steps[i].startSample));
        const auto x1 = juce::jmin (area.getRight(), xOfSample (end));

        if (! grid.steps[(size_t) steps[i].index])
        {
            g.setColour (closedStep);
            g.fillRect (juce::Rectangle<float>::leftTopRightBottom (x0, area.getY(), x1, area.getBottom()));
        }

        g.setColour (steps[i].index == 0 ? barLine : gridLine);
        g.drawVerticalLine ((int) x0, area.getY(), area.getBottom());
    }
}
}

std::vector<GridStep> gridSteps (const StepGrid& grid, int numSamples)
{
    std::vector<GridStep> steps;
    if (grid.stepBeats <= 0.0 || numSamples <= 0)
        return steps;

    // At 48000 Hz and 120 bpm a beat is 24000 samples, so an unswung step of 0.25 beats takes
    // 6000.
    const double samplesPerBeat = grid.sampleRate * 60.0 / grid.bpm;
    const auto sampleOfStep = [&] (std::int64_t step)
    {
        return (yw::curves::swungStepStart (step, grid.swing) * grid.stepBeats - grid.startBeat) * samplesPerBeat;
    };

    // Swing starts a step at most half a step late, so the step running at sample 0 began at most two steps back.
    auto step = (std::int64_t) std::floor (grid.startBeat / grid.stepBeats) - 2;
    // Advances while the following step has already begun. The comparison includes 0, so a step
    // starting exactly at sample 0 becomes the first.
    while (sampleOfStep (step + 1) <= 0.0)
        ++step;

    // A negative start beat gives negative steps, and % keeps their sign. In a 16-step pattern
    // step -1 becomes -1, then 15, and stays 15.
    for (; sampleOfStep (step) < numSamples; ++step)
        steps.push_back ({ sampleOfStep (step), (int) (((step % yw::params::numSteps) + yw::params::numSteps) % yw::params::numSteps) });
    return steps;
}

juce::Image plotRender (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& gateAlone,
                        const juce::AudioBuffer<float>& output, const StepGrid& grid, const juce::String& title,
                        int width, int height)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    g.fillAll (background);

    auto bounds = image.getBounds().toFloat().reduced (12.0f);
    const auto labelHeight = 18.0f;

    g.setColour (outputColour);
    g.setFont (juce::Font (16.0f, juce::Font::bold));
    // Takes no height from the bounds, so the title shares its row with the first lane's label,
    // which is aligned left.
    g.drawText (title, bounds.withHeight (labelHeight), juce::Justification::centredRight);

    std::vector<std::tuple<const juce::AudioBuffer<float>*, const char*, juce::Colour>> lanes { { &input, "Input", inputColour } };
    if (gateAlone.getNumSamples() > 0)
        lanes.emplace_back (&gateAlone, "Gate alone (no delay or reverb)", gateColour);
    lanes.emplace_back (&output, "Output", outputColour);

    const auto laneCount = (float) lanes.size();
    // Each lane needs a label and a 12 pixel gap, except that the last has no gap, hence the 12
    // added back. At height 800 with three lanes: (776 - 90 + 12) / 3, about 232.7.
    const auto laneHeight = (bounds.getHeight() - laneCount * (labelHeight + 12.0f) + 12.0f) / laneCount;

    for (const auto& [buffer, laneTitle, colour] : lanes)
    {
        g.setColour (colour);
        g.setFont (14.0f);
        g.drawText (laneTitle, bounds.removeFromTop (labelHeight), juce::Justification::centredLeft);

        const auto area = bounds.removeFromTop (laneHeight);
        g.setColour (lane);
        g.fillRect (area);
        // Uses this lane's own length, the same one drawWave scales by, so buffers of different
        // lengths each fill the width with a matching grid.
        drawGrid (g, grid, buffer->getNumSamples(), area);
        drawWave (g, *buffer, area, colour);
        bounds.removeFromTop (12.0f);
    }

    return image;
}
