#include "ZelDSP/ZelComp.h"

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

constexpr float maximumReductionDb = 72.0f;
constexpr float flushLevel = 1.0e-20f;  // dsp::flush's

float decibelsToGain (float db) noexcept
{
    return dsp::expOf (db * dsp::dbToNeper);
}

// Width of the knee in dB: 0 hard, 1 medium, 2 soft.
float kneeWidth (int knee) noexcept { return knee == 0 ? 0.0f : (knee == 1 ? 6.0f : 12.0f); }

// Effective overshoot through the knee: hard, or a quadratic blend over W dB.
float kneeOvershoot (float over, int knee) noexcept
{
    if (knee == 0)
        return std::max (0.0f, over);

    const float width = kneeWidth (knee);
    const float half = 0.5f * width;
    if (over <= -half)
        return 0.0f;
    if (over >= half)
        return over;
    const float t = over + half;
    return t * t / (2.0f * width);
}

constexpr CompParameters defaults {};

// Whether a glide step would still move `value`: once it does not, it never
// will for the same target and coefficient.
bool glides (float value, float target, float k) noexcept
{
    return dsp::glideStep<Landing::never> (value, target, k) != value;
}

// One step of a channel's detector filters (kept running whatever the
// emphasis, so that switching it continues from the true state); the detector.
float detectorStep (float& low, float& thrustLow, float in, int thrust, float lowK, float highK) noexcept
{
    low = flush (low + (in - low) * lowK);
    thrustLow = flush (thrustLow + (in - thrustLow) * highK);
    if (thrust == 1)
        return 0.65f * in + 0.35f * (in - low);
    if (thrust == 2)
        return 0.35f * in + 0.65f * (in - low) + 0.35f * (in - thrustLow);
    return in;
}
} // namespace

ZelComp::ZelComp() noexcept
{
    prepare (48000.0, 0);
}

void ZelComp::prepare (double sampleRate, int) noexcept
{
    sr_ = rateRule.apply (sampleRate);
    smoothing_ = dsp::glideCoefficient (5.0, sr_, true);
    lowK_ = static_cast<float> (-std::expm1 (-twoPi * 100.0 / sr_));
    highK_ = static_cast<float> (-std::expm1 (-twoPi * 1500.0 / sr_));
    reset();
    const CompParameters stored = target_;
    setParameters (stored);
}

void ZelComp::reset() noexcept
{
    for (auto& s : state_)
        s = State {};
    reduction_ = 0.0f;
    first_ = true;
    current_ = target_;
    makeupDb_ = current_.makeupDb;
    makeupGain_ = decibelsToGain (makeupDb_);
}

void ZelComp::setParameters (const CompParameters& parameters) noexcept
{
    CompParameters p = parameters;
    p.thresholdDb = bound (p.thresholdDb, -80.0f, 20.0f, defaults.thresholdDb);
    p.ratio = bound (p.ratio, 1.0f, 100.0f, defaults.ratio);
    p.attackMs = bound (p.attackMs, 0.01f, 1000.0f, defaults.attackMs);
    p.releaseMs = bound (p.releaseMs, 1.0f, 5000.0f, defaults.releaseMs);
    p.knee = std::clamp (p.knee, 0, 2);
    p.makeupDb = bound (p.makeupDb, -24.0f, 36.0f, defaults.makeupDb);
    p.mix = bound (p.mix, 0.0f, 1.0f, defaults.mix);
    p.thrust = std::clamp (p.thrust, 0, 2);
    p.link = bound (p.link, 0.0f, 1.0f, defaults.link);
    target_ = p;

    attack_ = pole (target_.attackMs, sr_);
    release_ = pole (target_.releaseMs, sr_);

    if (first_)
    {
        current_ = target_;
        if (current_.makeupDb != makeupDb_)
        {
            makeupDb_ = current_.makeupDb;
            makeupGain_ = decibelsToGain (makeupDb_);
        }
    }
}

void ZelComp::processDisabled (float* const* channels, int count, int numSamples) noexcept
{
    dsp::sanitiseChannels (channels, count, numSamples, sampleLimit);
    reduction_ = 0.0f;
}

