#include "PluginProcessor/PluginProcessor.h"

#include <algorithm>

// The host block: channel handling, the sidechain, MIDI pitch targets and the
// cutting of the block into chunks of at most maximumBlock samples, each also
// ending where a MIDI event that matters takes effect.

void ZelVoxProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    processHostBlock (buffer, midi, false);
}

void ZelVoxProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    processHostBlock (buffer, midi, true);
}

namespace
{
    // Note-on, note-off, and the all-sound-off / all-notes-off controllers, on any
    // channel; everything else is ignored and cuts nothing.
    bool isUsedEvent (const juce::MidiMessageMetadata& event) noexcept
    {
        if (event.numBytes != 3)
            return false;

        const auto* bytes = event.data;
        if (bytes[1] >= 128 || bytes[2] >= 128)
            return false;

        const int status = bytes[0] & 0xF0;
        return status == 0x80 || status == 0x90
            || (status == 0xB0 && (bytes[1] == 120 || bytes[1] == 123));
    }
}

void ZelVoxProcessor::applyMidiEvent (const juce::MidiMessageMetadata& event)
{
    const int status = event.data[0] & 0xF0;
    const int number = event.data[1];
    const int velocity = event.data[2];

    if (status == 0xB0)
    {
        heldNotes.fill (false);
        midiTarget = -1.0f;
    }
    else if (status == 0x90 && velocity > 0)
    {
        heldNotes[static_cast<size_t> (number)] = true;
        midiTarget = static_cast<float> (number);
    }
    else
    {
        heldNotes[static_cast<size_t> (number)] = false;
        midiTarget = -1.0f;
        for (int note = 127; note >= 0; --note)
            if (heldNotes[static_cast<size_t> (note)])
            {
                midiTarget = static_cast<float> (note);
                break;
            }
    }

    pitchParameters.midiTargetMidi = appliedValues[zel::TuneMidi] > 0.5f ? midiTarget : -1.0f;
    pitch.setParameters (pitchParameters);
}

void ZelVoxProcessor::processHostBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, bool bypass)
{
    juce::ScopedNoDenormals noDenormals;

    const int bufferChannels = buffer.getNumChannels();
    const int totalSamples = buffer.getNumSamples();
    const int n = std::min ({ 2, getMainBusNumInputChannels(), bufferChannels });

    for (int channel = n; channel < std::min (getTotalNumOutputChannels(), bufferChannels); ++channel)
        buffer.clear (channel, 0, totalSamples);

    if (n <= 0 || ! prepared)
    {
        midi.clear();
        return;
    }

    hostBypassed = bypass;
    updateDSP();

    // The sidechain's channel positions come from the bus layout; a host may still
    // hand over fewer channels than the layout promises, so a channel that is not in
    // the buffer counts as absent.
    sidechainChannels = 0;
    int sidechainStart = -1;
    if (auto* sidechainBus = getBus (true, 1))
    {
        sidechainChannels = std::min (2, sidechainBus->getNumberOfChannels());
        sidechainStart = getChannelIndexInProcessBlockBuffer (true, 1, 0);
    }
    if (sidechainStart < n || sidechainStart >= bufferChannels)
        sidechainChannels = 0;
    else
        sidechainChannels = std::min (sidechainChannels, bufferChannels - sidechainStart);

    int processed = 0;
    auto processUpTo = [&] (int end)
    {
        while (processed < end)
        {
            const int length = std::min (end - processed, maximumBlock);
            float* channels[2] = { buffer.getWritePointer (0, processed),
                                   n == 2 ? buffer.getWritePointer (1, processed) : nullptr };
            juce::AudioBuffer<float> chunk (channels, n, length);

            sidechainPointers[0] = sidechainChannels > 0 ? buffer.getReadPointer (sidechainStart, processed) : nullptr;
            sidechainPointers[1] = sidechainChannels >= 2 ? buffer.getReadPointer (sidechainStart + 1, processed) : nullptr;

            processChunk (chunk, bypass);
            processed += length;
        }
    };

    for (const auto event : midi)
    {
        if (! isUsedEvent (event))
            continue;

        processUpTo (juce::jlimit (processed, totalSamples, event.samplePosition));
        applyMidiEvent (event);
    }

    processUpTo (totalSamples);
    midi.clear();
}
