#pragma once

// Saturation curves: the waveshaping core shared by the multiband saturator and
// the drive.
//
// Seven static curves, each with its exact antiderivative, and `integrated`, which
// shapes a sample with first-order antiderivative anti-aliasing: it returns the
// mean of the curve over the straight segment from the previous input to the
// current one, (F(x) - F(previous)) / (x - previous). The result lags the input by
// half a sample; callers compare it with a half-sample-delayed copy of their input.
//
// Curve index ("style"):
//   0 "Tape"         tanh(x)
//   1 "Tube"         (tanh(x + 0.35) - tanh(0.35)) / (1 - tanh²(0.35)), unit slope at 0
//   2 "Transformer"  x / sqrt(x² + 1) + 0.09 (1 - cos c), c = x clamped to ±pi
//   3 "Soft Clip"    x / (1 + |x|)
//   4 "Fold"         sin(c), c = x clamped to ±64
//   5 "Bitcrush"     x clamped to ±1, rounded to 1/q steps (halves away from zero),
//                    q = max(4, 128 / drive)
//   6 "Rectify"      0.5 x + 0.5 |x|
//   other            x
//
// Curves 0..4 are tabulated with their segment slopes and running integrals (two
// table lookups per shaped sample, one along a chain of segments); beyond the
// tables and for curves 5 and 6 the closed forms are evaluated. A single segment
// is a run of one: `integrated`, `integratedRun` and `integratedChain` are one
// computation, whose lookups run as vectorised passes. The one table set of the
// program is built on the first call of `saturationCurves()` (thread-safe, static
// storage, no heap) and is read-only afterwards, so any number of units and
// threads may read it without locks.

#include <algorithm>
#include <cmath>

namespace zel
{

constexpr int saturationStyleCount = 7;

namespace saturation_detail
{
constexpr double tubeOffset = 0.33637554433633221; // tanh (0.35)
constexpr double tubeSlope = 0.8868515;            // 1 - tanh² (0.35)
constexpr double ln2 = 0.69314718055994530942;
constexpr float pi = 3.14159265358979323846f;

// Steps per unit of the bitcrush curve; drive is a linear gain (1 = 128 steps).
// The upper bound only guards nonsensical drives below 1/8192.
inline float crushStepsF (float drive) noexcept
{
    const float q = 128.0f / drive;
    return q == q ? std::clamp (q, 4.0f, 1048576.0f) : 128.0f;
}

inline double crushStepsD (float drive) noexcept
{
    const double q = 128.0 / (double) drive;
    return q == q ? std::clamp (q, 4.0, 1048576.0) : 128.0;
}
} // namespace saturation_detail

// The curve f(x), in float.
inline float saturationCurve (float x, int style, float drive) noexcept
{
    using namespace saturation_detail;
    switch (style)
    {
        case 0: return std::tanh (x);
        case 1: return (std::tanh (x + 0.35f) - 0.33637553f) / 0.8868515f;
        case 2:
        {
            const float c = std::clamp (x, -pi, pi);
            return x / std::sqrt (x * x + 1.0f) + 0.09f * (1.0f - std::cos (c));
        }
        case 3: return x / (1.0f + std::fabs (x));
        case 4: return std::sin (std::clamp (x, -64.0f, 64.0f));
        case 5:
        {
            // Clamped first and rounded symmetrically, so the curve is odd like its
            // antiderivative is even, for any (also non-integer) step count.
            const float q = crushStepsF (drive);
            return std::round (std::clamp (x, -1.0f, 1.0f) * q) / q;
        }
        case 6: return 0.5f * x + 0.5f * std::fabs (x);
        default: return x;
    }
}

// The antiderivative F(x) (F(0) = 0 for every curve but "Fold", whose F is -cos x), in double.
inline double saturationPrimitive (double x, int style, float drive) noexcept
{
    using namespace saturation_detail;
    switch (style)
    {
        case 0:
        {
            const double a = std::fabs (x);
            return std::log1p (std::exp (-2.0 * a)) + a - ln2;
        }
        case 1:
        {
            const double a = std::fabs (x + 0.35);
            return (std::log1p (std::exp (-2.0 * a)) + a - ln2 - tubeOffset * x) / tubeSlope;
        }
        case 2:
        {
            const double c = std::clamp (x, -(double) pi, (double) pi);
            return std::sqrt (x * x + 1.0) - 1.0 + 0.09 * (2.0 * (x - c) + (c - std::sin (c)));
        }
        case 3:
        {
            const double a = std::fabs (x);
            return a - std::log1p (a);
        }
        case 4:
        {
            const double c = std::clamp (x, -64.0, 64.0);
            return std::sin (c) * (x - c) - std::cos (c);
        }
        case 5:
        {
            const double q = crushStepsD (drive);
            const double a = std::fabs (x);
            const double e = std::min (a, 1.0);
            const double h = std::floor (e * q + 0.5);
            return h * e / q - h * h / (2.0 * q * q) + h * (a - e) / q;
        }
        case 6: return 0.25 * x * x + 0.25 * x * std::fabs (x);
        default: return 0.5 * x * x;
    }
}

// One table lookup: the antiderivative on the table's own offset, and the curve.
struct SaturationLookup
{
    double integral = 0.0;
    float value = 0.0f;
};

// One curve sampled at N points over [low, high], with the trapezoid running
// integral of the piecewise-linear curve through them, so the interpolated integral
// is exactly the integral of the interpolated curve.
template <int N>
struct SaturationCurveTable
{
    double integral[N];
    float value[N];
    double slope[N]; // of the segment from point i to i + 1
    float low, high, step;
    float perStep; // 1 / step: the spans and sizes make step a power of two, so
                   // multiplying by perStep is exactly dividing by step, only faster
    double lowPrimitive, highPrimitive;

