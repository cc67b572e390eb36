#include "ZelEffects/ZelDelay.h"

#include "ZelEffects/DelayVerbMath.h"

#include <cmath>

namespace zel
{

using namespace effects;

namespace
{
constexpr DelayParameters defaults {};
constexpr float beatsPerDivision[] = { 0.25f, 0.5f, 0.75f, 1.0f, 1.5f, 2.0f, 4.0f };
constexpr double longestSeconds = 12.0; // "1 bar" at 20 bpm
} // namespace

ZelDelay::ZelDelay()
{
    // No storage until prepare: an unprepared unit passes audio through.
    smoothing_ = dsp::glideCoefficient (10.0, sr_);
    reset();
}

void ZelDelay::prepare (double sampleRate, int)
{
    sr_ = rateRule.apply (sampleRate);
    smoothing_ = dsp::glideCoefficient (10.0, sr_);
    const auto capacity = static_cast<std::size_t> (longestSeconds * sr_) + 4;
    for (auto& line : line_)
        line.prepare (capacity);
    reset();
    setParameters (target_);
}

float ZelDelay::requestedTime() const noexcept
{
    const float ms = target_.sync ? 60000.0f / target_.tempoBpm * beatsPerDivision[target_.division]
                                  : target_.timeMs;
    const float samples = static_cast<float> (sr_) * (ms * 0.001f);
    return std::max (1.0f, std::min (samples, static_cast<float> (longestSeconds * sr_)));
}

void ZelDelay::clearHistory() noexcept
{
    for (auto& line : line_)
        line.reset();
    envelope_ = 0.0f;
    low_[0] = low_[1] = 0.0f;
    high_[0] = high_[1] = 0.0f;
    cleared_ = true;
}

void ZelDelay::reset() noexcept
{
    clearHistory();
    current_ = target_;
    active_ = target_.enabled ? 1.0f : 0.0f;
    delay_ = oldDelay_ = nextDelay_ = requestedTime();
    timeFade_ = 1.0f;
    ping_ = target_.mode == 1 ? 1.0f : 0.0f;
    tape_ = target_.mode == 2 ? 1.0f : 0.0f;
    tapePhase_ = 0.0f;
    first_ = true;
}

void ZelDelay::setParameters (const DelayParameters& p) noexcept
{
    const auto rate = static_cast<float> (sr_);
    target_.enabled = p.enabled;
    target_.timeMs = bound (p.timeMs, 1.0f, 8000.0f, defaults.timeMs);
    target_.feedback = bound (p.feedback, 0.0f, 0.95f, defaults.feedback);
    target_.mix = bound (p.mix, 0.0f, 1.0f, defaults.mix);
    target_.mode = std::clamp (p.mode, 0, 2);
    target_.lowcutHz = bound (p.lowcutHz, 10.0f, 0.4f * rate, defaults.lowcutHz);
    target_.highcutHz = bound (p.highcutHz, 20.0f, 0.45f * rate, defaults.highcutHz);
    target_.duck = bound (p.duck, 0.0f, 1.0f, defaults.duck);
    target_.sync = p.sync;
    target_.division = std::clamp (p.division, 0, 6);
    target_.tempoBpm = bound (p.tempoBpm, 20.0f, 400.0f, defaults.tempoBpm);

    if (first_)
    {
        current_ = target_;
        active_ = target_.enabled ? 1.0f : 0.0f;
        delay_ = oldDelay_ = nextDelay_ = requestedTime();
        ping_ = target_.mode == 1 ? 1.0f : 0.0f;
        tape_ = target_.mode == 2 ? 1.0f : 0.0f;
    }
}

void ZelDelay::process (float* const* channels, int numChannels, int numSamples) noexcept
{
    if (channels == nullptr || numSamples < 1)
        return;
    first_ = false;
    if (numChannels < 1)
        return;

    // Without lines (before prepare) there is nothing to echo: pass the input through.
    if (line_[0].samples.empty() || (! target_.enabled && active_ <= 0.0f))
    {
        dry (channels, numChannels, numSamples, sampleLimit);
        return;
    }

    const StereoChannels io (channels, numChannels, sampleLimit);

    const float requested = requestedTime();
    const float attack = pole (5.0, sr_);
    const float release = pole (150.0, sr_);
    const float lowK = filterK (target_.lowcutHz, sr_);
    const float highK = filterK (target_.highcutHz, sr_);
    const auto crossfadeStep = static_cast<float> (1.0 / (0.04 * sr_));
    const auto wowStep = static_cast<float> (twoPi * 0.7 / sr_);
    const auto wowDepth = static_cast<float> (0.0003 * sr_);
    const float pingTarget = target_.mode == 1 ? 1.0f : 0.0f;
    const float tapeTarget = target_.mode == 2 ? 1.0f : 0.0f;
    constexpr auto fullTurn = static_cast<float> (twoPi);

    for (int n = 0; n < numSamples; ++n)
    {
        if (timeFade_ >= 1.0f && std::abs (requested - nextDelay_) > 0.5f)
        {
            oldDelay_ = delay_;
            nextDelay_ = requested;
            timeFade_ = 0.0f;
        }

        dsp::glide<Landing::near> (current_.feedback, target_.feedback, smoothing_);
        dsp::glide<Landing::near> (current_.mix, target_.mix, smoothing_);
        dsp::glide<Landing::near> (current_.duck, target_.duck, smoothing_);
        active_ = fade (active_, target_.enabled, sr_);
        dsp::glide<Landing::near> (ping_, pingTarget, smoothing_);
        dsp::glide<Landing::near> (tape_, tapeTarget, smoothing_);

        const float inL = io.inputLeft (n);
        const float inR = io.inputRight (n, inL);

        envelope_ = envelope (envelope_, std::max (std::abs (inL), std::abs (inR)), attack, release);

        tapePhase_ += wowStep;
        if (tapePhase_ > fullTurn)
            tapePhase_ -= fullTurn;
        const float wow = tape_ > 0.0f ? std::sin (tapePhase_) * tape_ * wowDepth : 0.0f;

        float wet[2];
        for (int c = 0; c < 2; ++c)
        {
            float r;
            if (timeFade_ < 1.0f)
            {
                const float a = line_[c].read (std::max (oldDelay_ + wow, 1.0f));
                const float b = line_[c].read (std::max (nextDelay_ + wow, 1.0f));
                r = a + (b - a) * timeFade_;
            }
            else
            {
                r = line_[c].read (std::max (delay_ + wow, 1.0f));
            }
            low_[c] = flush (low_[c] + (r - low_[c]) * lowK);
            high_[c] = flush (high_[c] + ((r - low_[c]) - high_[c]) * highK);
            wet[c] = high_[c];
        }

        // A centred voice (inL == inR) would fill both lines alike and the repeats
        // could never alternate; with two channels ping-pong therefore starts the
        // mid signal on the left line only and lets the cross-feedback carry it over.
        float injected[2] = { 0.0f, 0.0f };
        if (target_.enabled)
        {
            if (io.stereo)
            {
                const float mid = 0.5f * (inL + inR);
                injected[0] = inL + (mid - inL) * ping_;
                injected[1] = inR - inR * ping_;
            }
            else
            {
                injected[0] = inL + (inR - inL) * ping_;
                injected[1] = inR + (inL - inR) * ping_;
            }
        }

        for (int c = 0; c < 2; ++c)
        {
            const float own = wet[c];
            const float other = wet[1 - c];
            float fb = own + (other - own) * ping_;
            if (tape_ > 0.0f)
                fb += (std::tanh (1.4f * fb) / 1.4f - fb) * tape_;
            line_[c].push (current_.feedback * fb + injected[c]);
        }

        const float amount = active_ * current_.mix;
        const float g = duckGain (envelope_, current_.duck);
        io.write (n, inL + (wet[0] * g - inL) * amount, inR + (wet[1] * g - inR) * amount);

        if (timeFade_ < 1.0f)
        {
            timeFade_ = std::min (1.0f, timeFade_ + crossfadeStep);
            if (timeFade_ >= 1.0f)
                oldDelay_ = delay_ = nextDelay_;
        }

        if (! target_.enabled && active_ <= 0.0f && ! cleared_)
            clearHistory();
        if (target_.enabled)
            cleared_ = false;
    }
}

} // namespace zel
