#pragma once

// Measurements for echoes and reverberation tails.

#include "kit/TestKit.h"

namespace zeltest
{

// Position of an echo in fractional samples: the centroid of the positive samples
// within `radius` of the largest |sample| in [start, end).
double echoCentroid (const Signal& s, std::size_t start, std::size_t end, std::size_t radius = 3);

// Second-order band-pass (0 dB at the centre) of a signal.
Signal bandpass (const Signal& s, double centreHz, double sampleRate, double q = 1.4);

// Schroeder energy decay curve in dB (0 dB at index 0), by backward integration.
std::vector<double> energyDecayDb (const Signal& s);

// Reverberation time in seconds (time for 60 dB) extrapolated from the straight-line
// fit of the energy decay curve between -5 and -35 dB (T30). 0 when the curve never
// reaches -35 dB.
double reverbTimeT30 (const Signal& impulseResponse, double sampleRate);

} // namespace zeltest
