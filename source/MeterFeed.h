#pragma once

#include "model/MeterReading.h"

#include <array>
#include <atomic>

namespace yw
{
struct BlockMeters;

// The meter values the audio thread hands to the editor's timer, lock-free: each block raises the levels to
// its own where they are lower and stores the step and the tempo; a reading takes the levels, leaving 0, so
// it shows the loudest block since the last one.
class MeterFeed
{
public:
    // Audio thread.
    void publish (const BlockMeters& meters, double hostBpm);

    // Message thread.
    MeterReading take();

    // A level by its field (pkL to rmsR).
    std::atomic<float>& level (MeterField field) { return levels[(std::size_t) field]; }

    // Linear levels, 1.0 full scale, indexed by MeterField; the step and the tempo keep their own types
    // (a whole step, the host's tempo to the last digit) until a reading widens them.
    std::array<std::atomic<float>, numMeterLevels> levels {};
    std::atomic<int> step { 0 };
    // The host's tempo last seen.
    std::atomic<double> bpm { 120.0 };
};
}
