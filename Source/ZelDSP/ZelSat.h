#pragma once

// ZelSat: multiband saturation.
//
// Splits each channel into 1..6 bands with complementary one-pole splits (the bands
// always sum back to the input), drives each band into one of the seven saturation
// curves with antiderivative anti-aliasing, blends the distortion in by
// (1 - 1/drive) x band mix, trims each band's level and sums the bands. The
// difference between that sum and the input passes a 5 Hz DC blocker and is added
// to the input in proportion to `mix`. With every drive and level at 0 dB the output
// is the input up to rounding. No latency: the half-sample lag of the shaping is
// matched internally.
//
// Parameters glide over 5 ms; a band style change crossfades over 6 ms.
// Samples are sanitised (non-finite -> 0, clamped to ±32) on the way in and out.
// Up to eight channels are processed; further channels are left untouched.
//
// Nothing allocates, not even prepare (it binds the shared curve tables, building
// them on the very first call in the program). Before prepare the unit runs at
// 48000 Hz and only sanitises its audio.
//
// Which blocks take which path: every block runs in passes of up to `piece`
// samples through one written form. A pass first writes each parameter's value
// per sample (mix, split coefficients, each band's drive, blend and level) into
// arrays, the gliding parameters stepped together in one loop; then it runs the
// splits of two channels side by side, shapes each band whose blend is above 0
// somewhere in the pass, and runs the band sum into the DC blocker (in the
// splits' own loop when no band is shaped). A pass ends where a band's style
// crossfade ends. A settled pass (nothing glides or crossfades) only skips work
// whose result is known: the arrays already hold their values (after a pass that
// held every one, the next passes skip the glides until a parameter changes), a
// band's curve segments start where the ones before ended (each shaper input is
// looked up once), a band shaped throughout skips the per-sample choice, and the
// recursions run without their flushes unless a value comes near where a flush
// would act. None of that changes a single output; the tests take the shortcuts
// away and compare. The arrays are members (the unit is about 16 kB); a pass's
// samples and intermediates take up to about 32 kB of stack.

#include "ZelDSP/PassValues.h"
#include "ZelDSP/UnitContract.h"
#include "ZelSaturationCurves/SaturationCurves.h"

#include <array>

namespace zel
{

struct SaturationCurves;

struct SatBandParameters
{
    float driveDb = 0.0f; // band drive, added to the master drive, 0..36 dB
    float mix = 1.0f;     // band distortion amount, 0..1
    float levelDb = 0.0f; // band output level, -36..24 dB
    int style = 0;        // curve 0..6: Tape, Tube, Transformer, Soft Clip, Fold, Bitcrush, Rectify
};

struct SatParameters
{
    static constexpr int maxBands = 6;

    bool enabled = true;
    int bands = 3;                                                          // 1..6 active bands
    std::array<float, maxBands - 1> crossovers { 60.0f, 250.0f, 1000.0f, 4000.0f, 10000.0f }; // Hz, 20..0.45 x rate
    float masterDriveDb = 0.0f;                                             // added to every band, 0..36 dB
    float mix = 1.0f;                                                       // global wet amount, 0..1
    std::array<SatBandParameters, maxBands> band {};
};

class ZelSat
{
public:
    static constexpr int maxChannels = 8;
    static constexpr float sampleLimit = 32.0f;
    static constexpr dsp::RateRule rateRule { 8000.0, dsp::noUpperRate, 48000.0, false };

    ZelSat() noexcept;

    // Binds the shared curve tables; rates not finite or below 8000 become 48000.
    // Resets, then re-clamps the kept parameters to the new rate. Allocates nothing.
    void prepare (double sampleRate, int maximumBlockSize);
    // Clears filter, shaping and DC-blocker state; the next setParameters is taken at once.
    void reset() noexcept;
    // Clamps every field (non-finite values take fixed fallbacks) and sorts the active crossovers.
    void setParameters (const SatParameters& parameters) noexcept;
    // In place on the first min(numChannels, 8) channels; null channel pointers are skipped.
    void process (float* const* channels, int numChannels, int numSamples) noexcept;

private:
    static constexpr int maxBands = SatParameters::maxBands;

    struct State
    {
        float low[maxBands - 1] {};
        float previous[maxBands] {};
        bool valid[maxBands] {};
        float dcIn = 0.0f, dcOut = 0.0f;
    };

    // Most samples in one pass.
    static constexpr int piece = 128;

    // The parameters over one pass, one value per sample.
    struct Pass
    {
        dsp::PassValues<piece> mix;
        dsp::PassValues<piece> splitK[maxBands - 1];
        dsp::PassValues<piece> drive[maxBands], blend[maxBands], level[maxBands];
        bool shaped[maxBands] {};           // the band's blend is above 0 somewhere in the pass
        bool shapedThroughout[maxBands] {}; // and everywhere
        bool steadyDrive[maxBands] {};      // its drive holds still: its segments form a chain
        bool fading[maxBands] {};           // a style crossfade runs
        float styleFade[maxBands][piece];   // its progress
    };

    // Starts a style crossfade in each active band whose target style differs and where none runs.
    void startStyleFades() noexcept;
    // Samples in the next pass: at most `remaining` and `piece`, ending where a style crossfade ends.
    int passLength (int remaining) const noexcept;
    // Glides the parameters through `count` samples into `pass_`.
    void glidePass (int count) noexcept;
    // Takes up the next style in each band whose crossfade has ended.
    void endStyleFades() noexcept;
    // One pass of `count` samples on a group of channels (at most two), in place.
    template <int group, int bands>
    void processGroup (State* const* states, float* const* samples, int count, float dcPole) noexcept;
    template <int group>
    void processGroup (State* const* states, float* const* samples, int count, float dcPole) noexcept;
    // Band b's `count` samples through its curve, blended into them in place;
    // band[-1] is its sample before the pass, `valid` whether there was one.
    void shapeBand (float* band, int b, bool valid, int count) const noexcept;

    State state_[maxChannels] {};
    SatParameters target_ {};
    SatParameters current_ {};
    int style_[maxBands] {};
    int nextStyle_[maxBands] {};
    float styleFade_[maxBands] { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f };
    float splitK_[maxBands - 1] {};
    float drive_[maxBands] { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f };
    float blend_[maxBands] {};
    float level_[maxBands] { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f };
    bool coefficientsValid_ = false;
    const SaturationCurves* curves_ = nullptr;
    double sr_ = 48000.0;
    float smoothing_ = 0.0f;
    float styleStep_ = 0.0f;
    bool first_ = true;
    Pass pass_ {};
    bool passHeld_ = false; // the last pass held every parameter: until one changes, so do the next ones

    void initialiseRate (double sampleRate) noexcept;
};

} // namespace zel
