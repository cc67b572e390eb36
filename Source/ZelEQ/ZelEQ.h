#pragma once

#include "ZelDSP/UnitContract.h"

#include <array>

namespace zel
{

// One band. Every user sanitises it the same way: a non-finite value takes the
// member's default, then frequencyHz is limited to 20 .. min(0.49 x rate, 20000),
// gainDb to -24..24, q to 0.1..18 and type to 0..6.
struct EqBandParameters
{
    float frequencyHz = 1000.0f;  // centre or corner frequency
    float gainDb = 0.0f;          // bell and shelves only
    float q = 0.7071f;            // bandwidth or resonance
    int type = 0;                 // 0 bell, 1 low shelf, 2 high shelf, 3 high pass, 4 low pass, 5 notch, 6 off
};

struct EqParameters
{
    static constexpr int bandCount = 7;

    bool enabled = true;  // switching fades over 5 ms
    std::array<EqBandParameters, bandCount> band { {
        { 80.0f, 0.0f, 0.7071f, 0 },
        { 200.0f, 0.0f, 0.7071f, 0 },
        { 500.0f, 0.0f, 0.7071f, 0 },
        { 1200.0f, 0.0f, 0.7071f, 0 },
        { 3000.0f, 0.0f, 0.7071f, 0 },
        { 7000.0f, 0.0f, 0.7071f, 0 },
        { 14000.0f, 0.0f, 0.7071f, 0 },
    } };
};

// Seven-band parametric equaliser: seven second-order sections per channel in
// double precision. New settings glide in (20 ms time constant, one step every
// 16 samples); switching on or off fades linearly over 5 ms. No latency.
//
// Nothing allocates. All operations are usable before prepare (the rate is then
// 48000). Non-finite input samples are treated as 0 and non-finite or
// out-of-float-range outputs are written as 0; nothing else is clamped.
//
// Paths: every block, settled or gliding, runs in stretches through one written
// form (runStretch, filterStretch): a coefficient step where one is due, the fade
// per sample, then both channels side by side through the bands with the
// coefficients held. While the coefficients glide a stretch ends at the next step
// (16 samples); settled stretches only skip work whose result is known: they run
// past coefficient steps that would change nothing (up to 256 samples), fill the
// fade at once while it rests, and leave out flat bands with empty state. With
// dsp::BlockPaths::forceGliding every stretch is one sample with every band.
class ZelEQ
{
public:
    static constexpr int maxChannels = 2;
    // Non-finite input samples are treated as 0; nothing else is clamped.
    static constexpr float sampleLimit = dsp::noSampleLimit;
    static constexpr dsp::RateRule rateRule { 8000.0, 384000.0, 48000.0, true };

    ZelEQ();

    void prepare (double sampleRate, int maximumBlockSize);
    // Clears the filters and lets the response glide in from flat while the
    // output fades in from dry.
    void reset();
    void setParameters (const EqParameters& parameters);
    // In place on channels 0 and 1; null channel pointers are skipped.
    void process (float* const* channels, int numChannels, int numSamples) noexcept;

    // Nominal linear magnitude of the whole response of `p` at `frequencyHz`
    // (not the gliding state of any running unit). Pure: safe on any thread.
    static float magnitudeAt (const EqParameters& p, double sr, double frequencyHz);

private:
    struct Coefficients
    {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;

        // Passes the signal unchanged (a flat bell or shelf, an Off band).
        bool isIdentity() const noexcept { return b0 == 1.0 && b1 == 0.0 && b2 == 0.0 && a1 == 0.0 && a2 == 0.0; }
    };

    struct State
    {
        double z1 = 0.0, z2 = 0.0;
    };

    // Samples between two glide steps of the coefficients.
    static constexpr int updateInterval = 16;
    // Longest stretch of samples run as one while the coefficients rest.
    static constexpr int longestStretch = 256;

    static Coefficients coefficients (const EqBandParameters& band, double sampleRate);
    // One sample through one band (transposed direct form II); a band whose
    // result is not finite starts again from silence and passes 0.
    static double step (const Coefficients& k, State& z, double v) noexcept;
    void updateCoefficients() noexcept;
    void clearState() noexcept;
    // Up to `numSamples` samples from `start` with the coefficients held; how many it did.
    int runStretch (float* const* channels, int count, int start, int numSamples) noexcept;
    // One stretch: the channels that are there (and which state each uses), its
    // length and fade, the `bandCount` bands listed in `bands` (which are identity).
    struct Stretch
    {
        float* const* data;
        const size_t* channel;
        int length;
        const float* wet;
        const int* bands;
        int bandCount;
        const bool* identity;
    };
    template <bool skipsEmptyIdentity, int channels>
    void filterStretch (const Stretch& stretch) noexcept;

    EqParameters parameters_;
    std::array<Coefficients, EqParameters::bandCount> current_ {}, target_ {};
    std::array<std::array<State, EqParameters::bandCount>, 2> state_ {};
    double sampleRate_ = 48000.0, smoothing_ = 0.0;
    float wet_ = 0.0f, wetStep_ = 0.0f;
    int updateCountdown_ = 0;
    bool coefficientsMoving_ = true;
};

} // namespace zel
