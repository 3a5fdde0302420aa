#pragma once

#include <cstdint>
#include <cstring>

namespace yw
{
namespace detail
{
    inline std::int32_t bitsOf (float value) noexcept
    {
        std::int32_t bits;
        std::memcpy (&bits, &value, sizeof (bits));
        return bits;
    }

    inline float floatOf (std::int32_t bits) noexcept
    {
        float value;
        std::memcpy (&value, &bits, sizeof (value));
        return value;
    }
}

// A hyperbolic tangent within a few float ulps of std::tanh, written without branches or library calls so
// that a loop over samples vectorises.
inline float fastTanh (float x) noexcept
{
    const std::int32_t signBit = detail::bitsOf (x) & (std::int32_t) 0x80000000;

    // Beyond 9 the result rounds to 1 anyway; the limit keeps the exponential finite. Non-negative floats
    // order like their bit patterns, so the limit is taken with integer arithmetic: a plain choice would let
    // the compiler split the loop into a path where everything folds to a constant.
    const std::int32_t magnitudeBits = detail::bitsOf (x) & 0x7fffffff;
    const std::int32_t overLimit = magnitudeBits - detail::bitsOf (9.0f);
    const float magnitude = detail::floatOf (magnitudeBits - (overLimit & ~(overLimit >> 31)));

    // tanh(a) = m / (m + 2) with m = exp(2a) - 1. The exponential is split into a power of two and a
    // polynomial over a remainder within +-ln(2)/2, and the 1 is taken off before they are put together, so
    // that near zero, where the power is 1, m keeps its full relative accuracy and one formula serves the
    // whole range.
    const float exponent = 2.0f * magnitude;
    const auto powerOfTwo = (std::int32_t) (exponent * 1.44269504088896341f + 0.5f);
    const float n = (float) powerOfTwo;
    const float r = (exponent - n * 0.693359375f) + n * 2.12194440e-4f;
    const float remainderMinusOne = (((((1.9875691500e-4f * r + 1.3981999507e-3f) * r + 8.3334519073e-3f) * r
                                       + 4.1665795894e-2f) * r + 1.6666665459e-1f) * r + 5.0000001201e-1f) * (r * r)
                                    + r;
    const float scale = detail::floatOf ((powerOfTwo + 127) << 23);
    const float m = scale * remainderMinusOne + (scale - 1.0f);
    return detail::floatOf (detail::bitsOf (m / (m + 2.0f)) | signBit);
}
}
