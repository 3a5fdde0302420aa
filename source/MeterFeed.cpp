#include "MeterFeed.h"
#include "dsp/TindrelEngine.h"

namespace yw
{
namespace
{
    void raiseToMaximum (std::atomic<float>& stored, float value)
    {
        auto current = stored.load();

        while (value > current && ! stored.compare_exchange_weak (current, value))
        {
        }
    }
}

void MeterFeed::publish (const BlockMeters& meters, double hostBpm)
{
    raiseToMaximum (meterPkL, meters.peak[0]);
    raiseToMaximum (meterPkR, meters.peak[1]);
    raiseToMaximum (meterRmsL, meters.rms[0]);
    raiseToMaximum (meterRmsR, meters.rms[1]);
    meterStep.store (meters.step);
    meterBpm.store (hostBpm);
}

MeterReading MeterFeed::take()
{
    return { meterPkL.exchange (0.0f), meterPkR.exchange (0.0f), meterRmsL.exchange (0.0f), meterRmsR.exchange (0.0f),
             meterStep.load(), meterBpm.load() };
}
}
