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

    for (int n = 0; n < numSamples; ++n)
    {
        if (controlLeft_ <= 0)
        {
            controlUpdate (controlK);
            controlLeft_ = controlInterval - 1;
        }
        else
        {
            --controlLeft_;
        }

        active_ = fade (active_, target_.enabled, sr_);
        dsp::glide<Landing::near> (current_.mix, target_.mix, smoothing_);
        if (dsp::glide<Landing::near> (current_.predelayMs, target_.predelayMs, smoothing_))
            predelayAt = predelayTap();
        dsp::glide<Landing::near> (current_.width, target_.width, smoothing_);
        dsp::glide<Landing::near> (current_.duck, target_.duck, smoothing_);

        const float inL = io.inputLeft (n);
        const float inR = io.inputRight (n, inL);
        envelope_ = envelope (envelope_, std::max (std::abs (inL), std::abs (inR)), duckAttack, duckRelease);

        // Input side: low-cut, pre-delay, two all-passes per channel.
        float diffused[2];
        for (int c = 0; c < 2; ++c)
        {
            float x = target_.enabled ? (c == 0 ? inL : inR) : 0.0f;
            highpass_[c] = signalPole (highpass_[c], x, lowcutK_);
            x -= highpass_[c];

            const float delayed = predelay_[c].read (predelayAt);
            predelay_[c].push (x);
            float s = current_.predelayMs < 0.01f ? x : delayed;

            for (int a = 0; a < 2; ++a)
            {
                const float v = diffusion_[c][a].read (allpassTaps[c][a]);
                const float y = v - allpassGain * s;
                diffusion_[c][a].push (s + allpassGain * y);
                s = y;
            }
            diffused[c] = s;
        }

        // Network outputs: the returns tap the undamped lines, the loop the damped ones.
        // The per-line arithmetic runs as plain loops over the eight lines (the
        // compiler does them four at a time); only the reads and writes go one by one.
        float distance[lines];
        for (int i = 0; i < lines; ++i)
        {
            const float sinNext = oscSin_[i] * oscStepCos_[i] + oscCos_[i] * oscStepSin_[i];
            const float cosNext = oscCos_[i] * oscStepCos_[i] - oscSin_[i] * oscStepSin_[i];
            oscSin_[i] = sinNext;
            oscCos_[i] = cosNext;
            distance[i] = length_[i] + modulationDepth * sinNext;
        }

        float out[lines];
        for (int i = 0; i < lines; ++i)
            out[i] = line_[i].read (distance[i]);

        for (int i = 0; i < lines; ++i)
            damp_[i] = signalPole (damp_[i], out[i], dampingK_);

        float sum = 0.0f;
        float wetL = 0.0f;
        float wetR = 0.0f;
        for (int i = 0; i < lines; ++i)
        {
            sum += damp_[i];
            wetL += leftSign[i] * out[i];
            wetR += rightSign[i] * out[i];
        }

        // Householder reflection I - (2/8) J: lossless, so only feedback_ and damping decay the loop.
        const float reflection = 0.25f * sum;
        float fed[lines];
        for (int i = 0; i < lines; ++i)
        {
            const float injected = 0.25f * (leftSign[i] * diffused[0] + rightSign[i] * diffused[1]);
            fed[i] = injected + feedback_[i] * (damp_[i] - reflection);
        }
        for (int i = 0; i < lines; ++i)
            line_[i].push (fed[i]);

        const float mid = (wetL + wetR) * returnScale;
        const float side = (wetL - wetR) * returnScale * current_.width;
        const float amount = current_.mix * active_;
        const float g = duckGain (envelope_, current_.duck);
        io.write (n, inL + ((mid + side) * g - inL) * amount, inR + ((mid - side) * g - inR) * amount);

        if (! target_.enabled && active_ <= 0.0f && ! cleared_)
            clearHistory();
        if (target_.enabled)
            cleared_ = false;
    }
}

} // namespace zel
