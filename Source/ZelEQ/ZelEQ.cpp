/*
 * Runs a cascade of biquad bands (peaking, low and high shelf, high- and low-pass, notch, or off)
 * in place over the channels, with a per-sample on/off fade between dry and filtered signal.
 * setParameters sanitises each band and recomputes its target coefficients only when it changed.
 * The running coefficients glide toward those targets one step every updateInterval samples.
 * process cuts each block into stretches through runStretch, which picks the stretch length, the
 * fade values and the bands to run, and filterStretch then filters one or two channels side by
 * side. magnitudeAt computes the combined response from parameters alone and touches no state.
 */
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
// flushed sets smaller state values to 0, so a band that decays ends with exactly empty state,
// which runStretch needs before it can leave an identity band out.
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
    // The upper bound is 0.49 of the rate but never above 20 kHz: 20000 at 44100 Hz, 3920 at 8000
    // Hz. bound's last argument is the band default.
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
    // For example x 1.0, v 0.2 and wet 0.25 give 1.0 + (0.2 - 1.0) x 0.25 = 0.8; wet 0 gives the
    // dry x exactly.
    const double out = x + (v - x) * wet;
    return (std::isfinite (out) && std::abs (out) <= largestFloat) ? (float) out : 0.0f;
}
} // namespace

ZelEQ::ZelEQ()
{
    // A unit used without prepare runs at 48000 Hz.
    prepare (48000.0, 0);
}

void ZelEQ::prepare (double sampleRate, int)
{
    sampleRate_ = sanitisedRate (sampleRate);
    // At 48000 Hz this is 1 - exp(-16 / 960), about 0.0165 of the remaining distance per
    // coefficient glide step; wetStep_ is 1/240, a linear fade over 240 samples.
    smoothing_ = 1.0 - std::exp (-16.0 / (0.02 * sampleRate_));
    wetStep_ = (float) (1.0 / (0.005 * sampleRate_));

    // reset recomputes every target at the new rate, so a rate change needs no new setParameters.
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
    // The running coefficients restart from the default value and glide back to the targets, while
    // wet_ 0 fades the filtered signal in. A countdown of 0 makes the first sample take a glide
    // step.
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
        // Bands whose sanitised values match the stored ones keep their targets, so resending the
        // same parameters starts no glide.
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

    // Type 6, or a peaking or shelf band at 0 dB, needs no filtering and returns the default
    // coefficients.
    if (band.type == 6 || (band.type <= 2 && band.gainDb == 0.0f))
        return {};

    // For example 1000 Hz at 48000 Hz gives w of about 0.1309 rad, and +6 dB gives A = 10^(6/40),
    // about 1.413, and s about 1.189.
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

    // Dividing by a0 leaves the form step expects, with a0 taken as 1 and dropped.
    return { b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0 };
}

void ZelEQ::updateCoefficients() noexcept
{
    if (! coefficientsMoving_)
        return;

    coefficientsMoving_ = false;
    // Each coefficient moves smoothing_ of the way toward its target; coefficientsMoving_ stays
    // true while any of them still differs, so runStretch keeps stretches short until all land.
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
    for (int n = 0; n < numSamples;)
    {
        if (! parameters_.enabled && wet_ == 0.0f)
        {
            // Switched off and faded out: pass the rest through untouched
            // (apart from non-finite samples) and start clean next time.
            clearState();
            for (int c = 0; c < count; ++c)
                if (float* data = channels[c])
                    for (int j = n; j < numSamples; ++j)
                        data[j] = dsp::sanitise (data[j], sampleLimit);
            return;
        }
        n += runStretch (channels, count, n, numSamples - n);
    }
}

int ZelEQ::runStretch (float* const* channels, int count, int start, int numSamples) noexcept
{
    // One glide step of the coefficients every updateInterval samples, the first on
    // the first sample after a reset; between two steps the coefficients hold.
    if (updateCountdown_ <= 0)
    {
        updateCoefficients();
        updateCountdown_ = updateInterval;
    }
    // While the coefficients rest their steps change nothing, so a stretch may run
    // past them.
    const bool resting = dsp::settledShortcuts() && ! coefficientsMoving_;
    // A resting stretch may reach longestStretch; a moving one ends at the next glide step.
    // Without the shortcuts every stretch is one sample long, which the tests compare against.
    int m = std::min (numSamples, resting ? longestStretch : dsp::settledShortcuts() ? updateCountdown_ : 1);

    // The on/off fade per sample; once off and faded out the rest of the block
    // passes through, so the stretch ends there.
    float wet[longestStretch];
    float fade = wet_;
    dsp::glideRun<dsp::Landing::linear> (fade, parameters_.enabled ? 1.0f : 0.0f, wetStep_, wet, m);
    if (! parameters_.enabled)
        for (int j = 0; j < m; ++j)
            if (wet[j] == 0.0f)
            {
                m = j + 1;
                break;
            }
    wet_ = fade; // (a fade that reached 0 stays there)
    // The countdown wraps modulo updateInterval, because a resting stretch can run past it. For
    // example a countdown of 3 and a stretch of 10 give (3 - 10) % updateInterval +
    // updateInterval, that is updateInterval - 7, before the final modulo.
    updateCountdown_ = ((updateCountdown_ - m) % updateInterval + updateInterval) % updateInterval;

    // A band with identity coefficients and empty state passes the signal as it
    // is and stays empty: every sample skips it, so a stretch may leave it out.
    // An identity band still draining its state is run, skipped per sample once
    // it is empty.
    int bands[EqParameters::bandCount];
    bool identity[EqParameters::bandCount];
    int bandCount = 0;
    bool draining = false;
    for (int b = 0; b < EqParameters::bandCount; ++b)
    {
        identity[b] = current_[(size_t) b].isIdentity();
        bool empty = true;
        for (const auto& channel : state_)
            empty = empty && channel[(size_t) b].z1 == 0.0 && channel[(size_t) b].z2 == 0.0;
        if (identity[b] && empty && dsp::settledShortcuts())
            continue;
        bands[bandCount++] = b;
        draining = draining || identity[b];
    }

    // The channels that are there (null ones are skipped).
    float* data[maxChannels];
    size_t channel[maxChannels];
    int live = 0;
    for (int c = 0; c < count; ++c)
        if (channels[c] != nullptr)
        {
            data[live] = channels[c] + start;
            channel[live++] = (size_t) c;
        }

    const Stretch stretch { data, channel, m, wet, bands, bandCount, identity };
    // The draining form checks per sample whether an identity band's state has emptied; without
    // identity bands the cheaper form runs.
    if (live == 2)
        draining ? filterStretch<true, 2> (stretch) : filterStretch<false, 2> (stretch);
    else if (live == 1)
        draining ? filterStretch<true, 1> (stretch) : filterStretch<false, 1> (stretch);
    return m;
}

