#pragma once

// A unit that computes its samples in passes reads each gliding parameter as an
// array of one value per sample of the pass, whether the parameter glides or
// holds still; the same arithmetic then serves settled and gliding blocks.
// `PassValues` is such an array, kept between passes: a value that holds still is
// written out once and then left as it is, so a settled pass writes nothing.
// `deriveRun` turns the values of the parameters that glide (stepped side by
// side by a `GlideGroup`) into what a unit derives from them (a gain from decibels, a
// coefficient from a frequency), taking the derivation again only where the value
// moved. Header-only, framework-free.

#include "ZelDSP/BlockPaths.h"
#include "ZelDSP/Smoothed.h"

#include <algorithm>

namespace zel::dsp
{

inline bool sameBits (float a, float b) noexcept
{
    return __builtin_bit_cast (unsigned, a) == __builtin_bit_cast (unsigned, b);
}

template <int length>
class PassValues
{
public:
    const float* values() const noexcept { return at_; }

    // Every element `value`. Already holding it, nothing is written, unless the
    // tests have taken the settled shortcuts away.
    void hold (float value) noexcept
    {
        if (settledShortcuts() && holding_ && sameBits (at_[0], value))
            return;
        std::fill (at_, at_ + length, value);
        holding_ = true;
    }

    // The elements, to be written one per sample of the pass.
    float* vary() noexcept
    {
        holding_ = false;
        return at_;
    }

private:
    float at_[length] {};
    bool holding_ = false;
};

// out[n] = derive (source[n]) for a stretch of `length` values that follow
// `before`, where `derived` holds derive (before) when `known`; `derived` is left
// at the last. The derivation (a pure function) is taken only where the source
// changed, or everywhere when the tests have taken the settled shortcuts away.
template <typename Derive>
inline void deriveRun (const float* source, float before, float& derived, bool known, float* out, int length,
                       Derive&& derive) noexcept
{
    const bool reuse = settledShortcuts();
    float last = before;
    for (int n = 0; n < length; ++n)
    {
        if (! (reuse && known && sameBits (source[n], last)))
            derived = derive (source[n]);
        known = true;
        last = source[n];
        out[n] = derived;
    }
}

} // namespace zel::dsp
