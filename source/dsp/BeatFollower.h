#pragma once

#include "model/HostTiming.h"

#include <array>

namespace yw
{
// Where the step clock stands at each block: on the host's beat while its transport plays, running on by
// itself while it stands or gives no beat.
//
// The clock keeps its own sample-exact place and takes the host's places as measurements of it, not as
// replacements: hosts round their place (Ardour to 1/1920 of a quarter at every block start, about 12 samples
// at 124 bpm), so following each one makes every block's edges jitter. While the places of a run lie within
// that rounding of one line at the host's reported tempo, the clock runs on that tempo and stays where it is
// as long as it lies in the band the places allow (moving to the band's middle when it does not), which an
// exact host meets exactly. Places that no such line meets (a tempo ramp that the host reports with its start
// tempo) set the clock on the curve of fewest terms (a line, a parabola, a cubic) that meets them all within the
// rounding, straying least from them, or else on the cubic that strays least from the longest recent run of
// them it meets, so the clock follows the tempo the places themselves show. A new reported tempo, a place far from
// the clock (a start, a relocation, a loop) or a stop begins afresh from the host's place.
class BeatFollower
{
public:
    struct Run
    {
        double startBeat;       // quarter notes at the block's first sample
        double beatsPerSample;  // quarter notes per sample through the block
        bool startsPlaying;     // the host's transport plays from this block on, after standing or giving no beat
    };

    void prepare (double newSampleRate) noexcept;

    // Stopped at beat 0.
    void reset() noexcept;

    Run follow (const HostTiming& timing, int numSamples) noexcept;

    // Where the clock stands after the last block, and runs on from when the host stops.
    double getNextBeat() const noexcept { return nextBeat; }

    // How far a host's place may sit from the true one: Ardour rounds to the tick of 1/1920 quarter.
    static constexpr double hostTick = 1.0 / 1920.0;

private:
    static constexpr int capacity = 128;

    struct Observation
    {
        double sample;  // since the run of places began
        double beat;
    };

    // beat (t) = base + c0 + c1 x + c2 x² + c3 x³, with x = (t − origin) / scale; a line or a parabola leaves
    // the higher terms 0.
    struct Curve
    {
        double origin = 0.0, scale = 1.0, base = 0.0;
        std::array<double, 4> c {};

        double beatAt (double sample) const noexcept;
        double beatsPerSampleAt (double sample) const noexcept;
    };

    void beginRun (double reportedTempo) noexcept;
    void observe (double hostBeat) noexcept;
    void fitCurve() noexcept;
    bool fitPolynomial (int length, int terms, Curve& fitted) const noexcept;

    double sampleRate = 44100.0;
    double nextBeat = 0.0;
    bool following = false;
    double runSample = 0.0;                 // the current block's start, counted from the run's start
    double reportedBeatsPerSample = 0.0;    // the host's tempo for the whole run
    Observation lastPlace {};                // the host's place at the last block's start
    std::array<Observation, capacity> observations {};
    int numObservations = 0;
    Curve curve;
};
}
