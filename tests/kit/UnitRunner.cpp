/*
 * Helpers that feed units bad input and compare renderings, sample by sample.
 */
#include "kit/UnitRunner.h"

#include <cmath>
#include <limits>

namespace zeltest
{

Signal withBadSamples (Signal s, std::size_t stride)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), inf, -inf, 1.0e30f, -1.0e30f };
    for (std::size_t k = 0; k < s.size(); k += stride)
        s[k] = bad[(k / stride) % 5];
    return s;
}

double largestReductionDb (const Channels& in, const Channels& out, std::size_t start, std::size_t end, float floor,
                           double makeupDb)
{
    double largest = 0.0;
    for (std::size_t c = 0; c < in.size(); ++c)
        for (std::size_t i = start; i < end; ++i)
            if (std::fabs (in[c][i]) > floor)
                largest = std::max (largest, makeupDb - toDb (std::fabs (out[c][i]) / std::fabs (in[c][i])));
    return largest;
}

double maxDifference (const Signal& a, const Signal& b, std::size_t start, std::size_t end)
{
    double worst = 0.0;
    // An end of 0 means the length of a.
    for (std::size_t n = start; n < (end != 0 ? end : a.size()); ++n)
        worst = std::max (worst, static_cast<double> (std::fabs (a[n] - b[n])));
    return worst;
}

float maxDifference (const Stereo& a, const Stereo& b)
{
    float worst = 0.0f;
    // Runs over the length of a.left.
    for (std::size_t n = 0; n < a.left.size(); ++n)
        worst = std::max ({ worst, std::abs (a.left[n] - b.left[n]), std::abs (a.right[n] - b.right[n]) });
    return worst;
}

} // namespace zeltest
