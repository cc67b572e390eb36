/*
 * Runs one chunk through the whole chain in place. It first sanitises the input and keeps a
 * host-bypass copy taken before input gain. It then applies input gain and keeps a dry copy for
 * the global mix, runs the gate and publishes its meters. From there it takes one of two paths.
 * The bypass path runs pitch analysis only and outputs the host copy. The effect path runs pitch,
 * EQ, the de-esser, compressor and saturation in the order ChainOrder picks, then drive, delay and
 * reverb, followed by global mix, output gain and the resume crossfade. The stage helpers share
 * moduleDry, and each stage's wasRunning flag makes a stage reset its unit when it returns from
 * idle.
 */
#include "PluginProcessor/PluginProcessor.h"
#include "Parameters/UnitMapping.h"
#include "ZelDSP/UnitMath.h"

#include <algorithm>

// One chunk through the whole chain, in place. Every signal that skips part of the
// wet path is delayed by exactly that part's latency so that all paths stay aligned.

namespace
{
    inline float monoAt (const juce::AudioBuffer<float>& chunk, int i) noexcept
    {
        // Averages the first two channels and ignores any further channel; for example 0.4 and
        // -0.2 give 0.1, and a mono chunk returns channel 0 unchanged.
        return chunk.getNumChannels() > 1 ? (chunk.getSample (0, i) + chunk.getSample (1, i)) * 0.5f
                                          : chunk.getSample (0, i);
    }

    // out = (wet - dry) x b + dry, with b advancing once per sample for all channels.
    template <typename Ramp>
    void blend (juce::AudioBuffer<float>& chunk, const juce::AudioBuffer<float>& dry, Ramp& ramp) noexcept
    {
        const int channels = chunk.getNumChannels();
        if (! ramp.isSmoothing())
        {
            // b holds still: the same sum, one channel at a time (the compiler
            // does it several samples at once).
            const float b = ramp.getTargetValue();
            for (int channel = 0; channel < channels; ++channel)
            {
                float* wet = chunk.getWritePointer (channel);
                const float* d = dry.getReadPointer (channel);
                for (int i = 0; i < chunk.getNumSamples(); ++i)
                    wet[i] = (wet[i] - d[i]) * b + d[i];
            }
            return;
        }

        // The sample loop is outermost so that getNextValue is called once per sample and every
        // channel gets the same b. With b = 0 the output is dry and with b = 1 it is wet; for
        // example wet 0.8, dry 0.2 and b 0.25 give 0.35.
        for (int i = 0; i < chunk.getNumSamples(); ++i)
        {
            const float b = ramp.getNextValue();
            for (int channel = 0; channel < channels; ++channel)
            {
                float* wet = chunk.getWritePointer (channel);
                const float d = dry.getSample (channel, i);
                wet[i] = (wet[i] - d) * b + d;
            }
        }
    }
}

