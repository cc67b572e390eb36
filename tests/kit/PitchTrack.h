#pragma once

// Pitch tracks for testing pitch correction: tones that follow a given
// frequency per sample, and a frame-wise pitch track of a signal in MIDI notes.

#include "TestKit.h"

#include <vector>

namespace zeltest
{

// Harmonic tone (1/k partials below Nyquist) whose fundamental follows
// `hzPerSample`, with a continuous phase, so steps and vibrato have no clicks.
Signal toneFollowing (const std::vector<double>& hzPerSample, double sampleRate, int harmonics = 8, double amplitude = 0.5);

// Frequency per sample of piecewise-steady notes: `notes[i]` (MIDI) for `lengths[i]` samples.
std::vector<double> noteSteps (const std::vector<double>& notes, const std::vector<std::size_t>& lengths);

// Frequency per sample of a note with a sinusoidal vibrato.
std::vector<double> noteWithVibrato (double midi, double depthCents, double rateHz, double sampleRate, std::size_t numSamples);

// Pitch in MIDI notes of frames of `window` samples every `hop` samples in
// [start, end); frames without a clear period read NaN.
std::vector<double> pitchTrackMidi (const Signal& s, double sampleRate, std::size_t start, std::size_t end,
                                    std::size_t window, std::size_t hop, double minHz = 80.0, double maxHz = 1000.0);

// Median of the clear frames of pitchTrackMidi; NaN when no frame is clear.
double medianPitchMidi (const Signal& s, double sampleRate, std::size_t start, std::size_t end,
                        std::size_t window = 2048, std::size_t hop = 512, double minHz = 80.0, double maxHz = 1000.0);

} // namespace zeltest