template <bool skipsEmptyIdentity, int channels>
void ZelEQ::filterStretch (const Stretch& s) noexcept
{
    // The channels side by side, band by band: the same coefficients on independent
    // states, so the recursions overlap instead of waiting in turn. Coefficients and
    // states are held locally for the stretch.
    Coefficients k[EqParameters::bandCount];
    State z[channels][EqParameters::bandCount];
    for (int a = 0; a < s.bandCount; ++a)
    {
        k[a] = current_[(size_t) s.bands[a]];
        for (int c = 0; c < channels; ++c)
            z[c][a] = state_[s.channel[c]][(size_t) s.bands[a]];
    }

    // Each sample is sanitised, passed through the listed bands in ascending band order and
    // blended with its dry value by that sample's fade.
    for (int j = 0; j < s.length; ++j)
    {
        double x[channels], v[channels];
        for (int c = 0; c < channels; ++c)
            v[c] = x[c] = dsp::sanitise (s.data[c][j], sampleLimit);
        for (int a = 0; a < s.bandCount; ++a)
            for (int c = 0; c < channels; ++c)
            {
                // An identity band with empty state would return its input and stay empty, so
                // skipping it changes nothing.
                if (skipsEmptyIdentity && s.identity[s.bands[a]] && z[c][a].z1 == 0.0 && z[c][a].z2 == 0.0)
                    continue;
                v[c] = step (k[a], z[c][a], v[c]);
            }
        for (int c = 0; c < channels; ++c)
            s.data[c][j] = output (x[c], v[c], s.wet[j]);
    }

    for (int a = 0; a < s.bandCount; ++a)
        for (int c = 0; c < channels; ++c)
            state_[s.channel[c]][(size_t) s.bands[a]] = z[c][a];
}

double ZelEQ::step (const Coefficients& k, State& z, double v) noexcept
{
    // One transposed direct-form step: y uses the stored z1, and the new z1 and z2 carry this
    // sample's terms into the next two samples.
    const double y = k.b0 * v + z.z1;
    const double z1 = k.b1 * v - k.a1 * y + z.z2;
    const double z2 = k.b2 * v - k.a2 * y;

    // A non-finite result empties the band's state and outputs 0, so one bad value cannot keep the
    // recursion non-finite.
    if (! std::isfinite (y) || ! std::isfinite (z1) || ! std::isfinite (z2))
    {
        z = State {};
        return 0.0;
    }

    z.z1 = flushed (z1);
    z.z2 = flushed (z2);
    return y;
}

// Multiplies each band's |H| at one frequency, computed from freshly built target coefficients
// rather than the gliding ones; a disabled unit reports 1.
float ZelEQ::magnitudeAt (const EqParameters& p, double sr, double frequencyHz)
{
    if (! p.enabled)
        return 1.0f;

    const double rate = sanitisedRate (sr);
    // The frequency is clamped to 0..Nyquist, and a non-finite one is read as 1000 Hz.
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

        // The numerator and denominator are evaluated at z = e^{jw}, where z^-1 = cos w - j sin w
        // and z^-2 = cos 2w - j sin 2w.
        const double nr = k.b0 + k.b1 * c1 + k.b2 * c2;
        const double ni = -(k.b1 * s1 + k.b2 * s2);
        const double dr = 1.0 + k.a1 * c1 + k.a2 * c2;
        const double di = -(k.a1 * s1 + k.a2 * s2);
        // The denominator's floor keeps the division finite where the response has a pole on the
        // unit circle.
        magnitude *= std::sqrt ((nr * nr + ni * ni) / std::max (dr * dr + di * di, 1.0e-300));
    }

    // Very large products are capped at the largest float rather than becoming infinity.
    return (float) std::min (magnitude, (double) std::numeric_limits<float>::max());
}

} // namespace zel
