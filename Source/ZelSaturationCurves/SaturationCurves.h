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
// table lookups per shaped sample; `integratedRun` shapes whole runs in vectorised
// passes); beyond the tables and for curves 5 and 6 the closed forms are
// evaluated. The one table set of the program is built on the first call of
// `saturationCurves()` (thread-safe, static storage, no heap) and is read-only
// afterwards, so any number of units and threads may read it without locks.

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
    double slope[N]; // of the segment from point i to i + 1, as the lookups computed it each time
    float low, high, step;
    float perStep; // 1 / step: the spans and sizes make step a power of two, so
                   // multiplying by perStep is exactly dividing by step, only faster
    double lowPrimitive, highPrimitive;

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
        if (x < low)
            return { saturationPrimitive (x, style, 1.0f) - lowPrimitive, saturationCurve (x, style, 1.0f) };
        if (x > high)
            return { saturationPrimitive (x, style, 1.0f) + integral[N - 1] - highPrimitive,
                     saturationCurve (x, style, 1.0f) };
        return { integralOn (x), valueOn (x) };
    }

    // Whether every one of the `count` inputs lies on the table.
    bool covers (const float* x, int count) const noexcept
    {
        int outside = 0;
        for (int n = 0; n < count; ++n)
            outside |= (x[n] < low ? 1 : 0) | (x[n] > high ? 1 : 0);
        return outside == 0;
    }

    // The lookup's two halves for an x on the table (low <= x <= high). Branch-free,
    // so loops over many inputs vectorise.
    double integralOn (float x) const noexcept
    {
        const int i = indexOn (x);
        return integral[i] + offsetOn (x, i) * ((double) value[i] + slopeAt (i) * offsetOn (x, i) / 2.0);
    }

    float valueOn (float x) const noexcept
    {
        const int i = indexOn (x);
        return (float) ((double) value[i] + slopeAt (i) * offsetOn (x, i));
    }

    // Longest run `integralsOn` and `valuesOn` take.
    static constexpr int longestRun = 257;

    // valueOn (x[n]) for `count` (at most `longestRun`) inputs on the table, in
    // passes as `integralsOn`.
    void valuesOn (const float* x, float* out, int count) const noexcept
    {
        int index[longestRun];
        float left[longestRun];
        double rise[longestRun];
        for (int n = 0; n < count; ++n)
            index[n] = indexOn (x[n]);
        for (int n = 0; n < count; ++n)
        {
            left[n] = value[index[n]];
            rise[n] = slope[index[n]];
        }
        for (int n = 0; n < count; ++n)
            out[n] = (float) ((double) left[n] + rise[n] * offsetOn (x[n], index[n]));
    }

    // integralOn (x[n]) for `count` (at most `longestRun`) inputs on the table: the
    // indices, the three table reads, then the arithmetic, each as its own loop, so
    // that the first and the last vectorise.
    void integralsOn (const float* x, double* out, int count) const noexcept
    {
        int index[longestRun];
        double before[longestRun], rise[longestRun];
        float left[longestRun];
        for (int n = 0; n < count; ++n)
            index[n] = indexOn (x[n]);
        for (int n = 0; n < count; ++n)
        {
            before[n] = integral[index[n]];
            left[n] = value[index[n]];
            rise[n] = slope[index[n]];
        }
        for (int n = 0; n < count; ++n)
        {
            const double t = offsetOn (x[n], index[n]);
            out[n] = before[n] + t * ((double) left[n] + rise[n] * t / 2.0);
        }
    }

private:
    int indexOn (float x) const noexcept { return std::min ((int) ((x - low) * perStep), N - 2); }
    double offsetOn (float x, int i) const noexcept { return (double) x - ((double) i * (double) step + (double) low); }
    double slopeAt (int i) const noexcept { return slope[i]; }
};

