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
    const Coefficients k { requestedTime(),
                           pole (5.0, sr_),
                           pole (150.0, sr_),
                           filterK (target_.lowcutHz, sr_),
                           filterK (target_.highcutHz, sr_),
                           static_cast<float> (1.0 / (0.04 * sr_)),
                           static_cast<float> (twoPi * 0.7 / sr_),
                           static_cast<float> (0.0003 * sr_),
                           target_.mode == 1 ? 1.0f : 0.0f,
                           target_.mode == 2 ? 1.0f : 0.0f };

    // While nothing glides or fades, whole stretches run at once; otherwise (and
    // for times too short to read ahead of the writes) sample by sample.
    for (int n = 0; n < numSamples;)
    {
        const int done = dsp::settledShortcuts() && isSettled (k) ? settledStretch (io, n, numSamples - n, k) : 0;
        if (done > 0)
            n += done;
        else
            processSample (io, n++, k);
    }
}

bool ZelDelay::isSettled (const Coefficients& k) const noexcept
{
    // A glide step that leaves a value as it is leaves it so while its target holds.
    const auto still = [this] (float value, float target) {
        return dsp::glideStep<Landing::near> (value, target, smoothing_) == value;
    };
    return target_.enabled && active_ >= 1.0f && still (current_.feedback, target_.feedback)
        && still (current_.mix, target_.mix) && still (current_.duck, target_.duck) && still (ping_, k.pingTarget)
        && still (tape_, k.tapeTarget);
}

