#include "BeatFollower.h"
#include "StepClock.h"

#include <algorithm>
#include <cmath>

namespace yw
{
namespace
{
    // A place is kept at most once in this many samples, so the places kept span a second or more whatever
    // the block size, and a curve is fitted at most once in as many samples.
    constexpr double observationSpacing = 1024.0;

    // A place further than this from the clock is a new place (a relocation, a loop), not a rounded one,
    // unless the host moved from its last place by half to twice what its reported tempo would have: then its
    // tempo has changed without its report (a ramp reported with its start tempo) and the places tell it.
    constexpr double newPlaceTicks = 4.0;
    constexpr double slowestUnreportedChange = 0.5, fastestUnreportedChange = 2.0;

    constexpr int cubicTerms = 4;
    constexpr int maxReferences = cubicTerms + 1;

    using Rows = std::array<std::array<double, maxReferences + 1>, maxReferences>;

    // Solves the first n rows (n unknowns, the right-hand side in column n) in place, partial pivoting; false
    // when they are singular.
    bool solve (Rows& rows, int n) noexcept
    {
        for (int col = 0; col < n; ++col)
        {
            int pivot = col;
            for (int r = col + 1; r < n; ++r)
                if (std::abs (rows[(size_t) r][(size_t) col]) > std::abs (rows[(size_t) pivot][(size_t) col]))
                    pivot = r;

            if (rows[(size_t) pivot][(size_t) col] == 0.0)
                return false;

            std::swap (rows[(size_t) col], rows[(size_t) pivot]);

            for (int r = 0; r < n; ++r)
            {
                if (r == col)
                    continue;
                const double factor = rows[(size_t) r][(size_t) col] / rows[(size_t) col][(size_t) col];
                for (int k = col; k <= n; ++k)
                    rows[(size_t) r][(size_t) k] -= factor * rows[(size_t) col][(size_t) k];
            }
        }

        for (int r = 0; r < n; ++r)
            rows[(size_t) r][(size_t) n] /= rows[(size_t) r][(size_t) r];

        return true;
    }
}

double BeatFollower::Curve::beatAt (double sample) const noexcept
{
    const double x = (sample - origin) / scale;
    return base + (c[0] + x * (c[1] + x * (c[2] + x * c[3])));
}

double BeatFollower::Curve::beatsPerSampleAt (double sample) const noexcept
{
    const double x = (sample - origin) / scale;
    return (c[1] + x * (2.0 * c[2] + x * 3.0 * c[3])) / scale;
}

void BeatFollower::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    reset();
}

void BeatFollower::reset() noexcept
{
    nextBeat = 0.0;
    following = false;
    numObservations = 0;
}

BeatFollower::Run BeatFollower::follow (const HostTiming& timing, int numSamples) noexcept
{
    const double reported = StepClock::limitTempo (timing.bpm) / 60.0 / sampleRate;

    if (! timing.playing || ! std::isfinite (timing.ppq))
    {
        following = false;
        const Run run { nextBeat, reported, false };
        nextBeat = run.startBeat + run.beatsPerSample * numSamples;
        return run;
    }

    const auto isNewPlace = [&]
    {
        if (std::abs (timing.ppq - curve.beatAt (runSample)) <= newPlaceTicks * hostTick + reported)
            return false;

        const double moved = timing.ppq - lastPlace.beat, expected = reported * (runSample - lastPlace.sample);
        return ! (moved >= slowestUnreportedChange * expected - hostTick
                  && moved <= fastestUnreportedChange * expected + hostTick);
    };

    const bool startsPlaying = ! following;

    if (startsPlaying || reported != reportedBeatsPerSample || isNewPlace())
        beginRun (reported);

    lastPlace = { runSample, timing.ppq };

    if (numObservations == 0 || runSample - observations[(size_t) numObservations - 1].sample >= observationSpacing)
        observe (timing.ppq);

    constexpr double slowest = 30.0 / 60.0, fastest = 300.0 / 60.0;
    const Run run { curve.beatAt (runSample),
                    std::clamp (curve.beatsPerSampleAt (runSample), slowest / sampleRate, fastest / sampleRate),
                    startsPlaying };
    runSample += numSamples;
    nextBeat = run.startBeat + run.beatsPerSample * numSamples;
    return run;
}

void BeatFollower::beginRun (double reportedTempo) noexcept
{
    following = true;
    runSample = 0.0;
    reportedBeatsPerSample = reportedTempo;
    numObservations = 0;
}

void BeatFollower::observe (double hostBeat) noexcept
{
    if (numObservations == capacity)
    {
        std::move (observations.begin() + 1, observations.end(), observations.begin());
        --numObservations;
    }

    observations[(size_t) numObservations++] = { runSample, hostBeat };
    fitCurve();
}

