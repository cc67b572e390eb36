/*
 * A ring of floats for delay lines: push stores sanitised samples at index and wraps, read
 * interpolates linearly between two neighbouring slots a distance behind index, and reset only
 * rewinds index and valid, so old storage is never cleared.
 */
#include "ZelEffects/EffectDelayLine.h"

#include "ZelEffects/DelayVerbMath.h"

#include <algorithm>
#include <cmath>

namespace zel
{

void EffectDelayLine::prepare (std::size_t capacity)
{
    samples.assign (std::max<std::size_t> (capacity, 4), 0.0f);
    index = 0;
    valid = 0;
}

void EffectDelayLine::reset() noexcept
{
    index = 0;
    valid = 0;
}

float EffectDelayLine::read (float distance) const noexcept
{
    const std::size_t size = samples.size();
    if (! std::isfinite (distance) || size < 4)
        return 0.0f;

    const double d = std::clamp (static_cast<double> (distance), 1.0, static_cast<double> (size - 2));
    // A distance beyond what was written since prepare or reset reads as silence, which is why
    // reset need not zero storage.
    if (d > static_cast<double> (valid))
        return 0.0f;

    // Double precision: in float, index - d + size can round up to exactly `size`
    // for a distance just above `index`, which would read one past the ring.
    double position = static_cast<double> (index) - d;
    if (position < 0.0)
        position += static_cast<double> (size);

    // Example: size 8, index 3, distance 1.5 gives position 1.5, so i 1, j 2, fraction 0.5.
    auto i = static_cast<std::size_t> (position);
    const double fraction = position - static_cast<double> (i);
    if (i >= size)
        i -= size;
    std::size_t j = i + 1;
    if (j == size)
        j = 0;

    const float a = samples[i];
    const float b = samples[j];
    return a + (b - a) * static_cast<float> (fraction);
}

void EffectDelayLine::push (float value) noexcept
{
    const std::size_t size = samples.size();
    if (size == 0)
        return;

    samples[index] = dsp::sanitise (value, sampleLimit);
    if (++index >= size)
        index = 0;
    // valid stops at the ring size.
    valid = std::min (size, valid + 1);
}

} // namespace zel
