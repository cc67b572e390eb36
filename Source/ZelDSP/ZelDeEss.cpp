#include "ZelDSP/ZelDeEss.h"

#include "ZelDSP/ChannelLanes.h"
#include "ZelDSP/LogExp.h"
#include "ZelDSP/UnitMath.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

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

constexpr DeEssParameters defaults {};

// Whether a glide step would still move `value`: once it does not, it never
// will for the same target and coefficient.
bool glides (float value, float target, float k) noexcept
{
    return dsp::glideStep<Landing::never> (value, target, k) != value;
}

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

using dsp::lanes::Lanes;
using dsp::lanes::flush;
using dsp::lanes::magnitude;

struct LaneFilter
{
    Lanes z1 {}, z2 {};
};

// One sample through transposed direct form II (a float or a channel pair).
template <typename Value, typename FilterState>
Value tick (const float* k, FilterState& f, Value x) noexcept
{
    const Value y = k[0] * x + f.z1;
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

float ZelDeEss::processPerSample (float* const* channels, int count, int numSamples) noexcept
{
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
                                            : std::max (0.0f, 20.0f * dsp::log10Of (std::max (1.0e-9f, envelope)) - current_.thresholdDb);
        const float wanted = (1.0f - 1.0f / current_.ratio) * over;
        const float g = flush (std::min (wanted, current_.rangeDb));
        if (g != gr_)
            gain_ = dsp::expOf (-g * dsp::dbToNeper);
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

    return maxReduction;
}

bool ZelDeEss::glidesFrequency() const noexcept
{
    return dsp::glideStep<Landing::stuck> (current_.frequencyHz, target_.frequencyHz, smoothing_) != current_.frequencyHz;
}

// The settled path: the same arithmetic as processPerSample in the same order
// for every sample, regrouped into passes over `length` samples. The filters
// and envelopes (recurrences) run with up to two channels side by side and
// their state in registers; the loudest envelope's logarithm, the reduction
// and its gain (the units' own log10 and exp: the same floats one at a time or several at once)
// and the output run several samples at once.
float ZelDeEss::processSettled (float* const* channels, int count, int start, int length, float quiet) noexcept
{
    Pass pass;
    for (int ch = 0; ch < count; ++ch)
        if (channels[ch] != nullptr)
            pass.active[pass.numActive++] = ch;

    for (int n = 0; n < pass.numActive; ++n)
    {
        const float* x = channels[pass.active[n]] + start;
        float* in = pass.input[pass.active[n]];
        for (int i = 0; i < length; ++i)
            in[i] = sanitise (x[i], sampleLimit);
    }
    for (int n = 0; n < pass.numActive; n += 2)
    {
        if (pass.numActive - n >= 2)
            filterPair (pass, pass.active + n, length);
        else
            filterChannel (pass, pass.active[n], length);
    }

    float envelope[passLength];
    std::fill (envelope, envelope + length, 0.0f);
    for (int n = 0; n < pass.numActive; ++n)
        for (int i = 0; i < length; ++i)
            envelope[i] = std::max (envelope[i], pass.envelope[pass.active[n]][i]);

    // The threshold is settled: a quiet envelope is below it for sure.
    const float threshold = current_.thresholdDb;
    const float slope = 1.0f - 1.0f / current_.ratio;
    const float range = current_.rangeDb;
    // (The floor in a pass of its own: inside the logarithm's loop it keeps the
    // compiler from vectorising it.)
    float g[passLength];
    for (int i = 0; i < length; ++i)
        g[i] = std::max (1.0e-9f, envelope[i]);
    for (int i = 0; i < length; ++i)
        g[i] = 20.0f * dsp::log10Of (g[i]) - threshold;
    for (int i = 0; i < length; ++i)
    {
        const float over = envelope[i] < quiet ? 0.0f : std::max (0.0f, g[i]);
        g[i] = flush (std::min (slope * over, range));
    }

    // (Reductions are >= +0, whose bit patterns order as the values do: an
    // integer maximum vectorises where a float one may not.)
    int moved = 0;
    std::uint32_t largest = 0;
    for (int i = 0; i < length; ++i)
    {
        moved |= static_cast<int> (g[i] != gr_);
        largest = std::max (largest, __builtin_bit_cast (std::uint32_t, g[i]));
    }

    // The gains, where the reduction moved (one that held still keeps its gain).
    float gain[passLength];
    if (moved != 0)
    {
        for (int i = 0; i < length; ++i)
            gain[i] = dsp::expOf (-g[i] * dsp::dbToNeper);
        gain_ = gain[length - 1];
        gr_ = g[length - 1];
    }
    else
        std::fill (gain, gain + length, gain_);

    const bool wide = current_.mode == 1;
    const bool bandSidechain = current_.filter == 1;
    const bool listen = current_.listen;
    for (int n = 0; n < pass.numActive; ++n)
    {
        const int ch = pass.active[n];
        float* x = channels[ch] + start;
        const float* in = pass.input[ch];
        const float* low = pass.low[ch];
        const float* side = bandSidechain ? pass.band[ch] : pass.high[ch];
        if (listen)
            for (int i = 0; i < length; ++i)
                x[i] = sanitise (side[i], sampleLimit);
        else if (wide)
            for (int i = 0; i < length; ++i)
                x[i] = sanitise (in[i] * gain[i], sampleLimit);
        else
            for (int i = 0; i < length; ++i)
                x[i] = sanitise (low[i] + (in[i] - low[i]) * gain[i], sampleLimit);
    }

    return __builtin_bit_cast (float, largest);
}

// The three filters and the envelope of one channel over a pass.
void ZelDeEss::filterChannel (Pass& pass, int ch, int length) noexcept
{
    // Local copies: the compiler cannot tell the pass's stores from the unit's
    // coefficients, and would reload them at every sample.
    float k[3][5];
    std::copy (&filterCoefficients_[0][0], &filterCoefficients_[0][0] + 15, &k[0][0]);
    const float attack = attack_, release = release_;
    const bool bandSidechain = current_.filter == 1;
    State s = state_[ch];

    for (int i = 0; i < length; ++i)
    {
        const float in = pass.input[ch][i];
        const float low = tick (k[0], s.low, in);
        const float side = tick (k[1], s.high, in);
        const float band = tick (k[2], s.band, side);

        const float level = std::fabs (bandSidechain ? band : side);
        const float pole = level > s.envelope ? attack : release;
        s.envelope = flush (level + (s.envelope - level) * pole);

        pass.low[ch][i] = low;
        pass.high[ch][i] = side;
        pass.band[ch][i] = band;
        pass.envelope[ch][i] = s.envelope;
    }

    state_[ch] = s;
}

// filterChannel for two channels at once, one in each of two lanes.
void ZelDeEss::filterPair (Pass& pass, const int* which, int length) noexcept
{
    float k[3][5];
    std::copy (&filterCoefficients_[0][0], &filterCoefficients_[0][0] + 15, &k[0][0]);
    const Lanes attack = dsp::lanes::broadcast (attack_), release = dsp::lanes::broadcast (release_);
    const bool bandSidechain = current_.filter == 1;

    State& a = state_[which[0]];
    State& b = state_[which[1]];
    LaneFilter low { { a.low.z1, b.low.z1 }, { a.low.z2, b.low.z2 } };
    LaneFilter high { { a.high.z1, b.high.z1 }, { a.high.z2, b.high.z2 } };
    LaneFilter bandFilter { { a.band.z1, b.band.z1 }, { a.band.z2, b.band.z2 } };
    Lanes envelope { a.envelope, b.envelope };

    const float* inA = pass.input[which[0]];
    const float* inB = pass.input[which[1]];
    for (int i = 0; i < length; ++i)
    {
        const Lanes in = dsp::lanes::pair (inA[i], inB[i]);
        const Lanes lowOut = tick (k[0], low, in);
        const Lanes side = tick (k[1], high, in);
        const Lanes band = tick (k[2], bandFilter, side);

        const Lanes level = magnitude (bandSidechain ? band : side);
        const Lanes pole = level > envelope ? attack : release;
        envelope = flush (level + (envelope - level) * pole);

        for (int lane = 0; lane < 2; ++lane)
        {
            const int ch = which[lane];
            pass.low[ch][i] = lowOut[lane];
            pass.high[ch][i] = side[lane];
            pass.band[ch][i] = band[lane];
            pass.envelope[ch][i] = envelope[lane];
        }
    }

    a.low = { low.z1[0], low.z2[0] };
    b.low = { low.z1[1], low.z2[1] };
    a.high = { high.z1[0], high.z2[0] };
    b.high = { high.z1[1], high.z2[1] };
    a.band = { bandFilter.z1[0], bandFilter.z2[0] };
    b.band = { bandFilter.z1[1], bandFilter.z2[1] };
    a.envelope = envelope[0];
    b.envelope = envelope[1];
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

    // With every glide settled, the block is taken in passes (see processSettled).
    const bool settled = dsp::settledShortcuts() && ! glidesFrequency() && ! glides (current_.thresholdDb, target_.thresholdDb, smoothing_)
                      && ! glides (current_.rangeDb, target_.rangeDb, smoothing_)
                      && ! glides (current_.ratio, target_.ratio, smoothing_);
    if (! settled)
    {
        reduction_ = processPerSample (channels, count, numSamples);
        return;
    }

    if (current_.frequencyHz != filterFrequency_)
    {
        filterFrequency_ = current_.frequencyHz;
        rebuildFilters();
    }

    float maxReduction = 0.0f;
    // (Taken once a block: it costs a double-precision power.)
    const float quiet = dsp::levelSurelyBelow (std::min (current_.thresholdDb, target_.thresholdDb));
    for (int start = 0; start < numSamples; start += passLength)
        maxReduction = std::max (maxReduction, processSettled (channels, count, start, std::min (passLength, numSamples - start), quiet));
    reduction_ = maxReduction;
}

} // namespace zel
