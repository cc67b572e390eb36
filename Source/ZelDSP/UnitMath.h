#pragma once

// Small real-time-safe helpers the audio units share, so that every unit
// sanitises, flushes and glides in exactly the same way (the processor's chain
// sanitises by the same rule). Header-only and framework-free; not part of any
// unit's interface.

#include <algorithm>
#include <cmath>

namespace zel::dsp
{

constexpr double twoPi = 6.283185307179586476925286766559;

// Largest sample magnitude a unit passes on; louder input is a fault upstream.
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

// An audio sample as the units accept and emit it: non-finite -> 0, limited to +-32.
inline float audio (float x) noexcept { return bound (x, -sampleLimit, sampleLimit, 0.0f); }

// Filter states and envelopes below 1e-20 become 0 (no denormal tails).
inline float flush (float x) noexcept { return std::fabs (x) < 1.0e-20f ? 0.0f : x; }

// Linear gain of a level in dB.
inline float decibelGain (float dB) noexcept { return std::pow (10.0f, dB / 20.0f); }

// Per-sample pole of an exponential with time constant `ms`.
inline float pole (double ms, double rate) noexcept
{
    return static_cast<float> (std::exp (-1.0 / (ms * 0.001 * rate)));
}

// One-pole low-pass coefficient for a cutoff.
inline float filterK (float hz, double rate) noexcept
{
    return static_cast<float> (1.0 - std::exp (-twoPi * static_cast<double> (hz) / rate));
}

// One step of a one-pole low-pass, flushed.
inline float signalPole (float previous, float input, float k) noexcept
{
    return flush (previous + (input - previous) * k);
}

// One glide step of a smoothed value; lands on the target once close enough.
inline float move (float a, float b, float k) noexcept
{
    if (std::fabs (b - a) < (std::fabs (b) + 1.0f) * 1.0e-4f)
        return b;
    return a + (b - a) * k;
}

// One step of the 10 ms linear on/off ramp.
inline float fade (float a, bool on, double rate) noexcept
{
    const auto step = static_cast<float> (1.0 / (0.01 * rate));
    return on ? std::min (1.0f, a + step) : std::max (0.0f, a - step);
}

// Sanitises `channelCount` channels in place (null channels skipped): what a
// disabled or faded-out unit does. The caller limits the count to its channels.
inline void sanitiseChannels (float* const* data, int channelCount, int sampleCount) noexcept
{
    for (int c = 0; c < channelCount; ++c)
        if (float* x = data[c])
            for (int n = 0; n < sampleCount; ++n)
                x[n] = audio (x[n]);
}

} // namespace zel::dsp
