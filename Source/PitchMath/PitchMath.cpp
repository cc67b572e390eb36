/*
 * Fills the ratio and Hann window tables once, so that per-sample shifting interpolates them
 * instead of calling exp2 and cos.
 */
#include "PitchMath/PitchMath.h"

#include <cmath>

namespace zel
{

void PitchMath::build()
{
    constexpr double twoPi = 6.283185307179586476925;
    for (int j = 0; j < tableSize; ++j)
    {
        // Example: j = 1024 gives 0 semitones, a ratio of 1, and j = 0 gives -13.
        const double semitones = 2.0 * rangeSemitones * j / steps - rangeSemitones;
        ratios[static_cast<std::size_t> (j)] = static_cast<float> (std::exp2 (semitones / 12.0));
        windows[static_cast<std::size_t> (j)] = static_cast<float> (0.5 - 0.5 * std::cos (twoPi * j / steps));
    }
}

} // namespace zel
