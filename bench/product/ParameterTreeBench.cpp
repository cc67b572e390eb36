#include <benchmark/benchmark.h>

#include "PluginProcessor/PluginProcessor.h"

// Building the processor builds its whole parameter tree from the table.
static void constructProcessor (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    for (auto _ : state)
    {
        ZelVoxProcessor processor;
        benchmark::DoNotOptimize (&processor);
    }
}
BENCHMARK (constructProcessor)->Unit (benchmark::kMillisecond);

// What a host automation change costs on the calling thread.
static void setParameterThroughTree (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    ZelVoxProcessor processor;
    auto* parameter = processor.parameters.getParameter ("comp.threshold");
    float value = 0.0f;
    for (auto _ : state)
    {
        value = value > 0.9f ? 0.0f : value + 0.01f;
        parameter->setValueNotifyingHost (value);
    }
}
BENCHMARK (setParameterThroughTree);
