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
// The lines' run sanitiser doubles as the unit's own for input and output.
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

    if (! coefficientsValid_ || dampingChanged)
        dampingK_ = filterK (current_.dampingHz, sr_);
    if (! coefficientsValid_ || lowcutChanged)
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
        if (! coefficientsValid_ || sizeChanged)
            length_[i] = (1.55f * current_.size + 0.45f) * base[i] * rateScale;
        if (! coefficientsValid_ || sizeChanged || decayChanged)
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

    const StereoChannels io (channels, numChannels, sampleLimit);

    const float controlK = 1.0f - pole (5.0, sr_ / controlInterval);
    const float duckAttack = pole (5.0, sr_);
    const float duckRelease = pole (150.0, sr_);
    const auto allpassA = static_cast<float> (0.0043 * sr_);
    const auto allpassB = static_cast<float> (0.0071 * sr_);
    const auto modulationDepth = static_cast<float> (0.00035 * sr_);
    const auto samplesPerMs = static_cast<float> (0.001 * sr_);
    // The all-pass taps never move; the pre-delay tap moves only while it glides.
    EffectDelayLine::Tap allpassTaps[2][2];
    for (int c = 0; c < 2; ++c)
    {
        allpassTaps[c][0] = diffusion_[c][0].tap (allpassA);
        allpassTaps[c][1] = diffusion_[c][1].tap (allpassB);
    }
    const auto predelayTap = [&] { return predelay_[0].tap (std::max (current_.predelayMs * samplesPerMs, 1.0f)); };
    auto predelayAt = predelayTap();

    // A glide that stood still stays still while its target does (all of this call).
    bool mixMoving = true;
    bool predelayMoving = true;
    bool widthMoving = true;
    bool duckMoving = true;
    // The on/off ramp rests at its end (0 or 1) until the switch flips.
    const bool fading = active_ != (target_.enabled ? 1.0f : 0.0f);

    // The samples run in stretches between control updates, so every per-line
    // coefficient holds for a whole stretch. Every line and all-pass reads further
    // back than a stretch is long, so a stretch's reads of a line all come before
    // its writes, one contiguous run per line.
    for (int n0 = 0; n0 < numSamples;)
    {
        int stretch = controlLeft_;
        if (controlLeft_ <= 0)
        {
            controlUpdate (controlK);
            stretch = controlInterval;
        }
        int m = std::min (stretch, numSamples - n0);

        float inL[controlInterval], inR[controlInterval];
        float amount[controlInterval], width[controlInterval], level[controlInterval], duck[controlInterval];
        float x[2][controlInterval];
        bool direct[controlInterval];
        EffectDelayLine::Tap predelayTaps[controlInterval];
        bool predelayFixed = true;
        bool clearAfter = false;

        // Input, sanitised; a single channel feeds both sides, a missing one is silence.
        if (io.left != nullptr)
            EffectDelayLine::sanitiseRun (io.left + n0, inL, m);
        else
            std::fill (inL, inL + m, 0.0f);
        if (! io.stereo)
            std::copy (inL, inL + m, inR);
        else if (io.right != nullptr)
            EffectDelayLine::sanitiseRun (io.right + n0, inR, m);
        else
            std::fill (inR, inR + m, 0.0f);

        // Per-sample state: the lines' modulated read distances, fades, glides,
        // ducking envelope and the input low-cut. These recursions are short
        // sums, each waiting on the last; one loop lets them run side by side.
        float modulated[lines][controlInterval];
        for (int k = 0; k < m; ++k)
        {
            // The rotation steps all eight lines at once; left rolled, the loop
            // over the lines is done four at a time (unrolled, GCC leaves it scalar).
#pragma GCC unroll 1
            for (int i = 0; i < lines; ++i)
            {
                const float sinNext = oscSin_[i] * oscStepCos_[i] + oscCos_[i] * oscStepSin_[i];
                const float cosNext = oscCos_[i] * oscStepCos_[i] - oscSin_[i] * oscStepSin_[i];
                oscSin_[i] = sinNext;
                oscCos_[i] = cosNext;
                modulated[i][k] = length_[i] + modulationDepth * sinNext;
            }

            if (fading)
                active_ = fade (active_, target_.enabled, sr_);
            if (mixMoving)
                mixMoving = dsp::glide<Landing::near> (current_.mix, target_.mix, smoothing_);
            if (predelayMoving)
            {
                predelayMoving = dsp::glide<Landing::near> (current_.predelayMs, target_.predelayMs, smoothing_);
                if (predelayMoving)
                {
                    predelayAt = predelayTap();
                    predelayFixed = false;
                }
            }
            if (widthMoving)
                widthMoving = dsp::glide<Landing::near> (current_.width, target_.width, smoothing_);
            if (duckMoving)
                duckMoving = dsp::glide<Landing::near> (current_.duck, target_.duck, smoothing_);

            // envelope () with both products formed before the choice between them.
            const float peak = std::max (std::abs (inL[k]), std::abs (inR[k]));
            const float rise = (envelope_ - peak) * duckAttack;
            const float fall = (envelope_ - peak) * duckRelease;
            envelope_ = flushRarely (peak + (envelope_ < peak ? rise : fall));
            amount[k] = current_.mix * active_;
            width[k] = current_.width;
            level[k] = envelope_;
            duck[k] = current_.duck;

            for (int c = 0; c < 2; ++c)
            {
                const float in = target_.enabled ? (c == 0 ? inL[k] : inR[k]) : 0.0f;
                highpass_[c] = flushRarely (highpass_[c] + (in - highpass_[c]) * lowcutK_);
                x[c][k] = in - highpass_[c];
            }
            predelayTaps[k] = predelayAt;
            direct[k] = current_.predelayMs < 0.01f;

            // Once faded out, the tail is forgotten right after this sample.
            if (! target_.enabled && active_ <= 0.0f && ! cleared_)
            {
                m = k + 1;
                clearAfter = true;
            }
        }

        // Input side: pre-delay, two all-passes per channel.
        float diffused[2][controlInterval];
        for (int c = 0; c < 2; ++c)
        {
            float* s = diffused[c];
            const auto back = predelayTaps[0].back;
            if (predelayFixed && (back == 0 || back > static_cast<std::size_t> (m)))
            {
                predelay_[c].readRun (predelayTaps[0], s, m);
                predelay_[c].pushRun (x[c], m);
            }
            else
            {
                for (int k = 0; k < m; ++k)
                {
                    s[k] = predelay_[c].read (predelayTaps[k]);
                    predelay_[c].push (x[c][k]);
                }
            }
            for (int k = 0; k < m; ++k)
                s[k] = direct[k] ? x[c][k] : s[k];

            for (int a = 0; a < 2; ++a)
            {
                float v[controlInterval];
                diffusion_[c][a].readRun (allpassTaps[c][a], v, m);
                for (int k = 0; k < m; ++k)
                {
                    const float y = v[k] - allpassGain * s[k];
                    v[k] = s[k] + allpassGain * y;
                    s[k] = y;
                }
                diffusion_[c][a].pushRun (v, m);
            }
        }

        // Each line's run of reads.
        float out[lines][controlInterval];
        for (int i = 0; i < lines; ++i)
            line_[i].readRun (modulated[i], out[i], m);

        // Network outputs: the returns tap the undamped lines, the loop the damped ones
        // (signalPole () with its flush off the chain).
        float damped[lines][controlInterval];
        float state[lines]; // the filters' states in registers, not behind `this`
        std::copy (damp_, damp_ + lines, state);
        for (int k = 0; k < m; ++k)
            for (int i = 0; i < lines; ++i)
                damped[i][k] = state[i] = flushRarely (state[i] + (out[i][k] - state[i]) * dampingK_);
        std::copy (state, state + lines, damp_);

        // The sums over the lines keep their order, sample by sample.
        float reflection[controlInterval], wetL[controlInterval], wetR[controlInterval];
        for (int k = 0; k < m; ++k)
        {
            reflection[k] = 0.0f;
            wetL[k] = 0.0f;
            wetR[k] = 0.0f;
        }
        for (int i = 0; i < lines; ++i)
            for (int k = 0; k < m; ++k)
            {
                reflection[k] += damped[i][k];
                wetL[k] += leftSign[i] * out[i][k];
                wetR[k] += rightSign[i] * out[i][k];
            }

        // Householder reflection I - (2/8) J: lossless, so only feedback_ and damping decay the loop.
        for (int k = 0; k < m; ++k)
            reflection[k] *= 0.25f;
        for (int i = 0; i < lines; ++i)
        {
            float fed[controlInterval];
            for (int k = 0; k < m; ++k)
            {
                const float injected = 0.25f * (leftSign[i] * diffused[0][k] + rightSign[i] * diffused[1][k]);
                fed[k] = injected + feedback_[i] * (damped[i][k] - reflection[k]);
            }
            line_[i].pushRun (fed, m);
        }

        float outL[controlInterval], outR[controlInterval];
        for (int k = 0; k < m; ++k)
        {
            const float gain = duckGain (level[k], duck[k]);
            const float mid = (wetL[k] + wetR[k]) * returnScale;
            const float side = (wetL[k] - wetR[k]) * returnScale * width[k];
            outL[k] = inL[k] + ((mid + side) * gain - inL[k]) * amount[k];
            outR[k] = inR[k] + ((mid - side) * gain - inR[k]) * amount[k];
        }
        if (io.left != nullptr)
            EffectDelayLine::sanitiseRun (outL, io.left + n0, m);
        if (io.right != nullptr)
            EffectDelayLine::sanitiseRun (outR, io.right + n0, m);

        controlLeft_ = stretch - m;
        n0 += m;
        if (clearAfter)
            clearHistory();
        if (target_.enabled)
            cleared_ = false;
    }
}

} // namespace zel
