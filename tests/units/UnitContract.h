#pragma once

// The checks every unit passes in the same form, written once as a typed test
// suite. Each unit's test file specialises UnitContract<Unit> with its own
// material, settings and bad-parameter table, then instantiates the suite:
//
//   template <> struct UnitContract<zel::ZelComp> : UnitContractDefaults
//   {
//       using Parameters = zel::CompParameters;
//       static constexpr std::size_t blockVariants;            // settings rendered in blocks (default 1)
//       static constexpr double blockTolerance;                 // default 0: bit for bit
//       static Output renderInBlocks (std::size_t variant, std::size_t block);
//       static Parameters badBase();                            // what the bad cases start from
//       static std::vector<ParameterCase<Parameters>> badCases();
//       static Output renderWith (const Parameters&);           // one bad-parameter render
//       static bool allFinite (const Output&);                  // given for Signal and Channels
//   };
//   INSTANTIATE_TYPED_TEST_SUITE_P (Comp, UnitContractTest, zel::ZelComp);

#include "kit/UnitRunner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <limits>

namespace zeltest
{

template <typename Unit>
struct UnitContract;

// Block sizes every unit is fed in and compared against one whole block.
constexpr std::size_t contractBlocks[] = { 1, 37, 512 };
constexpr std::size_t wholeBlock = 1000000;

inline double largestDifference (const Channels& a, const Channels& b)
{
    double worst = a.size() == b.size() ? 0.0 : 1.0e30;
    for (std::size_t c = 0; c < std::min (a.size(), b.size()); ++c)
        worst = std::max (worst, a[c].size() == b[c].size() ? maxDifference (a[c], b[c]) : 1.0e30);
    return worst;
}

inline bool allFiniteChannels (const Channels& channels)
{
    for (const auto& c : channels)
        if (! allFinite (c))
            return false;
    return true;
}

// What every specialisation starts from: the bad values the tables use, exact
// block comparisons of one variant, and finiteness of channel outputs.
struct UnitContractDefaults
{
    static constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    static constexpr float inf = std::numeric_limits<float>::infinity();
    static constexpr double blockTolerance = 0.0;
    static constexpr std::size_t blockVariants = 1;

    static bool allFinite (const Signal& s) { return zeltest::allFinite (s); }
    static bool allFinite (const Channels& c) { return allFiniteChannels (c); }
};

template <typename Unit>
class UnitContractTest : public ::testing::Test
{
};

TYPED_TEST_SUITE_P (UnitContractTest);

// Glides, fades, envelopes and published values never depend on where the host
// cuts its blocks.
TYPED_TEST_P (UnitContractTest, BlockSizeDoesNotChangeTheOutput)
{
    using Contract = UnitContract<TypeParam>;
    for (std::size_t variant = 0; variant < Contract::blockVariants; ++variant)
    {
        const auto whole = Contract::renderInBlocks (variant, wholeBlock);
        for (const std::size_t block : contractBlocks)
        {
            const auto blocked = Contract::renderInBlocks (variant, block);
            if constexpr (Contract::blockTolerance > 0.0)
                EXPECT_LT (largestDifference (blocked, whole), Contract::blockTolerance)
                    << "variant " << variant << ", block " << block;
            else
                EXPECT_EQ (blocked, whole) << "variant " << variant << ", block " << block;
        }
    }
}

// A bad value (non-finite, out of range) acts exactly as its fallback or limit.
TYPED_TEST_P (UnitContractTest, BadParametersActAsTheirFallbacksOrLimits)
{
    using Contract = UnitContract<TypeParam>;
    const auto base = Contract::badBase();
    for (const auto& c : Contract::badCases())
    {
        SCOPED_TRACE (c.name);
        auto bad = base, same = base;
        c.bad (bad);
        c.same (same);
        const auto rendered = Contract::renderWith (bad);
        EXPECT_TRUE (Contract::allFinite (rendered));
        EXPECT_EQ (rendered, Contract::renderWith (same));
    }
}

REGISTER_TYPED_TEST_SUITE_P (UnitContractTest, BlockSizeDoesNotChangeTheOutput, BadParametersActAsTheirFallbacksOrLimits);

} // namespace zeltest
