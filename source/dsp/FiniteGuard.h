#pragma once

#include <juce_dsp/juce_dsp.h>

#include <cstdint>
#include <cstring>

namespace yw
{
// True when no sample of the block is infinite or NaN. The test looks at the exponent bits and gathers them
// with an integer OR, so the loop has no branch and vectorises.
inline bool allFinite (const juce::dsp::AudioBlock<float>& block) noexcept
{
    std::uint32_t nonFinite = 0;

    for (size_t c = 0; c < block.getNumChannels(); ++c)
    {
        const float* samples = block.getChannelPointer (c);

        for (size_t i = 0; i < block.getNumSamples(); ++i)
        {
            std::uint32_t bits;
            std::memcpy (&bits, samples + i, sizeof (bits));
            nonFinite |= (std::uint32_t) ((bits & 0x7f800000u) == 0x7f800000u);
        }
    }

    return nonFinite == 0;
}

inline void replaceNonFiniteWithSilence (const juce::dsp::AudioBlock<float>& block) noexcept
{
    for (size_t c = 0; c < block.getNumChannels(); ++c)
        for (auto* sample = block.getChannelPointer (c); sample != block.getChannelPointer (c) + block.getNumSamples(); ++sample)
            if (! std::isfinite (*sample))
                *sample = 0.0f;
}

// A stage whose output holds a non-finite sample has it in its memory too, where it would stay for good:
// the stage starts afresh and the block goes on with silence in place of the damaged samples.
template <typename Stage>
void keepFinite (Stage& stage, const juce::dsp::AudioBlock<float>& block) noexcept
{
    if (allFinite (block))
        return;

    stage.reset();
    replaceNonFiniteWithSilence (block);
}
}
