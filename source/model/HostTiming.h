#pragma once

namespace yw
{
// The host's transport as seen at the start of a block.
struct HostTiming
{
    double bpm = 120.0;
    double ppq = 0.0;
    bool playing = false;
};
}
