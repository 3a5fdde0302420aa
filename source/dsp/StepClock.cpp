#include "StepClock.h"
#include "ControlCurves.h"

#include <algorithm>

namespace yw
{
namespace
{
    double stepLengthFor (int rate, bool triplet) noexcept
    {
        const double straight = rate < 1 ? curves::offStepBeats : curves::chopStepBeats[std::min (rate, 4)];
        return triplet ? straight * 0.6666666666666666 : straight;
    }
}

StepClock::StepClock (double start, double beatsEachSample, int rate, bool triplet, float swing) noexcept
    : startBeat (start),
      beatsPerSample (beatsEachSample),
      stepLength (stepLengthFor (rate, triplet)),
      swingThreshold (1.0 + 0.5 * std::clamp ((double) swing, 0.0, 1.0))
{
}

double StepClock::limitTempo (double bpm) noexcept
{
    return std::isfinite (bpm) ? std::clamp (bpm, 30.0, 300.0) : 120.0;
}
}
