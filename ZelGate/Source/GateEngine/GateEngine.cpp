#include "GateEngine/GateEngine.h"

#include "ZelDSP/ChannelLanes.h"
#include "ZelDSP/LogExp.h"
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
    return 20.0f * dsp::log10Of (std::max (1.0e-6f, linear));
}

double decayPerSample (double timeSamples) noexcept
{
    return std::exp (-1.0 / timeSamples);
}

// `length` values of a ring from position `from` on, wrapping (length <= ring size).
void readRing (const std::vector<float>& ring, int from, float* out, int length) noexcept
{
    const int first = std::min (length, (int) ring.size() - from);
    std::copy (ring.data() + from, ring.data() + from + first, out);
    std::copy (ring.data(), ring.data() + (length - first), out + first);
}

void writeRing (std::vector<float>& ring, int to, const float* in, int length) noexcept
{
    const int first = std::min (length, (int) ring.size() - to);
    std::copy (in, in + first, ring.data() + to);
    std::copy (in + first, in + length, ring.data());
}

// Whether a linear glide step would still move `value`: once it does not, it
// never will for the same target and step.
bool glides (float value, float target, float step) noexcept
{
    return dsp::glideStep<Landing::linear> (value, target, step) != value;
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

    // With the blends and the output gain settled, the block is taken in passes
    // (see processSettled).
    const float enabledTarget = p_.enabled ? 1.0f : 0.0f;
    const float listenTarget = p_.listen ? 1.0f : 0.0f;
    const bool settled = dsp::settledShortcuts() && ! glides (enabledBlend_, enabledTarget, fadeStep_) && ! glides (listenBlend_, listenTarget, fadeStep_)
                      && ! glides (mix_, p_.mix, fadeStep_) && ! outputGain_.isSmoothing (16.0f * fadeStep_);
    if (! settled)
    {
        processPerSample (io, count, numSamples, keySource);
        return;
    }

    for (int start = 0; start < numSamples; start += passLength)
        processSettled (io, count, start, std::min (passLength, numSamples - start), numSamples, keySource);
}

// One sample of the noise floor (learning, or while every gate is closed) and
// the threshold that follows it when adaptive.
void GateEngine::trackNoiseFloor (float detectedDb) noexcept
{
    const double t = std::clamp (detectedDb, -100.0f, 0.0f);
    if (p_.learn)
        noiseDb_ = t + (noiseDb_ - t) * noiseLearn_;
    else if (! open_[0] && ! open_[1])
        noiseDb_ = t + (noiseDb_ - t) * (t > noiseDb_ ? noiseRise_ : noiseFall_);

    thresholdDb_ = p_.adaptive ? (float) std::clamp (noiseDb_ + p_.noiseMarginDb, -90.0, 0.0) : p_.thresholdDb;
}

// One sample of channel `c`'s gate: open/hold/close against the threshold, the
// gain it wants, the gain's glide and its linear value (kept in convertedGain_).
// The gain in dB.
double GateEngine::gateStep (int c, float detector, float kneeHalf) noexcept
{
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

    return g;
}

