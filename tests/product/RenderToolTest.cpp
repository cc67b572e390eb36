// The command-line renderer (tools/render) run as a separate process on generated
// WAV files: the file it writes has the input's length, channels and rate, the
// latency it prints is the one measured in its output, MIDI notes reach the
// processor, and a bad parameter or note stops it with a message and no file.

#include "ScratchFolder.h"
#include "kit/TestKit.h"

#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <regex>
#include <string>
#include <vector>

using namespace zeltest;

namespace
{
struct Audio
{
    std::vector<Signal> channels;
    double rate = 0.0;
};

void writeWav (const juce::File& file, const Audio& audio)
{
    juce::AudioBuffer<float> buffer (static_cast<int> (audio.channels.size()),
                                     static_cast<int> (audio.channels[0].size()));
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        buffer.copyFrom (c, 0, audio.channels[static_cast<size_t> (c)].data(), buffer.getNumSamples());

    juce::WavAudioFormat wav;
    file.deleteFile(); // a FileOutputStream appends to what is there
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    ASSERT_TRUE (stream->openedOk());
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (
        stream.get(), audio.rate, static_cast<unsigned int> (buffer.getNumChannels()), 32, {}, 0));
    ASSERT_NE (writer, nullptr);
    stream.release();
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples()));
}

Audio readWav (const juce::File& file)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    Audio audio;
    if (reader == nullptr)
        return audio;
    juce::AudioBuffer<float> buffer (static_cast<int> (reader->numChannels), static_cast<int> (reader->lengthInSamples));
    reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        audio.channels.emplace_back (buffer.getReadPointer (c), buffer.getReadPointer (c) + buffer.getNumSamples());
    audio.rate = reader->sampleRate;
    return audio;
}

struct Run
{
    int exitCode = -1;
    std::string output; // stdout and stderr together
};

Run runTool (const std::vector<std::string>& arguments)
{
    juce::StringArray command { ZEL_RENDER_TOOL };
    for (const auto& a : arguments)
        command.add (a);
    juce::ChildProcess process;
    Run run;
    if (! process.start (command))
        return run;
    run.output = process.readAllProcessOutput().toStdString();
    process.waitForProcessToFinish (60000);
    run.exitCode = static_cast<int> (process.getExitCode());
    return run;
}

Signal delayedBy (const Signal& s, size_t samples)
{
    Signal out (s.size(), 0.0f);
    for (size_t i = samples; i < s.size(); ++i)
        out[i] = s[i - samples];
    return out;
}

long printedLatency (const std::string& output)
{
    std::smatch match;
    static const std::regex pattern ("latency: ([0-9]+) samples");
    return std::regex_search (output, match, pattern) ? std::stol (match[1]) : -1;
}
} // namespace

// Each test gets a folder of its own: renderer tests run side by side under ctest -j.
class RenderTool : public ::testing::Test
{
protected:
    std::string path (const char* name) const { return scratch.file (name).getFullPathName().toStdString(); }

    ScratchFolder scratch;
};

