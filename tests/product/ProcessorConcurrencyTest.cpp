#include "ProcessorHarness.h"

#include <thread>

using namespace zeltest;

// The audio thread processes while the message thread moves parameters, flips the
// editor flags, reads the meters and takes analyser frames. Meant to run under
// ThreadSanitizer as well; in a normal build it checks the output stays sane.
TEST_F (ProcessorFixture, AudioAndMessageThreadsShareOnlyAtomics)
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