float ZelComp::processPerSample (float* const* channels, int count, int start, int length) noexcept
{
    const bool feedback = current_.feedback;
    const int knee = current_.knee;
    const int thrust = current_.thrust;
    const float attackK = 1.0f - attack_;
    const float releaseK = 1.0f - release_;

    float input[maxChannels] {};
    float detected[maxChannels] {};
    float maxReduction = 0.0f;
    // Envelopes under `quiet` are below the knee for every threshold of this block
    // (it glides from its current value toward its target, never past): no
    // logarithm is needed to know they are not compressed.
    const float quiet = dsp::levelSurelyBelow (std::min (current_.thresholdDb, target_.thresholdDb) - 0.5f * kneeWidth (knee));
    constexpr float quietOver = -1000.0f; // far under any knee

    for (int i = start; i < start + length; ++i)
    {
        dsp::glide<Landing::never> (current_.thresholdDb, target_.thresholdDb, smoothing_);
        dsp::glide<Landing::never> (current_.ratio, target_.ratio, smoothing_);
        dsp::glide<Landing::never> (current_.makeupDb, target_.makeupDb, smoothing_);
        dsp::glide<Landing::never> (current_.mix, target_.mix, smoothing_);
        dsp::glide<Landing::never> (current_.link, target_.link, smoothing_);
        if (current_.makeupDb != makeupDb_)
        {
            makeupDb_ = current_.makeupDb;
            makeupGain_ = decibelsToGain (makeupDb_);
        }

        const float threshold = current_.thresholdDb;
        const float ratio = current_.ratio;
        const float mix = current_.mix;
        const float link = current_.link;
        // The feedback loop sees its own reduction, so its slope is steeper
        // to land on the same static curve as feed-forward.
        const float slope = feedback ? ratio - 1.0f : 1.0f - 1.0f / ratio;

        float maximum = 0.0f;
        for (int ch = 0; ch < count; ++ch)
        {
            const float* x = channels[ch];
            if (x == nullptr)
            {
                input[ch] = 0.0f;
                detected[ch] = 0.0f;
                continue;
            }

            State& s = state_[ch];
            input[ch] = sanitise (x[i], sampleLimit);
            float detector = feedback ? s.previous : input[ch];

            s.low = flush (s.low + (detector - s.low) * lowK_);
            s.thrustLow = flush (s.thrustLow + (detector - s.thrustLow) * highK_);

            if (thrust == 1)
                detector = 0.65f * detector + 0.35f * (detector - s.low);
            else if (thrust == 2)
                detector = 0.35f * detector + 0.65f * (detector - s.low) + 0.35f * (detector - s.thrustLow);

            detected[ch] = std::fabs (detector);
            maximum = std::max (maximum, detected[ch]);
        }

        // Linked channels mostly see the very same envelope: its level is then
        // taken once.
        float sharedEnvelope = -1.0f;
        float sharedOver = 0.0f;
        for (int ch = 0; ch < count; ++ch)
        {
            float* x = channels[ch];
            if (x == nullptr)
                continue;

            State& s = state_[ch];
            const float envelope = detected[ch] + (maximum - detected[ch]) * link;
            if (envelope != sharedEnvelope)
            {
                sharedEnvelope = envelope;
                sharedOver = envelope < quiet ? quietOver : 20.0f * dsp::log10Of (std::max (1.0e-9f, envelope)) - threshold;
            }
            const float over = sharedOver;
            const float wanted = slope * kneeOvershoot (over, knee);

            float k = wanted > s.gr ? attackK : releaseK;
            // Dividing by the ratio keeps the feedback loop's closed-loop
            // time constant equal to the set attack/release.
            if (feedback && over > 0.0f)
                k /= ratio;
            const float gr = flush (std::clamp (s.gr + (wanted - s.gr) * k, 0.0f, maximumReductionDb));
            if (gr != s.gr)
                s.grGain = decibelsToGain (-gr);
            s.gr = gr;

            const float compressed = input[ch] * s.grGain;
            s.previous = compressed;

            const float wet = input[ch] + (compressed * makeupGain_ - input[ch]) * mix;
            x[i] = sanitise (wet, sampleLimit);

            maxReduction = std::max (maxReduction, s.gr);
        }
    }

    return maxReduction;
}

