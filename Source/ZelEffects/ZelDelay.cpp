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

// The channels are sanitised as the lines sanitise: that is the unit's own limit.
static_assert (EffectDelayLine::sampleLimit == ZelDelay::sampleLimit);

// One step of the wow oscillator's phase, kept within a turn.
inline void turnWow (float& phase, float step) noexcept
{
    constexpr auto fullTurn = static_cast<float> (twoPi);
    phase += step;
    if (phase > fullTurn)
        phase -= fullTurn;
}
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

    const StereoChannels io (channels, numChannels);
    const Coefficients k { requestedTime(),
                           pole (5.0, sr_),
                           pole (150.0, sr_),
                           filterK (target_.lowcutHz, sr_),
                           filterK (target_.highcutHz, sr_),
                           static_cast<float> (1.0 / (0.04 * sr_)),
                           static_cast<float> (twoPi * 0.7 / sr_),
                           static_cast<float> (0.0003 * sr_),
                           target_.mode == 1 ? 1.0f : 0.0f,
                           target_.mode == 2 ? 1.0f : 0.0f,
                           dsp::fadeStep (sr_) };

    for (int n = 0; n < numSamples;)
        n += runStretch (io, n, numSamples - n, k);
}

// Up to `count` samples from `start`; returns how many it did. Each step runs
// over the whole stretch as its own loop: the plain arithmetic vectorises and the
// recursions run side by side.
int ZelDelay::runStretch (const StereoChannels& io, int start, int count, const Coefficients& k) noexcept
{
    Scratch& s = scratch_;

    // A new time starts a crossfade, unless one is running (it waits until that ends).
    if (timeFade_ >= 1.0f && std::abs (k.requested - nextDelay_) > 0.5f)
    {
        oldDelay_ = delay_;
        nextDelay_ = k.requested;
        timeFade_ = 0.0f;
    }
    const bool fading = timeFade_ < 1.0f;
    const bool wobbles = tape_ > 0.0f || k.tapeTarget > 0.0f;
    const float from = fading ? oldDelay_ : delay_;

    // All reads of the stretch come before its writes. Sample m reads ceil
    // (distance) samples back and the one after, from m samples on, so a distance
    // above m + 1 keeps every read behind the stretch's writes; the two samples of
    // margin cover the rounding of distance + wow. One sample can always run.
    int m = std::min (count, dsp::settledShortcuts() ? stretchLength : 1);
    double shortest = fading ? std::min (oldDelay_, nextDelay_) : delay_;
    if (wobbles)
        shortest -= static_cast<double> (k.wowDepth);
    shortest -= 2.0;
    m = shortest < 1.0 ? 1 : static_cast<int> (std::min (shortest, static_cast<double> (m)));

    // The crossfade's weight before each sample; a crossfade that completes inside
    // the stretch ends it.
    if (fading)
    {
        float weight = timeFade_;
        s.weight[0] = weight;
        dsp::glideRun<Landing::linear> (weight, 1.0f, k.crossfadeStep, s.weight + 1, m);
        for (int j = 0; j < m; ++j)
            if (s.weight[j + 1] >= 1.0f)
            {
                m = j + 1;
                break;
            }
    }

    // Once off and faded out, the repeats are forgotten right after that sample:
    // the stretch ends there.
    float active = active_;
    dsp::glideRun<Landing::linear> (active, target_.enabled ? 1.0f : 0.0f, k.fadeStep, s.active, m);
    bool clearAfter = false;
    if (! target_.enabled && ! cleared_)
        for (int j = 0; j < m; ++j)
            if (s.active[j] <= 0.0f)
            {
                m = j + 1;
                clearAfter = true;
                break;
            }
    active_ = active; // (a fade that reached 0 stays there)

    dsp::GlideGroup<Landing::near, 5> glides (smoothing_, m);
    glides.add (current_.feedback, target_.feedback, s.feedback);
    glides.add (current_.mix, target_.mix, s.mix);
    glides.add (current_.duck, target_.duck, s.duck);
    glides.add (ping_, k.pingTarget, s.ping);
    glides.add (tape_, k.tapeTarget, s.tape);
    glides.run();

    // The input, sanitised; a single channel feeds both sides, a missing one is silence.
    float* inL = s.input[0];
    float* inR = s.input[1];
    io.read (start, m, inL, inR);
    for (int j = 0; j < m; ++j)
        s.level[j] = std::max (std::abs (inL[j]), std::abs (inR[j]));

    // The wow oscillator turns every sample; while tape treatment is on it moves
    // the read positions, the same for both lines (and then it turns here, before
    // the reads; otherwise beside the filters, where it costs nothing).
    float* distanceFrom = s.distance[0];
    float* distanceTo = s.distance[1];
    if (wobbles)
        for (int j = 0; j < m; ++j)
        {
            turnWow (tapePhase_, k.wowStep);
            const float wow = s.tape[j] > 0.0f ? std::sin (tapePhase_) * s.tape[j] * k.wowDepth : 0.0f;
            distanceFrom[j] = std::max (from + wow, 1.0f);
            distanceTo[j] = std::max (nextDelay_ + wow, 1.0f);
        }
    else
        for (int j = 0; j < m; ++j)
        {
            constexpr float wow = 0.0f;
            distanceFrom[j] = std::max (from + wow, 1.0f);
            distanceTo[j] = std::max (nextDelay_ + wow, 1.0f);
        }

    // What the lines return, crossfaded from the old to the new position. While
    // no wow moves them the positions hold: one fixed tap each.
    const bool fixedTaps = dsp::settledShortcuts() && ! wobbles;
    for (int c = 0; c < 2; ++c)
    {
        const EffectDelayLine& line = line_[c];
        if (fixedTaps)
            line.readRun (line.tap (distanceFrom[0]), s.read[c], m);
        else
            line.readRun (distanceFrom, s.read[c], m);
        if (! fading)
            continue;
        if (fixedTaps)
            line.readRun (line.tap (distanceTo[0]), s.readNext[c], m);
        else
            line.readRun (distanceTo, s.readNext[c], m);
        float* r = s.read[c];
        const float* next = s.readNext[c];
        for (int j = 0; j < m; ++j)
            r[j] = r[j] + (next[j] - r[j]) * s.weight[j];
    }

    // The envelope and both lines' filters.
    Recursions state { envelope_, { low_[0], low_[1] }, { high_[0], high_[1] }, tapePhase_ };
    dsp::runFlushingRarely (state, [&] (Recursions& recursions, auto flushes) {
        return runRecursions (recursions, m, k, ! wobbles, flushes);
    });
    envelope_ = state.envelope;
    tapePhase_ = state.wowPhase;
    for (int c = 0; c < 2; ++c)
    {
        low_[c] = state.low[c];
        high_[c] = state.high[c];
    }

    // What goes back into each line: its own return crossed with the other's by
    // the ping amount, saturated by the tape amount, times the feedback, plus the
    // injected input. A centred voice (inL == inR) would fill both lines alike and
    // the repeats could never alternate; with two channels ping-pong therefore
    // starts the mid signal on the left line only and lets the cross-feedback carry
    // it over.
    const float* wetL = s.wet[0];
    const float* wetR = s.wet[1];
    float* toLeft = s.read[0];
    float* toRight = s.read[1];
    for (int j = 0; j < m; ++j)
    {
        toLeft[j] = wetL[j] + (wetR[j] - wetL[j]) * s.ping[j];
        toRight[j] = wetR[j] + (wetL[j] - wetR[j]) * s.ping[j];
    }
    if (wobbles)
        for (float* fb : { toLeft, toRight })
            for (int j = 0; j < m; ++j)
                if (s.tape[j] > 0.0f)
                    fb[j] += (std::tanh (1.4f * fb[j]) / 1.4f - fb[j]) * s.tape[j];
    if (! target_.enabled)
        for (int j = 0; j < m; ++j)
        {
            toLeft[j] = s.feedback[j] * toLeft[j] + 0.0f;
            toRight[j] = s.feedback[j] * toRight[j] + 0.0f;
        }
    else if (io.stereo)
        for (int j = 0; j < m; ++j)
        {
            const float mid = 0.5f * (inL[j] + inR[j]);
            toLeft[j] = s.feedback[j] * toLeft[j] + (inL[j] + (mid - inL[j]) * s.ping[j]);
            toRight[j] = s.feedback[j] * toRight[j] + (inR[j] - inR[j] * s.ping[j]);
        }
    else
        for (int j = 0; j < m; ++j)
        {
            toLeft[j] = s.feedback[j] * toLeft[j] + (inL[j] + (inR[j] - inL[j]) * s.ping[j]);
            toRight[j] = s.feedback[j] * toRight[j] + (inR[j] + (inL[j] - inR[j]) * s.ping[j]);
        }
    line_[0].pushRun (toLeft, m);
    line_[1].pushRun (toRight, m);

    // The ducked return mixed in.
    float* outL = s.readNext[0];
    float* outR = s.readNext[1];
    for (int j = 0; j < m; ++j)
    {
        const float amount = s.active[j] * s.mix[j];
        const float g = duckGain (s.envelope[j], s.duck[j]);
        outL[j] = inL[j] + (wetL[j] * g - inL[j]) * amount;
        outR[j] = inR[j] + (wetR[j] * g - inR[j]) * amount;
    }
    io.write (start, m, outL, outR);

    if (fading)
    {
        timeFade_ = s.weight[m];
        if (timeFade_ >= 1.0f)
            oldDelay_ = delay_ = nextDelay_;
    }
    if (clearAfter)
        clearHistory();
    if (target_.enabled)
        cleared_ = false;
    return m;
}

