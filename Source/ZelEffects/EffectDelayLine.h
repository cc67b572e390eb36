#pragma once

// EffectDelayLine: a ring of floats with interpolated reads, the storage of the
// delay's two lines and the reverb's fourteen.
//
//   prepare (capacity)   allocates max(capacity, 4) zeros; the only allocating call
//   reset ()             forgets what was written (storage is left as is)
//   read (distance)      linear interpolation `distance` samples back, 1 = newest;
//                        0 for distances not written yet, not finite, or before prepare
//   push (value)         writes value (non-finite -> 0, clamped to +-32); no-op before prepare
//
// Reads beyond `valid` return 0, so clearing a line is just index = valid = 0 and
// stale storage never reaches the output.

#include <cstddef>
#include <vector>

namespace zel
{

struct EffectDelayLine
{
    static constexpr float sampleLimit = 32.0f;  // what push stores at most

    std::vector<float> samples;
    std::size_t index = 0;  // where the next sample is written
    std::size_t valid = 0;  // samples written since prepare/reset, at most samples.size()

    void prepare (std::size_t capacity);
    void reset() noexcept;
    float read (float distance) const noexcept;
    void push (float value) noexcept;
};

} // namespace zel
