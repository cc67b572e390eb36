#include "GateEngine/GateEngine.h"

#include "ZelDSP/ChannelLanes.h"
#include "ZelDSP/LogExp.h"
#include "ZelDSP/RareFlush.h"
#include "ZelDSP/UnitMath.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace zel
{
namespace
{
using dsp::bound;
using dsp::decibelGain;
using dsp::twoPi;
using dsp::lanes::LaneBits;
using dsp::lanes::Lanes;

constexpr GateParameters defaults {};

// A sample as the gate accepts and emits it: non-finite -> 0, limited to its
// own +-64 (wider than most units' limit).
float sanitise (float x) noexcept
{
    return dsp::sanitise (x, GateEngine::sampleLimit);
}

// Levels in dB: 20 log10 of the level floored at 1e-6 (-120 dB).
constexpr float levelFloor = 1.0e-6f;

float decibelsOfFloored (float level) noexcept
{
    return 20.0f * dsp::log10Of (level);
}

float levelDb (float linear) noexcept
{
    return decibelsOfFloored (std::max (levelFloor, linear));
}

// levelDb over a pass, in place. (The floor in a loop of its own: inside the
// logarithm's loop it keeps the compiler from vectorising it.)
void decibelsOf (float* levels, int length) noexcept
{
    for (int i = 0; i < length; ++i)
        levels[i] = std::max (levelFloor, levels[i]);
    for (int i = 0; i < length; ++i)
        levels[i] = decibelsOfFloored (levels[i]);
}

// `on ? a : b`, chosen through the bits: a loop of it vectorises, where a float
// choice keeps the compiler from vectorising while it honours floating-point traps.
float choose (bool on, float a, float b) noexcept
{
    const auto mask = -static_cast<std::int32_t> (on);
    return __builtin_bit_cast (float, (__builtin_bit_cast (std::int32_t, a) & mask)
                                          | (__builtin_bit_cast (std::int32_t, b) & ~mask));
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

// The key filters and both detectors of a channel pair, one channel in each of
// two lanes (a mono call leaves the second lane idle at zero).
struct KeyFilters
{
    Lanes hpX {}, hpY {}, lpY {}, rms {}, peak {};  // high-pass input and output, low-pass, mean square, peak
};

struct KeyCoefficients
{
    bool highPass;
    float keyGain;
    Lanes hp, lp, rmsCoeff, rmsWeight, peakDecay;
};

// A state value after its step. Flushing: with every lane under `floor` in
// magnitude set to +0 (at 1e-20 that is dsp::flush). Not flushing: as it is,
// noting in `acts` the lanes where that would have changed its bits.
template <typename Flushes>
Lanes settle (Lanes x, float floor, LaneBits& acts) noexcept
{
    const LaneBits under = dsp::lanes::magnitude (x) < floor;
    if constexpr (Flushes::value)
        return (Lanes) ((LaneBits) x & ~under);
    acts |= under & (LaneBits) x;
    return x;
}

// Filter and follower states under 1e-20 become 0, the mean square under 1e-30.
constexpr float stateFloor = 1.0e-20f;
constexpr float meanSquareFloor = 1.0e-30f;

// `length` samples of the key filters and detectors from `keyA` and `keyB`:
// high-pass, low-pass, the mean square and the peak follower (both run
// whatever the detector choice, so switching continues from the true state);
// the filtered key and the newest mean square and peak of each sample go to
// `keys`, `meanSquares` and `peaks`. Not flushing, true when a flush would have
// acted somewhere.
template <typename Flushes>
bool runKeyFilters (KeyFilters& f, const KeyCoefficients& k, const float* keyA, const float* keyB,
                    Lanes* keys, Lanes* meanSquares, Lanes* peaks, int length, Flushes) noexcept
{
    const bool highPass = k.highPass;
    LaneBits acts {};
    for (int i = 0; i < length; ++i)
    {
        const Lanes sc = dsp::lanes::pair (keyA[i], keyB[i]) * k.keyGain;
        const Lanes high = highPass ? k.hp * (f.hpY + sc - f.hpX) : sc;
        f.hpX = settle<Flushes> (sc, stateFloor, acts);
        f.hpY = settle<Flushes> (high, stateFloor, acts);
        f.lpY = settle<Flushes> (f.lpY + (high - f.lpY) * k.lp, stateFloor, acts);
        const Lanes key = f.lpY;

        f.rms = settle<Flushes> (k.rmsCoeff * f.rms + k.rmsWeight * key * key, meanSquareFloor, acts);
        f.peak = settle<Flushes> (dsp::lanes::maximum (f.peak * k.peakDecay, dsp::lanes::magnitude (key)), stateFloor, acts);

        keys[i] = key;
        meanSquares[i] = f.rms;
        peaks[i] = f.peak;
    }
    return (acts[0] | acts[1]) != 0;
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
    outputTarget_ = decibelGain (p_.outputDb);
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
    outputGain_ = outputTarget_;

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

    for (int start = 0; start < numSamples; start += passLength)
    {
        const int length = std::min (passLength, numSamples - start);
        processPass (io, count, start, length, keySource, start + length == numSamples);
    }
}

void GateEngine::processPass (float* const* io, int count, int start, int length, const float* const* keySource,
                              bool lastOfCall) noexcept
{
    Pass pass;
    for (int c = 0; c < 2; ++c)
    {
        float* input = pass.input[c];
        if (c < count && io[c] != nullptr)
            for (int i = 0; i < length; ++i)
                input[i] = sanitise (io[c][start + i]);
        else
            std::fill (input, input + length, 0.0f);

        pass.keyIn[c] = input;
        if (c < count && keySource[c] != nullptr)
        {
            for (int i = 0; i < length; ++i)
                pass.sidechain[c][i] = sanitise (keySource[c][start + i]);
            pass.keyIn[c] = pass.sidechain[c];
        }
    }

    keyAndRings (pass, count, length);
    detectorLevels (pass, count, length);
    fades (pass, length);
    gateSamples (pass, count, length);

    for (int c = 0; c < count; ++c)
        if (io[c] != nullptr)
            output (pass, c, io[c] + start, length);

    detectorDb_ = pass.detectedDb[length - 1];
    reductionDb_ = pass.reduction * pass.enabled[length - 1];
    if (lastOfCall)
    {
        float inputPeak = 0.0f;
        for (int c = 0; c < count; ++c)
            inputPeak = std::max (inputPeak, std::abs (pass.input[c][length - 1]));
        inputDb_ = levelDb (inputPeak);
    }
}

// Key filters, detectors and the three rings over a pass.
void GateEngine::keyAndRings (Pass& pass, int count, int length) noexcept
{
    const KeyCoefficients k { hp_ != 0.0f, keyGain_, dsp::lanes::broadcast (hp_), dsp::lanes::broadcast (lp_),
                              dsp::lanes::broadcast (rmsCoeff_), dsp::lanes::broadcast (1.0f - rmsCoeff_),
                              dsp::lanes::broadcast (peakDecay_) };
    KeyFilters filters;
    for (int c = 0; c < count; ++c)
    {
        filters.hpX[c] = hpX_[c]; filters.hpY[c] = hpY_[c]; filters.lpY[c] = lpY_[c];
        filters.rms[c] = rms_[c]; filters.peak[c] = peak_[c];
    }
    Lanes keys[passLength], meanSquares[passLength], peaks[passLength];
    dsp::runFlushingRarely (filters, [&] (KeyFilters& f, auto flushes) {
        return runKeyFilters (f, k, pass.keyIn[0], pass.keyIn[1], keys, meanSquares, peaks, length, flushes);
    });
    for (int c = 0; c < count; ++c)
    {
        hpX_[c] = filters.hpX[c]; hpY_[c] = filters.hpY[c]; lpY_[c] = filters.lpY[c];
        rms_[c] = filters.rms[c]; peak_[c] = filters.peak[c];
    }

    // The rings: every read of the pass before any of its writes. Dry audio and
    // key come from before the pass (the latency is longer than a pass); a
    // detector level read less than the detector's delay into the pass is the
    // pass's own.
    int audioRead = write_ + size_ - latency_;
    if (audioRead >= size_) audioRead -= size_;
    int detectorRead = audioRead + lookahead_;
    if (detectorRead >= size_) detectorRead -= size_;
    const int fromRing = std::min (length, latency_ - lookahead_);
    const bool rmsDetector = p_.detector == 1;
    for (int c = 0; c < count; ++c)
    {
        float newest[passLength], filteredKey[passLength];
        for (int i = 0; i < length; ++i)
        {
            newest[i] = rmsDetector ? std::sqrt (meanSquares[i][c]) : peaks[i][c];
            filteredKey[i] = keys[i][c];
        }

        readRing (audio_[c], audioRead, pass.dry[c], length);
        readRing (filtered_[c], audioRead, pass.key[c], length);
        readRing (levels_[c], detectorRead, pass.level[c], fromRing);
        std::copy (newest, newest + (length - fromRing), pass.level[c] + fromRing);

        writeRing (audio_[c], write_, pass.input[c], length);
        writeRing (levels_[c], write_, newest, length);
        writeRing (filtered_[c], write_, filteredKey, length);
    }
    write_ += length;
    if (write_ >= size_)
        write_ -= size_;
}

// The loudest level and each channel's linked level over a pass, in dB.
void GateEngine::detectorLevels (Pass& pass, int count, int length) const noexcept
{
    float* maximum = pass.detectedDb;
    if (count >= 2)
        for (int i = 0; i < length; ++i)
            maximum[i] = std::max (pass.level[0][i], pass.level[1][i]);
    else
        std::copy (pass.level[0], pass.level[0] + length, maximum);

    for (int c = 0; c < count; ++c)
    {
        float* linked = pass.level[c];
        int alone = 0;
        for (int i = 0; i < length; ++i)
        {
            linked[i] = linked[i] + (maximum[i] - linked[i]) * p_.stereoLink;
            alone |= static_cast<int> (linked[i] != maximum[i]);
        }
        // Where the linked level is the loudest, its dB is the loudest's.
        const bool own = alone != 0 || ! dsp::settledShortcuts();
        if (own)
            decibelsOf (linked, length);
        pass.detectorDb[c] = own ? linked : pass.detectedDb;
    }
    decibelsOf (maximum, length);
}

// The fades and the output gain after each sample's step.
void GateEngine::fades (Pass& pass, int length) noexcept
{
    using dsp::Landing;
    dsp::glideRun<Landing::linear> (enabledBlend_, p_.enabled ? 1.0f : 0.0f, fadeStep_, pass.enabled, length);
    dsp::glideRun<Landing::linear> (listenBlend_, p_.listen ? 1.0f : 0.0f, fadeStep_, pass.listen, length);
    dsp::glideRun<Landing::linear> (mix_, p_.mix, fadeStep_, pass.mix, length);
    dsp::glideRun<Landing::linear> (outputGain_, outputTarget_, 16.0f * fadeStep_, pass.output, length);
}

// The gate sample by sample over a pass: noise floor, threshold, and each
// channel's state and gain.
void GateEngine::gateSamples (Pass& pass, int count, int length) noexcept
{
    const float kneeHalf = 0.5f * p_.kneeDb;
    for (int i = 0; i < length; ++i)
    {
        trackNoiseFloor (pass.detectedDb[i]);

        float maximumReduction = 0.0f;
        for (int c = 0; c < count; ++c)
        {
            const double g = gateStep (c, pass.detectorDb[c][i], kneeHalf);
            pass.gain[c][i] = convertedGain_[c];
            maximumReduction = std::max (maximumReduction, (float) -g);
        }
        pass.reduction = maximumReduction;

        if (count == 1)
        {
            open_[1] = false;
            hold_[1] = 0;
        }

        if (dsp::settledShortcuts() && restsOpen (count))
            i = skipWhileOpen (pass, count, i + 1, length) - 1;
    }
}

// (The steps below are inline: in a position-independent build the compiler
// would otherwise call a member function the library exports, once a sample.)

// One sample of the noise floor (learning, or while every gate is closed) and
// the threshold that follows it when adaptive.
inline void GateEngine::trackNoiseFloor (float detectedDb) noexcept
{
    const double t = std::clamp (detectedDb, -100.0f, 0.0f);
    if (p_.learn)
        noiseDb_ = t + (noiseDb_ - t) * noiseLearn_;
    else if (! open_[0] && ! open_[1])
        noiseDb_ = t + (noiseDb_ - t) * (t > noiseDb_ ? noiseRise_ : noiseFall_);

    thresholdDb_ = p_.adaptive ? (float) std::clamp (noiseDb_ + p_.noiseMarginDb, -90.0, 0.0) : p_.thresholdDb;
}

// The level below which an open gate counts its hold down.
inline float GateEngine::hysteresisLine() const noexcept
{
    return thresholdDb_ - p_.hysteresisDb;
}

// One sample of channel `c`'s gate: open/hold/close against the threshold, the
// gain it wants, the gain's glide and its linear value (kept in convertedGain_).
// The gain in dB.
inline double GateEngine::gateStep (int c, float detector, float kneeHalf) noexcept
{
    if (! open_[c])
    {
        if (detector >= thresholdDb_)
        {
            open_[c] = true;
            hold_[c] = holdSamples_;
        }
    }
    else if (detector >= hysteresisLine())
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

// Whether the gate rests open after a step: every channel open with its hold
// full and its gain at 0 dB (reached, so the glide holds it there), the floor
// not learning (so it holds while a gate is open, and the threshold with it).
// A further step at a level at or above the hysteresis line then re-arms the
// full hold and wants 0 dB: it changes nothing.
inline bool GateEngine::restsOpen (int count) const noexcept
{
    if (p_.learn)
        return false;
    for (int c = 0; c < count; ++c)
        if (! open_[c] || hold_[c] != holdSamples_ || gainDb_[c] != 0.0)
            return false;
    return true;
}

// From sample `from` of a pass on, while the gate rests open, the samples whose
// levels stay at or above the hysteresis line: their gains are the ones in force
// (and their largest reduction the last sample's). The first sample not skipped.
inline int GateEngine::skipWhileOpen (Pass& pass, int count, int from, int length) const noexcept
{
    const float line = hysteresisLine();
    int below = 0;  // (| rather than an early exit, so that the loop vectorises)
    for (int c = 0; c < count; ++c)
        for (int i = from; i < length; ++i)
            below |= static_cast<int> (! (pass.detectorDb[c][i] >= line));

    int end = length;
    for (int c = 0; c < count && below != 0; ++c)
    {
        int i = from;
        while (i < end && pass.detectorDb[c][i] >= line)
            ++i;
        end = i;
    }

    for (int c = 0; c < count; ++c)
        std::fill (pass.gain[c] + from, pass.gain[c] + end, convertedGain_[c]);
    return end;
}

// Channel `c`'s output over a pass: the gated audio (or, listening, the key)
// mixed with the dry audio, scaled by the output gain, faded in by the enable
// fade (exactly the dry audio while the gate is off).
void GateEngine::output (const Pass& pass, int c, float* out, int length) noexcept
{
    const float* dry = pass.dry[c];
    const float* key = pass.key[c];
    const float* gain = pass.gain[c];
    for (int i = 0; i < length; ++i)
    {
        const float gatedSample = gain[i] * dry[i];
        const float wet = gatedSample + (key[i] - gatedSample) * pass.listen[i];
        const float effected = dry[i] + (wet - dry[i]) * pass.mix[i];
        const float gained = effected * pass.output[i];
        const float faded = dry[i] + (gained - dry[i]) * pass.enabled[i];
        out[i] = sanitise (choose (pass.enabled[i] != 0.0f, faded, dry[i]));
    }
}

} // namespace zel