// The chunk has at most two channels and at most maximumBlock samples, because every scratch
// buffer was sized to 2 x maximumBlock in prepareToPlay.
void ZelVoxProcessor::processChunk (juce::AudioBuffer<float>& chunk, bool bypassed)
{
    const int channels = chunk.getNumChannels();
    const int samples = chunk.getNumSamples();
    float* const* data = chunk.getArrayOfWritePointers();

    // The chain takes and gives samples under the units' common limit
    // (zel::dsp::sampleLimit, the compressor's, de-esser's, saturator's, drive's,
    // delay's and reverb's); the gate and pitch engine state their own.
    zel::dsp::sanitiseChannels (data, channels, samples, zel::dsp::sampleLimit);

    // This runs before input gain, so hostDryBuffer holds the sanitised input itself; its line was
    // prepared with the whole reported latency.
    hostBypassDelay.process (chunk, hostDryBuffer, channels, samples);

    // The peak is measured after the gain; in the fixed-gain branch the negated minimum covers the
    // negative side, so samples peaking at 0.3 and -0.7 give 0.7.
    float inputPeak = 0.0f;
    if (! inputGain.isSmoothing())
    {
        const float g = inputGain.getTargetValue();
        for (int channel = 0; channel < channels; ++channel)
        {
            float* x = data[channel];
            for (int i = 0; i < samples; ++i)
                x[i] *= g;
            inputPeak = std::max (inputPeak, juce::FloatVectorOperations::findMaximum (x, samples));
            inputPeak = std::max (inputPeak, -juce::FloatVectorOperations::findMinimum (x, samples));
        }
    }
    else for (int i = 0; i < samples; ++i)
    {
        const float g = inputGain.getNextValue();
        for (int channel = 0; channel < channels; ++channel)
        {
            data[channel][i] *= g;
            inputPeak = std::max (inputPeak, std::abs (data[channel][i]));
        }
    }

    // The dry copy for the global mix is taken after input gain, so the Mix control blends
    // gain-adjusted signals.
    dryDelay.process (chunk, dryBuffer, channels, samples);

    // The sidechain pointers that processHostBlock filled are passed only while GateExternal is
    // on; otherwise the gate keys on its own input.
    if (raw[zel::GateExternal]->load() > 0.5f)
        gate.process (data, channels, samples, sidechainPointers.data(), sidechainChannels);
    else
        gate.process (data, channels, samples, nullptr, 0);

    meterGateInput.exchange (gate.inputDb());
    meterGateDetector.exchange (gate.detectorDb());
    meterGateReduction.exchange (gate.reductionDb());
    meterGateNoise.exchange (gate.noiseFloorDb());
    meterGateThreshold.exchange (gate.effectiveThresholdDb());
    gateOpen.exchange (gate.isOpen());

    // While bypassed, hostResumeWarmup keeps the resume weight r at 0 for satLatency +
    // driveLatency samples after bypass ends, and only then does the ramp from 0 begin.
    if (bypassed)
    {
        hostResumeWarmup = satLatency + driveLatency;
        hostResumeBlend.setCurrentAndTargetValue (0.0f);

        // Detection keeps running for the display; the audio is not used.
        auto analysisOnly = pitchParameters;
        // With enabled cleared the pitch engine only detects, so the pitch meters keep moving
        // while its audio is thrown away.
        analysisOnly.enabled = false;
        pitch.setParameters (analysisOnly);
        pitch.process (data, channels, samples);

        // The saturation and drive lines keep consuming input, so they hold recent audio when the
        // stages resume.
        satDelay.process (chunk, satDry, channels, samples);
        driveDelay.process (chunk, driveDry, channels, samples);

        // Clearing these flags makes every blended and oversampled stage reset its unit on resume,
        // and effectsWereBypassed resets reverb, delay, drive and EQ once.
        satWasRunning = compWasRunning = deessWasRunning = driveWasRunning = false;
        effectsWereBypassed = true;

        // The output is the host copy, delayed by the full latency, so bypass keeps the same
        // timing as processing.
        for (int channel = 0; channel < channels; ++channel)
            chunk.copyFrom (channel, 0, hostDryBuffer, channel, 0, samples);

        meterInput.store (inputPeak);
        meterOutput.store (chunk.getMagnitude (0, samples));
    }
    else
    {
        hostResumeBlend.setTargetValue (1.0f);

        pitch.process (data, channels, samples);

        if (effectsWereBypassed)
        {
            verb.reset();
            delay.reset();
            drive.reset();
            eq.reset();
            effectsWereBypassed = false;
        }

        processEQ (chunk);

        // ChainOrder 2 runs saturation, compressor, de-esser; 1 runs compressor, de-esser,
        // saturation; 0 or any other value runs de-esser, compressor, saturation.
        switch (zel::mapping::wholeValue (raw[zel::ChainOrder]->load()))
        {
            case 2:  processSat (chunk);   processComp (chunk);  processDeEss (chunk); break;
            case 1:  processComp (chunk);  processDeEss (chunk); processSat (chunk);   break;
            default: processDeEss (chunk); processComp (chunk);  processSat (chunk);   break;
        }

        processDrive (chunk);
        delay.process (data, channels, samples);
        verb.process (data, channels, samples);

        // The fixed-weight path is allowed only once the resume warmup has finished and no ramp is
        // moving.
        if (! globalMix.isSmoothing() && ! outputGain.isSmoothing() && hostResumeWarmup == 0 && ! hostResumeBlend.isSmoothing())
        {
            // Nothing glides: the same sums with fixed weights, channel by channel.
            const float m = globalMix.getTargetValue();
            const float g = outputGain.getTargetValue();
            const float r = hostResumeBlend.getTargetValue();
            for (int channel = 0; channel < channels; ++channel)
            {
                float* x = data[channel];
                const float* dry = dryBuffer.getReadPointer (channel);
                const float* h = hostDryBuffer.getReadPointer (channel);
                for (int i = 0; i < samples; ++i)
                {
                    // For example x 0.5, dry 0.1, m 0.5 and g 2 give 0.6 before zel::dsp::audio; r
                    // then crossfades that result against the host copy.
                    const float y = zel::dsp::audio (((x[i] - dry[i]) * m + dry[i]) * g);
                    x[i] = (y - h[i]) * r + h[i];
                }
            }
        }
        else for (int i = 0; i < samples; ++i)
        {
            const float m = globalMix.getNextValue();
            const float g = outputGain.getNextValue();
            float r = 0.0f;
            // During warmup r stays 0 and hostResumeBlend does not advance; with latencies of 3
            // and 3, the first 6 samples are pure host copy.
            if (hostResumeWarmup > 0)
                --hostResumeWarmup;
            else
                r = hostResumeBlend.getNextValue();

            for (int channel = 0; channel < channels; ++channel)
            {
                const float dry = dryBuffer.getSample (channel, i);
                const float y = zel::dsp::audio (((data[channel][i] - dry) * m + dry) * g);
                const float h = hostDryBuffer.getSample (channel, i);
                data[channel][i] = (y - h) * r + h;
            }
        }

        meterInput.store (inputPeak);
        meterOutput.store (chunk.getMagnitude (0, samples));
        // The compressor and de-esser meters read 0 as soon as their switch is off, even while
        // their fade-out is still running.
        meterComp.store (raw[zel::CompEnabled]->load() > 0.5f ? comp.gainReductionDb() : 0.0f);
        meterDeEss.store (raw[zel::DeEssEnabled]->load() > 0.5f ? deess.gainReductionDb() : 0.0f);
    }

    meterPitch.store (pitch.detectedMidi());
    meterTarget.store (pitch.targetMidi());
    meterConfidence.store (pitch.confidence());
}

