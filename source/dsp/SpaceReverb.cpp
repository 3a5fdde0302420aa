#include "SpaceReverb.h"

namespace yw
{
namespace
{
    // juce::Reverb ramps its levels over this long.
    constexpr double levelRampSeconds = 0.01;
}

void SpaceReverb::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    reset();
}

void SpaceReverb::reset()
{
    // Setting the rate is what restarts juce::Reverb's ramps, on the settings it was last given.
    reverb.setSampleRate (sampleRate);
    reverb.reset();
    samplesToFadeOut = 0;
}

void SpaceReverb::process (const juce::dsp::AudioBlock<float>& block, const EngineParams& params)
{
    const float amount = params.reverbAmount;
    juce::Reverb::Parameters settings;
    settings.roomSize = 0.4f + 0.55f * amount;
    settings.damping = 0.45f;
    settings.wetLevel = 0.55f * amount;
    // juce::Reverb doubles its dry level internally: 0.5 lets the path through at unity, so switching the
    // reverb in above the threshold does not make the whole effect path 6 dB louder.
    settings.dryLevel = 0.5f;
    settings.width = 1.0f;
    settings.freezeMode = 0.0f;
    reverb.setParameters (settings);

    // Below the threshold the reverb does not run: its tail and its ramps stand still until it rises again.
    // It stops once its level has ramped out, so that a jump to nothing does not cut the tail off.
    const auto numSamples = (int) block.getNumSamples();
    if (amount > 0.001f)
        samplesToFadeOut = (int) std::ceil (levelRampSeconds * sampleRate);
    else if (samplesToFadeOut > 0)
        samplesToFadeOut = juce::jmax (0, samplesToFadeOut - numSamples);
    else
        return;

    if (block.getNumChannels() >= 2)
        reverb.processStereo (block.getChannelPointer (0), block.getChannelPointer (1), numSamples);
    else if (block.getNumChannels() == 1)
        reverb.processMono (block.getChannelPointer (0), numSamples);
}
}
