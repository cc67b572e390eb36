#include "ZelDSP/ZelComp.h"

#include "ZelDSP/LogExp.h"
#include "ZelDSP/RareFlush.h"
#include "ZelDSP/UnitMath.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace zel
{
namespace
{
using dsp::Flushing;
using dsp::Landing;
using dsp::bound;
using dsp::flush;
using dsp::pole;
using dsp::sanitise;
using dsp::twoPi;

constexpr float maximumReductionDb = 72.0f;

constexpr CompParameters defaults {};

float decibelsToGain (float db) noexcept
{
    return dsp::expOf (db * dsp::dbToNeper);
}

// Width of the knee in dB: 0 hard, 1 medium, 2 soft.
float kneeWidth (int knee) noexcept { return knee == 0 ? 0.0f : (knee == 1 ? 6.0f : 12.0f); }

// The arithmetic of one sample, written once: feed-forward passes and the
// feedback loop both compute with these.

// Slope of the gain computer. The feedback loop sees its own reduction, so its
// slope is steeper to land on the same static curve as feed-forward.
float slopeOf (float ratio, bool feedback) noexcept { return feedback ? ratio - 1.0f : 1.0f - 1.0f / ratio; }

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

// A channel's envelope: its own detector level blended toward the loudest one.
float linkedLevel (float level, float loudest, float link) noexcept { return level + (loudest - level) * link; }

// A level floored for its logarithm. (Kept out of the logarithm's loop: the
// choice there keeps the compiler from vectorising it.)
float flooredLevel (float level) noexcept { return std::max (1.0e-9f, level); }

// A floored level in dB; less the threshold, its overshoot.
float levelDb (float floored) noexcept { return 20.0f * dsp::log10Of (floored); }

// The level of an envelope known to lie under the knee without its logarithm.
constexpr float quietDb = -std::numeric_limits<float>::infinity();

// Effective overshoot through the knee: hard, or a quadratic blend over W dB.
// (Every candidate is formed ahead of the choice, so that the choice takes no
// branch: the overshoot crosses the knee at random.)
float kneeOvershoot (float over, int knee) noexcept
{
    if (knee == 0)
        return std::max (0.0f, over);

    const float width = kneeWidth (knee);
    const float half = 0.5f * width;
    const float t = over + half;
    const float blend = t * t / (2.0f * width);
    return over <= -half ? 0.0f : (over >= half ? over : blend);
}

// One step of a channel's reduction (dB) toward `wanted`, rising with `rise` and
// falling with `fall` (one minus the attack or release pole). Both products
// are formed ahead of the choice between them, which shortens the chain from
// one step to the next. `Limits`: whether the step is limited to 0..72 dB and
// flushed; without, the caller checks whether either would have acted.
template <typename Limits>
float reductionStep (float gr, float wanted, float rise, float fall, Limits) noexcept
{
    const float difference = wanted - gr;  // > 0 exactly when wanted > gr
    const float next = gr + (difference > 0.0f ? difference * rise : difference * fall);
    if constexpr (Limits::value)
        return flush (std::clamp (next, 0.0f, maximumReductionDb));
    else
        return next;
}

// Whether the limits or the flush of reductionStep would change any of `values`.
bool limitsWouldAct (const float* values, int count) noexcept
{
    int acts = 0;  // (| rather than ||, so that the loop vectorises)
    for (int i = 0; i < count; ++i)
        acts |= static_cast<int> (values[i] < 0.0f) | static_cast<int> (values[i] > maximumReductionDb);
    return acts != 0 || dsp::anyFlushWouldAct (values, count);
}

// The output: the dry input blended toward the made-up compressed sample.
float wetOf (float input, float compressed, float makeupGain, float mix) noexcept
{
    return input + (compressed * makeupGain - input) * mix;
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

inline ZelComp::Glides ZelComp::Glides::next (const Glides& target, float k) const noexcept
{
    return { dsp::glideStep<Landing::never> (thresholdDb, target.thresholdDb, k),
             dsp::glideStep<Landing::never> (ratio, target.ratio, k),
             dsp::glideStep<Landing::never> (makeupDb, target.makeupDb, k),
             dsp::glideStep<Landing::never> (mix, target.mix, k) };
}

// Before a pass: the link written out, and the other glides either left for
// the pass's loop to step or, when they hold still, written out as they stand
// (once a block: later passes find them written).
void ZelComp::prepareGlides (Pass& pass, int length) noexcept
{
    if (! dsp::settledShortcuts() || dsp::isGliding<Landing::never> (current_.link, target_.link, smoothing_))
    {
        dsp::glideRun<Landing::never> (current_.link, target_.link, smoothing_, pass.link, length);
        pass.linkWritten = false;
    }
    else if (! pass.linkWritten)
    {
        std::fill (pass.link, pass.link + passLength, current_.link);
        pass.linkWritten = true;
    }

    pass.stepGlides = ! dsp::settledShortcuts()
                   || dsp::isGliding<Landing::never> (current_.thresholdDb, target_.thresholdDb, smoothing_)
                   || dsp::isGliding<Landing::never> (current_.ratio, target_.ratio, smoothing_)
                   || dsp::isGliding<Landing::never> (current_.makeupDb, target_.makeupDb, smoothing_)
                   || dsp::isGliding<Landing::never> (current_.mix, target_.mix, smoothing_);
    pass.makeupHolds = dsp::settledShortcuts() && current_.makeupDb == makeupDb_
                    && ! dsp::isGliding<Landing::never> (current_.makeupDb, target_.makeupDb, smoothing_);
    if (pass.stepGlides || pass.settingsWritten)
    {
        pass.settingsWritten = ! pass.stepGlides;
        return;
    }
    std::fill (pass.thresholdDb, pass.thresholdDb + passLength, current_.thresholdDb);
    std::fill (pass.ratio, pass.ratio + passLength, current_.ratio);
    std::fill (pass.slope, pass.slope + passLength, slopeOf (current_.ratio, current_.feedback));
    std::fill (pass.makeupDb, pass.makeupDb + passLength, current_.makeupDb);
    std::fill (pass.mix, pass.mix + passLength, current_.mix);
    pass.settingsWritten = true;
}

// One glide step, written out as sample i's settings.
inline void ZelComp::stepGlides (Pass& pass, int i, Glides& glides) const noexcept
{
    glides = glides.next ({ target_.thresholdDb, target_.ratio, target_.makeupDb, target_.mix }, smoothing_);
    pass.thresholdDb[i] = glides.thresholdDb;
    pass.ratio[i] = glides.ratio;
    pass.slope[i] = slopeOf (glides.ratio, current_.feedback);
    pass.makeupDb[i] = glides.makeupDb;
    pass.mix[i] = glides.mix;
}

// After a pass's loop: the glides stand at its last sample, and the makeup
// gains (taken only where the makeup moved).
void ZelComp::finishGlides (Pass& pass, int length) noexcept
{
    if (pass.stepGlides)
    {
        current_.thresholdDb = pass.thresholdDb[length - 1];
        current_.ratio = pass.ratio[length - 1];
        current_.makeupDb = pass.makeupDb[length - 1];
        current_.mix = pass.mix[length - 1];
    }

    const float* makeup = pass.makeupDb;
    if (pass.makeupHolds)
    {
        if (! pass.makeupGainWritten)
            std::fill (pass.makeupGain, pass.makeupGain + passLength, makeupGain_);
        pass.makeupGainWritten = true;
        return;
    }
    for (int i = 0; i < length; ++i)
        pass.makeupGain[i] = decibelsToGain (makeup[i]);
    makeupDb_ = makeup[length - 1];
    makeupGain_ = pass.makeupGain[length - 1];
    pass.makeupGainWritten = false;
}

float ZelComp::feedForwardPass (float* const* channels, Pass& pass, int start, int length, float quiet) noexcept
{
    const int thrust = current_.thrust;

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

    float loudest[passLength];
    std::fill (loudest, loudest + length, 0.0f);
    for (int n = 0; n < pass.numActive; ++n)
        for (int i = 0; i < length; ++i)
            loudest[i] = std::max (loudest[i], pass.level[pass.active[n]][i]);

    for (int n = 0; n < pass.numActive; ++n)
    {
        float* v = pass.level[pass.active[n]];
        for (int i = 0; i < length; ++i)
            v[i] = linkedLevel (v[i], loudest[i], pass.link[i]);
    }

    // Channels with the envelope and state of an earlier one repeat its reductions.
    pass.numLeaders = 0;
    for (int n = 0; n < pass.numActive; ++n)
    {
        const int ch = pass.active[n];
        pass.leader[ch] = ch;
        for (int m = 0; m < pass.numLeaders && dsp::settledShortcuts(); ++m)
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

    // The envelopes' levels in dB; a pass all under `quiet` needs no logarithm.
    for (int m = 0; m < pass.numLeaders; ++m)
    {
        float* v = pass.level[pass.leaders[m]];
        int loud = 0;
        for (int i = 0; i < length; ++i)
            loud |= static_cast<int> (v[i] >= quiet);
        if (loud == 0)
        {
            std::fill (v, v + length, quietDb);
            continue;
        }
        for (int i = 0; i < length; ++i)
            v[i] = flooredLevel (v[i]);
        for (int i = 0; i < length; ++i)
            v[i] = levelDb (v[i]);
    }

    float grBefore[maxChannels];
    for (int m = 0; m < pass.numLeaders; ++m)
        grBefore[m] = state_[pass.leaders[m]].gr;

    // The reductions (which step the glides); without channels, the glides alone.
    runRecurrences (pass, false, thrust == 0 ? pass.numActive : 0, length);
    if (pass.numLeaders == 0 && pass.stepGlides)
    {
        Glides glides { current_.thresholdDb, current_.ratio, current_.makeupDb, current_.mix };
        for (int i = 0; i < length; ++i)
            stepGlides (pass, i, glides);
    }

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

        // The gains; a reduction that held still keeps its gain.
        State& s = state_[pass.leaders[m]];
        if (moved != 0 || ! dsp::settledShortcuts())
        {
            for (int i = 0; i < length; ++i)
                g[i] = decibelsToGain (-g[i]);
            s.grGain = g[length - 1];
        }
        else
            std::fill (g, g + length, s.grGain);
    }

    for (int n = 0; n < pass.numActive; ++n)
    {
        const int ch = pass.active[n];
        const State& lead = state_[pass.leader[ch]];
        state_[ch].gr = lead.gr;
        state_[ch].grGain = lead.grGain;
        state_[ch].previous = pass.input[ch][length - 1] * pass.gain[pass.leader[ch]][length - 1];
    }

    return maxReduction;
}

// Sample by sample: the detector reads each channel's previous compressed sample.
float ZelComp::feedbackPass (float* const* channels, Pass& pass, int start, int length, float quiet) noexcept
{
    const int knee = current_.knee;
    const int thrust = current_.thrust;
    const float attackK = 1.0f - attack_;
    const float releaseK = 1.0f - release_;

    Glides glides { current_.thresholdDb, current_.ratio, current_.makeupDb, current_.mix };
    float detected[maxChannels] {};
    float maxReduction = 0.0f;

    for (int n = 0; n < pass.numActive; ++n)
        pass.leader[pass.active[n]] = pass.active[n];

    for (int i = 0; i < length; ++i)
    {
        if (pass.stepGlides)
            stepGlides (pass, i, glides);

        float loudest = 0.0f;
        for (int n = 0; n < pass.numActive; ++n)
        {
            const int ch = pass.active[n];
            State& s = state_[ch];
            pass.input[ch][i] = sanitise (channels[ch][start + i], sampleLimit);
            detected[ch] = std::fabs (detectorStep (s.low, s.thrustLow, s.previous, thrust, lowK_, highK_));
            loudest = std::max (loudest, detected[ch]);
        }

        // Linked channels mostly see the very same envelope: its overshoot is
        // then taken once.
        float sharedLevel = -1.0f;
        float sharedOver = 0.0f;
        for (int n = 0; n < pass.numActive; ++n)
        {
            const int ch = pass.active[n];
            State& s = state_[ch];
            const float level = linkedLevel (detected[ch], loudest, pass.link[i]);
            if (level != sharedLevel || ! dsp::settledShortcuts())
            {
                sharedLevel = level;
                sharedOver = (level < quiet ? quietDb : levelDb (flooredLevel (level))) - pass.thresholdDb[i];
            }
            const float over = sharedOver;
            const float wanted = pass.slope[i] * kneeOvershoot (over, knee);

            // Dividing by the ratio keeps the loop's closed-loop time constant
            // equal to the set attack/release.
            const float rise = over > 0.0f ? attackK / pass.ratio[i] : attackK;
            const float fall = over > 0.0f ? releaseK / pass.ratio[i] : releaseK;
            const float gr = reductionStep (s.gr, wanted, rise, fall, Flushing {});
            if (gr != s.gr || ! dsp::settledShortcuts())
                s.grGain = decibelsToGain (-gr);
            s.gr = gr;
            s.previous = pass.input[ch][i] * s.grGain;
            pass.gain[ch][i] = s.grGain;
            maxReduction = std::max (maxReduction, gr);
        }
    }

    return maxReduction;
}

// Makeup, mix and the output.
void ZelComp::writeOutput (float* const* channels, Pass& pass, int start, int length) noexcept
{
    for (int n = 0; n < pass.numActive; ++n)
    {
        const int ch = pass.active[n];
        float* x = channels[ch] + start;
        const float* in = pass.input[ch];
        const float* g = pass.gain[pass.leader[ch]];
        for (int i = 0; i < length; ++i)
            x[i] = sanitise (wetOf (in[i], in[i] * g[i], pass.makeupGain[i], pass.mix[i]), sampleLimit);
    }
}

// The recurrences of a pass: the detector filters of the first `numFiltered`
// active channels (all of them when `detectors`, writing their detector levels)
// and, unless `detectors`, the leaders' reductions, the first run stepping the
// glides. Up to two of each run in one loop with their state in registers; the
// reductions without their limits, and again with them where one would have acted.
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
        const bool stepping = pass.stepGlides && r == 0 && reductions > 0;

        Recurrent recurrent;
        for (int n = 0; n < filters; ++n)
        {
            recurrent.low[n] = state_[fs[n]].low;
            recurrent.thrustLow[n] = state_[fs[n]].thrustLow;
        }
        for (int n = 0; n < reductions; ++n)
            recurrent.gr[n] = state_[rs[n]].gr;

        auto run = [&] (Recurrent& state, auto limits) {
            return recurrencesOf (pass, fs, filters, rs, reductions, state, length, stepping, limits);
        };
        if (reductions == 0)
            run (recurrent, Flushing {});
        else
            dsp::runFlushingRarely (recurrent, run);

        for (int n = 0; n < filters; ++n)
        {
            state_[fs[n]].low = recurrent.low[n];
            state_[fs[n]].thrustLow = recurrent.thrustLow[n];
        }
        for (int n = 0; n < reductions; ++n)
            state_[rs[n]].gr = recurrent.gr[n];

        f += filters;
        r += reductions;
    }
}

template <typename Flush>
bool ZelComp::recurrencesOf (Pass& pass, const int* filtered, int filters, const int* reduced, int reductions,
                             Recurrent& recurrent, int length, bool stepping, Flush) noexcept
{
    switch (filters * 3 + reductions)
    {
        case 0 * 3 + 1: return recurrences<0, 1, Flush> (pass, filtered, reduced, recurrent, length, stepping);
        case 0 * 3 + 2: return recurrences<0, 2, Flush> (pass, filtered, reduced, recurrent, length, stepping);
        case 1 * 3 + 0: return recurrences<1, 0, Flush> (pass, filtered, reduced, recurrent, length, stepping);
        case 1 * 3 + 1: return recurrences<1, 1, Flush> (pass, filtered, reduced, recurrent, length, stepping);
        case 1 * 3 + 2: return recurrences<1, 2, Flush> (pass, filtered, reduced, recurrent, length, stepping);
        case 2 * 3 + 0: return recurrences<2, 0, Flush> (pass, filtered, reduced, recurrent, length, stepping);
        case 2 * 3 + 1: return recurrences<2, 1, Flush> (pass, filtered, reduced, recurrent, length, stepping);
        default:        return recurrences<2, 2, Flush> (pass, filtered, reduced, recurrent, length, stepping);
    }
}

// `Flush`: whether the reductions are limited and flushed at every step (the
// detector filters always are). Without, returns whether a limit or flush would
// have acted on a reduction. `stepping`: the loop steps the glides (their chain
// runs beside the reductions' at no cost in time).
template <int Filters, int Reductions, typename Flush>
bool ZelComp::recurrences (Pass& pass, const int* filtered, const int* reduced, Recurrent& recurrent, int length,
                           bool stepping) noexcept
{
    // (Local copies: the compiler cannot tell the pass's stores from the unit's members.)
    const int thrust = current_.thrust;
    const int knee = current_.knee;
    const float attackK = 1.0f - attack_;
    const float releaseK = 1.0f - release_;
    const float lowK = lowK_, highK = highK_;
    Glides glides { current_.thresholdDb, current_.ratio, current_.makeupDb, current_.mix };

    float low[Filters + 1], thrustLow[Filters + 1], gr[Reductions + 1];
    for (int f = 0; f < Filters; ++f)
    {
        low[f] = recurrent.low[f];
        thrustLow[f] = recurrent.thrustLow[f];
    }
    for (int r = 0; r < Reductions; ++r)
        gr[r] = recurrent.gr[r];

    for (int i = 0; i < length; ++i)
    {
        for (int f = 0; f < Filters; ++f)
        {
            const int ch = filtered[f];
            const float detector = detectorStep (low[f], thrustLow[f], pass.input[ch][i], thrust, lowK, highK);
            if (Reductions == 0)
                pass.level[ch][i] = std::fabs (detector);
        }
        if constexpr (Reductions > 0)
        {
            if (stepping)
                stepGlides (pass, i, glides);
            const float threshold = pass.thresholdDb[i];
            const float slope = pass.slope[i];
            for (int r = 0; r < Reductions; ++r)
            {
                const float wanted = slope * kneeOvershoot (pass.level[reduced[r]][i] - threshold, knee);
                gr[r] = reductionStep (gr[r], wanted, attackK, releaseK, Flush {});
                pass.gain[reduced[r]][i] = gr[r];
            }
        }
    }

    for (int f = 0; f < Filters; ++f)
    {
        recurrent.low[f] = low[f];
        recurrent.thrustLow[f] = thrustLow[f];
    }
    for (int r = 0; r < Reductions; ++r)
        recurrent.gr[r] = gr[r];

    bool limitsActed = false;
    if constexpr (! Flush::value)
        for (int r = 0; r < Reductions; ++r)
            limitsActed = limitsActed || limitsWouldAct (pass.gain[reduced[r]], length);
    return limitsActed;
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

    Pass pass;
    for (int ch = 0; ch < count; ++ch)
        if (channels[ch] != nullptr)
            pass.active[pass.numActive++] = ch;

    // Envelopes under `quiet` are below the knee for every threshold of this
    // block (it glides from its current value toward its target, never past):
    // no logarithm is needed to know they are not compressed. (Taken once a
    // block: it costs a double-precision power.)
    const float quiet = dsp::settledShortcuts()
                            ? dsp::levelSurelyBelow (std::min (current_.thresholdDb, target_.thresholdDb) - 0.5f * kneeWidth (current_.knee))
                            : 0.0f;

    float maxReduction = 0.0f;
    for (int start = 0; start < numSamples; start += passLength)
    {
        const int length = std::min (passLength, numSamples - start);
        prepareGlides (pass, length);
        const float passReduction = current_.feedback ? feedbackPass (channels, pass, start, length, quiet)
                                                      : feedForwardPass (channels, pass, start, length, quiet);
        finishGlides (pass, length);
        writeOutput (channels, pass, start, length);
        maxReduction = std::max (maxReduction, passReduction);
    }
    reduction_ = maxReduction;
}

} // namespace zel
