#pragma once

// The C library's float log10 and exp, step by step and inline, so that the
// dynamics units can take them over a whole block in a loop the compiler
// vectorises, with the very results std::log10 and std::exp give them.
//
// glibc computes logf and expf in double from small tables and a short
// polynomial (its FMA build, which this machine runs), and log10f from logf
// with three float operations. The replica uses the same tables, polynomials
// and operation order. Where glibc fuses a multiply-add, the replica gets the
// same single rounding without FMA instructions: every multiplier is split
// into a 29-bit high and a 24-bit low part, so both partial products with a
// float are exact and the one remaining addition rounds once. The polynomial
// tails it leaves unfused are far below a double's last place and can change a
// float result only within 2^-29 of a rounding midpoint; the equality was
// checked for every float of the domains below (tests/units/LibmReplicaTest.cpp).
//
// Domains: log10Of takes normal positive finite floats (the units pass
// max (floor, level) of sanitised levels); expOf takes |x| < 88.
// Header-only, framework-free, allocation-free.

#include <cstdint>

namespace zel::dsp::replica
{

namespace detail
{
// Bit casts the vectoriser sees through (std::memcpy hides them from it).
inline std::uint32_t bitsOf (float x) noexcept { return __builtin_bit_cast (std::uint32_t, x); }
inline float floatOf (std::uint32_t u) noexcept { return __builtin_bit_cast (float, u); }
inline std::uint64_t bitsOf (double x) noexcept { return __builtin_bit_cast (std::uint64_t, x); }
inline double doubleOf (std::uint64_t u) noexcept { return __builtin_bit_cast (double, u); }

// logf: 1/c split high + low, and log(c), for 16 subintervals of [0.7, 1.4).
// (Separate arrays: the vectoriser emulates gathers from them, not from structures.)
inline constexpr double invcHigh[16] = {
    0x1.661ec79p+0, 0x1.571ed4ap+0, 0x1.49539fp+0, 0x1.3c995bp+0,
    0x1.30d190cp+0, 0x1.25e227bp+0, 0x1.1bb4a4ap+0, 0x1.12358fp+0,
    0x1.0953f41p+0, 0x1p+0, 0x1.e608cfdp-1, 0x1.ca4b31fp-1,
    0x1.b203657p-1, 0x1.9c2d163p-1, 0x1.886e603p-1, 0x1.767dcf5p-1,
};
inline constexpr double invcLow[16] = {
    0x1.f1e77cp-29, 0x1.5f107ap-29, 0x1.e0216p-29, 0x1.70070ap-29,
    0x1.10c94ap-29, 0x1.71d4p-33, 0x1.a343fp-32, 0x1.15cb74p-29,
    0x1.32014ep-29, 0x0p+0, 0x1.348f58p-30, 0x1.355p-36,
    0x1.abf398p-31, 0x1.43545ap-30, 0x1.e107b4p-31, 0x1.4d2188p-31,
};
inline constexpr double logc[16] = {
    -0x1.57bf7808caadep-2, -0x1.2bef0a7c06ddbp-2, -0x1.01eae7f513a67p-2, -0x1.b31d8a68224e9p-3,
    -0x1.6574f0ac07758p-3, -0x1.1aa2bc79c81p-3, -0x1.a4e76ce8c0e5ep-4, -0x1.1973c5a611cccp-4,
    -0x1.252f438e10c1ep-5, 0x0p+0, 0x1.aa5aa5df25984p-5, 0x1.c5e53aa362eb4p-4,
    0x1.526e57720db08p-3, 0x1.bc2860d22477p-3, 0x1.1058bc8a07ee1p-2, 0x1.4043057b6ee09p-2,
};
inline constexpr double ln2 = 0x1.62e42fefa39efp-1;
inline constexpr double logA0 = -0x1.00ea348b88334p-2, logA1 = 0x1.5575b0be00b6ap-2, logA2 = -0x1.ffffef20a4123p-2;

// expf: 2^(i/32) as bit patterns, 32/ln2 split high + low, and the polynomial.
inline constexpr std::uint64_t expTable[32] = {
    0x3ff0000000000000ull, 0x3fefd9b0d3158574ull, 0x3fefb5586cf9890full, 0x3fef9301d0125b51ull,
    0x3fef72b83c7d517bull, 0x3fef54873168b9aaull, 0x3fef387a6e756238ull, 0x3fef1e9df51fdee1ull,
    0x3fef06fe0a31b715ull, 0x3feef1a7373aa9cbull, 0x3feedea64c123422ull, 0x3feece086061892dull,
    0x3feebfdad5362a27ull, 0x3feeb42b569d4f82ull, 0x3feeab07dd485429ull, 0x3feea47eb03a5585ull,
    0x3feea09e667f3bcdull, 0x3fee9f75e8ec5f74ull, 0x3feea11473eb0187ull, 0x3feea589994cce13ull,
    0x3feeace5422aa0dbull, 0x3feeb737b0cdc5e5ull, 0x3feec49182a3f090ull, 0x3feed503b23e255dull,
    0x3feee89f995ad3adull, 0x3feeff76f2fb5e47ull, 0x3fef199bdd85529cull, 0x3fef3720dcef9069ull,
    0x3fef5818dcfba487ull, 0x3fef7c97337b9b5full, 0x3fefa4afa2a490daull, 0x3fefd0765b6e4540ull,
};
inline constexpr double invLn2NHigh = 0x1.7154765p+5, invLn2NLow = 0x1.5c17fp-26;
inline constexpr double expC0 = 0x1.c6af84b912394p-20, expC1 = 0x1.ebfce50fac4f3p-13, expC2 = 0x1.62e42ff0c52d6p-6;
inline constexpr double roundingShift = 0x1.8p+52;

// logf of x in [0.5, 2), the only range log10f hands it.
inline float logOfReduced (std::uint32_t ix) noexcept
{
    const std::uint32_t tmp = ix - 0x3f330000u;
    const std::size_t i = (tmp >> 19) & 15u;
    const int k = static_cast<std::int32_t> (tmp) >> 23;  // -1, 0 or 1 here: k ln2 is exact
    const double z = static_cast<double> (floatOf (ix - (tmp & 0xff800000u)));

    const double r = (z * invcHigh[i] - 1.0) + z * invcLow[i];
    const double y0 = logc[i] + static_cast<double> (k) * ln2;
    const double r2 = r * r;
    double y = logA1 * r + logA2;
    y = logA0 * r2 + y;
    y = y * r2 + (y0 + r);
    return static_cast<float> (y);  // exactly 0 at 1 (that subinterval's c is 1), as glibc's early return
}
} // namespace detail

// std::log10 (x) for a normal, positive, finite float x.
inline float log10Of (float x) noexcept
{
    const std::uint32_t hx = detail::bitsOf (x);
    const std::uint32_t below = (hx - 0x3f800000u) >> 31;  // x < 1: reduce to [0.5, 1) instead of [1, 2)
    const float y = static_cast<float> (static_cast<int> (hx >> 23) - 127 + static_cast<int> (below));
    const std::uint32_t reduced = (hx & 0x007fffffu) | ((0x7fu - below) << 23);

    const float log10TwoLow = 0x1.a84fb6p-21f, invLn10 = 0x1.bcb7b2p-2f, log10TwoHigh = 0x1.3441p-2f;
    const float low = y * log10TwoLow;
    return (detail::logOfReduced (reduced) * invLn10 + low) + y * log10TwoHigh;
}

// std::exp (x) for a float |x| < 88.
inline float expOf (float x) noexcept
{
    using namespace detail;
    const double xd = x;
    const double high = xd * invLn2NHigh;  // exact
    const double low = xd * invLn2NLow;    // exact
    double kd = (high + low) + roundingShift;
    const std::uint64_t ki = bitsOf (kd);
    kd -= roundingShift;
    const double r = (high - kd) + low;

    const double s = doubleOf (expTable[ki % 32] + (ki << 47));
    const double z = expC0 * r + expC1;
    const double r2 = r * r;
    double y = expC2 * r + 1.0;
    y = z * r2 + y;
    return static_cast<float> (y * s);
}

} // namespace zel::dsp::replica
