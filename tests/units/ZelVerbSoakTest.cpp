#include "ZelEffects/ZelVerb.h"

#include "kit/TestKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace
{

// Minutes of audio with extreme, moving settings: the modulated reads sweep the
// fractional positions of the lines, so a read position that rounds onto the ring's
// end shows up here (in a sanitizer build as an out-of-bounds read; a few times in
// these runs). The output must stay finite and within the sanitiser's bound, and
// the tail must still die away afterwards.
void soak (double rate, double seconds)
{
    const std::size_t block = 512;
    const auto total = static_cast<std::size_t> (seconds * rate);
    const auto cycle = static_cast<std::size_t> (10 * rate);

    zel::ZelVerb verb;
    verb.prepare (rate, static_cast<int> (block));
    zel::VerbParameters p { true, 0.3f, 30.0f, 500.0f, 1.0e6f, 10.0f, 2.0f, 0.0f, 1.0f };
    verb.setParameters (p);

    const auto noise = zeltest::whiteNoise (cycle, 4.0, 17);
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 1.0e9f };
    std::vector<float> left (block), right (block);
    float* channels[] = { left.data(), right.data() };
    double worst = 0.0;
    bool finite = true;

    for (std::size_t start = 0; start < total; start += block)
    {
        const std::size_t inCycle = start % cycle;
        if (inCycle < block)
        {
            // Jump between settings every 10 s; size, decay and pre-delay then glide.
            const auto round = start / cycle;
            p.size = (round % 2) ? 0.9f : 0.3f;
            p.predelayMs = (round % 3) ? 500.0f : 0.0f;
            p.decaySeconds = (round % 4 == 3) ? 0.1f : 30.0f;
            verb.setParameters (p);
        }
        for (std::size_t n = 0; n < block; ++n)
        {
            const std::size_t at = (inCycle + n) % cycle;
            const bool feeding = at < cycle / 5; // 2 s of loud noise, then 8 s of tail
            left[n] = feeding ? noise[at] : 0.0f;
            right[n] = feeding ? -noise[cycle - 1 - at] : 0.0f;
            if (feeding && at % 4999 == 0)
                left[n] = bad[(at / 4999) % 3];
        }
        verb.process (channels, 2, static_cast<int> (block));
        for (std::size_t n = 0; n < block; ++n)
        {
            finite = finite && std::isfinite (left[n]) && std::isfinite (right[n]);
            worst = std::max ({ worst, static_cast<double> (std::abs (left[n])), static_cast<double> (std::abs (right[n])) });
        }
    }
    EXPECT_TRUE (finite);
    EXPECT_LE (worst, 32.0);

    // After all that, a short decay still empties the network.
    p.decaySeconds = 0.1f;
    verb.setParameters (p);
    double tail = 0.0;
    for (std::size_t start = 0; start < static_cast<std::size_t> (3 * rate); start += block)
    {
        std::fill (left.begin(), left.end(), 0.0f);
        std::fill (right.begin(), right.end(), 0.0f);
        verb.process (channels, 2, static_cast<int> (block));
        tail = std::max ({ zeltest::peak (left), zeltest::peak (right) });
    }
    EXPECT_LT (tail, 1e-6);
}

TEST (ZelVerbSoak, FourMinutesAt48kHzStayBoundedAndFinite)
{
    soak (48000.0, 240.0);
}

// Longer rings at high rates make the rounding hazard more frequent per second.
TEST (ZelVerbSoak, OneMinuteAt192kHzStaysBoundedAndFinite)
{
    soak (192000.0, 60.0);
}

} // namespace
