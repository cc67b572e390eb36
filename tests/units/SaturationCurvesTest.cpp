#include "ZelSaturationCurves/SaturationCurves.h"

#include "kit/TestKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
using zel::saturationCurve;
using zel::saturationCurves;
using zel::saturationPrimitive;

// Mean of the curve over [a, b] by a fine midpoint rule: independent of F.
double numericMean (double a, double b, int style, float drive)
{
    const int steps = 40000;
    const double h = (b - a) / steps;
    double sum = 0.0;
    for (int i = 0; i < steps; ++i)
        sum += saturationCurve ((float) (a + (i + 0.5) * h), style, drive);
    return sum / steps;
}

struct CurveCase
{
    int style;
    float drive;
};

// Every curve, and bitcrush at integer and non-integer step counts (q = 128, 42.7, 17.5, 4).
const CurveCase curveCases[] = { { 0, 1.0f }, { 1, 1.0f }, { 2, 1.0f }, { 3, 1.0f }, { 4, 1.0f }, { 5, 1.0f },
                                 { 5, 3.0f }, { 5, 7.3f }, { 5, 64.0f }, { 6, 1.0f }, { 9, 1.0f } };

// Segments inside the tables, across their ends, beyond the clamps, on both sides of zero.
const double segments[][2] = { { -300.0, -200.0 }, { -70.0, -60.0 }, { -66.0, -62.0 }, { -20.0, -15.0 },
                               { -17.0, -15.5 },   { -3.5, -2.9 },   { -1.3, -0.7 },   { -0.2, 0.3 },
                               { 0.9, 1.4 },       { 2.5, 4.0 },     { 15.0, 17.0 },   { 63.0, 66.0 },
                               { 100.0, 120.0 },   { -2.0, 2.0 } };

TEST (SaturationCurves, AntiderivativeMatchesNumericalIntegralOfEveryCurve)
{
    for (const auto& c : curveCases)
        for (const auto& seg : segments)
        {
            const double a = seg[0], b = seg[1];
            const double closed = (saturationPrimitive (b, c.style, c.drive) - saturationPrimitive (a, c.style, c.drive)) / (b - a);
            const double numeric = numericMean (a, b, c.style, c.drive);
            EXPECT_NEAR (closed, numeric, 2e-4 * std::max (1.0, std::fabs (numeric)))
                << "style " << c.style << " drive " << c.drive << " on [" << a << ", " << b << "]";
        }
}

TEST (SaturationCurves, DerivativeOfAntiderivativeIsTheCurve)
{
    // Central differences at points away from the bitcrush steps and the kinks.
    const double points[] = { -90.0, -40.0, -17.3, -5.1, -3.0, -1.7, -0.61, -0.13, 0.07, 0.33, 0.77, 1.3, 2.2, 3.3, 9.9, 31.0, 70.0 };
    for (const auto& c : curveCases)
        for (double x : points)
        {
            const double h = 1e-5;
            const double slope = (saturationPrimitive (x + h, c.style, c.drive) - saturationPrimitive (x - h, c.style, c.drive)) / (2 * h);
            EXPECT_NEAR (slope, saturationCurve ((float) x, c.style, c.drive), 2e-4 * std::max (1.0, std::fabs (x)))
                << "style " << c.style << " drive " << c.drive << " at " << x;
        }
}

TEST (SaturationCurves, TablesFollowTheClosedFormsAndJoinThemContinuously)
{
    const auto& curves = saturationCurves();
    for (int style = 0; style <= 4; ++style)
    {
        const float end = style == 4 ? 64.0f : 16.0f;
        // Integral differences of the tables against the closed forms, across the whole range.
        const auto origin = curves.lookup (0.0f, style, 1.0f);
        for (float x = -1.4f * end; x <= 1.4f * end; x += end / 37.0f)
        {
            const auto l = curves.lookup (x, style, 1.0f);
            const double expected = saturationPrimitive (x, style, 1.0f) - saturationPrimitive (0.0, style, 1.0f);
            EXPECT_NEAR (l.integral - origin.integral, expected, 1e-4 * std::max (1.0f, std::fabs (x))) << style << " " << x;
            EXPECT_NEAR (l.value, saturationCurve (x, style, 1.0f), 1e-4) << style << " " << x;
        }
        // No step at either end of the table.
        for (float edge : { -end, end })
        {
            const float inside = edge - std::copysign (1e-3f, edge), outside = edge + std::copysign (1e-3f, edge);
            const auto a = curves.lookup (inside, style, 1.0f), b = curves.lookup (outside, style, 1.0f);
            EXPECT_NEAR (b.integral - a.integral, 2e-3 * a.value * (edge > 0 ? 1 : -1), 1e-5) << style << " " << edge;
            EXPECT_NEAR (a.value, b.value, 2e-3) << style << " " << edge;
        }
    }
}

