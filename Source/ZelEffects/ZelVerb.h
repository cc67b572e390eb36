#pragma once

// ZelVerb: an eight-line feedback delay network reverb.
//
//   prepare (sampleRate, maxBlock)  allocates the fourteen lines; the only allocating call
//   reset ()                        forgets the tail, restarts modulators and control rate,
//                                   snaps the smoothed values
//   setParameters (p)               clamps p (non-finite -> fallback); right after reset
//                                   or prepare it also snaps the smoothed values
//   process (channels, n, count)    in place on channels 0 and 1 (1 channel: mono);
//                                   null channel pointers read as silence and are not written
//
// Signal path per channel: low-cut, pre-delay, two all-passes, injected with fixed
// signs into eight slowly modulated, damped lines mixed by a Householder reflection.
// The lines' loop gains make the tail fall 60 dB in `decaySeconds`; `size` scales
// the line lengths from 0.45 to 2 times their base. Size, decay, damping and low-cut
// glide at a control rate of one update per 32 samples; mix, pre-delay, width and
// duck glide per sample. Turning the unit off stops new input, fades the return out
// over 10 ms and then forgets the tail. Publishes nothing and adds no latency.
//
// Paths: every block, settled or gliding, runs in stretches between two control
// updates (32 samples) through one written form (runStretch): the glides and the
// fade as per-sample arrays, then each step over the whole stretch, every line's
// reads before its writes. Settled stretches only skip work whose result is known:
// a glide that does not move fills its array at once, a pre-delay that holds is
// read and written as one run, a control update keeps the coefficients of settings
// that did not change, and the recursions' flushes are taken rarely
// (dsp::runFlushingRarely). With dsp::BlockPaths::forceGliding every stretch is
// one sample long and skips nothing.

#include "ZelDSP/UnitContract.h"
#include "ZelEffects/EffectDelayLine.h"

namespace zel
{

namespace effects
{
struct StereoChannels;
}

struct VerbParameters
{
    bool enabled = false;       // fades over 10 ms
    float size = 0.6f;          // room size 0..1
    float decaySeconds = 2.4f;  // loop's fall by 60 dB, 0.1..30 s
    float predelayMs = 25.0f;   // 0..500
    float dampingHz = 6500.0f;  // loop low-pass cutoff, 100..0.45 x sample rate
    float lowcutHz = 150.0f;    // input low-cut, 10..0.4 x sample rate
    float width = 1.0f;         // side scale 0..2, 1 = as produced
    float duck = 0.2f;          // ducking amount 0..1
    float mix = 0.18f;          // return level 0..1
};

class ZelVerb
{
public:
    static constexpr int maxChannels = 2;
    static constexpr float sampleLimit = 32.0f;
    static constexpr dsp::RateRule rateRule { 8000.0, 384000.0, 48000.0, true };

    ZelVerb();

    void prepare (double sampleRate, int maximumBlock);
    void reset() noexcept;
    void setParameters (const VerbParameters& parameters) noexcept;
    void process (float* const* channels, int numChannels, int numSamples) noexcept;

private:
    static constexpr int lines = 8;

    // What process derives once per call.
    struct Constants
    {
        float controlK, duckAttack, duckRelease, fadeStep, modulationDepth, samplesPerMs;
        EffectDelayLine::Tap allpassTaps[2][2];
    };
    // The per-sample recursions, run with their flushes taken rarely: the
    // modulators (no flush, but they run beside the others), the ducking envelope
    // and both channels' input low-cuts; and the eight damping filters.
    struct PerSample
    {
        float envelope;
        float lowcut[2];
        float sin[lines];
        float cos[lines];
    };
    struct Damping
    {
        float state[lines];
    };

    void setRate (double sampleRate) noexcept;
    void clearHistory() noexcept;
    void controlUpdate (float controlK) noexcept;
    int runStretch (const effects::StereoChannels& io, int start, int count, const Constants& k) noexcept;

    EffectDelayLine line_[lines];
    EffectDelayLine predelay_[2];
    EffectDelayLine diffusion_[2][2];
    float damp_[lines] {};
    float oscSin_[lines] {};
    float oscCos_[lines] {};
    float oscStepSin_[lines] {};
    float oscStepCos_[lines] {};
    float highpass_[2] {};
    float length_[lines] {};
    float feedback_[lines] {};
    float dampingK_ = 0.0f;
    float lowcutK_ = 0.0f;
    int controlLeft_ = 0;
    bool coefficientsValid_ = false;
    VerbParameters target_ {};
    VerbParameters current_ {};
    double sr_ = 48000.0;
    float smoothing_ = 0.0f;
    float active_ = 0.0f;
    float envelope_ = 0.0f;
    bool first_ = true;
    bool cleared_ = true;
};

} // namespace zel
