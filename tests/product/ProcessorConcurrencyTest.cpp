#include "ProcessorHarness.h"

#include <thread>

using namespace zeltest;

// Its own suite name so a ThreadSanitizer run can select exactly these tests.
using ProcessorConcurrency = ProcessorFixture;

// The audio thread processes while the message thread moves parameters, flips the
// editor flags, reads the meters and takes analyser frames. Meant to run under
// ThreadSanitizer as well; in a normal build it checks the output stays sane.
TEST_F (ProcessorConcurrency, AudioAndMessageThreadsShareOnlyAtomics)
{
    Host host (*processor);
    host.prepare (48000.0, 256);
    std::atomic<bool> running { true };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        const auto tone = harmonicTone (220.0, 48000.0, 256, 6, 0.4);
        for (int b = 0; b < 400; ++b)
        {
            for (int c = 0; c < 2; ++c)
                buffer.copyFrom (c, 0, tone.data(), 256);
            processor->processBlock (buffer, midi);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 256; ++i)
                    ASSERT_TRUE (std::isfinite (buffer.getSample (c, i)));
        }
        running = false;
    });

    zel::AnalyzerFIFO::Frame in {}, out {};
    const char* ids[] = { "comp.enabled", "sat.enabled", "eq.enabled", "drive.enabled", "tune.enabled", "chainOrder" };
    int step = 0;
    float sum = 0.0f;
    while (running.load())
    {
        const char* id = ids[step % 6];
        host.set (id, (step / 6) % 2 == 0 ? 1.0f : 0.0f);
        processor->editorVisible = step % 3 == 0;
        processor->eqAnalyzerVisible = step % 5 != 0;
        sum += processor->meterInput.load() + processor->meterPitch.load() + processor->meterGateInput.load()
             + (processor->gateOpen.load() ? 1.0f : 0.0f);
        processor->readEQFrame (in, out);
        ++step;
        std::this_thread::yield();
    }
    audio.join();
    EXPECT_TRUE (std::isfinite (sum));
}

// Every stage running, the audio thread cutting blocks at MIDI notes and going in
// and out of host bypass, while the message thread sweeps continuous parameters
// (gains, mix, thresholds, times), switches modes, reads the meters, the latency
// and the tail, and saves the state as a host does during playback.
TEST_F (ProcessorConcurrency, EveryStageMidiAndBypassWhileParametersSweep)
{
    Host host (*processor);
    for (const char* id : { "gate.enabled", "tune.enabled", "tune.midi", "eq.enabled", "comp.enabled",
                            "deess.enabled", "sat.enabled", "drive.enabled", "delay.enabled", "verb.enabled" })
        host.set (id, 1.0f);
    host.prepare (48000.0, 256);
    processor->eqAnalyzerVisible = true;
    std::atomic<bool> running { true };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        const auto tone = harmonicTone (196.0, 48000.0, 256, 6, 0.4);
        const int sizes[] = { 256, 37, 1, 200 };
        for (int b = 0; b < 300; ++b)
        {
            const int length = sizes[b % 4];
            buffer.setSize (2, length, false, false, true);
            for (int c = 0; c < 2; ++c)
                buffer.copyFrom (c, 0, tone.data(), length);
            midi.clear();
            if (b % 6 == 1)
                midi.addEvent (juce::MidiMessage::noteOn (1, 55 + b % 12, static_cast<juce::uint8> (100)), length / 2);
            if (b % 6 == 4)
                midi.addEvent (juce::MidiMessage::allNotesOff (1), 0);
            if ((b / 25) % 4 == 3)
                processor->processBlockBypassed (buffer, midi);
            else
                processor->processBlock (buffer, midi);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < length; ++i)
                    ASSERT_TRUE (std::isfinite (buffer.getSample (c, i)));
        }
        running = false;
    });

    struct Sweep
    {
        const char* id;
        float low, high;
    };
    const Sweep sweeps[] = {
        { "inputGain", -12.0f, 12.0f }, { "outputGain", -12.0f, 6.0f }, { "mix", 0.0f, 100.0f },
        { "comp.threshold", -40.0f, 0.0f }, { "eq.b3.gain", -12.0f, 12.0f }, { "sat.drive", 0.0f, 24.0f },
        { "delay.time", 50.0f, 900.0f }, { "verb.size", 10.0f, 90.0f }, { "tune.speed", 0.0f, 100.0f },
        { "gate.threshold", -60.0f, -20.0f }, { "chainOrder", 0.0f, 2.0f }, { "drive.style", 0.0f, 5.0f },
    };

    zel::AnalyzerFIFO::Frame in {}, out {};
    juce::MemoryBlock state;
    int step = 0;
    double sum = 0.0;
    while (running.load())
    {
        const auto& s = sweeps[static_cast<size_t> (step) % std::size (sweeps)];
        const float t = static_cast<float> ((step * 7) % 11) / 10.0f;
        auto* parameter = processor->parameters.getParameter (s.id);
        ASSERT_NE (parameter, nullptr) << s.id;
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (s.low + t * (s.high - s.low)));
        processor->editorVisible = step % 4 != 0;
        sum += processor->meterOutput.load() + processor->meterComp.load() + processor->meterDeEss.load()
             + processor->meterTarget.load() + processor->meterGateReduction.load()
             + processor->getTailLengthSeconds() + processor->getLatencySamples();
        processor->readEQFrame (in, out);
        if (step % 50 == 0)
            processor->getStateInformation (state);
        ++step;
        std::this_thread::yield();
    }
    audio.join();
    EXPECT_TRUE (std::isfinite (sum));
    EXPECT_GT (state.getSize(), 0u);
}
