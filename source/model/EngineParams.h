#pragma once

#include <array>

namespace yw
{
struct EngineParams;

namespace params
{
    // From the parameter manifest, which names the field each parameter fills.
    template <typename Field>
    constexpr Field engineDefault (Field EngineParams::*field);
    constexpr std::array<bool, 16> defaultSteps();
}

// One block's parameter values, read once by the processor before the block runs. A record made without
// values holds the parameters' defaults in the engine's units.
struct EngineParams
{
    int rate = params::engineDefault (&EngineParams::rate);
    std::array<bool, 16> steps = params::defaultSteps();
    bool gateOn = params::engineDefault (&EngineParams::gateOn);
    float depth = params::engineDefault (&EngineParams::depth);
    float attackMs = params::engineDefault (&EngineParams::attackMs);
    float releaseMs = params::engineDefault (&EngineParams::releaseMs);
    float swing = params::engineDefault (&EngineParams::swing);
    bool triplet = params::engineDefault (&EngineParams::triplet);
    float delayAmount = params::engineDefault (&EngineParams::delayAmount);
    int delayDivision = params::engineDefault (&EngineParams::delayDivision);
    float reverbAmount = params::engineDefault (&EngineParams::reverbAmount);
    float filterSetting = params::engineDefault (&EngineParams::filterSetting);
    float drive = params::engineDefault (&EngineParams::drive);
    float mix = params::engineDefault (&EngineParams::mix);
    float outDb = params::engineDefault (&EngineParams::outDb);
    bool bypass = params::engineDefault (&EngineParams::bypass);
};
}

// The manifest's table points at the record's fields, so it follows the complete record.
#include "ParameterManifest.h"
