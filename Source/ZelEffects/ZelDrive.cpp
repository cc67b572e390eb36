#include "ZelEffects/ZelDrive.h"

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
using dsp::fade;
using dsp::filterK;
using dsp::flush;
using dsp::limit;
using dsp::sanitise;
using dsp::signalPole;
using dsp::twoPi;

constexpr DriveParameters defaults {};

// Curve of each style; "Hard Clip" (2) is shaped by the drive itself.
constexpr int styleCurve[6] = { 0, 1, 0, 4, 5, 6 };

int channelsUsed (int n) noexcept { return std::min (n, ZelDrive::maxChannels); }

void dry (float* const* channels, int numChannels, int numSamples) noexcept
{
    dsp::sanitiseChannels (channels, channelsUsed (numChannels), numSamples, ZelDrive::sampleLimit);
}

// Antiderivative of the hard clip.
double drivePrimitive (double v) noexcept
{
    return std::fabs (v) <= 1.0 ? v * v * 0.5 : std::fabs (v) - 0.5;
}

float shaped (const SaturationCurves& curves, float x, float previous, int style, float drive,
              SaturationMemo& memo) noexcept
{
    if (style == 2)
    {
        const double d = (double) x - (double) previous;
        if (std::fabs (d) < 1e-4)
            return std::clamp ((x + previous) * 0.5f, -1.0f, 1.0f);
        return (float) ((drivePrimitive (x) - drivePrimitive (previous)) / d);
    }
    return curves.integrated (x, previous, styleCurve[style], drive, memo);
}

float shaped (const SaturationCurves& curves, float x, float previous, int style, float drive) noexcept
{
    SaturationMemo none;
    return shaped (curves, x, previous, style, drive, none);
}

float smoothingFor (double rate) noexcept { return dsp::glideCoefficient (5.0, rate); }

// A settled run is cut into pieces of this many samples, so that the passes over it
// keep their intermediates on the stack (nothing is allocated).
constexpr int piece = 256;

// The DC blocker and the tone filter of a settled piece, for `channels` channels side
// by side. Their flushes sit on the recursions' critical path, so the piece first runs
// without them; only if a value then lies where a flush would have changed it
// (0 < |value| < 1e-20, which happens only while decaying into silence) is it run
// again with them. Either way the values are those of the flushing recursion.
struct Recursion
{
    float dcPole, toneK;
    int count;

    template <int channels, bool flushing>
    void pass (const float (*step)[piece], float (*filtered)[piece], float (*lows)[piece], float* dc,
               float* low) const noexcept
    {
        float d[channels], l[channels];
        for (int c = 0; c < channels; ++c)
        {
            d[c] = dc[c];
            l[c] = low[c];
        }
        for (int n = 0; n < count; ++n)
            for (int c = 0; c < channels; ++c)
            {
                const float f = d[c] * dcPole + step[c][n];
                const float next = l[c] + (f - l[c]) * toneK;
                d[c] = flushing ? flush (f) : f;
                l[c] = flushing ? flush (next) : next;
                filtered[c][n] = f;
                lows[c][n] = l[c];
            }
        for (int c = 0; c < channels; ++c)
        {
            dc[c] = d[c];
            low[c] = l[c];
        }
    }

    template <int channels>
    void run (const float (*step)[piece], float (*filtered)[piece], float (*lows)[piece], float* dc,
              float* low) const noexcept
    {
        float d[channels], l[channels];
        std::copy (dc, dc + channels, d);
        std::copy (low, low + channels, l);
        pass<channels, false> (step, filtered, lows, d, l);
        int flushable = 0;
        for (int c = 0; c < channels; ++c)
            for (int n = 0; n < count; ++n)
                flushable |= (flush (filtered[c][n]) != filtered[c][n] ? 1 : 0) | (flush (lows[c][n]) != lows[c][n] ? 1 : 0);
        if (flushable == 0)
        {
            std::copy (d, d + channels, dc);
            std::copy (l, l + channels, low);
            return;
        }
        pass<channels, true> (step, filtered, lows, dc, low);
    }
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

    const SaturationCurves& curves = *curves_;
    const float dcPole = (float) std::exp (-twoPi * 5.0 / sr_);
    const float styleStep = (float) (1.0 / (0.006 * sr_));
    const int channelCount = channelsUsed (numChannels);

