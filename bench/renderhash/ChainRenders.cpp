// The whole chain through the processor, driven the way a host drives it:
// parameter changes through the tree (some in the middle of the render), host
// blocks of changing size, a play head with a tempo, MIDI notes, host bypass.

#include "RenderSet.h"

#include "Parameters/ParameterTable.h"
#include "PluginProcessor/PluginProcessor.h"
#include "Presets/FactoryPresets.h"

#include <cstring>
#include <memory>

namespace renderhash
{
namespace
{
// A parameter change made during a render: at is a fraction of the render length, and value is in
// the parameter's own units, which set converts to the 0..1 range.
struct Change
{
    double at;  // fraction of the render
    std::string id;
    float value;
};

struct ChainSetting
{
    std::string name;
    // A negative preset leaves the processor's startup program in place.
    int preset = -1;  // factory preset chosen before prepare
    std::vector<Change> changes;  // at 0: before prepare
    bool bypassMiddle = false;    // host bypass over the middle third
    bool midiNotes = false;
};

// A play head that reports 100 BPM and playing on every query, so tempo-synced parameters have a
// tempo.
struct FixedTempo : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (100.0);
        info.setIsPlaying (true);
        return info;
    }
};

std::vector<Change> everyModuleOn()
{
    std::vector<Change> on;
    for (const auto& spec : zel::parameterSpecs)
    {
        const std::string id = spec.id;
        // Keeps ids that end in ".enabled", have at least one character before it and do not start
        // with "midi."; "comp.enabled" passes, "midi.enabled" does not.
        if (id.rfind ("midi.", 0) != 0 && id.size() > 8 && id.compare (id.size() - 8, 8, ".enabled") == 0)
            on.push_back ({ 0.0, id, 1.0f });
    }
    return on;
}

// Each setting is rendered over every signal, channel count and rate; the factory presets are
// appended last, one setting per index.
std::vector<ChainSetting> chainSettings()
{
    std::vector<ChainSetting> settings;
    settings.push_back ({ "defaults", -1, {}, false, false });

    const auto on = everyModuleOn();
    settings.push_back ({ "allOn", -1, on, false, false });

    // Starts from every module on, then adds changes that all land at half the render.
    auto moving = on;
    for (const Change& c : std::vector<Change> {
             { 0.5, "inputGain", 6.0f }, { 0.5, "outputGain", -3.0f }, { 0.5, "mix", 70.0f },
             { 0.5, "tune.speed", 5.0f }, { 0.5, "tune.vibrato", 40.0f },
             { 0.5, "comp.threshold", -36.0f }, { 0.5, "comp.ratio", 10.0f }, { 0.5, "comp.mix", 60.0f },
             { 0.5, "deess.threshold", -45.0f }, { 0.5, "deess.frequency", 4000.0f },
             { 0.5, "sat.drive", 12.0f }, { 0.5, "sat.bands", 5.0f }, { 0.5, "sat.b2.style", 4.0f },
             { 0.5, "verb.size", 0.3f }, { 0.5, "verb.mix", 40.0f }, { 0.5, "delay.time", 90.0f },
             { 0.5, "delay.feedback", 70.0f }, { 0.5, "drive.amount", 24.0f }, { 0.5, "drive.style", 3.0f },
             { 0.5, "eq.b3.gain", 9.0f }, { 0.5, "eq.b5.type", 4.0f }, { 0.5, "gate.threshold", -60.0f },
             { 0.5, "chainOrder", 2.0f } })
        moving.push_back (c);
    settings.push_back ({ "allOnMoving", -1, moving, false, false });

    // Each listed module is turned off at a third of the render and back on at two thirds.
    auto toggles = on;
    for (const char* module : { "tune", "comp", "deess", "sat", "verb", "delay", "drive", "eq", "gate" })
    {
        toggles.push_back ({ 0.33, std::string (module) + ".enabled", 0.0f });
        toggles.push_back ({ 0.66, std::string (module) + ".enabled", 1.0f });
    }
    settings.push_back ({ "toggles", -1, toggles, false, false });

    auto order = on;
    order.push_back ({ 0.0, "chainOrder", 1.0f });
    order.push_back ({ 0.0, "delay.sync", 1.0f });
    settings.push_back ({ "orderSync", -1, order, false, false });

    // Uses the same parameters as allOn, with the host bypass applied over the middle third.
    settings.push_back ({ "bypass", -1, on, true, false });

    settings.push_back ({ "midi", -1, { { 0.0, "tune.enabled", 1.0f }, { 0.0, "tune.midi", 1.0f } }, false, true });

    for (int p = 0; p < static_cast<int> (zel::factoryPresets().size()); ++p)
        settings.push_back ({ "preset" + std::to_string (p), p, {}, false, false });
    return settings;
}

void set (ZelVoxProcessor& processor, const std::string& id, float value)
{
    // An unknown id throws, which stops the whole run in main's exception handler with exit status
    // 2 instead of rendering with defaults.
    if (auto* parameter = processor.parameters.getParameter (id))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    else
        throw std::runtime_error ("unknown parameter " + id);
}

