#pragma once

// ZelDeEss: sibilance reducer.
//
// A sidechain high-passes (or band-passes, f .. 1.5 f) each channel at the set
// frequency; an attack/release envelope follows it and the loudest channel's
// excess over the threshold becomes one gain reduction for all channels,
// limited to the range. Split mode turns down only what lies above a low-pass
// at the same frequency; Wide mode turns down the whole signal. Listen plays
// the sidechain instead.
//
// Operations
//   prepare        may be called any time audio is stopped; never allocates.
//                  A non-finite or sub-8000 Hz rate falls back to 48000.
//   reset          audio thread; clears filters, envelopes and the meter, and
//                  makes the next setParameters take effect without gliding.
//   setParameters  audio thread; clamps every field (non-finite -> fallback);
//                  the frequency is limited to 0.4 x the prepared rate.
//   process        audio thread; in place on up to eight channels (null channel
//                  pointers skipped). Samples are sanitised: non-finite -> 0,
//                  limited to +-32, inputs and outputs alike.
// All operations are safe before prepare (the unit starts at 48000 Hz).
// Adds no latency.
//
// Publishes
//   gainReductionDb  largest reduction of the last process call, dB (0 while
//                    disabled).
//
// Paths
//   A block runs in passes of up to 64 samples, every one with the one written
//   form of the arithmetic, gliding or not: the filters and envelopes sample by
//   sample (two channels side by side, the threshold, range and ratio glides
//   stepped beside them), then the loudest envelope's level, the reduction,
//   its gain and the output several samples at once. While the frequency
//   glides, the filters take a coefficient set per sample, designed for that
//   sample's frequency (two sine/cosine pairs each, the rest of the design
//   several samples at once).
//   Shortcuts whose result is known are taken wherever they apply, never
//   changing an output: a frequency that holds still keeps its coefficients,
//   an angle that holds still its sine and cosine, settled glides are written
//   once a block, a pass of quiet envelopes skips its logarithms, and a
//   reduction that held still keeps its gain.

#include "ZelDSP/UnitContract.h"

namespace zel
{

struct DeEssParameters
{
    bool enabled = true;
    float frequencyHz = 6000.0f;  // split and sidechain frequency, 500 .. 0.4 x rate
    float thresholdDb = -24.0f;   // -80..0, against the sidechain envelope
    float rangeDb = 12.0f;        // 0..36, largest reduction
    int mode = 0;                 // 0 split, 1 wide
    int filter = 0;               // sidechain: 0 high-pass, 1 band-pass
    bool listen = false;          // output the sidechain instead
    float ratio = 6.0f;           // 1..30
    float attackMs = 1.0f;        // 0.01..100, envelope attack
    float releaseMs = 60.0f;      // 1..1000, envelope release
};

class ZelDeEss
{
public:
    static constexpr int maxChannels = 8;
    static constexpr float sampleLimit = 32.0f;
    static constexpr dsp::RateRule rateRule { 8000.0, dsp::noUpperRate, 48000.0, false };

    ZelDeEss() noexcept;

    void prepare (double sampleRate, int maximumBlockSize) noexcept;
    void reset() noexcept;
    void setParameters (const DeEssParameters& parameters) noexcept;
    void process (float* const* channels, int numChannels, int numSamples) noexcept;

    float gainReductionDb() const noexcept { return reduction_; }

private:
    struct Filter
    {
        float z1 = 0.0f;
        float z2 = 0.0f;
    };

    struct State
    {
        Filter low;       // low-pass at f: the part Split mode leaves alone
        Filter high;      // high-pass at f: the sidechain
        Filter band;      // low-pass at 1.5 f after the high-pass: band sidechain
        float envelope = 0.0f;
    };

    // Samples per pass (its scratch lives on the stack).
    static constexpr int passLength = 64;
    // The coefficients of the three filters (low-pass, high-pass, band low-pass),
    // b0 b1 b2 a1 a2 each.
    static constexpr int setSize = 15;

    // The settings that glide sample by sample, as they stand at one sample.
    struct Glides
    {
        float thresholdDb, rangeDb, ratio;

        // Each one glide step further toward `target`.
        Glides next (const Glides& target, float k) const noexcept;
    };

    // Scratch of one block's passes (on the stack, 13 KB).
    struct Pass
    {
        int active[maxChannels];  // channels present, in order
        int numActive = 0;
        // Whether the filters' loop steps the glides (and writes them below), or
        // they hold still and stand written already.
        bool stepGlides = false;
        // Whether settings that hold still stand written below from an earlier
        // pass of the block.
        bool settingsWritten = false;
        // The filters' coefficients: coefficients[j][i * setStep] is the j-th of
        // the set at sample i (setStep 0 while the frequency holds still; -1
        // before the block's first set is written).
        float coefficients[setSize][passLength];
        int setStep = -1;
        // The gliding settings at each sample of the pass.
        float thresholdDb[passLength];
        float rangeDb[passLength];
        float ratio[passLength];
        float slope[passLength];  // of the gain computer, from the ratio
        float input[maxChannels][passLength];
        float low[maxChannels][passLength];
        float sidechain[maxChannels][passLength];
        float envelope[maxChannels][passLength];
    };

    void prepareGlides (Pass& pass) noexcept;
    void stepGlides (Pass& pass, int i, Glides& glides) const noexcept;
    void finishGlides (const Pass& pass, int length) noexcept;
    void prepareFilters (Pass& pass, int length) noexcept;
    template <typename Value>
    void filterChannels (Pass& pass, const int* which, int length, bool stepping) noexcept;
    // The reduction and the output of a pass; returns the largest reduction.
    float reduce (float* const* channels, Pass& pass, int start, int length, float quiet) noexcept;

    State state_[maxChannels] {};
    DeEssParameters target_ {};
    DeEssParameters current_ {};
    double sr_ = 48000.0;
    float smoothing_ = 0.0f;
    float reduction_ = 0.0f;
    float gr_ = 0.0f;
    float gain_ = 1.0f; // linear gain of gr_, kept while gr_ holds still
    bool first_ = true;
    float attack_ = 0.0f;
    float release_ = 0.0f;
    float filterFrequency_ = -1.0f;  // the frequency of filterCoefficients_; -1: to be designed
    float filterCoefficients_[3][5] {};  // low-pass, high-pass, band low-pass: b0 b1 b2 a1 a2
};

} // namespace zel
