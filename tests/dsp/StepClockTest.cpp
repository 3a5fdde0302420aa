#include "EngineTestSupport.h"
#include "dsp/BeatFollower.h"
#include "dsp/StepClock.h"

#include <gtest/gtest.h>

namespace
{
constexpr double beatsPerSampleAt120 = 120.0 / 60.0 / 48000.0;
}

TEST (StepClock, SixteenthsLastSixThousandSamplesAt120BpmAnd48kHz)
{
    const yw::StepClock clock (0.0, beatsPerSampleAt120, 3, false, 0.0f);

    for (int i = 0; i <= 96000; ++i)
        ASSERT_EQ (clock.stepAt (i), (i / 6000) % 16) << "sample " << i;

    EXPECT_EQ (clock.stepAt (89999), 14);
    EXPECT_EQ (clock.stepAt (90000), 15);
    EXPECT_EQ (clock.stepAt (95999), 15);
    EXPECT_EQ (clock.stepAt (96000), 0);
}

TEST (StepClock, FullSwingSplitsEachPairIntoThreeQuartersAndOneQuarter)
{
    const yw::StepClock swung (0.0, beatsPerSampleAt120, 3, false, 1.0f);
    EXPECT_EQ (swung.stepAt (8999), 0);
    EXPECT_EQ (swung.stepAt (9000), 1);
    EXPECT_EQ (swung.stepAt (11999), 1);
    EXPECT_EQ (swung.stepAt (12000), 2);
    EXPECT_EQ (swung.stepAt (20999), 2);
    EXPECT_EQ (swung.stepAt (21000), 3);

    // Swing beyond its range acts as its limit.
    const yw::StepClock overSwung (0.0, beatsPerSampleAt120, 3, false, 3.0f);
    const yw::StepClock underSwung (0.0, beatsPerSampleAt120, 3, false, -1.0f);
    for (int i : { 5999, 6000, 8999, 9000 })
    {
        EXPECT_EQ (overSwung.stepAt (i), swung.stepAt (i)) << i;
        EXPECT_EQ (underSwung.stepAt (i), i / 6000) << i;
    }
}

TEST (StepClock, StepLengthFollowsRateAndTriplet)
{
    const struct { int rate; bool triplet; double samplesPerStep; } cases[] = {
        { -2, false, 6000.0 },  // below "OFF" the clock still counts sixteenths
        { 0, false, 6000.0 },
        { 1, false, 24000.0 },
        { 2, false, 12000.0 },
        { 3, false, 6000.0 },
        { 4, false, 3000.0 },
        { 9, false, 3000.0 },
        { 3, true, 4000.0 },
        { 1, true, 16000.0 },
    };

    for (const auto& c : cases)
    {
        const yw::StepClock clock (0.0, beatsPerSampleAt120, c.rate, c.triplet, 0.0f);

        for (int step = 0; step < 40; ++step)
            EXPECT_EQ (clock.stepAt ((int) ((step + 0.5) * c.samplesPerStep)), step % 16)
                << "rate " << c.rate << (c.triplet ? " triplet" : "") << ", step " << step;
    }
}

TEST (StepClock, NegativePositionsWrapUpward)
{
    EXPECT_EQ (yw::StepClock (-0.25, beatsPerSampleAt120, 3, false, 0.0f).stepAt (0), 15);
    EXPECT_EQ (yw::StepClock (-0.26, beatsPerSampleAt120, 3, false, 0.0f).stepAt (0), 14);
    EXPECT_EQ (yw::StepClock (-4.0, beatsPerSampleAt120, 3, false, 0.0f).stepAt (0), 0);
    EXPECT_EQ (yw::StepClock (-0.25, beatsPerSampleAt120, 3, false, 0.0f).stepAt (6000), 0);
}

TEST (StepClock, TempoIsLimitedTo30To300)
{
    EXPECT_EQ (yw::StepClock::limitTempo (20.0), 30.0);
    EXPECT_EQ (yw::StepClock::limitTempo (400.0), 300.0);
    EXPECT_EQ (yw::StepClock::limitTempo (124.0), 124.0);
}