TEST (SaturationCurves, IntegratedEdgeCases)
{
    const auto& curves = saturationCurves();
    // Equal ends: exactly the curve's (table) value.
    for (int style = 0; style <= 6; ++style)
        for (float x : { -3.0f, -0.5f, 0.0f, 0.25f, 1.0f, 20.0f })
            EXPECT_EQ (curves.integrated (x, x, style, 1.0f), curves.lookup (x, style, 1.0f).value) << style << " " << x;

    // A short segment takes the midpoint, a long one the segment mean.
    EXPECT_EQ (curves.integrated (0.01f, 0.0f, 0, 1.0f), curves.lookup (0.005f, 0, 1.0f).value);
    EXPECT_NEAR (curves.integrated (1.0f, 0.0f, 0, 1.0f), std::log (std::cosh (1.0)), 3e-5); // trapezoid table accuracy

    // Bitcrush: same step returns it exactly; across a step the segment mean.
    EXPECT_EQ (curves.integrated (0.501f, 0.5f, 5, 1.0f), 0.5f);
    const double boundary = 64.5 / 128.0;
    const double mean = ((0.51 - boundary) * 65.0 / 128.0 + (boundary - 0.5) * 64.0 / 128.0) / 0.01;
    EXPECT_NEAR (curves.integrated (0.51f, 0.5f, 5, 1.0f), mean, 1e-5);
    // Never fewer than four steps per unit.
    for (float drive : { 32.0f, 64.0f, 1000.0f })
    {
        EXPECT_EQ (saturationCurve (0.3f, 5, drive), 0.25f) << drive;
        EXPECT_EQ (saturationCurve (0.4f, 5, drive), 0.5f) << drive;
    }
    // Symmetric beyond the clamp at a non-integer step count.
    EXPECT_EQ (saturationCurve (-1.7f, 5, 3.0f), -saturationCurve (1.7f, 5, 3.0f));

    // Rectify: mean across zero and midpoint on one side.
    EXPECT_NEAR (curves.integrated (1.0f, -1.0f, 6, 1.0f), 0.25f, 1e-7);
    EXPECT_NEAR (curves.integrated (0.6f, 0.2f, 6, 1.0f), 0.4f, 1e-7);

    // Fold holds sin(64) beyond its clamp.
    EXPECT_NEAR (curves.lookup (100.0f, 4, 1.0f).value, std::sin (64.0), 1e-6);
    EXPECT_NEAR (curves.integrated (100.0f, 90.0f, 4, 1.0f), std::sin (64.0), 1e-4);
}

// A chain of segments (each start looked up once, as the end of the segment
// before), a run of separate segments and single segments are one computation:
// bit for bit the same, on and beyond the tables, for short and long segments,
// across the parts the runs are taken in.
TEST (SaturationCurves, ChainsRunsAndSingleSegmentsAgreeBitForBit)
{
    const auto& curves = saturationCurves();
    std::mt19937 random (24);
    std::uniform_real_distribution<float> unit (-1.0f, 1.0f);
    for (int style : { 0, 1, 2, 3, 4, 5, 6, 9 })
        for (float reach : { 0.05f, 2.0f, 20.0f, 90.0f, 256.0f })
        {
            const int count = 700;
            std::vector<float> x ((size_t) count + 1), drives ((size_t) count, style == 5 ? 2.7f : 1.0f);
            float walk = reach * unit (random);
            for (auto& v : x)
            {
                // Steps of every size: many below the short-segment threshold, some far beyond.
                const float stepSize = unit (random) > 0.3f ? 0.02f : reach;
                walk = std::clamp (walk + stepSize * unit (random), -reach, reach);
                v = unit (random) > 0.95f ? (float) (int) walk : walk; // now and then equal ends or a grid point
            }
            std::vector<float> chain ((size_t) count), run ((size_t) count);
            curves.integratedChain (x.data() + 1, drives[0], chain.data(), count, style);
            curves.integratedRun (x.data() + 1, x.data(), drives.data(), run.data(), count, style);
            int differences = 0;
            for (int n = 0; n < count; ++n)
            {
                const float single = curves.integrated (x[(size_t) n + 1], x[(size_t) n], style, drives[0]);
                differences += std::memcmp (&single, &chain[(size_t) n], sizeof (float)) != 0 ? 1 : 0;
                differences += std::memcmp (&single, &run[(size_t) n], sizeof (float)) != 0 ? 1 : 0;
            }
            EXPECT_EQ (differences, 0) << "style " << style << " reach " << reach;
        }

    // Bitcrush under a drive that changes from segment to segment.
    std::vector<float> x (301), drives (300);
    for (size_t n = 0; n < x.size(); ++n)
        x[n] = 0.9f * std::sin (0.05f * (float) n);
    for (size_t n = 0; n < drives.size(); ++n)
        drives[n] = 1.0f + 0.1f * (float) n;
    std::vector<float> run (drives.size());
    curves.integratedRun (x.data() + 1, x.data(), drives.data(), run.data(), (int) run.size(), 5);
    for (size_t n = 0; n < run.size(); ++n)
        EXPECT_EQ (run[n], curves.integrated (x[n + 1], x[n], 5, drives[n])) << n;
}

