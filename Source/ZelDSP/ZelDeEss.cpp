#include "ZelDSP/ZelDeEss.h"

#include "ZelDSP/ChannelLanes.h"
#include "ZelDSP/LogExp.h"
#include "ZelDSP/UnitMath.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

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
using dsp::lanes::Lanes;
using dsp::lanes::flush;
using dsp::lanes::magnitude;

constexpr DeEssParameters defaults {};

// Second-order Butterworth (Q = 1/sqrt 2) low- or high-pass, bilinear form.
struct Biquad
{
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;

    // The angle of `frequencyHz` at `sampleRate`, radians per sample.
    static float angleOf (double frequencyHz, double sampleRate) noexcept
    {
        return static_cast<float> (twoPi * frequencyHz / sampleRate);
    }

    // The filter from its angle's cosine `c` and `a` = sin / (2 Q).
    static Biquad make (float c, float a, bool highPass) noexcept
    {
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
};

constexpr float sinToA = 0.70710677f;  // 1 / (2 Q)

// The band's low-pass sits at 1.5 times the frequency, below 0.45 x the rate.
double bandEdgeOf (double frequencyHz, double rate) noexcept { return std::min (1.5 * frequencyHz, 0.45 * rate); }

// The arithmetic of one sample, written once for a float (one channel) and for
// lanes (a channel pair, lanes 0 and 1).

inline float magnitude (float x) noexcept { return std::fabs (x); }

// A value holding channel a's float (a float), or a's and b's (lanes).
template <typename Value>
Value join (float a, float b) noexcept;
template <>
inline float join<float> (float a, float) noexcept { return a; }
template <>
inline Lanes join<Lanes> (float a, float b) noexcept { return dsp::lanes::pair (a, b); }

inline float laneOf (float x, int) noexcept { return x; }
inline float laneOf (Lanes x, int lane) noexcept { return x[lane]; }

template <typename Value>
struct FilterState
{
    Value z1 {}, z2 {};
};

// One sample through transposed direct form II.
template <typename Value>
Value tick (const Biquad& q, FilterState<Value>& f, Value x) noexcept
{
    const Value y = q.b0 * x + f.z1;
    f.z1 = flush (q.b1 * x - q.a1 * y + f.z2);
    f.z2 = flush (q.b2 * x - q.a2 * y);
    return y;
}

// One step of the envelope toward the sidechain's magnitude `level`.
template <typename Value>
Value envelopeStep (Value envelope, Value level, Value attack, Value release) noexcept
{
    const Value pole = level > envelope ? attack : release;
    return flush (level + (envelope - level) * pole);
}

// A floored level in dB; less the threshold, its excess. (The floor in a loop of
// its own: inside the logarithm's loop it keeps the compiler from vectorising it.)
float flooredLevel (float level) noexcept { return std::max (1.0e-9f, level); }
float levelDb (float floored) noexcept { return 20.0f * dsp::log10Of (floored); }

// The level of an envelope known to lie under the threshold without its logarithm.
constexpr float quietDb = -std::numeric_limits<float>::infinity();

// The reduction for an envelope at `levelDb`, dB: the excess over the threshold
// by the slope of the ratio, at most the range.
float reductionOf (float levelDb, float thresholdDb, float slope, float rangeDb) noexcept
{
    const float over = std::max (0.0f, levelDb - thresholdDb);
    return flush (std::min (slope * over, rangeDb));
}

float slopeOf (float ratio) noexcept { return 1.0f - 1.0f / ratio; }

// The cosines of `angle` and their a's (sin / (2 Q)); a sine and cosine taken
// afresh only where the angle moved.
void cosinesAndAs (const float* angle, float* cosine, float* a, int length) noexcept
{
    for (int i = 0; i < length; ++i)
    {
        if (i > 0 && angle[i] == angle[i - 1] && dsp::settledShortcuts())
        {
            cosine[i] = cosine[i - 1];
            a[i] = a[i - 1];
            continue;
        }
        cosine[i] = std::cos (angle[i]);
        a[i] = sinToA * std::sin (angle[i]);
    }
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

inline ZelDeEss::Glides ZelDeEss::Glides::next (const Glides& target, float k) const noexcept
{
    return { dsp::glideStep<Landing::never> (thresholdDb, target.thresholdDb, k),
             dsp::glideStep<Landing::never> (rangeDb, target.rangeDb, k),
             dsp::glideStep<Landing::never> (ratio, target.ratio, k) };
}

// Before a pass: the glides left for the filters' loop to step or, when they
// hold still, written out as they stand (once a block: later passes find them
// written).
void ZelDeEss::prepareGlides (Pass& pass) noexcept
{
    pass.stepGlides = ! dsp::settledShortcuts()
                   || dsp::isGliding<Landing::never> (current_.thresholdDb, target_.thresholdDb, smoothing_)
                   || dsp::isGliding<Landing::never> (current_.rangeDb, target_.rangeDb, smoothing_)
                   || dsp::isGliding<Landing::never> (current_.ratio, target_.ratio, smoothing_);
    if (pass.stepGlides || pass.settingsWritten)
    {
        pass.settingsWritten = ! pass.stepGlides;
        return;
    }
    std::fill (pass.thresholdDb, pass.thresholdDb + passLength, current_.thresholdDb);
    std::fill (pass.rangeDb, pass.rangeDb + passLength, current_.rangeDb);
    std::fill (pass.ratio, pass.ratio + passLength, current_.ratio);
    std::fill (pass.slope, pass.slope + passLength, slopeOf (current_.ratio));
    pass.settingsWritten = true;
}

// One glide step, written out as sample i's settings.
inline void ZelDeEss::stepGlides (Pass& pass, int i, Glides& glides) const noexcept
{
    glides = glides.next ({ target_.thresholdDb, target_.rangeDb, target_.ratio }, smoothing_);
    pass.thresholdDb[i] = glides.thresholdDb;
    pass.rangeDb[i] = glides.rangeDb;
    pass.ratio[i] = glides.ratio;
    pass.slope[i] = slopeOf (glides.ratio);
}

void ZelDeEss::finishGlides (const Pass& pass, int length) noexcept
{
    if (! pass.stepGlides)
        return;
    current_.thresholdDb = pass.thresholdDb[length - 1];
    current_.rangeDb = pass.rangeDb[length - 1];
    current_.ratio = pass.ratio[length - 1];
}

// The frequency's glide over the pass and the filters' coefficients at each of
// its samples: one set while it holds still, else a set per sample (the sines
// and cosines one by one, the rest several samples at once).
void ZelDeEss::prepareFilters (Pass& pass, int length) noexcept
{
    auto& k = pass.coefficients;
    const bool holds = dsp::settledShortcuts() && current_.frequencyHz == filterFrequency_
                    && ! dsp::isGliding<Landing::stuck> (current_.frequencyHz, target_.frequencyHz, smoothing_);
    if (holds)
    {
        if (pass.setStep != 0)
            for (int j = 0; j < setSize; ++j)
                k[j][0] = filterCoefficients_[j / 5][j % 5];
        pass.setStep = 0;
        return;
    }

    float frequency[passLength], angle[passLength], bandAngle[passLength];
    dsp::glideRun<Landing::stuck> (current_.frequencyHz, target_.frequencyHz, smoothing_, frequency, length);
    for (int i = 0; i < length; ++i)
    {
        angle[i] = Biquad::angleOf (frequency[i], sr_);
        bandAngle[i] = Biquad::angleOf (bandEdgeOf (frequency[i], sr_), sr_);
    }

    float cosine[passLength], a[passLength], bandCosine[passLength], bandA[passLength];
    cosinesAndAs (angle, cosine, a, length);
    cosinesAndAs (bandAngle, bandCosine, bandA, length);
    for (int i = 0; i < length; ++i)
    {
        const Biquad filters[3] = { Biquad::make (cosine[i], a[i], false), Biquad::make (cosine[i], a[i], true),
                                    Biquad::make (bandCosine[i], bandA[i], false) };
        for (int f = 0; f < 3; ++f)
        {
            k[5 * f][i] = filters[f].b0;
            k[5 * f + 1][i] = filters[f].b1;
            k[5 * f + 2][i] = filters[f].b2;
            k[5 * f + 3][i] = filters[f].a1;
            k[5 * f + 4][i] = filters[f].a2;
        }
    }

    filterFrequency_ = frequency[length - 1];
    for (int j = 0; j < setSize; ++j)
        filterCoefficients_[j / 5][j % 5] = k[j][length - 1];
    pass.setStep = 1;
}

// The three filters and the envelope of one channel (`Value` float) or of a
// pair (`Value` lanes) over a pass; `stepping`: the glides step beside them.
template <typename Value>
void ZelDeEss::filterChannels (Pass& pass, const int* which, int length, bool stepping) noexcept
{
    constexpr int count = std::is_same_v<Value, float> ? 1 : 2;
    const int a = which[0], b = which[count - 1];
    State& sa = state_[a];
    State& sb = state_[b];
    FilterState<Value> low { join<Value> (sa.low.z1, sb.low.z1), join<Value> (sa.low.z2, sb.low.z2) };
    FilterState<Value> high { join<Value> (sa.high.z1, sb.high.z1), join<Value> (sa.high.z2, sb.high.z2) };
    FilterState<Value> band { join<Value> (sa.band.z1, sb.band.z1), join<Value> (sa.band.z2, sb.band.z2) };
    Value envelope = join<Value> (sa.envelope, sb.envelope);

    // (Local copies: the compiler cannot tell the pass's stores from the unit's members.)
    const Value attack = join<Value> (attack_, attack_), release = join<Value> (release_, release_);
    const bool bandSidechain = current_.filter == 1;
    const auto& k = pass.coefficients;
    const int step = pass.setStep;
    Glides glides { current_.thresholdDb, current_.rangeDb, current_.ratio };

    for (int i = 0; i < length; ++i)
    {
        const int at = i * step;
        const Biquad lowPass { k[0][at], k[1][at], k[2][at], k[3][at], k[4][at] };
        const Biquad highPass { k[5][at], k[6][at], k[7][at], k[8][at], k[9][at] };
        const Biquad bandPass { k[10][at], k[11][at], k[12][at], k[13][at], k[14][at] };
        const Value in = join<Value> (pass.input[a][i], pass.input[b][i]);
        const Value lowOut = tick (lowPass, low, in);
        const Value side = tick (highPass, high, in);
        const Value bandOut = tick (bandPass, band, side);
        const Value sidechain = bandSidechain ? bandOut : side;
        envelope = envelopeStep (envelope, magnitude (sidechain), attack, release);

        for (int lane = 0; lane < count; ++lane)
        {
            const int ch = which[lane];
            pass.low[ch][i] = laneOf (lowOut, lane);
            pass.sidechain[ch][i] = laneOf (sidechain, lane);
            pass.envelope[ch][i] = laneOf (envelope, lane);
        }
        if (stepping)
            stepGlides (pass, i, glides);
    }

    for (int lane = 0; lane < count; ++lane)
    {
        State& s = state_[which[lane]];
        s.low = { laneOf (low.z1, lane), laneOf (low.z2, lane) };
        s.high = { laneOf (high.z1, lane), laneOf (high.z2, lane) };
        s.band = { laneOf (band.z1, lane), laneOf (band.z2, lane) };
        s.envelope = laneOf (envelope, lane);
    }
}

float ZelDeEss::reduce (float* const* channels, Pass& pass, int start, int length, float quiet) noexcept
{
    // The loudest envelope's level; a pass all under `quiet` needs no logarithm.
    float level[passLength];
    std::fill (level, level + length, 0.0f);
    for (int n = 0; n < pass.numActive; ++n)
        for (int i = 0; i < length; ++i)
            level[i] = std::max (level[i], pass.envelope[pass.active[n]][i]);

    int loud = 0;
    for (int i = 0; i < length; ++i)
        loud |= static_cast<int> (level[i] >= quiet);
    if (loud == 0)
        std::fill (level, level + length, quietDb);
    else
    {
        for (int i = 0; i < length; ++i)
            level[i] = flooredLevel (level[i]);
        for (int i = 0; i < length; ++i)
            level[i] = levelDb (level[i]);
    }

    float g[passLength];
    for (int i = 0; i < length; ++i)
        g[i] = reductionOf (level[i], pass.thresholdDb[i], pass.slope[i], pass.rangeDb[i]);

    // (Reductions are >= +0, whose bit patterns order as the values do: an
    // integer maximum vectorises where a float one may not.)
    int moved = 0;
    std::uint32_t largest = 0;
    for (int i = 0; i < length; ++i)
    {
        moved |= static_cast<int> (g[i] != gr_);
        largest = std::max (largest, __builtin_bit_cast (std::uint32_t, g[i]));
    }

    // The gains; a reduction that held still keeps its gain. (A pass is never
    // empty; saying so tells the compiler that its last gain is written.)
    float gain[passLength];
    if ((moved != 0 || ! dsp::settledShortcuts()) && length > 0)
    {
        for (int i = 0; i < length; ++i)
            gain[i] = dsp::expOf (-g[i] * dsp::dbToNeper);
        gain_ = gain[length - 1];
        gr_ = g[length - 1];
    }
    else
        std::fill (gain, gain + length, gain_);

    const bool wide = current_.mode == 1;
    const bool listen = current_.listen;
    for (int n = 0; n < pass.numActive; ++n)
    {
        const int ch = pass.active[n];
        float* x = channels[ch] + start;
        const float* in = pass.input[ch];
        const float* low = pass.low[ch];
        const float* side = pass.sidechain[ch];
        if (listen)
            for (int i = 0; i < length; ++i)
                x[i] = sanitise (side[i], sampleLimit);
        else if (wide)
            for (int i = 0; i < length; ++i)
                x[i] = sanitise (in[i] * gain[i], sampleLimit);
        else  // only what lies above the low-pass is turned down
            for (int i = 0; i < length; ++i)
                x[i] = sanitise (low[i] + (in[i] - low[i]) * gain[i], sampleLimit);
    }

    return __builtin_bit_cast (float, largest);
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

    Pass pass;
    for (int ch = 0; ch < count; ++ch)
        if (channels[ch] != nullptr)
            pass.active[pass.numActive++] = ch;

    // Envelopes under `quiet` are below every threshold of this block (it glides
    // from its current value toward its target, never past). (Taken once a
    // block: it costs a double-precision power.)
    const float quiet = dsp::settledShortcuts() ? dsp::levelSurelyBelow (std::min (current_.thresholdDb, target_.thresholdDb)) : 0.0f;

    float maxReduction = 0.0f;
    for (int start = 0; start < numSamples; start += passLength)
    {
        const int length = std::min (passLength, numSamples - start);
        prepareGlides (pass);
        prepareFilters (pass, length);

        for (int n = 0; n < pass.numActive; ++n)
        {
            const int ch = pass.active[n];
            const float* x = channels[ch] + start;
            for (int i = 0; i < length; ++i)
                pass.input[ch][i] = sanitise (x[i], sampleLimit);
        }
        // The filters (which step the glides); without channels, the glides alone.
        for (int n = 0; n < pass.numActive; n += 2)
        {
            const bool stepping = pass.stepGlides && n == 0;
            if (pass.numActive - n >= 2)
                filterChannels<Lanes> (pass, pass.active + n, length, stepping);
            else
                filterChannels<float> (pass, pass.active + n, length, stepping);
        }
        if (pass.numActive == 0 && pass.stepGlides)
        {
            Glides glides { current_.thresholdDb, current_.rangeDb, current_.ratio };
            for (int i = 0; i < length; ++i)
                stepGlides (pass, i, glides);
        }
        finishGlides (pass, length);

        maxReduction = std::max (maxReduction, reduce (channels, pass, start, length, quiet));
    }
    reduction_ = maxReduction;
}

} // namespace zel
