#pragma once

// Small real-time-safe helpers shared by the delay line, the delay and the reverb.
// Internal to ZelEffects; not part of any unit's interface.

#include <algorithm>
#include <cmath>

namespace zel::effects
{

constexpr double twoPi = 6.283185307179586476925286766559;

// Non-finite -> fallback, then clamp.
inline float bound (float x, float lo, float hi, float fallback) noexcept
{
    if (! std::isfinite (x))
        return fallback;
    return std::clamp (x, lo, hi);
}

// An audio sample as the units accept it: non-finite -> 0, limited to +-32.
inline float audio (float x) noexcept { return bound (x, -32.0f, 32.0f, 0.0f); }

// Filter states and envelopes below 1e-20 become 0 (no denormal tails).
inline float flush (float x) noexcept { return std::abs (x) < 1.0e-20f ? 0.0f : x; }

// One glide step of a smoothed value; lands on the target once close enough.
inline float move (float a, float b, float k) noexcept
{
    if (std::abs (b - a) < (std::abs (b) + 1.0f) * 1.0e-4f)
        return b;
    return a + (b - a) * k;
}

// 10 ms linear on/off ramp step.
inline float fade (float a, bool on, double rate) noexcept
{
    const auto step = static_cast<float> (1.0 / (0.01 * rate));
    return on ? std::min (1.0f, a + step) : std::max (0.0f, a - step);
}

// One-pole low-pass coefficient for a cutoff.
inline float filterK (float hz, double rate) noexcept
{
    return static_cast<float> (1.0 - std::exp (-twoPi * static_cast<double> (hz) / rate));
}

inline float signalPole (float previous, float input, float k) noexcept
{
    return flush (previous + (input - previous) * k);
}

// Per-sample pole of an exponential with time constant `ms`.
inline float pole (double ms, double rate) noexcept
{
    return static_cast<float> (std::exp (-1.0 / (ms * 0.001 * rate)));
}

// Peak follower: `attack` pole while rising, `release` pole while falling.
inline float envelope (float previous, float level, float attack, float release) noexcept
{
    return flush (level + (previous - level) * (previous < level ? attack : release));
}

inline float duckGain (float env, float amount) noexcept { return 1.0f / (1.0f + amount * 12.0f * env); }

inline int channels (int n) noexcept { return std::min (n, 2); }

// Sanitises the first two channels in place (what a faded-out unit does).
inline void dry (float* const* data, int channelCount, int sampleCount) noexcept
{
    for (int c = 0; c < channels (channelCount); ++c)
        if (float* ch = data[c])
            for (int n = 0; n < sampleCount; ++n)
                ch[n] = audio (ch[n]);
}

} // namespace zel::effects