// When the analyzer is shown, the mono input is stored in eqInput (one channel of maximumBlock
// samples) before the EQ runs, and each input sample is pushed paired with the EQ's output at the
// same index.
void ZelVoxProcessor::processEQ (juce::AudioBuffer<float>& chunk)
{
    const int channels = chunk.getNumChannels();
    const int samples = chunk.getNumSamples();

    if (! eqAnalyzerVisible.load())
    {
        // Clearing the flag makes the analyzer reset the next time the page is shown.
        analyzerFeeding = false;
        eq.process (chunk.getArrayOfWritePointers(), channels, samples);
        return;
    }

    // A frame begun before the page was hidden would join old and new audio.
    if (! analyzerFeeding)
    {
        analyzer.reset();
        analyzerFeeding = true;
    }

    float* input = eqInput.getWritePointer (0);
    for (int i = 0; i < samples; ++i)
        input[i] = monoAt (chunk, i);

    eq.process (chunk.getArrayOfWritePointers(), channels, samples);

    for (int i = 0; i < samples; ++i)
        analyzer.push (input[i], monoAt (chunk, i));
}

namespace
{
    // The compressor and the de-esser: the processor fades them in and out against
    // an undelayed copy of their input, and skips them entirely while faded out.
    template <typename Unit, typename Ramp>
    void runBlendedStage (juce::AudioBuffer<float>& chunk, juce::AudioBuffer<float>& dry,
                          Unit& unit, Ramp& ramp, bool& wasRunning)
    {
        // A stage settled at 0 is skipped entirely, which leaves the chunk untouched.
        if (! ramp.isSmoothing() && ramp.getCurrentValue() == 0.0f)
        {
            wasRunning = false;
            return;
        }

        // The reset on resume keeps state left over from before the stage went idle out of the
        // first processed samples.
        if (! wasRunning)
            unit.reset();
        wasRunning = true;

        const int channels = chunk.getNumChannels();
        const int samples = chunk.getNumSamples();
        // moduleDry is shared by the compressor and the de-esser; each stage overwrites it before
        // use. The blend uses no delay line, and the latency total in prepareToPlay counts nothing
        // for these two units.
        for (int channel = 0; channel < channels; ++channel)
            dry.copyFrom (channel, 0, chunk, channel, 0, samples);

        unit.process (chunk.getArrayOfWritePointers(), channels, samples);
        blend (chunk, dry, ramp);
    }
}

