#include "ZelEffects/ZelVerb.h"

#include "ZelEffects/DelayVerbMath.h"

#include <cmath>

namespace zel
{

using namespace effects;

namespace
{
constexpr VerbParameters defaults {};
// Line lengths at 48 kHz and size 0 before scaling (primes, so the echoes never line up).
constexpr float base[8] = { 1499.0f, 1601.0f, 1747.0f, 1867.0f, 1999.0f, 2131.0f, 2269.0f, 2399.0f };
// Injection and tap signs of the left and the right channel, per line.
constexpr float leftSign[8] = { 1.0f, 1.0f, 1.0f, 1.0f, -1.0f, -1.0f, -1.0f, -1.0f };
constexpr float rightSign[8] = { 1.0f, 1.0f, -1.0f, -1.0f, 1.0f, 1.0f, -1.0f, -1.0f };

constexpr int controlInterval = 32;
constexpr float allpassGain = 0.6f;
constexpr float returnScale = 0.1767767f; // 1 / sqrt 32

// process reads a stretch of up to controlInterval samples from every line before
// writing it, which holds only while every read reaches back further than that:
// the shortest all-pass and the shortest modulated loop line at the lowest rate.
constexpr double lowestRate = ZelVerb::rateRule.lowest;
// The channels are sanitised as the lines sanitise: that is the unit's own limit.
static_assert (EffectDelayLine::sampleLimit == ZelVerb::sampleLimit);
static_assert (0.0043 * lowestRate > controlInterval + 1);
static_assert ((0.45 * base[0] / 48000.0 - 0.00035) * lowestRate > controlInterval + 1);

std::size_t capacityFor (double seconds, double rate)
{
    return static_cast<std::size_t> (seconds * rate) + 4;
}
} // namespace

ZelVerb::ZelVerb()
{
    // No storage until prepare: an unprepared unit passes audio through.
    setRate (48000.0);
    reset();
}

void ZelVerb::setRate (double sampleRate) noexcept
{
    sr_ = rateRule.apply (sampleRate);
    smoothing_ = dsp::glideCoefficient (10.0, sr_);
    for (int i = 0; i < lines; ++i)
    {
        const double w = twoPi * (0.130 + 0.019 * i) / sr_;
        oscStepSin_[i] = static_cast<float> (std::sin (w));
        oscStepCos_[i] = static_cast<float> (std::cos (w));
    }
}

void ZelVerb::prepare (double sampleRate, int)
{
    setRate (sampleRate);
    for (auto& line : line_)
        line.prepare (capacityFor (0.16, sr_));
    for (auto& line : predelay_)
        line.prepare (capacityFor (0.5, sr_));
    for (auto& pair : diffusion_)
        for (auto& line : pair)
            line.prepare (capacityFor (0.012, sr_));
    reset();
    setParameters (target_);
}

void ZelVerb::clearHistory() noexcept
{
    for (auto& line : line_)
        line.reset();
    for (auto& line : predelay_)
        line.reset();
    for (auto& pair : diffusion_)
        for (auto& line : pair)
            line.reset();
    for (int i = 0; i < lines; ++i)
    {
        damp_[i] = 0.0f;
        oscSin_[i] = std::sin (0.71f * static_cast<float> (i));
        oscCos_[i] = std::cos (0.71f * static_cast<float> (i));
    }
    highpass_[0] = highpass_[1] = 0.0f;
    envelope_ = 0.0f;
    controlLeft_ = 0;
    coefficientsValid_ = false;
    cleared_ = true;
}

void ZelVerb::reset() noexcept
{
    clearHistory();
    current_ = target_;
    active_ = target_.enabled ? 1.0f : 0.0f;
    first_ = true;
    cleared_ = true;
}

void ZelVerb::setParameters (const VerbParameters& p) noexcept
{
    const auto rate = static_cast<float> (sr_);
    target_.enabled = p.enabled;
    target_.size = bound (p.size, 0.0f, 1.0f, defaults.size);
    target_.decaySeconds = bound (p.decaySeconds, 0.1f, 30.0f, defaults.decaySeconds);
    target_.predelayMs = bound (p.predelayMs, 0.0f, 500.0f, defaults.predelayMs);
    target_.dampingHz = bound (p.dampingHz, 100.0f, 0.45f * rate, defaults.dampingHz);
    target_.lowcutHz = bound (p.lowcutHz, 10.0f, 0.4f * rate, defaults.lowcutHz);
    target_.width = bound (p.width, 0.0f, 2.0f, defaults.width);
    target_.duck = bound (p.duck, 0.0f, 1.0f, defaults.duck);
    target_.mix = bound (p.mix, 0.0f, 1.0f, defaults.mix);

    if (first_)
    {
        current_ = target_;
        active_ = target_.enabled ? 1.0f : 0.0f;
    }
}

void ZelVerb::controlUpdate (float controlK) noexcept
{
    const bool sizeChanged = current_.size != target_.size;
    const bool decayChanged = current_.decaySeconds != target_.decaySeconds;
    const bool dampingChanged = current_.dampingHz != target_.dampingHz;
    const bool lowcutChanged = current_.lowcutHz != target_.lowcutHz;
    dsp::glide<Landing::near> (current_.size, target_.size, controlK);
    dsp::glide<Landing::near> (current_.decaySeconds, target_.decaySeconds, controlK);
    dsp::glide<Landing::near> (current_.dampingHz, target_.dampingHz, controlK);
    dsp::glide<Landing::near> (current_.lowcutHz, target_.lowcutHz, controlK);

    // A coefficient of a value that did not change is what it was: it is computed
    // again only for a changed value (or, without the shortcuts, every time).
    const bool all = ! coefficientsValid_ || ! dsp::settledShortcuts();
    if (all || dampingChanged)
        dampingK_ = filterK (current_.dampingHz, sr_);
    if (all || lowcutChanged)
        lowcutK_ = filterK (current_.lowcutHz, sr_);

    const auto rateScale = static_cast<float> (sr_ / 48000.0);
    for (int i = 0; i < lines; ++i)
    {
        // The recursive rotation drifts off the unit circle; pull it back.
        const float norm = std::sqrt (oscSin_[i] * oscSin_[i] + oscCos_[i] * oscCos_[i]);
        if (norm > 0.0f)
        {
            oscSin_[i] /= norm;
            oscCos_[i] /= norm;
        }
        if (all || sizeChanged)
            length_[i] = (1.55f * current_.size + 0.45f) * base[i] * rateScale;
        if (all || sizeChanged || decayChanged)
            feedback_[i] = std::pow (0.001f, length_[i] / static_cast<float> (sr_) / current_.decaySeconds);
    }
    coefficientsValid_ = true;
}

void ZelVerb::process (float* const* channels, int numChannels, int numSamples) noexcept
{
    if (channels == nullptr || numSamples < 1)
        return;
    first_ = false;
    if (numChannels < 1)
        return;

    // Without lines (before prepare) there is no room to ring: pass the input through.
    if (line_[0].samples.empty() || (! target_.enabled && active_ <= 0.0f))
    {
        dry (channels, numChannels, numSamples, sampleLimit);
        return;
    }

    const StereoChannels io (channels, numChannels);
    Constants k;
    k.controlK = 1.0f - pole (5.0, sr_ / controlInterval);
    k.duckAttack = pole (5.0, sr_);
    k.duckRelease = pole (150.0, sr_);
    k.fadeStep = dsp::fadeStep (sr_);
    k.modulationDepth = static_cast<float> (0.00035 * sr_);
    k.samplesPerMs = static_cast<float> (0.001 * sr_);
    // The all-pass taps never move.
    for (int c = 0; c < 2; ++c)
    {
        k.allpassTaps[c][0] = diffusion_[c][0].tap (static_cast<float> (0.0043 * sr_));
        k.allpassTaps[c][1] = diffusion_[c][1].tap (static_cast<float> (0.0071 * sr_));
    }

    for (int n = 0; n < numSamples;)
        n += runStretch (io, n, numSamples - n, k);
}

// Up to `count` samples from `start`, at most to the next control update; returns
// how many it did. Every per-line coefficient holds for the stretch, and every
// line and all-pass reads further back than a stretch is long, so a stretch's reads
// of a line all come before its writes, one contiguous run per line. Each step runs
// over the whole stretch.
int ZelVerb::runStretch (const StereoChannels& io, int start, int count, const Constants& k) noexcept
{
    int stretch = controlLeft_;
    if (controlLeft_ <= 0)
    {
        controlUpdate (k.controlK);
        stretch = controlInterval;
    }
    int m = std::min ({ stretch, count, dsp::settledShortcuts() ? controlInterval : 1 });

    // Once off and faded out, the tail is forgotten right after that sample: the
    // stretch ends there.
    float active[controlInterval];
    float fade = active_;
    dsp::glideRun<Landing::linear> (fade, target_.enabled ? 1.0f : 0.0f, k.fadeStep, active, m);
    bool clearAfter = false;
    if (! target_.enabled && ! cleared_)
        for (int j = 0; j < m; ++j)
            if (active[j] <= 0.0f)
            {
                m = j + 1;
                clearAfter = true;
                break;
            }
    active_ = fade; // (a fade that reached 0 stays there)

    float mix[controlInterval], predelayMs[controlInterval], width[controlInterval], duck[controlInterval];
    dsp::glideRun<Landing::near> (current_.mix, target_.mix, smoothing_, mix, m);
    const bool predelayMoves = dsp::glideRun<Landing::near> (current_.predelayMs, target_.predelayMs, smoothing_, predelayMs, m);
    dsp::glideRun<Landing::near> (current_.width, target_.width, smoothing_, width, m);
    dsp::glideRun<Landing::near> (current_.duck, target_.duck, smoothing_, duck, m);

    // Input, sanitised; a single channel feeds both sides, a missing one is silence.
    float inL[controlInterval], inR[controlInterval];
    io.read (start, m, inL, inR);

    // Per sample: the modulators, the ducking envelope and the input low-cut. The
    // modulators turn every sample and move the lines' read distances; the
    // rotation steps all eight lines at once (left rolled, the loop over the lines
    // is done four at a time; unrolled, GCC leaves it scalar). The envelope and
    // low-cut are short recursions, each step waiting on the last: beside the
    // rotation they cost little. A disabled reverb takes no new input but lets its
    // tail ring during the fade.
    float modulated[lines][controlInterval];
    float level[controlInterval], envelopes[controlInterval], lowcut[2][controlInterval], x[2][controlInterval];
    for (int j = 0; j < m; ++j)
        level[j] = std::max (std::abs (inL[j]), std::abs (inR[j]));
    PerSample perSample;
    perSample.envelope = envelope_;
    std::copy (highpass_, highpass_ + 2, perSample.lowcut);
    std::copy (oscSin_, oscSin_ + lines, perSample.sin);
    std::copy (oscCos_, oscCos_ + lines, perSample.cos);
    dsp::runFlushingRarely (perSample, [&] (PerSample& state, auto flushes) {
        float sine[lines], cosine[lines];
        std::copy (state.sin, state.sin + lines, sine);
        std::copy (state.cos, state.cos + lines, cosine);
        float env = state.envelope, low0 = state.lowcut[0], low1 = state.lowcut[1];
        for (int j = 0; j < m; ++j)
        {
#pragma GCC unroll 1
            for (int i = 0; i < lines; ++i)
            {
                const float sinNext = sine[i] * oscStepCos_[i] + cosine[i] * oscStepSin_[i];
                const float cosNext = cosine[i] * oscStepCos_[i] - sine[i] * oscStepSin_[i];
                sine[i] = sinNext;
                cosine[i] = cosNext;
                modulated[i][j] = length_[i] + k.modulationDepth * sinNext;
            }
            env = envelopes[j] = envelope (env, level[j], k.duckAttack, k.duckRelease, flushes);
            const float in0 = target_.enabled ? inL[j] : 0.0f;
            const float in1 = target_.enabled ? inR[j] : 0.0f;
            low0 = lowcut[0][j] = signalPole (low0, in0, lowcutK_, flushes);
            low1 = lowcut[1][j] = signalPole (low1, in1, lowcutK_, flushes);
            x[0][j] = in0 - low0;
            x[1][j] = in1 - low1;
        }
        std::copy (sine, sine + lines, state.sin);
        std::copy (cosine, cosine + lines, state.cos);
        state.envelope = env;
        state.lowcut[0] = low0;
        state.lowcut[1] = low1;
        if constexpr (decltype (flushes)::value)
            return false;
        else
            return dsp::anyFlushWouldAct ({ envelopes, lowcut[0], lowcut[1] }, m);
    });
    envelope_ = perSample.envelope;
    std::copy (perSample.lowcut, perSample.lowcut + 2, highpass_);
    std::copy (perSample.sin, perSample.sin + lines, oscSin_);
    std::copy (perSample.cos, perSample.cos + lines, oscCos_);

    // Input side: pre-delay, two all-passes per channel. The pre-delay's tap moves
    // only while the pre-delay glides; a tap that holds and reaches back further
    // than the stretch reads it first and writes it as one run.
    EffectDelayLine::Tap predelayTaps[controlInterval];
    const bool predelayHolds = dsp::settledShortcuts() && ! predelayMoves;
    for (int j = 0; j < (predelayHolds ? 1 : m); ++j)
        predelayTaps[j] = predelay_[0].tap (std::max (predelayMs[j] * k.samplesPerMs, 1.0f));
    const auto back = predelayTaps[0].back;
    const bool predelayRuns = predelayHolds && (back == 0 || back > static_cast<std::size_t> (m));
    float diffused[2][controlInterval];
    for (int c = 0; c < 2; ++c)
    {
        float* signal = diffused[c];
        if (predelayRuns)
        {
            predelay_[c].readRun (predelayTaps[0], signal, m);
            predelay_[c].pushRun (x[c], m);
        }
        else
            for (int j = 0; j < m; ++j)
            {
                signal[j] = predelay_[c].read (predelayTaps[predelayHolds ? 0 : j]);
                predelay_[c].push (x[c][j]);
            }
        for (int j = 0; j < m; ++j)
            signal[j] = predelayMs[j] < 0.01f ? x[c][j] : signal[j];

        for (int a = 0; a < 2; ++a)
        {
            float v[controlInterval];
            diffusion_[c][a].readRun (k.allpassTaps[c][a], v, m);
            for (int j = 0; j < m; ++j)
            {
                const float y = v[j] - allpassGain * signal[j];
                v[j] = signal[j] + allpassGain * y;
                signal[j] = y;
            }
            diffusion_[c][a].pushRun (v, m);
        }
    }

    // Each line's run of reads.
    float out[lines][controlInterval];
    for (int i = 0; i < lines; ++i)
        line_[i].readRun (modulated[i], out[i], m);

    // Network outputs: the returns tap the undamped lines, the loop the damped ones.
    float damped[lines][controlInterval];
    Damping damping;
    std::copy (damp_, damp_ + lines, damping.state);
    dsp::runFlushingRarely (damping, [&] (Damping& filters, auto flushes) {
        float state[lines]; // the filters' states in registers, not behind a reference
        std::copy (filters.state, filters.state + lines, state);
        for (int j = 0; j < m; ++j)
            for (int i = 0; i < lines; ++i)
                damped[i][j] = state[i] = signalPole (state[i], out[i][j], dampingK_, flushes);
        std::copy (state, state + lines, filters.state);
        if constexpr (decltype (flushes)::value)
            return false;
        else
            return dsp::anyFlushWouldAct ({ damped[0], damped[1], damped[2], damped[3], damped[4], damped[5],
                                            damped[6], damped[7] }, m);
    });
    std::copy (damping.state, damping.state + lines, damp_);

    // The sums over the lines keep their order, sample by sample.
    float reflection[controlInterval], wetL[controlInterval], wetR[controlInterval];
    for (int j = 0; j < m; ++j)
    {
        reflection[j] = 0.0f;
        wetL[j] = 0.0f;
        wetR[j] = 0.0f;
    }
    for (int i = 0; i < lines; ++i)
        for (int j = 0; j < m; ++j)
        {
            reflection[j] += damped[i][j];
            wetL[j] += leftSign[i] * out[i][j];
            wetR[j] += rightSign[i] * out[i][j];
        }

    // Householder reflection I - (2/8) J: lossless, so only feedback_ and damping decay the loop.
    for (int j = 0; j < m; ++j)
        reflection[j] *= 0.25f;
    for (int i = 0; i < lines; ++i)
    {
        float fed[controlInterval];
        for (int j = 0; j < m; ++j)
        {
            const float injected = 0.25f * (leftSign[i] * diffused[0][j] + rightSign[i] * diffused[1][j]);
            fed[j] = injected + feedback_[i] * (damped[i][j] - reflection[j]);
        }
        line_[i].pushRun (fed, m);
    }

    // Width, ducking and the mix.
    float outL[controlInterval], outR[controlInterval];
    for (int j = 0; j < m; ++j)
    {
        const float amount = mix[j] * active[j];
        const float gain = duckGain (envelopes[j], duck[j]);
        const float mid = (wetL[j] + wetR[j]) * returnScale;
        const float side = (wetL[j] - wetR[j]) * returnScale * width[j];
        outL[j] = inL[j] + ((mid + side) * gain - inL[j]) * amount;
        outR[j] = inR[j] + ((mid - side) * gain - inR[j]) * amount;
    }
    io.write (start, m, outL, outR);

    controlLeft_ = stretch - m;
    if (clearAfter)
        clearHistory();
    if (target_.enabled)
        cleared_ = false;
    return m;
}

} // namespace zel
