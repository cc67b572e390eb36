#pragma once

// Small real-time-safe helpers the audio units share, so that every unit
// sanitises, flushes and glides in exactly the same way (the processor's chain
// sanitises by the same rule). Header-only and framework-free; not part of any
// unit's interface.

#include "ZelDSP/Smoothed.h"
#include "ZelDSP/UnitContract.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace zel::dsp
{

constexpr double twoPi = 6.283185307179586476925286766559;

// The most common sample limit (compressor, de-esser, saturator, drive, delay,
// reverb and the chain's own input and output); louder input is a fault upstream.
constexpr float sampleLimit = 32.0f;

// Parameter clamp: non-finite -> fallback (taken as it is), otherwise clamped.
inline float bound (float x, float lo, float hi, float fallback) noexcept
{
    if (! std::isfinite (x))
        return fallback;
    return std::clamp (x, lo, hi);
}

// Parameter clamp whose fallback is clamped too, so a fallback outside a
// rate-dependent range (e.g. a cutoff above 0.45 x a low rate) still lands inside.
inline float limit (float x, float lo, float hi, float fallback) noexcept
{
    return std::clamp (std::isfinite (x) ? x : fallback, lo, hi);
}

// A sample under the common limit: non-finite -> 0, limited to +-32.
inline float audio (float x) noexcept { return sanitise (x, sampleLimit); }

// Filter states and envelopes below 1e-20 become 0 (no denormal tails).
inline float flush (float x) noexcept { return std::fabs (x) < 1.0e-20f ? 0.0f : x; }

// Linear gain of a level in dB.
inline float decibelGain (float dB) noexcept { return std::pow (10.0f, dB / 20.0f); }

// A level surely under `dB`: 0.999 of the exact level, a margin of 0.009 dB, far
// beyond the rounding of a float 20 log10. A detector below it is known to be under
// the threshold without taking its logarithm, with the very same result.
inline float levelSurelyBelow (float dB) noexcept
{
    return static_cast<float> (0.999 * std::pow (10.0, static_cast<double> (dB) / 20.0));
}

// Per-sample pole of an exponential with time constant `ms`.
inline float pole (double ms, double rate) noexcept
{
    return static_cast<float> (std::exp (-1.0 / (ms * 0.001 * rate)));
}

// Glide coefficient of a one-pole with time constant `ms`: one minus the pole,
// computed in double before rounding. `viaExpm1` computes it as -expm1 (the
// compressor's and de-esser's rounding).
inline float glideCoefficient (double ms, double rate, bool viaExpm1 = false) noexcept
{
    const double exponent = -1.0 / (ms * 0.001 * rate);
    return static_cast<float> (viaExpm1 ? -std::expm1 (exponent) : 1.0 - std::exp (exponent));
}

// One-pole low-pass coefficient for a cutoff.
inline float filterK (float hz, double rate) noexcept
{
    return static_cast<float> (1.0 - std::exp (-twoPi * static_cast<double> (hz) / rate));
}

// One step of a one-pole low-pass, flushed. A recursion run under
// dsp::runFlushingRarely passes its dsp::Flushing or dsp::NotFlushing along.
template <typename Flushes = std::true_type>
inline float signalPole (float previous, float input, float k, Flushes = {}) noexcept
{
    const float next = previous + (input - previous) * k;
    return Flushes::value ? flush (next) : next;
}

// Per-sample step of the 10 ms linear on/off ramp.
inline float fadeStep (double rate) noexcept { return static_cast<float> (1.0 / (0.01 * rate)); }

// One step of the 10 ms linear on/off ramp.
inline float fade (float a, bool on, double rate) noexcept
{
    return glideStep<Landing::linear> (a, on ? 1.0f : 0.0f, fadeStep (rate));
}

// The pole of the 5 Hz DC blocker of the saturator and the drive at `rate`.
inline float dcBlockerPole (double rate) noexcept { return static_cast<float> (std::exp (-twoPi * 5.0 / rate)); }

// The indices of the channels among the first `count` that are not null, into
// `used` (room for `count`); how many there are.
inline int channelsInUse (float* const* channels, int count, int* used) noexcept
{
    int inUse = 0;
    for (int c = 0; c < count; ++c)
        if (channels[c] != nullptr)
            used[inUse++] = c;
    return inUse;
}

// Sanitises `numChannels` channels in place (null channels skipped): what a
// disabled or faded-out unit does. The caller limits the count to its channels.
inline void sanitiseChannels (float* const* channels, int numChannels, int numSamples,
                              float limit = sampleLimit) noexcept
{
    for (int c = 0; c < numChannels; ++c)
        if (float* x = channels[c])
            for (int n = 0; n < numSamples; ++n)
                x[n] = sanitise (x[n], limit);
}

} // namespace zel::dsp
