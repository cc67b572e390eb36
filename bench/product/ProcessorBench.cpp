#include <benchmark/benchmark.h>

#include "PluginProcessor/PluginProcessor.h"

#include <cmath>
#include <memory>

// The whole processor at 48 kHz, stereo, host blocks of 512 samples, on a sung
// tone with some breath noise. The "rtf" counter is the real-time factor: seconds
// of audio processed per second of CPU.
//
// processorEverythingAutomated moves every unit's main settings before every
// block, as a host playing automation does (outside the timed part, as host work),
// so that no unit ever runs a settled block.
namespace
{
struct Automation
{
    const char* id;
    float low, high;  // in the parameter's own units
};

// Each swept between `low` and `high` over a few seconds, every unit's own phase.
constexpr Automation automated[] = {
    { "gate.threshold", -60.0f, -40.0f }, { "tune.amount", 60.0f, 100.0f },  { "eq.b2.gain", -6.0f, 6.0f },
    { "eq.b5.freq", 2000.0f, 4000.0f },   { "deess.threshold", -30.0f, -20.0f }, { "deess.frequency", 5000.0f, 8000.0f },
    { "comp.threshold", -30.0f, -15.0f }, { "comp.makeup", 0.0f, 6.0f },     { "sat.drive", 3.0f, 9.0f },
    { "drive.amount", 10.0f, 40.0f },     { "drive.tone", 30.0f, 70.0f },    { "delay.feedback", 20.0f, 50.0f },
    { "delay.mix", 10.0f, 30.0f },        { "verb.mix", 10.0f, 30.0f },      { "verb.decay", 1.0f, 3.0f },
};

void runProcessor (benchmark::State& state, bool everythingOn, bool automate = false)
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
    double automationPhase = 0.0;

    for (auto _ : state)
    {
        state.PauseTiming();
        if (automate)
        {
            automationPhase += 2.0 * juce::MathConstants<double>::pi * 0.3 * block / rate;
            int n = 0;
            for (const auto& a : automated)
            {
                const double sweep = 0.5 + 0.5 * std::sin (automationPhase + 0.7 * n++);
                auto* parameter = processor->parameters.getParameter (a.id);
                jassert (parameter != nullptr);
                parameter->setValueNotifyingHost (
                    parameter->convertTo0to1 (static_cast<float> (a.low + (a.high - a.low) * sweep)));
            }
        }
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
static void processorEverythingAutomated (benchmark::State& state) { runProcessor (state, true, true); }

BENCHMARK (processorDefaults)->Unit (benchmark::kMicrosecond)->MinTime (1.0);
BENCHMARK (processorEverythingOn)->Unit (benchmark::kMicrosecond)->MinTime (1.0);
BENCHMARK (processorEverythingAutomated)->Unit (benchmark::kMicrosecond)->MinTime (1.0);
