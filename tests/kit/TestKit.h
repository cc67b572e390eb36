#pragma once

// Signal generators and measurements shared by every test. Audio is checked by
// measuring what comes out, never by restating the formulas that made it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace zeltest
{

using Signal = std::vector<float>;

constexpr double pi = 3.14159265358979323846;

// --- Generators ---------------------------------------------------------------
Signal silence (std::size_t numSamples);
Signal sine (double frequencyHz, double sampleRate, std::size_t numSamples, double amplitude = 1.0, double phase = 0.0);
// Sum of `harmonics` partials with 1/k amplitudes, normalised to `amplitude` peak-ish.
Signal harmonicTone (double frequencyHz, double sampleRate, std::size_t numSamples, int harmonics = 8, double amplitude = 0.5);
// Tone whose frequency glides linearly (in Hz) from start to end.
Signal sweep (double startHz, double endHz, double sampleRate, std::size_t numSamples, double amplitude = 1.0);
Signal impulse (std::size_t numSamples, std::size_t position = 0, float amplitude = 1.0f);
Signal dc (std::size_t numSamples, float value);
Signal whiteNoise (std::size_t numSamples, double amplitude = 1.0, std::uint32_t seed = 1);
// Multiplies [start, end) by `gain`, the rest by 0.
Signal gated (const Signal& signal, std::size_t start, std::size_t end, float gain = 1.0f);
Signal concatenate (const Signal& a, const Signal& b);

// --- Level measurements (over [start, end); end 0 means the whole signal) -----
double rms (const Signal& s, std::size_t start = 0, std::size_t end = 0);
double peak (const Signal& s, std::size_t start = 0, std::size_t end = 0);
double toDb (double linear);     // -300 dB floor for silence
double fromDb (double decibels);
double rmsDb (const Signal& s, std::size_t start = 0, std::size_t end = 0);
bool allFinite (const Signal& s);

// Amplitude of the `frequencyHz` component (a full-scale sine reads 1.0), measured
// by a single-bin DFT with a Hann window over [start, end).
double toneAmplitude (const Signal& s, double frequencyHz, double sampleRate, std::size_t start = 0, std::size_t end = 0);

// Gain in dB of a steady tone through a system: amplitude out / amplitude in.
double toneGainDb (const Signal& in, const Signal& out, double frequencyHz, double sampleRate, std::size_t start, std::size_t end);

// Magnitude in dB of an impulse response at `frequencyHz` (exact DFT of the response).
double responseDb (const Signal& impulseResponse, double frequencyHz, double sampleRate);

// --- Time measurements --------------------------------------------------------
// First index whose |sample| exceeds threshold, or -1.
long firstAbove (const Signal& s, double threshold, std::size_t start = 0);
// Lag (0..maxLag) that best aligns `out` with `in` by cross-correlation.
long bestLag (const Signal& in, const Signal& out, long maxLag);
// Frame-wise RMS envelope in dB, one value per `hop` samples.
std::vector<double> envelopeDb (const Signal& s, std::size_t window, std::size_t hop);

// --- Pitch --------------------------------------------------------------------
// Fundamental frequency by a normalised-difference (YIN-style) estimator over
// [start, start + length); returns 0 when no clear period is found.
double estimatePitchHz (const Signal& s, double sampleRate, std::size_t start, std::size_t length,
                        double minHz = 60.0, double maxHz = 1200.0);
double centsBetween (double fromHz, double toHz);
double midiToHz (double note);
double hzToMidi (double hz);

// --- Block processing ---------------------------------------------------------
// Calls process(pointer, count) over consecutive blocks of `blockSize`
// samples (the last block may be shorter), so tests can compare block sizes.
void forEachBlock (Signal& s, std::size_t blockSize, const std::function<void (float*, int)>& process);

} // namespace zeltest
