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
// that a loop over samples vectorises. Both approximations are always computed and one is picked with a
// bit mask: a plain choice would let the compiler move each division into its own branch, which it may
// then not turn back into a blend while floating-point exceptions are honoured.
inline float fastTanh (float x) noexcept
{
    const std::int32_t signBit = detail::bitsOf (x) & (std::int32_t) 0x80000000;

    // Beyond 9 the result rounds to 1 anyway; the limit keeps both approximations finite. Non-negative
    // floats order like their bit patterns, so the limit is taken with integer arithmetic: a plain choice
    // would let the compiler split the loop into a path where everything folds to a constant.
    const std::int32_t magnitudeBits = detail::bitsOf (x) & 0x7fffffff;
    const std::int32_t overLimit = magnitudeBits - detail::bitsOf (9.0f);
    const float magnitude = detail::floatOf (magnitudeBits - (overLimit & ~(overLimit >> 31)));

    // Near zero an odd polynomial keeps full relative accuracy.
    const float z = magnitude * magnitude;
    const float nearZero = ((((-5.70498872745e-3f * z + 2.06390887954e-2f) * z - 5.37397155531e-2f) * z
                              + 1.33314422036e-1f) * z - 3.33332819422e-1f) * z * magnitude + magnitude;

    // Elsewhere tanh(a) = (1 - e) / (1 + e) with e = exp(-2a), the exponential split into a power of two
    // and a polynomial over the remainder.
    const float exponent = -2.0f * magnitude;
    const auto powerOfTwo = (std::int32_t) (exponent * 1.44269504088896341f - 0.5f);
    const float n = (float) powerOfTwo;
    const float r = (exponent - n * 0.693359375f) + n * 2.12194440e-4f;
    const float mantissa = (((((1.9875691500e-4f * r + 1.3981999507e-3f) * r + 8.3334519073e-3f) * r
                               + 4.1665795894e-2f) * r + 1.6666665459e-1f) * r + 5.0000001201e-1f) * (r * r)
                           + r + 1.0f;
    const float e = mantissa * detail::floatOf ((powerOfTwo + 127) << 23);
    const float elsewhere = (1.0f - e) / (1.0f + e);

    const std::int32_t useElsewhere = -(std::int32_t) (magnitude >= 0.625f);
    const std::int32_t resultBits = (detail::bitsOf (elsewhere) & useElsewhere)
                                  | (detail::bitsOf (nearZero) & ~useElsewhere);
    return detail::floatOf (resultBits | signBit);
}
}
