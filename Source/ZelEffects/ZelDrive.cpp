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
    const bool settled = coefficientsValid_ && target_.enabled && active_ >= 1.0f && styleFade_ >= 1.0f
                         && target_.style == style_ && current_.driveDb == target_.driveDb
                         && current_.toneHz == target_.toneHz && current_.bias == target_.bias
                         && current_.outputDb == target_.outputDb && current_.mix == target_.mix;
    if (settled)
    {
        const float wetShare = active_ * current_.mix;
        for (int n = 0; n < numSamples; ++n)
            for (int c = 0; c < channelCount; ++c)
                if (float* samples = channels[c])
                    shapeSample (state_[c], samples[n], centre_, wetShare);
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

} // namespace zel
