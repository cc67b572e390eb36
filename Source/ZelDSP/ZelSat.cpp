#include "ZelDSP/ZelSat.h"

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
using dsp::twoPi;

float finite (float x, float fallback) noexcept { return std::isfinite (x) ? x : fallback; }
constexpr SatParameters defaults {};
constexpr SatBandParameters bandDefaults {};

// Glide toward a target that lands exactly on it once close or once the step stops making progress.
float smooth (float a, float b, float k) noexcept { return dsp::glideStep<dsp::Landing::closeOrStuck> (a, b, k); }

void bypass (float* const* channels, int numChannels, int numSamples) noexcept
{
    dsp::sanitiseChannels (channels, std::min (numChannels, ZelSat::maxChannels), numSamples, ZelSat::sampleLimit);
}

float defaultCrossover (int i) noexcept { return 60.0f * std::pow (4.0f, (float) i); } // 60, 240, 960, 3840, 15360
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

bool ZelSat::isSettled() const noexcept
{
    const int bands = target_.bands;
    if (! coefficientsValid_ || current_.bands != bands || current_.mix != target_.mix
        || current_.masterDriveDb != target_.masterDriveDb)
        return false;
    for (int i = 0; i < bands - 1; ++i)
        if (current_.crossovers[(size_t) i] != target_.crossovers[(size_t) i])
            return false;
    for (int b = 0; b < bands; ++b)
    {
        const SatBandParameters& want = target_.band[(size_t) b];
        const SatBandParameters& have = current_.band[(size_t) b];
        if (styleFade_[b] < 1.0f || want.style != style_[b] || have.driveDb != want.driveDb
            || have.mix != want.mix || have.levelDb != want.levelDb)
            return false;
    }
    return true;
}

float ZelSat::shapeSample (State& s, float sample, const SaturationCurves& curves, float dcPole) noexcept
{
    const int bands = current_.bands;
    const float input = sanitise (sample, sampleLimit);
    float remaining = input;
    float wet = 0.0f;
    for (int b = 0; b < bands; ++b)
    {
        float band;
        if (b < bands - 1)
        {
            s.low[b] = flush (s.low[b] + (remaining - s.low[b]) * splitK_[b]);
            band = s.low[b];
            remaining -= band;
        }
        else
        {
            band = remaining;
        }

        float distorted = band;
        if (blend_[b] > 0.0f)
        {
            const float drive = drive_[b];
            const float driven = std::clamp (band * drive, -256.0f, 256.0f);
            const float previousDriven = s.valid[b] ? std::clamp (s.previous[b] * drive, -256.0f, 256.0f) : driven;
            float shaped = curves.integrated (driven, previousDriven, style_[b], drive, s.shaped[b]);
            if (styleFade_[b] < 1.0f)
                shaped += (curves.integrated (driven, previousDriven, nextStyle_[b], drive) - shaped) * styleFade_[b];
            const float reference = s.valid[b] ? (s.previous[b] + band) * 0.5f : band;
            distorted = band + (shaped - reference) * blend_[b];
        }
        s.previous[b] = band;
        s.valid[b] = true;
        wet += distorted * level_[b];
    }

    const float residual = wet - input;
    // The input difference first: added to the decaying output after it, a large
    // constant residual would round the decay away and leave an offset behind.
    const float filtered = s.dcOut * dcPole + (residual - s.dcIn);
    s.dcIn = residual;
    s.dcOut = flush (filtered);
    return sanitise (input + filtered * current_.mix, sampleLimit);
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
    const float dcPole = (float) std::exp (-twoPi * 5.0 / sr_);
    const int channelCount = std::min (numChannels, maxChannels);
    const SaturationCurves& curves = *curves_;

    if (isSettled())
    {
        // Every per-sample glide would leave its value as it is: only the samples run.
        for (int n = 0; n < numSamples; ++n)
            for (int c = 0; c < channelCount; ++c)
                if (float* samples = channels[c])
                    samples[n] = shapeSample (state_[c], samples[n], curves, dcPole);
        return;
    }

    for (int n = 0; n < numSamples; ++n)
    {
        current_.mix = smooth (current_.mix, target_.mix, smoothing_);
        const bool masterChanged = current_.masterDriveDb != target_.masterDriveDb;
        current_.masterDriveDb = smooth (current_.masterDriveDb, target_.masterDriveDb, smoothing_);

        const int bands = target_.bands;
        const bool bandsSame = current_.bands == bands;
        for (int i = 0; i < bands - 1; ++i)
        {
            float& f = current_.crossovers[(size_t) i];
            if (coefficientsValid_ && f == target_.crossovers[(size_t) i] && bandsSame)
                continue;
            f = smooth (f, target_.crossovers[(size_t) i], smoothing_);
            splitK_[i] = dsp::filterK (f, sr_);
        }

        for (int b = 0; b < bands; ++b)
        {
            const SatBandParameters& want = target_.band[(size_t) b];
            SatBandParameters& have = current_.band[(size_t) b];
            if (styleFade_[b] >= 1.0f && want.style != style_[b])
            {
                nextStyle_[b] = want.style;
                styleFade_[b] = 0.0f;
            }
            if (coefficientsValid_ && ! masterChanged && bandsSame && have.driveDb == want.driveDb
                && have.mix == want.mix && have.levelDb == want.levelDb)
                continue;
            have.driveDb = smooth (have.driveDb, want.driveDb, smoothing_);
            have.mix = smooth (have.mix, want.mix, smoothing_);
            have.levelDb = smooth (have.levelDb, want.levelDb, smoothing_);
            drive_[b] = decibelGain (have.driveDb + current_.masterDriveDb);
            blend_[b] = (1.0f - 1.0f / drive_[b]) * have.mix;
            level_[b] = decibelGain (have.levelDb);
        }
        current_.bands = bands;
        coefficientsValid_ = true;

        for (int c = 0; c < channelCount; ++c)
            if (float* samples = channels[c])
                samples[n] = shapeSample (state_[c], samples[n], curves, dcPole);

        for (int b = 0; b < bands; ++b)
        {
            if (styleFade_[b] < 1.0f)
            {
                styleFade_[b] = std::min (1.0f, styleFade_[b] + styleStep_);
                if (styleFade_[b] >= 1.0f)
                    style_[b] = nextStyle_[b];
            }
        }
    }
}

} // namespace zel
