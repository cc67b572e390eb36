/*
 * Owns the processor's lifecycle. The constructor declares the main stereo buses and an optional
 * sidechain, builds the parameter tree and caches each row's raw value pointer. prepareToPlay
 * clamps rate and block size, prepares every unit and both oversamplers, reports the summed
 * latency and sizes the delay lines and scratch buffers. It then restarts the smoothers at the
 * current values, sets prepared and calls updateDSP. reset clears unit, MIDI and meter state, and
 * releaseResources clears prepared so that processHostBlock returns early.
 */
#include "PluginProcessor/PluginProcessor.h"
#include "PluginEditor/PluginEditor.h"
#include "Presets/FactoryPresets.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr double fallbackRate = 48000.0;
    constexpr int smallestBlock = 32;

    // Gain of a level in dB; -100 dB and below is silence.
    float gainOf (float decibels) noexcept { return juce::Decibels::decibelsToGain (decibels, -100.0f); }

    std::unique_ptr<juce::dsp::Oversampling<float>> makeOversampler (size_t channels, int maximumBlock)
    {
        // One 2x stage with half-band equiripple FIR filters in maximum quality and integer
        // latency, so lround of the latency is exact.
        auto oversampler = std::make_unique<juce::dsp::Oversampling<float>> (
            channels, 1, juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, true, true);
        oversampler->initProcessing (static_cast<size_t> (maximumBlock));
        oversampler->reset();
        return oversampler;
    }
}

ZelVoxProcessor::ZelVoxProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)
                                .withInput ("Sidechain", juce::AudioChannelSet::stereo(), false)),
      parameters (*this, nullptr, "ZelVoxState", createLayout())
{
    // The pointer difference is the spec's row, so raw[i] always matches parameterSpecs[i].
    for (const auto& spec : zel::parameterSpecs)
        raw[static_cast<size_t> (&spec - zel::parameterSpecs)] = parameters.getRawParameterValue (spec.id);

    // Built here, on the message thread, so no later caller pays for it.
    zel::factoryPresets();
}

ZelVoxProcessor::~ZelVoxProcessor() = default;

const juce::String ZelVoxProcessor::getName() const { return "ZelVox+"; }

void ZelVoxProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    haveAppliedValues = false;

    // A NaN, zero or sub-8000 rate falls back to 48000.
    currentRate = (std::isfinite (sampleRate) && sampleRate >= 8000.0) ? sampleRate : fallbackRate;
    // A host block size below 32, such as 16, is raised to 32.
    maximumBlock = std::max (smallestBlock, maximumExpectedSamplesPerBlock);

    gate.prepare (currentRate, maximumBlock);
    pitch.prepare (currentRate, maximumBlock);
    comp.prepare (currentRate, maximumBlock);
    deess.prepare (currentRate, maximumBlock);
    eq.prepare (currentRate, maximumBlock);
    verb.prepare (currentRate, maximumBlock);
    delay.prepare (currentRate, maximumBlock);
    analyzer.reset();

    // Saturation and drive run at twice the rate; each oversampler's latency is
    // matched by a whole-sample line on every signal that bypasses it.
    const size_t oversamplerChannels = getTotalNumOutputChannels() >= 2 ? 2 : 1;

    oversampling = makeOversampler (oversamplerChannels, maximumBlock);
    satLatency = static_cast<int> (std::lround (oversampling->getLatencyInSamples()));
    sat.prepare (currentRate * 2.0, maximumBlock * 2);

    driveOversampling = makeOversampler (oversamplerChannels, maximumBlock);
    driveLatency = static_cast<int> (std::lround (driveOversampling->getLatencyInSamples()));
    drive.prepare (currentRate * 2.0, maximumBlock * 2);

    // Only pitch, gate and the two oversamplers count toward latency; the other units are treated
    // as adding none.
    const int latency = pitch.latencySamples() + gate.latencySamples() + satLatency + driveLatency;
    setLatencySamples (latency);

    dryDelay.prepare (latency);
    hostBypassDelay.prepare (latency);
    satDelay.prepare (satLatency);
    driveDelay.prepare (driveLatency);

    // A buffer is resized only when its shape differs, so a repeat call with the same block size
    // does not reallocate.
    for (auto* buffer : { &dryBuffer, &satDry, &moduleDry, &hostDryBuffer, &driveDry })
        if (buffer->getNumChannels() != 2 || buffer->getNumSamples() != maximumBlock)
            buffer->setSize (2, maximumBlock);
    if (eqInput.getNumChannels() != 1 || eqInput.getNumSamples() != maximumBlock)
        eqInput.setSize (1, maximumBlock);

    // Each ramp lasts 10 ms; at 48000 Hz that is 480 steps.
    const int rampSteps = static_cast<int> (std::floor (currentRate * 0.01));
    auto restart = [rampSteps] (Smoother& smoother, float value)
    {
        smoother.reset (rampSteps);
        smoother.setCurrentAndTargetValue (value);
    };
    auto value = [this] (zel::ParameterIndex index) { return raw[index]->load(); };
    auto switchValue = [&value] (zel::ParameterIndex index) { return value (index) > 0.5f ? 1.0f : 0.0f; };

    restart (inputGain, gainOf (value (zel::InputGain)));
    restart (outputGain, gainOf (value (zel::OutputGain)));
    restart (globalMix, value (zel::GlobalMix) * 0.01f);
    restart (satBlend, switchValue (zel::SatEnabled));
    restart (compBlend, switchValue (zel::CompEnabled));
    restart (deessBlend, switchValue (zel::DeEssEnabled));
    restart (driveBlend, switchValue (zel::DriveEnabled));
    // The resume blend starts at 1, so playback begins without a crossfade from the host copy.
    restart (hostResumeBlend, 1.0f);
    hostResumeWarmup = 0;

    midiTarget = -1.0f;
    heldNotes.fill (false);
    satWasRunning = compWasRunning = deessWasRunning = driveWasRunning = false;
    effectsWereBypassed = false;

    // prepared is set before updateDSP, so the first copy of parameter values is made with
    // everything ready.
    prepared = true;
    updateDSP();
}

