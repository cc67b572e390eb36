#include <benchmark/benchmark.h>

#include "PluginProcessor/PluginProcessor.h"

#include <cmath>
#include <memory>

// The whole processor at 48 kHz, stereo, host blocks of 512 samples, on a sung
// tone with some breath noise. The "rtf" counter is the real-time factor: seconds
// of audio processed per second of CPU.
namespace
{
void runProcessor (benchmark::State& state, bool everythingOn)
{
    juce::ScopedJuceInitialiser_GUI juce;
    auto processor = std::make_unique<ZelVoxProcessor>();
    if (everythingOn)
        for (const char* id : { "gate.enabled", "tune.enabled", "eq.enabled", "comp.enabled", "deess.enabled",
                                "sat.enabled", "drive.enabled", "delay.enabled", "verb.enabled" })
        {
            auto* parameter = processor->parameters.getParameter (id);
            parameter->setValueNotifyingHost (1.0f);
        }

    constexpr double rate = 48000.0;
    constexpr int block = 512;
    processor->setRateAndBufferSizeDetails (rate, block);
    processor->prepareToPlay (rate, block);

    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    juce::Random random (1);
    double phase = 0.0;

    for (auto _ : state)
    {
        state.PauseTiming();
        for (int i = 0; i < block; ++i)
        {
            phase += 2.0 * juce::MathConstants<double>::pi * 220.0 / rate;
            const float x = static_cast<float> (0.3 * std::sin (phase) + 0.1 * std::sin (2.0 * phase))
                          + 0.02f * (random.nextFloat() - 0.5f);
            buffer.setSample (0, i, x);
            buffer.setSample (1, i, x * 0.8f);
        }
        state.ResumeTiming();

        processor->processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    state.counters["realTimeFactor"] = benchmark::Counter (static_cast<double> (state.iterations()) * block / rate,
                                                benchmark::Counter::kIsRate);
}
}

static void processorDefaults (benchmark::State& state) { runProcessor (state, false); }
static void processorEverythingOn (benchmark::State& state) { runProcessor (state, true); }

BENCHMARK (processorDefaults)->Unit (benchmark::kMicrosecond)->MinTime (1.0);
BENCHMARK (processorEverythingOn)->Unit (benchmark::kMicrosecond)->MinTime (1.0);
