#pragma once

// Flushing a recursion's tiny values to zero (dsp::flush) keeps it out of
// subnormal arithmetic, but on its critical path the flush costs a comparison
// and a choice every step. Values a flush would change (under 1e-20 in
// magnitude, and not already +0) occur only while a recursion decays into
// silence. So a stretch of a recursion runs first without its flushes; only
// where one of the values it made lies where a flush would act does the stretch
// run again, from the same start, with them. Either way the results are those
// of the flushing recursion. This is the one way the units take a flush rarely;
// a limit that likewise almost never acts (the compressor's clamp of its
// reduction to 0..72 dB) rides along: the fast run also reports where the limit
// would have acted. Header-only, framework-free.

#include "ZelDSP/BlockPaths.h"

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <type_traits>

namespace zel::dsp
{

using Flushing = std::true_type;
using NotFlushing = std::false_type;

// Whether dsp::flush would change the bits of `x` (-0 included: it becomes +0):
// flush's own test, and not +0 already.
inline bool flushWouldAct (float x) noexcept
{
    return (std::fabs (x) < 1.0e-20f) & (__builtin_bit_cast (std::uint32_t, x) != 0u);
}

// Whether dsp::flush would change any of `values[0, count)`.
inline bool anyFlushWouldAct (const float* values, int count) noexcept
{
    int acts = 0;  // (| rather than ||, so that the loop vectorises)
    for (int i = 0; i < count; ++i)
        acts |= static_cast<int> (flushWouldAct (values[i]));
    return acts != 0;
}

// Whether dsp::flush would change any of `values[0, count)` of any of `runs`.
inline bool anyFlushWouldAct (std::initializer_list<const float*> runs, int count) noexcept
{
    bool acts = false;
    for (const float* values : runs)
        acts = acts || anyFlushWouldAct (values, count);
    return acts;
}

// Runs one stretch of a recursion from `state`, taking its flushes rarely.
// `run (state, Flushing {})` computes the stretch with every flush;
// `run (state, NotFlushing {})` computes it without and returns whether any value
// it made lies where a flush (or a rarely acting limit taken with it) would have
// acted. Without the settled shortcuts
// (see BlockPaths.h) the flushing run is taken directly.
template <typename State, typename Run>
inline void runFlushingRarely (State& state, Run&& run) noexcept
{
    if (settledShortcuts())
    {
        const State start = state;
        if (! run (state, NotFlushing {}))
            return;
        state = start;
    }
    run (state, Flushing {});
}

} // namespace zel::dsp
