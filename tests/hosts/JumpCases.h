#pragma once

// What a host does to a plug-in that is already running, one table for every format's test: a parameter that
// jumps at one block (automation, a host's own control) or a preset loaded at one block. From the moment the
// input starts, the output must be that of a plug-in that had the new values from its first block.
//
// The jump falls into silence, and the input starts once every stage has had its ramp time and the gate's
// envelope (whose slowest release is a 300 ms time constant) has forgotten the old settings.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace jumps
{
constexpr double sampleRate = 48000.0;
constexpr int blockLength = 512;
constexpr int jumpBlock = 24;                          // a quarter of a second into the stream
constexpr int inputBlock = jumpBlock + 330;            // 3.5 seconds after the jump
constexpr int numBlocks = inputBlock + 94;             // then a second of input
constexpr float tolerance = 1.0e-4f;

// The plug-in's parameters in host order, with their ranges in their own units.
struct Parameter
{
    std::string id;
    std::string hostName;
    float start, end;
    std::vector<float> values;   // jumped from each to the next, the last back to the first

    float normalised (float value) const { return (value - start) / (end - start); }
};

inline std::vector<Parameter> parameters()
{
    std::vector<Parameter> table = {
        { "chop", "Chop", 0, 4, { 3, 0, 1, 4 } },
        { "delay", "Delay", 0, 1, { 0.35f, 0, 0.9f } },
        { "div", "Delay Time", 0, 4, { 2, 0, 4 } },
        { "reverb", "Reverb", 0, 1, { 0.25f, 0, 0.8f } },
        // Across the centre both ways, in and out of the dead zone, end to end.
        { "filter", "Filter", -1, 1, { 0.15f, -0.18f, 0.5f, -1, 0, 1 } },
        { "drive", "Drive", 0, 1, { 0.3f, 0, 1 } },
        { "mix", "Mix", 0, 1, { 0.6f, 0, 1 } },
        { "out", "Output", -12, 6, { 0, -12, 6 } },
        { "bypass", "Bypass", 0, 1, { 0, 1 } },
        { "gate", "Gate", 0, 1, { 1, 0 } },
        { "depth", "Intensidad", 0, 1, { 1, 0.3f, 0 } },
        { "attack", "Ataque", 0, 1, { 0.1f, 1, 0 } },
        { "release", "Release", 0, 1, { 0.25f, 1, 0 } },
        { "swing", "Swing", 0, 1, { 0.15f, 1, 0 } },
        { "triplet", "Tresillo", 0, 1, { 0, 1 } },
    };
    const char* const pattern = "xx.xx.x.xx.x..x.";
    for (int step = 0; step < 16; ++step)
    {
        const float on = pattern[step] == 'x' ? 1.0f : 0.0f;
        table.push_back ({ "step" + std::to_string (step), "Paso " + std::to_string (step + 1), 0, 1, { on, 1 - on } });
    }
    return table;
}

// One jump of one parameter, its value before and after.
struct Jump
{
    const Parameter* parameter;
    float from, to;

    std::string name() const
    {
        return parameter->id + " " + std::to_string (from) + " -> " + std::to_string (to);
    }
};

inline std::vector<Jump> jumpsOf (const std::vector<Parameter>& table)
{
    std::vector<Jump> result;
    for (const auto& p : table)
        for (size_t i = 0; i < p.values.size(); ++i)
            result.push_back ({ &p, p.values[i], p.values[(i + 1) % p.values.size()] });
    return result;
}

// The input: silence, then from inputBlock on noise with an RMS of 0.25, the same in every run, other noise
// on each channel. Renders are kept interleaved, two channels.
inline float inputSample (int channel, int64_t frame)
{
    if (frame < (int64_t) inputBlock * blockLength)
        return 0.0f;
    auto x = (uint32_t) (frame * 2 + channel) * 2654435761u;
    x ^= x >> 15;
    x *= 2246822519u;
    x ^= x >> 13;
    return 0.433f * ((float) (x & 0xffffff) / (float) 0x800000 - 1.0f);
}

// The largest of the cases' differences, and the case it came from.
struct Largest
{
    float difference = 0.0f;
    std::string where;

    void offer (float caseDifference, const std::string& caseName)
    {
        if (caseDifference >= difference)
        {
            difference = caseDifference;
            where = caseName;
        }
    }
};

// The largest difference between two renders from the moment the input starts.
inline float largestDifferenceOnceInputStarts (const std::vector<float>& jumped, const std::vector<float>& fromStart)
{
    float largest = 0.0f;
    for (size_t i = (size_t) inputBlock * blockLength * 2; i < std::min (jumped.size(), fromStart.size()); ++i)
        largest = std::max (largest, std::abs (jumped[i] - fromStart[i]));
    return largest;
}
}
