#pragma once

// Which host parameter row feeds which field of which unit's parameter
// structure, and how its value (in the parameter's own units) is converted: the
// one statement of the mapping, read by the processor and by its mapping test.
// Fields that no row feeds (switches the processor fades itself, the gate's host
// bypass, the pitch engine's analysis flag and MIDI note, the delay's tempo) are
// set by the processor around the table. Framework-free and header-only.

#include "GateEngine/GateEngine.h"
#include "Parameters/ParameterTable.h"
#include "PitchEngine/PitchEngine.h"
#include "ZelDSP/ZelComp.h"
#include "ZelDSP/ZelDeEss.h"
#include "ZelDSP/ZelSat.h"
#include "ZelEQ/ZelEQ.h"
#include "ZelEffects/ZelDelay.h"
#include "ZelEffects/ZelDrive.h"
#include "ZelEffects/ZelVerb.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace zel::mapping
{

enum class Conversion
{
    asIs,            // the value in its own units (dB, ms, Hz, semitones, cents)
    percent,         // 0..100 % -> 0..1
    toggle,          // a switch: on above 0.5
    choice,          // a choice or whole number: its index
    choicePlusOne,   // a choice index counted from 1 (the saturator's band count)
    compRatio,       // choice index -> the compressor's ratio
    compAttack       // choice index -> the compressor's attack, ms
};

constexpr float compRatios[] = { 1.5f, 2.0f, 3.0f, 4.0f, 6.0f, 10.0f, 100.0f };
constexpr float compAttacksMs[] = { 0.03f, 0.1f, 0.3f, 1.0f, 3.0f, 10.0f, 30.0f };

// A choice or whole-number value as an integer, truncated as before. A host can
// send a non-finite value, and converting NaN or a huge float to int is
// undefined, so those read as 0 or saturate; every unit clamps the result.
inline int wholeValue (float value) noexcept
{
    if (! std::isfinite (value))
        return 0;
    return static_cast<int> (std::clamp (value, -1.0e6f, 1.0e6f));
}

// A host value converted; whole-number results are exact in the float.
inline float convert (Conversion conversion, float value) noexcept
{
    const auto index = wholeValue (value);
    switch (conversion)
    {
        case Conversion::asIs:          return value;
        case Conversion::percent:       return value * 0.01f;
        case Conversion::toggle:        return value > 0.5f ? 1.0f : 0.0f;
        case Conversion::choice:        return static_cast<float> (index);
        case Conversion::choicePlusOne: return static_cast<float> (index + 1);
        case Conversion::compRatio:     return compRatios[std::clamp (index, 0, 6)];
        case Conversion::compAttack:    return compAttacksMs[std::clamp (index, 0, 6)];
    }
    return value;
}

// One row feeding one field of a structure P, at `row` (for band structures: the
// offset from the band's first row).
template <typename P>
struct Field
{
    unsigned int row;
    Conversion conversion;
    float P::*real = nullptr;
    int P::*whole = nullptr;
    bool P::*flag = nullptr;
    std::uint16_t P::*bits = nullptr;

    constexpr Field (unsigned int r, Conversion c, float P::*m) : row (r), conversion (c), real (m) {}
    constexpr Field (unsigned int r, Conversion c, int P::*m) : row (r), conversion (c), whole (m) {}
    constexpr Field (unsigned int r, Conversion c, bool P::*m) : row (r), conversion (c), flag (m) {}
    constexpr Field (unsigned int r, Conversion c, std::uint16_t P::*m) : row (r), conversion (c), bits (m) {}

    // Stores the converted value of `read (row + base)` into `p`.
    template <typename Read>
    void apply (P& p, const Read& read, unsigned int base = 0) const noexcept
    {
        const float x = convert (conversion, read (base + row));
        if (real != nullptr)
            p.*real = x;
        else if (whole != nullptr)
            p.*whole = wholeValue (x);
        else if (flag != nullptr)
            p.*flag = x > 0.5f;
        else
            p.*bits = static_cast<std::uint16_t> (wholeValue (x));
    }
};

using C = Conversion;

inline constexpr Field<GateParameters> gateFields[] = {
    { GateThreshold, C::asIs, &GateParameters::thresholdDb },
    { GateHysteresis, C::asIs, &GateParameters::hysteresisDb },
    { GateRange, C::asIs, &GateParameters::rangeDb },
    { GateRatio, C::asIs, &GateParameters::ratio },
    { GateAttack, C::asIs, &GateParameters::attackMs },
    { GateHold, C::asIs, &GateParameters::holdMs },
    { GateRelease, C::asIs, &GateParameters::releaseMs },
    { GateKnee, C::asIs, &GateParameters::kneeDb },
    { GateLookahead, C::asIs, &GateParameters::lookaheadMs },
    { GateHighpass, C::asIs, &GateParameters::highpassHz },
    { GateLowpass, C::asIs, &GateParameters::lowpassHz },
    { GateDetector, C::choice, &GateParameters::detector },
    { GateLink, C::percent, &GateParameters::stereoLink },
    { GateKeyGain, C::asIs, &GateParameters::sidechainGainDb },
    { GateAdaptive, C::toggle, &GateParameters::adaptive },
    { GateMargin, C::asIs, &GateParameters::noiseMarginDb },
    { GateLearn, C::toggle, &GateParameters::learn },
    { GateListen, C::toggle, &GateParameters::listen },
    { GateMix, C::percent, &GateParameters::mix },
    { GateOutput, C::asIs, &GateParameters::outputDb },
};

inline constexpr Field<PitchParameters> pitchFields[] = {
    { TuneEnabled, C::toggle, &PitchParameters::enabled },
    { TuneKey, C::choice, &PitchParameters::key },
    { TuneScale, C::choice, &PitchParameters::scale },
    { TuneMask, C::choice, &PitchParameters::customMask },
    { TuneSpeed, C::asIs, &PitchParameters::retuneMs },
    { TuneAmount, C::percent, &PitchParameters::amount },
    { TuneHumanize, C::percent, &PitchParameters::humanize },
    { TuneTracking, C::percent, &PitchParameters::tracking },
    { TuneTranspose, C::asIs, &PitchParameters::transposeSemitones },
    { TuneVibrato, C::asIs, &PitchParameters::vibratoCents },
    { TuneVibratoRate, C::asIs, &PitchParameters::vibratoRateHz },
};

inline constexpr Field<CompParameters> compFields[] = {
    { CompThreshold, C::asIs, &CompParameters::thresholdDb },
    { CompRatio, C::compRatio, &CompParameters::ratio },
    { CompAttack, C::compAttack, &CompParameters::attackMs },
    { CompRelease, C::asIs, &CompParameters::releaseMs },
    { CompKnee, C::choice, &CompParameters::knee },
    { CompMakeup, C::asIs, &CompParameters::makeupDb },
    { CompMix, C::percent, &CompParameters::mix },
    { CompType, C::toggle, &CompParameters::feedback },
    { CompThrust, C::choice, &CompParameters::thrust },
    { CompLink, C::percent, &CompParameters::link },
};

inline constexpr Field<DeEssParameters> deessFields[] = {
    { DeEssFrequency, C::asIs, &DeEssParameters::frequencyHz },
    { DeEssThreshold, C::asIs, &DeEssParameters::thresholdDb },
    { DeEssRange, C::asIs, &DeEssParameters::rangeDb },
    { DeEssMode, C::choice, &DeEssParameters::mode },
    { DeEssFilter, C::choice, &DeEssParameters::filter },
    { DeEssListen, C::toggle, &DeEssParameters::listen },
    { DeEssRatio, C::asIs, &DeEssParameters::ratio },
    { DeEssAttack, C::asIs, &DeEssParameters::attackMs },
    { DeEssRelease, C::asIs, &DeEssParameters::releaseMs },
};

// Crossover i comes from row SatCross1 + i, as is.
inline constexpr Field<SatParameters> satFields[] = {
    { SatBands, C::choicePlusOne, &SatParameters::bands },
    { SatDrive, C::asIs, &SatParameters::masterDriveDb },
    { SatMix, C::percent, &SatParameters::mix },
};

// Band b's rows start at SatB1Drive + satBandStride x b.
constexpr unsigned int satBandStride = SatB2Drive - SatB1Drive;
inline constexpr Field<SatBandParameters> satBandFields[] = {
    { 0, C::asIs, &SatBandParameters::driveDb },
    { 1, C::percent, &SatBandParameters::mix },
    { 2, C::asIs, &SatBandParameters::levelDb },
    { 3, C::choice, &SatBandParameters::style },
};

inline constexpr Field<EqParameters> eqFields[] = {
    { EqEnabled, C::toggle, &EqParameters::enabled },
};

// Band b's rows start at EqB1Frequency + eqBandStride x b.
constexpr unsigned int eqBandStride = EqB2Frequency - EqB1Frequency;
inline constexpr Field<EqBandParameters> eqBandFields[] = {
    { 0, C::asIs, &EqBandParameters::frequencyHz },
    { 1, C::asIs, &EqBandParameters::gainDb },
    { 2, C::asIs, &EqBandParameters::q },
    { 3, C::choice, &EqBandParameters::type },
};

inline constexpr Field<VerbParameters> verbFields[] = {
    { VerbEnabled, C::toggle, &VerbParameters::enabled },
    { VerbSize, C::percent, &VerbParameters::size },
    { VerbDecay, C::asIs, &VerbParameters::decaySeconds },
    { VerbPredelay, C::asIs, &VerbParameters::predelayMs },
    { VerbDamping, C::asIs, &VerbParameters::dampingHz },
    { VerbLowcut, C::asIs, &VerbParameters::lowcutHz },
    { VerbWidth, C::percent, &VerbParameters::width },
    { VerbDuck, C::percent, &VerbParameters::duck },
    { VerbMix, C::percent, &VerbParameters::mix },
};

inline constexpr Field<DelayParameters> delayFields[] = {
    { DelayEnabled, C::toggle, &DelayParameters::enabled },
    { DelayTime, C::asIs, &DelayParameters::timeMs },
    { DelayFeedback, C::percent, &DelayParameters::feedback },
    { DelayMix, C::percent, &DelayParameters::mix },
    { DelayMode, C::choice, &DelayParameters::mode },
    { DelayLowcut, C::asIs, &DelayParameters::lowcutHz },
    { DelayHighcut, C::asIs, &DelayParameters::highcutHz },
    { DelayDuck, C::percent, &DelayParameters::duck },
    { DelaySync, C::toggle, &DelayParameters::sync },
    { DelayDivision, C::choice, &DelayParameters::division },
};

inline constexpr Field<DriveParameters> driveFields[] = {
    { DriveAmount, C::asIs, &DriveParameters::driveDb },
    { DriveTone, C::asIs, &DriveParameters::toneHz },
    { DriveBias, C::asIs, &DriveParameters::bias },
    { DriveOutput, C::asIs, &DriveParameters::outputDb },
    { DriveMix, C::percent, &DriveParameters::mix },
    { DriveStyle, C::choice, &DriveParameters::style },
};

template <typename P, size_t n, typename Read>
void applyFields (const Field<P> (&fields)[n], P& p, const Read& read, unsigned int base = 0) noexcept
{
    for (const auto& field : fields)
        field.apply (p, read, base);
}

// The table of each structure.
constexpr const auto& fieldsOf (const GateParameters&) { return gateFields; }
constexpr const auto& fieldsOf (const PitchParameters&) { return pitchFields; }
constexpr const auto& fieldsOf (const CompParameters&) { return compFields; }
constexpr const auto& fieldsOf (const DeEssParameters&) { return deessFields; }
constexpr const auto& fieldsOf (const VerbParameters&) { return verbFields; }
constexpr const auto& fieldsOf (const DelayParameters&) { return delayFields; }
constexpr const auto& fieldsOf (const DriveParameters&) { return driveFields; }

// Every row-fed field of a unit's structure, from `read (row)` (a value in the
// parameter's own units). Fields no row feeds keep what `p` held.
template <typename P, typename Read>
void fill (P& p, const Read& read) noexcept
{
    applyFields (fieldsOf (p), p, read);
}

template <typename Read>
void fill (SatParameters& p, const Read& read) noexcept
{
    applyFields (satFields, p, read);
    for (size_t i = 0; i < p.crossovers.size(); ++i)
        p.crossovers[i] = read (SatCross1 + static_cast<unsigned int> (i));
    for (size_t b = 0; b < p.band.size(); ++b)
        applyFields (satBandFields, p.band[b], read, SatB1Drive + static_cast<unsigned int> (b) * satBandStride);
}

template <typename Read>
void fill (EqParameters& p, const Read& read) noexcept
{
    applyFields (eqFields, p, read);
    for (size_t b = 0; b < p.band.size(); ++b)
        applyFields (eqBandFields, p.band[b], read, EqB1Frequency + static_cast<unsigned int> (b) * eqBandStride);
}

} // namespace zel::mapping
