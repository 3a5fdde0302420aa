#include "BipolarFilter.h"
#include "model/ControlCurves.h"
#include "SmoothedRun.h"

namespace yw
{
namespace
{
    // The cutoff moves in steps of this many samples, each costing one tangent.
    constexpr int cutoffSliceLength = 32;

    // Out in the old mode and in in the new one, the two halves together as long as the amount's own ramp.
    constexpr double switchFadeSeconds = 0.015;

    // Below this the filtered signal is inaudible, and the mode can change without being heard.
    constexpr float inaudibleAmount = 0.001f;
}

void BipolarFilter::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    state1.assign (spec.numChannels, 0.0f);
    state2.assign (spec.numChannels, 0.0f);
    amountSmoother.reset (sampleRate, 0.03);
    cutoffSmoother.reset (sampleRate, 0.05);
    switchFade.reset (sampleRate, switchFadeSeconds);
    reset();
}

// The mode stays: it follows the control, not the audio.
void BipolarFilter::reset()
{
    std::fill (state1.begin(), state1.end(), 0.0f);
    std::fill (state2.begin(), state2.end(), 0.0f);
    snapToTarget (amountSmoother);
    switchFade.setCurrentAndTargetValue (1.0f);
    snapToTarget (cutoffSmoother);
}

void BipolarFilter::switchMode (bool toHighPass, float cutoff)
{
    isHighPass = toHighPass;
    std::fill (state1.begin(), state1.end(), 0.0f);
    std::fill (state2.begin(), state2.end(), 0.0f);
    // Unheard while faded out, so the new mode starts at its own cutoff rather than gliding from the old one.
    cutoffSmoother.setCurrentAndTargetValue (cutoff);
    switchFade.setTargetValue (1.0f);
}

BipolarFilter::Coefficients BipolarFilter::coefficientsFor (float cutoff, double sampleRate)
{
    const double resonance = 1.0 / juce::MathConstants<double>::sqrt2;
    const double g = std::tan (juce::MathConstants<double>::pi * cutoff / sampleRate);
    const double r2 = 1.0 / resonance;
    const double h = 1.0 / (1.0 + r2 * g + g * g);

    Coefficients c;
    c.h = (float) h;
    c.feedback = (float) (g + r2);
    c.toState1 = (float) (2.0 * g * h);
    c.feedbackToState1 = (float) (2.0 * g * h * (g + r2));
    c.toState2 = (float) (2.0 * g * g * h);
    return c;
}

void BipolarFilter::process (const juce::dsp::AudioBlock<float>& block, const EngineParams& params)
{
    const float setting = params.filterSetting;
    amountSmoother.setTargetValue (curves::filterAmount (setting));

    const bool wantsHighPass = setting > 0.0f;
    const auto cutoffFor = [this, setting] (bool highPass)
    {
        const float cutoff = highPass ? curves::highPassCutoffHz (setting) : curves::lowPassCutoffHz (setting);
        return juce::jlimit (20.0f, (float) (0.45 * sampleRate), cutoff);
    };

    if (wantsHighPass == isHighPass)
    {
        switchFade.setTargetValue (1.0f);
        cutoffSmoother.setTargetValue (cutoffFor (isHighPass));
    }
    else if (amountSmoother.getCurrentValue() * switchFade.getCurrentValue() < inaudibleAmount)
    {
        switchMode (wantsHighPass, cutoffFor (wantsHighPass));
    }
    else
    {
        // The old mode keeps its sound while it fades out; the switch comes once it has.
        switchFade.setTargetValue (0.0f);
    }

    const int numChannels = juce::jmin ((int) block.getNumChannels(), (int) state1.size());
    const int numSamples = (int) block.getNumSamples();

    // At rest in the dead zone the whole stage, cutoff ramp and filter state included, stands still.
    if (numSamples == 0 || ! (amountSmoother.isSmoothing() || amountSmoother.getTargetValue() > 0.0f))
        return;

    float amounts[cutoffSliceLength], fades[cutoffSliceLength];

    for (int sliceStart = 0; sliceStart < numSamples; sliceStart += cutoffSliceLength)
    {
        if (wantsHighPass != isHighPass && ! switchFade.isSmoothing() && switchFade.getTargetValue() == 0.0f)
            switchMode (wantsHighPass, cutoffFor (wantsHighPass));

        const int length = juce::jmin (cutoffSliceLength, numSamples - sliceStart);
        const auto coefficients = coefficientsFor (cutoffSmoother.skip (length), sampleRate);
        fillRun (amountSmoother, amounts, length);
        fillRun (switchFade, fades, length);
        juce::FloatVectorOperations::multiply (amounts, fades, length);

        if (numChannels == 2)
            processSlice<2> (block, 0, sliceStart, length, amounts, coefficients);
        else
            for (int c = 0; c < numChannels; ++c)
                processSlice<1> (block, c, sliceStart, length, amounts, coefficients);
    }
}

template <int numChannels>
void BipolarFilter::processSlice (const juce::dsp::AudioBlock<float>& block, int firstChannel, int start, int length,
                                  const float* amounts, Coefficients k)
{
    float* samples[(size_t) numChannels];
    float s1[(size_t) numChannels], s2[(size_t) numChannels];

    for (int c = 0; c < numChannels; ++c)
    {
        samples[c] = block.getChannelPointer ((size_t) (firstChannel + c)) + start;
        s1[c] = state1[(size_t) (firstChannel + c)];
        s2[c] = state2[(size_t) (firstChannel + c)];
    }

    // Sample by sample across the channels, so the processor overlaps the channels' work.
    for (int i = 0; i < length; ++i)
    {
        for (int c = 0; c < numChannels; ++c)
        {
            const float x = samples[c][i];

            // The textbook steps (high-pass from both states, band-pass from it, low-pass from that, each
            // state the sum of two of them) make each sample wait for about seven dependent operations.
            // Substituted, each new state is its old self plus a few products, only three operations deep:
            //   s1' = s1 + 2gh (x - (g + r2) s1 - s2)     s2' = s2 + 2g^2 h x + 2gh s1 - 2g^2 h s2
            // Each state is kept as itself plus a change, as the integrators it stands for do, so that a low
            // cutoff does not lose its precision in a coefficient close to 1.
            const float next1 = (s1[c] + k.toState1 * x) - (k.feedbackToState1 * s1[c] + k.toState1 * s2[c]);
            const float next2 = (s2[c] + k.toState2 * x) + (k.toState1 * s1[c] - k.toState2 * s2[c]);

            // Trapezoidal integration: the low-pass is the mean of the old and the new second state.
            const float y = isHighPass ? k.h * (x - k.feedback * s1[c] - s2[c])
                                       : 0.5f * (s2[c] + next2);
            samples[c][i] = x + amounts[i] * (y - x);
            s1[c] = next1;
            s2[c] = next2;
        }
    }

    for (int c = 0; c < numChannels; ++c)
    {
        state1[(size_t) (firstChannel + c)] = s1[c];
        state2[(size_t) (firstChannel + c)] = s2[c];
    }
}
}
