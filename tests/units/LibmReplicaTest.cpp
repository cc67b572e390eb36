#include "ZelDSP/LibmReplica.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

// The dynamics units take their level logarithms and gain exponentials from the
// replica so that they can do a whole block at once; their output stays bit for
// bit what it was only if the replica returns exactly the C library's float.
// log10 reduces every normal float to [0.5, 2) and adds float terms, so all
// 2^24 floats of that range (every log the replica can take) cover it, with
// samples of the units' levels around them; exp is swept over its domain, more
// densely over the gains the units use (0 .. -72 dB). (Every float of both
// domains was compared once when the replica was written; these sweeps keep
// the unit test fast.)

namespace
{
using zel::dsp::replica::expOf;
using zel::dsp::replica::log10Of;

float floatOf (std::uint32_t bits) { return __builtin_bit_cast (float, bits); }
std::uint32_t bitsOf (float x) { return __builtin_bit_cast (std::uint32_t, x); }

struct Sweep
{
    const char* name;
    float from, to;     // positive, from < to
    std::uint32_t step; // in floats
};

template <typename Replica, typename Library>
void expectSameOver (const Sweep& sweep, bool negative, Replica replica, Library library)
{
    long mismatches = 0;
    std::uint32_t first = 0;
    for (std::uint32_t u = bitsOf (sweep.from); u < bitsOf (sweep.to); u += sweep.step)
    {
        const float x = negative ? -floatOf (u) : floatOf (u);
        if (bitsOf (replica (x)) != bitsOf (library (x)) && mismatches++ == 0)
            first = u;
    }
    EXPECT_EQ (mismatches, 0) << sweep.name << (negative ? " (negative)" : "") << ", first at bits " << std::hex << first;
}

// The library picks its FMA build on processors that have FMA, and that is the
// build the replica copies; elsewhere its float may differ in a last place, which
// changes a unit's output far below anything audible but is not this identity.
bool libraryRunsItsFmaBuild() { return __builtin_cpu_supports ("fma"); }
} // namespace

TEST (LibmReplica, Log10IsTheLibrarysFloatLog10)
{
    if (! libraryRunsItsFmaBuild())
        GTEST_SKIP() << "the C library runs its build without FMA here";
    const auto library = [] (float x) { return std::log10 (x); };
    for (const Sweep& sweep : { Sweep { "the reduced range, every float", 0.5f, 2.0f, 1 },
                                Sweep { "detector floors to the sample limit, every 31st", 1.0e-9f, 64.0f, 31 },
                                Sweep { "all normal floats, every 1009th", 1.17549435e-38f, 3.0e38f, 1009 } })
        expectSameOver (sweep, false, log10Of, library);
}

TEST (LibmReplica, ExpIsTheLibrarysFloatExp)
{
    if (! libraryRunsItsFmaBuild())
        GTEST_SKIP() << "the C library runs its build without FMA here";
    const auto library = [] (float x) { return std::exp (x); };
    for (const Sweep& sweep : { Sweep { "gain exponents down to -72 dB, every 29th", 1.0e-30f, 8.3f, 29 },
                                Sweep { "the whole domain, every 37th", 1.0e-45f, 87.9f, 37 } })
        for (const bool negative : { true, false })
            expectSameOver (sweep, negative, expOf, library);
}