    // Most points `lookups` takes at once.
    static constexpr int longestRun = 257;

    void initialise (int style, float lo, float hi) noexcept
    {
        low = lo;
        high = hi;
        step = (hi - lo) / (float) (N - 1);
        perStep = 1.0f / step;
        for (int i = 0; i < N; ++i)
            value[i] = saturationCurve ((float) i * step + lo, style, 1.0f);
        for (int i = 0; i + 1 < N; ++i)
            slope[i] = ((double) value[i + 1] - (double) value[i]) * (double) perStep;
        slope[N - 1] = 0.0;
        integral[0] = 0.0;
        for (int i = 1; i < N; ++i)
            integral[i] = integral[i - 1] + ((double) value[i] + (double) value[i - 1]) * (double) step / 2.0;
        lowPrimitive = saturationPrimitive (lo, style, 1.0f);
        highPrimitive = saturationPrimitive (hi, style, 1.0f);
    }

    SaturationLookup lookup (float x, int style) const noexcept
    {
        SaturationLookup l;
        lookups (&x, &l.integral, &l.value, 1, style);
        return l;
    }

    // The lookups of `count` (at most `longestRun`) points: their integrals into
    // `integrals` and their curve values into `values` (either may be null). When
    // every point lies on the table the work runs as passes the compiler vectorises
    // (the indices, the table reads, the arithmetic); otherwise point by point, the
    // closed forms continuing the table beyond its ends.
    void lookups (const float* x, double* integrals, float* values, int count, int style) const noexcept
    {
        if (! covers (x, count))
        {
            for (int n = 0; n < count; ++n)
            {
                const SaturationLookup l = pointLookup (x[n], style);
                if (integrals != nullptr)
                    integrals[n] = l.integral;
                if (values != nullptr)
                    values[n] = l.value;
            }
            return;
        }
        int index[longestRun];
        float left[longestRun];
        double rise[longestRun], before[longestRun];
        for (int n = 0; n < count; ++n)
            index[n] = indexOn (x[n]);
        // (The tables' addresses taken apart first, so that each read is one instruction.)
        const float* const valueAt = value;
        const double* const slopeAt = slope;
        const double* const integralAt = integral;
        for (int n = 0; n < count; ++n)
        {
            left[n] = valueAt[index[n]];
            rise[n] = slopeAt[index[n]];
            if (integrals != nullptr)
                before[n] = integralAt[index[n]];
        }
        if (integrals != nullptr)
            for (int n = 0; n < count; ++n)
                integrals[n] = integralOn (before[n], left[n], rise[n], offsetOn (x[n], index[n]));
        if (values != nullptr)
            for (int n = 0; n < count; ++n)
                values[n] = valueOn (left[n], rise[n], offsetOn (x[n], index[n]));
    }

private:
    // Whether every one of the `count` points lies on the table.
    bool covers (const float* x, int count) const noexcept
    {
        int outside = 0;
        for (int n = 0; n < count; ++n)
            outside |= (x[n] < low ? 1 : 0) | (x[n] > high ? 1 : 0);
        return outside == 0;
    }

