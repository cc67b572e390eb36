#pragma once

// Pitch correction of the voice.
//
// Detects the pitch of channel 0 on a signal decimated to about 12 kHz, picks a
// target note from the key and scale (or a MIDI note), and glides each channel
// toward it with a two-grain delay-line shifter, with an optional vibrato. The
// output always lags the input by latencySamples(), whether it shifts or not, and
// every correction is applied to the very stretch of audio it was measured on.
//
// Operations: prepare (message thread, audio stopped), reset / setParameters /
// process / accessors (audio thread). None of them allocates: all storage is a
// fixed array inside the object (about 460 kB, so hold it by value in a heap
// object, not on a small stack). Every operation is safe before prepare, which
// must still run before process does anything useful.
//
// Publishes: detectedMidi() and targetMidi() (MIDI note numbers, -1 when
// unvoiced) and confidence() (0..1) for the pitch display.

#include "PitchMath/PitchMath.h"
#include "ZelDSP/UnitContract.h"

#include <array>
#include <cstdint>

namespace zel
{

struct PitchParameters
{
    bool enabled = true;               // correction on
    bool analyseWhenBypassed = false;  // keep detecting while correction is off
    int key = 0;                       // scale root, 0 = C .. 11 = B (taken modulo 12)
    int scale = 0;                     // 0 Chromatic, 1 Major, 2 Minor, 3 Pentatonic, 4 Dorian, 5 Custom
    std::uint16_t customMask = 0x0FFF; // Custom: bit n allows pitch class n counted from C
    float retuneMs = 30.0f;            // time constant of the correction glide, 0..1000 ms
    float amount = 1.0f;               // share of the correction applied, 0..1
    float humanize = 0.2f;             // how much deviations under 0.35 semitone are left alone, 0..1
    float tracking = 0.5f;             // detection tolerance, 0..1
    float transposeSemitones = 0.0f;   // fixed shift added to every correction, -12..12
    float vibratoCents = 0.0f;         // depth of the added vibrato, 0..100 cents
    float vibratoRateHz = 5.0f;        // rate of the added vibrato, 0.1..12 Hz
    float midiTargetMidi = -1.0f;      // MIDI note to correct to, -1 = none, up to 127
};

class PitchEngine
{
public:
    static constexpr int maxChannels = 2;
    // Input samples: non-finite -> 0, then limited to +-16 (the output is not clamped).
    static constexpr float sampleLimit = 16.0f;
    // Rates outside 8 kHz..384 kHz (or not finite) run as 48 kHz with correction off.
    static constexpr dsp::RateRule rateRule { 8000.0, 384000.0, 48000.0, false };
    static constexpr int ringSize = 32768;
    static constexpr int historySize = 512;

    // Builds the tables and derives everything that depends on the rate; rates that
    // are not finite or outside 8 kHz..384 kHz disable detection and correction and
    // run as 48 kHz. Re-applies the stored parameters, then resets.
    void prepare (double sampleRate, int maximumBlockSize);

    // Clears every history, delay line and state; parameters and rate survive.
    void reset() noexcept;

    // Clamps and stores a copy (non-finite fields take their defaults). May be
    // called before every chunk.
    void setParameters (const PitchParameters& parameters) noexcept;

    // In place on channel 0 and, when numChannels is not 1, channel 1; further
    // channels are left alone and a null channel reads as silence and is not written.
    void process (float* const* channels, int numChannels, int numSamples) noexcept;

    int latencySamples() const noexcept { return latency_; }
    float detectedMidi() const noexcept { return detected_; }
    float targetMidi() const noexcept { return target_; }
    float confidence() const noexcept { return confidence_; }

private:
    static constexpr int ringMask = ringSize - 1;
    static constexpr int historyMask = historySize - 1;
    // Longest stretch whose input is written to the rings ahead of its reads: far
    // less than the distance between the newest frame and the oldest one read.
    static constexpr int maxChunk = 1024;

    void analyse();
    void markUnvoiced();
    static float correctionFor (float pitch, const PitchParameters& p) noexcept;
    static float nearestNote (float pitch, const PitchParameters& p) noexcept;
    void writeInput (float* const* io, int used, int start, int length) noexcept;
    void runChunk (float* const* io, int used, int start, int length, bool analysesLast) noexcept;

    // The two channels' delay lines, interleaved frame by frame, with one guard
    // frame before and two after that repeat the ring's other end: the four frames
    // an interpolated read needs are then always contiguous, and one read serves
    // both channels.
    static constexpr int guardFrames = 3;
    float* frame (int index) noexcept { return ring_.data() + 2 * (index + 1); }
    const float* frame (int index) const noexcept { return ring_.data() + 2 * (index + 1); }

    PitchMath maths_;
    std::array<float, 2 * (ringSize + guardFrames)> ring_ {};
    std::array<float, maxChunk> discarded_ {};      // outputs of a null or absent channel
    std::array<double, maxChunk> vibratoSines_ {};  // the chunk's vibrato sines, taken ahead
    std::array<float, historySize> history_ {};
    std::array<double, historySize> analysis_ {}; // the history in order, widened once per analysis
    std::array<float, historySize> difference_ {};
    std::array<float, ringSize> correctionHistory_ {};
    std::array<std::uint8_t, ringSize> voiceHistory_ {};
    std::int64_t sampleTime_ = 0;
    std::int64_t lastPitchTime_ = -1;
    float lastPitch_ = -1.0f;
    float lastVoicedPitch_ = -1.0f; // pitch of the latest voiced result, kept through unvoiced ones
    float confidence_ = 0.0f;
    PitchParameters parameters_;
    double sampleRate_ = 48000.0;
    double phase_ = 0.5;
    double vibratoPhase_ = 0.0;
    bool rateSupported_ = true;
    int decimationFactor_ = 4;
    int analysisInterval_ = 256;
    int latency_ = 2048;
    float detected_ = -1.0f;
    float target_ = -1.0f;
    float correction_ = 0.0f;
    float period_ = 480.0f;
    float grainLength_ = 960.0f;
    float wet_ = 0.0f;
    float lowpass1_ = 0.0f;
    float lowpass2_ = 0.0f;
    float filterCoefficient_ = 0.0f;
    float retuneCoefficient_ = 0.0f;
    float smoothCoefficient_ = 0.0f;
    int write_ = 0;
    int historyWrite_ = 0;
    int decimation_ = 0;
    int analysisCountdown_ = 256;
    int historyCount_ = 0;
};

} // namespace zel
