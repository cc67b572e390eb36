#pragma once

#include "ZelDSP/UnitContract.h"

#include <vector>

namespace zel
{

// Settings of the gate. setParameters clamps every value again; a non-finite
// value takes the member's default.
struct GateParameters
{
    bool  enabled         = true;      // gate active; switching crossfades over 5 ms
    float thresholdDb     = -40.0f;    // -96..0, opening level of the detector, dBFS
    float hysteresisDb    = 6.0f;      // 0..24, how far below the threshold an open gate may sink before counting down
    float rangeDb         = 80.0f;     // 0..100, largest attenuation when closed
    float ratio           = 8.0f;      // 1..100, expansion ratio below the threshold (1 = none)
    float attackMs        = 1.0f;      // 0.01..500, time constant of the gain rising
    float holdMs          = 60.0f;     // 0..2000
    float releaseMs       = 120.0f;    // 1..5000, time constant of the gain falling
    float kneeDb          = 3.0f;      // 0..24, soft knee width
    float lookaheadMs     = 3.0f;      // 0..20, how far the detector runs ahead of the delayed audio
    float highpassHz      = 80.0f;     // 0..20000, key high-pass corner; 0 = off
    float lowpassHz       = 12000.0f;  // 20..24000, key low-pass corner (off at 0.49 x rate or above)
    int   detector        = 0;         // 0 peak, 1 RMS (any other value acts as peak)
    float stereoLink      = 1.0f;      // 0 independent .. 1 fully linked
    float sidechainGainDb = 0.0f;      // -36..36, gain of the key signal (internal or external)
    bool  adaptive        = false;     // threshold follows the noise floor
    float noiseMarginDb   = 12.0f;     // 0..36, margin above the noise floor when adaptive
    bool  learn           = false;     // learn the noise floor continuously, also while open
    bool  listen          = false;     // play the filtered key instead of the gated audio (5 ms crossfade)
    float mix             = 1.0f;      // 0..1 dry/wet
    float outputDb        = 0.0f;      // -24..24
};

// Noise gate and downward expander with a fixed 20 ms latency (the lookahead
// runs inside it), key filters, optional external key, stereo link, noise-floor
// tracking with an adaptive threshold, hold and hysteresis.
//
// prepare allocates (the per-channel rings) and is the only operation that
// does; reset, setParameters, process and the accessors are real-time safe.
// Every operation may be called before prepare (the rate is then 48000);
// process does nothing until prepare has run.
//
// Samples of input, sidechain and output are sanitised: non-finite becomes 0,
// then the value is limited to +-64.
//
// Published after each process call (values of the call's last sample):
// inputDb, detectorDb, reductionDb, noiseFloorDb, effectiveThresholdDb, isOpen.
//
// Paths: every block takes the same one, in passes of up to 64 samples. A pass
// runs the key filters and both detectors of the two channels side by side (one
// channel in each lane), the rings, the detector levels in dB over the pass,
// the gate's states, noise floor and gain sample by sample, and the output over
// the pass. The enable, listen and mix fades and the output gain glide into
// per-sample values of the pass, all equal while they hold still; a threshold
// or other setting moved between blocks acts from the next block's first sample
// and needs no path of its own. Whatever the settings do, a pass skips only work whose result is
// known, and none of it with the test switch dsp::BlockPaths::forceGliding on:
//   - the key filters run without their flushes, and again with them only when
//     a flush would have acted (dsp::runFlushingRarely);
//   - a channel whose linked level is the loudest level at every sample of the
//     pass takes the loudest level in dB instead of its own logarithm;
//   - while every channel rests open at 0 dB with a full hold and the floor is
//     not learning, samples whose levels stay at or above the hysteresis line
//     are not stepped: they would leave the gate as it is.
class GateEngine
{
public:
    static constexpr int maxChannels = 2;
    static constexpr float sampleLimit = 64.0f;
    static constexpr dsp::RateRule rateRule { 8000.0, 384000.0, 48000.0, true };

    GateEngine();

    void prepare (double sampleRate, int maximumBlockSize);
    void setParameters (const GateParameters& parameters) noexcept;
    void reset() noexcept;

