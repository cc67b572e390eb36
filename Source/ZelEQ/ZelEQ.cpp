#include "ZelEQ/ZelEQ.h"

#include "ZelDSP/UnitMath.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zel
{
namespace
{
using dsp::bound;

constexpr double pi = 3.14159265358979323846;
constexpr double stateFloor = 1.0e-24;

constexpr EqBandParameters bandDefaults {};

double sanitisedRate (double sampleRate) noexcept
{
    return ZelEQ::rateRule.apply (sampleRate);
}

EqBandParameters sanitisedBand (const EqBandParameters& in, double sampleRate) noexcept
{
    // The rate is clamped here too so the frequency bounds can never invert.
    const double rate = sanitisedRate (sampleRate);
    EqBandParameters b;
    b.frequencyHz = bound (in.frequencyHz, 20.0f, (float) std::min (0.49 * rate, 20000.0), bandDefaults.frequencyHz);
    b.gainDb = bound (in.gainDb, -24.0f, 24.0f, bandDefaults.gainDb);
    b.q = bound (in.q, 0.1f, 18.0f, bandDefaults.q);
    b.type = std::clamp (in.type, 0, 6);
    return b;
}

double flushed (double x) noexcept
{
    return std::abs (x) < stateFloor ? 0.0 : x;
}

// The dry input blended with the filtered v by `wet`, as a float (0 when out of range).
float output (double x, double v, double wet) noexcept
{
    constexpr double largestFloat = (double) std::numeric_limits<float>::max();
    const double out = x + (v - x) * wet;
    return (std::isfinite (out) && std::abs (out) <= largestFloat) ? (float) out : 0.0f;
}
} // namespace

ZelEQ::ZelEQ()
{
    prepare (48000.0, 0);
}

void ZelEQ::prepare (double sampleRate, int)
{
    sampleRate_ = sanitisedRate (sampleRate);
    smoothing_ = 1.0 - std::exp (-16.0 / (0.02 * sampleRate_));
    wetStep_ = (float) (1.0 / (0.005 * sampleRate_));

    reset();
}

void ZelEQ::clearState() noexcept
{
    for (auto& channel : state_)
        channel.fill (State {});
}

void ZelEQ::reset()
{
    clearState();
    current_.fill (Coefficients {});
    wet_ = 0.0f;
    updateCountdown_ = 0;
    coefficientsMoving_ = true;
    for (int b = 0; b < EqParameters::bandCount; ++b)
        target_[(size_t) b] = coefficients (parameters_.band[(size_t) b], sampleRate_);
}

void ZelEQ::setParameters (const EqParameters& p)
{
    parameters_.enabled = p.enabled;
    for (size_t b = 0; b < (size_t) EqParameters::bandCount; ++b)
    {
        const EqBandParameters band = sanitisedBand (p.band[b], sampleRate_);
        const EqBandParameters& stored = parameters_.band[b];
        const bool changed = band.frequencyHz != stored.frequencyHz || band.gainDb != stored.gainDb
                             || band.q != stored.q || band.type != stored.type;
        parameters_.band[b] = band;
        if (changed)
        {
            target_[b] = coefficients (band, sampleRate_);
            coefficientsMoving_ = true;
        }
    }
}

ZelEQ::Coefficients ZelEQ::coefficients (const EqBandParameters& in, double sampleRate)
{
    const double rate = sanitisedRate (sampleRate);
    const EqBandParameters band = sanitisedBand (in, rate);

    if (band.type == 6 || (band.type <= 2 && band.gainDb == 0.0f))
        return {};

    const double w = 2.0 * pi * band.frequencyHz / rate;
    const double alpha = std::sin (w) / (2.0 * band.q);
    const double A = std::pow (10.0, band.gainDb / 40.0);
    const double s = std::sqrt (A);
    const double c = std::cos (w);

    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a0 = 1.0, a1 = 0.0, a2 = 0.0;
    switch (band.type)
    {
        case 0:
            b0 = 1.0 + alpha * A;  b1 = -2.0 * c;  b2 = 1.0 - alpha * A;
            a0 = 1.0 + alpha / A;  a1 = -2.0 * c;  a2 = 1.0 - alpha / A;
            break;
        case 1:
            b0 = A * ((A + 1.0) - (A - 1.0) * c + 2.0 * s * alpha);
            b1 = 2.0 * A * ((A - 1.0) - (A + 1.0) * c);
            b2 = A * ((A + 1.0) - (A - 1.0) * c - 2.0 * s * alpha);
            a0 = (A + 1.0) + (A - 1.0) * c + 2.0 * s * alpha;
            a1 = -2.0 * ((A - 1.0) + (A + 1.0) * c);
            a2 = (A + 1.0) + (A - 1.0) * c - 2.0 * s * alpha;
            break;
        case 2:
            b0 = A * ((A + 1.0) + (A - 1.0) * c + 2.0 * s * alpha);
            b1 = -2.0 * A * ((A - 1.0) + (A + 1.0) * c);
            b2 = A * ((A + 1.0) + (A - 1.0) * c - 2.0 * s * alpha);
            a0 = (A + 1.0) - (A - 1.0) * c + 2.0 * s * alpha;
            a1 = 2.0 * ((A - 1.0) - (A + 1.0) * c);
            a2 = (A + 1.0) - (A - 1.0) * c - 2.0 * s * alpha;
            break;
        case 3:
            b0 = (1.0 + c) / 2.0;  b1 = -(1.0 + c);  b2 = (1.0 + c) / 2.0;
            a0 = 1.0 + alpha;      a1 = -2.0 * c;    a2 = 1.0 - alpha;
            break;
        case 4:
            b0 = (1.0 - c) / 2.0;  b1 = 1.0 - c;     b2 = (1.0 - c) / 2.0;
            a0 = 1.0 + alpha;      a1 = -2.0 * c;    a2 = 1.0 - alpha;
            break;
        default: // notch
            b0 = 1.0;              b1 = -2.0 * c;    b2 = 1.0;
            a0 = 1.0 + alpha;      a1 = -2.0 * c;    a2 = 1.0 - alpha;
            break;
    }

    return { b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0 };
}

void ZelEQ::updateCoefficients() noexcept
{
    if (! coefficientsMoving_)
        return;

    coefficientsMoving_ = false;
    auto glide = [this] (double& value, double target)
    {
        dsp::glide<dsp::Landing::tiny> (value, target, smoothing_);
        if (value != target)
            coefficientsMoving_ = true;
    };

    for (size_t b = 0; b < (size_t) EqParameters::bandCount; ++b)
    {
        Coefficients& now = current_[b];
        const Coefficients& goal = target_[b];
        glide (now.b0, goal.b0);
        glide (now.b1, goal.b1);
        glide (now.b2, goal.b2);
        glide (now.a1, goal.a1);
        glide (now.a2, goal.a2);
    }
}

void ZelEQ::process (float* const* channels, int numChannels, int numSamples) noexcept
{
    if (channels == nullptr || numChannels < 1 || numSamples < 1)
        return;

    const int count = std::min (numChannels, maxChannels);

    if (dsp::settledShortcuts() && processSettled (channels, count, numSamples))
        return;

    for (int i = 0; i < numSamples; ++i)
    {
        if (! parameters_.enabled && wet_ == 0.0f)
        {
            // Switched off and faded out: pass the rest through untouched
            // (apart from non-finite samples) and start clean next time.
            clearState();
            for (int c = 0; c < count; ++c)
                if (float* data = channels[c])
                    for (int j = i; j < numSamples; ++j)
                        data[j] = dsp::sanitise (data[j], sampleLimit);
            return;
        }

        if (updateCountdown_-- <= 0)
        {
            updateCoefficients();
            updateCountdown_ = 15;
        }

        dsp::glide<dsp::Landing::linear> (wet_, parameters_.enabled ? 1.0f : 0.0f, wetStep_);
        const double wet = wet_;

        for (int c = 0; c < count; ++c)
        {
            float* data = channels[c];
            if (data == nullptr)
                continue;

            const float sample = data[i];
            const double x = dsp::sanitise (sample, sampleLimit);
            double v = x;

            for (size_t b = 0; b < (size_t) EqParameters::bandCount; ++b)
            {
                const Coefficients& k = current_[b];
                State& z = state_[(size_t) c][b];
                if (k.isIdentity() && z.z1 == 0.0 && z.z2 == 0.0)
                    continue;

                v = step (k, z, v);
            }

            data[i] = output (x, v, wet);
        }
    }
}

double ZelEQ::step (const Coefficients& k, State& z, double v) noexcept
{
    const double y = k.b0 * v + z.z1;
    const double z1 = k.b1 * v - k.a1 * y + z.z2;
    const double z2 = k.b2 * v - k.a2 * y;

    if (! std::isfinite (y) || ! std::isfinite (z1) || ! std::isfinite (z2))
    {
        z = State {};
        return 0.0;
    }

    z.z1 = flushed (z1);
    z.z2 = flushed (z2);
    return y;
}

bool ZelEQ::processSettled (float* const* channels, int count, int numSamples) noexcept
{
    // Settled: on and fully faded in, coefficients at their targets. Then each
    // sample's coefficient update does nothing and the fade stays at 1, so the
    // channels can run one after the other, through the bands that filter.
    if (! parameters_.enabled || wet_ != 1.0f || coefficientsMoving_)
        return false;

    // A band with identity coefficients and empty state passes the signal as it
    // is and stays empty: the per-sample loop skips it every time, so it is left
    // out here. A band with identity coefficients still draining its state takes
    // the per-sample loop.
    size_t active[EqParameters::bandCount];
    int activeCount = 0;
    for (size_t b = 0; b < (size_t) EqParameters::bandCount; ++b)
    {
        const Coefficients& k = current_[b];
        const bool identity = k.isIdentity();
        bool empty = true;
        for (const auto& channel : state_)
            empty = empty && channel[b].z1 == 0.0 && channel[b].z2 == 0.0;
        if (identity && ! empty)
            return false;
        if (! identity)
            active[activeCount++] = b;
    }

    // The per-sample countdown of coefficient updates (15 down to 0, then an
    // update and 15 again), advanced as if stepped.
    updateCountdown_ = ((updateCountdown_ - numSamples) % 16 + 16) % 16;

    // Two channels go through the bands side by side: the same coefficients on two
    // independent states, so the two recursions overlap instead of waiting in turn.
    if (count == 2 && channels[0] != nullptr && channels[1] != nullptr && activeCount > 0)
    {
        float* left = channels[0];
        float* right = channels[1];
        for (int i = 0; i < numSamples; ++i)
        {
            const double x[2] = { dsp::sanitise (left[i], sampleLimit), dsp::sanitise (right[i], sampleLimit) };
            double v[2] = { x[0], x[1] };
            for (int a = 0; a < activeCount; ++a)
            {
                const Coefficients& k = current_[active[a]];
                v[0] = step (k, state_[0][active[a]], v[0]);
                v[1] = step (k, state_[1][active[a]], v[1]);
            }
            left[i] = output (x[0], v[0], 1.0);
            right[i] = output (x[1], v[1], 1.0);
        }
        return true;
    }

    for (int c = 0; c < count; ++c)
    {
        float* data = channels[c];
        if (data == nullptr)
            continue;

        auto& bands = state_[(size_t) c];
        for (int i = 0; i < numSamples; ++i)
        {
            const double x = dsp::sanitise (data[i], sampleLimit);
            double v = x;
            for (int a = 0; a < activeCount; ++a)
            {
                const Coefficients& k = current_[active[a]];
                State& z = bands[active[a]];
                v = step (k, z, v);
            }
            data[i] = output (x, v, 1.0);
        }
    }
    return true;
}

float ZelEQ::magnitudeAt (const EqParameters& p, double sr, double frequencyHz)
{
    if (! p.enabled)
        return 1.0f;

    const double rate = sanitisedRate (sr);
    const double frequency = std::isfinite (frequencyHz) ? std::clamp (frequencyHz, 0.0, rate / 2.0) : 1000.0;

    const double w = 2.0 * pi * frequency / rate;
    const double c1 = std::cos (w), s1 = std::sin (w);
    const double c2 = std::cos (2.0 * w), s2 = std::sin (2.0 * w);

    double magnitude = 1.0;
    for (const auto& band : p.band)
    {
        const Coefficients k = coefficients (band, rate);
        if (k.isIdentity())
            continue;

        const double nr = k.b0 + k.b1 * c1 + k.b2 * c2;
        const double ni = -(k.b1 * s1 + k.b2 * s2);
        const double dr = 1.0 + k.a1 * c1 + k.a2 * c2;
        const double di = -(k.a1 * s1 + k.a2 * s2);
        magnitude *= std::sqrt ((nr * nr + ni * ni) / std::max (dr * dr + di * di, 1.0e-300));
    }

    return (float) std::min (magnitude, (double) std::numeric_limits<float>::max());
}

} // namespace zel
