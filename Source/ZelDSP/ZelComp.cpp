#include "ZelDSP/ZelComp.h"

#include "ZelDSP/UnitMath.h"

#include <algorithm>
#include <cmath>

namespace zel
{
namespace
{
using dsp::Landing;
using dsp::bound;
using dsp::flush;
using dsp::pole;
using dsp::sanitise;
using dsp::twoPi;

constexpr float maximumReductionDb = 72.0f;
constexpr float dbToNeper = 0.11512925464970229f;  // ln(10) / 20

float decibelsToGain (float db) noexcept
{
    return std::exp (db * dbToNeper);
}

// Width of the knee in dB: 0 hard, 1 medium, 2 soft.
float kneeWidth (int knee) noexcept { return knee == 0 ? 0.0f : (knee == 1 ? 6.0f : 12.0f); }

// Effective overshoot through the knee: hard, or a quadratic blend over W dB.
float kneeOvershoot (float over, int knee) noexcept
{
    if (knee == 0)
        return std::max (0.0f, over);

    const float width = kneeWidth (knee);
    const float half = 0.5f * width;
    if (over <= -half)
        return 0.0f;
    if (over >= half)
        return over;
    const float t = over + half;
    return t * t / (2.0f * width);
}

constexpr CompParameters defaults {};
} // namespace

ZelComp::ZelComp() noexcept
{
    prepare (48000.0, 0);
}

void ZelComp::prepare (double sampleRate, int) noexcept
{
    sr_ = rateRule.apply (sampleRate);
    smoothing_ = dsp::glideCoefficient (5.0, sr_, true);
    lowK_ = static_cast<float> (-std::expm1 (-twoPi * 100.0 / sr_));
    highK_ = static_cast<float> (-std::expm1 (-twoPi * 1500.0 / sr_));
    reset();
    const CompParameters stored = target_;
    setParameters (stored);
}

void ZelComp::reset() noexcept
{
    for (auto& s : state_)
        s = State {};
    reduction_ = 0.0f;
    first_ = true;
    current_ = target_;
    makeupDb_ = current_.makeupDb;
    makeupGain_ = decibelsToGain (makeupDb_);
}

void ZelComp::setParameters (const CompParameters& parameters) noexcept
{
    CompParameters p = parameters;
    p.thresholdDb = bound (p.thresholdDb, -80.0f, 20.0f, defaults.thresholdDb);
    p.ratio = bound (p.ratio, 1.0f, 100.0f, defaults.ratio);
    p.attackMs = bound (p.attackMs, 0.01f, 1000.0f, defaults.attackMs);
    p.releaseMs = bound (p.releaseMs, 1.0f, 5000.0f, defaults.releaseMs);
    p.knee = std::clamp (p.knee, 0, 2);
    p.makeupDb = bound (p.makeupDb, -24.0f, 36.0f, defaults.makeupDb);
    p.mix = bound (p.mix, 0.0f, 1.0f, defaults.mix);
    p.thrust = std::clamp (p.thrust, 0, 2);
    p.link = bound (p.link, 0.0f, 1.0f, defaults.link);
    target_ = p;

    attack_ = pole (target_.attackMs, sr_);
    release_ = pole (target_.releaseMs, sr_);

    if (first_)
    {
        current_ = target_;
        if (current_.makeupDb != makeupDb_)
        {
            makeupDb_ = current_.makeupDb;
            makeupGain_ = decibelsToGain (makeupDb_);
        }
    }
}

void ZelComp::processDisabled (float* const* channels, int count, int numSamples) noexcept
{
    dsp::sanitiseChannels (channels, count, numSamples, sampleLimit);
    reduction_ = 0.0f;
}

void ZelComp::process (float* const* channels, int numChannels, int numSamples) noexcept
{
    if (channels == nullptr || numSamples < 1)
        return;

    const int count = std::clamp (numChannels, 0, maxChannels);

    if (! target_.enabled)
    {
        processDisabled (channels, count, numSamples);
        return;
    }

    first_ = false;

    // Settings that switch rather than glide.
    current_.enabled = target_.enabled;
    current_.attackMs = target_.attackMs;
    current_.releaseMs = target_.releaseMs;
    current_.knee = target_.knee;
    current_.thrust = target_.thrust;
    current_.feedback = target_.feedback;

    const bool feedback = current_.feedback;
    const int knee = current_.knee;
    const int thrust = current_.thrust;
    const float attackK = 1.0f - attack_;
    const float releaseK = 1.0f - release_;

    float input[maxChannels] {};
    float detected[maxChannels] {};
    float maxReduction = 0.0f;
    // Envelopes under `quiet` are below the knee for every threshold of this block
    // (it glides from its current value toward its target, never past): no
    // logarithm is needed to know they are not compressed.
    const float quiet = dsp::levelSurelyBelow (std::min (current_.thresholdDb, target_.thresholdDb) - 0.5f * kneeWidth (knee));
    constexpr float quietOver = -1000.0f; // far under any knee

    for (int i = 0; i < numSamples; ++i)
    {
        dsp::glide<Landing::never> (current_.thresholdDb, target_.thresholdDb, smoothing_);
        dsp::glide<Landing::never> (current_.ratio, target_.ratio, smoothing_);
        dsp::glide<Landing::never> (current_.makeupDb, target_.makeupDb, smoothing_);
        dsp::glide<Landing::never> (current_.mix, target_.mix, smoothing_);
        dsp::glide<Landing::never> (current_.link, target_.link, smoothing_);
        if (current_.makeupDb != makeupDb_)
        {
            makeupDb_ = current_.makeupDb;
            makeupGain_ = decibelsToGain (makeupDb_);
        }

        const float threshold = current_.thresholdDb;
        const float ratio = current_.ratio;
        const float mix = current_.mix;
        const float link = current_.link;
        // The feedback loop sees its own reduction, so its slope is steeper
        // to land on the same static curve as feed-forward.
        const float slope = feedback ? ratio - 1.0f : 1.0f - 1.0f / ratio;

        float maximum = 0.0f;
        for (int ch = 0; ch < count; ++ch)
        {
            const float* x = channels[ch];
            if (x == nullptr)
            {
                input[ch] = 0.0f;
                detected[ch] = 0.0f;
                continue;
            }

            State& s = state_[ch];
            input[ch] = sanitise (x[i], sampleLimit);
            float detector = feedback ? s.previous : input[ch];

            s.low = flush (s.low + (detector - s.low) * lowK_);
            s.thrustLow = flush (s.thrustLow + (detector - s.thrustLow) * highK_);

            if (thrust == 1)
                detector = 0.65f * detector + 0.35f * (detector - s.low);
            else if (thrust == 2)
                detector = 0.35f * detector + 0.65f * (detector - s.low) + 0.35f * (detector - s.thrustLow);

            detected[ch] = std::fabs (detector);
            maximum = std::max (maximum, detected[ch]);
        }

        // Linked channels mostly see the very same envelope: its level is then
        // taken once.
        float sharedEnvelope = -1.0f;
        float sharedOver = 0.0f;
        for (int ch = 0; ch < count; ++ch)
        {
            float* x = channels[ch];
            if (x == nullptr)
                continue;

            State& s = state_[ch];
            const float envelope = detected[ch] + (maximum - detected[ch]) * link;
            if (envelope != sharedEnvelope)
            {
                sharedEnvelope = envelope;
                sharedOver = envelope < quiet ? quietOver : 20.0f * std::log10 (std::max (1.0e-9f, envelope)) - threshold;
            }
            const float over = sharedOver;
            const float wanted = slope * kneeOvershoot (over, knee);

            float k = wanted > s.gr ? attackK : releaseK;
            // Dividing by the ratio keeps the feedback loop's closed-loop
            // time constant equal to the set attack/release.
            if (feedback && over > 0.0f)
                k /= ratio;
            const float gr = flush (std::clamp (s.gr + (wanted - s.gr) * k, 0.0f, maximumReductionDb));
            if (gr != s.gr)
                s.grGain = decibelsToGain (-gr);
            s.gr = gr;

            const float compressed = input[ch] * s.grGain;
            s.previous = compressed;

            const float wet = input[ch] + (compressed * makeupGain_ - input[ch]) * mix;
            x[i] = sanitise (wet, sampleLimit);

            maxReduction = std::max (maxReduction, s.gr);
        }
    }

    reduction_ = maxReduction;
}

} // namespace zel
