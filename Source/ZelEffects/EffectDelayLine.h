#pragma once

// EffectDelayLine: a ring of floats with interpolated reads, the storage of the
// delay's two lines and the reverb's fourteen.
//
//   prepare (capacity)   allocates max(capacity, 4) zeros; the only allocating call
//   reset ()             forgets what was written (storage is left as is)
//   read (distance)      linear interpolation `distance` samples back, 1 = newest;
//                        0 for distances not written yet, not finite, or before prepare
//   tap (distance)       the same read prepared once for a distance that holds for
//                        a while (a fixed tap); read (tap) then costs two loads
//   push (value)         writes value (non-finite -> 0, clamped to +-32); no-op before prepare
//
// Reads beyond `valid` return 0, so clearing a line is just index = valid = 0 and
// stale storage never reaches the output. The reads and writes are inline: the
// reverb makes fourteen of each per sample.

#include "ZelDSP/UnitMath.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace zel
{

struct EffectDelayLine
{
    static constexpr float sampleLimit = 32.0f;  // what push stores at most

    // A read position as a whole number of samples back plus the weight of the
    // next-newer sample: the distance d reads back = ceil(d) samples, weighted
    // back - d toward the newer neighbour. Exact for every float distance, so a
    // tap reads bit for bit what read (distance) reads.
    struct Tap
    {
        std::size_t back = 0; // 0: reads as silence
        float fraction = 0.0f;
    };

    std::vector<float> samples;
    std::size_t index = 0;  // where the next sample is written
    std::size_t valid = 0;  // samples written since prepare/reset, at most samples.size()

    void prepare (std::size_t capacity)
    {
        samples.assign (std::max<std::size_t> (capacity, 4), 0.0f);
        index = 0;
        valid = 0;
    }

    void reset() noexcept
    {
        index = 0;
        valid = 0;
    }

    Tap tap (float distance) const noexcept
    {
        const std::size_t size = samples.size();
        if (! std::isfinite (distance) || size < 4)
            return {};

        // Double precision: the distance is a float of at most 24 significant bits
        // and at least 1, so ceil (d) - d is exact.
        const double d = std::clamp (static_cast<double> (distance), 1.0, static_cast<double> (size - 2));
        auto back = static_cast<std::size_t> (d); // d >= 1: truncation is floor
        if (static_cast<double> (back) < d)
            ++back;
        return { back, static_cast<float> (static_cast<double> (back) - d) };
    }

    float read (Tap t) const noexcept
    {
        // Reads beyond what was written are silence; a distance d is written once
        // valid >= d, i.e. valid >= ceil (d) since valid is whole.
        if (t.back == 0 || t.back > valid)
            return 0.0f;

        const std::size_t size = samples.size();
        std::size_t i = index >= t.back ? index - t.back : index + size - t.back;
        std::size_t j = i + 1;
        if (j == size)
            j = 0;

        const float a = samples[i];
        const float b = samples[j];
        return a + (b - a) * t.fraction;
    }

    float read (float distance) const noexcept { return read (tap (distance)); }

    void push (float value) noexcept
    {
        const std::size_t size = samples.size();
        if (size == 0)
            return;

        samples[index] = dsp::sanitise (value, sampleLimit);
        if (++index >= size)
            index = 0;
        valid += valid < size ? 1 : 0;
    }
};

} // namespace zel
