#include "PluginProcessor/PluginProcessor.h"

#include <algorithm>
#include <cmath>

// The one bridge from the host parameters (user units) to the units' parameter
// structures. Runs on the audio thread at the start of every host block and
// copies only when something changed since the last copy.

namespace
{
    constexpr float compRatios[] = { 1.5f, 2.0f, 3.0f, 4.0f, 6.0f, 10.0f, 100.0f };
    constexpr float compAttacksMs[] = { 0.03f, 0.1f, 0.3f, 1.0f, 3.0f, 10.0f, 30.0f };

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

    // Reads the copied values by row; conversions as the units expect them.
    struct Values
    {
        const std::array<float, zel::ParameterCount>& v;

        float operator() (unsigned int index) const noexcept { return v[index]; }
        bool on (unsigned int index) const noexcept { return v[index] > 0.5f; }
        int index (unsigned int row) const noexcept { return static_cast<int> (v[row]); }
        float fraction (unsigned int row) const noexcept { return v[row] * 0.01f; }
        int tableIndex (unsigned int row) const noexcept { return std::clamp (index (row), 0, 6); }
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

    {
        GateParameters p;
        p.enabled = v.on (GateEnabled) && ! hostBypassed;
        p.thresholdDb = v (GateThreshold);
        p.hysteresisDb = v (GateHysteresis);
        p.rangeDb = v (GateRange);
        p.ratio = v (GateRatio);
        p.attackMs = v (GateAttack);
        p.holdMs = v (GateHold);
        p.releaseMs = v (GateRelease);
        p.kneeDb = v (GateKnee);
        p.lookaheadMs = v (GateLookahead);
        p.highpassHz = v (GateHighpass);
        p.lowpassHz = v (GateLowpass);
        p.detector = v.index (GateDetector);
        p.stereoLink = v.fraction (GateLink);
        p.sidechainGainDb = v (GateKeyGain);
        p.adaptive = v.on (GateAdaptive);
        p.noiseMarginDb = v (GateMargin);
        p.learn = v.on (GateLearn);
        p.listen = v.on (GateListen);
        p.mix = v.fraction (GateMix);
        p.outputDb = v (GateOutput);
        gateParameters = p;
        gate.setParameters (gateParameters);
    }
    {
        PitchParameters p;
        p.enabled = v.on (TuneEnabled);
        p.analyseWhenBypassed = visible;
        p.key = v.index (TuneKey);
        p.scale = v.index (TuneScale);
        p.customMask = static_cast<std::uint16_t> (v.index (TuneMask));
        p.retuneMs = v (TuneSpeed);
        p.amount = v.fraction (TuneAmount);
        p.humanize = v.fraction (TuneHumanize);
        p.tracking = v.fraction (TuneTracking);
        p.transposeSemitones = v (TuneTranspose);
        p.vibratoCents = v (TuneVibrato);
        p.vibratoRateHz = v (TuneVibratoRate);
        p.midiTargetMidi = v.on (TuneMidi) ? midiTarget : -1.0f;
        pitchParameters = p;
        pitch.setParameters (pitchParameters);
    }
    {
        CompParameters p;
        p.enabled = true; // the processor fades the stage itself
        p.thresholdDb = v (CompThreshold);
        p.ratio = compRatios[v.tableIndex (CompRatio)];
        p.attackMs = compAttacksMs[v.tableIndex (CompAttack)];
        p.releaseMs = v (CompRelease);
        p.knee = v.index (CompKnee);
        p.makeupDb = v (CompMakeup);
        p.mix = v.fraction (CompMix);
        p.feedback = v.on (CompType);
        p.thrust = v.index (CompThrust);
        p.link = v.fraction (CompLink);
        comp.setParameters (p);
    }
    {
        DeEssParameters p;
        p.enabled = true;
        p.frequencyHz = v (DeEssFrequency);
        p.thresholdDb = v (DeEssThreshold);
        p.rangeDb = v (DeEssRange);
        p.mode = v.index (DeEssMode);
        p.filter = v.index (DeEssFilter);
        p.listen = v.on (DeEssListen);
        p.ratio = v (DeEssRatio);
        p.attackMs = v (DeEssAttack);
        p.releaseMs = v (DeEssRelease);
        deess.setParameters (p);
    }
    {
        SatParameters p;
        p.enabled = true;
        p.bands = v.index (SatBands) + 1;
        for (size_t i = 0; i < p.crossovers.size(); ++i)
            p.crossovers[i] = v (SatCross1 + static_cast<unsigned int> (i));
        p.masterDriveDb = v (SatDrive);
        p.mix = v.fraction (SatMix);
        for (size_t b = 0; b < p.band.size(); ++b)
        {
            const auto row = SatB1Drive + static_cast<unsigned int> (b) * 4u;
            p.band[b].driveDb = v (row);
            p.band[b].mix = v.fraction (row + 1);
            p.band[b].levelDb = v (row + 2);
            p.band[b].style = v.index (row + 3);
        }
        sat.setParameters (p);
    }
    {
        EqParameters p;
        p.enabled = v.on (EqEnabled);
        for (size_t b = 0; b < p.band.size(); ++b)
        {
            const auto row = EqB1Frequency + static_cast<unsigned int> (b) * 4u;
            p.band[b].frequencyHz = v (row);
            p.band[b].gainDb = v (row + 1);
            p.band[b].q = v (row + 2);
            p.band[b].type = v.index (row + 3);
        }
        eq.setParameters (p);
    }
    {
        VerbParameters p;
        p.enabled = v.on (VerbEnabled);
        p.size = v.fraction (VerbSize);
        p.decaySeconds = v (VerbDecay);
        p.predelayMs = v (VerbPredelay);
        p.dampingHz = v (VerbDamping);
        p.lowcutHz = v (VerbLowcut);
        p.width = v.fraction (VerbWidth);
        p.duck = v.fraction (VerbDuck);
        p.mix = v.fraction (VerbMix);
        verb.setParameters (p);
    }
    {
        DelayParameters p;
        p.enabled = v.on (DelayEnabled);
        p.timeMs = v (DelayTime);
        p.feedback = v.fraction (DelayFeedback);
        p.mix = v.fraction (DelayMix);
        p.mode = v.index (DelayMode);
        p.lowcutHz = v (DelayLowcut);
        p.highcutHz = v (DelayHighcut);
        p.duck = v.fraction (DelayDuck);
        p.sync = v.on (DelaySync);
        p.division = v.index (DelayDivision);
        p.tempoBpm = static_cast<float> (tempo);
        delay.setParameters (p);
    }
    {
        DriveParameters p;
        p.enabled = true;
        p.driveDb = v (DriveAmount);
        p.toneHz = v (DriveTone);
        p.bias = v (DriveBias);
        p.outputDb = v (DriveOutput);
        p.mix = v.fraction (DriveMix);
        p.style = v.index (DriveStyle);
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