// The stretch's envelope (from the input levels) and filters (from the lines'
// returns), with their flushes or without (then true when a value lies where a
// flush would have acted); the wow phase turns here when `turnsWow`.
template <typename Flushes>
bool ZelDelay::runRecursions (Recursions& state, int count, const Coefficients& k, bool turnsWow, Flushes flushes) noexcept
{
    Scratch& s = scratch_;
    float env = state.envelope;
    float low0 = state.low[0], low1 = state.low[1], high0 = state.high[0], high1 = state.high[1];
    float phase = state.wowPhase;
    const float* r0 = s.read[0];
    const float* r1 = s.read[1];
    for (int j = 0; j < count; ++j)
    {
        if (turnsWow)
            turnWow (phase, k.wowStep);
        env = s.envelope[j] = envelope (env, s.level[j], k.attack, k.release, flushes);
        low0 = s.low[0][j] = signalPole (low0, r0[j], k.lowK, flushes);
        low1 = s.low[1][j] = signalPole (low1, r1[j], k.lowK, flushes);
        high0 = s.wet[0][j] = signalPole (high0, r0[j] - low0, k.highK, flushes);
        high1 = s.wet[1][j] = signalPole (high1, r1[j] - low1, k.highK, flushes);
    }
    state = { env, { low0, low1 }, { high0, high1 }, phase };
    if constexpr (Flushes::value)
        return false;
    else
        return dsp::anyFlushWouldAct ({ s.envelope, s.low[0], s.low[1], s.wet[0], s.wet[1] }, count);
}

} // namespace zel
