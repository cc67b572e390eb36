#pragma once

// Small real-time-safe helpers shared by the delay line, the delay and the reverb:
// the units' common ones plus the ducking both effects do.
// Internal to ZelEffects; not part of any unit's interface.

#include "ZelDSP/UnitMath.h"

#include <algorithm>
#include <cmath>

namespace zel::effects
{

using dsp::audio;
using dsp::bound;
using dsp::fade;
using dsp::filterK;
using dsp::flush;
using dsp::move;
using dsp::pole;
using dsp::signalPole;
using dsp::twoPi;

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
    dsp::sanitiseChannels (data, channels (channelCount), sampleCount);
}

// The two channels an effect works on. A single channel is mono: its input feeds
// both sides and only its own result is written back. A null channel reads as
// silence and is not written.
struct StereoChannels
{
    StereoChannels (float* const* data, int channelCount) noexcept
        : left (data[0]), right (channelCount != 1 ? data[1] : nullptr), stereo (channelCount != 1)
    {
    }

    // Sanitised input of sample n.
    float inputLeft (int n) const noexcept { return left != nullptr ? audio (left[n]) : 0.0f; }
    float inputRight (int n, float inLeft) const noexcept
    {
        return stereo ? (right != nullptr ? audio (right[n]) : 0.0f) : inLeft;
    }

    void write (int n, float outLeft, float outRight) const noexcept
    {
        if (left != nullptr)
            left[n] = audio (outLeft);
        if (right != nullptr)
            right[n] = audio (outRight);
    }

    float* left;
    float* right;
    bool stereo;
};

} // namespace zel::effects
