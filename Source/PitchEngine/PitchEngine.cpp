#include "PitchEngine/PitchEngine.h"

#include "ZelDSP/ChannelLanes.h"
#include "ZelDSP/UnitMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zel
{

namespace
{
// Two doubles as the compiler's own vector type, beside the units' four float
// lanes: each operation on them is one SSE instruction, and every lane rounds
// exactly as the same operation on one number would.
typedef double Doubles __attribute__ ((vector_size (16)));
using dsp::lanes::Lanes;

template <typename Vector>
inline Vector loadVector (const void* p) noexcept
{
    Vector v;
    std::memcpy (&v, p, sizeof (v));
    return v;
}

inline Doubles loadDoubles (const double* p) noexcept { return loadVector<Doubles> (p); }
inline Lanes load (const float* p) noexcept { return loadVector<Lanes> (p); }

using dsp::bound; // NaN takes the fallback too, so it can never reach a table index
using dsp::flush;
using dsp::twoPi;

constexpr PitchParameters defaults {};

// Allowed degrees above the root, bit n = degree n; Custom (5) comes from the parameters.
constexpr std::uint16_t scaleMasks[5] = { 0xFFF, 0xAB5, 0x5AD, 0x295, 0x6AD };
constexpr int customScale = 5;
} // namespace

void PitchEngine::prepare (double sampleRate, int)
{
    maths_.build();

    rateSupported_ = rateRule.accepts (sampleRate);
    sampleRate_ = rateRule.apply (sampleRate);

    decimationFactor_ = std::max (1, static_cast<int> (std::lround (sampleRate_ / 12000.0)));
    analysisInterval_ = 64 * decimationFactor_;
    latency_ = 512 * decimationFactor_;

    filterCoefficient_ = static_cast<float> (1.0 - std::exp (-twoPi * 1800.0 / sampleRate_));
    smoothCoefficient_ = dsp::glideCoefficient (5.0, sampleRate_);

    const PitchParameters stored = parameters_;
    setParameters (stored);
    reset();
}

void PitchEngine::reset() noexcept
{
    ring_.fill (0.0f);
    history_.fill (0.0f);
    analysis_.fill (0.0);
    difference_.fill (0.0f);
    correctionHistory_.fill (0.0f);
    voiceHistory_.fill (0);
    sampleTime_ = 0;
    lastPitchTime_ = -1;
    lastPitch_ = -1.0f;
    lastVoicedPitch_ = -1.0f;
    confidence_ = 0.0f;
    detected_ = -1.0f;
    target_ = -1.0f;
    correction_ = 0.0f;
    wet_ = 0.0f;
    lowpass1_ = 0.0f;
    lowpass2_ = 0.0f;
    write_ = 0;
    historyWrite_ = 0;
    decimation_ = 0;
    historyCount_ = 0;
    analysisCountdown_ = analysisInterval_;
    phase_ = 0.5;
    vibratoPhase_ = 0.0;
    period_ = static_cast<float> (sampleRate_ / 200.0);
    grainLength_ = 2.0f * period_;
}

void PitchEngine::setParameters (const PitchParameters& p) noexcept
{
    PitchParameters c;
    c.enabled = p.enabled;
    c.analyseWhenBypassed = p.analyseWhenBypassed;
    c.key = p.key % 12;
    if (c.key < 0)
        c.key += 12;
    c.scale = std::min (std::max (p.scale, 0), 5);
    c.customMask = static_cast<std::uint16_t> (p.customMask & 0x0FFF);
    c.retuneMs = bound (p.retuneMs, 0.0f, 1000.0f, defaults.retuneMs);
    c.amount = bound (p.amount, 0.0f, 1.0f, defaults.amount);
    c.humanize = bound (p.humanize, 0.0f, 1.0f, defaults.humanize);
    c.tracking = bound (p.tracking, 0.0f, 1.0f, defaults.tracking);
    c.transposeSemitones = bound (p.transposeSemitones, -12.0f, 12.0f, defaults.transposeSemitones);
    c.vibratoCents = bound (p.vibratoCents, 0.0f, 100.0f, defaults.vibratoCents);
    c.vibratoRateHz = bound (p.vibratoRateHz, 0.1f, 12.0f, defaults.vibratoRateHz);
    c.midiTargetMidi = bound (p.midiTargetMidi, -1.0f, 127.0f, defaults.midiTargetMidi);
    parameters_ = c;

    retuneCoefficient_ = c.retuneMs < 0.1f ? 1.0f : dsp::glideCoefficient (c.retuneMs, sampleRate_);
}

namespace
{
// std::round (half away from zero) without the library call where the float has
// a fraction at all: the same result for every input, the sign of a zero included.
inline float roundedNote (float x) noexcept
{
    if (! (std::abs (x) < 8388608.0f))
        return std::round (x);
    const float truncated = static_cast<float> (static_cast<int> (x));
    const float rounded = std::abs (x - truncated) >= 0.5f ? truncated + std::copysign (1.0f, x) : truncated;
    return std::copysign (rounded, x);
}
} // namespace

inline float PitchEngine::nearestNote (float pitch, const PitchParameters& p) noexcept
{
    const int scale = p.scale;
    const unsigned mask = scale == customScale ? p.customMask : scaleMasks[scale];
    if (mask == 0)
        return pitch;
    if (mask == 0xFFF)
        return roundedNote (pitch);

    const int root = scale == customScale ? 0 : p.key;
    long best = std::lround (pitch);
    float distance = 100.0f;
    const int low = static_cast<int> (std::floor (pitch)) - 6;
    const int high = static_cast<int> (std::ceil (pitch)) + 6;
    for (int note = low; note <= high; ++note)
    {
        int degree = (note - root) % 12;
        if (degree < 0)
            degree += 12;
        const float away = std::abs (pitch - static_cast<float> (note));
        // Strictly closer only, so a tie keeps the lower note.
        if (((mask >> degree) & 1u) != 0 && away < distance)
        {
            best = note;
            distance = away;
        }
    }
    return static_cast<float> (best);
}

inline float PitchEngine::correctionFor (float pitch, const PitchParameters& p) noexcept
{
    const float selected = p.midiTargetMidi >= 0.0f ? p.midiTargetMidi : nearestNote (pitch, p);
    float delta = selected - pitch;
    // Small deviations are part of the performance: humanise leaves a share of them.
    if (std::abs (delta) < 0.35f)
        delta *= 1.0f - 0.5f * p.humanize;
    const float semitones = (delta + p.transposeSemitones) * p.amount;
    return std::min (std::max (semitones, -12.0f), 12.0f);
}

void PitchEngine::markUnvoiced()
{
    detected_ = -1.0f;
    target_ = -1.0f;
    lastPitch_ = -1.0f;
    confidence_ = 0.0f;
}

namespace
{
// Sums over the analysed half of (newest - lagged)^2, in double, for the lag of
// `lagged` and the next one (one sample further back), in one pass that loads the
// newest stretch once for both. Eight partial sums per lag (lane k of pair j is
// partial 2j + k) instead of one running sum let the additions overlap; the order
// of the additions is all that differs.
void squaredDifferences (const double* newest, const double* lagged, double& sum, double& nextSum) noexcept
{
    constexpr int half = PitchEngine::historySize / 2;
    constexpr int pairs = 4;
    static_assert (half % (2 * pairs) == 0);

    Doubles partial[pairs] {};
    Doubles nextPartial[pairs] {};
    for (int i = 0; i < half; i += 2 * pairs)
        for (int j = 0; j < pairs; ++j)
        {
            // lagged - newest is exactly -(newest - lagged), so its square is the same;
            // subtracting from the lagged value leaves the newest one in its register.
            const Doubles n = loadDoubles (newest + i + 2 * j);
            const Doubles d = loadDoubles (lagged + i + 2 * j) - n;
            partial[j] += d * d;
            const Doubles e = loadDoubles (lagged + i + 2 * j - 1) - n;
            nextPartial[j] += e * e;
        }
    const auto total = [] (const Doubles* p) {
        return ((p[0][0] + p[0][1]) + (p[1][0] + p[1][1])) + ((p[2][0] + p[2][1]) + (p[3][0] + p[3][1]));
    };
    sum = total (partial);
    nextSum = total (nextPartial);
}
} // namespace

void PitchEngine::analyse()
{
    if ((! parameters_.enabled && ! parameters_.analyseWhenBypassed) || ! rateSupported_)
    {
        markUnvoiced();
        return;
    }
    if (historyCount_ < historySize)
        return;

    // Oldest first: the entries from the write position on, then those before it.
    const auto split = history_.begin() + historyWrite_;
    std::copy (history_.begin(), split, std::copy (split, history_.end(), analysis_.begin()));

    constexpr int half = historySize / 2;
    const double* newest = analysis_.data() + half;
    double energy = 0.0;
    for (int i = 0; i < half; ++i)
        energy += newest[i] * newest[i];
    if (energy / half < 1.0e-8)
    {
        markUnvoiced();
        return;
    }

    const double analysisRate = sampleRate_ / decimationFactor_;
    const int maxLag = std::min (static_cast<int> (analysisRate / 55.0), half - 2);
    const int minLag = std::max (2, static_cast<int> (analysisRate / 1000.0));
    const float threshold = 0.1f + 0.16f * parameters_.tracking;

    // Cumulative-mean-normalised difference, scanned until the first dip under the
    // threshold has been followed to its local minimum.
    difference_[0] = 1.0f;
    double cumulative = 0.0;
    int lag = -1;
    double pending = 0.0; // the sum of an even lag, computed with the odd one before it
    for (int c = 1; c <= maxLag + 1; ++c)
    {
        double sum = pending;
        if (c % 2 == 1)
            squaredDifferences (newest, newest - c, sum, pending);
        cumulative += sum;
        difference_[static_cast<std::size_t> (c)] = cumulative > 1.0e-20 ? static_cast<float> (sum * c / cumulative) : 1.0f;

        const int candidate = c - 1;
        if (candidate >= minLag && difference_[static_cast<std::size_t> (candidate)] < threshold
            && difference_[static_cast<std::size_t> (c)] >= difference_[static_cast<std::size_t> (candidate)])
        {
            lag = candidate;
            break;
        }
    }
    if (lag < 0)
    {
        markUnvoiced();
        return;
    }

    const float a = difference_[static_cast<std::size_t> (lag - 1)];
    const float b = difference_[static_cast<std::size_t> (lag)];
    const float c = difference_[static_cast<std::size_t> (lag + 1)];
    const float denominator = a - 2.0f * b + c;
    const float fractional = std::abs (denominator) > 1.0e-10f
                                 ? std::min (std::max (0.5f * (a - c) / denominator, -0.5f), 0.5f)
                                 : 0.0f;
    const double hz = analysisRate / (lag + fractional);

    detected_ = static_cast<float> (69.0 + 12.0 * std::log2 (hz / 440.0));
    confidence_ = std::min (std::max (1.0f - b, 0.0f), 1.0f);
    target_ = (parameters_.midiTargetMidi >= 0.0f ? parameters_.midiTargetMidi : nearestNote (detected_, parameters_))
            + parameters_.transposeSemitones;

    // The analysed pitch belongs to audio some way back: the two filters' delay plus
    // the centre of the compared stretches. Its correction is written at those sample
    // times (interpolated from the previous result), so the delayed output meets the
    // correction of its own audio rather than the newest detection.
    const std::int64_t pitchTime = sampleTime_
                                 - std::lround (2.0 / filterCoefficient_
                                                + decimationFactor_ * (lag + fractional + (half - 1)) * 0.5);
    const std::int64_t first = std::max ({ lastPitchTime_ + 1, sampleTime_ - latency_, std::int64_t { 0 } });
    const double span = static_cast<double> (pitchTime - lastPitchTime_);
    // Unvoiced results in between (a wide note change gives some) say nothing about
    // the gap since the previous voiced result, whose first part is still that
    // result's note: up to halfway between the two analysed times each sample keeps
    // the nearer, earlier pitch, so the end of one note is never tuned to the next
    // note's target. After a long pause that halfway point lies in audio already
    // played, and before any voiced result since reset there is nothing to hold:
    // then the new pitch reaches back to the start of the gap, as for an onset.
    const bool bridgesUnvoiced = lastPitch_ < 0.0f && lastVoicedPitch_ >= 0.0f;
    // Locals, so the stores below cannot be taken to change them.
    const PitchParameters p = parameters_;
    const float detected = detected_;
    const float lastPitch = lastPitch_;
    const float lastVoicedPitch = lastVoicedPitch_;
    const std::int64_t lastPitchTime = lastPitchTime_;
    float* const corrections = correctionHistory_.data();
    std::uint8_t* const voices = voiceHistory_.data();
    for (std::int64_t t = first; t <= pitchTime; ++t)
    {
        float pitch = detected;
        if (lastPitch >= 0.0f)
        {
            const double fraction = pitchTime > lastPitchTime ? static_cast<double> (t - lastPitchTime) / span : 1.0;
            pitch = static_cast<float> (lastPitch + (detected - lastPitch) * fraction);
        }
        else if (bridgesUnvoiced && 2 * (t - lastPitchTime) < pitchTime - lastPitchTime)
        {
            pitch = lastVoicedPitch;
        }
        const auto slot = static_cast<std::size_t> (t & ringMask);
        corrections[slot] = correctionFor (pitch, p);
        voices[slot] = 1;
    }
    lastPitchTime_ = pitchTime;
    lastPitch_ = detected_;
    lastVoicedPitch_ = detected_;
    period_ = static_cast<float> (sampleRate_ / hz);
}

namespace
{
// A read position in the delay ring, shared by both channels' reads.
struct DelayTap
{
    int index;
    float fraction;
};

inline DelayTap delayTap (int write, float delay) noexcept
{
    double position = static_cast<double> (write) - delay;
    if (position < 0.0)
        position += PitchEngine::ringSize;
    const int i = static_cast<int> (position);
    return { i & (PitchEngine::ringSize - 1), static_cast<float> (position - i) };
}

// phase - floor (phase), bit for bit (-0 becomes +0 there too), without the
// floor's long chain for the usual phase, which one step (well under a period)
// has moved across at most one boundary.
inline double wrapped (double phase) noexcept
{
    if (phase >= 0.0 && phase < 1.0)
        return phase + 0.0;
    if (phase < 0.0 && phase >= -1.0)
        return phase + 1.0;
    if (phase >= 1.0 && phase < 2.0)
        return phase - 1.0;
    return phase - std::floor (phase);
}

// Third-order Lagrange interpolation of both channels at two taps (`a` and `b`
// point at the interleaved frame before each tap): lanes are tap a left, tap a
// right, tap b left, tap b right.
inline Lanes interpolate (const float* a, const float* b, float fa, float fb) noexcept
{
    const Lanes a01 = load (a), a23 = load (a + 4), b01 = load (b), b23 = load (b + 4);
    const Lanes xm1 = __builtin_shufflevector (a01, b01, 0, 1, 4, 5);
    const Lanes x0 = __builtin_shufflevector (a01, b01, 2, 3, 6, 7);
    const Lanes x1 = __builtin_shufflevector (a23, b23, 0, 1, 4, 5);
    const Lanes x2 = __builtin_shufflevector (a23, b23, 2, 3, 6, 7);
    const Lanes f = { fa, fa, fb, fb };
    const Lanes c1 = (-2.0f * xm1 - 3.0f * x0 + 6.0f * x1 - x2) / 6.0f;
    const Lanes c2 = (xm1 - 2.0f * x0 + x1) * 0.5f;
    const Lanes c3 = (-xm1 + 3.0f * x0 - 3.0f * x1 + x2) / 6.0f;
    return x0 + f * (c1 + f * (c2 + f * c3));
}
} // namespace

void PitchEngine::writeInput (float* const* io, int used, int start, int length) noexcept
{
    int write = write_;
    for (int done = 0; done < length;)
    {
        const int count = std::min (length - done, ringSize - write);
        for (int ch = 0; ch < used; ++ch)
        {
            float* destination = frame (write) + ch;
            if (const float* source = io[ch])
                for (int i = 0; i < count; ++i)
                    destination[2 * i] = dsp::sanitise (source[start + done + i], sampleLimit);
            else
                for (int i = 0; i < count; ++i)
                    destination[2 * i] = 0.0f;
        }
        // Nothing is known yet about the pitch of the new audio.
        std::fill_n (correctionHistory_.begin() + write, count, 0.0f);
        std::fill_n (voiceHistory_.begin() + write, count, std::uint8_t { 0 });
        write = (write + count) & ringMask;
        done += count;
    }
    std::copy_n (frame (ringSize - 1), 2, frame (-1));
    std::copy_n (frame (0), 4, frame (ringSize));
}

void PitchEngine::runChunk (float* const* io, int used, int start, int length, bool analysesLast) noexcept
{
    // The state lives in locals for the chunk: the output stores could otherwise
    // alias the members and force every one of them through memory each sample.
    float lowpass1 = lowpass1_;
    float lowpass2 = lowpass2_;
    int decimation = decimation_;
    int historyWrite = historyWrite_;
    int historyCount = historyCount_;
    float correction = correction_;
    float wet = wet_;
    float grainLength = grainLength_;
    double phase = phase_;
    double vibratoPhase = vibratoPhase_;
    int write = write_;
    float period = period_;
    float detected = detected_;

    const float filterCoefficient = filterCoefficient_;
    const float retuneCoefficient = retuneCoefficient_;
    const float smoothCoefficient = smoothCoefficient_;
    const int decimationFactor = decimationFactor_;
    const int latency = latency_;
    const bool enabled = parameters_.enabled;
    const bool correcting = enabled && rateSupported_;
    const bool vibratoOn = parameters_.vibratoCents > 0.0f;
    const double vibratoStep = twoPi * parameters_.vibratoRateHz / sampleRate_;
    const float vibratoDepth = parameters_.vibratoCents * 0.01f;
    float* const history = history_.data();
    const float* const corrections = correctionHistory_.data();
    const std::uint8_t* const voices = voiceHistory_.data();
    // Outputs nobody takes (a null channel, the second one of a mono call) go to a
    // scratch line, so the loop stores both without asking.
    float* const left = io[0] != nullptr ? io[0] + start : discarded_.data();
    float* const right = used > 1 && io[1] != nullptr ? io[1] + start : discarded_.data();

    // While correcting, the vibrato phase steps every sample, so its sines can be
    // taken ahead in a loop of their own (up to the analysis, which may change
    // whether the voice is voiced) instead of between the per-sample chains.
    double* const sines = vibratoSines_.data();
    int precomputed = 0;
    if (correcting && vibratoOn && detected >= 0.0f)
    {
        precomputed = analysesLast ? length - 1 : length;
        double ahead = vibratoPhase;
        for (int k = 0; k < precomputed; ++k)
        {
            sines[k] = std::sin (ahead);
            ahead += vibratoStep;
            if (ahead >= twoPi)
                ahead -= twoPi;
        }
    }

    for (int k = 0; k < length; ++k)
    {
        // Detector on channel 0: two one-pole low-passes at 1800 Hz, then decimation.
        lowpass1 += (frame (write)[0] - lowpass1) * filterCoefficient;
        lowpass2 += (lowpass1 - lowpass2) * filterCoefficient;
        lowpass1 = flush (lowpass1);
        lowpass2 = flush (lowpass2);
        if (++decimation >= decimationFactor)
        {
            decimation = 0;
            history[historyWrite] = lowpass2;
            historyWrite = (historyWrite + 1) & historyMask;
            if (historyCount < historySize)
                ++historyCount;
        }
        if (analysesLast && k == length - 1)
        {
            historyWrite_ = historyWrite;
            historyCount_ = historyCount;
            sampleTime_ += k;
            analyse();
            sampleTime_ -= k;
            period = period_;
            detected = detected_;
        }

        // The output is the audio of latency samples ago, with its own correction.
        const int controlIndex = (write - latency) & ringMask;
        const float dry[2] = { frame (controlIndex)[0], frame (controlIndex)[1] };
        float out[2] = { dry[0], dry[1] };

        if (correcting || wet != 0.0f)
        {
            const float alignedCorrection = corrections[controlIndex];
            const bool voiced = voices[controlIndex] != 0;
            correction = flush (correction + (alignedCorrection - correction) * retuneCoefficient);

            // The grain length is taken when a shifted stretch begins and held until
            // the shifter is back to dry, so a grain never changes size mid-way.
            if (wet == 0.0f && voiced)
                grainLength = 2.0f * period;

            float vibrato = 0.0f;
            if (detected >= 0.0f && vibratoOn)
                vibrato = static_cast<float> (k < precomputed ? sines[k] : std::sin (vibratoPhase)) * vibratoDepth;
            vibratoPhase += vibratoStep;
            if (vibratoPhase >= twoPi)
                vibratoPhase -= twoPi;

            const float semitones = correction + vibrato;
            const float wantedWet = enabled && voiced && std::abs (semitones) > 1.0e-4f ? 1.0f : 0.0f;
            dsp::glide<dsp::Landing::never> (wet, wantedWet, smoothCoefficient);

            if (wantedWet == 0.0f && wet < 1.0e-6f)
            {
                wet = 0.0f;
                phase = 0.5;
            }
            else if (wet != 0.0f)
            {
                const float ratio = maths_.ratio (semitones);
                const float weight = maths_.window (phase);
                const double phase2 = phase < 0.5 ? phase + 0.5 : phase - 0.5;
                const auto tap1 = delayTap (write, static_cast<float> ((phase2 - 0.5) * grainLength + latency));
                const auto tap2 = delayTap (write, static_cast<float> ((phase - 0.5) * grainLength + latency));
                const Lanes read = interpolate (frame (tap1.index - 1), frame (tap2.index - 1), tap1.fraction, tap2.fraction);
                // Per channel: read1 (1 - weight) + read2 weight, then blended with the dry.
                const Lanes weighted = read * (Lanes) { 1.0f - weight, 1.0f - weight, weight, weight };
                const Lanes shifted = weighted + __builtin_shufflevector (weighted, weighted, 2, 3, 2, 3);
                const Lanes dryLanes = { dry[0], dry[1], dry[0], dry[1] };
                const Lanes mixed = dryLanes + (shifted - dryLanes) * wet;
                out[0] = mixed[0];
                out[1] = mixed[1];
                phase += (1.0 - static_cast<double> (ratio)) / grainLength;
                phase = wrapped (phase);
            }
        }
        else
        {
            correction = 0.0f;
            phase = 0.5;
        }

        left[k] = out[0];
        right[k] = out[1];

        write = (write + 1) & ringMask;
    }

    lowpass1_ = lowpass1;
    lowpass2_ = lowpass2;
    decimation_ = decimation;
    historyWrite_ = historyWrite;
    historyCount_ = historyCount;
    correction_ = correction;
    wet_ = wet;
    grainLength_ = grainLength;
    phase_ = phase;
    vibratoPhase_ = vibratoPhase;
    write_ = write;
    sampleTime_ += length;
}

void PitchEngine::process (float* const* channels, int numChannels, int numSamples) noexcept
{
    if (channels == nullptr || numChannels < 1 || numSamples < 1)
        return;

    const int used = numChannels == 1 ? 1 : 2;
    float* const io[2] = { channels[0], used > 1 ? channels[1] : nullptr };

    // Chunks end where an analysis falls due: it runs between the detector and the
    // output of that last sample, so no earlier output sees its result.
    for (int start = 0; start < numSamples;)
    {
        const int length = std::min ({ numSamples - start, std::max (analysisCountdown_, 1), maxChunk });
        const bool analyses = length >= analysisCountdown_;
        writeInput (io, used, start, length);
        runChunk (io, used, start, length, analyses);
        analysisCountdown_ = analyses ? analysisInterval_ : analysisCountdown_ - length;
        start += length;
    }
}

} // namespace zel
