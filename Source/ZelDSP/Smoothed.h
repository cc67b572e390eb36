#pragma once

// Gliding a value toward a target: the one way every unit smooths a parameter,
// a fade or a coefficient. Framework-free and header-only.
//
// A glide step moves the value by k of the remaining distance (or, for a linear
// ramp, by at most k). Units differ only in when the value lands exactly on its
// target, so that difference is an explicit option of the step, not a copy:
//
//   Landing::never        value + (target - value) k, until float rounding stops it
//   Landing::near         lands once |target - value| < (|target| + 1) x 1e-4
//   Landing::closeOrStuck lands once |value - target| < 1e-4 or a step makes no progress
//   Landing::stuck        lands once a step makes no progress
//   Landing::tiny         lands once |value - target| < 1e-14 (double coefficients)
//   Landing::linear       a linear ramp: moves by at most k per step, then lands
//
// A step that leaves the value as it is will leave it so for as long as target
// and k stay the same (every rule is a function of value, target and k alone). So
// once a step reports no movement, the rest of a block with unchanged targets
// can skip gliding without changing a single output: `glide` returns whether the
// value moved, `isGliding` (and `Smoothed::isSmoothing`) asks the same without
// stepping, and `glideRun` writes a stretch of steps out, filling it at once when
// the value has settled.

#include "ZelDSP/BlockPaths.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace zel::dsp
{

enum class Landing
{
    never,
    near,
    closeOrStuck,
    stuck,
    tiny,
    linear
};

// One glide step of `value` toward `target` under `landing`; the new value.
template <Landing landing, typename T>
inline T glideStep (T value, T target, T k) noexcept
{
    if constexpr (landing == Landing::linear)
        return value < target ? std::min (value + k, target) : std::max (value - k, target);
    else if constexpr (landing == Landing::near)
    {
        if (std::fabs (target - value) < (std::fabs (target) + T (1)) * T (1.0e-4))
            return target;
        return value + (target - value) * k;
    }
    else if constexpr (landing == Landing::closeOrStuck)
    {
        if (std::fabs (value - target) < T (1.0e-4))
            return target;
        const T next = value + (target - value) * k;
        return next == value ? target : next;
    }
    else if constexpr (landing == Landing::stuck)
    {
        const T next = value + (target - value) * k;
        return next == value ? target : next;
    }
    else if constexpr (landing == Landing::tiny)
    {
        if (std::abs (value - target) < T (1.0e-14))
            return target;
        return value + (target - value) * k;
    }
    else
        return value + (target - value) * k;
}

// Glides `value` one step in place; true when it moved.
template <Landing landing, typename T>
inline bool glide (T& value, T target, T k) noexcept
{
    const T next = glideStep<landing> (value, target, k);
    const bool moved = next != value;
    value = next;
    return moved;
}

// Whether one step would still move `value`; once it does not, no later step
// will for the same target and coefficient.
template <Landing landing, typename T>
inline bool isGliding (T value, T target, T k) noexcept
{
    return glideStep<landing> (value, target, k) != value;
}

// The values `value` takes over `length` steps toward `target`, written to
// `out` (the value after each step, as a per-sample loop would use it); `value`
// is left at the last. True when it moved. A settled value fills the run at
// once, unless the tests have taken the settled shortcuts away.
template <Landing landing, typename T>
inline bool glideRun (T& value, T target, T k, T* out, int length) noexcept
{
    if (settledShortcuts() && ! isGliding<landing> (value, target, k))
    {
        std::fill (out, out + length, value);
        return false;
    }
    const T before = value;
    for (int i = 0; i < length; ++i)
        out[i] = value = glideStep<landing> (value, target, k);
    return length > 0 && out[0] != before;  // a glide that does not move at once never will
}

// glideRun for several values with one landing and coefficient, stepped side by
// side so that their recursions overlap instead of running one after another.
// When none of them moves (and the tests have not taken the shortcuts away) each
// run is filled at once.
template <Landing landing, typename T, std::size_t count>
inline void glideRuns (T* const (&values)[count], const T (&targets)[count], T k, T* const (&out)[count],
                       int length) noexcept
{
    bool moving = ! settledShortcuts();
    for (std::size_t i = 0; i < count; ++i)
        moving = moving || isGliding<landing> (*values[i], targets[i], k);
    if (! moving)
    {
        for (std::size_t i = 0; i < count; ++i)
            std::fill (out[i], out[i] + length, *values[i]);
        return;
    }
    T now[count];
    for (std::size_t i = 0; i < count; ++i)
        now[i] = *values[i];
    for (int j = 0; j < length; ++j)
        for (std::size_t i = 0; i < count; ++i)
            out[i][j] = now[i] = glideStep<landing> (now[i], targets[i], k);
    for (std::size_t i = 0; i < count; ++i)
        *values[i] = now[i];
}

// A value with its own target, for state that is not one field of a unit's
// parameter structure (fades, output gains, shifter levels).
template <Landing landing, typename T = float>
class Smoothed
{
public:
    constexpr Smoothed() = default;
    constexpr explicit Smoothed (T initial) : current_ (initial), target_ (initial) {}

    void setTarget (T target) noexcept { target_ = target; }
    // Jumps to the target (after a reset, or when a change must not glide).
    void snap() noexcept { current_ = target_; }
    void snapTo (T value) noexcept { current_ = target_ = value; }

    // One step with coefficient (or, for a linear ramp, step size) `k`; the new value.
    T next (T k) noexcept { return current_ = glideStep<landing> (current_, target_, k); }

    // Whether a step with `k` would move the value; false once it has settled.
    bool isSmoothing (T k) const noexcept { return isGliding<landing> (current_, target_, k); }

    T current() const noexcept { return current_; }
    T target() const noexcept { return target_; }

private:
    T current_ {};
    T target_ {};
};

} // namespace zel::dsp
