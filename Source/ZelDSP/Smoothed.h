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
// stepping, and `GlideGroup` (or `glideRun` for one value) writes a stretch of
// steps out, filling it at once when the value has settled.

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

// Glides written out over a stretch of `length` steps, side by side, into
// arrays of one value per step (the value after each step, as a per-sample loop
// would use it). Each glide is a chain of dependent steps; stepped in one loop,
// the chains of several overlap instead of running one after another. A glide
// that would not move is written out at once, unless the tests have taken the
// settled shortcuts away; either way the arrays hold what stepping gives.
template <Landing landing, int most, typename T = float>
class GlideGroup
{
public:
    // `k`: the coefficient (or, for a linear ramp, the step size) of every glide.
    GlideGroup (T k, int length) noexcept : k_ (k), length_ (length) {}

    // Adds `value`, gliding toward `target`, written to `out`. False when it
    // stands still (then `out` is already written); `run` steps the others.
    bool add (T& value, T target, T* out) noexcept
    {
        if (settledShortcuts() && ! isGliding<landing> (value, target, k_))
        {
            std::fill (out, out + length_, value);
            return false;
        }
        value_[size_] = &value;
        target_[size_] = target;
        out_[size_] = out;
        ++size_;
        return true;
    }

    // Steps the glides added; each value is left at its last step.
    void run() noexcept
    {
        T now[most];
        for (int g = 0; g < size_; ++g)
            now[g] = *value_[g];
        for (int n = 0; n < length_; ++n)
            for (int g = 0; g < size_; ++g)
                out_[g][n] = now[g] = glideStep<landing> (now[g], target_[g], k_);
        for (int g = 0; g < size_; ++g)
            *value_[g] = now[g];
    }

private:
    T k_;
    int length_;
    T* value_[most] {};
    T target_[most] {};
    T* out_[most] {};
    int size_ = 0;
};

// One glide written out over `length` steps (a group of one); false when it
// stands still.
template <Landing landing, typename T>
inline bool glideRun (T& value, T target, T k, T* out, int length) noexcept
{
    GlideGroup<landing, 1, T> glide (k, length);
    const bool moves = glide.add (value, target, out);
    glide.run();
    return moves;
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