    // One sample of one channel through the curve, the DC blocker and the tone filter.
    auto shapeSample = [&] (State& s, float& sample, float centre, float wetShare) noexcept
    {
        const float input = sanitise (sample, sampleLimit);
        const float x = std::clamp (driveGain_ * input + current_.bias, -256.0f, 256.0f);
        const float p = s.valid ? std::clamp (driveGain_ * s.previous + current_.bias, -256.0f, 256.0f) : x;
        float y = shaped (curves, x, p, style_, driveGain_, s.shaped);
        if (styleFade_ < 1.0f)
            y += (shaped (curves, x, p, nextStyle_, driveGain_) - y) * styleFade_;
        const float reference = s.valid ? (s.previous + input) * 0.5f : input;
        const float v = y + input - centre - reference;

        // The input difference first, so a large constant v cannot round the decay away.
        const float f = s.dcOut * dcPole + (v - s.dcIn);
        s.dcIn = v;
        s.dcOut = flush (f);
        s.low = signalPole (s.low, f, toneK_);
        s.previous = input;
        s.valid = true;

        sample = sanitise (input + (s.low * outputGain_ - input) * wetShare, sampleLimit);
    };

    // Settled (on, faded in, nothing gliding, no style change): every per-sample
    // glide and fade step would leave its value as it is, so only the samples run.
    // Both channels go side by side, so their recursions overlap.
    const bool settled = dsp::settledShortcuts() && coefficientsValid_ && target_.enabled && active_ >= 1.0f && styleFade_ >= 1.0f
                         && target_.style == style_ && current_.driveDb == target_.driveDb
                         && current_.toneHz == target_.toneHz && current_.bias == target_.bias
                         && current_.outputDb == target_.outputDb && current_.mix == target_.mix;
    if (settled)
    {
        for (int start = 0; start < numSamples; start += piece)
            processSettledPiece (channels, channelCount, start, std::min (piece, numSamples - start));
        cleared_ = false;
        return;
    }

    for (int n = 0; n < numSamples; ++n)
    {
        const bool driveMoving = current_.driveDb != target_.driveDb;
        const bool toneMoving = current_.toneHz != target_.toneHz;
        const bool biasMoving = current_.bias != target_.bias;
        const bool outputMoving = current_.outputDb != target_.outputDb;
        dsp::glide<Landing::near> (current_.driveDb, target_.driveDb, smoothing_);
        dsp::glide<Landing::near> (current_.toneHz, target_.toneHz, smoothing_);
        dsp::glide<Landing::near> (current_.bias, target_.bias, smoothing_);
        dsp::glide<Landing::near> (current_.outputDb, target_.outputDb, smoothing_);
        dsp::glide<Landing::near> (current_.mix, target_.mix, smoothing_);

        active_ = fade (active_, target_.enabled, sr_);

        const bool driveChanged = ! coefficientsValid_ || driveMoving;
        if (driveChanged)
            driveGain_ = decibelGain (current_.driveDb);
        if (! coefficientsValid_ || outputMoving)
            outputGain_ = decibelGain (current_.outputDb);
        if (! coefficientsValid_ || toneMoving)
            toneK_ = filterK (current_.toneHz, sr_);

        bool fadeStarted = false;
        if (styleFade_ >= 1.0f && target_.style != style_)
        {
            nextStyle_ = target_.style;
            styleFade_ = 0.0f;
            fadeStarted = true;
        }

        // The curve's value at the bias point is the static offset the bias adds.
        if (fadeStarted || driveChanged || biasMoving)
        {
            const float b = current_.bias;
            centre_ = shaped (curves, b, b, style_, driveGain_);
            nextCentre_ = styleFade_ < 1.0f ? shaped (curves, b, b, nextStyle_, driveGain_) : centre_;
        }
        coefficientsValid_ = true;

        const float centre = styleFade_ < 1.0f ? centre_ + (nextCentre_ - centre_) * styleFade_ : centre_;
        const float wetShare = active_ * current_.mix;

        for (int c = 0; c < channelCount; ++c)
        {
            float* samples = channels[c];
            if (samples == nullptr)
                continue;
            shapeSample (state_[c], samples[n], centre, wetShare);
        }

        if (styleFade_ < 1.0f)
        {
            styleFade_ = std::min (1.0f, styleFade_ + styleStep);
            if (styleFade_ >= 1.0f)
            {
                style_ = nextStyle_;
                centre_ = nextCentre_;
            }
        }

        if (! target_.enabled)
        {
            if (active_ <= 0.0f && ! cleared_)
            {
                for (auto& s : state_)
                    s = State {};
                cleared_ = true;
                // Faded out: the rest of the block is dry, so the cleared state stays
                // cleared until the unit is enabled again.
                float* rest[maxChannels] {};
                for (int c = 0; c < channelCount; ++c)
                    rest[c] = channels[c] != nullptr ? channels[c] + n + 1 : nullptr;
                dry (rest, channelCount, numSamples - n - 1);
                return;
            }
        }
        else
        {
            cleared_ = false;
        }
    }
}

