#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

// How control values turn into musical and physical quantities: shared by the engine, the parameter texts
// and the render tool. The parameters file gives the page these constants, and the engine's curves sampled
// at a few settings, so the page's curves on them can be checked.
namespace yw::curves
{
// Step length in quarter notes per chop rate ("OFF", "1/4", "1/8", "1/16", "1/32"). At "OFF" the gate stays
// open and the clock counts sixteenths instead, so the published step keeps moving.
inline constexpr double chopStepBeats[] = { 0.0, 1.0, 0.5, 0.25, 0.125 };
inline constexpr double offStepBeats = 0.25;

// A triplet step lasts two thirds of a straight one.
inline constexpr double tripletStep = 2.0 / 3.0;

inline double stepBeats (int rate, bool triplet) noexcept
{
    const double straight = rate < 1 ? offStepBeats : chopStepBeats[std::min (rate, 4)];
    return triplet ? straight * tripletStep : straight;
}

// Steps go in pairs; swing (0 … 1) starts the second step of each pair later, by up to half a step.
inline constexpr double fullSwingDelaySteps = 0.5;

inline double swingDelaySteps (float swing) noexcept
{
    return fullSwingDelaySteps * std::clamp ((double) swing, 0.0, 1.0);
}

// Where a step starts, in steps from beat 0, for a count of steps since beat 0 (the first step of a pair even).
inline double swungStepStart (std::int64_t step, float swing) noexcept
{
    const bool secondOfPair = (step & 1) != 0;
    return (double) step + (secondOfPair ? swingDelaySteps (swing) : 0.0);
}

// Echo length in quarter notes per delay division ("1/16", "1/8", "1/8D", "1/4", "1/4D").
inline constexpr double delayBeats[] = { 0.25, 0.5, 0.75, 1.0, 1.5 };

// The filter control leaves the filter out within the dead zone around its centre and fades it fully in
// over the next fadeWidth to either side.
inline constexpr float filterDeadZone = 0.03f;
inline constexpr float filterFadeWidth = 0.07f;

inline float filterAmount (float setting) noexcept
{
    return std::clamp ((std::abs (setting) - filterDeadZone) / filterFadeWidth, 0.0f, 1.0f);
}

// Left of centre a low-pass from 20 kHz down to 200 Hz, right of it a high-pass from 20 Hz up to 4 kHz, each
// even in octaves over the control's travel.
inline constexpr float lowPassTopHz = 20000.0f;
inline constexpr float lowPassBottomHz = 200.0f;
inline constexpr float highPassBottomHz = 20.0f;
inline constexpr float highPassTopHz = 4000.0f;

inline float lowPassCutoffHz (float setting) noexcept
{
    return lowPassTopHz * std::pow (lowPassBottomHz / lowPassTopHz, std::max (-setting, 0.0f));
}

inline float highPassCutoffHz (float setting) noexcept
{
    return highPassBottomHz * std::pow (highPassTopHz / highPassBottomHz, std::max (setting, 0.0f));
}

// The gate's envelope times in milliseconds: squared, so most of the control's travel is spent on the
// short times that shape a chop.
struct SquaredTime
{
    float shortestMs, longestMs;

    constexpr float operator() (float setting) const noexcept
    {
        return shortestMs + setting * setting * (longestMs - shortestMs);
    }
};

inline constexpr SquaredTime attackTime { 0.5f, 80.0f };
inline constexpr SquaredTime releaseTime { 2.0f, 300.0f };

inline constexpr float attackMs (float setting) noexcept { return attackTime (setting); }
inline constexpr float releaseMs (float setting) noexcept { return releaseTime (setting); }
}
