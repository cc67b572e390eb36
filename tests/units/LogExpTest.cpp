#include "ZelDSP/LogExp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>

// The units' own log10 and exp hold the error bounds their header states over
// the domains the units use, are exact where a unit relies on it (0 dB, a level
// of 1), and give the same floats lane by lane as one by one.

namespace
{
using zel::dsp::expOf;
using zel::dsp::log10Of;
using zel::dsp::lanes::Lanes;

float floatOf (std::uint32_t bits) { return __builtin_bit_cast (float, bits); }
std::uint32_t bitsOf (float x) { return __builtin_bit_cast (std::uint32_t, x); }

// Units in the last place of `exact` rounded to float.
double ulpsFrom (float value, double exact)
{
    const double ulp = std::ldexp (1.0, std::ilogb (static_cast<float> (exact)) - 23);
    return std::fabs (static_cast<double> (value) - exact) / ulp;
}

struct Sweep
{
    const char* name;
    float from, to;      // from < to, same sign
    std::uint32_t step;  // in floats
};

// The largest of `error (x)` over the floats of `sweep`.
template <typename Error>
double worstOver (const Sweep& sweep, Error error, float& at)
{
    const bool negative = sweep.from < 0.0f;
    std::uint32_t first = bitsOf (negative ? -sweep.to : sweep.from), last = bitsOf (negative ? -sweep.from : sweep.to);
    double worst = 0.0;
    for (std::uint32_t u = first; u < last; u += sweep.step)
    {
        const float x = negative ? -floatOf (u) : floatOf (u);
        const double e = error (x);
        if (e > worst)
        {
            worst = e;
            at = x;
        }
    }
    return worst;
}
} // namespace

TEST (LogExp, Log10StaysWithinItsStatedError)
{
    const auto error = [] (float x) { return std::fabs (static_cast<double> (log10Of (x)) - std::log10 (static_cast<double> (x))); };
    for (const Sweep& sweep : { Sweep { "one reduced range, every float", 0.70710677f, 1.4142135f, 1 },
                                Sweep { "levels from the floor up, every 61st", 1.0e-9f, 1.0e4f, 61 } })
    {
        float at = 0.0f;
        EXPECT_LT (worstOver (sweep, error, at), 6.0e-7) << sweep.name << ", worst at " << at;
    }
    EXPECT_EQ (bitsOf (log10Of (1.0f)), 0u);
    EXPECT_EQ (log10Of (10.0f), 1.0f);
    EXPECT_EQ (log10Of (0.01f), -2.0f);
}

TEST (LogExp, ExpStaysWithinItsStatedError)
{
    const auto error = [] (float x) { return ulpsFrom (expOf (x), std::exp (static_cast<double> (x))); };
    for (const Sweep& sweep : { Sweep { "gains from 0 to -72 dB, every 101st", -8.3f, -1.0e-9f, 101 },
                                Sweep { "gains from 0 to +36 dB, every 101st", 1.0e-9f, 4.2f, 101 },
                                Sweep { "the whole domain below 0, every 1009th", -87.0f, -1.0e-38f, 1009 },
                                Sweep { "the whole domain above 0, every 1009th", 1.0e-38f, 87.0f, 1009 } })
    {
        float at = 0.0f;
        EXPECT_LT (worstOver (sweep, error, at), 1.5) << sweep.name << ", worst at " << at;
    }
    EXPECT_EQ (expOf (0.0f), 1.0f);
    EXPECT_EQ (expOf (-0.0f), 1.0f);
}

// Levels and gains that only just change: the output moves with its argument.
TEST (LogExp, BothAreMonotonic)
{
    float previousLog = log10Of (1.0e-9f), previousExp = expOf (-87.0f);
    for (std::uint32_t u = bitsOf (1.0e-9f) + 1; u < bitsOf (1.0e4f); u += 13)
    {
        const float y = log10Of (floatOf (u));
        ASSERT_GE (y, previousLog) << floatOf (u);
        previousLog = y;
    }
    for (float x = -87.0f; x < 87.0f; x = std::nextafter (x + 1.0e-4f * std::fabs (x), 100.0f))
    {
        const float y = expOf (x);
        ASSERT_GE (y, previousExp) << x;
        previousExp = y;
    }
}

TEST (LogExp, LanesGiveTheFloatsOfSingleValues)
{
    std::mt19937 random (24);
    std::uniform_real_distribution<float> exponent (-20.7f, 9.2f), argument (-87.0f, 87.0f);
    for (int i = 0; i < 100000; ++i)
    {
        Lanes levels, arguments;
        for (int k = 0; k < 4; ++k)
        {
            levels[k] = std::exp (exponent (random));
            arguments[k] = argument (random);
        }
        const Lanes logs = log10Of (levels), exps = expOf (arguments);
        for (int k = 0; k < 4; ++k)
        {
            ASSERT_EQ (bitsOf (logs[k]), bitsOf (log10Of (levels[k]))) << levels[k];
            ASSERT_EQ (bitsOf (exps[k]), bitsOf (expOf (arguments[k]))) << arguments[k];
        }
    }
}
