#include "ZelEffects/ZelVerb.h"

#include "kit/TestKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace
{

// Energy in dB of one second of both channels (mean square, summed over channels).
double energyDb (double sumOfSquares, double rate)
{
    return 10.0 * std::log10 (sumOfSquares / rate + 1.0e-30);
}

// After the input stops, the tail must fall at the rate its decay time sets, every
// second of every round: a 30 s decay loses 60/30 = 2 dB a second (damping adds a
// little), a 0.1 s decay is gone within the first second. A loop gain that creeps
// above or below its setting, after minutes of gliding settings, fails here.
void expectTailDecays (const double (&perSecondDb)[10], float decaySeconds, std::size_t round)
{
    // Seconds 0-1 carry the noise; second 2 still holds the pre-delayed end of it.
    if (decaySeconds >= 30.0f)
    {
        double least = 1.0e9, most = -1.0e9;
        for (std::size_t s = 3; s + 1 < 10; ++s)
        {
            least = std::min (least, perSecondDb[s] - perSecondDb[s + 1]);
            most = std::max (most, perSecondDb[s] - perSecondDb[s + 1]);
        }
        EXPECT_GT (least, 1.4) << "dB a second, round " << round;
        EXPECT_LT (most, 3.6) << "dB a second, round " << round;
    }
    else
    {
        EXPECT_LT (*std::max_element (perSecondDb + 3, perSecondDb + 10), -100.0) << "round " << round;
    }
}

// Minutes of audio with extreme, moving settings: the modulated reads sweep the
// fractional positions of the lines, so a read position that rounds onto the ring's
// end shows up here (in a sanitizer build as an out-of-bounds read; a few times in
// these runs). The output must stay finite and within the sanitiser's bound, each
// round's tail must decay at the rate its setting gives, and a short decay must
// still empty the network afterwards.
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
    double energy[10] {};  // per second of the current 10 s round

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
            const std::size_t at = (inCycle + n) % cycle;
            energy[static_cast<std::size_t> (static_cast<double> (at) / rate)]
                += static_cast<double> (left[n]) * left[n] + static_cast<double> (right[n]) * right[n];
            if (at == cycle - 1)
            {
                double perSecondDb[10];
                for (std::size_t k = 0; k < 10; ++k)
                    perSecondDb[k] = energyDb (energy[k], rate);
                expectTailDecays (perSecondDb, p.decaySeconds, start / cycle);
                std::fill (std::begin (energy), std::end (energy), 0.0);
            }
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

TEST (ZelVerbSoak, FourMinutesAt48kHzStayBoundedAndDecayAsSet)
{
    soak (48000.0, 240.0);
}

// Longer rings at high rates make the rounding hazard more frequent per second.
TEST (ZelVerbSoak, OneMinuteAt192kHzStaysBoundedAndDecaysAsSet)
{
    soak (192000.0, 60.0);
}

} // namespace