// processSample's work for up to `count` samples from `start` with every smoothed
// value settled, reordered so that each step runs over the whole stretch: the
// reads first (the stretch ends before any read reaches a sample it writes), then
// the recursive filters and envelope, then the writes into the lines and the
// output. Every sample gets the very same operations as in processSample.
// Returns how many samples it handled; 0 when the time is too short for this.
int ZelDelay::settledStretch (const StereoChannels& io, int start, int count, const Coefficients& k) noexcept
{
    if (timeFade_ >= 1.0f && std::abs (k.requested - nextDelay_) > 0.5f)
    {
        oldDelay_ = delay_;
        nextDelay_ = k.requested;
        timeFade_ = 0.0f;
    }

    const bool fading = timeFade_ < 1.0f;
    const bool wobbling = tape_ > 0.0f;

    // Sample m reads ceil (distance) samples back and the one after, from m samples
    // on, so a distance above count + 1 keeps every read behind the stretch's
    // writes; the two samples of margin cover the rounding of distance + wow.
    double shortest = fading ? std::min (oldDelay_, nextDelay_) : delay_;
    if (wobbling)
        shortest -= static_cast<double> (k.wowDepth);
    shortest -= 2.0;
    if (shortest < 1.0)
        return 0;
    int run = static_cast<int> (std::min (shortest, static_cast<double> (std::min (count, stretchLength))));

    // A crossfade that completes inside the stretch ends it.
    float fadeEnd = timeFade_;
    if (fading)
    {
        int m = 0;
        while (m < run && fadeEnd < 1.0f)
        {
            weight_[m++] = fadeEnd;
            fadeEnd = std::min (1.0f, fadeEnd + k.crossfadeStep);
        }
        run = m;
    }

    // The input as StereoChannels reads it, a channel at a time.
    float* inL = input_[0];
    float* inR = input_[1];
    const auto takeInput = [&] (const float* x, float* to) {
        if (x == nullptr)
            std::fill (to, to + run, 0.0f);
        else
            for (int m = 0; m < run; ++m)
                to[m] = sanitise (x[start + m], io.limit);
    };
    takeInput (io.left, inL);
    if (io.stereo)
        takeInput (io.right, inR);
    else
        for (int m = 0; m < run; ++m)
            inR[m] = inL[m];
    for (int m = 0; m < run; ++m)
        envelopes_[m] = std::max (std::abs (inL[m]), std::abs (inR[m]));

    constexpr auto fullTurn = static_cast<float> (twoPi);
    float phase = tapePhase_;
    if (wobbling)
    {
        // The wow moves the read positions every sample: a distance per sample,
        // the same for both lines.
        float* toOld = distance_[0];
        float* toNext = distance_[1];
        for (int m = 0; m < run; ++m)
        {
            phase += k.wowStep;
            if (phase > fullTurn)
                phase -= fullTurn;
            const float wow = std::sin (phase) * tape_ * k.wowDepth;
            toOld[m] = std::max ((fading ? oldDelay_ : delay_) + wow, 1.0f);
            toNext[m] = std::max (nextDelay_ + wow, 1.0f);
        }
        for (int c = 0; c < 2; ++c)
            line_[c].readRun (toOld, return_[c], run);
        if (fading)
            for (int c = 0; c < 2; ++c)
                line_[c].readRun (toNext, wet_[c], run);
    }
    else
    {
        constexpr float wow = 0.0f;
        for (int c = 0; c < 2; ++c)
        {
            line_[c].readRun (line_[c].tap (std::max ((fading ? oldDelay_ : delay_) + wow, 1.0f)), return_[c], run);
            if (fading)
                line_[c].readRun (line_[c].tap (std::max (nextDelay_ + wow, 1.0f)), wet_[c], run);
        }
    }
    if (fading)
        for (int c = 0; c < 2; ++c)
        {
            float* a = return_[c];
            const float* b = wet_[c];
            for (int m = 0; m < run; ++m)
                a[m] = a[m] + (b[m] - a[m]) * weight_[m];
        }

    // The recursions, side by side: the envelope, both channels' filters and (when
    // it was not stepped above) the wow phase.
    {
        float env = envelope_;
        float low0 = low_[0], low1 = low_[1], high0 = high_[0], high1 = high_[1];
        const float* r0 = return_[0];
        const float* r1 = return_[1];
        for (int m = 0; m < run; ++m)
        {
            if (! wobbling)
            {
                phase += k.wowStep;
                if (phase > fullTurn)
                    phase -= fullTurn;
            }
            // envelope () with both products formed before the choice between them.
            const float level = envelopes_[m];
            const float rise = (env - level) * k.attack;
            const float fall = (env - level) * k.release;
            env = flushRarely (level + (env < level ? rise : fall));
            envelopes_[m] = env;
            low0 = flushRarely (low0 + (r0[m] - low0) * k.lowK);
            low1 = flushRarely (low1 + (r1[m] - low1) * k.lowK);
            high0 = flushRarely (high0 + ((r0[m] - low0) - high0) * k.highK);
            high1 = flushRarely (high1 + ((r1[m] - low1) - high1) * k.highK);
            wet_[0][m] = high0;
            wet_[1][m] = high1;
        }
        envelope_ = env;
        low_[0] = low0;
        low_[1] = low1;
        high_[0] = high0;
        high_[1] = high1;
        tapePhase_ = phase;
    }

    // What goes back into the lines: the return (crossed by ping_, saturated by
    // tape_) plus the injected input. Each step runs as its own loop so that the
    // plain arithmetic vectorises.
    const float ping = ping_;
    const float tape = tape_;
    const float feedback = current_.feedback;
    const float* w0 = wet_[0];
    const float* w1 = wet_[1];
    float* toLeft = return_[0];
    float* toRight = return_[1];
    for (int m = 0; m < run; ++m)
    {
        toLeft[m] = w0[m] + (w1[m] - w0[m]) * ping;
        toRight[m] = w1[m] + (w0[m] - w1[m]) * ping;
    }
    if (wobbling)
        for (float* fb : { toLeft, toRight })
            for (int m = 0; m < run; ++m)
                fb[m] += (std::tanh (1.4f * fb[m]) / 1.4f - fb[m]) * tape;
    if (io.stereo)
        for (int m = 0; m < run; ++m)
        {
            const float mid = 0.5f * (inL[m] + inR[m]);
            toLeft[m] = feedback * toLeft[m] + (inL[m] + (mid - inL[m]) * ping);
            toRight[m] = feedback * toRight[m] + (inR[m] - inR[m] * ping);
        }
    else
        for (int m = 0; m < run; ++m)
        {
            toLeft[m] = feedback * toLeft[m] + (inL[m] + (inR[m] - inL[m]) * ping);
            toRight[m] = feedback * toRight[m] + (inR[m] + (inL[m] - inR[m]) * ping);
        }
    line_[0].pushRun (toLeft, run);
    line_[1].pushRun (toRight, run);

    const float amount = active_ * current_.mix;
    float* g = envelopes_;
    for (int m = 0; m < run; ++m)
        g[m] = duckGain (g[m], current_.duck);
    if (float* out = io.left)
        for (int m = 0; m < run; ++m)
            out[start + m] = sanitise (inL[m] + (w0[m] * g[m] - inL[m]) * amount, io.limit);
    if (float* out = io.right)
        for (int m = 0; m < run; ++m)
            out[start + m] = sanitise (inR[m] + (w1[m] * g[m] - inR[m]) * amount, io.limit);

    if (fading)
    {
        timeFade_ = fadeEnd;
        if (timeFade_ >= 1.0f)
            oldDelay_ = delay_ = nextDelay_;
    }
    cleared_ = false;
    return run;
}

void ZelDelay::processSample (const StereoChannels& io, int n, const Coefficients& k) noexcept
{
    const float requested = k.requested;
    const float attack = k.attack;
    const float release = k.release;
    const float lowK = k.lowK;
    const float highK = k.highK;
    const float crossfadeStep = k.crossfadeStep;
    const float wowStep = k.wowStep;
    const float wowDepth = k.wowDepth;
    const float pingTarget = k.pingTarget;
    const float tapeTarget = k.tapeTarget;
    constexpr auto fullTurn = static_cast<float> (twoPi);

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

} // namespace zel
