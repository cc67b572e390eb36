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
// Runs do `count` consecutive samples at once, exactly as `count` alternating
// read/push steps would, for callers whose reads all reach back further than the
// run is long (back > count): then no read of the run can see a sample the run
// writes, so all its reads may come first and its writes follow as one copy.
//
//   readRun (tap, out, count)       read (tap) at each of the next count samples
//   readRun (distance, out, count)  read (distance[k]) at the k-th of them
//   pushRun (values, count)         push (values[k]) for each of them
//   sanitiseRun (from, to, count)   what push stores of each of count values
//
// Reads beyond `valid` return 0, so clearing a line is just index = valid = 0 and
// stale storage never reaches the output. The reads and writes are inline: the
// reverb makes fourteen of each per sample.

#include "ZelDSP/UnitMath.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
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

    // The one interpolation every read makes: `fraction` of the way from the
    // older sample toward the newer one.
    static float between (float older, float newer, float fraction) noexcept
    {
        return older + (newer - older) * fraction;
    }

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
        return between (a, b, t.fraction);
    }

    float read (float distance) const noexcept { return read (tap (distance)); }

    void readRun (Tap t, float* out, int count) const noexcept
    {
        const std::size_t size = samples.size();
        // Silent while back > min (valid + k, size): a leading stretch, or all of it.
        std::size_t silent = static_cast<std::size_t> (std::max (count, 0));
        if (t.back != 0 && t.back <= size)
            silent = std::min (silent, t.back > valid ? t.back - valid : 0);
        int k = 0;
        for (; k < static_cast<int> (silent); ++k)
            out[k] = 0.0f;
        if (k >= count)
            return;

        // Position of sample k's older neighbour; the newer one is the next slot.
        std::size_t i = index + static_cast<std::size_t> (k) + size - t.back; // below 3 x size
        i -= i >= size ? size : 0;
        i -= i >= size ? size : 0;
        const float* s = samples.data();
        const float f = t.fraction;
        while (k < count)
        {
            if (i == size - 1)
            {
                out[k] = between (s[i], s[0], f);
                ++k;
                i = 0;
                continue;
            }
            const int run = static_cast<int> (std::min<std::size_t> (static_cast<std::size_t> (count - k), size - 1 - i));
            const float* a = s + i;
            float* o = out + k;
            for (int r = 0; r < run; ++r)
                o[r] = between (a[r], a[r + 1], f);
            k += run;
            i += static_cast<std::size_t> (run);
        }
    }

    void readRun (const float* distance, float* out, int count) const noexcept
    {
        const int size = static_cast<int> (samples.size());
        if (size < 4)
        {
            std::fill (out, out + std::max (count, 0), 0.0f);
            return;
        }

        // The tap of each distance in single precision: for a float d >= 1 the
        // whole part back = ceil (d) is at most 2 d, so back - d is exact in float
        // (Sterbenz) and equals what tap() computes in double.
        constexpr int chunk = 32;
        const auto highest = static_cast<float> (size - 2);
        const auto written = static_cast<int> (valid);
        const auto start = static_cast<int> (index);
        const float* s = samples.data();
        for (int first = 0; first < count; first += chunk)
        {
            const int n = std::min (chunk, count - first);
            const float* wanted = distance + first;
            float fraction[chunk];

            // A slowly moving distance mostly keeps the whole part of the chunk's
            // first one: then every fraction is that whole part minus the distance
            // and lies in [0, 1) (exact as above; a distance with another whole
            // part gives a difference outside). If, too, all of it was written and
            // the ring does not wrap inside, the reads are one stretch of the ring.
            const std::size_t firstBack = tap (wanted[0]).back;
            const auto firstWhole = static_cast<float> (firstBack);
            int steady = 1;
            for (int k = 0; k < n; ++k)
            {
                const float d = wanted[k];
                const float f = firstWhole - d;
                fraction[k] = f;
                steady &= (d >= 1.0f) & (d <= highest) & (f >= 0.0f) & (f < 1.0f);
            }
            const int back0 = static_cast<int> (firstBack);
            int from = start + first - back0;
            from += from < 0 ? size : 0;
            from -= from >= size ? size : 0;
            if (steady != 0 && back0 != 0 && back0 <= std::min (written + first, size) && from + n < size)
            {
                const float* a = s + from;
                for (int k = 0; k < n; ++k)
                    out[first + k] = between (a[k], a[k + 1], fraction[k]);
                continue;
            }

            int whole[chunk];
            int finite[chunk];
            for (int k = 0; k < n; ++k)
            {
                const float raw = wanted[k];
                finite[k] = std::fabs (raw) <= std::numeric_limits<float>::max() ? 1 : 0;
                const float d = std::min (std::max (finite[k] != 0 ? raw : 1.0f, 1.0f), highest);
                int back = static_cast<int> (d);
                back += static_cast<float> (back) < d ? 1 : 0;
                whole[k] = back;
                fraction[k] = static_cast<float> (back) - d;
            }

            int older[chunk];
            int newer[chunk];
            int heard[chunk];
            for (int k = 0; k < n; ++k)
            {
                const int back = whole[k];
                const int age = first + k;
                heard[k] = finite[k] & (back <= std::min (written + age, size) ? 1 : 0);
                int i = start + age - back;
                i += i < 0 ? size : 0;
                i -= i >= size ? size : 0;
                older[k] = i;
                newer[k] = i + 1 == size ? 0 : i + 1;
            }
            for (int k = 0; k < n; ++k)
            {
                const float a = s[older[k]];
                const float b = s[newer[k]];
                out[first + k] = heard[k] != 0 ? between (a, b, fraction[k]) : 0.0f;
            }
        }
    }

    // to[k] = dsp::sanitise (from[k], sampleLimit) for a stretch. Samples are
    // nearly always inside the limit already, and then they are copied as they are.
    static void sanitiseRun (const float* from, float* to, int count) noexcept
    {
        int outside = 0;
        for (int k = 0; k < count; ++k)
        {
            const float v = from[k];
            outside |= std::fabs (v) <= sampleLimit ? 0 : 1;
            to[k] = v;
        }
        if (outside != 0)
            for (int k = 0; k < count; ++k)
                to[k] = dsp::sanitise (from[k], sampleLimit);
    }

    void pushRun (const float* values, int count) noexcept
    {
        const std::size_t size = samples.size();
        if (size == 0 || count < 1)
            return;

        auto left = static_cast<std::size_t> (count);
        valid = std::min (valid + left, size);
        while (left > 0)
        {
            const std::size_t run = std::min (left, size - index);
            sanitiseRun (values, samples.data() + index, static_cast<int> (run));
            values += run;
            left -= run;
            index += run;
            if (index == size)
                index = 0;
        }
    }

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