// Largest alias of a 7 kHz sine at 48 kHz shaped with or without the anti-aliasing.
// The tone's period is 48 samples, so every harmonic, true or folded, lands on a
// multiple of 1 kHz; the true ones are 7, 14 and 21 kHz.
double largestAliasDb (int style, double amplitude, bool antiAliased)
{
    const double fs = 48000.0;
    const auto in = zeltest::sine (7000.0, fs, 9600, amplitude);
    zeltest::Signal out (in.size());
    const auto& curves = saturationCurves();
    for (size_t n = 0; n < in.size(); ++n)
        out[n] = antiAliased ? curves.integrated (in[n], n > 0 ? in[n - 1] : in[n], style, 1.0f)
                             : saturationCurve (in[n], style, 1.0f);
    double worst = 0.0;
    for (int k = 1; k <= 24; ++k)
        if (k != 7 && k != 14 && k != 21)
            worst = std::max (worst, zeltest::toneAmplitude (out, 1000.0 * k, fs, 4800, 9600));
    return zeltest::toDb (worst);
}

TEST (SaturationCurves, AntiAliasingLowersTheLargestAliasOfAHardDrivenHighTone)
{
    const struct
    {
        int style;
        double amplitude;
        double minimumReductionDb;
    } cases[] = { { 0, 8.0, 8.0 }, { 1, 8.0, 8.0 }, { 2, 8.0, 8.0 }, { 3, 8.0, 6.0 }, { 4, 6.0, 6.0 }, { 6, 1.0, 6.0 } };
    for (const auto& c : cases)
    {
        const double plain = largestAliasDb (c.style, c.amplitude, false);
        const double smooth = largestAliasDb (c.style, c.amplitude, true);
        RecordProperty ("style" + std::to_string (c.style) + "_aliasPlainDb", std::to_string (plain));
        RecordProperty ("style" + std::to_string (c.style) + "_aliasSmoothDb", std::to_string (smooth));
        EXPECT_LT (smooth, plain - c.minimumReductionDb) << "style " << c.style << ": plain " << plain << " dB, anti-aliased " << smooth << " dB";
    }
}

TEST (SaturationCurves, SharedSetIsOneObject)
{
    EXPECT_EQ (&saturationCurves(), &saturationCurves());
}

// The first use must be the real first use, so it runs in a fresh child process:
// eight threads released together all get the same, completely built tables.
TEST (SaturationCurves, ConcurrentFirstUseBuildsOneCompleteSet)
{
    const pid_t child = fork();
    ASSERT_GE (child, 0);
    if (child == 0)
    {
        const auto reference = std::make_unique<zel::SaturationCurves>();
        std::atomic<bool> go { false };
        std::vector<const zel::SaturationCurves*> seen (8, nullptr);
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t)
            threads.emplace_back ([&, t] {
                while (! go.load())
                    std::this_thread::yield();
                seen[(size_t) t] = &saturationCurves();
            });
        go = true;
        for (auto& th : threads)
            th.join();
        int status = 0;
        for (const auto* p : seen)
            if (p != seen[0] || p == nullptr)
                status = 1;
        const auto& shared = *seen[0];
        for (int s = 0; s < 4; ++s)
            if (std::memcmp (shared.rounded[s].value, reference->rounded[s].value, sizeof (reference->rounded[s].value)) != 0
                || std::memcmp (shared.rounded[s].integral, reference->rounded[s].integral, sizeof (reference->rounded[s].integral)) != 0)
                status = 2;
        if (std::memcmp (shared.fold.integral, reference->fold.integral, sizeof (reference->fold.integral)) != 0)
            status = 3;
        _exit (status);
    }
    int status = -1;
    ASSERT_EQ (waitpid (child, &status, 0), child);
    ASSERT_TRUE (WIFEXITED (status));
    EXPECT_EQ (WEXITSTATUS (status), 0);
}

} // namespace
