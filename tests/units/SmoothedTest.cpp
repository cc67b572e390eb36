#include "ZelDSP/Smoothed.h"
#include "ZelDSP/UnitMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

// The glide every unit uses. What the units (and any block-skipping built on
// them) rely on: each landing rule lands where it says, and once a step leaves
// the value unchanged it never changes again for the same target and k, so
// `isSmoothing` false means the rest of a block can skip gliding.

namespace
{
using zel::dsp::Landing;
using zel::dsp::Smoothed;

template <Landing landing>
std::vector<float> glideFor (float from, float to, float k, int steps)
{
    Smoothed<landing> s { from };
    s.setTarget (to);
    std::vector<float> path;
    for (int i = 0; i < steps; ++i)
        path.push_back (s.next (k));
    return path;
}

template <Landing landing>
void expectSettlesForGood (float from, float to, float k)
{
    Smoothed<landing> s { from };
    s.setTarget (to);
    int steps = 0;
    while (s.isSmoothing (k) && steps < 10000000)
    {
        s.next (k);
        ++steps;
    }
    ASSERT_FALSE (s.isSmoothing (k)) << "never settled from " << from << " to " << to;
    const float settled = s.current();
    for (int i = 0; i < 1000; ++i)
        EXPECT_EQ (s.next (k), settled);
}
} // namespace

TEST (Smoothed, EachLandingRuleLandsWhereItSays)
{
    // near: lands once within (|target| + 1) x 1e-4.
    auto near = glideFor<Landing::near> (0.0f, 1.0f, 0.5f, 20);
    EXPECT_EQ (near.back(), 1.0f);
    EXPECT_FLOAT_EQ (near[0], 0.5f);

    // closeOrStuck: lands within 1e-4 of the target.
    EXPECT_EQ (glideFor<Landing::closeOrStuck> (0.0f, 1.0f, 0.5f, 20).back(), 1.0f);

    // stuck: lands only once a step makes no progress (here: k so small the step rounds away).
    EXPECT_EQ (glideFor<Landing::stuck> (1000.0f, 1000.001f, 1.0e-6f, 1).back(), 1000.001f);

    // never: stays short of a target it cannot reach in float steps.
    const auto never = glideFor<Landing::never> (1000.0f, 1000.001f, 1.0e-6f, 10);
    EXPECT_EQ (never.back(), 1000.0f);

    // tiny (double): lands within 1e-14.
    Smoothed<Landing::tiny, double> coefficient { 0.0 };
    coefficient.setTarget (1.0);
    for (int i = 0; i < 200; ++i)
        coefficient.next (0.25);
    EXPECT_EQ (coefficient.current(), 1.0);

    // linear: a ramp of fixed steps that stops exactly on the target, both ways.
    const auto up = glideFor<Landing::linear> (0.0f, 1.0f, 0.3f, 5);
    EXPECT_EQ (up, (std::vector<float> { 0.3f, 0.6f, 0.90000004f, 1.0f, 1.0f }));
    EXPECT_EQ (glideFor<Landing::linear> (1.0f, 0.0f, 0.3f, 4).back(), 0.0f);
}

TEST (Smoothed, OnceStillAlwaysStill)
{
    const float k = zel::dsp::glideCoefficient (5.0, 768000.0);
    for (const float target : { 0.0f, 1.0f, -36.0f, 20000.0f, 1.0e-30f })
    {
        SCOPED_TRACE (target);
        expectSettlesForGood<Landing::never> (3.0f, target, k);
        expectSettlesForGood<Landing::near> (3.0f, target, k);
        expectSettlesForGood<Landing::closeOrStuck> (3.0f, target, k);
        expectSettlesForGood<Landing::stuck> (3.0f, target, k);
        expectSettlesForGood<Landing::linear> (3.0f, target, 0.01f);
    }
}

TEST (Smoothed, SnapAndStepsMatchTheFreeGlide)
{
    Smoothed<Landing::near> s { 2.0f };
    s.setTarget (5.0f);
    float value = 2.0f;
    for (int i = 0; i < 50; ++i)
    {
        const bool moved = zel::dsp::glide<Landing::near> (value, 5.0f, 0.1f);
        EXPECT_EQ (moved, s.isSmoothing (0.1f));
        EXPECT_EQ (s.next (0.1f), value);
    }
    s.setTarget (-1.0f);
    s.snap();
    EXPECT_EQ (s.current(), -1.0f);
    EXPECT_FALSE (s.isSmoothing (0.1f));
}

TEST (UnitMath, GlideCoefficientIsOneMinusThePole)
{
    for (const double rate : { 8000.0, 44100.0, 48000.0, 96000.0, 384000.0 })
        for (const double ms : { 0.1, 5.0, 10.0, 30.0, 1000.0 })
        {
            EXPECT_NEAR (zel::dsp::glideCoefficient (ms, rate), 1.0 - zel::dsp::pole (ms, rate), 1.0e-7) << ms << " ms";
            EXPECT_NEAR (zel::dsp::glideCoefficient (ms, rate, true), zel::dsp::glideCoefficient (ms, rate), 1.0e-7);
        }
}

TEST (UnitLimits, RateRulesAndSampleLimitsApplyTheirOwnForm)
{
    constexpr zel::dsp::RateRule fallsBack { 8000.0, zel::dsp::noUpperRate, 48000.0, false };
    constexpr zel::dsp::RateRule clamps { 8000.0, 768000.0, 96000.0, true };
    const double nan = std::nan ("");
    const double inf = INFINITY;
    struct Case { double rate, fallsBack, clamps; };
    for (const Case c : { Case { 44100.0, 44100.0, 44100.0 }, Case { 7999.0, 48000.0, 8000.0 },
                          Case { 1.0e7, 1.0e7, 768000.0 }, Case { -44100.0, 48000.0, 8000.0 },
                          Case { nan, 48000.0, 96000.0 }, Case { inf, 48000.0, 96000.0 } })
    {
        EXPECT_EQ (fallsBack.apply (c.rate), c.fallsBack) << c.rate;
        EXPECT_EQ (clamps.apply (c.rate), c.clamps) << c.rate;
    }
    EXPECT_FALSE (fallsBack.accepts (nan));
    EXPECT_EQ (zel::dsp::sanitise (nan, 16.0f), 0.0f);
    EXPECT_EQ (zel::dsp::sanitise (-100.0f, 16.0f), -16.0f);
    EXPECT_EQ (zel::dsp::sanitise (3.0e38f, zel::dsp::noSampleLimit), 3.0e38f);
    EXPECT_EQ (zel::dsp::sanitise (-INFINITY, zel::dsp::noSampleLimit), 0.0f);
}