// The settled feed-forward path: the same arithmetic as processPerSample in the
// same order for every sample, regrouped into passes over `length` samples so
// that the level logarithms and the gain exponentials (the units' own, whose
// floats do not depend on how many are taken at once) run several samples at once, and the recurrences that
// must go sample by sample (detector filters, reductions) run side by side, their
// latencies overlapping. Linked channels that see identical envelopes from
// identical states share one reduction and one exponential pass.
float ZelComp::processSettled (float* const* channels, int count, int start, int length, float quiet) noexcept
{
    const int knee = current_.knee;
    const int thrust = current_.thrust;
    const float threshold = current_.thresholdDb;
    const float slope = 1.0f - 1.0f / current_.ratio;
    const float mix = current_.mix;
    const float link = current_.link;
    constexpr float quietOver = -1000.0f;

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

    // Detectors: the input itself, or (with emphasis) the filters' output, which
    // must then run first.
    if (thrust == 0)
        for (int n = 0; n < pass.numActive; ++n)
        {
            const int ch = pass.active[n];
            for (int i = 0; i < length; ++i)
                pass.level[ch][i] = std::fabs (pass.input[ch][i]);
        }
    else
        runRecurrences (pass, true, 0, length);

    float maximum[passLength];
    std::fill (maximum, maximum + length, 0.0f);
    for (int n = 0; n < pass.numActive; ++n)
        for (int i = 0; i < length; ++i)
            maximum[i] = std::max (maximum[i], pass.level[pass.active[n]][i]);

    for (int n = 0; n < pass.numActive; ++n)
    {
        float* v = pass.level[pass.active[n]];
        for (int i = 0; i < length; ++i)
            v[i] = v[i] + (maximum[i] - v[i]) * link;
    }

    // Channels with the envelope and state of an earlier one repeat its reductions.
    for (int n = 0; n < pass.numActive; ++n)
    {
        const int ch = pass.active[n];
        pass.leader[ch] = ch;
        for (int m = 0; m < pass.numLeaders; ++m)
        {
            const int other = pass.leaders[m];
            if (state_[other].gr == state_[ch].gr && std::equal (pass.level[ch], pass.level[ch] + length, pass.level[other]))
            {
                pass.leader[ch] = other;
                break;
            }
        }
        if (pass.leader[ch] == ch)
            pass.leaders[pass.numLeaders++] = ch;
    }

    // Levels over the threshold and the wanted reductions.
    for (int m = 0; m < pass.numLeaders; ++m)
    {
        float* v = pass.level[pass.leaders[m]];
        // (The floor in a pass of its own: inside the logarithm's loop it keeps
        // the compiler from vectorising it.)
        float over[passLength];
        for (int i = 0; i < length; ++i)
            over[i] = std::max (1.0e-9f, v[i]);
        for (int i = 0; i < length; ++i)
            over[i] = 20.0f * dsp::log10Of (over[i]) - threshold;
        for (int i = 0; i < length; ++i)
            v[i] = slope * kneeOvershoot (v[i] < quiet ? quietOver : over[i], knee);
    }

    float grBefore[maxChannels];
    for (int m = 0; m < pass.numLeaders; ++m)
        grBefore[m] = state_[pass.leaders[m]].gr;

    runRecurrences (pass, false, thrust == 0 ? pass.numActive : 0, length);

    float maxReduction = 0.0f;
    for (int m = 0; m < pass.numLeaders; ++m)
    {
        float* g = pass.gain[pass.leaders[m]];
        // (Reductions are >= +0, whose bit patterns order as the values do: an
        // integer maximum vectorises where a float one may not.)
        int moved = 0;
        std::uint32_t largest = 0;
        for (int i = 0; i < length; ++i)
        {
            moved |= static_cast<int> (g[i] != grBefore[m]);
            largest = std::max (largest, __builtin_bit_cast (std::uint32_t, g[i]));
        }
        maxReduction = std::max (maxReduction, __builtin_bit_cast (float, largest));

        // The gains, where the reduction moved (one that held still keeps its gain).
        State& s = state_[pass.leaders[m]];
        if (moved != 0)
        {
            for (int i = 0; i < length; ++i)
                g[i] = dsp::expOf (-g[i] * dsp::dbToNeper);
            s.grGain = g[length - 1];
        }
        else
            std::fill (g, g + length, s.grGain);
    }

    // Makeup, mix and the output.
    for (int n = 0; n < pass.numActive; ++n)
    {
        const int ch = pass.active[n];
        State& s = state_[ch];
        const State& lead = state_[pass.leader[ch]];
        s.gr = lead.gr;
        s.grGain = lead.grGain;

        float* x = channels[ch] + start;
        const float* in = pass.input[ch];
        const float* g = pass.gain[pass.leader[ch]];
        for (int i = 0; i < length; ++i)
        {
            const float compressed = in[i] * g[i];
            const float wet = in[i] + (compressed * makeupGain_ - in[i]) * mix;
            x[i] = sanitise (wet, sampleLimit);
        }
        s.previous = in[length - 1] * g[length - 1];
    }

    return maxReduction;
}

