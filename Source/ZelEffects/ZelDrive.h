#pragma once

// ZelDrive: single-band distortion.
//
// input x drive gain + bias -> anti-aliased curve -> minus the curve's value at the
// bias (so silence stays silence whatever the bias) -> 5 Hz DC blocker -> one-pole
// tone low-pass -> output trim -> blended with the clean input by `mix`.
// No latency: the half-sample lag of the shaping is matched internally.
//
// Styles: 0 "Soft Clip" (tanh), 1 "Tube", 2 "Hard Clip" (clamp to ±1),
// 3 "Wavefold", 4 "Bitcrush" (step count from the drive gain), 5 "Rectify".
//
// Parameters glide over 5 ms, a style change crossfades over 6 ms, and switching
// `enabled` fades the processed share linearly over 10 ms; once faded out the state
// is cleared and later blocks are only sanitised (non-finite -> 0, clamped to ±32).
// Channels 0 and 1 are processed; further channels are left untouched.
//
// Nothing allocates, not even prepare (it binds the shared curve tables, building
// them on the very first call in the program). Before prepare the unit runs at
// 96000 Hz, its fallback rate, and only sanitises its audio.
//
// Which blocks take which path: every block runs in passes of up to `piece`
// samples through one written form. A pass first writes each parameter's value
// per sample (drive gain, bias, tone coefficient, output gain, wet share, the
// curve's value at the bias) into arrays, the gliding parameters stepped together
// in one loop; then it shapes each channel's samples over those arrays and runs
// the DC blocker and the tone filter for both channels side by side. A pass ends
// where a style crossfade or the fade-out ends. A settled pass (nothing glides,
// fades or crossfades) only skips work whose result is known: the arrays already
// hold their values, each segment of the curve starts where the one before ended
// (each shaper input is looked up once), the curve's value at the bias is kept
// while only the gain glides (it depends on the gain only for "Bitcrush"), and
// the filters run without their flushes unless a value comes near where a flush
// would act. None of that changes a single output; the tests take the shortcuts
// away and compare. The arrays are members (the unit is about 7 kB); a pass's
// intermediates take up to about 28 kB of stack.

#include "ZelDSP/PassValues.h"
#include "ZelDSP/UnitContract.h"
#include "ZelSaturationCurves/SaturationCurves.h"

namespace zel
{

struct DriveParameters
{
    bool enabled = true;
    float driveDb = 8.0f;     // gain into the curve, 0..48 dB
    float toneHz = 6000.0f;   // tone low-pass cutoff, 100..0.45 x rate
    float bias = 0.0f;        // offset added after the drive gain, -1..1
    float outputDb = -6.0f;   // trim of the processed signal, -36..24 dB
    float mix = 0.35f;        // processed share of the output, 0..1
    int style = 0;            // 0..5: Soft Clip, Tube, Hard Clip, Wavefold, Bitcrush, Rectify
};

class ZelDrive
{
public:
    static constexpr int maxChannels = 2;
    static constexpr float sampleLimit = 32.0f;
    static constexpr dsp::RateRule rateRule { 8000.0, 768000.0, 96000.0, true };

    ZelDrive() noexcept;

    // Binds the shared curve tables; a non-finite rate becomes 96000, others are
    // clamped to 8000..768000. Resets, then re-clamps the kept parameters.
    void prepare (double sampleRate, int maximumBlockSize);
    // Clears the channel state and snaps every smoothed value and fade to its target.
    void reset() noexcept;
    // Clamps every field (non-finite values take fixed fallbacks).
    void setParameters (const DriveParameters& parameters) noexcept;
    // In place on channels 0 and 1; null channel pointers are skipped.
    void process (float* const* channels, int numChannels, int numSamples) noexcept;

private:
    struct State
    {
        float previous = 0.0f;
        float low = 0.0f;
        float dcIn = 0.0f, dcOut = 0.0f;
        bool valid = false;
    };

    // Most samples in one pass.
    static constexpr int piece = 256;

    // The parameters over one pass, one value per sample.
    struct Pass
    {
        dsp::PassValues<piece> gain, bias, toneK, outputGain, wetShare;
        dsp::PassValues<piece> centre; // the shaped bias, crossfaded with the next style's
        bool fading = false;           // a style crossfade runs
        float styleFade[piece];        // its progress
        bool steadyShaper = false;     // gain and bias hold still: the segments form a chain
    };

    // Starts a style crossfade when the target style differs and none runs; true when started.
    bool startStyleFade() noexcept;
    // Samples in the next pass: at most `remaining` and `piece`, ending where a style
    // crossfade or the fade-out ends.
    int passLength (int remaining, float styleStep) const noexcept;
    // Glides the parameters through `count` samples into `pass_`.
    void glidePass (int count, bool styleFadeStarted, float styleStep) noexcept;
    // y[n]: `style` applied to the segments from previous[n] to x[n] under gain[n];
    // `chained`: previous is x - 1 and the gain holds still.
    void shapeRun (int style, const float* x, const float* previous, const float* gain, float* y, int count,
                   bool chained) const noexcept;
    // One pass of `count` samples on the `used` channels (at most two), in place.
    template <int used>
    void processPass (State* const* states, float* const* samples, int count, float dcPole) noexcept;

    State state_[maxChannels] {};
    DriveParameters target_ {};
    DriveParameters current_ {};
    const SaturationCurves* curves_ = nullptr;
    double sr_ = rateRule.fallback;
    float smoothing_ = 0.0f;
    float active_ = 1.0f;
    float styleFade_ = 1.0f;
    float driveGain_ = 1.0f, outputGain_ = 1.0f, toneK_ = 1.0f;
    float centre_ = 0.0f, nextCentre_ = 0.0f;
    bool coefficientsValid_ = false;
    int style_ = 0, nextStyle_ = 0;
    bool first_ = true;
    bool cleared_ = true;
    Pass pass_ {};
};

} // namespace zel
