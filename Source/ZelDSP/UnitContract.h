#pragma once

// What every unit states in its header, in one form: the sample rates it
// accepts (and what it does with others) and the largest sample magnitude it
// takes and gives. Each unit keeps its own rule and limit; this is only the
// shape in which they are written down. Framework-free, header-only.

#include <algorithm>
#include <cmath>
#include <limits>

namespace zel::dsp
{

// How a unit treats the sample rate handed to prepare.
struct RateRule
{
    double lowest;    // smallest rate taken as it is
    double highest;   // largest rate taken as it is (infinity: no upper limit)
    double fallback;  // what a non-finite rate (and, unless clamping, a rate outside) becomes
    bool clamps;      // true: a finite rate outside the range is clamped into it

    constexpr bool accepts (double rate) const noexcept { return rate >= lowest && rate <= highest; }

    double apply (double rate) const noexcept
    {
        if (! std::isfinite (rate))
            return fallback;
        if (clamps)
            return std::clamp (rate, lowest, highest);
        return accepts (rate) ? rate : fallback;
    }
};

constexpr double noUpperRate = std::numeric_limits<double>::infinity();

// A sample limit that clamps nothing: only non-finite samples are replaced.
constexpr float noSampleLimit = std::numeric_limits<float>::max();

// A sample as a unit with limit `limit` accepts and emits it: non-finite -> 0,
// then limited to +-limit.
inline float sanitise (float x, float limit) noexcept
{
    return std::isfinite (x) ? std::clamp (x, -limit, limit) : 0.0f;
}

} // namespace zel::dsp
