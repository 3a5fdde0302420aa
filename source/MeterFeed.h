#pragma once

#include <atomic>

namespace yw
{
struct BlockMeters;

// One reading of the meters as the editor sends it to the page.
struct MeterReading
{
    float pkL, pkR, rmsL, rmsR;
    int step;
    double bpm;

    bool operator== (const MeterReading& o) const
    {
        return pkL == o.pkL && pkR == o.pkR && rmsL == o.rmsL && rmsR == o.rmsR && step == o.step && bpm == o.bpm;
    }
};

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

    // Linear levels, 1.0 full scale.
    std::atomic<float> meterPkL { 0.0f };
    std::atomic<float> meterPkR { 0.0f };
    std::atomic<float> meterRmsL { 0.0f };
    std::atomic<float> meterRmsR { 0.0f };
    std::atomic<int> meterStep { 0 };
    // The host's tempo last seen.
    std::atomic<double> meterBpm { 120.0 };
};
}