// The recurrences of a pass: the detector filters of the first `numFiltered`
// active channels (all of them when `detectors`, writing their detector levels)
// and, unless `detectors`, the leaders' reductions. Up to two of each run in one
// loop with their state in registers.
void ZelComp::runRecurrences (Pass& pass, bool detectors, int numFiltered, int length) noexcept
{
    if (detectors)
        numFiltered = pass.numActive;
    const int numReductions = detectors ? 0 : pass.numLeaders;

    for (int f = 0, r = 0; f < numFiltered || r < numReductions;)
    {
        const int filters = std::min (2, numFiltered - f);
        const int reductions = std::min (2, numReductions - r);
        const int* fs = pass.active + f;
        const int* rs = pass.leaders + r;
        float grBefore[2] {};
        for (int n = 0; n < reductions; ++n)
            grBefore[n] = state_[rs[n]].gr;

        switch (filters * 3 + reductions)
        {
            case 0 * 3 + 1: recurrences<0, 1, false> (pass, fs, rs, length); break;
            case 0 * 3 + 2: recurrences<0, 2, false> (pass, fs, rs, length); break;
            case 1 * 3 + 0: recurrences<1, 0, false> (pass, fs, rs, length); break;
            case 1 * 3 + 1: recurrences<1, 1, false> (pass, fs, rs, length); break;
            case 1 * 3 + 2: recurrences<1, 2, false> (pass, fs, rs, length); break;
            case 2 * 3 + 0: recurrences<2, 0, false> (pass, fs, rs, length); break;
            case 2 * 3 + 1: recurrences<2, 1, false> (pass, fs, rs, length); break;
            default:        recurrences<2, 2, false> (pass, fs, rs, length); break;
        }

        // The fast reductions skip the limit at 72 dB and the flush of tiny
        // values; where either would have acted, the reductions run again with both.
        // (Counted with | rather than ||, so that the check vectorises.)
        int redo = 0;
        for (int n = 0; n < reductions; ++n)
            for (int i = 0; i < length; ++i)
            {
                const float g = pass.gain[rs[n]][i];
                redo |= static_cast<int> (g > maximumReductionDb) | (static_cast<int> (g > 0.0f) & static_cast<int> (g < flushLevel));
            }
        if (redo != 0)
        {
            for (int n = 0; n < reductions; ++n)
                state_[rs[n]].gr = grBefore[n];
            if (reductions == 1)
                recurrences<0, 1, true> (pass, fs, rs, length);
            else
                recurrences<0, 2, true> (pass, fs, rs, length);
        }

        f += filters;
        r += reductions;
    }
}