TEST (StepClock, StoppingTheTransportContinuesFromTheHostsLastPosition)
{
    yw::TindrelEngine engine;
    engine.prepare (48000.0, 512, 2);
    auto params = enginetest::plainParams();
    params.rate = 3;

    // Playing at beat 3.74 puts the block in step 14 (of the bar's 16 sixteenths).
    yw::HostTiming playing;
    playing.bpm = 120.0;
    playing.ppq = 3.74;
    playing.playing = true;
    juce::AudioBuffer<float> block (2, 240);
    block.clear();
    EXPECT_EQ (engine.process (block, params, playing).step, 14);
    EXPECT_NEAR (engine.getFreeRunBeat(), 3.75, 1e-12);

    // Stopped, the clock runs on from beat 3.75 into step 15, rather than starting over.
    block.setSize (2, 480, false, false, true);
    EXPECT_EQ (engine.process (block, params, enginetest::stoppedAt (120.0)).step, 15);
    EXPECT_NEAR (engine.getFreeRunBeat(), 3.77, 1e-12);
}

TEST (StepClock, RoundedHostPlacesLeaveTheClockOnItsOwnPlaceAndANewPlaceMovesItAtOnce)
{
    yw::BeatFollower follower;
    follower.prepare (48000.0);
    const double beatsPerSample = 124.0 / 60.0 / 48000.0;
    const double beatsPerBlock = 1024 * beatsPerSample;

    const auto play = [&] (double hostBeat)
    {
        yw::HostTiming timing;
        timing.bpm = 124.0;
        timing.ppq = hostBeat;
        timing.playing = true;
        return follower.follow (timing, 1024);
    };

    // Like Ardour: every block's place rounded to 1/1920 quarter, off the true one by up to 12 samples.
    const auto rounded = [] (double beat) { return std::round (beat * 1920.0) / 1920.0; };
    const double start = 2.0;
    for (int n = 0; n < 200; ++n)
    {
        const auto run = play (rounded (start + n * beatsPerBlock));
        ASSERT_NEAR (run.startBeat, start + n * beatsPerBlock, 1.0e-6) << "block " << n;
        ASSERT_EQ (run.beatsPerSample, beatsPerSample) << "block " << n;
    }

    // A loop back to bar 2, a jump of five ticks and a relocation a bar on are taken in the block they arrive in.
    for (const double place : { 4.0, 4.0 + beatsPerBlock + 5.0 / 1920.0, 9.0 })
        EXPECT_EQ (play (place).startBeat, place);
}

TEST (StepClock, APlaybackStartedInsideARampReportedWithItsStartTempoFollowsTheHostsPlaces)
{
    yw::BeatFollower follower;
    follower.prepare (48000.0);

    // The host started inside a ramp that slows by 2 bpm a second from 110 bpm, reports the ramp's start tempo
    // of 124 and rounds its places to 1/1920 quarter.
    const auto trueBeat = [] (double frame)
    {
        const double seconds = frame / 48000.0;
        return 37.3 + (110.0 * seconds - seconds * seconds) / 60.0;
    };

    for (int block = 0; block < 160; ++block)
    {
        const double frame = block * 1024.0;
        yw::HostTiming timing;
        timing.bpm = 124.0;
        timing.ppq = std::round (trueBeat (frame) * 1920.0) / 1920.0;
        timing.playing = true;
        const auto run = follower.follow (timing, 1024);

        // Once a second of places has shown the tempo, within 4 samples of the true place at either end of the
        // block (a clock running each block at the reported tempo ends it more than 100 samples off).
        const double sample = (110.0 - 2.0 * frame / 48000.0) / 60.0 / 48000.0;
        if (block >= 48)
        {
            ASSERT_NEAR (run.startBeat, trueBeat (frame), 4.0 * sample) << "block " << block;
            ASSERT_NEAR (run.startBeat + 1024 * run.beatsPerSample, trueBeat (frame + 1024.0), 4.0 * sample) << "block " << block;
        }
    }
}
