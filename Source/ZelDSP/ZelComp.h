#pragma once

// ZelComp: per-sample vocal compressor.
//
// Detection is feed-forward (from the input, "New") or feedback (from the
// channel's own previous compressed sample, "Old"); both give the same static
// curve, the feedback loop only sounds different in motion. A detector
// emphasis ("thrust") weights the upper frequencies, stereo link blends each
// channel's detector toward the loudest one, the gain reduction follows
// one-pole attack/release, then makeup and a dry/wet mix.
//
// Operations
//   prepare        may be called any time audio is stopped; never allocates.
//                  A non-finite or sub-8000 Hz rate falls back to 48000.
//   reset          audio thread; clears channel state and the meter, and makes
//                  the next setParameters take effect without gliding.
//   setParameters  audio thread; clamps every field (non-finite -> fallback).
//   process        audio thread; in place on up to eight channels (null channel
//                  pointers skipped). Samples are sanitised: non-finite -> 0,
//                  limited to +-32, inputs and outputs alike.
// All operations are safe before prepare (the unit starts at 48000 Hz).
// Adds no latency.
//
// Publishes
//   gainReductionDb  largest gain reduction of the last process call, dB
//                    (0 while disabled; never negative, never above 72).
//
// Paths
//   Every block runs in passes of up to 64 samples, computed with the one
//   written form of the arithmetic (detector, link, level, knee, reduction,
//   gain, output) whether its settings glide or hold still. Threshold, ratio,
//   makeup and mix glide a step a sample inside the pass's per-sample loop,
//   beside the reductions' chain, where they cost next to nothing; the link
//   glides ahead of the pass.
//   - Feed-forward: stage by stage over the pass: detectors, links and the
//     levels' logarithms several samples at once, then the reductions of up to
//     two channels side by side with the detector filters, then the gains
//     (exponentials several at once) and the output.
//   - Feedback: a per-sample loop of its own over the same steps. Its detector
//     reads the channel's previous compressed sample, which needs that sample's
//     reduction and gain first, so no stage can run ahead of the next.
//   Shortcuts whose result is known are taken wherever they apply, never
//   changing an output: settled glides fill their pass at once, quiet levels
//   skip their logarithm, a channel with the envelope and state of an earlier
//   one repeats its reductions, a reduction that held still keeps its gain, and
//   the reductions run without their limits, again with them where one would act.

#include "ZelDSP/UnitContract.h"

namespace zel
{

struct CompParameters
{
    bool enabled = true;
    float thresholdDb = -18.0f;  // -80..20
    float ratio = 4.0f;          // 1..100
    float attackMs = 10.0f;      // 0.01..1000, time constant of the reduction's rise
    float releaseMs = 100.0f;    // 1..5000, time constant of its fall
    int knee = 1;                // 0 hard, 1 medium (6 dB), 2 soft (12 dB)
    float makeupDb = 0.0f;       // -24..36
    float mix = 1.0f;            // 0 dry .. 1 wet
    bool feedback = false;       // false: detect the input; true: detect the previous output
    int thrust = 0;              // detector emphasis: 0 none, 1 medium, 2 strong
    float link = 1.0f;           // stereo link, 0 independent .. 1 linked
};

class ZelComp
{
public:
    static constexpr int maxChannels = 8;
    static constexpr float sampleLimit = 32.0f;
    static constexpr dsp::RateRule rateRule { 8000.0, dsp::noUpperRate, 48000.0, false };

    ZelComp() noexcept;

    void prepare (double sampleRate, int maximumBlockSize) noexcept;
    void reset() noexcept;
    void setParameters (const CompParameters& parameters) noexcept;
    void process (float* const* channels, int numChannels, int numSamples) noexcept;

    float gainReductionDb() const noexcept { return reduction_; }

private:
    struct State
    {
        float previous = 0.0f;   // last compressed sample, before makeup and mix
        float low = 0.0f;        // detector low-pass at 100 Hz
        float thrustLow = 0.0f;  // detector low-pass at 1500 Hz
        float gr = 0.0f;         // smoothed gain reduction, dB
        float grGain = 1.0f;     // linear gain of gr, kept while gr holds still
    };

    // Samples per pass (its scratch lives on the stack).
    static constexpr int passLength = 64;

    // The settings that glide sample by sample, as they stand at one sample.
    struct Glides
    {
        float thresholdDb, ratio, makeupDb, mix;

        // Each one glide step further toward `target`.
        Glides next (const Glides& target, float k) const noexcept;
    };

    // Scratch of one block's passes (on the stack, 8 KB).
    struct Pass
    {
        int active[maxChannels];   // channels present, in order
        int numActive = 0;
        int leaders[maxChannels];  // channels that run their own reduction
        int numLeaders = 0;
        int leader[maxChannels];   // per channel: whose reduction it takes
        // Whether the pass's loop steps the glides (and writes them below), or
        // they hold still and stand written already.
        bool stepGlides = false;
        bool makeupHolds = false;  // the makeup neither glides nor changed: its gain stands
        // Whether settings that hold still stand written below from an earlier
        // pass of the block.
        bool linkWritten = false, settingsWritten = false, makeupGainWritten = false;
        // The gliding settings at each sample of the pass.
        float thresholdDb[passLength];
        float ratio[passLength];
        float slope[passLength];  // of the gain computer, from the ratio
        float makeupDb[passLength];
        float makeupGain[passLength];
        float mix[passLength];
        float link[passLength];
        float input[maxChannels][passLength];
        float level[maxChannels][passLength];  // detector, envelope, then (feed-forward) its level in dB
        float gain[maxChannels][passLength];   // reduction, then its gain
    };

    // The states one run of the recurrences carries: detector filters and
    // reductions of up to two channels each.
    struct Recurrent
    {
        float low[2] {}, thrustLow[2] {}, gr[2] {};
    };

    void processDisabled (float* const* channels, int count, int numSamples) noexcept;
    void prepareGlides (Pass& pass, int length) noexcept;
    void stepGlides (Pass& pass, int i, Glides& glides) const noexcept;
    void finishGlides (Pass& pass, int length) noexcept;
    // Samples [start, start + length) of a block up to each channel's gain;
    // both return the largest reduction. `quiet`: a level surely below the knee.
    float feedForwardPass (float* const* channels, Pass& pass, int start, int length, float quiet) noexcept;
    float feedbackPass (float* const* channels, Pass& pass, int start, int length, float quiet) noexcept;
    void writeOutput (float* const* channels, Pass& pass, int start, int length) noexcept;

    void runRecurrences (Pass& pass, bool detectors, int numFiltered, int length) noexcept;
    template <typename Flush>
    bool recurrencesOf (Pass& pass, const int* filtered, int filters, const int* reduced, int reductions,
                        Recurrent& recurrent, int length, bool stepping, Flush) noexcept;
    template <int Filters, int Reductions, typename Flush>
    bool recurrences (Pass& pass, const int* filtered, const int* reduced, Recurrent& recurrent, int length,
                      bool stepping) noexcept;

    State state_[maxChannels] {};
    CompParameters target_ {};
    CompParameters current_ {};
    double sr_ = 48000.0;
    float smoothing_ = 0.0f;
    float reduction_ = 0.0f;
    bool first_ = true;
    float attack_ = 0.0f;
    float release_ = 0.0f;
    float lowK_ = 0.0f;
    float highK_ = 0.0f;
    float makeupDb_ = 0.0f;
    float makeupGain_ = 1.0f;
};

} // namespace zel