    // In place on channels 0 and 1; further channels are left untouched.
    // `sidechain` may be null (the key is then the input itself); a mono
    // sidechain keys both channels.
    void process (float* const* channels, int numChannels, int numSamples,
                  const float* const* sidechain, int sidechainChannels) noexcept;

    int   latencySamples() const noexcept        { return latency_; }
    float inputDb() const noexcept               { return inputDb_; }
    float detectorDb() const noexcept            { return detectorDb_; }
    float reductionDb() const noexcept           { return reductionDb_; }
    float noiseFloorDb() const noexcept          { return (float) noiseDb_; }
    float effectiveThresholdDb() const noexcept  { return thresholdDb_; }
    bool  isOpen() const noexcept                { return open_[0] || open_[1]; }

private:
    // Samples per pass (its scratch lives on the stack).
    static constexpr int passLength = 64;

    // Scratch of one pass, per sample.
    struct Pass
    {
        float input[2][passLength];   // sanitised input
        float sidechain[2][passLength];  // sanitised external key
        const float* keyIn[2];        // the key source: the input, or the sidechain when it feeds the key
        float dry[2][passLength];     // delayed input
        float key[2][passLength];     // delayed filtered key
        float level[2][passLength];   // detector level read ahead, then linked, then in dB where it is its own
        float detectedDb[passLength]; // loudest detector level, then in dB
        const float* detectorDb[2];   // each channel's level in dB: its own, or the loudest
        float gain[2][passLength];    // linear gain
        float enabled[passLength], listen[passLength], mix[passLength], output[passLength];  // fades and output gain
        float reduction = 0.0f;       // largest reduction of the last sample, dB
    };

    void deriveRateConstants() noexcept;
    void processPass (float* const* io, int count, int start, int length, const float* const* keySource,
                      bool lastOfCall) noexcept;
    void keyAndRings (Pass& pass, int count, int length) noexcept;
    void detectorLevels (Pass& pass, int count, int length) const noexcept;
    void fades (Pass& pass, int length) noexcept;
    void gateSamples (Pass& pass, int count, int length) noexcept;
    void trackNoiseFloor (float detectedDb) noexcept;
    float hysteresisLine() const noexcept;
    double gateStep (int c, float detector, float kneeHalf) noexcept;
    bool restsOpen (int count) const noexcept;
    int skipWhileOpen (Pass& pass, int count, int from, int length) const noexcept;
    static void output (const Pass& pass, int c, float* out, int length) noexcept;

    GateParameters p_;

    double rate_ = 48000.0;
    int latency_ = 0, size_ = 0, write_ = 0, lookahead_ = 0, holdSamples_ = 0;

    std::vector<float> audio_[2], levels_[2], filtered_[2];

    float hpX_[2] {}, hpY_[2] {}, lpY_[2] {}, rms_[2] {}, peak_[2] {};
    // The smoothed gain and the noise floor are slow one-poles: kept in double,
    // since in float a step smaller than half an ulp of the value is lost and
    // long releases or the floor's 5 s rise stall short of their targets.
    double gainDb_[2] {}, convertedDb_[2] {};
    float convertedGain_[2] { 1.0f, 1.0f };
    int hold_[2] {};
    bool open_[2] {};

    float hp_ = 0.0f, lp_ = 1.0f, rmsCoeff_ = 0.0f, peakDecay_ = 0.0f;
    double attack_ = 0.0, release_ = 0.0;
    float keyGain_ = 1.0f, fadeStep_ = 0.0f;
    float enabledBlend_ = 1.0f, listenBlend_ = 0.0f, mix_ = 1.0f;
    float outputGain_ = 1.0f, outputTarget_ = 1.0f;  // linear; the gain ramps by 16 x fadeStep_ a sample
    double noiseLearn_ = 0.0, noiseRise_ = 0.0, noiseFall_ = 0.0;

    float inputDb_ = -120.0f, detectorDb_ = -120.0f, reductionDb_ = 0.0f;
    double noiseDb_ = -70.0;
    float thresholdDb_ = -40.0f;
};

} // namespace zel
