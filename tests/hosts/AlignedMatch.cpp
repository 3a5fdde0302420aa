// Says how closely a host's recording follows a reference rendering once the two are lined up:
//   aligned-match REFERENCE.f32 RECORDING.f32 FROM_SAMPLE LENGTH MAX_LAG
// Both are mono 32-bit float samples. Where the recording starts against the reference is unknown (the
// recorder starts before the host's transport), so the lag is found from the envelopes (1 ms frames) and
// refined sample by sample; printed are the lag in samples and the correlation of the samples there, over
// the reference's LENGTH samples from FROM_SAMPLE: 1 when the recording is the reference, delayed.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

namespace
{
std::vector<float> readSamples (const char* path)
{
    std::ifstream file (path, std::ios::binary);
    std::vector<char> bytes ((std::istreambuf_iterator<char> (file)), std::istreambuf_iterator<char>());
    std::vector<float> samples (bytes.size() / sizeof (float));
    std::copy_n (bytes.data(), samples.size() * sizeof (float), reinterpret_cast<char*> (samples.data()));
    return samples;
}

// The correlation of a[from, from + length) with b shifted by lag; 0 where b does not cover the range.
double correlation (const std::vector<float>& a, const std::vector<float>& b, long from, long length, long lag)
{
    if (from + lag < 0 || from + length + lag > (long) b.size() || from + length > (long) a.size())
        return 0.0;

    double ab = 0.0, aa = 0.0, bb = 0.0;
    for (long i = from; i < from + length; ++i)
    {
        ab += (double) a[(size_t) i] * b[(size_t) (i + lag)];
        aa += (double) a[(size_t) i] * a[(size_t) i];
        bb += (double) b[(size_t) (i + lag)] * b[(size_t) (i + lag)];
    }
    return aa > 0.0 && bb > 0.0 ? ab / std::sqrt (aa * bb) : 0.0;
}

// RMS per frame, less its mean, so that the envelopes correlate in their shape and not in their level.
std::vector<float> envelope (const std::vector<float>& samples, long frame)
{
    std::vector<float> result (samples.size() / (size_t) frame);
    double mean = 0.0;
    for (size_t f = 0; f < result.size(); ++f)
    {
        double sum = 0.0;
        for (long i = 0; i < frame; ++i)
            sum += (double) samples[f * (size_t) frame + (size_t) i] * samples[f * (size_t) frame + (size_t) i];
        result[f] = (float) std::sqrt (sum / (double) frame);
        mean += result[f];
    }
    mean /= std::max<double> (1.0, (double) result.size());
    for (auto& value : result)
        value -= (float) mean;
    return result;
}
}

int main (int argc, char** argv)
{
    if (argc != 6)
    {
        std::fprintf (stderr, "usage: aligned-match REFERENCE.f32 RECORDING.f32 FROM_SAMPLE LENGTH MAX_LAG\n");
        return 2;
    }

    const auto reference = readSamples (argv[1]), recording = readSamples (argv[2]);
    const long from = std::atol (argv[3]), length = std::atol (argv[4]), maxLag = std::atol (argv[5]);
    constexpr long frame = 48;

    const auto referenceEnvelope = envelope (reference, frame), recordingEnvelope = envelope (recording, frame);
    long frameLag = 0;
    double best = -2.0;
    for (long lag = -maxLag / frame; lag <= maxLag / frame; ++lag)
        if (const auto r = correlation (referenceEnvelope, recordingEnvelope, from / frame, length / frame, lag); r > best)
            best = r, frameLag = lag;

    long lag = frameLag * frame;
    best = -2.0;
    for (long candidate = (frameLag - 2) * frame; candidate <= (frameLag + 2) * frame; ++candidate)
        if (const auto r = correlation (reference, recording, from, length, candidate); r > best)
            best = r, lag = candidate;

    std::printf ("%ld %.4f\n", lag, best);
    return 0;
}
