#pragma once

#include <cmath>
#include <cstdint>

namespace yw
{
// Which of the 16 pattern steps is current at each sample of one block. Positions are worked out from the
// block's start beat for every sample rather than accumulated, so no drift builds up inside a block.
class StepClock
{
public:
    StepClock (double startBeat, double beatsPerSample, int rate, bool triplet, float swing) noexcept;

    // Tempo the clock and the delay follow, whatever the host reports (120 when it is not a number).
    static double limitTempo (double bpm) noexcept;

    int stepAt (int sampleIndex) const noexcept
    {
        // Masking wraps negative counts (a host pre-roll) upward, so -1 becomes 15.
        return (int) (stepCountAt (sampleIndex) & 15);
    }

    // Steps started since beat 0, counted round the 16-step pattern: equal counts at two samples of one
    // block mean the same step.
    std::int64_t stepCountAt (int sampleIndex) const noexcept
    {
        const double position = (startBeat + sampleIndex * beatsPerSample) / stepLength;

        // Steps go in pairs; swing pushes the start of the second step of each pair later.
        const double pair = std::floor (position / 2.0);
        const double withinPair = position - 2.0 * pair;

        // Eight pairs make the pattern; wrapping first keeps any beat position a host may send, however
        // far out, within the integer's range.
        const double pairInPattern = pair - 8.0 * std::floor (pair / 8.0);
        return 2 * (std::int64_t) pairInPattern + (withinPair >= swingThreshold ? 1 : 0);
    }

private:
    double startBeat;
    double beatsPerSample;
    double stepLength;
    double swingThreshold;
};
}
