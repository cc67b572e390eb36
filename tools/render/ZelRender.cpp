// ZelRender: a WAV file through the whole processor, driven headless the way a
// host drives it (bus layout, parameters, prepareToPlay, processBlock with MIDI in
// fixed-size blocks). A tool for measuring the chain from outside in tests and
// benchmarks; see RenderOptions.h for the command line.

#include "RenderOptions.h"

#include "PluginProcessor/PluginProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <iostream>
#include <limits>
#include <memory>

namespace
{
// Exit statuses: 0 after a render, help or parameter list; 1 for input, processor or output file
// problems; 2 for a bad command line, which also covers an unknown parameter id or a note past the
// end of the render.
constexpr int renderedOk = 0, fileFailure = 1, badArguments = 2;

// A play head that reports only a tempo and a playing state. It is installed only when a tempo is
// given and lives on main's stack, so it is detached before every return that follows its
// installation.
struct FixedTempo : juce::AudioPlayHead
{
    double bpm = 120.0;

    // Each call builds a fresh PositionInfo, so no time, bar or time-signature fields are set.
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm);
        info.setIsPlaying (true);
        return info;
    }
};

// Writes the prefixed message to stderr and hands the status back, so callers can write `return
// fail (...)`.
int fail (int status, const std::string& message)
{
    std::cerr << "ZelRender: " << message << "\n";
    return status;
}

// Relative paths are resolved against the current working directory.
juce::File fileAt (const std::string& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (path));
}

// The main input and output use the same set, mono for one channel and stereo otherwise, and the
// second input bus is disabled. Returns false when the processor rejects the layout.
bool setLayout (ZelVoxProcessor& processor, int channels)
{
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.inputBuses.add (juce::AudioChannelSet::disabled());
    layout.outputBuses.add (set);
    return processor.setBusesLayout (layout);
}

// Feeds `input` (already padded to the length to render) in host blocks and
// returns the output of the same length.
juce::AudioBuffer<float> render (ZelVoxProcessor& processor, const juce::AudioBuffer<float>& input, int block,
                                 const std::vector<zelrender::Note>& notes)
{
    const int channels = input.getNumChannels();
    const int total = input.getNumSamples();
    juce::AudioBuffer<float> output (channels, total);
    juce::AudioBuffer<float> buffer (channels, block);
    juce::MidiBuffer midi;

    // The last block may be shorter: with total 1000 and block 512 the blocks are 512 and 488
    // samples.
    for (int start = 0; start < total; start += block)
    {
        const int length = std::min (block, total - start);
        // avoidReallocating keeps the storage when the last block shrinks, and the old contents
        // are not kept because they are overwritten next.
        buffer.setSize (channels, length, false, false, true);
        for (int c = 0; c < channels; ++c)
            buffer.copyFrom (c, 0, input, c, start, length);

        // Note positions are absolute samples of the input; each note is placed in the block
        // containing it at an offset inside that block. A note at 600 with block 512 lands in the
        // second block at offset 88.
        midi.clear();
        for (const auto& note : notes)
            if (note.position >= start && note.position < start + length)
            {
                const auto message = note.on
                    ? juce::MidiMessage::noteOn (1, note.note, static_cast<juce::uint8> (note.velocity))
                    : juce::MidiMessage::noteOff (1, note.note);
                midi.addEvent (message, static_cast<int> (note.position - start));
            }

        // Processing happens in place, so the block's output is read back from the same buffer.
        processor.processBlock (buffer, midi);

        for (int c = 0; c < channels; ++c)
            output.copyFrom (c, start, buffer, c, 0, length);
    }
    return output;
}

bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double rate, int bits)
{
    // The old file is removed first, because a FileOutputStream on an existing file writes from
    // its end.
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    if (! stream->openedOk())
        return false;

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (
        stream.get(), rate, static_cast<unsigned int> (audio.getNumChannels()), bits, {}, 0));
    if (writer == nullptr)
        return false;
    // Ownership passes only once the writer exists; if creation failed, the unique_ptr still frees
    // the stream.
    stream.release(); // the writer owns it now

    const bool written = writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    // Destroying the writer finalises the WAV header, so this must happen before the file is
    // considered written.
    writer.reset(); // completes the header
    return written;
}
} // namespace

