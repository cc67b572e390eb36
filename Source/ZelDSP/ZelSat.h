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
        SaturationMemo shaped[maxBands] {}; // each band's latest shaper lookup
        float dcIn = 0.0f, dcOut = 0.0f;
    };

    // A settled block runs in pieces of this many samples, two channels at a time,
    // their intermediates on the stack.
    static constexpr int piece = 128;

    struct Piece
    {
        int count = 0;
        float input[2][piece];
        float bands[2][maxBands][piece + 1]; // index 0: the band's sample before the piece
        float filtered[2][piece];            // the DC blocker's output
    };

    template <int group>
    void processSettled (State* const* states, float* const* samples, int count, const SaturationCurves& curves,
                         float dcPole) noexcept;
    template <int group, int splits>
    void splitSettled (State* const* states, Piece& p, bool blocking, float dcPole) const noexcept;
    template <int group, int splits, bool flushing, bool blocking>
    void splitPiece (State* const* states, Piece& p, float dcPole, float (*dcState)[2]) const noexcept;
    template <int group>
    void blockSettled (State* const* states, Piece& p, const float (*wet)[piece], float dcPole) const noexcept;

    // Whether no parameter glides and no style fades: then a block needs no per-sample steps.
    bool isSettled() const noexcept;
    // One sample of one channel through the bands and the DC blocker; the output.
    float shapeSample (State& s, float sample, const SaturationCurves& curves, float dcPole) noexcept;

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

    void initialiseRate (double sampleRate) noexcept;
};

} // namespace zel
