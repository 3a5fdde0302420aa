#pragma once

#include <array>

namespace yw
{
// One block's parameter values, read once by the processor before the block runs.
struct EngineParams
{
    int rate = 3;
    std::array<bool, 16> steps {};
    bool gateOn = true;
    float depth = 1.0f;
    float attackMs = 1.295f;
    float releaseMs = 20.625f;
    float swing = 0.15f;
    bool triplet = false;
    float delayAmount = 0.35f;
    int delayDivision = 2;
    float reverbAmount = 0.25f;
    float filterSetting = 0.15f;
    float drive = 0.3f;
    float mix = 0.6f;
    float outDb = 0.0f;
    bool bypass = false;
};
}
