#include "kit/UnitRunner.h"

#include <cmath>

namespace zeltest
{

double maxDifference (const Signal& a, const Signal& b, std::size_t start, std::size_t end)
{
    double worst = 0.0;
    for (std::size_t n = start; n < (end != 0 ? end : a.size()); ++n)
        worst = std::max (worst, static_cast<double> (std::fabs (a[n] - b[n])));
    return worst;
}

float maxDifference (const Stereo& a, const Stereo& b)
{
    float worst = 0.0f;
    for (std::size_t n = 0; n < a.left.size(); ++n)
        worst = std::max ({ worst, std::abs (a.left[n] - b.left[n]), std::abs (a.right[n] - b.right[n]) });
    return worst;
}

} // namespace zeltest
