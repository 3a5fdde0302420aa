#pragma once

// Plain C++, so that JUCE's plug-in client wrappers, patched in the build, size their own buffers by it too.

namespace yw
{
// The longest block a host may prepare the plug-in for. Hosts offer at most 8,192 frames for live audio, and
// some let their users pick up to 2^20 for offline effects; at that size the buffers of the engine and of the
// wrappers together take some 50 MB. A host that asks for more (a count near 2^31 is a fault, or an attack,
// not a setting) would have them try to take gigabytes: such a prepare is refused, and the audio passes through.
inline constexpr int largestBlockSize = 1 << 20;
}
