#pragma once

// Small real-time-safe helpers shared by the delay line, the delay and the reverb:
// the units' common ones plus the ducking both effects do.
// Internal to ZelEffects; not part of any unit's interface.

#include "ZelDSP/RareFlush.h"
#include "ZelDSP/UnitMath.h"
#include "ZelEffects/EffectDelayLine.h"

#include <algorithm>
#include <cmath>

namespace zel::effects
{

using dsp::Landing;
using dsp::bound;
using dsp::fade;
using dsp::filterK;
using dsp::flush;
using dsp::pole;
using dsp::sanitise;
using dsp::signalPole;
using dsp::twoPi;

// Peak follower: `attack` pole while rising, `release` pole while falling. Both
// products are formed before the choice, so the choice does not wait on the
// subtraction. Flushed, unless a recursion run under dsp::runFlushingRarely says
// otherwise.
template <typename Flushes = dsp::Flushing>
inline float envelope (float previous, float level, float attack, float release, Flushes = {}) noexcept
{
    const float rise = (previous - level) * attack;
    const float fall = (previous - level) * release;
    const float next = level + (previous < level ? rise : fall);
    return Flushes::value ? flush (next) : next;
}

inline float duckGain (float env, float amount) noexcept { return 1.0f / (1.0f + amount * 12.0f * env); }

// Sanitises the first two channels in place under `limit` (what a faded-out unit does).
inline void dry (float* const* channels, int numChannels, int numSamples, float limit) noexcept
{
    dsp::sanitiseChannels (channels, std::min (numChannels, 2), numSamples, limit);
}

// The two channels an effect works on. A single channel is mono: its input feeds
// both sides and only its own result is written back. A null channel reads as
// silence and is not written. Samples in and out are sanitised as the lines
// sanitise what they store (the effects' own limit).
struct StereoChannels
{
    StereoChannels (float* const* channels, int numChannels) noexcept
        : left (channels[0]), right (numChannels != 1 ? channels[1] : nullptr), stereo (numChannels != 1)
    {
    }

    // The sanitised input of `count` samples from `start`.
    void read (int start, int count, float* inLeft, float* inRight) const noexcept
    {
        if (left != nullptr)
            EffectDelayLine::sanitiseRun (left + start, inLeft, count);
        else
            for (int j = 0; j < count; ++j)
                inLeft[j] = 0.0f;
        if (stereo && right != nullptr)
            EffectDelayLine::sanitiseRun (right + start, inRight, count);
        else
            for (int j = 0; j < count; ++j)
                inRight[j] = stereo ? 0.0f : inLeft[j];
    }

    // Writes `count` samples from `start`, sanitised.
    void write (int start, int count, const float* outLeft, const float* outRight) const noexcept
    {
        if (left != nullptr)
            EffectDelayLine::sanitiseRun (outLeft, left + start, count);
        if (right != nullptr)
            EffectDelayLine::sanitiseRun (outRight, right + start, count);
    }

    float* left;
    float* right;
    bool stereo;
};

} // namespace zel::effects
