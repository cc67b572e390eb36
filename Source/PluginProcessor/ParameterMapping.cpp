#include "PluginProcessor/PluginProcessor.h"

#include "Parameters/UnitMapping.h"

#include <algorithm>
#include <cmath>

// The one bridge from the host parameters (user units) to the units' parameter
// structures. Runs on the audio thread at the start of every host block and
// copies only when something changed since the last copy.

namespace
{
    // Gain of a level in dB; -100 dB and below is silence.
    float gainOf (float decibels) noexcept { return juce::Decibels::decibelsToGain (decibels, -100.0f); }

    double hostTempo (juce::AudioPlayHead* head)
    {
        if (head != nullptr)
            if (const auto position = head->getPosition())
                if (const auto bpm = position->getBpm())
                    if (std::isfinite (*bpm) && *bpm >= 20.0 && *bpm <= 400.0)
                        return *bpm;
        return 120.0;
    }

    // Reads the copied values by row.
    struct Values
    {
        const std::array<float, zel::ParameterCount>& v;

        float operator() (unsigned int row) const noexcept { return v[row]; }
        bool on (unsigned int row) const noexcept { return v[row] > 0.5f; }
        float fraction (unsigned int row) const noexcept { return v[row] * 0.01f; }
    };
}

void ZelVoxProcessor::updateDSP()
{
    const double tempo = hostTempo (getPlayHead());
    const bool visible = editorVisible.load();

    const bool changed = parameterChanges.dirty.exchange (false);
    if (! changed && haveAppliedValues && visible == appliedEditorVisible
        && hostBypassed == appliedBypass && tempo == appliedTempo)
        return;

    for (size_t row = 0; row < appliedValues.size(); ++row)
        appliedValues[row] = raw[row]->load();

    haveAppliedValues = true;
    appliedEditorVisible = visible;
    appliedBypass = hostBypassed;
    appliedTempo = tempo;

    const Values v { appliedValues };
    using namespace zel;

    // Every row-fed field comes from the one mapping table; the fields below it
    // are the processor's own (stage fades, host bypass, editor, MIDI, tempo).
    {
        GateParameters p;
        mapping::fill (p, v);
        p.enabled = v.on (GateEnabled) && ! hostBypassed;
        gateParameters = p;
        gate.setParameters (gateParameters);
    }
    {
        PitchParameters p;
        mapping::fill (p, v);
        p.analyseWhenBypassed = visible;
        p.midiTargetMidi = v.on (TuneMidi) ? midiTarget : -1.0f;
        pitchParameters = p;
        pitch.setParameters (pitchParameters);
    }
    {
        CompParameters p;
        mapping::fill (p, v);
        p.enabled = true; // the processor fades the stage itself
        comp.setParameters (p);
    }
    {
        DeEssParameters p;
        mapping::fill (p, v);
        p.enabled = true;
        deess.setParameters (p);
    }
    {
        SatParameters p;
        mapping::fill (p, v);
        p.enabled = true;
        sat.setParameters (p);
    }
    {
        EqParameters p;
        mapping::fill (p, v);
        eq.setParameters (p);
    }
    {
        VerbParameters p;
        mapping::fill (p, v);
        verb.setParameters (p);
    }
    {
        DelayParameters p;
        mapping::fill (p, v);
        p.tempoBpm = static_cast<float> (tempo);
        delay.setParameters (p);
    }
    {
        DriveParameters p;
        mapping::fill (p, v);
        p.enabled = true;
        drive.setParameters (p);
    }

    driveBlend.setTargetValue (v.on (DriveEnabled) ? 1.0f : 0.0f);
    inputGain.setTargetValue (gainOf (v (InputGain)));
    outputGain.setTargetValue (gainOf (v (OutputGain)));
    globalMix.setTargetValue (v.fraction (GlobalMix));
    satBlend.setTargetValue (v.on (SatEnabled) ? 1.0f : 0.0f);
    compBlend.setTargetValue (v.on (CompEnabled) ? 1.0f : 0.0f);
    deessBlend.setTargetValue (v.on (DeEssEnabled) ? 1.0f : 0.0f);
}
