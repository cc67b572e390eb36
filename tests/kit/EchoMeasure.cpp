/*
 * Measures echoes and decay tails: echoCentroid places an echo to a fraction of a sample, bandpass
 * isolates a band with a biquad, and reverbTimeT30 fits a line to the Schroeder curve that
 * energyDecayDb builds.
 */
#include "kit/EchoMeasure.h"

#include <algorithm>
#include <cmath>

namespace zeltest
{

double echoCentroid (const Signal& s, std::size_t start, std::size_t end, std::size_t radius)
{
    // An empty or inverted range returns -1, which no position can be.
    end = std::min (end, s.size());
    if (start >= end)
        return -1.0;
    std::size_t best = start;
    for (std::size_t i = start; i < end; ++i)
        if (std::abs (s[i]) > std::abs (s[best]))
            best = i;

    double weight = 0.0;
    double moment = 0.0;
    // Negative samples weigh nothing: 0.2, 1.0 and 0.6 at indices 9, 10 and 11 give (1.8 + 10 +
    // 6.6) / 1.8 = 10.22.
    const std::size_t from = best > radius ? best - radius : 0;
    const std::size_t to = std::min (s.size(), best + radius + 1);
    for (std::size_t i = from; i < to; ++i)
    {
        const double v = std::max (0.0, static_cast<double> (s[i]));
        weight += v;
        moment += v * static_cast<double> (i);
    }
    // A peak with no positive neighbours falls back to its own index.
    return weight > 0.0 ? moment / weight : static_cast<double> (best);
}

Signal bandpass (const Signal& s, double centreHz, double sampleRate, double q)
{
    const double w = 2.0 * pi * centreHz / sampleRate;
    const double alpha = std::sin (w) / (2.0 * q);
    const double a0 = 1.0 + alpha;
    // The x1 term of this band-pass is zero, and dividing every coefficient by a0 leaves the
    // recursion free of division.
    const double b0 = alpha / a0, b2 = -alpha / a0;
    const double a1 = -2.0 * std::cos (w) / a0, a2 = (1.0 - alpha) / a0;

    Signal out (s.size());
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
    for (std::size_t i = 0; i < s.size(); ++i)
    {
        const double x = s[i];
        const double y = b0 * x + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        out[i] = static_cast<float> (y);
    }
    return out;
}

std::vector<double> energyDecayDb (const Signal& s)
{
    std::vector<double> curve (s.size(), -300.0);
    double remaining = 0.0;
    // curve[i] is the energy from i to the end; the i-- > 0 test stops after index 0 without
    // unsigned wrap.
    for (std::size_t i = s.size(); i-- > 0;)
    {
        remaining += static_cast<double> (s[i]) * s[i];
        curve[i] = remaining;
    }
    const double total = curve.empty() ? 0.0 : curve[0];
    for (auto& v : curve)
        v = (total > 0.0 && v > 0.0) ? 10.0 * std::log10 (v / total) : -300.0;
    return curve;
}

double reverbTimeT30 (const Signal& impulseResponse, double sampleRate)
{
    const auto curve = energyDecayDb (impulseResponse);
    double sumT = 0.0, sumD = 0.0, sumTT = 0.0, sumTD = 0.0;
    std::size_t count = 0;
    bool reached = false;
    for (std::size_t i = 0; i < curve.size(); ++i)
    {
        if (curve[i] > -5.0)
            continue;
        if (curve[i] < -35.0)
        {
            reached = true;
            break;
        }
        const double t = static_cast<double> (i) / sampleRate;
        sumT += t;
        sumD += curve[i];
        sumTT += t * t;
        sumTD += t * curve[i];
        ++count;
    }
    if (! reached || count < 2)
        return 0.0;
    const double n = static_cast<double> (count);
    const double slope = (n * sumTD - sumT * sumD) / (n * sumTT - sumT * sumT); // dB per second
    // A slope of -120 dB/s gives 60 / 120 = 0.5 s.
    return slope < 0.0 ? -60.0 / slope : 0.0;
}

} // namespace zeltest