// `exact`: the reduction step exactly as the per-sample path takes it. Otherwise
// without its limits (see runRecurrences), and with both products formed ahead
// of the choice between them: the same value, a shorter dependency chain.
template <int Filters, int Reductions, bool exact>
void ZelComp::recurrences (Pass& pass, const int* filtered, const int* reduced, int length) noexcept
{
    // (Local copies: the compiler cannot tell the pass's stores from the unit's members.)
    const int thrust = current_.thrust;
    const float attackK = 1.0f - attack_;
    const float releaseK = 1.0f - release_;
    const float lowK = lowK_, highK = highK_;

    float low[Filters + 1], thrustLow[Filters + 1], gr[Reductions + 1];
    for (int f = 0; f < Filters; ++f)
    {
        low[f] = state_[filtered[f]].low;
        thrustLow[f] = state_[filtered[f]].thrustLow;
    }
    for (int r = 0; r < Reductions; ++r)
        gr[r] = state_[reduced[r]].gr;

    for (int i = 0; i < length; ++i)
    {
        for (int f = 0; f < Filters; ++f)
        {
            const int ch = filtered[f];
            const float detector = detectorStep (low[f], thrustLow[f], pass.input[ch][i], thrust, lowK, highK);
            if (Reductions == 0)
                pass.level[ch][i] = std::fabs (detector);
        }
        for (int r = 0; r < Reductions; ++r)
        {
            const float wanted = pass.level[reduced[r]][i];
            const float difference = wanted - gr[r];  // > 0 exactly when wanted > gr
            const float step = difference > 0.0f ? difference * attackK : difference * releaseK;
            // Both gr and wanted are >= 0 and k <= 1, so the sum never falls
            // below 0: the per-sample path's clamp at 0 never acts here.
            gr[r] = exact ? flush (std::min (gr[r] + step, maximumReductionDb)) : gr[r] + step;
            pass.gain[reduced[r]][i] = gr[r];
        }
    }

    for (int f = 0; f < Filters; ++f)
    {
        state_[filtered[f]].low = low[f];
        state_[filtered[f]].thrustLow = thrustLow[f];
    }
    for (int r = 0; r < Reductions; ++r)
        state_[reduced[r]].gr = gr[r];
}

void ZelComp::process (float* const* channels, int numChannels, int numSamples) noexcept
{
    if (channels == nullptr || numSamples < 1)
        return;

    const int count = std::clamp (numChannels, 0, maxChannels);

    if (! target_.enabled)
    {
        processDisabled (channels, count, numSamples);
        return;
    }

    first_ = false;

    // Settings that switch rather than glide.
    current_.enabled = target_.enabled;
    current_.attackMs = target_.attackMs;
    current_.releaseMs = target_.releaseMs;
    current_.knee = target_.knee;
    current_.thrust = target_.thrust;
    current_.feedback = target_.feedback;

    // With every glide settled, a feed-forward block is taken in passes over
    // the block (see processSettled); otherwise sample by sample.
    const bool settled = dsp::settledShortcuts() && ! current_.feedback && current_.makeupDb == makeupDb_
                      && ! glides (current_.thresholdDb, target_.thresholdDb, smoothing_)
                      && ! glides (current_.ratio, target_.ratio, smoothing_)
                      && ! glides (current_.makeupDb, target_.makeupDb, smoothing_)
                      && ! glides (current_.mix, target_.mix, smoothing_)
                      && ! glides (current_.link, target_.link, smoothing_);

    if (! settled)
    {
        reduction_ = processPerSample (channels, count, 0, numSamples);
        return;
    }

    float maxReduction = 0.0f;
    // (Taken once a block: it costs a double-precision power.)
    const float quiet = dsp::levelSurelyBelow (std::min (current_.thresholdDb, target_.thresholdDb) - 0.5f * kneeWidth (current_.knee));
    for (int start = 0; start < numSamples; start += passLength)
        maxReduction = std::max (maxReduction, processSettled (channels, count, start, std::min (passLength, numSamples - start), quiet));
    reduction_ = maxReduction;
}

} // namespace zel
