/*
 * Turns the rate, triplet and swing settings into the step length and swing threshold that the
 * per-sample lookups use.
 */
#include "StepClock.h"
#include "model/ControlCurves.h"

#include <algorithm>

namespace yw
{
StepClock::StepClock (double start, double beatsEachSample, int rate, bool triplet, float swing) noexcept
    : startBeat (start),
      beatsPerSample (beatsEachSample),
      stepLength (curves::stepBeats (rate, triplet)),
      swingThreshold (1.0 + curves::swingDelaySteps (swing))
{
}

double StepClock::limitTempo (double bpm) noexcept
{
    // An infinite tempo also gives 120, not 300.
    return std::isfinite (bpm) ? std::clamp (bpm, 30.0, 300.0) : 120.0;
}
}