void BeatFollower::fitCurve() noexcept
{
    const auto& newest = observations[(size_t) numObservations - 1];
    Curve fitted;
    fitted.origin = newest.sample;
    fitted.base = newest.beat;

    // The host's own tempo, where every kept place lies within its rounding (half a tick each way, and half a
    // sample) of one line at that tempo. The clock stays where it runs while it lies in the band the places
    // allow (a host that starts on an exact place and rounds the rest leaves it exactly there); outside it,
    // as after a new place that arrived rounded, it moves to the band's middle, which narrows with every place.
    double lowest = 0.0, highest = 0.0;
    for (int i = 0; i < numObservations; ++i)
    {
        const auto& o = observations[(size_t) i];
        const double offset = o.beat - newest.beat - reportedBeatsPerSample * (o.sample - newest.sample);
        lowest = std::min (lowest, offset);
        highest = std::max (highest, offset);
    }

    const double rounding = 0.5 * (hostTick + reportedBeatsPerSample);

    if (highest - lowest <= 2.0 * rounding)
    {
        const double running = curve.beatAt (newest.sample) - newest.beat;
        const bool inBand = numObservations > 1 && running >= highest - rounding && running <= lowest + rounding;
        fitted.c = { inBand ? running : 0.5 * (lowest + highest), reportedBeatsPerSample, 0.0, 0.0 };
        curve = fitted;
        return;
    }

    // The places' own tempo: the curve of fewest terms that meets every kept place within half a tick. While
    // the run is short that is a line: a cubic through a few rounded places bends to their rounding and runs
    // away beyond the newest (twelve samples within a beat of a start inside a ramp); later a parabola, then
    // a cubic.
    bool found = false;
    for (int terms = 2; terms <= cubicTerms && ! found; ++terms)
        found = numObservations > terms && fitPolynomial (numObservations, terms, fitted);

    // When none meets them all: the longest recent run of them that a cubic meets within half a tick, found
    // by halving (a run that a curve meets has shorter ones that it meets too), so a host that no curve fits
    // costs a handful of fits per kept place, not one for every length.
    if (! found)
    {
        Curve trial = fitted;
        int fits = cubicTerms, fails = numObservations;
        while (fails - fits > 1)
        {
            const int length = (fits + fails) / 2;
            if (fitPolynomial (length, cubicTerms, trial))
            {
                fitted = trial;
                found = true;
                fits = length;
            }
            else
            {
                fails = length;
            }
        }
    }

    if (found)
    {
        curve = fitted;
        return;
    }

    // Too few places to tell a curve: the beat advance between the last two over their distance.
    const auto& previous = observations[(size_t) std::max (0, numObservations - 2)];
    const double distance = newest.sample - previous.sample;
    fitted.c = { 0.0, distance > 0.0 ? (newest.beat - previous.beat) / distance : reportedBeatsPerSample, 0.0, 0.0 };
    curve = fitted;
}

// The polynomial of `terms` terms (2 to 4) that strays least from the newest `length` places (the Remez
// exchange on them, length > terms); true if it strays no more than the host's rounding allows.
bool BeatFollower::fitPolynomial (int length, int terms, Curve& fitted) const noexcept
{
    const int references = terms + 1;
    const int first = numObservations - length;
    const auto& newest = observations[(size_t) numObservations - 1];
    fitted.scale = std::max (1.0, newest.sample - observations[(size_t) first].sample);
    fitted.c = {};

    const auto xAt = [&] (int i) { return (observations[(size_t) (first + i)].sample - fitted.origin) / fitted.scale; };
    const auto yAt = [&] (int i) { return observations[(size_t) (first + i)].beat - fitted.base; };
    const auto residualAt = [&] (int i)
    {
        const double x = xAt (i);
        return yAt (i) - (fitted.c[0] + x * (fitted.c[1] + x * (fitted.c[2] + x * fitted.c[3])));
    };

    std::array<int, maxReferences> reference {};
    for (int k = 0; k < references; ++k)
        reference[(size_t) k] = (int) std::lround ((double) k * (length - 1) / (references - 1));

    double largest = 0.0;

    for (int iteration = 0; iteration < 16; ++iteration)
    {
        Rows rows {};
        for (int k = 0; k < references; ++k)
        {
            const double x = xAt (reference[(size_t) k]);
            auto& row = rows[(size_t) k];
            double power = 1.0;
            for (int term = 0; term < terms; ++term, power *= x)
                row[(size_t) term] = power;
            row[(size_t) terms] = k % 2 == 0 ? 1.0 : -1.0;
            row[(size_t) references] = yAt (reference[(size_t) k]);
        }

        if (! solve (rows, references))
            return false;

        for (int k = 0; k < terms; ++k)
            fitted.c[(size_t) k] = rows[(size_t) k][(size_t) references];
        const double levelled = std::abs (rows[(size_t) terms][(size_t) references]);

        int worst = 0;
        largest = 0.0;
        for (int i = 0; i < length; ++i)
            if (const double r = std::abs (residualAt (i)); r > largest)
            {
                largest = r;
                worst = i;
            }

        if (largest <= levelled * (1.0 + 1.0e-9) + 1.0e-12)
            break;

        // Exchange the reference point nearest the worst one, keeping the residuals' signs alternating.
        const auto last = reference.begin() + (references - 1);
        const auto sign = [&] (int i) { return residualAt (i) >= 0.0; };
        if (worst < reference.front())
        {
            if (sign (worst) == sign (reference.front()))
                reference.front() = worst;
            else
            {
                std::move_backward (reference.begin(), last, last + 1);
                reference.front() = worst;
            }
        }
        else if (worst > *last)
        {
            if (sign (worst) == sign (*last))
                *last = worst;
            else
            {
                std::move (reference.begin() + 1, last + 1, reference.begin());
                *last = worst;
            }
        }
        else
        {
            for (int k = 0; k + 1 < references; ++k)
                if (reference[(size_t) k] < worst && worst < reference[(size_t) k + 1])
                {
                    (sign (worst) == sign (reference[(size_t) k]) ? reference[(size_t) k] : reference[(size_t) k + 1]) = worst;
                    break;
                }
        }
    }

    // A little over half a tick, for hosts that send the place in single precision.
    return largest <= 0.5 * hostTick + 1.0e-6;
}
}
