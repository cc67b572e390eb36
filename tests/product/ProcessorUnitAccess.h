/*
 * Every accessor is static and takes the processor by reference, so one call reads or reaches a
 * single member without keeping any state; `rampTargets` gathers seven ramp targets into one value
 * a test can compare at once.
 */
#pragma once

#include "PluginProcessor/PluginProcessor.h"

// Reaches the processor's units, its kept parameter copies and its ramp targets,
// so a test can check what updateDSP handed to each unit.
struct ZelVoxProcessorUnitAccess
{
    static const zel::GateParameters& gateParameters (const ZelVoxProcessor& p) { return p.gateParameters; }
    static const zel::PitchParameters& pitchParameters (const ZelVoxProcessor& p) { return p.pitchParameters; }

    // These return non-const references, so they need a non-const processor, and a test may drive
    // or alter a unit directly.
    static zel::ZelComp& comp (ZelVoxProcessor& p) { return p.comp; }
    static zel::ZelDeEss& deess (ZelVoxProcessor& p) { return p.deess; }
    static zel::ZelSat& sat (ZelVoxProcessor& p) { return p.sat; }
    static zel::ZelEQ& eq (ZelVoxProcessor& p) { return p.eq; }
    static zel::ZelVerb& verb (ZelVoxProcessor& p) { return p.verb; }
    static zel::ZelDelay& delay (ZelVoxProcessor& p) { return p.delay; }
    static zel::ZelDrive& drive (ZelVoxProcessor& p) { return p.drive; }

    struct RampTargets
    {
        float inputGain, outputGain, mix, sat, comp, deess, drive;
    };

    static RampTargets rampTargets (const ZelVoxProcessor& p)
    {
        // Aggregate initialisation is positional, so this list must follow the field order of
        // RampTargets.
        return { p.inputGain.getTargetValue(), p.outputGain.getTargetValue(), p.globalMix.getTargetValue(),
                 p.satBlend.getTargetValue(),  p.compBlend.getTargetValue(),  p.deessBlend.getTargetValue(),
                 p.driveBlend.getTargetValue() };
    }
};