void GateEngine::processPerSample (float* const* io, int count, int numSamples, const float* const* keySource) noexcept
{
    const bool external = keySource[0] != nullptr;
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

        trackNoiseFloor (detectedDb);

        dsp::glide<Landing::linear> (enabledBlend_, enabledTarget, fadeStep_);
        dsp::glide<Landing::linear> (listenBlend_, listenTarget, fadeStep_);
        dsp::glide<Landing::linear> (mix_, p_.mix, fadeStep_);
        outputGain_.next (16.0f * fadeStep_);

        float maximumReduction = 0.0f;

        for (int c = 0; c < count; ++c)
        {
            const float linked = level[c] + (maximum - level[c]) * p_.stereoLink;
            const float detector = linked == maximum ? detectedDb : levelDb (linked);

            const double g = gateStep (c, detector, kneeHalf);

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

// The settled path: the same arithmetic as processPerSample in the same order
// for every sample, regrouped into passes over `length` samples. The key
// filters, detectors and rings run per channel (both channels side by side);
// the detector levels in dB (the units' own log10: the same floats one at a time or several
// at once) over the pass; the gate's states, noise floor and gain sample by
// sample; the output over the pass.
void GateEngine::processSettled (float* const* io, int count, int start, int length, int numSamples,
                                 const float* const* keySource) noexcept
{
    Pass pass;
    if (count == 2)
        keyAndRings<2> (pass, io, start, length, keySource);
    else
        keyAndRings<1> (pass, io, start, length, keySource);

    float* maximum = pass.detectedDb;
    if (count >= 2)
        for (int i = 0; i < length; ++i)
            maximum[i] = std::max (pass.level[0][i], pass.level[1][i]);
    else
        std::copy (pass.level[0], pass.level[0] + length, maximum);

    // Each channel's linked level; its dB only where it is not the loudest level.
    for (int c = 0; c < count; ++c)
    {
        float* linked = pass.level[c];
        int alone = 0;
        for (int i = 0; i < length; ++i)
        {
            linked[i] = linked[i] + (maximum[i] - linked[i]) * p_.stereoLink;
            alone |= static_cast<int> (linked[i] != maximum[i]);
        }
        pass.ownLevels[c] = alone != 0;
        if (pass.ownLevels[c])
            decibelsOf (linked, length);
    }
    decibelsOf (maximum, length);

    if (! holdsOpen (pass, count, length))
        gateSamples (pass, count, length);
    detectorDb_ = pass.detectedDb[length - 1];
    if (start + length == numSamples)
        inputDb_ = levelDb (pass.lastInputPeak);

    // The output, with every blend holding still (local copies: the compiler
    // cannot tell the output's stores from the unit's members).
    const float outputGain = outputGain_.current();
    const float listenBlend = listenBlend_, mix = mix_, enabledBlend = enabledBlend_;
    for (int c = 0; c < count; ++c)
    {
        if (io[c] == nullptr)
            continue;
        float* x = io[c] + start;
        const float* dry = pass.dry[c];
        if (enabledBlend == 0.0f)
        {
            for (int i = 0; i < length; ++i)
                x[i] = sanitise (dry[i]);
            continue;
        }
        const float* key = pass.key[c];
        const float* gain = pass.gain[c];
        for (int i = 0; i < length; ++i)
        {
            const float gatedSample = gain[i] * dry[i];
            const float wet = gatedSample + (key[i] - gatedSample) * listenBlend;
            const float effected = dry[i] + (wet - dry[i]) * mix;
            const float out = effected * outputGain;
            x[i] = sanitise (dry[i] + (out - dry[i]) * enabledBlend);
        }
    }
}

// Whether the whole pass keeps every channel open at full gain, and if so its
// outcome: with the gates open, the gains at 0 dB and every detector level at or
// above the hysteresis line, each sample re-arms the hold and glides nothing; the
// noise floor (not learning) holds still while a gate is open, and with it the
// threshold.
bool GateEngine::holdsOpen (Pass& pass, int count, int length) noexcept
{
    if (p_.learn)
        return false;
    for (int c = 0; c < count; ++c)
        if (! open_[c] || gainDb_[c] != 0.0 || convertedDb_[c] != 0.0)
            return false;

    const float threshold = p_.adaptive ? (float) std::clamp (noiseDb_ + p_.noiseMarginDb, -90.0, 0.0) : p_.thresholdDb;
    const float line = threshold - p_.hysteresisDb;
    int below = 0;
    for (int c = 0; c < count; ++c)
    {
        const float* detector = pass.ownLevels[c] ? pass.level[c] : pass.detectedDb;
        for (int i = 0; i < length; ++i)
            below |= static_cast<int> (! (detector[i] >= line));
    }
    if (below != 0)
        return false;

    thresholdDb_ = threshold;
    for (int c = 0; c < count; ++c)
    {
        hold_[c] = holdSamples_;
        gainDb_[c] = 0.0;  // a -0 becomes +0 at the first step
        std::fill (pass.gain[c], pass.gain[c] + length, convertedGain_[c]);
    }
    if (count == 1)
    {
        open_[1] = false;
        hold_[1] = 0;
    }
    // The largest reduction is -(-0 or +0) = 0 at every sample.
    reductionDb_ = 0.0f * enabledBlend_;
    return true;
}

// The gate sample by sample over a pass: noise floor, threshold, and each
// channel's state and gain.
void GateEngine::gateSamples (Pass& pass, int count, int length) noexcept
{
    const float kneeHalf = 0.5f * p_.kneeDb;
    for (int i = 0; i < length; ++i)
    {
        const float detectedDb = pass.detectedDb[i];
        trackNoiseFloor (detectedDb);

        float maximumReduction = 0.0f;
        for (int c = 0; c < count; ++c)
        {
            // levelDb (linked) (equal to detectedDb where linked is the loudest level).
            const float detector = pass.ownLevels[c] ? pass.level[c][i] : detectedDb;
            const double g = gateStep (c, detector, kneeHalf);
            pass.gain[c][i] = convertedGain_[c];
            maximumReduction = std::max (maximumReduction, (float) -g);
        }

        if (count == 1)
        {
            open_[1] = false;
            hold_[1] = 0;
        }
        reductionDb_ = maximumReduction * enabledBlend_;
    }
}

// levelDb over a pass, in place. (The floor in a pass of its own: inside the
// logarithm's loop it keeps the compiler from vectorising it.)
void GateEngine::decibelsOf (float* levels, int length) noexcept
{
    for (int i = 0; i < length; ++i)
        levels[i] = std::max (1.0e-6f, levels[i]);
    for (int i = 0; i < length; ++i)
        levels[i] = 20.0f * dsp::log10Of (levels[i]);
}

// Inputs, key filters, detectors and the three rings of `Channels` channels
// over a pass: the filters of both channels at once, then the rings.
template <int Channels>
void GateEngine::keyAndRings (Pass& pass, float* const* io, int start, int length, const float* const* keySource) noexcept
{
    // Sanitised input and key (the key is the input unless a sidechain feeds it).
    float input[Channels][passLength] {}, keyIn[Channels][passLength] {};
    for (int c = 0; c < Channels; ++c)
    {
        if (io[c] != nullptr)
            for (int i = 0; i < length; ++i)
                input[c][i] = sanitise (io[c][start + i]);
        else
            std::fill (input[c], input[c] + length, 0.0f);

        if (keySource[c] != nullptr)
            for (int i = 0; i < length; ++i)
                keyIn[c][i] = sanitise (keySource[c][start + i]);
        else
            std::copy (input[c], input[c] + length, keyIn[c]);
    }

    float newest[Channels][passLength], filteredKey[Channels][passLength];
    if constexpr (Channels == 2)
        keyPair (keyIn[0], keyIn[1], newest[0], newest[1], filteredKey[0], filteredKey[1], length);
    else
        keyChannel (0, keyIn[0], newest[0], filteredKey[0], length);

    // The rings: every read of the pass before any of its writes. Dry audio and
    // key come from before the pass (the latency is longer than a pass); a
    // detector level read less than the detector's delay into the pass is the
    // pass's own.
    int audioRead = write_ + size_ - latency_;
    if (audioRead >= size_) audioRead -= size_;
    int detectorRead = audioRead + lookahead_;
    if (detectorRead >= size_) detectorRead -= size_;
    const int fromRing = std::min (length, latency_ - lookahead_);
    for (int c = 0; c < Channels; ++c)
    {
        readRing (audio_[c], audioRead, pass.dry[c], length);
        readRing (filtered_[c], audioRead, pass.key[c], length);
        readRing (levels_[c], detectorRead, pass.level[c], fromRing);
        std::copy (newest[c], newest[c] + (length - fromRing), pass.level[c] + fromRing);

        writeRing (audio_[c], write_, input[c], length);
        writeRing (levels_[c], write_, newest[c], length);
        writeRing (filtered_[c], write_, filteredKey[c], length);
    }
    write_ += length;
    if (write_ >= size_)
        write_ -= size_;

    float inputPeak = 0.0f;
    for (int c = 0; c < Channels; ++c)
        inputPeak = std::max (inputPeak, std::abs (input[c][length - 1]));
    pass.lastInputPeak = inputPeak;
}

// One channel's key filters and detectors over a pass: the key, high-passed,
// low-passed and scaled, and the detector's newest level (RMS or peak; both are
// kept running so that switching continues from the true state).
void GateEngine::keyChannel (int c, const float* keyIn, float* newest, float* filteredKey, int length) noexcept
{
    const bool rmsDetector = p_.detector == 1;
    const float hp = hp_, lp = lp_, rmsCoeff = rmsCoeff_, peakDecay = peakDecay_, keyGain = keyGain_;
    float hpX = hpX_[c], hpY = hpY_[c], lpY = lpY_[c], rms = rms_[c], peak = peak_[c];

    for (int i = 0; i < length; ++i)
    {
        const float sc = keyIn[i] * keyGain;
        const float high = hp != 0.0f ? hp * (hpY + sc - hpX) : sc;
        hpX = flush (sc);
        hpY = flush (high);
        lpY = flush (lpY + (high - lpY) * lp);
        const float key = lpY;

        rms = rmsCoeff * rms + (1.0f - rmsCoeff) * key * key;
        if (rms < 1.0e-30f) rms = 0.0f;
        peak = flush (std::max (peak * peakDecay, std::abs (key)));

        newest[i] = rmsDetector ? std::sqrt (rms) : peak;
        filteredKey[i] = key;
    }

    hpX_[c] = hpX; hpY_[c] = hpY; lpY_[c] = lpY; rms_[c] = rms; peak_[c] = peak;
}

// keyChannel for both channels at once, one in each of two lanes.
void GateEngine::keyPair (const float* keyA, const float* keyB, float* newestA, float* newestB,
                          float* filteredA, float* filteredB, int length) noexcept
{
    using dsp::lanes::Lanes;
    using dsp::lanes::broadcast;

    const bool rmsDetector = p_.detector == 1;
    const bool highPass = hp_ != 0.0f;
    const Lanes hp = broadcast (hp_), lp = broadcast (lp_), rmsCoeff = broadcast (rmsCoeff_);
    const Lanes rmsWeight = broadcast (1.0f - rmsCoeff_), peakDecay = broadcast (peakDecay_);
    const float keyGain = keyGain_;
    Lanes hpX = dsp::lanes::pair (hpX_[0], hpX_[1]), hpY = dsp::lanes::pair (hpY_[0], hpY_[1]);
    Lanes lpY = dsp::lanes::pair (lpY_[0], lpY_[1]), rms = dsp::lanes::pair (rms_[0], rms_[1]);
    Lanes peak = dsp::lanes::pair (peak_[0], peak_[1]);

    for (int i = 0; i < length; ++i)
    {
        const Lanes sc = dsp::lanes::pair (keyA[i], keyB[i]) * keyGain;
        const Lanes high = highPass ? hp * (hpY + sc - hpX) : sc;
        hpX = dsp::lanes::flush (sc);
        hpY = dsp::lanes::flush (high);
        lpY = dsp::lanes::flush (lpY + (high - lpY) * lp);
        const Lanes key = lpY;

        rms = rmsCoeff * rms + rmsWeight * key * key;
        rms = rms < 1.0e-30f ? Lanes {} : rms;
        peak = dsp::lanes::flush (dsp::lanes::maximum (peak * peakDecay, dsp::lanes::magnitude (key)));

        newestA[i] = rmsDetector ? std::sqrt (rms[0]) : peak[0];
        newestB[i] = rmsDetector ? std::sqrt (rms[1]) : peak[1];
        filteredA[i] = key[0];
        filteredB[i] = key[1];
    }

    for (int c = 0; c < 2; ++c)
    {
        hpX_[c] = hpX[c]; hpY_[c] = hpY[c]; lpY_[c] = lpY[c]; rms_[c] = rms[c]; peak_[c] = peak[c];
    }
}

} // namespace zel
