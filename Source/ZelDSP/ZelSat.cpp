#include "ZelDSP/ZelSat.h"

#include "ZelDSP/RareFlush.h"
#include "ZelDSP/UnitMath.h"

#include "ZelSaturationCurves/SaturationCurves.h"

#include <algorithm>
#include <cmath>

namespace zel
{
namespace
{
using dsp::decibelGain;
using dsp::flush;
using dsp::limit;
using dsp::sanitise;

float finite (float x, float fallback) noexcept { return std::isfinite (x) ? x : fallback; }
constexpr SatParameters defaults {};
constexpr SatBandParameters bandDefaults {};

void bypass (float* const* channels, int numChannels, int numSamples) noexcept
{
    dsp::sanitiseChannels (channels, std::min (numChannels, ZelSat::maxChannels), numSamples, ZelSat::sampleLimit);
}

float defaultCrossover (int i) noexcept { return 60.0f * std::pow (4.0f, (float) i); } // 60, 240, 960, 3840, 15360

// A band sample under its drive: the shaper's input.
float drivenBand (float sample, float drive) noexcept { return std::clamp (sample * drive, -256.0f, 256.0f); }

// Whether a band with this blend is shaped at all: at 0 (no drive, or a band mix
// of 0) it passes as it is.
bool distorts (float blend) noexcept { return blend > 0.0f; }

// One sample of the DC blocker on the residual between the band sum `wet` and the
// input; its output. The input difference is taken first: added to the decaying
// output after it, a large constant residual would round the decay away and leave
// an offset behind.
template <bool flushing>
float blockStep (float wet, float input, float& dcIn, float& dcOut, float dcPole) noexcept
{
    const float residual = wet - input;
    const float filtered = dcOut * dcPole + (residual - dcIn);
    dcIn = residual;
    dcOut = flushing ? flush (filtered) : filtered;
    return filtered;
}

// The bands' sum at sample n, each band under its level.
template <int bands>
float bandSum (const float (&band)[bands], const float* const (&level)[bands], int n) noexcept
{
    float wet = 0.0f;
    for (int b = 0; b < bands; ++b)
        wet += band[b] * level[b][n];
    return wet;
}

// A pass's samples for a group of channels (at most `length` each): the input,
// the bands (index 0: each band's sample before the pass) and the DC blocker's output.
template <int group, int length>
struct Samples
{
    float input[group][length];
    float bands[group][SatParameters::maxBands][length + 1];
    float filtered[group][length];
};

// The state of a group of channels' recursions: the splits and the DC blocker.
template <int group, int bands>
struct Recursions
{
    float low[group][bands > 1 ? bands - 1 : 1];
    float dcIn[group], dcOut[group];
};

// The splits of a group of channels side by side over `count` samples: each band
// the one-pole low-pass of what the bands before it left, the last band the rest,
// so that the bands sum to the input. `blocking` (no band is shaped): the band sum
// runs into the DC blocker in the same loop, so that all the recursions overlap.
// Not `flushing`: returns whether a flush would have acted on any value made.
template <bool blocking, bool flushing, int group, int length, int bands>
bool splitPass (Samples<group, length>& p, Recursions<group, bands>& state, const float* const* splitK,
                const float* const (&level)[bands], int count, float dcPole) noexcept
{
    constexpr int splits = bands - 1;
    Recursions<group, bands> r = state;
    const float* k[splits > 0 ? splits : 1];
    std::copy (splitK, splitK + splits, k);
    for (int n = 0; n < count; ++n)
        for (int c = 0; c < group; ++c)
        {
            float band[bands];
            float remaining = p.input[c][n];
            for (int b = 0; b < splits; ++b)
            {
                const float low = r.low[c][b] + (remaining - r.low[c][b]) * k[b][n];
                r.low[c][b] = flushing ? flush (low) : low;
                band[b] = r.low[c][b];
                remaining -= band[b];
            }
            band[splits] = remaining;
            for (int b = 0; b < bands; ++b)
                p.bands[c][b][n + 1] = band[b];
            if constexpr (blocking)
                p.filtered[c][n] = blockStep<flushing> (bandSum (band, level, n), p.input[c][n], r.dcIn[c], r.dcOut[c], dcPole);
        }
    state = r;
    if constexpr (flushing)
        return false;
    bool acts = false;
    for (int c = 0; c < group; ++c)
    {
        for (int b = 0; b < splits; ++b)
            acts = acts || dsp::anyFlushWouldAct (p.bands[c][b] + 1, count);
        acts = acts || (blocking && dsp::anyFlushWouldAct (p.filtered[c], count));
    }
    return acts;
}

// The band sum of a group of channels into the DC blocker over `count` samples,
// the channels side by side; as `splitPass`.
template <bool flushing, int group, int length, int bands>
bool blockPass (Samples<group, length>& p, Recursions<group, bands>& state, const float* const (&level)[bands],
                int count, float dcPole) noexcept
{
    // The sums first, so that they vectorise; only the blocker recurs.
    float wet[group][length];
    for (int c = 0; c < group; ++c)
        for (int n = 0; n < count; ++n)
        {
            float band[bands];
            for (int b = 0; b < bands; ++b)
                band[b] = p.bands[c][b][n + 1];
            wet[c][n] = bandSum (band, level, n);
        }
    Recursions<group, bands> r = state;
    for (int n = 0; n < count; ++n)
        for (int c = 0; c < group; ++c)
            p.filtered[c][n] = blockStep<flushing> (wet[c][n], p.input[c][n], r.dcIn[c], r.dcOut[c], dcPole);
    state = r;
    if constexpr (flushing)
        return false;
    bool acts = false;
    for (int c = 0; c < group; ++c)
        acts = acts || dsp::anyFlushWouldAct (p.filtered[c], count);
    return acts;
}
} // namespace

ZelSat::ZelSat() noexcept
{
    initialiseRate (48000.0);
}

void ZelSat::initialiseRate (double sampleRate) noexcept
{
    sr_ = rateRule.apply (sampleRate);
    smoothing_ = dsp::glideCoefficient (5.0, sr_);
    styleStep_ = (float) (1.0 / (0.006 * sr_));
}

void ZelSat::prepare (double sampleRate, int /*maximumBlockSize*/)
{
    curves_ = &saturationCurves();
    initialiseRate (sampleRate);
    reset();
    setParameters (target_);
}

void ZelSat::reset() noexcept
{
    for (auto& s : state_)
        s = State {};
    current_ = target_;
    first_ = true;
    coefficientsValid_ = false;
    passHeld_ = false;
    for (int b = 0; b < maxBands; ++b)
    {
        style_[b] = nextStyle_[b] = target_.band[b].style;
        styleFade_[b] = 1.0f;
    }
}

void ZelSat::setParameters (const SatParameters& p) noexcept
{
    SatParameters t = p;
    t.bands = std::clamp (t.bands, 1, maxBands);
    const float top = (float) (0.45 * sr_);
    for (int i = 0; i < maxBands - 1; ++i)
        t.crossovers[(size_t) i] = std::clamp (finite (t.crossovers[(size_t) i], defaultCrossover (i)), 20.0f, top);
    std::sort (t.crossovers.begin(), t.crossovers.begin() + (t.bands - 1));
    t.masterDriveDb = limit (t.masterDriveDb, 0.0f, 36.0f, defaults.masterDriveDb);
    t.mix = limit (t.mix, 0.0f, 1.0f, defaults.mix);
    for (auto& band : t.band)
    {
        band.driveDb = limit (band.driveDb, 0.0f, 36.0f, bandDefaults.driveDb);
        band.mix = limit (band.mix, 0.0f, 1.0f, bandDefaults.mix);
        band.levelDb = limit (band.levelDb, -36.0f, 24.0f, bandDefaults.levelDb);
        band.style = std::clamp (band.style, 0, saturationStyleCount - 1);
    }
    target_ = t;
    passHeld_ = false;

    if (first_)
    {
        current_ = target_;
        for (int b = 0; b < maxBands; ++b)
        {
            style_[b] = nextStyle_[b] = target_.band[b].style;
            styleFade_[b] = 1.0f;
        }
    }
}

void ZelSat::startStyleFades() noexcept
{
    for (int b = 0; b < target_.bands; ++b)
        if (styleFade_[b] >= 1.0f && target_.band[(size_t) b].style != style_[b])
        {
            nextStyle_[b] = target_.band[(size_t) b].style;
            styleFade_[b] = 0.0f;
        }
}

int ZelSat::passLength (int remaining) const noexcept
{
    int count = std::min (piece, remaining);
    for (int b = 0; b < target_.bands; ++b)
    {
        float fade = styleFade_[b];
        if (fade >= 1.0f)
            continue;
        int steps = 0;
        while (fade < 1.0f && steps < count)
        {
            fade = dsp::glideStep<dsp::Landing::linear> (fade, 1.0f, styleStep_);
            ++steps;
        }
        count = steps;
    }
    return count;
}

void ZelSat::glidePass (int count) noexcept
{
    using dsp::Landing;
    // A glide lands on its target once close, or once a step stops making progress.
    constexpr Landing landing = Landing::closeOrStuck;
    Pass& pass = pass_;
    const int bands = target_.bands;
    const bool shortcuts = dsp::settledShortcuts();
    // Whether the derived values (split coefficients, drives, blends, levels) match `current_`.
    const bool known = coefficientsValid_ && current_.bands == bands;

    // The parameters that glide step together; the others hold still, and so do
    // the values derived from them while those are known.
    auto glides = [&] (float value, float target, bool derived) {
        return ! shortcuts || (derived && ! known) || dsp::isGliding<landing> (value, target, smoothing_);
    };
    dsp::GlideGroup<landing, 2 + (maxBands - 1) + 3 * maxBands> group (smoothing_, count);
    const bool mixGlides = glides (current_.mix, target_.mix, false);
    if (mixGlides)
        group.add (current_.mix, target_.mix, pass.mix.vary());
    else
        pass.mix.hold (current_.mix);
    const float masterBefore = current_.masterDriveDb;
    const bool masterGlides = glides (masterBefore, target_.masterDriveDb, false);
    float master[piece];
    if (masterGlides)
        group.add (current_.masterDriveDb, target_.masterDriveDb, master);

    struct Source // of a derived value: its value before the pass, and whether it glides
    {
        float before;
        bool glides;
    };
    float hz[maxBands - 1][piece];
    Source crossover[maxBands - 1];
    for (int i = 0; i < bands - 1; ++i)
    {
        float& f = current_.crossovers[(size_t) i];
        crossover[i] = { f, glides (f, target_.crossovers[(size_t) i], true) };
        if (crossover[i].glides)
            group.add (f, target_.crossovers[(size_t) i], hz[i]);
    }
    float driveDb[maxBands][piece], bandMix[maxBands][piece], levelDb[maxBands][piece];
    Source drive[maxBands], mix[maxBands], level[maxBands];
    for (int b = 0; b < bands; ++b)
    {
        const SatBandParameters& want = target_.band[(size_t) b];
        SatBandParameters& have = current_.band[(size_t) b];
        drive[b] = { have.driveDb, glides (have.driveDb, want.driveDb, true) };
        mix[b] = { have.mix, glides (have.mix, want.mix, true) };
        level[b] = { have.levelDb, glides (have.levelDb, want.levelDb, true) };
        if (drive[b].glides)
            group.add (have.driveDb, want.driveDb, driveDb[b]);
        if (mix[b].glides)
            group.add (have.mix, want.mix, bandMix[b]);
        if (level[b].glides)
            group.add (have.levelDb, want.levelDb, levelDb[b]);
    }
    group.run();

    for (int i = 0; i < bands - 1; ++i)
    {
        if (crossover[i].glides)
            dsp::deriveRun (hz[i], crossover[i].before, splitK_[i], known, pass.splitK[i].vary(), count,
                            [this] (float f) { return dsp::filterK (f, sr_); });
        else
            pass.splitK[i].hold (splitK_[i]);
    }

    bool fading = false;
    for (int b = 0; b < bands; ++b)
    {
        // drive = gain (band drive + master drive)
        const bool driveHolds = ! drive[b].glides && ! masterGlides;
        if (driveHolds)
            pass.drive[b].hold (drive_[b]);
        else
        {
            if (! masterGlides)
                std::fill (master, master + count, masterBefore);
            if (! drive[b].glides)
                std::fill (driveDb[b], driveDb[b] + count, drive[b].before);
            for (int n = 0; n < count; ++n)
                driveDb[b][n] += master[n];
            dsp::deriveRun (driveDb[b], drive[b].before + masterBefore, drive_[b], known, pass.drive[b].vary(), count,
                            decibelGain);
        }
        pass.steadyDrive[b] = driveHolds;

        // blend = (1 - 1 / drive) x band mix: the distortion vanishes at 0 dB.
        if (driveHolds && ! mix[b].glides)
        {
            pass.blend[b].hold (blend_[b]);
            pass.shaped[b] = pass.shapedThroughout[b] = distorts (blend_[b]);
        }
        else
        {
            if (! mix[b].glides)
                std::fill (bandMix[b], bandMix[b] + count, mix[b].before);
            const float* const gain = pass.drive[b].values();
            float* const out = pass.blend[b].vary();
            int shaped = 0;
            for (int n = 0; n < count; ++n)
            {
                out[n] = (1.0f - 1.0f / gain[n]) * bandMix[b][n];
                shaped += distorts (out[n]) ? 1 : 0;
            }
            blend_[b] = out[count - 1];
            pass.shaped[b] = shaped > 0;
            pass.shapedThroughout[b] = shaped == count;
        }

        if (level[b].glides)
            dsp::deriveRun (levelDb[b], level[b].before, level_[b], known, pass.level[b].vary(), count, decibelGain);
        else
            pass.level[b].hold (level_[b]);

        pass.fading[b] = styleFade_[b] < 1.0f;
        fading = fading || pass.fading[b];
        if (pass.fading[b])
            for (int n = 0; n < count; ++n)
            {
                pass.styleFade[b][n] = styleFade_[b];
                styleFade_[b] = dsp::glideStep<Landing::linear> (styleFade_[b], 1.0f, styleStep_);
            }
    }
    current_.bands = bands;
    coefficientsValid_ = true;
    // Every array held its value: so will the next passes, until a parameter changes.
    bool anyGlides = mixGlides || masterGlides;
    for (int i = 0; i < bands - 1; ++i)
        anyGlides = anyGlides || crossover[i].glides;
    for (int b = 0; b < bands; ++b)
        anyGlides = anyGlides || drive[b].glides || mix[b].glides || level[b].glides;
    passHeld_ = ! anyGlides && ! fading;
}

void ZelSat::endStyleFades() noexcept
{
    for (int b = 0; b < current_.bands; ++b)
        if (pass_.fading[b] && styleFade_[b] >= 1.0f)
            style_[b] = nextStyle_[b];
}

void ZelSat::process (float* const* channels, int numChannels, int numSamples) noexcept
{
    if (channels == nullptr || numSamples < 1)
        return;
    // Without the curve tables (never prepared) the unit can only keep the audio sane.
    if (! target_.enabled || curves_ == nullptr)
    {
        bypass (channels, numChannels, numSamples);
        return;
    }

    first_ = false;
    const float dcPole = dsp::dcBlockerPole (sr_);
    const int channelCount = std::min (numChannels, maxChannels);
    int used[maxChannels] {};
    const int usedCount = dsp::channelsInUse (channels, channelCount, used);

    for (int start = 0; start < numSamples;)
    {
        startStyleFades();
        const int count = passLength (numSamples - start);
        if (! (passHeld_ && dsp::settledShortcuts()))
            glidePass (count);
        for (int first = 0; first < usedCount; first += 2)
        {
            if (first + 1 < usedCount)
            {
                State* const states[] = { &state_[used[first]], &state_[used[first + 1]] };
                float* const samples[] = { channels[used[first]] + start, channels[used[first + 1]] + start };
                processGroup<2> (states, samples, count, dcPole);
            }
            else
            {
                State* const states[] = { &state_[used[first]] };
                float* const samples[] = { channels[used[first]] + start };
                processGroup<1> (states, samples, count, dcPole);
            }
        }
        endStyleFades();
        start += count;
    }
}

template <int group>
void ZelSat::processGroup (State* const* states, float* const* samples, int count, float dcPole) noexcept
{
    switch (current_.bands)
    {
        case 1: processGroup<group, 1> (states, samples, count, dcPole); break;
        case 2: processGroup<group, 2> (states, samples, count, dcPole); break;
        case 3: processGroup<group, 3> (states, samples, count, dcPole); break;
        case 4: processGroup<group, 4> (states, samples, count, dcPole); break;
        case 5: processGroup<group, 5> (states, samples, count, dcPole); break;
        default: processGroup<group, 6> (states, samples, count, dcPole); break;
    }
}

// One pass on `group` channels side by side: the splits (with the band sum into
// the DC blocker when no band is shaped), else the shaped bands and then the band
// sum into the DC blocker; then the mix. The recursions take their flushes rarely.
template <int group, int bands>
void ZelSat::processGroup (State* const* states, float* const* samples, int count, float dcPole) noexcept
{
    constexpr int splits = bands - 1;
    const Pass& pass = pass_;
    bool shaping = false;
    for (int b = 0; b < bands; ++b)
        shaping = shaping || pass.shaped[b];

    Samples<group, piece> p;
    for (int c = 0; c < group; ++c)
        for (int n = 0; n < count; ++n)
            p.input[c][n] = sanitise (samples[c][n], sampleLimit);

    const float* splitK[splits > 0 ? splits : 1];
    for (int b = 0; b < splits; ++b)
        splitK[b] = pass.splitK[b].values();
    const float* level[bands];
    for (int b = 0; b < bands; ++b)
        level[b] = pass.level[b].values();

    Recursions<group, bands> recursions;
    for (int c = 0; c < group; ++c)
    {
        std::copy (states[c]->low, states[c]->low + splits, recursions.low[c]);
        recursions.dcIn[c] = states[c]->dcIn;
        recursions.dcOut[c] = states[c]->dcOut;
    }
    dsp::runFlushingRarely (recursions, [&] (Recursions<group, bands>& r, auto flushing) {
        constexpr bool flushes = decltype (flushing)::value;
        return shaping ? splitPass<false, flushes> (p, r, splitK, level, count, dcPole)
                       : splitPass<true, flushes> (p, r, splitK, level, count, dcPole);
    });

    for (int c = 0; c < group; ++c)
    {
        State& s = *states[c];
        std::copy (recursions.low[c], recursions.low[c] + splits, s.low);
        for (int b = 0; b < bands; ++b)
        {
            p.bands[c][b][0] = s.previous[b];
            s.previous[b] = p.bands[c][b][count];
        }
    }

    if (shaping)
    {
        for (int c = 0; c < group; ++c)
            for (int b = 0; b < bands; ++b)
                if (pass.shaped[b])
                    shapeBand (p.bands[c][b] + 1, b, states[c]->valid[b], count);
        dsp::runFlushingRarely (recursions, [&] (Recursions<group, bands>& r, auto flushing) {
            return blockPass<decltype (flushing)::value> (p, r, level, count, dcPole);
        });
    }

    const float* const mix = pass.mix.values();
    for (int c = 0; c < group; ++c)
    {
        State& s = *states[c];
        s.dcIn = recursions.dcIn[c];
        s.dcOut = recursions.dcOut[c];
        for (int b = 0; b < bands; ++b)
            s.valid[b] = true;
        for (int n = 0; n < count; ++n)
            samples[c][n] = sanitise (p.input[c][n] + p.filtered[c][n] * mix[n], sampleLimit);
    }
}

// The band's curve over the segments between its driven samples (under the
// drive of the later sample, so a drive glide never scales a segment's two ends
// differently), crossfaded into the next style while a fade runs, then blended
// into the band where the blend is above 0: band + (shaped - reference) x blend,
// the reference the band delayed by the shaping's half sample.
void ZelSat::shapeBand (float* band, int b, bool valid, int count) const noexcept
{
    const Pass& pass = pass_;
    const float* const drive = pass.drive[b].values();
    const float* const blend = pass.blend[b].values();

    // The segments' ends; a chain's first start sits before them.
    float ends[piece + 1], starts[piece], now[piece], next[piece];
    float* const x = ends + 1;
    for (int n = 0; n < count; ++n)
        x[n] = drivenBand (band[n], drive[n]);
    // Nothing before (just reset): the first segment starts at its end.
    const float first = valid ? drivenBand (band[-1], drive[0]) : x[0];
    const SaturationCurves& curves = *curves_;
    const bool chained = pass.steadyDrive[b];
    const float* previous = starts;
    if (chained)
    {
        x[-1] = first;
        previous = x - 1;
    }
    else
    {
        starts[0] = first;
        for (int n = 1; n < count; ++n)
            starts[n] = drivenBand (band[n - 1], drive[n]);
    }
    auto shape = [&] (int style, float* y) {
        if (chained)
            curves.integratedChain (x, drive[0], y, count, style);
        else
            curves.integratedRun (x, previous, drive, y, count, style);
    };
    shape (style_[b], now);
    if (pass.fading[b])
    {
        shape (nextStyle_[b], next);
        for (int n = 0; n < count; ++n)
            now[n] += (next[n] - now[n]) * pass.styleFade[b][n];
    }

    float reference[piece];
    for (int n = 0; n < count; ++n)
        reference[n] = (band[n - 1] + band[n]) * 0.5f;
    if (! valid)
        reference[0] = band[0];
    float distorted[piece];
    for (int n = 0; n < count; ++n)
        distorted[n] = band[n] + (now[n] - reference[n]) * blend[n];
    // Where the blend is 0 the band passes as it is (known not to occur when the
    // blend is above 0 throughout the pass).
    if (! (dsp::settledShortcuts() && pass.shapedThroughout[b]))
        for (int n = 0; n < count; ++n)
            if (! distorts (blend[n]))
                distorted[n] = band[n];
    std::copy (distorted, distorted + count, band);
}

} // namespace zel
