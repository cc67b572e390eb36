/*
 * Makes frequency contours with noteSteps and noteWithVibrato and renders them with toneFollowing.
 * It then reads pitch back frame by frame through estimatePitchHz, as MIDI notes.
 */
#include "PitchTrack.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zeltest
{

Signal toneFollowing (const std::vector<double>& hzPerSample, double sampleRate, int harmonics, double amplitude)
{
    double norm = 0.0;
    // Normalised over all harmonics, e.g. 1.833 for three, including those skipped near Nyquist.
    for (int k = 1; k <= harmonics; ++k)
        norm += 1.0 / k;
    Signal out (hzPerSample.size(), 0.0f);
    double phase = 0.0; // cycles
    for (std::size_t n = 0; n < hzPerSample.size(); ++n)
    {
        const double hz = hzPerSample[n];
        double value = 0.0;
        for (int k = 1; k <= harmonics && k * hz < 0.5 * sampleRate; ++k)
            value += std::sin (2.0 * pi * k * phase) / k;
        out[n] = static_cast<float> (amplitude * value / norm);
        phase += hz / sampleRate;
        // Wrapping to [0, 1) keeps the phase precise over long signals; the phase never resets, so
        // frequency steps make no jump.
        phase -= std::floor (phase);
    }
    return out;
}

std::vector<double> noteSteps (const std::vector<double>& notes, const std::vector<std::size_t>& lengths)
{
    std::vector<double> hz;
    for (std::size_t i = 0; i < notes.size() && i < lengths.size(); ++i)
        hz.insert (hz.end(), lengths[i], midiToHz (notes[i]));
    return hz;
}

std::vector<double> noteWithVibrato (double midi, double depthCents, double rateHz, double sampleRate, std::size_t numSamples)
{
    std::vector<double> hz (numSamples);
    for (std::size_t n = 0; n < numSamples; ++n)
        hz[n] = midiToHz (midi + 0.01 * depthCents * std::sin (2.0 * pi * rateHz * n / sampleRate));
    return hz;
}

std::vector<double> pitchTrackMidi (const Signal& s, double sampleRate, std::size_t start, std::size_t end,
                                    std::size_t window, std::size_t hop, double minHz, double maxHz)
{
    std::vector<double> track;
    for (std::size_t frame = start; frame + window <= end; frame += hop)
    {
        // The estimator compares each frame with a copy up to one longest period later.
        const auto reach = static_cast<std::size_t> (sampleRate / minHz) + 2;
        // At 48 kHz and 80 Hz the reach is 602, so a 2048-sample window compares 1446 samples;
        // never fewer than 64.
        const std::size_t length = window > reach + 64 ? window - reach : 64;
        const double hz = estimatePitchHz (s, sampleRate, frame, length, minHz, maxHz);
        // NaN keeps one entry per frame, so index k is the frame at start + k * hop.
        track.push_back (hz > 0.0 ? hzToMidi (hz) : std::numeric_limits<double>::quiet_NaN());
    }
    return track;
}

double medianPitchMidi (const Signal& s, double sampleRate, std::size_t start, std::size_t end,
                        std::size_t window, std::size_t hop, double minHz, double maxHz)
{
    auto track = pitchTrackMidi (s, sampleRate, start, end, window, hop, minHz, maxHz);
    track.erase (std::remove_if (track.begin(), track.end(), [] (double v) { return std::isnan (v); }), track.end());
    if (track.empty())
        return std::numeric_limits<double>::quiet_NaN();
    // For an even count the upper middle value is taken: of four values, the third smallest.
    std::nth_element (track.begin(), track.begin() + static_cast<long> (track.size() / 2), track.end());
    return track[track.size() / 2];
}

} // namespace zeltest
