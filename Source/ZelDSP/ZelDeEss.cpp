#include "ZelDSP/ZelDeEss.h"

#include "ZelDSP/UnitMath.h"

#include <algorithm>
#include <cmath>

namespace zel
{
namespace
{
using dsp::Landing;
using dsp::bound;
using dsp::flush;
using dsp::pole;
using dsp::sanitise;
using dsp::twoPi;

constexpr float dbToNeper = 0.11512925464970229f;  // ln(10) / 20
constexpr DeEssParameters defaults {};

// Second-order Butterworth (Q = 1/sqrt 2) low- or high-pass, bilinear form.
struct Biquad
{
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;

    static Biquad make (double frequencyHz, double sampleRate, bool highPass) noexcept
    {
        const float w = static_cast<float> (twoPi * frequencyHz / sampleRate);
        const float c = std::cos (w);
        const float a = 0.70710677f * std::sin (w);
        const float n = 1.0f / (1.0f + a);
        Biquad q;
        if (highPass)
        {
            q.b0 = q.b2 = 0.5f * (1.0f + c) * n;
            q.b1 = -(1.0f + c) * n;
        }
        else
        {
            q.b0 = q.b2 = 0.5f * (1.0f - c) * n;
            q.b1 = (1.0f - c) * n;
        }
        q.a1 = -2.0f * c * n;
        q.a2 = (1.0f - a) * n;
        return q;
    }

    void store (float* to) const noexcept
    {
        to[0] = b0; to[1] = b1; to[2] = b2; to[3] = a1; to[4] = a2;
    }
};

// One sample through transposed direct form II.
template <typename FilterState>
float tick (const float* k, FilterState& f, float x) noexcept
{
    const float y = k[0] * x + f.z1;
    f.z1 = flush (k[1] * x - k[3] * y + f.z2);
    f.z2 = flush (k[2] * x - k[4] * y);
    return y;
}
} // namespace

ZelDeEss::ZelDeEss() noexcept
{
    prepare (48000.0, 0);
}

void ZelDeEss::prepare (double sampleRate, int) noexcept
{
    sr_ = rateRule.apply (sampleRate);
    smoothing_ = dsp::glideCoefficient (5.0, sr_, true);
    reset();
    const DeEssParameters stored = target_;
    setParameters (stored);  // re-limits the frequency to the new rate
}

void ZelDeEss::reset() noexcept
{
    for (auto& s : state_)
        s = State {};
    reduction_ = 0.0f;
    gr_ = 0.0f;
    gain_ = 1.0f;
    first_ = true;
    current_ = target_;
    filterFrequency_ = -1.0f;
}

void ZelDeEss::setParameters (const DeEssParameters& parameters) noexcept
{
    DeEssParameters p = parameters;
    p.frequencyHz = bound (p.frequencyHz, 500.0f, static_cast<float> (0.4 * sr_), defaults.frequencyHz);
    p.thresholdDb = bound (p.thresholdDb, -80.0f, 0.0f, defaults.thresholdDb);
    p.rangeDb = bound (p.rangeDb, 0.0f, 36.0f, defaults.rangeDb);
    p.mode = p.mode > 0 ? 1 : 0;
    p.filter = p.filter > 0 ? 1 : 0;
    p.ratio = bound (p.ratio, 1.0f, 30.0f, defaults.ratio);
    p.attackMs = bound (p.attackMs, 0.01f, 100.0f, defaults.attackMs);
    p.releaseMs = bound (p.releaseMs, 1.0f, 1000.0f, defaults.releaseMs);
    target_ = p;

    attack_ = pole (target_.attackMs, sr_);
    release_ = pole (target_.releaseMs, sr_);

    if (first_)
        current_ = target_;
}

void ZelDeEss::rebuildFilters() noexcept
{
    const double f = filterFrequency_;
    Biquad::make (f, sr_, false).store (filterCoefficients_[0]);
    Biquad::make (f, sr_, true).store (filterCoefficients_[1]);
    Biquad::make (std::min (1.5 * f, 0.45 * sr_), sr_, false).store (filterCoefficients_[2]);
}

void ZelDeEss::process (float* const* channels, int numChannels, int numSamples) noexcept
{
    if (channels == nullptr || numSamples < 1)
        return;

    const int count = std::clamp (numChannels, 0, maxChannels);

    if (! target_.enabled)
    {
        dsp::sanitiseChannels (channels, count, numSamples, sampleLimit);
        reduction_ = 0.0f;
        return;
    }

    first_ = false;

    // Settings that switch rather than glide.
    current_.enabled = target_.enabled;
    current_.mode = target_.mode;
    current_.filter = target_.filter;
    current_.listen = target_.listen;
    current_.attackMs = target_.attackMs;
    current_.releaseMs = target_.releaseMs;

    const bool wide = current_.mode == 1;
    const bool bandSidechain = current_.filter == 1;
    const bool listen = current_.listen;

    float input[maxChannels] {};
    float low[maxChannels] {};
    float sidechain[maxChannels] {};
    float maxReduction = 0.0f;
    // The threshold glides from its current value toward its target, never past.
    const float quiet = dsp::levelSurelyBelow (std::min (current_.thresholdDb, target_.thresholdDb));

    for (int i = 0; i < numSamples; ++i)
    {
        dsp::glide<Landing::stuck> (current_.frequencyHz, target_.frequencyHz, smoothing_);
        if (current_.frequencyHz != filterFrequency_)
        {
            filterFrequency_ = current_.frequencyHz;
            rebuildFilters();
        }

        dsp::glide<Landing::never> (current_.thresholdDb, target_.thresholdDb, smoothing_);
        dsp::glide<Landing::never> (current_.rangeDb, target_.rangeDb, smoothing_);
        dsp::glide<Landing::never> (current_.ratio, target_.ratio, smoothing_);

        float envelope = 0.0f;
        for (int ch = 0; ch < count; ++ch)
        {
            const float* x = channels[ch];
            if (x == nullptr)
                continue;

            State& s = state_[ch];
            input[ch] = sanitise (x[i], sampleLimit);
            low[ch] = tick (filterCoefficients_[0], s.low, input[ch]);
            const float side = tick (filterCoefficients_[1], s.high, input[ch]);
            const float band = tick (filterCoefficients_[2], s.band, side);
            sidechain[ch] = bandSidechain ? band : side;

            const float level = std::fabs (sidechain[ch]);
            const float pole = level > s.envelope ? attack_ : release_;
            s.envelope = flush (level + (s.envelope - level) * pole);
            envelope = std::max (envelope, s.envelope);
        }

        const float over = envelope < quiet ? 0.0f
                                            : std::max (0.0f, 20.0f * std::log10 (std::max (1.0e-9f, envelope)) - current_.thresholdDb);
        const float wanted = (1.0f - 1.0f / current_.ratio) * over;
        const float g = flush (std::min (wanted, current_.rangeDb));
        if (g != gr_)
            gain_ = std::exp (-g * dbToNeper);
        gr_ = g;
        const float gain = gain_;

        for (int ch = 0; ch < count; ++ch)
        {
            float* x = channels[ch];
            if (x == nullptr)
                continue;

            float out;
            if (listen)
                out = sidechain[ch];
            else if (wide)
                out = input[ch] * gain;
            else
                out = low[ch] + (input[ch] - low[ch]) * gain;
            x[i] = sanitise (out, sampleLimit);
        }

        maxReduction = std::max (maxReduction, g);
    }

    reduction_ = maxReduction;
}

} // namespace zel
