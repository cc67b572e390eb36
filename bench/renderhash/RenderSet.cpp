/*
 * Produces the harness's fixed inputs: the signal names, a test signal for each kind and channel,
 * the repeating cycle of host block sizes and the render names. Signals depend only on kind, rate,
 * length and channel, so two runs build identical input. An unknown kind gives silence.
 */
#include "RenderSet.h"

#include <cmath>
#include <limits>

namespace renderhash
{

const std::vector<std::string>& signalNames()
{
    static const std::vector<std::string> names { "tone", "sweep", "noise", "impulse", "hot" };
    return names;
}

namespace
{
// Small fixed generator: the same noise on every machine and standard library.
struct Noise
{
    std::uint32_t state;
    float next()
    {
        // Each step wraps the 32-bit state; the top 24 bits divided by 8388608, minus one, give a
        // value in [-1, 1), and the largest state gives about 0.99999988.
        state = state * 1664525u + 1013904223u;
        return static_cast<float> (state >> 8) / 8388608.0f - 1.0f;
    }
};
} // namespace

std::vector<float> makeSignal (const std::string& kind, double rate, int length, int channel)
{
    constexpr double twoPi = 6.283185307179586;
    std::vector<float> s (static_cast<size_t> (length), 0.0f);
    const auto n = static_cast<size_t> (length);

    if (kind == "tone")
    {
        // A voiced tone with a slow swell, so detectors and envelopes move.
        const double hz = channel == 0 ? 220.0 : 331.0;
        for (size_t i = 0; i < n; ++i)
        {
            const double t = static_cast<double> (i) / rate;
            // The swell rises and falls 1.5 times a second, between 0.15 and 0.6.
            const double swell = 0.15 + 0.45 * (0.5 - 0.5 * std::cos (twoPi * 1.5 * t));
            s[i] = static_cast<float> (swell * (std::sin (twoPi * hz * t) + 0.3 * std::sin (twoPi * 3.0 * hz * t)));
        }
    }
    else if (kind == "sweep")
    {
        // Logarithmic sweep 40 Hz .. 18 kHz at -6 dBFS.
        const double f0 = 40.0, f1 = std::min (18000.0, 0.45 * rate), seconds = static_cast<double> (length) / rate;
        const double k = std::log (f1 / f0);
        for (size_t i = 0; i < n; ++i)
        {
            const double t = static_cast<double> (i) / rate;
            // This is the phase of a frequency f0·e^(k·t/seconds), which starts at f0 and reaches
            // f1 at the end of the render.
            const double phase = twoPi * f0 * seconds / k * (std::exp (t / seconds * k) - 1.0);
            s[i] = static_cast<float> (0.5 * std::sin (channel == 0 ? phase : phase + 0.7));
        }
    }
    else if (kind == "noise")
    {
        Noise noise { 12345u + 777u * static_cast<std::uint32_t> (channel) };
        for (size_t i = 0; i < n; ++i)
            s[i] = 0.4f * noise.next();
        // Silence for the last third: tails and releases.
        for (size_t i = 2 * n / 3; i < n; ++i)
            s[i] = 0.0f;
    }
    else if (kind == "impulse")
    {
        // Index 1234 needs a render longer than 1234 samples; at 44100 Hz a 0.6 s render has
        // 26460.
        s[channel == 0 ? 100 : 1234] = 1.0f;
        s[n / 2] = -0.5f;
    }
    else if (kind == "hot")
    {
        Noise noise { 999u + 31u * static_cast<std::uint32_t> (channel) };
        for (size_t i = 0; i < n; ++i)
            s[i] = 3.0f * noise.next();
        const float specials[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                   -std::numeric_limits<float>::infinity(), 100.0f, -1.0e30f, 40.0f };
        // Special value k first lands at sample 500 + 97·k, then every 4099 samples after that.
        for (size_t k = 0; k < 6; ++k)
            for (size_t i = 500 + k * 97; i < n; i += 4099)
                s[i] = specials[k];
    }
    return s;
}

int blockSize (int blockIndex)
{
    // One cycle of eight blocks covers 1923 samples, and no block exceeds largestBlock.
    static constexpr int sizes[] = { 512, 480, 1, 127, 512, 33, 256, 2 };
    return sizes[blockIndex % 8];
}

std::string renderName (const std::string& group, const std::string& setting, const std::string& signal,
                        int channels, double rate)
{
    // The rate is truncated to whole hertz, for example 44100.
    return group + "/" + setting + "/" + signal + "/" + (channels == 1 ? "mono" : "stereo") + "/"
         + std::to_string (static_cast<int> (rate));
}

} // namespace renderhash
