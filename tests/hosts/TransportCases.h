#pragma once

// Host transports as the hosts on Linux send them, one table for every format's test: a tempo map, a meter,
// and how the host reports its place at the start of each block. Ardour 7.3 sends a place every block,
// rounded to 1/1920 of a quarter; inside a tempo ramp it reports the ramp's start tempo; its LV2 beat within
// the bar counts the part after the whole beat in quarter ticks, divided as if per beat. Qtractor 0.9.31 sends
// a place only when its beat changes (and at a start or a new tempo), its LV2 time:beat the beat within the bar
// counted from 1, a whole number, and its time:barBeat the beats before the bar. An exact host sends the place
// and the tempo of the block's first sample.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace transport
{
constexpr double sampleRate = 48000.0;
constexpr int blockLength = 1024;   // Ardour's usual period

enum class Map { constant, step, ramp };
enum class Host { ardour, qtractor, exact };

struct Case
{
    const char* name;
    Map map;
    int numerator, denominator;
    Host host;
};

inline const Case cases[] = {
    { "4/4 at 124 bpm, Ardour", Map::constant, 4, 4, Host::ardour },
    { "4/4 at 124 bpm, exact", Map::constant, 4, 4, Host::exact },
    { "4/4 at 124 bpm, Qtractor", Map::constant, 4, 4, Host::qtractor },
    { "124 -> 90 bpm at bar 3, Ardour", Map::step, 4, 4, Host::ardour },
    { "124 -> 90 bpm at bar 3, exact", Map::step, 4, 4, Host::exact },
    { "124 -> 90 bpm at bar 3, Qtractor", Map::step, 4, 4, Host::qtractor },
    { "ramp 124 -> 90 over bars 3-7, Ardour", Map::ramp, 4, 4, Host::ardour },
    { "ramp 124 -> 90 over bars 3-7, exact", Map::ramp, 4, 4, Host::exact },
    { "6/8, Ardour", Map::constant, 6, 8, Host::ardour },
    { "6/8, exact", Map::constant, 6, 8, Host::exact },
    { "7/8, Ardour", Map::constant, 7, 8, Host::ardour },
    { "2/2, Ardour", Map::constant, 2, 2, Host::ardour },
    { "2/2, exact", Map::constant, 2, 2, Host::exact },
};

// The tempo map in quarter notes: 124 bpm, and from quarter 8 either 90 bpm at once or a ramp whose tempo
// falls linearly with the beat (as Ardour's ramps do) to 90 at quarter 24.
struct TempoMap
{
    static constexpr double changeBeat = 8.0, rampEndBeat = 24.0, before = 124.0, after = 90.0;

    Map map;

    double tempoAtBeat (double beat) const
    {
        if (beat < changeBeat || map == Map::constant)
            return before;
        if (map == Map::step || beat >= rampEndBeat)
            return after;
        return before + (after - before) * (beat - changeBeat) / (rampEndBeat - changeBeat);
    }

    // Seconds from quarter `from` to quarter `to` within one piece of the map.
    double secondsBetween (double from, double to) const
    {
        const double t0 = tempoAtBeat (from);
        if (map != Map::ramp || from >= rampEndBeat || to <= changeBeat)
            return (to - from) * 60.0 / t0;
        const double slope = (after - before) / (rampEndBeat - changeBeat);   // bpm per quarter
        return 60.0 / slope * std::log (tempoAtBeat (to) / t0);
    }

    double frameOfBeat (double beat) const
    {
        double seconds = 0.0, at = 0.0;
        for (const double edge : { changeBeat, rampEndBeat })
        {
            if (beat <= edge)
                break;
            seconds += secondsBetween (at, edge);
            at = edge;
        }
        return (seconds + secondsBetween (at, beat)) * sampleRate;
    }

    double beatAtFrame (double frame) const
    {
        double low = 0.0, high = 1000.0;
        for (int i = 0; i < 80; ++i)
            (frameOfBeat (0.5 * (low + high)) < frame ? low : high) = 0.5 * (low + high);
        return 0.5 * (low + high);
    }

    bool insideRamp (double beat) const { return map == Map::ramp && beat > changeBeat && beat <= rampEndBeat; }
};

// What the host tells the plug-in at the start of one block.
struct Position
{
    int64_t frame;
    double ppq;          // quarter notes
    double bpm;
    int64_t bar;         // from 0
    double barBeat;      // as the host writes LV2's time:barBeat
    std::optional<double> beat;   // as the host writes LV2's time:beat, if it does
};

inline Position positionAt (const Case& c, int64_t frame)
{
    const TempoMap tempo { c.map };
    const double beat = tempo.beatAtFrame ((double) frame);
    const double quartersPerBeat = 4.0 / c.denominator;
    const double barLength = c.numerator * quartersPerBeat;

    Position p;
    p.frame = frame;

    if (c.host != Host::ardour)
    {
        p.ppq = beat;
        p.bpm = tempo.tempoAtBeat (beat);
        p.bar = (int64_t) std::floor (beat / barLength + 1e-9);
        const double beatsIntoBar = (beat - (double) p.bar * barLength) / quartersPerBeat;

        if (c.host == Host::qtractor)
        {
            p.beat = std::floor (beatsIntoBar + 1e-9) + 1.0;
            p.barBeat = (double) p.bar * c.numerator;
            return p;
        }

        // The exact host gives the running beat too through the tempo changes, and only the bar and the beat
        // within it elsewhere.
        p.barBeat = beatsIntoBar;
        if (c.map != Map::constant)
            p.beat = beat / quartersPerBeat;
        return p;
    }

    p.ppq = std::round (beat * 1920.0) / 1920.0;
    p.bpm = c.map == Map::ramp && tempo.insideRamp (beat) ? TempoMap::before : tempo.tempoAtBeat (beat);
    p.bar = (int64_t) std::floor (p.ppq / barLength + 1e-9);
    const double inBar = p.ppq - (double) p.bar * barLength;
    const double wholeBeats = std::floor (inBar / quartersPerBeat + 1e-9);
    p.barBeat = wholeBeats + (inBar - wholeBeats * quartersPerBeat);   // the rest in quarters, as Ardour 7.3 does
    return p;
}

// The quarters the test renders: eight bars of 4/4, through the whole ramp and beyond, as an export from the
// session's start does; an export from mid-song starts inside the ramp, off every grid line.
constexpr double lastBeat = 32.0;
constexpr double midSongBeat = 13.37;

inline int64_t framesToRender (const Case& c) { return (int64_t) TempoMap { c.map }.frameOfBeat (lastBeat); }
inline int64_t frameOfBeat (const Case& c, double beat) { return (int64_t) TempoMap { c.map }.frameOfBeat (beat); }

struct Verdict
{
    double largestDeviation = 0.0;        // samples, outside ramps
    double largestDeviationInRamp = 0.0;  // samples
    double largestDeviationSettling = 0.0;   // samples, in the first beat after a start from mid-song
    int rises = 0, expectedRises = 0, offTheGrid = 0;
    std::string firstFault;
};

// The rising edges of a pure gate with the pattern on, off, on, off… at 1/16: one at every even sixteenth of
// the host's grid. `output` holds the first channel from `firstFrame` on.
inline Verdict judge (const Case& c, const std::vector<float>& output, int64_t firstFrame = 0)
{
    const TempoMap tempo { c.map };
    constexpr float threshold = 0.01f;
    Verdict v;

    for (size_t i = 1; i < output.size(); ++i)
    {
        if (! (output[i - 1] <= threshold && output[i] > threshold))
            continue;

        ++v.rises;
        const auto frame = (double) firstFrame + (double) i;
        const auto sixteenth = std::llround (tempo.beatAtFrame (frame) * 4.0);
        // Measured from the first sample at or after the grid's point, where an exact clock's edge falls.
        const double grid = std::ceil (tempo.frameOfBeat ((double) sixteenth / 4.0) - 1.0e-9);
        const double deviation = std::abs (frame - grid);
        const bool inRamp = tempo.insideRamp ((double) sixteenth / 4.0);
        // A start from mid-song gives the clock one rounded place, and a handful more before its first rises,
        // which cannot tell it more than the rounding of one place, half of Ardour's tick; an LV2 host that
        // counts as Ardour does is read for sure only from its next beat on (in 2/2 a half note away).
        const double settlingQuarters = std::max (1.0, 4.0 / c.denominator);
        const bool settling = firstFrame > 0
                              && sixteenth / 4.0 < tempo.beatAtFrame ((double) firstFrame) + settlingQuarters;
        const double halfTick = 0.5 / 1920.0 * sampleRate * 60.0 / tempo.tempoAtBeat ((double) sixteenth / 4.0);
        auto& largest = settling ? v.largestDeviationSettling : inRamp ? v.largestDeviationInRamp : v.largestDeviation;
        largest = std::max (largest, deviation);

        if (sixteenth % 2 != 0 || deviation > (settling ? halfTick : inRamp ? 4.0 : 1.0))
        {
            if (v.offTheGrid++ == 0)
                v.firstFault = "rise at frame " + std::to_string ((int64_t) frame) + ", sixteenth " + std::to_string (sixteenth)
                               + ", " + std::to_string (deviation) + " samples off";
        }
    }

    // Every even sixteenth that begins after the first frame has its rise (one under way there is open from
    // the first frame on).
    const double end = (double) firstFrame + (double) output.size() - 1.0;
    for (int sixteenth = 2; tempo.frameOfBeat (sixteenth / 4.0) < end; sixteenth += 2)
        if (tempo.frameOfBeat (sixteenth / 4.0) > (double) firstFrame)
            ++v.expectedRises;

    return v;
}
}