    SaturationLookup pointLookup (float x, int style) const noexcept
    {
        if (x < low)
            return { saturationPrimitive (x, style, 1.0f) - lowPrimitive, saturationCurve (x, style, 1.0f) };
        if (x > high)
            return { saturationPrimitive (x, style, 1.0f) + integral[N - 1] - highPrimitive,
                     saturationCurve (x, style, 1.0f) };
        const int i = indexOn (x);
        return { integralOn (integral[i], value[i], slope[i], offsetOn (x, i)),
                 valueOn (value[i], slope[i], offsetOn (x, i)) };
    }

    // Point i on the table at or below x (x = high takes the last segment), and
    // x's distance from it.
    int indexOn (float x) const noexcept { return std::min ((int) ((x - low) * perStep), N - 2); }
    double offsetOn (float x, int i) const noexcept { return (double) x - ((double) i * (double) step + (double) low); }

    // The interpolated integral and curve at offset t past a point, from the
    // point's integral, value and segment slope.
    static double integralOn (double before, float left, double rise, double t) noexcept
    {
        return before + t * ((double) left + rise * t / 2.0);
    }
    static float valueOn (float left, double rise, double t) noexcept { return (float) ((double) left + rise * t); }
};

// The one shared set of tables. Construct it only through `saturationCurves()`.
struct SaturationCurves
{
    SaturationCurveTable<2049> rounded[4]; // curves 0..3 over [-16, 16], step 1/64
    SaturationCurveTable<8193> fold;       // curve 4 over [-64, 64], step 1/64

    SaturationCurves() noexcept;

    SaturationLookup lookup (float x, int style, float drive) const noexcept
    {
        if (style >= 0 && style <= 3)
            return rounded[style].lookup (x, style);
        if (style == 4)
            return fold.lookup (x, 4);
        return { saturationPrimitive (x, style, drive), saturationCurve (x, style, drive) };
    }

    // Anti-aliased shaping of the segment from `previous` to `x` (both shaper
    // inputs, one sample apart); `drive` only sets the bitcrush step count.
    float integrated (float x, float previous, int style, float drive) const noexcept
    {
        float y;
        integratedRun (&x, &previous, &drive, &y, 1, style);
        return y;
    }

    // `integrated` over `count` segments: y[n] = integrated (x[n], previous[n],
    // style, drive[n]).
    void integratedRun (const float* x, const float* previous, const float* drive, float* y, int count,
                        int style) const noexcept
    {
        shapeSegments<false> (x, previous, drive, y, count, style);
    }

    // `integrated` over a chain of `count` segments under one drive, each starting
    // where the one before ended: y[n] = integrated (x[n], x[n - 1], style, drive),
    // x[-1] the start of the first. Each point is looked up once.
    void integratedChain (const float* x, float drive, float* y, int count, int style) const noexcept
    {
        shapeSegments<true> (x, x - 1, &drive, y, count, style);
    }

private:
    // The segments in parts the tables' lookups take. `chained`: previous = x - 1
    // and one drive for all.
    template <bool chained>
    void shapeSegments (const float* x, const float* previous, const float* drive, float* y, int count,
                        int style) const noexcept
    {
        constexpr int part = SaturationCurveTable<2049>::longestRun - 1;
        for (int start = 0; start < count; start += part)
        {
            const int length = std::min (part, count - start);
            const float* const xs = x + start;
            const float* const ps = previous + start;
            float* const ys = y + start;
            if (style >= 0 && style <= 3)
                tabulatedSegments<chained> (rounded[style], xs, ps, ys, length, style);
            else if (style == 4)
                tabulatedSegments<chained> (fold, xs, ps, ys, length, style);
            else
                for (int n = 0; n < length; ++n)
                    ys[n] = closedFormSegment (xs[n], ps[n], style, drive[chained ? 0 : start + n]);
        }
    }