// Settled: every parameter, the fade and the style stand still, so each step of
// `shapeSample` splits into passes over the piece. The curve depends only on the
// input and runs ahead per channel; only the DC blocker and the tone filter recur,
// and they run for both channels side by side. Every value is computed by the same
// operations in the same order as `shapeSample`, so the output is the same.
void ZelDrive::processSettledPiece (float* const* channels, int channelCount, int start, int count) noexcept
{
    const SaturationCurves& curves = *curves_;
    const float dcPole = (float) std::exp (-twoPi * 5.0 / sr_);
    const float gain = driveGain_, bias = current_.bias, centre = centre_;
    const float toneK = toneK_, outputGain = outputGain_;
    const float wetShare = active_ * current_.mix;

    // Index 0 of `input` and `x` holds the sample before the piece.
    float input[maxChannels][piece + 1];
    float x[maxChannels][piece + 1];
    float step[maxChannels][piece];
    float* out[maxChannels] {};
    State* states[maxChannels] {};
    int used = 0;

    for (int c = 0; c < channelCount; ++c)
    {
        if (channels[c] == nullptr)
            continue;
        State& s = state_[c];
        float* const samples = channels[c] + start;
        float* const in = input[used] + 1;
        float* const xs = x[used] + 1;
        float* const y = step[used];
        out[used] = samples;
        states[used] = &s;
        ++used;

        for (int n = 0; n < count; ++n)
            in[n] = sanitise (samples[n], sampleLimit);
        for (int n = 0; n < count; ++n)
            xs[n] = std::clamp (gain * in[n] + bias, -256.0f, 256.0f);
        // Nothing before (just reset): the segment and the reference start at the
        // first sample itself; (a + a) * 0.5 is a exactly.
        in[-1] = s.valid ? s.previous : in[0];
        xs[-1] = s.valid ? std::clamp (gain * s.previous + bias, -256.0f, 256.0f) : xs[0];

        if (style_ == 2)
            for (int n = 0; n < count; ++n)
                y[n] = shaped (curves, xs[n], xs[n - 1], style_, gain, s.shaped);
        else
            curves.integratedRun (xs, y, count, styleCurve[style_], gain, s.shaped);

        // The DC blocker's input v, then its step v[n] - v[n-1] in place of the curve.
        float* const v = x[used - 1] + 1; // the curve's inputs are used up
        v[-1] = s.dcIn;
        for (int n = 0; n < count; ++n)
            v[n] = y[n] + in[n] - centre - (in[n - 1] + in[n]) * 0.5f;
        for (int n = 0; n < count; ++n)
            y[n] = v[n] - v[n - 1];
        s.dcIn = v[count - 1];
        s.previous = in[count - 1];
        s.valid = true;
    }

    // The recursions, then the blend, which the compiler vectorises.
    auto blend = [&] (int k, const float* lowPass)
    {
        const float* in = input[k] + 1;
        float* const samples = out[k];
        for (int n = 0; n < count; ++n)
            samples[n] = sanitise (in[n] + (lowPass[n] * outputGain - in[n]) * wetShare, sampleLimit);
    };
    float dc[maxChannels], low[maxChannels];
    for (int k = 0; k < used; ++k)
    {
        dc[k] = states[k]->dcOut;
        low[k] = states[k]->low;
    }
    float filtered[maxChannels][piece], lows[maxChannels][piece];
    const Recursion recursion { dcPole, toneK, count };
    if (used == 2)
        recursion.run<2> (step, filtered, lows, dc, low);
    else if (used == 1)
        recursion.run<1> (step, filtered, lows, dc, low);
    for (int k = 0; k < used; ++k)
    {
        states[k]->dcOut = dc[k];
        states[k]->low = low[k];
    }
    for (int k = 0; k < used; ++k)
        blend (k, lows[k]);
}

} // namespace zel
