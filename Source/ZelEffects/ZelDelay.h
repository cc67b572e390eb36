#pragma once

// ZelDelay: filtered echoes in three modes, "Stereo", "Ping Pong" and "Tape".
//
//   prepare (sampleRate, maxBlock)  allocates two 12-second lines; the only allocating call
//   reset ()                        forgets the repeats, snaps every smoothed value
//   setParameters (p)               clamps p (non-finite -> fallback); right after reset
//                                   or prepare it also snaps the smoothed values
//   process (channels, n, count)    in place on channels 0 and 1 (1 channel: mono);
//                                   null channel pointers read as silence and are not written
//
// The time comes from `timeMs` or, with `sync`, from `tempoBpm` and the note
// `division`; a time change crossfades the read positions over 40 ms. The return is
// low-cut then high-cut, fed back, ducked by the input's envelope and mixed in by
// `mix`. Turning the unit off fades the return out over 10 ms and then forgets the
// repeats. Publishes nothing and adds no latency.
//
// Paths: every block, settled or gliding, runs in stretches of up to 512 samples
// through one written form (runStretch): the glides of feedback, mix, duck, the
// mode amounts, the on/off fade and the crossfade as per-sample arrays; the reads
// of the whole stretch; the envelope and filters; the writes and the output. A
// stretch's reads come before its writes, so it is never longer than the shortest
// read distance allows (one sample at the shortest times) and ends where a
// crossfade completes or the faded-out unit forgets its repeats. Settled stretches
// only skip work whose result is known: glides that do not move fill their arrays
// at once, the read positions are one fixed tap while no wow moves them, and the
// filters' and envelope's flushes are taken rarely (dsp::runFlushingRarely).
// With dsp::BlockPaths::forceGliding every stretch is one sample long and skips
// nothing.

#include "ZelDSP/UnitContract.h"
#include "ZelEffects/EffectDelayLine.h"

namespace zel
{

namespace effects
{
struct StereoChannels;
}

struct DelayParameters
{
    bool enabled = false;      // fades over 10 ms
    float timeMs = 375.0f;     // 1..8000, used when sync is off
    float feedback = 0.35f;    // 0..0.95
    float mix = 0.2f;          // return level 0..1
    int mode = 1;              // 0 Stereo, 1 Ping Pong, 2 Tape
    float lowcutHz = 180.0f;   // 10..0.4 x sample rate
    float highcutHz = 6500.0f; // 20..0.45 x sample rate
    float duck = 0.25f;        // ducking amount 0..1
    bool sync = false;         // time from tempoBpm and division
    int division = 3;          // 0 "1/16", 1 "1/8", 2 "1/8 dotted", 3 "1/4", 4 "1/4 dotted", 5 "1/2", 6 "1 bar"
    float tempoBpm = 120.0f;   // 20..400
};

class ZelDelay
{
public:
    static constexpr int maxChannels = 2;
    static constexpr float sampleLimit = 32.0f;
    static constexpr dsp::RateRule rateRule { 8000.0, 384000.0, 48000.0, true };

    ZelDelay();

    void prepare (double sampleRate, int maximumBlock);
    void reset() noexcept;
    void setParameters (const DelayParameters& parameters) noexcept;
    void process (float* const* channels, int numChannels, int numSamples) noexcept;

private:
    // What process derives from the targets once per call.
    struct Coefficients
    {
        float requested, attack, release, lowK, highK, crossfadeStep, wowStep, wowDepth, pingTarget, tapeTarget,
            fadeStep;
    };

    // The recursions a stretch carries over: the ducking envelope, per line the
    // low-cut's low-pass and the high-cut, and the wow oscillator's phase.
    struct Recursions
    {
        float envelope;
        float low[2];
        float high[2];
        float wowPhase;
    };

    // Longest stretch of samples handled as one (the scratch below).
    static constexpr int stretchLength = 512;

    void clearHistory() noexcept;
    float requestedTime() const noexcept;
    int runStretch (const effects::StereoChannels& io, int start, int count, const Coefficients& k) noexcept;
    template <typename Flushes>
    bool runRecursions (Recursions& state, int count, const Coefficients& k, bool turnsWow, Flushes) noexcept;

    EffectDelayLine line_[2];
    float low_[2] {};
    float high_[2] {};
    DelayParameters target_ {};
    DelayParameters current_ {};
    double sr_ = 48000.0;
    float smoothing_ = 0.0f;
    float active_ = 0.0f;
    float envelope_ = 0.0f;
    float delay_ = 1.0f;
    float oldDelay_ = 1.0f;
    float nextDelay_ = 1.0f;
    float timeFade_ = 1.0f;
    float ping_ = 0.0f;
    float tape_ = 0.0f;
    float tapePhase_ = 0.0f;
    bool first_ = true;
    bool cleared_ = true;

    // Scratch of one stretch, per sample: the sanitised input; the glide values
    // (feedback, mix, duck, mode amounts, on/off fade; the crossfade weight before
    // each sample and after the last); the input level and the envelope; the read
    // distances (old and new position); what the lines return at the old and the new
    // position (then what goes back in); the low-cut states; the filtered returns.
    struct Scratch
    {
        float input[2][stretchLength];
        float feedback[stretchLength];
        float mix[stretchLength];
        float duck[stretchLength];
        float ping[stretchLength];
        float tape[stretchLength];
        float active[stretchLength];
        float weight[stretchLength + 1];
        float level[stretchLength];
        float envelope[stretchLength];
        float distance[2][stretchLength];
        float read[2][stretchLength];
        float readNext[2][stretchLength];
        float low[2][stretchLength];
        float wet[2][stretchLength];
    };
    Scratch scratch_ {};
};

} // namespace zel
