#pragma once

#include <array>
#include <cmath>
#include <cstdint>

// A sung-like test signal for the editor cost benchmark: a voiced harmonic tone
// with vibrato, syllable swells, a short melody and a breath between phrases,
// so every live display (meters, pitch, spectrum, gate) keeps moving as it does
// under a singer. Mono; the caller spreads it over the channels.
//
//   sampleRateHz      the rate the samples are made for
//   next()            the next sample, about -12 dBFS at the peaks
//
// Cheap enough to run inside a real-time feeding loop (two sines per sample, no
// allocation).
class SungTone
{
public:
    explicit SungTone (double sampleRateHz) : rate (sampleRateHz) {}

    float next() noexcept
    {
        constexpr double twoPi = 6.283185307179586;
        const double t = static_cast<double> (sample++) / rate;

        // A phrase of 2.6 s on four notes of a G major arpeggio, then 0.4 s of breath.
        constexpr double phraseSeconds = 3.0, voicedSeconds = 2.6;
        const double inPhrase = std::fmod (t, phraseSeconds);
        static constexpr std::array<double, 4> melody { 55.0, 59.0, 62.0, 67.0 }; // G3 B3 D4 G4
        const auto note = melody[static_cast<size_t> (inPhrase / (voicedSeconds / 4.0)) % melody.size()];

        // 5.5 Hz vibrato of +-35 cents.
        const double cents = 35.0 * std::sin (twoPi * 5.5 * t);
        const double f0 = 440.0 * std::pow (2.0, (note - 69.0 + cents / 100.0) / 12.0);
        fundamentalPhase = std::fmod (fundamentalPhase + f0 / rate, 1.0);

        // Harmonics falling 6 dB per octave, lifted around two formants (700 and
        // 1200 Hz), up to 5 kHz; the weights follow f0 every 32 samples, and
        // sin (k x) comes from the recurrence sin (k x) = 2 cos x sin ((k - 1) x) - sin ((k - 2) x).
        if (sample % 32 == 1)
            weigh (f0);
        const double x = twoPi * fundamentalPhase;
        const double twoCos = 2.0 * std::cos (x);
        double previous = 0.0, current = std::sin (x), voiced = 0.0;
        for (int k = 0; k < audible; ++k)
        {
            voiced += weights[static_cast<size_t> (k)] * current;
            const double following = twoCos * current - previous;
            previous = current;
            current = following;
        }

        // Syllables swell at 4 Hz; the voice rests (breath noise only) between phrases.
        const double swell = 0.75 + 0.25 * std::sin (twoPi * 4.0 * t);
        const double level = inPhrase < voicedSeconds ? 0.06 * swell : 0.0;
        return static_cast<float> (level * voiced + 0.002 * noise());
    }

private:
    void weigh (double f0) noexcept
    {
        audible = 0;
        for (int k = 1; k <= harmonics && f0 * k <= 5000.0; ++k, ++audible)
        {
            const double f = f0 * k;
            const double formants = 1.0 + 2.0 * std::exp (-std::pow ((f - 700.0) / 220.0, 2.0))
                                  + 1.2 * std::exp (-std::pow ((f - 1200.0) / 300.0, 2.0));
            weights[static_cast<size_t> (k - 1)] = formants / k;
        }
    }

    // A small linear congruential generator: uniform in -1..1, the same every run.
    double noise() noexcept
    {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<double> (seed >> 8) / static_cast<double> (1u << 23) - 1.0;
    }

    static constexpr int harmonics = 24;
    double rate;
    std::int64_t sample = 0;
    double fundamentalPhase = 0.0;
    std::array<double, harmonics> weights {};
    int audible = 0;
    std::uint32_t seed = 1;
};
