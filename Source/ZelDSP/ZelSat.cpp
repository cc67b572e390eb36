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

// Whether flushing any of the `count` values would change it.
bool anyFlushable (const float* x, int count) noexcept
{
    int flushable = 0;
    for (int n = 0; n < count; ++n)
        flushable |= flush (x[n]) != x[n] ? 1 : 0;
    return flushable != 0;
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

    if (dsp::settledShortcuts() && isSettled())
    {
        // Every per-sample glide would leave its value as it is: only the samples run,
        // in pieces, two channels at a time.
        int used[maxChannels] {};
        int count = 0;
        for (int c = 0; c < channelCount; ++c)
            if (channels[c] != nullptr)
                used[count++] = c;
        for (int start = 0; start < numSamples; start += piece)
            for (int first = 0; first < count; first += 2)
            {
                const int length = std::min (piece, numSamples - start);
                if (first + 1 < count)
                {
                    State* const states[] = { &state_[used[first]], &state_[used[first + 1]] };
                    float* const samples[] = { channels[used[first]] + start, channels[used[first + 1]] + start };
                    processSettled<2> (states, samples, length, curves, dcPole);
                }
                else
                {
                    State* const states[] = { &state_[used[first]] };
                    float* const samples[] = { channels[used[first]] + start };
                    processSettled<1> (states, samples, length, curves, dcPole);
                }
            }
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

// The band splits of a settled piece for `group` channels side by side, all bands in
// one loop so that their recursions overlap, as `shapeSample` computes them
// (`flushing` or not). When no band is shaped (`blocking`) the band sum and the DC
// blocker join the same loop; `dcState` receives its last input and output.
template <int group, int splits, bool flushing, bool blocking>
void ZelSat::splitPiece (State* const* states, Piece& p, float dcPole, float (*dcState)[2]) const noexcept
{
    float low[group][splits > 0 ? splits : 1];
    float dcIn[group], dcOut[group];
    for (int c = 0; c < group; ++c)
    {
        for (int b = 0; b < splits; ++b)
            low[c][b] = states[c]->low[b];
        dcIn[c] = states[c]->dcIn;
        dcOut[c] = states[c]->dcOut;
    }
    for (int n = 0; n < p.count; ++n)
        for (int c = 0; c < group; ++c)
        {
            const float input = p.input[c][n];
            float remaining = input;
            float wet = 0.0f;
            for (int b = 0; b < splits; ++b)
            {
                const float next = low[c][b] + (remaining - low[c][b]) * splitK_[b];
                low[c][b] = flushing ? flush (next) : next;
                p.bands[c][b][n + 1] = low[c][b];
                remaining -= low[c][b];
                if constexpr (blocking)
                    wet += low[c][b] * level_[b];
            }
            p.bands[c][splits][n + 1] = remaining;
            if constexpr (blocking)
            {
                wet += remaining * level_[splits];
                const float residual = wet - input;
                const float filtered = dcOut[c] * dcPole + (residual - dcIn[c]);
                dcIn[c] = residual;
                dcOut[c] = flushing ? flush (filtered) : filtered;
                p.filtered[c][n] = filtered;
            }
        }
    for (int c = 0; c < group; ++c)
    {
        dcState[c][0] = dcIn[c];
        dcState[c][1] = dcOut[c];
    }
}

// The splits first without their flushes (they sit on the recursions' critical
// path); only if a value then lies where a flush would change it (decaying into
// silence) does the piece run again with them. The result is the flushing one.
template <int group, int splits>
void ZelSat::splitSettled (State* const* states, Piece& p, bool blocking, float dcPole) const noexcept
{
    float dcState[group][2];
    auto flushable = [&] {
        bool any = false;
        for (int c = 0; c < group; ++c)
        {
            for (int b = 0; b < splits; ++b)
                any = any || anyFlushable (p.bands[c][b] + 1, p.count);
            any = any || (blocking && anyFlushable (p.filtered[c], p.count));
        }
        return any;
    };
    if (blocking)
    {
        splitPiece<group, splits, false, true> (states, p, dcPole, dcState);
        if (flushable())
            splitPiece<group, splits, true, true> (states, p, dcPole, dcState);
    }
    else
    {
        splitPiece<group, splits, false, false> (states, p, dcPole, dcState);
        if (flushable())
            splitPiece<group, splits, true, false> (states, p, dcPole, dcState);
    }
    for (int c = 0; c < group; ++c)
    {
        for (int b = 0; b < splits; ++b)
            states[c]->low[b] = p.bands[c][b][p.count];
        if (blocking)
        {
            states[c]->dcIn = dcState[c][0];
            states[c]->dcOut = dcState[c][1];
        }
    }
}

// The DC blocker of a settled piece whose bands were shaped, from the band sums
// `wet`: the input steps, then the recursion for the channels side by side (first
// without the flush, as the splits).
template <int group>
void ZelSat::blockSettled (State* const* states, Piece& p, const float (*wet)[piece], float dcPole) const noexcept
{
    float step[group][piece];
    for (int c = 0; c < group; ++c)
    {
        float residual[piece + 1];
        residual[0] = states[c]->dcIn;
        for (int n = 0; n < p.count; ++n)
            residual[n + 1] = wet[c][n] - p.input[c][n];
        for (int n = 0; n < p.count; ++n)
            step[c][n] = residual[n + 1] - residual[n];
        states[c]->dcIn = residual[p.count];
    }
    auto recurse = [&] (auto flushing) {
        float out[group];
        for (int c = 0; c < group; ++c)
            out[c] = states[c]->dcOut;
        for (int n = 0; n < p.count; ++n)
            for (int c = 0; c < group; ++c)
            {
                p.filtered[c][n] = out[c] * dcPole + step[c][n];
                out[c] = decltype (flushing)::value ? flush (p.filtered[c][n]) : p.filtered[c][n];
            }
        bool any = false;
        for (int c = 0; c < group; ++c)
            any = any || anyFlushable (p.filtered[c], p.count);
        if (! decltype (flushing)::value && any)
            return false;
        for (int c = 0; c < group; ++c)
            states[c]->dcOut = out[c];
        return true;
    };
    if (! recurse (std::false_type {}))
        recurse (std::true_type {});
}

// One settled piece of `group` channels: each step of `shapeSample` as a pass over
// the piece, with the same operations in the same order per sample, so the same output.
template <int group>
void ZelSat::processSettled (State* const* states, float* const* samples, int count, const SaturationCurves& curves,
                             float dcPole) noexcept
{
    const int bandCount = current_.bands;
    bool shaping = false;
    for (int b = 0; b < bandCount; ++b)
        shaping = shaping || blend_[b] > 0.0f;

    Piece p;
    p.count = count;
    for (int c = 0; c < group; ++c)
        for (int n = 0; n < count; ++n)
            p.input[c][n] = sanitise (samples[c][n], sampleLimit);

    switch (bandCount - 1)
    {
        case 0: splitSettled<group, 0> (states, p, ! shaping, dcPole); break;
        case 1: splitSettled<group, 1> (states, p, ! shaping, dcPole); break;
        case 2: splitSettled<group, 2> (states, p, ! shaping, dcPole); break;
        case 3: splitSettled<group, 3> (states, p, ! shaping, dcPole); break;
        case 4: splitSettled<group, 4> (states, p, ! shaping, dcPole); break;
        default: splitSettled<group, 5> (states, p, ! shaping, dcPole); break;
    }

    for (int c = 0; c < group; ++c)
    {
        State& s = *states[c];
        for (int b = 0; b < bandCount; ++b)
        {
            // Nothing before (just reset): the segment and the reference start at the
            // band's first sample itself; (a + a) * 0.5 is a exactly.
            p.bands[c][b][0] = s.valid[b] ? s.previous[b] : p.bands[c][b][1];
            s.previous[b] = p.bands[c][b][count];
            s.valid[b] = true;
        }
    }

    if (shaping)
    {
        float wet[group][piece];
        for (int c = 0; c < group; ++c)
        {
            State& s = *states[c];
            float driven[piece + 1], shaped[piece];
            for (int n = 0; n < count; ++n)
                wet[c][n] = 0.0f;
            for (int b = 0; b < bandCount; ++b)
            {
                const float* const band = p.bands[c][b] + 1;
                const float blend = blend_[b], level = level_[b];
                if (blend > 0.0f)
                {
                    const float drive = drive_[b];
                    for (int n = -1; n < count; ++n)
                        driven[n + 1] = std::clamp (band[n] * drive, -256.0f, 256.0f);
                    curves.integratedRun (driven + 1, shaped, count, style_[b], drive, s.shaped[b]);
                    for (int n = 0; n < count; ++n)
                        wet[c][n] += (band[n] + (shaped[n] - (band[n - 1] + band[n]) * 0.5f) * blend) * level;
                }
                else
                {
                    for (int n = 0; n < count; ++n)
                        wet[c][n] += band[n] * level;
                }
            }
        }
        blockSettled<group> (states, p, wet, dcPole);
    }

    const float mix = current_.mix;
    for (int c = 0; c < group; ++c)
        for (int n = 0; n < count; ++n)
            samples[c][n] = sanitise (p.input[c][n] + p.filtered[c][n] * mix, sampleLimit);
}

} // namespace zel
