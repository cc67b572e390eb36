#include "GateEngine/GateEngine.h"

#include "ZelDSP/UnitMath.h"

#include <algorithm>
#include <cmath>

namespace zel
{
namespace
{
using dsp::bound;
using dsp::decibelGain;
using dsp::flush;
using dsp::twoPi;

using dsp::Landing;

constexpr GateParameters defaults {};

// A sample as the gate accepts and emits it: non-finite -> 0, limited to its
// own +-64 (wider than most units' limit).
float sanitise (float x) noexcept
{
    return dsp::sanitise (x, GateEngine::sampleLimit);
}

float levelDb (float linear) noexcept
{
    return 20.0f * std::log10 (std::max (1.0e-6f, linear));
}

double decayPerSample (double timeSamples) noexcept
{
    return std::exp (-1.0 / timeSamples);
}
} // namespace

GateEngine::GateEngine()
{
    // Usable before prepare: every coefficient comes from the default rate.
    deriveRateConstants();
    setParameters (p_);
}

void GateEngine::deriveRateConstants() noexcept
{
    rmsCoeff_ = peakDecay_ = (float) decayPerSample (0.01 * rate_);
    noiseLearn_ = decayPerSample (rate_);
    noiseRise_ = decayPerSample (5.0 * rate_);
    noiseFall_ = decayPerSample (0.5 * rate_);
    fadeStep_ = (float) (1.0 / (0.005 * rate_));
}

void GateEngine::prepare (double sampleRate, int)
{
    rate_ = rateRule.apply (sampleRate);
    // The latency is fixed whatever the lookahead, so changing the lookahead
    // never changes what the host must compensate.
    latency_ = (int) std::lround (0.02 * rate_);
    size_ = latency_ + 1;

    for (int c = 0; c < 2; ++c)
    {
        audio_[c].assign ((size_t) size_, 0.0f);
        levels_[c].assign ((size_t) size_, 0.0f);
        filtered_[c].assign ((size_t) size_, 0.0f);
    }

    deriveRateConstants();
    setParameters (p_);
    reset();
}

void GateEngine::setParameters (const GateParameters& in) noexcept
{
    GateParameters p = in;
    p.thresholdDb     = bound (in.thresholdDb, -96.0f, 0.0f, defaults.thresholdDb);
    p.hysteresisDb    = bound (in.hysteresisDb, 0.0f, 24.0f, defaults.hysteresisDb);
    p.rangeDb         = bound (in.rangeDb, 0.0f, 100.0f, defaults.rangeDb);
    p.ratio           = bound (in.ratio, 1.0f, 100.0f, defaults.ratio);
    p.attackMs        = bound (in.attackMs, 0.01f, 500.0f, defaults.attackMs);
    p.holdMs          = bound (in.holdMs, 0.0f, 2000.0f, defaults.holdMs);
    p.releaseMs       = bound (in.releaseMs, 1.0f, 5000.0f, defaults.releaseMs);
    p.kneeDb          = bound (in.kneeDb, 0.0f, 24.0f, defaults.kneeDb);
    p.lookaheadMs     = bound (in.lookaheadMs, 0.0f, 20.0f, defaults.lookaheadMs);
    p.highpassHz      = bound (in.highpassHz, 0.0f, 20000.0f, defaults.highpassHz);
    p.lowpassHz       = bound (in.lowpassHz, 20.0f, 24000.0f, defaults.lowpassHz);
    p.detector        = in.detector == 1 ? 1 : 0;
    p.stereoLink      = bound (in.stereoLink, 0.0f, 1.0f, defaults.stereoLink);
    p.sidechainGainDb = bound (in.sidechainGainDb, -36.0f, 36.0f, defaults.sidechainGainDb);
    p.noiseMarginDb   = bound (in.noiseMarginDb, 0.0f, 36.0f, defaults.noiseMarginDb);
    p.mix             = bound (in.mix, 0.0f, 1.0f, defaults.mix);
    p.outputDb        = bound (in.outputDb, -24.0f, 24.0f, defaults.outputDb);
    p_ = p;

    lookahead_ = std::clamp ((int) std::lround (p_.lookaheadMs * 0.001 * rate_), 0, latency_);
    holdSamples_ = (int) std::lround (p_.holdMs * 0.001 * rate_);

    attack_ = decayPerSample (p_.attackMs * 0.001 * rate_);
    release_ = decayPerSample (p_.releaseMs * 0.001 * rate_);

    hp_ = p_.highpassHz <= 0.0f ? 0.0f
                                : (float) std::exp (-twoPi * std::min ((double) p_.highpassHz, 0.45 * rate_) / rate_);
    lp_ = p_.lowpassHz >= 0.49 * rate_ ? 1.0f : dsp::filterK (p_.lowpassHz, rate_);

    keyGain_ = decibelGain (p_.sidechainGainDb);
    outputGain_.setTarget (decibelGain (p_.outputDb));
}

void GateEngine::reset() noexcept
{
    for (int c = 0; c < 2; ++c)
    {
        std::fill (audio_[c].begin(), audio_[c].end(), 0.0f);
        std::fill (levels_[c].begin(), levels_[c].end(), 0.0f);
        std::fill (filtered_[c].begin(), filtered_[c].end(), 0.0f);

        hpX_[c] = hpY_[c] = lpY_[c] = rms_[c] = peak_[c] = 0.0f;
        hold_[c] = 0;
        open_[c] = false;

        // Start fully closed: a signal must first cross the threshold.
        gainDb_[c] = p_.ratio == 1.0f ? 0.0 : -(double) p_.rangeDb;
        convertedDb_[c] = gainDb_[c];
        convertedGain_[c] = decibelGain ((float) gainDb_[c]);
    }

    write_ = 0;
    enabledBlend_ = p_.enabled ? 1.0f : 0.0f;
    listenBlend_ = p_.listen ? 1.0f : 0.0f;
    mix_ = p_.mix;
    outputGain_.snap();

    inputDb_ = -120.0f;
    detectorDb_ = -120.0f;
    reductionDb_ = 0.0f;
    noiseDb_ = -70.0f;
    thresholdDb_ = p_.adaptive ? p_.noiseMarginDb - 70.0f : p_.thresholdDb;
}

void GateEngine::process (float* const* channels, int numChannels, int numSamples,
                          const float* const* sidechain, int sidechainChannels) noexcept
{
    if (channels == nullptr || numChannels < 1 || numSamples < 1 || size_ == 0)
        return;

    const int count = std::min (numChannels, maxChannels);
    float* io[2] = { channels[0], count > 1 ? channels[1] : nullptr };

    const bool external = sidechain != nullptr && sidechainChannels > 0 && sidechain[0] != nullptr;
    const float* keySource[2] = { nullptr, nullptr };
    if (external)
        for (int c = 0; c < count; ++c)
            keySource[c] = sidechain[std::min (c, sidechainChannels - 1)];

    const bool rmsDetector = p_.detector == 1;
    const float enabledTarget = p_.enabled ? 1.0f : 0.0f;
    const float listenTarget = p_.listen ? 1.0f : 0.0f;
    const float kneeHalf = 0.5f * p_.kneeDb;

    for (int i = 0; i < numSamples; ++i)
    {
        int audioRead = write_ + size_ - latency_;
        if (audioRead >= size_) audioRead -= size_;
        int detectorRead = audioRead + lookahead_;
        if (detectorRead >= size_) detectorRead -= size_;

        float dry[2] {}, level[2] {}, key[2] {};
        float inputPeak = 0.0f;

        for (int c = 0; c < count; ++c)
        {
            const float in = io[c] != nullptr ? sanitise (io[c][i]) : 0.0f;
            audio_[c][(size_t) write_] = in;
            dry[c] = audio_[c][(size_t) audioRead];

            float source = in;
            if (external && keySource[c] != nullptr)
                source = sanitise (keySource[c][i]);

            const float sc = source * keyGain_;
            const float high = hp_ != 0.0f ? hp_ * (hpY_[c] + sc - hpX_[c]) : sc;
            hpX_[c] = flush (sc);
            hpY_[c] = flush (high);
            lpY_[c] = flush (lpY_[c] + (high - lpY_[c]) * lp_);
            const float filteredKey = lpY_[c];

            rms_[c] = rmsCoeff_ * rms_[c] + (1.0f - rmsCoeff_) * filteredKey * filteredKey;
            if (rms_[c] < 1.0e-30f) rms_[c] = 0.0f;
            peak_[c] = flush (std::max (peak_[c] * peakDecay_, std::abs (filteredKey)));

            const float newest = rmsDetector ? std::sqrt (rms_[c]) : peak_[c];
            levels_[c][(size_t) write_] = newest;
            filtered_[c][(size_t) write_] = filteredKey;
            level[c] = levels_[c][(size_t) detectorRead];
            key[c] = filtered_[c][(size_t) audioRead];

            inputPeak = std::max (inputPeak, std::abs (in));
        }

        const float maximum = count >= 2 ? std::max (level[0], level[1]) : level[0];
        const float detectedDb = levelDb (maximum);

        const double t = std::clamp (detectedDb, -100.0f, 0.0f);
        if (p_.learn)
            noiseDb_ = t + (noiseDb_ - t) * noiseLearn_;
        else if (! open_[0] && ! open_[1])
            noiseDb_ = t + (noiseDb_ - t) * (t > noiseDb_ ? noiseRise_ : noiseFall_);

        thresholdDb_ = p_.adaptive ? (float) std::clamp (noiseDb_ + p_.noiseMarginDb, -90.0, 0.0) : p_.thresholdDb;

        dsp::glide<Landing::linear> (enabledBlend_, enabledTarget, fadeStep_);
        dsp::glide<Landing::linear> (listenBlend_, listenTarget, fadeStep_);
        dsp::glide<Landing::linear> (mix_, p_.mix, fadeStep_);
        outputGain_.next (16.0f * fadeStep_);

        float maximumReduction = 0.0f;

        for (int c = 0; c < count; ++c)
        {
            const float linked = level[c] + (maximum - level[c]) * p_.stereoLink;
            const float detector = linked == maximum ? detectedDb : levelDb (linked);

            if (! open_[c])
            {
                if (detector >= thresholdDb_)
                {
                    open_[c] = true;
                    hold_[c] = holdSamples_;
                }
            }
            else if (detector >= thresholdDb_ - p_.hysteresisDb)
            {
                hold_[c] = holdSamples_;
            }
            else if (hold_[c] > 0)
            {
                --hold_[c];
            }
            else
            {
                open_[c] = false;
            }

            const float deficit = thresholdDb_ - detector;
            float over;
            if (p_.kneeDb > 0.0f && deficit > -kneeHalf && deficit < kneeHalf)
                over = (deficit + kneeHalf) * (deficit + kneeHalf) / (2.0f * p_.kneeDb);
            else
                over = std::max (0.0f, deficit);

            const double target = open_[c] ? 0.0 : -(double) std::min (over * (p_.ratio - 1.0f), p_.rangeDb);

            double g = gainDb_[c];
            g = target + (g - target) * (target > g ? attack_ : release_);
            if (std::abs (g - target) < 1.0e-5)
                g = target;
            gainDb_[c] = g;

            if (g != convertedDb_[c])
            {
                convertedDb_[c] = g;
                convertedGain_[c] = decibelGain ((float) g);
            }

            float result = dry[c];
            if (enabledBlend_ != 0.0f)
            {
                const float gatedSample = convertedGain_[c] * dry[c];
                const float wet = gatedSample + (key[c] - gatedSample) * listenBlend_;
                const float effected = dry[c] + (wet - dry[c]) * mix_;
                const float out = effected * outputGain_.current();
                result = dry[c] + (out - dry[c]) * enabledBlend_;
            }

            if (io[c] != nullptr)
                io[c][i] = sanitise (result);

            maximumReduction = std::max (maximumReduction, (float) -g);
        }

        if (count == 1)
        {
            open_[1] = false;
            hold_[1] = 0;
        }

        if (i == numSamples - 1)
            inputDb_ = levelDb (inputPeak);
        detectorDb_ = detectedDb;
        reductionDb_ = maximumReduction * enabledBlend_;

        if (++write_ >= size_)
            write_ = 0;
    }
}

} // namespace zel
