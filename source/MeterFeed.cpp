/*
 * Passes block meters between threads through separate atomics, so one reading may mix fields from
 * different blocks.
 */
#include "MeterFeed.h"
#include "dsp/TindrelEngine.h"

namespace yw
{
namespace
{
    void raiseToMaximum (std::atomic<float>& stored, float value)
    {
        auto current = stored.load();

        // A failed exchange reloads current, so a level that take has just zeroed is compared
        // afresh; a NaN fails the comparison and is not stored.
        while (value > current && ! stored.compare_exchange_weak (current, value))
        {
        }
    }
}

void MeterFeed::publish (const BlockMeters& meters, double hostBpm)
{
    raiseToMaximum (level (MeterField::pkL), meters.peak[0]);
    raiseToMaximum (level (MeterField::pkR), meters.peak[1]);
    raiseToMaximum (level (MeterField::rmsL), meters.rms[0]);
    raiseToMaximum (level (MeterField::rmsR), meters.rms[1]);
    step.store (meters.step);
    bpm.store (hostBpm);
}

MeterReading MeterFeed::take()
{
    MeterReading reading;
    // Reading and zeroing in one step loses no peak raised in between.
    for (std::size_t i = 0; i < numMeterLevels; ++i)
        reading.values[i] = levels[i].exchange (0.0f);
    reading[MeterField::step] = step.load();
    reading[MeterField::bpm] = bpm.load();
    return reading;
}
}
