#pragma once

// The units' float log10 and exp: level logarithms and gain exponentials of the
// dynamics units, written once as templates on the value type, so that a plain
// float loop (which the compiler vectorises) and `Lanes` give the very same
// floats, on every CPU and with every C library.
//
//   log10Of (x)  x a positive, normal, finite float. The units pass levels
//                floored at 1e-9 and at most about 1e4.
//                Error: under 6e-7 absolute over 1e-9..1e4 (1.2e-5 dB of a 20 log10).
//                log10Of (1) is exactly 0.
//   expOf (x)    |x| < 87 (the result stays a normal float).
//                Error: under 1.5 units in the last place.
//                expOf (0) is exactly 1, so a gain of 0 dB leaves a sample as it is.
//
// How: log10 splits x into 2^e m with m in [sqrt(1/2), sqrt(2)) by integer
// arithmetic on its bits and takes log10 m = s P(s^2), s = (m - 1) / (m + 1);
// exp splits x into k ln2 + r with an integer k and |r| <= ln2 / 2 and takes
// exp r = 1 + r Q(r), then scales by 2^k through the exponent bits. P and Q are
// minimax fits of relative error made by tools/fit/fit_log_exp.py, which prints
// the coefficients below and the errors above (measured with every operation
// rounded to float); tests/units/LogExpTest.cpp measures them on this code.
//
// Exactness needs float operations rounded one by one: the units are compiled
// without floating-point contraction (see Source/CMakeLists.txt).
// Header-only, framework-free, allocation-free.

#include "ZelDSP/ChannelLanes.h"

#include <cstdint>

namespace zel::dsp
{

// ln(10) / 20: a level in dB times this is its natural logarithm.
constexpr float dbToNeper = 0.11512925464970229f;

namespace logexp
{
// From tools/fit/fit_log_exp.py.
constexpr float logP0 = 0.8685889840126038f;
constexpr float logP1 = 0.28953030705451965f;
constexpr float logP2 = 0.17360833287239075f;
constexpr float logP3 = 0.12996545433998108f;
constexpr float log10TwoHigh = 0.301025390625f;  // 15 significant bits: e log10TwoHigh is exact
constexpr float log10TwoLow = 4.605039066518657e-06f;
constexpr std::int32_t sqrtHalfBits = 0x3f3504f3;  // the float nearest sqrt(1/2)

constexpr float expQ1 = 0.4999999701976776f;  // Q's constant term is 1
constexpr float expQ2 = 0.16666506230831146f;
constexpr float expQ3 = 0.041667137295007706f;
constexpr float expQ4 = 0.00836906861513853f;
constexpr float expQ5 = 0.0013888872927054763f;
constexpr float lnTwoHigh = 0.693145751953125f;  // 16 significant bits: k lnTwoHigh is exact
constexpr float lnTwoLow = 1.428606765330187e-06f;
constexpr float log2e = 1.4426950216293335f;
// Adding and subtracting 1.5 x 2^23 rounds a float of magnitude under 2^22 to
// the nearest integer (ties to even).
constexpr float roundingShifter = 12582912.0f;

// Bit views and integer conversions, the same spelling for a float and for lanes.
inline std::int32_t bitsOf (float x) noexcept { return __builtin_bit_cast (std::int32_t, x); }
inline float floatOfBits (std::int32_t b) noexcept { return __builtin_bit_cast (float, b); }
inline float toFloat (std::int32_t i) noexcept { return static_cast<float> (i); }
inline std::int32_t toInt (float x) noexcept { return static_cast<std::int32_t> (x); }

inline lanes::LaneBits bitsOf (lanes::Lanes x) noexcept { return (lanes::LaneBits) x; }
inline lanes::Lanes floatOfBits (lanes::LaneBits b) noexcept { return (lanes::Lanes) b; }
inline lanes::Lanes toFloat (lanes::LaneBits i) noexcept { return __builtin_convertvector (i, lanes::Lanes); }
inline lanes::LaneBits toInt (lanes::Lanes x) noexcept { return __builtin_convertvector (x, lanes::LaneBits); }
} // namespace logexp

// log10 x for a positive, normal, finite float x (or lanes of them).
template <typename Value>
inline Value log10Of (Value x) noexcept
{
    using namespace logexp;
    // x = 2^e m: the bits of x less those of sqrt(1/2) hold e above the mantissa
    // field (an arithmetic shift keeps its sign) and m's offset from sqrt(1/2) in it.
    const auto offset = bitsOf (x) - sqrtHalfBits;
    const Value e = toFloat (offset >> 23);
    const Value m = floatOfBits ((offset & 0x007fffff) + sqrtHalfBits);

    const Value s = (m - 1.0f) / (m + 1.0f);  // m - 1 is exact
    const Value u = s * s;
    const Value p = logP0 + u * (logP1 + u * (logP2 + u * logP3));
    return e * log10TwoHigh + (e * log10TwoLow + s * p);
}

// exp x for a float |x| < 87 (or lanes of them).
template <typename Value>
inline Value expOf (Value x) noexcept
{
    using namespace logexp;
    const Value k = (x * log2e + roundingShifter) - roundingShifter;
    const Value r = (x - k * lnTwoHigh) - k * lnTwoLow;
    const Value q = 1.0f + r * (expQ1 + r * (expQ2 + r * (expQ3 + r * (expQ4 + r * expQ5))));
    const Value twoToK = floatOfBits ((toInt (k) + 127) << 23);
    return (1.0f + r * q) * twoToK;
}

} // namespace zel::dsp
