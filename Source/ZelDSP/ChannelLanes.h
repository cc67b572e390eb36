#pragma once

// Four floats in the lanes of one vector. The gate and the de-esser put a
// channel pair in two of them (the other two idle) for the recurrences the pair
// runs with the same coefficients; the pitch engine fills all four with both
// channels' two grains. Lane by lane, float operations round exactly as the
// scalar ones (no fused multiply-adds on this target), so the work runs in a
// fraction of the instructions with the very same results. GCC/Clang vector
// extensions; header-only, framework-free.

#include <cstdint>

namespace zel::dsp::lanes
{

using Lanes = float __attribute__ ((vector_size (16)));
using LaneBits = std::int32_t __attribute__ ((vector_size (16)));

inline Lanes pair (float a, float b) noexcept { return Lanes { a, b, 0.0f, 0.0f }; }
inline Lanes broadcast (float x) noexcept { return Lanes {} + x; }

// std::fabs lane by lane.
inline Lanes magnitude (Lanes x) noexcept { return (Lanes) ((LaneBits) x & 0x7fffffff); }

// dsp::flush lane by lane: values under 1e-20 in magnitude become +0.
inline Lanes flush (Lanes x) noexcept { return (Lanes) ((LaneBits) x & ~(magnitude (x) < 1.0e-20f)); }

// std::max (a, b) lane by lane (b where a < b, else a).
inline Lanes maximum (Lanes a, Lanes b) noexcept { return a < b ? b : a; }

} // namespace zel::dsp::lanes