// Appends fourteen values per block in a fixed order; reordering them changes every chain hash.
void traceMeters (ZelVoxProcessor& p, std::vector<float>& t)
{
    t.insert (t.end(), { p.meterInput.load(), p.meterOutput.load(), p.meterComp.load(), p.meterDeEss.load(),
                         p.meterPitch.load(), p.meterTarget.load(), p.meterConfidence.load(),
                         p.meterGateInput.load(), p.meterGateDetector.load(), p.meterGateReduction.load(),
                         p.meterGateNoise.load(), p.meterGateThreshold.load(), p.gateOpen.load() ? 1.0f : 0.0f,
                         static_cast<float> (p.getLatencySamples()) });
}

Render renderOne (const ChainSetting& setting, const std::string& name, const std::string& signal, int channels,
                  double rate)
{
    Render render;
    render.name = name;
    // At 48000 Hz, a 0.6 s render is 28800 samples.
    const int length = static_cast<int> (rate * renderSeconds);
    for (int c = 0; c < channels; ++c)
        render.audio.push_back (makeSignal (signal, rate, length, c));

    auto processor = std::make_unique<ZelVoxProcessor>();
    const auto set0 = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set0);
    // Only the main input bus is enabled, and a layout the processor refuses throws.
    layout.inputBuses.add (juce::AudioChannelSet::disabled());
    layout.outputBuses.add (set0);
    if (! processor->setBusesLayout (layout))
        throw std::runtime_error ("layout refused");

    FixedTempo playHead;
    // The play head, the preset and the changes at 0 are all applied before prepareToPlay, so
    // preparation already sees them.
    processor->setPlayHead (&playHead);
    if (setting.preset >= 0)
        processor->setCurrentProgram (setting.preset);
    for (const auto& change : setting.changes)
        if (change.at <= 0.0)
            set (*processor, change.id, change.value);

    // Non-realtime mode, the rate and the largest block are set before prepareToPlay, and every
    // host block below stays within largestBlock.
    processor->setNonRealtime (true);
    processor->setRateAndBufferSizeDetails (rate, largestBlock);
    processor->prepareToPlay (rate, largestBlock);

    juce::AudioBuffer<float> buffer (channels, largestBlock);
    juce::MidiBuffer midi;
    for (int position = 0, block = 0; position < length; ++block)
    {
        // Block sizes follow the blockSize cycle, and the last block is cut to whatever remains of
        // the render.
        const int n = std::min (blockSize (block), length - position);
        for (const auto& change : setting.changes)
            if (change.at > 0.0)
            {
                // Mid-render changes land at block starts: with 28800 samples, a change at 0.5
                // targets sample 14400 and is set before the block that contains that sample is
                // processed.
                const int at = static_cast<int> (change.at * length);
                if (at >= position && at < position + n)
                    set (*processor, change.id, change.value);
            }

        // avoidReallocating keeps the 512-sample allocation, so shrinking to a 1-sample block
        // allocates nothing.
        buffer.setSize (channels, n, false, false, true);
        for (int c = 0; c < channels; ++c)
            std::memcpy (buffer.getWritePointer (c), render.audio[static_cast<size_t> (c)].data() + position,
                         sizeof (float) * static_cast<size_t> (n));

        midi.clear();
        if (setting.midiNotes)
        {
            // Note 62 goes on at a fifth and off at two fifths, and note 57 goes on at half; each
            // event goes into the block that holds its sample, at its offset within that block.
            const int notes[][3] = { { length / 5, 62, 1 }, { 2 * length / 5, 62, 0 }, { length / 2, 57, 1 } };
            for (const auto& note : notes)
                if (note[0] >= position && note[0] < position + n)
                    midi.addEvent (note[2] ? juce::MidiMessage::noteOn (1, note[1], static_cast<juce::uint8> (100))
                                           : juce::MidiMessage::noteOff (1, note[1]),
                                   note[0] - position);
        }

        // Bypass is decided by each block's start: at 28800 samples, blocks starting from 9600 up
        // to just before 19200 go through processBlockBypassed.
        const bool bypassed = setting.bypassMiddle && position >= length / 3 && position < 2 * length / 3;
        if (bypassed)
            processor->processBlockBypassed (buffer, midi);
        else
            processor->processBlock (buffer, midi);

        // The processed output overwrites the input copy in place, so render.audio ends up holding
        // the chain's output.
        for (int c = 0; c < channels; ++c)
            std::memcpy (render.audio[static_cast<size_t> (c)].data() + position, buffer.getReadPointer (c),
                         sizeof (float) * static_cast<size_t> (n));
        traceMeters (*processor, render.trace);
        position += n;
    }
    processor->releaseResources();
    // Clears the play head before the local FixedTempo goes out of scope.
    processor->setPlayHead (nullptr);
    return render;
}
} // namespace

void renderChain (const Selection& selection, const Sink& sink)
{
    // One JUCE runtime covers all the chain renders.
    const juce::ScopedJuceInitialiser_GUI juceRuntime;
    for (const auto& setting : chainSettings())
        for (const auto& signal : signalNames())
            for (int channels : channelCounts)
                for (double rate : rates)
                {
                    // An example name is chain/allOn/tone/stereo/48000; renders that are not
                    // selected are never built.
                    const auto name = renderName ("chain", setting.name, signal, channels, rate);
                    if (selection.wants (name))
                        sink (renderOne (setting, name, signal, channels, rate));
                }
}

} // namespace renderhash
