#pragma once

// Which path a block takes. Every unit computes a block with one written form of
// its recurrences, whether its settings glide or hold still; a block whose
// settings hold still ("settled") merely skips work whose result is known: glide
// steps that would not move a value, flushes that cannot act, logarithms of
// levels surely below a threshold, a channel's reductions repeated from an
// identical one. Those shortcuts must never change a single output, and the
// tests prove it: they switch every shortcut off, render the same session both
// ways and compare bit for bit. Nothing else sets the switch.
// Header-only, framework-free.

namespace zel::dsp
{

struct BlockPaths
{
    // Test-only: true makes every unit take its plain (gliding) path in every
    // block. Set before rendering, never while a unit runs on another thread.
    static inline bool forceGliding = false;
};

// Whether a unit may take its settled shortcuts (always, outside the tests).
inline bool settledShortcuts() noexcept { return ! BlockPaths::forceGliding; }

} // namespace zel::dsp