// The lookup of a shaper's latest input, kept by a caller that shapes a stream
// of samples: the next sample's segment starts where this one ended, so its
// previous end need not be looked up again.
struct SaturationMemo
{
    float x = 0.0f;
    int style = -1; // -1: nothing kept
    SaturationLookup lookup;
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
        SaturationMemo none;
        return integrated (x, previous, style, drive, none);
    }

    // The same, taking the lookup of `previous` from `memo` when it holds it and
    // leaving the lookup of `x` there for the next sample.
    float integrated (float x, float previous, int style, float drive, SaturationMemo& memo) const noexcept
    {
        const double d = (double) x - (double) previous;
        if (style >= 0 && style <= 4)
        {
            // Too short a segment for a stable difference quotient: its midpoint.
            if (std::fabs (d) < 0.025)
                return lookup ((x + previous) * 0.5f, style, drive).value;
        }
        else if (style == 6)
        {
            // Linear on either side of zero: the midpoint is the exact segment mean.
            if (x * previous >= 0.0f)
                return saturationCurve ((x + previous) * 0.5f, 6, drive);
        }
        else if (style == 5)
        {
            const float a = saturationCurve (x, 5, drive);
            if (a == saturationCurve (previous, 5, drive))
                return a;
            return (float) ((saturationPrimitive (x, 5, drive) - saturationPrimitive (previous, 5, drive)) / d);
        }

        // Style 5 (the only one whose lookup depends on the drive) has returned above.
        const bool kept = memo.style == style && memo.x == previous;
        const SaturationLookup now = lookup (x, style, drive);
        const double before = d == 0.0 ? 0.0 : (kept ? memo.lookup : lookup (previous, style, drive)).integral;
        memo = { x, style, now };
        if (d == 0.0)
            return now.value;
        return (float) ((now.integral - before) / d);
    }

    // `integrated` over a run: y[n] = integrated (x[n], x[n-1], style, drive) for n
    // in [0, count), with x[-1] the start of the first segment; `memo` as there.
    // A tabulated curve whose run stays on its table is evaluated in passes of
    // plain arithmetic the compiler vectorises, giving the very same values.
    void integratedRun (const float* x, float* y, int count, int style, float drive,
                        SaturationMemo& memo) const noexcept
    {
        if (style >= 0 && style <= 3)
            integratedOnTable (rounded[style], x, y, count, style, drive, memo);
        else if (style == 4)
            integratedOnTable (fold, x, y, count, style, drive, memo);
        else
            for (int n = 0; n < count; ++n)
                y[n] = integrated (x[n], x[n - 1], style, drive, memo);
    }

private:
    template <int N>
    void integratedOnTable (const SaturationCurveTable<N>& table, const float* x, float* y, int count, int style,
                            float drive, SaturationMemo& memo) const noexcept
    {
        constexpr int part = SaturationCurveTable<N>::longestRun - 1;
        for (int start = 0; start < count; start += part)
        {
            const float* const xs = x + start;
            float* const ys = y + start;
            const int length = std::min (part, count - start);
            if (! table.covers (xs - 1, length + 1))
            {
                for (int n = 0; n < length; ++n)
                    ys[n] = integrated (xs[n], xs[n - 1], style, drive, memo);
                continue;
            }

            // Per segment the value `integrated` picks: the curve at the midpoint of a
            // segment too short for a stable difference quotient, else the quotient.
            // Both are computed for every segment of the part (a dropped quotient may
            // be inf or NaN, harmlessly), unless no segment needs one of them.
            int shortSegments = 0;
            for (int n = 0; n < length; ++n)
                shortSegments += std::fabs ((double) xs[n] - (double) xs[n - 1]) < 0.025 ? 1 : 0;

            float midpoints[part];
            if (shortSegments > 0)
            {
                for (int n = 0; n < length; ++n)
                    midpoints[n] = (xs[n] + xs[n - 1]) * 0.5f;
                table.valuesOn (midpoints, midpoints, length);
            }
            if (shortSegments == length)
            {
                std::copy (midpoints, midpoints + length, ys);
                continue;
            }

            double integrals[part + 1];
            table.integralsOn (xs - 1, integrals, length + 1);
            for (int n = 0; n < length; ++n)
                ys[n] = (float) ((integrals[n + 1] - integrals[n]) / ((double) xs[n] - (double) xs[n - 1]));
            if (shortSegments > 0)
                for (int n = 0; n < length; ++n)
                    ys[n] = std::fabs ((double) xs[n] - (double) xs[n - 1]) < 0.025 ? midpoints[n] : ys[n];
        }
    }
};

// The shared set; built on the first call (concurrent first callers wait for it).
// Call it from a unit's prepare, never from the audio thread's first block.
const SaturationCurves& saturationCurves();

} // namespace zel