    // A segment's length, in double from the two floats.
    static double lengthOf (float x, float previous) noexcept { return (double) x - (double) previous; }
    // Too short a segment for a stable difference quotient takes the curve at its midpoint.
    static bool isShort (double length) noexcept { return std::fabs (length) < 0.025; }
    static float midpoint (float x, float previous) noexcept { return (x + previous) * 0.5f; }
    // The mean of the curve over a segment, from the integrals at its ends.
    static float quotient (double atX, double atPrevious, double length) noexcept
    {
        return (float) ((atX - atPrevious) / length);
    }

    // Tabulated curves (0..4) over `count` segments: the midpoints' values where a
    // segment is short, the quotient of the ends' integrals elsewhere.
    template <bool chained, int N>
    static void tabulatedSegments (const SaturationCurveTable<N>& table, const float* x, const float* previous,
                                   float* y, int count, int style) noexcept
    {
        constexpr int part = SaturationCurveTable<N>::longestRun - 1;
        double length[part];
        for (int n = 0; n < count; ++n)
            length[n] = lengthOf (x[n], previous[n]);
        double shortSegments = 0.0; // counted in the lengths' own type, so that the count vectorises
        for (int n = 0; n < count; ++n)
            shortSegments += isShort (length[n]) ? 1.0 : 0.0;

        float midpoints[part];
        if (shortSegments > 0.0)
        {
            for (int n = 0; n < count; ++n)
                midpoints[n] = midpoint (x[n], previous[n]);
            table.lookups (midpoints, nullptr, midpoints, count, style);
        }
        if (shortSegments == (double) count)
        {
            std::copy (midpoints, midpoints + count, y);
            return;
        }

        // A dropped quotient (of a short segment) may be inf or NaN, harmlessly.
        double ends[part + 1], starts[part];
        const double* atPrevious = starts;
        const double* atX = ends;
        if constexpr (chained)
        {
            table.lookups (x - 1, ends, nullptr, count + 1, style);
            atPrevious = ends;
            atX = ends + 1;
        }
        else
        {
            table.lookups (x, ends, nullptr, count, style);
            table.lookups (previous, starts, nullptr, count, style);
        }
        float means[part];
        for (int n = 0; n < count; ++n)
            means[n] = quotient (atX[n], atPrevious[n], length[n]);
        if (shortSegments == 0.0)
            std::copy (means, means + count, y);
        else
            for (int n = 0; n < count; ++n)
                y[n] = isShort (length[n]) ? midpoints[n] : means[n];
    }

    // The closed-form curves (5, 6 and the identity), one segment.
    static float closedFormSegment (float x, float previous, int style, float drive) noexcept
    {
        if (style == 6)
        {
            // Linear on either side of zero: the midpoint is the exact segment mean.
            if (x * previous >= 0.0f)
                return saturationCurve (midpoint (x, previous), 6, drive);
        }
        else if (style == 5)
        {
            // Both ends on one step: the step itself.
            const float a = saturationCurve (x, 5, drive);
            if (a == saturationCurve (previous, 5, drive))
                return a;
        }
        else if (x == previous)
        {
            return saturationCurve (x, style, drive);
        }
        return quotient (saturationPrimitive (x, style, drive), saturationPrimitive (previous, style, drive),
                         lengthOf (x, previous));
    }
};

// The shared set; built on the first call (concurrent first callers wait for it).
// Call it from a unit's prepare, never from the audio thread's first block.
const SaturationCurves& saturationCurves();

} // namespace zel