int main (int argc, char* argv[])
{
    const std::vector<std::string> arguments (argv + 1, argv + argc);
    zelrender::Options options;
    std::string error;

    if (! zelrender::parse (arguments, options, error))
        return fail (badArguments, error);
    if (options.help)
    {
        std::cout << zelrender::usage();
        return renderedOk;
    }
    if (options.listParameters)
    {
        std::cout << zelrender::parameterList();
        return renderedOk;
    }

    // The JUCE runtime starts only after the help and list paths have exited.
    const juce::ScopedJuceInitialiser_GUI juceRuntime;

    // Read the input.
    const auto inputFile = fileAt (options.inputPath);
    if (! inputFile.existsAsFile())
        return fail (fileFailure, "The input file \"" + options.inputPath + "\" does not exist.");

    juce::WavAudioFormat wav;
    // The reader takes ownership of the stream and deletes it if opening fails.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (inputFile.createInputStream().release(), true));
    if (reader == nullptr)
        return fail (fileFailure, "The input file \"" + options.inputPath + "\" is not a readable WAV file.");

    const int channels = static_cast<int> (reader->numChannels);
    const double rate = reader->sampleRate;
    if (channels < 1 || channels > 2)
        return fail (fileFailure, "The input has " + std::to_string (channels) + " channels; only mono and stereo are rendered.");
    // The negated form also rejects a NaN rate.
    if (! (rate >= 8000.0 && rate <= 384000.0))
        return fail (fileFailure, "The input's sample rate of " + std::to_string (rate) + " Hz is outside 8000 to 384000 Hz.");
    // The limit leaves room in an int for the latency padding added to the length later.
    if (reader->lengthInSamples > std::numeric_limits<int>::max() / 2)
        return fail (fileFailure, "The input is too long to render in one piece.");

    const int inputLength = static_cast<int> (reader->lengthInSamples);

    // Set the processor up as a host would.
    auto processor = std::make_unique<ZelVoxProcessor>();
    if (! setLayout (*processor, channels))
        return fail (fileFailure, "The processor refused a " + std::to_string (channels) + "-channel layout.");

    for (const auto& assignment : options.parameters)
    {
        auto* parameter = processor->parameters.getParameter (assignment.id);
        if (parameter == nullptr)
            return fail (badArguments, "Unknown parameter \"" + assignment.id + "\".");
        // The value is in the parameter's own units, and the parameter's range converts it to the
        // normalised 0 to 1 value.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (assignment.value));
    }

    FixedTempo playHead;
    if (options.tempoBpm.has_value())
    {
        playHead.bpm = *options.tempoBpm;
        processor->setPlayHead (&playHead);
    }

    processor->setNonRealtime (true);
    processor->setRateAndBufferSizeDetails (rate, options.block);
    // Latency is read after prepareToPlay, because that call is where the processor sets it for
    // this rate and block size.
    processor->prepareToPlay (rate, options.block);

    const int latency = processor->getLatencySamples();
    // With compensation the input is padded with latency samples of silence so the delayed tail is
    // not lost. For example, 48000 input samples with latency 256 give 48256 rendered samples.
    const int total = inputLength + (options.compensate ? latency : 0);

    for (const auto& note : options.notes)
        if (note.position >= total)
        {
            // The play head is detached here because it is destroyed before the processor when
            // main returns.
            processor->setPlayHead (nullptr);
            return fail (badArguments, "The note at sample " + std::to_string (note.position)
                                       + " is past the end of the render (" + std::to_string (total) + " samples).");
        }

    std::cout << "latency: " << latency << " samples (" << juce::String (1000.0 * latency / rate, 3) << " ms at "
              << rate << " Hz)\n";

    juce::AudioBuffer<float> input (channels, total);
    input.clear();
    // Only the reader's left channel is read for mono input. The padding after inputLength stays
    // zero from the clear.
    reader->read (&input, 0, inputLength, 0, true, channels > 1);
    reader.reset();

    const auto rendered = render (*processor, input, options.block, options.notes);
    processor->releaseResources();
    processor->setPlayHead (nullptr);

    // With compensation the first `latency` samples are the chain filling up.
    juce::AudioBuffer<float> output (channels, inputLength);
    // Skipping the first latency samples makes the output line up with the input while keeping the
    // input's length.
    const int offset = options.compensate ? latency : 0;
    for (int c = 0; c < channels; ++c)
        output.copyFrom (c, 0, rendered, c, offset, inputLength);

    const auto outputFile = fileAt (options.outputPath);
    // Failure here also covers a bit depth the WAV writer does not accept.
    if (! writeWav (outputFile, output, rate, options.bits))
        return fail (fileFailure, "The output file \"" + options.outputPath + "\" could not be written.");

    std::cout << "rendered: " << inputLength << " samples, " << channels << " channel" << (channels > 1 ? "s" : "")
              << ", block " << options.block << (options.compensate ? ", latency compensated" : "") << "\n";
    return renderedOk;
}