void ZelVoxProcessor::processComp (juce::AudioBuffer<float>& chunk)
{
    runBlendedStage (chunk, moduleDry, comp, compBlend, compWasRunning);
}

void ZelVoxProcessor::processDeEss (juce::AudioBuffer<float>& chunk)
{
    runBlendedStage (chunk, moduleDry, deess, deessBlend, deessWasRunning);
}

namespace
{
    // Saturation and drive: run at twice the rate and blended against their input
    // delayed by the oversampler's latency. While idle the stage still delays by
    // that latency, so the chain's latency never depends on which stages run.
    template <typename Unit, typename Line, typename Ramp>
    void runOversampledStage (juce::AudioBuffer<float>& chunk, Line& line, juce::AudioBuffer<float>& dry,
                              juce::dsp::Oversampling<float>& oversampler, Unit& unit, Ramp& ramp, bool& wasRunning)
    {
        const int channels = chunk.getNumChannels();
        const int samples = chunk.getNumSamples();

        // The line always runs first, so dry holds the input delayed by the oversampler's latency
        // whether or not the stage is active.
        line.process (chunk, dry, channels, samples);

        // An idle stage outputs the delayed input, which keeps the same latency as an active one.
        if (! ramp.isSmoothing() && ramp.getCurrentValue() <= 0.0f)
        {
            for (int channel = 0; channel < channels; ++channel)
                chunk.copyFrom (channel, 0, dry, channel, 0, samples);
            wasRunning = false;
            return;
        }

        if (! wasRunning)
        {
            oversampler.reset();
            unit.reset();
        }

        juce::dsp::AudioBlock<float> block (chunk);
        auto upsampled = oversampler.processSamplesUp (block);
        // Only two channel pointers exist; for a mono chunk the second is null.
        float* upChannels[2] = { upsampled.getChannelPointer (0),
                                 channels > 1 ? upsampled.getChannelPointer (1) : nullptr };
        // With one 2x oversampling stage the unit sees twice the chunk's sample count, which
        // matches sat.prepare and drive.prepare at double rate and double block size.
        unit.process (upChannels, channels, static_cast<int> (upsampled.getNumSamples()));
        oversampler.processSamplesDown (block);

        // The downsampled result carries the oversampler's latency, as does dry, so the blend
        // mixes aligned signals.
        blend (chunk, dry, ramp);
        wasRunning = true;
    }
}

void ZelVoxProcessor::processSat (juce::AudioBuffer<float>& chunk)
{
    // Saturation and drive each have their own oversampler, delay line and dry buffer, so both can
    // run in one chunk without sharing state.
    runOversampledStage (chunk, satDelay, satDry, *oversampling, sat, satBlend, satWasRunning);
}

void ZelVoxProcessor::processDrive (juce::AudioBuffer<float>& chunk)
{
    runOversampledStage (chunk, driveDelay, driveDry, *driveOversampling, drive, driveBlend, driveWasRunning);
}
