#pragma once

#include <array>
#include <cstddef>

namespace yw
{
// The fields of one meter reading, in the one order every writer and reader keeps: the editor's meter event
// (ywMeter) sets them in it, the page alone's engine leaves them in it, and the page takes their names from the
// parameters file. The four levels (linear, 1.0 full scale) come first: each is the largest since the last
// reading, which takes them and leaves 0. The running step (0 to 15) and the host's tempo last seen stay.
enum class MeterField
{
    pkL,
    pkR,
    rmsL,
    rmsR,
    step,
    bpm
};

// The names the meter event and the page give the fields, indexed by MeterField.
inline constexpr std::array<const char*, 6> meterFieldNames { "pkL", "pkR", "rmsL", "rmsR", "step", "bpm" };
inline constexpr std::size_t numMeterFields = meterFieldNames.size();
inline constexpr std::size_t numMeterLevels = 4;

static_assert ((std::size_t) MeterField::bpm + 1 == numMeterFields, "a field without its name");
static_assert ((std::size_t) MeterField::step == numMeterLevels, "the levels come first");

// One reading, indexed by MeterField: the levels, the step and the tempo as the meter event carries them.
struct MeterReading
{
    std::array<double, numMeterFields> values {};

    double& operator[] (MeterField field) { return values[(std::size_t) field]; }
    double operator[] (MeterField field) const { return values[(std::size_t) field]; }
    bool operator== (const MeterReading& other) const { return values == other.values; }
};
}