void ZelVoxProcessor::releaseResources()
{
    prepared = false;
}

void ZelVoxProcessor::reset()
{
    // Clearing this forces the next updateDSP to copy every value even if nothing was marked
    // dirty.
    haveAppliedValues = false;

    gate.reset();
    pitch.reset();
    comp.reset();
    deess.reset();
    sat.reset();
    eq.reset();
    verb.reset();
    delay.reset();
    drive.reset();
    if (oversampling != nullptr)
        oversampling->reset();
    if (driveOversampling != nullptr)
        driveOversampling->reset();

    dryDelay.reset();
    satDelay.reset();
    hostBypassDelay.reset();
    driveDelay.reset();
    analyzer.reset();
    heldNotes.fill (false);
    hostResumeWarmup = 0;
    midiTarget = -1.0f;
    satWasRunning = compWasRunning = deessWasRunning = driveWasRunning = false;
    effectsWereBypassed = false;
    hostResumeBlend.setCurrentAndTargetValue (1.0f);

    meterInput.exchange (0.0f);
    meterOutput.exchange (0.0f);
    meterComp.exchange (0.0f);
    meterDeEss.exchange (0.0f);
    meterConfidence.exchange (0.0f);
    // The pitch meters reset to -1, the same value midiTarget uses for no target.
    meterPitch.exchange (-1.0f);
    meterTarget.exchange (-1.0f);

    if (prepared)
        updateDSP();
}

double ZelVoxProcessor::getTailLengthSeconds() const
{
    auto value = [this] (zel::ParameterIndex index) { return raw[index]->load(); };

    // The tail is the latency plus reverb decay x 1.5 plus predelay, plus delay echoes until
    // feedback falls below 0.001. For example, 50% feedback gives ceil(9.97) + 1 = 11 repeats,
    // which is 2.75 s at 250 ms. Synced delay assumes 12 s per echo, and 0.1 s is added at the
    // end.
    double tail = currentRate > 0.0 ? getLatencySamples() / currentRate : 0.0;

    if (value (zel::VerbEnabled) > 0.5f)
        tail += value (zel::VerbDecay) * 1.5 + value (zel::VerbPredelay) * 0.001;

    if (value (zel::DelayEnabled) > 0.5f)
    {
        // Capping feedback at 0.95 keeps the repeat count finite; zero feedback counts a single
        // echo.
        const double feedback = juce::jlimit (0.0, 0.95, static_cast<double> (value (zel::DelayFeedback) * 0.01f));
        const double repeats = feedback > 0.0 ? std::ceil (std::log (0.001) / std::log (feedback)) + 1.0 : 1.0;
        const double echo = value (zel::DelaySync) > 0.5f ? 12.0 : value (zel::DelayTime) * 0.001;
        tail += echo * repeats;
    }

    return tail + 0.1;
}

bool ZelVoxProcessor::acceptsMidi() const { return true; }
bool ZelVoxProcessor::producesMidi() const { return false; }
bool ZelVoxProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* ZelVoxProcessor::createEditor() { return new ZelVoxEditor (*this); }
bool ZelVoxProcessor::hasEditor() const { return true; }

void ZelVoxProcessor::changeProgramName (int, const juce::String&) {}

// The main output must be mono or stereo, the main input must match it, and a sidechain must be
// disabled, mono or stereo.
bool ZelVoxProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();
    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;
    if (layouts.getMainInputChannelSet() != output)
        return false;

    if (layouts.inputBuses.size() > 1)
    {
        const auto sidechain = layouts.getChannelSet (true, 1);
        if (! (sidechain.isDisabled() || sidechain == juce::AudioChannelSet::mono()
               || sidechain == juce::AudioChannelSet::stereo()))
            return false;
    }
    return true;
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new ZelVoxProcessor();
}
