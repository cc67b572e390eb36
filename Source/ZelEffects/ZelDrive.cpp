#include "ZelEffects/ZelDrive.h"

#include "ZelDSP/RareFlush.h"
#include "ZelDSP/UnitMath.h"

#include "ZelSaturationCurves/SaturationCurves.h"

#include <algorithm>
#include <cmath>

namespace zel
{
namespace
{
using dsp::Landing;
using dsp::decibelGain;
using dsp::filterK;
using dsp::flush;
using dsp::limit;
using dsp::sanitise;

constexpr DriveParameters defaults {};

// Curve of each style; "Hard Clip" (2) is shaped by the drive itself.
constexpr int styleCurve[6] = { 0, 1, 0, 4, 5, 6 };

int channelsUsed (int n) noexcept { return std::min (n, ZelDrive::maxChannels); }

void dry (float* const* channels, int numChannels, int numSamples) noexcept
{
    dsp::sanitiseChannels (channels, channelsUsed (numChannels), numSamples, ZelDrive::sampleLimit);
}

// The shaper's input: the sample under the drive gain, plus the bias.
float driven (float gain, float sample, float bias) noexcept { return std::clamp (gain * sample + bias, -256.0f, 256.0f); }

// Antiderivative of the hard clip.
double drivePrimitive (double v) noexcept
{
    return std::fabs (v) <= 1.0 ? v * v * 0.5 : std::fabs (v) - 0.5;
}

// The hard clip's mean over the segment from `previous` to `x`.
float hardClipSegment (float x, float previous) noexcept
{
    const double d = (double) x - (double) previous;
    if (std::fabs (d) < 1e-4)
        return std::clamp ((x + previous) * 0.5f, -1.0f, 1.0f);
    return (float) ((drivePrimitive (x) - drivePrimitive (previous)) / d);
}

// The share of the processed signal in the output: the on/off fade times the mix.
float processedShare (float active, float mix) noexcept { return active * mix; }

float smoothingFor (double rate) noexcept { return dsp::glideCoefficient (5.0, rate); }

// The DC blocker's output and the tone filter's state of each channel.
template <int channels>
struct Recursions
{
    float dcOut[channels];
    float low[channels];
};
} // namespace

ZelDrive::ZelDrive() noexcept
    : smoothing_ (smoothingFor (rateRule.fallback))
{
}

void ZelDrive::prepare (double sampleRate, int /*maximumBlockSize*/)
{
    sr_ = rateRule.apply (sampleRate);
    curves_ = &saturationCurves();
    smoothing_ = smoothingFor (sr_);
    reset();
    setParameters (target_);
}

void ZelDrive::reset() noexcept
{
    for (auto& s : state_)
        s = State {};
    coefficientsValid_ = false;
    current_ = target_;
    active_ = target_.enabled ? 1.0f : 0.0f;
    style_ = nextStyle_ = target_.style;
    styleFade_ = 1.0f;
    first_ = true;
    cleared_ = true;
}

void ZelDrive::setParameters (const DriveParameters& p) noexcept
{
    DriveParameters t = p;
    t.driveDb = limit (t.driveDb, 0.0f, 48.0f, defaults.driveDb);
    t.toneHz = limit (t.toneHz, 100.0f, (float) (0.45 * sr_), defaults.toneHz);
    t.bias = limit (t.bias, -1.0f, 1.0f, defaults.bias);
    t.outputDb = limit (t.outputDb, -36.0f, 24.0f, defaults.outputDb);
    t.mix = limit (t.mix, 0.0f, 1.0f, defaults.mix);
    t.style = std::clamp (t.style, 0, 5);
    target_ = t;

    if (first_)
    {
        current_ = target_;
        active_ = target_.enabled ? 1.0f : 0.0f;
        style_ = nextStyle_ = target_.style;
        styleFade_ = 1.0f;
    }
}

bool ZelDrive::startStyleFade() noexcept
{
    if (styleFade_ < 1.0f || target_.style == style_)
        return false;
    nextStyle_ = target_.style;
    styleFade_ = 0.0f;
    return true;
}

int ZelDrive::passLength (int remaining, float styleStep) const noexcept
{
    int count = std::min (piece, remaining);
    if (styleFade_ < 1.0f)
    {
        float fade = styleFade_;
        int steps = 0;
        while (fade < 1.0f && steps < count)
        {
            fade = dsp::glideStep<dsp::Landing::linear> (fade, 1.0f, styleStep);
            ++steps;
        }
        count = steps;
    }
    // Faded out, the state is cleared and the rest of the block is dry.
    if (! target_.enabled && ! cleared_)
    {
        float active = active_;
        int steps = 0;
        while (active > 0.0f && steps < count)
        {
            active = dsp::fade (active, false, sr_);
            ++steps;
        }
        count = steps;
    }
    return count;
}

void ZelDrive::shapeRun (int style, const float* x, const float* previous, const float* gain, float* y, int count,
                         bool chained) const noexcept
{
    if (style == 2)
        for (int n = 0; n < count; ++n)
            y[n] = hardClipSegment (x[n], previous[n]);
    else if (chained)
        curves_->integratedChain (x, gain[0], y, count, styleCurve[style]);
    else
        curves_->integratedRun (x, previous, gain, y, count, styleCurve[style]);
}

void ZelDrive::glidePass (int count, bool styleFadeStarted, float styleStep) noexcept
{
    constexpr Landing landing = Landing::near;
    Pass& pass = pass_;
    const bool known = coefficientsValid_;
    const bool shortcuts = dsp::settledShortcuts();

    // The parameters that glide step together; the others hold still, and so do
    // the values derived from them while those are known.
    auto glides = [&] (float value, float target, bool derived) {
        return ! shortcuts || (derived && ! known) || dsp::isGliding<landing> (value, target, smoothing_);
    };
    const bool driveGlides = glides (current_.driveDb, target_.driveDb, true);
    const bool biasGlides = glides (current_.bias, target_.bias, false);
    const bool toneGlides = glides (current_.toneHz, target_.toneHz, true);
    const bool outputGlides = glides (current_.outputDb, target_.outputDb, true);
    const bool mixGlides = glides (current_.mix, target_.mix, false);
    const float driveBefore = current_.driveDb, toneBefore = current_.toneHz, outputBefore = current_.outputDb;
    const float mixBefore = current_.mix;
    float driveDb[piece], toneHz[piece], outputDb[piece], mix[piece];
    dsp::GlideGroup<landing, 5> group (smoothing_, count);
    if (driveGlides)
        group.add (current_.driveDb, target_.driveDb, driveDb);
    if (biasGlides)
        group.add (current_.bias, target_.bias, pass.bias.vary());
    if (toneGlides)
        group.add (current_.toneHz, target_.toneHz, toneHz);
    if (outputGlides)
        group.add (current_.outputDb, target_.outputDb, outputDb);
    if (mixGlides)
        group.add (current_.mix, target_.mix, mix);
    group.run();

    if (driveGlides)
        dsp::deriveRun (driveDb, driveBefore, driveGain_, known, pass.gain.vary(), count, decibelGain);
    else
        pass.gain.hold (driveGain_);
    if (! biasGlides)
        pass.bias.hold (current_.bias);
    if (toneGlides)
        dsp::deriveRun (toneHz, toneBefore, toneK_, known, pass.toneK.vary(), count,
                        [this] (float hz) { return filterK (hz, sr_); });
    else
        pass.toneK.hold (toneK_);
    if (outputGlides)
        dsp::deriveRun (outputDb, outputBefore, outputGain_, known, pass.outputGain.vary(), count, decibelGain);
    else
        pass.outputGain.hold (outputGain_);

    // The processed share: the on/off fade times the mix.
    const float fadeStep = dsp::fadeStep (sr_);
    const float activeTarget = target_.enabled ? 1.0f : 0.0f;
    if (! mixGlides && ! (! shortcuts || dsp::isGliding<Landing::linear> (active_, activeTarget, fadeStep)))
        pass.wetShare.hold (processedShare (active_, current_.mix));
    else
    {
        float active[piece];
        if (! mixGlides)
            std::fill (mix, mix + count, mixBefore);
        dsp::glideRun<Landing::linear> (active_, activeTarget, fadeStep, active, count);
        float* const share = pass.wetShare.vary();
        for (int n = 0; n < count; ++n)
            share[n] = processedShare (active[n], mix[n]);
    }

    const bool fading = pass.fading = styleFade_ < 1.0f;
    if (fading)
        for (int n = 0; n < count; ++n)
        {
            pass.styleFade[n] = styleFade_;
            styleFade_ = dsp::glideStep<Landing::linear> (styleFade_, 1.0f, styleStep);
        }

    // The curve's value at the bias point is the static offset the bias adds.
    pass.steadyShaper = shortcuts && known && ! driveGlides && ! biasGlides;
    // The drive gain reaches the curve's value at the bias only through the
    // bitcrush step count.
    const bool gainShapesCentres = styleCurve[style_] == 5 || (fading && styleCurve[nextStyle_] == 5);
    const bool centresKnown = shortcuts && known && ! styleFadeStarted && ! biasGlides
                              && ! (driveGlides && gainShapesCentres);
    if (centresKnown && ! fading)
        pass.centre.hold (centre_);
    else
    {
        float now[piece], next[piece];
        if (centresKnown)
        {
            std::fill (now, now + count, centre_);
            std::fill (next, next + count, nextCentre_);
        }
        else
        {
            const float* const bias = pass.bias.values();
            shapeRun (style_, bias, bias, pass.gain.values(), now, count, false);
            if (fading)
                shapeRun (nextStyle_, bias, bias, pass.gain.values(), next, count, false);
            centre_ = now[count - 1];
            nextCentre_ = fading ? next[count - 1] : centre_;
        }
        float* const centre = pass.centre.vary();
        for (int n = 0; n < count; ++n)
            centre[n] = fading ? now[n] + (next[n] - now[n]) * pass.styleFade[n] : now[n];
    }
    coefficientsValid_ = true;
}

void ZelDrive::process (float* const* channels, int numChannels, int numSamples) noexcept
{
    if (channels == nullptr || numSamples < 1)
        return;
    first_ = false;
    if (numChannels < 1)
        return;
    // Without the curve tables (never prepared) the unit can only keep the audio sane.
    if ((! target_.enabled && active_ <= 0.0f) || curves_ == nullptr)
    {
        dry (channels, numChannels, numSamples);
        return;
    }

    const float dcPole = dsp::dcBlockerPole (sr_);
    const float styleStep = (float) (1.0 / (0.006 * sr_));
    const int channelCount = channelsUsed (numChannels);
    int used[maxChannels] {};
    const int usedCount = dsp::channelsInUse (channels, channelCount, used);

    for (int start = 0; start < numSamples;)
    {
        const bool styleFadeStarted = startStyleFade();
        const bool fading = styleFade_ < 1.0f;
        const int count = passLength (numSamples - start, styleStep);
        glidePass (count, styleFadeStarted, styleStep);

        if (usedCount == 2)
        {
            State* const states[] = { &state_[used[0]], &state_[used[1]] };
            float* const samples[] = { channels[used[0]] + start, channels[used[1]] + start };
            processPass<2> (states, samples, count, dcPole);
        }
        else if (usedCount == 1)
        {
            State* const states[] = { &state_[used[0]] };
            float* const samples[] = { channels[used[0]] + start };
            processPass<1> (states, samples, count, dcPole);
        }
        start += count;

        if (fading && styleFade_ >= 1.0f)
        {
            style_ = nextStyle_;
            centre_ = nextCentre_;
        }

        if (target_.enabled)
            cleared_ = false;
        else if (active_ <= 0.0f && ! cleared_)
        {
            for (auto& s : state_)
                s = State {};
            cleared_ = true;
            // Faded out: the rest of the block is dry, so the cleared state stays
            // cleared until the unit is enabled again.
            float* rest[maxChannels] {};
            for (int c = 0; c < channelCount; ++c)
                rest[c] = channels[c] != nullptr ? channels[c] + start : nullptr;
            dry (rest, channelCount, numSamples - start);
            return;
        }
    }
}

// One pass: each channel's samples through the curve into the DC blocker's input
// steps, then the DC blocker and the tone filter of the channels side by side
// (their flushes taken rarely), then the blend with the clean input.
template <int used>
void ZelDrive::processPass (State* const* states, float* const* samples, int count, float dcPole) noexcept
{
    const Pass& pass = pass_;
    const float* const gain = pass.gain.values();
    const float* const bias = pass.bias.values();
    const float* const centre = pass.centre.values();

    // Index 0 of `input` holds the sample before the pass.
    float input[used][piece + 1];
    float step[used][piece];
    float dcIn[used];
    for (int c = 0; c < used; ++c)
    {
        State& s = *states[c];
        float* const in = input[c] + 1;
        for (int n = 0; n < count; ++n)
            in[n] = sanitise (samples[c][n], sampleLimit);
        in[-1] = s.previous;

        // The segments' ends; a chain's first start sits before them.
        float ends[piece + 1], starts[piece], now[piece], next[piece];
        float* const x = ends + 1;
        for (int n = 0; n < count; ++n)
            x[n] = driven (gain[n], in[n], bias[n]);
        // Nothing before (just reset): the first segment starts at its end.
        const float first = s.valid ? driven (gain[0], in[-1], bias[0]) : x[0];
        const float* previous = starts;
        if (pass.steadyShaper)
        {
            x[-1] = first;
            previous = x - 1;
        }
        else
        {
            starts[0] = first;
            for (int n = 1; n < count; ++n)
                starts[n] = driven (gain[n], in[n - 1], bias[n]);
        }
        shapeRun (style_, x, previous, gain, now, count, pass.steadyShaper);
        if (pass.fading)
        {
            shapeRun (nextStyle_, x, previous, gain, next, count, pass.steadyShaper);
            for (int n = 0; n < count; ++n)
                now[n] += (next[n] - now[n]) * pass.styleFade[n];
        }

        // The shaped signal without its static offset, plus the half-sample
        // difference between the input and its reference (the input delayed by
        // the shaping's half sample): the DC blocker's input v, taken as its
        // steps v[n] - v[n - 1].
        float reference[piece];
        for (int n = 0; n < count; ++n)
            reference[n] = (in[n - 1] + in[n]) * 0.5f;
        if (! s.valid)
            reference[0] = in[0];
        float v[piece + 1];
        v[0] = s.dcIn;
        for (int n = 0; n < count; ++n)
            v[n + 1] = now[n] + in[n] - centre[n] - reference[n];
        for (int n = 0; n < count; ++n)
            step[c][n] = v[n + 1] - v[n];
        dcIn[c] = v[count];
    }

    // The DC blocker, then the tone low-pass, both flushed.
    const float* const toneK = pass.toneK.values();
    float lows[used][piece], filtered[used][piece];
    Recursions<used> recursions;
    for (int c = 0; c < used; ++c)
    {
        recursions.dcOut[c] = states[c]->dcOut;
        recursions.low[c] = states[c]->low;
    }
    dsp::runFlushingRarely (recursions, [&] (Recursions<used>& state, auto flushing) {
        constexpr bool flushes = decltype (flushing)::value;
        Recursions<used> r = state; // held apart from the arrays written, so it can stay in registers
        for (int n = 0; n < count; ++n)
            for (int c = 0; c < used; ++c)
            {
                const float f = r.dcOut[c] * dcPole + step[c][n];
                const float low = r.low[c] + (f - r.low[c]) * toneK[n];
                r.dcOut[c] = flushes ? flush (f) : f;
                r.low[c] = flushes ? flush (low) : low;
                filtered[c][n] = f;
                lows[c][n] = r.low[c];
            }
        state = r;
        bool acts = false;
        for (int c = 0; c < used; ++c)
            acts = acts || dsp::anyFlushWouldAct (filtered[c], count) || dsp::anyFlushWouldAct (lows[c], count);
        return ! flushes && acts;
    });

    const float* const outputGain = pass.outputGain.values();
    const float* const wetShare = pass.wetShare.values();
    for (int c = 0; c < used; ++c)
    {
        State& s = *states[c];
        s.dcIn = dcIn[c];
        s.dcOut = recursions.dcOut[c];
        s.low = recursions.low[c];
        s.previous = input[c][count];
        s.valid = true;
        const float* const in = input[c] + 1;
        for (int n = 0; n < count; ++n)
            samples[c][n] = sanitise (in[n] + (lows[c][n] * outputGain[n] - in[n]) * wetShare[n], sampleLimit);
    }
}

} // namespace zel