// A plain render keeps the length and delays white noise by exactly the printed
// latency; a compensated one (latency fed out, then dropped) lines up with the
// input. Mono and stereo, two rates, host blocks of 1 to 4096 samples.
TEST_F (RenderTool, LengthAndLatencyMatchTheProcessor)
{
    struct Case
    {
        double rate;
        int channels;
        int block;
        bool compensate;
        long latency; // the processor's reported latency at defaults
    };
    const Case cases[] = {
        { 48000.0, 2, 512, false, 3106 },
        { 44100.0, 1, 37, false, 3028 },
        { 48000.0, 1, 4096, true, 3106 },
        { 44100.0, 2, 1, true, 3028 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, " << c.channels << " ch, block " << c.block
                                         << (c.compensate ? ", compensated" : ""));
        Audio input;
        input.rate = c.rate;
        for (int ch = 0; ch < c.channels; ++ch)
            input.channels.push_back (whiteNoise (12000, 0.3, static_cast<std::uint32_t> (7 + ch)));
        writeWav (juce::File (path ("in.wav")), input);

        std::vector<std::string> arguments { path ("in.wav"), path ("out.wav"), "--block", std::to_string (c.block) };
        if (c.compensate)
            arguments.push_back ("--compensate");
        const auto run = runTool (arguments);
        ASSERT_EQ (run.exitCode, 0) << run.output;
        EXPECT_EQ (printedLatency (run.output), c.latency) << run.output;

        const auto output = readWav (juce::File (path ("out.wav")));
        ASSERT_EQ (output.channels.size(), input.channels.size());
        EXPECT_EQ (output.rate, c.rate);
        const long expectedLag = c.compensate ? 0 : c.latency;
        for (size_t ch = 0; ch < output.channels.size(); ++ch)
        {
            ASSERT_EQ (output.channels[ch].size(), input.channels[ch].size());
            EXPECT_EQ (bestLag (input.channels[ch], output.channels[ch], 4000), expectedLag);
            // Everything is off at defaults, so the chain is a pure delay.
            const auto expected = delayedBy (input.channels[ch], static_cast<size_t> (expectedLag));
            double worst = 0.0;
            for (size_t i = 0; i < expected.size(); ++i)
                worst = std::max (worst, static_cast<double> (std::abs (expected[i] - output.channels[ch][i])));
            EXPECT_LT (worst, 1.0e-4);
        }
    }
}

// A note-on given on the command line reaches the processor at its position: with
// MIDI targets on, a 220 Hz voice stays at 220 Hz before the note and is pulled to
// the held note (C4, 261.6 Hz) after it.
TEST_F (RenderTool, NotesBecomePitchTargets)
{
    Audio input;
    input.rate = 48000.0;
    input.channels.push_back (harmonicTone (220.0, 48000.0, 36000, 6, 0.4));
    writeWav (juce::File (path ("voice.wav")), input);

    const auto run = runTool ({ path ("voice.wav"), path ("tuned.wav"), "tune.enabled=1", "tune.midi=1",
                                "tune.speed=0", "--note", "20000:60:on" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    const auto output = readWav (juce::File (path ("tuned.wav")));
    ASSERT_EQ (output.channels.size(), 1u);
    const auto& tuned = output.channels[0];

    EXPECT_LT (std::abs (centsBetween (220.0, estimatePitchHz (tuned, 48000.0, 14000, 4096))), 10.0) << "before";
    EXPECT_LT (std::abs (centsBetween (midiToHz (60), estimatePitchHz (tuned, 48000.0, 28000, 4096))), 10.0) << "after";
}

// Bad parameters and notes stop the tool before it writes anything.
TEST_F (RenderTool, RefusesBadArguments)
{
    Audio input;
    input.rate = 48000.0;
    input.channels.push_back (whiteNoise (2000, 0.3, 3));
    writeWav (juce::File (path ("in.wav")), input);

    struct Case
    {
        std::vector<std::string> extra;
        const char* message;
    };
    const Case cases[] = {
        { { "comp.enable=1" }, "Unknown parameter \"comp.enable\"" },
        { { "mix=150" }, "The value 150 of \"mix\" is outside its range 0 to 100 %." },
        { { "inputGain=-30" }, "outside its range -24 to 24 dB" },
        { { "comp.enabled=0.5" }, "must be a whole number" },
        { { "drive.style=Fuzz" }, "is not a number" },
        { { "mix=" }, "is not a number" },
        { { "--note", "10:128:on" }, "note number outside 0 to 127" },
        { { "--note", "5000:60:on" }, "past the end of the render" },
        { { "--block", "0" }, "The block size \"0\"" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.message);
        std::vector<std::string> arguments { path ("in.wav"), path ("bad.wav") };
        arguments.insert (arguments.end(), c.extra.begin(), c.extra.end());
        const auto run = runTool (arguments);
        EXPECT_EQ (run.exitCode, 2);
        EXPECT_NE (run.output.find (c.message), std::string::npos) << run.output;
        EXPECT_FALSE (juce::File (path ("bad.wav")).exists());
    }

    // A choice may be given by its label.
    const auto run = runTool ({ path ("in.wav"), path ("good.wav"), "drive.style=Tube", "drive.enabled=on" });
    EXPECT_EQ (run.exitCode, 0) << run.output;
}
