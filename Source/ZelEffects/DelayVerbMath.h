#pragma once

// Small real-time-safe helpers shared by the delay line, the delay and the reverb:
// the units' common ones plus the ducking both effects do.
// Internal to ZelEffects; not part of any unit's interface.

#include "ZelDSP/RareFlush.h"
#include "ZelDSP/UnitMath.h"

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

// flush () as a branch that is rarely taken, so that a recursion's next step need
// not wait for the comparison.
inline float flushRarely (float x) noexcept
{
    if (__builtin_expect (std::fabs (x) < 1.0e-20f, 0))
        return 0.0f;
    return x;
}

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
// silence and is not written. Samples are sanitised under the unit's `limit`.
struct StereoChannels
{
    StereoChannels (float* const* channels, int numChannels, float sampleLimit) noexcept
        : left (channels[0]), right (numChannels != 1 ? channels[1] : nullptr), stereo (numChannels != 1),
          limit (sampleLimit)
    {
    }

    // Sanitised input of sample n.
    float inputLeft (int n) const noexcept { return left != nullptr ? sanitise (left[n], limit) : 0.0f; }
    float inputRight (int n, float inLeft) const noexcept
    {
        return stereo ? (right != nullptr ? sanitise (right[n], limit) : 0.0f) : inLeft;
    }

    void write (int n, float outLeft, float outRight) const noexcept
    {
        if (left != nullptr)
            left[n] = sanitise (outLeft, limit);
        if (right != nullptr)
            right[n] = sanitise (outRight, limit);
    }

    float* left;
    float* right;
    bool stereo;
    float limit;
};

} // namespace zel::effects
