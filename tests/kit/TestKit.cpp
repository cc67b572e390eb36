/*
 * Generators return new signals, and measurements read a range in which an end of 0, or one beyond
 * the signal, means the signal's end. toneAmplitude and responseDb are single-frequency DFTs.
 * estimatePitchHz searches a cumulative-mean-normalised difference and refines the lag with a
 * parabola. forEachBlock hands a signal to a callback in blocks.
 */
#include "kit/TestKit.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace zeltest
{
namespace
{
std::size_t endOf (const Signal& s, std::size_t end)
{
    // An end of 0 therefore selects the whole signal rather than an empty range.
    return (end == 0 || end > s.size()) ? s.size() : end;
}
} // namespace

Signal silence (std::size_t n) { return Signal (n, 0.0f); }

Signal sine (double hz, double sr, std::size_t n, double amplitude, double phase)
{
    Signal s (n);
    for (std::size_t i = 0; i < n; ++i)
        s[i] = static_cast<float> (amplitude * std::sin (2.0 * pi * hz * static_cast<double> (i) / sr + phase));
    return s;
}

Signal harmonicTone (double hz, double sr, std::size_t n, int harmonics, double amplitude)
{
    Signal s (n, 0.0f);
    double norm = 0.0;
    // With all partials present, their amplitudes sum to exactly amplitude, which bounds the peak.
    for (int k = 1; k <= harmonics; ++k)
        norm += 1.0 / k;
    for (int k = 1; k <= harmonics; ++k)
    {
        // Partials rise with k, so once one reaches 45% of the rate the rest would too; the norm
        // still counts them, so tones near Nyquist come out quieter.
        if (hz * k >= sr * 0.45)
            break;
        for (std::size_t i = 0; i < n; ++i)
            s[i] += static_cast<float> (amplitude / norm / k * std::sin (2.0 * pi * hz * k * static_cast<double> (i) / sr));
    }
    return s;
}

Signal sweep (double startHz, double endHz, double sr, std::size_t n, double amplitude)
{
    Signal s (n);
    double phase = 0.0;
    for (std::size_t i = 0; i < n; ++i)
    {
        // Linear from startHz at the first sample to endHz at the last; the max avoids dividing by
        // zero when n is 1.
        const double f = startHz + (endHz - startHz) * static_cast<double> (i) / static_cast<double> (std::max<std::size_t> (1, n - 1));
        s[i] = static_cast<float> (amplitude * std::sin (phase));
        // Accumulating the phase keeps the sine continuous as the frequency moves.
        phase += 2.0 * pi * f / sr;
    }
    return s;
}

Signal impulse (std::size_t n, std::size_t position, float amplitude)
{
    Signal s (n, 0.0f);
    // An out-of-range position gives silence.
    if (position < n)
        s[position] = amplitude;
    return s;
}

Signal dc (std::size_t n, float value) { return Signal (n, value); }

Signal whiteNoise (std::size_t n, double amplitude, std::uint32_t seed)
{
    // The same seed gives the same noise on every run.
    std::mt19937 rng (seed);
    std::uniform_real_distribution<double> dist (-1.0, 1.0);
    Signal s (n);
    for (auto& x : s)
        x = static_cast<float> (amplitude * dist (rng));
    return s;
}

Signal gated (const Signal& signal, std::size_t start, std::size_t end, float gain)
{
    Signal s (signal.size(), 0.0f);
    // An end past the signal is clipped, and everything outside the range stays zero.
    for (std::size_t i = start; i < std::min (end, signal.size()); ++i)
        s[i] = signal[i] * gain;
    return s;
}

Signal concatenate (const Signal& a, const Signal& b)
{
    Signal s (a);
    s.insert (s.end(), b.begin(), b.end());
    return s;
}

double rms (const Signal& s, std::size_t start, std::size_t end)
{
    end = endOf (s, end);
    if (start >= end)
        return 0.0;
    double sum = 0.0;
    for (std::size_t i = start; i < end; ++i)
        sum += static_cast<double> (s[i]) * s[i];
    return std::sqrt (sum / static_cast<double> (end - start));
}

double peak (const Signal& s, std::size_t start, std::size_t end)
{
    end = endOf (s, end);
    double p = 0.0;
    for (std::size_t i = start; i < end; ++i)
        p = std::max (p, std::abs (static_cast<double> (s[i])));
    return p;
}

// Silence reads a finite -300 dB, so differences of levels stay finite.
double toDb (double linear) { return linear > 1.0e-15 ? 20.0 * std::log10 (linear) : -300.0; }
double fromDb (double decibels) { return std::pow (10.0, decibels / 20.0); }
double rmsDb (const Signal& s, std::size_t start, std::size_t end) { return toDb (rms (s, start, end)); }

bool allFinite (const Signal& s)
{
    return std::all_of (s.begin(), s.end(), [] (float x) { return std::isfinite (x); });
}

double toneAmplitude (const Signal& s, double hz, double sr, std::size_t start, std::size_t end)
{
    end = endOf (s, end);
    if (start >= end)
        return 0.0;
    const auto n = end - start;
    double re = 0.0, im = 0.0, windowSum = 0.0;
    for (std::size_t i = 0; i < n; ++i)
    {
        // Sampling the Hann window at i + 0.5 makes it symmetric over n samples; doubling and
        // dividing by its sum makes a sine of amplitude A read about A over many periods.
        const double w = 0.5 - 0.5 * std::cos (2.0 * pi * (static_cast<double> (i) + 0.5) / static_cast<double> (n));
        const double phase = 2.0 * pi * hz * static_cast<double> (i) / sr;
        re += w * s[start + i] * std::cos (phase);
        im -= w * s[start + i] * std::sin (phase);
        windowSum += w;
    }
    return 2.0 * std::sqrt (re * re + im * im) / windowSum;
}

double toneGainDb (const Signal& in, const Signal& out, double hz, double sr, std::size_t start, std::size_t end)
{
    // A silent output reads -300 dB less the input level.
    return toDb (toneAmplitude (out, hz, sr, start, end)) - toDb (toneAmplitude (in, hz, sr, start, end));
}

double responseDb (const Signal& ir, double hz, double sr)
{
    double re = 0.0, im = 0.0;
    for (std::size_t i = 0; i < ir.size(); ++i)
    {
        const double phase = 2.0 * pi * hz * static_cast<double> (i) / sr;
        // Unwindowed over the whole response, so a unit impulse at index 0 reads 0 dB at every
        // frequency.
        re += ir[i] * std::cos (phase);
        im -= ir[i] * std::sin (phase);
    }
    return toDb (std::sqrt (re * re + im * im));
}

long firstAbove (const Signal& s, double threshold, std::size_t start)
{
    for (std::size_t i = start; i < s.size(); ++i)
        if (std::abs (s[i]) > threshold)
            return static_cast<long> (i);
    return -1;
}

long bestLag (const Signal& in, const Signal& out, long maxLag)
{
    long best = 0;
    double bestScore = -1.0e300;
    for (long lag = 0; lag <= maxLag; ++lag)
    {
        double score = 0.0;
        // Only the overlap counts, so long lags sum fewer products; a tie keeps the smaller lag.
        for (std::size_t i = 0; i + static_cast<std::size_t> (lag) < out.size() && i < in.size(); ++i)
            score += static_cast<double> (in[i]) * out[i + static_cast<std::size_t> (lag)];
        if (score > bestScore)
        {
            bestScore = score;
            best = lag;
        }
    }
    return best;
}

std::vector<double> envelopeDb (const Signal& s, std::size_t window, std::size_t hop)
{
    std::vector<double> env;
    // A signal shorter than the window gives no frames.
    for (std::size_t start = 0; start + window <= s.size(); start += hop)
        env.push_back (rmsDb (s, start, start + window));
    return env;
}

double estimatePitchHz (const Signal& s, double sr, std::size_t start, std::size_t length, double minHz, double maxHz)
{
    const auto maxLag = static_cast<std::size_t> (sr / minHz);
    // At 48 kHz with 60 and 1200 Hz this searches lags 40 to 800.
    const auto minLag = std::max<std::size_t> (2, static_cast<std::size_t> (sr / maxHz));
    if (start + length + maxLag + 2 > s.size())
        length = s.size() > start + maxLag + 2 ? s.size() - start - maxLag - 2 : 0;
    if (length < 64)
        return 0.0;

    std::vector<double> d (maxLag + 2, 0.0);
    // One lag beyond maxLag is kept for the interpolation below.
    for (std::size_t lag = 1; lag <= maxLag + 1; ++lag)
    {
        double sum = 0.0;
        for (std::size_t i = 0; i < length; ++i)
        {
            const double diff = static_cast<double> (s[start + i]) - s[start + i + lag];
            sum += diff * diff;
        }
        d[lag] = sum;
    }
    // Cumulative mean normalised difference.
    std::vector<double> cmnd (maxLag + 2, 1.0);
    double running = 0.0;
    for (std::size_t lag = 1; lag <= maxLag + 1; ++lag)
    {
        running += d[lag];
        // Dividing by the mean difference up to this lag makes the dips independent of the
        // signal's level.
        cmnd[lag] = running > 0.0 ? d[lag] * static_cast<double> (lag) / running : 1.0;
    }
    std::size_t lag = 0;
    for (std::size_t t = minLag; t <= maxLag; ++t)
    {
        if (cmnd[t] < 0.15)
        {
            // The first lag under 0.15 is followed down to its local minimum, so the first period
            // wins over later multiples.
            while (t + 1 <= maxLag && cmnd[t + 1] < cmnd[t])
                ++t;
            lag = t;
            break;
        }
    }
    if (lag == 0)
        return 0.0;
    // Parabolic interpolation of the raw difference around the minimum.
    const double a = d[lag - 1], b = d[lag], c = d[lag + 1];
    const double denominator = a - 2.0 * b + c;
    // The shift is the vertex of the parabola through the three raw differences, held within one
    // lag either side; with no curvature there is no shift.
    const double shift = std::abs (denominator) > 1.0e-30 ? 0.5 * (a - c) / denominator : 0.0;
    return sr / (static_cast<double> (lag) + std::clamp (shift, -1.0, 1.0));
}

double centsBetween (double fromHz, double toHz) { return 1200.0 * std::log2 (toHz / fromHz); }
// Note 69 is 440 Hz and 12 notes double the frequency, so note 81 is 880 Hz.
double midiToHz (double note) { return 440.0 * std::pow (2.0, (note - 69.0) / 12.0); }
double hzToMidi (double hz) { return 69.0 + 12.0 * std::log2 (hz / 440.0); }

void forEachBlock (Signal& s, std::size_t blockSize, const std::function<void (float*, int)>& process)
{
    for (std::size_t start = 0; start < s.size(); start += blockSize)
        process (s.data() + start, static_cast<int> (std::min (blockSize, s.size() - start)));
}

} // namespace zeltest
