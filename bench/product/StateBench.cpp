/*
 * Google Benchmark timings for the processor's state handling: saving, restoring, switching
 * factory programs and loading a saved preset file. It also times the state text check and
 * restoring two generated documents built close to the size limit. Each processor benchmark
 * creates its own JUCE GUI runtime and processor inside the function. blockAround wraps each
 * generated document in a binary block before it reaches setStateInformation, while
 * checkMegabyteText passes the bare text to the check.
 */
#include <benchmark/benchmark.h>

#include "PluginProcessor/PluginProcessor.h"
#include "State/StateText.h"

#include <string>

// What saving and loading the state costs on the message thread, and how long
// the worst documents that pass the text checks take to load.

namespace
{
// Generated documents keep growing while they are shorter than this less 200 bytes, which leaves
// room for the closing tag.
constexpr std::size_t limit = 1048576;

std::string blockAround (const std::string& text)
{
    // The block is four fixed bytes, then the text length as four bytes with the lowest byte
    // first, then the text and one zero byte; a 300-byte text gives length bytes 0x2C 0x01 0x00
    // 0x00.
    std::string block = "\x56\x43\x32\x21";
    for (int shift = 0; shift < 32; shift += 8)
        block.push_back (static_cast<char> ((text.size() >> shift) & 0xFFu));
    return block + text + '\0';
}

std::string fullState (ZelVoxProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    // Copies the saved bytes into a string, so one saved state can be kept and fed back many
    // times.
    return std::string (static_cast<const char*> (block.getData()), block.getSize());
}

// Root with as many distinct attribute names as fit (each becomes a pooled name).
std::string manyAttributes()
{
    std::string text = "<ZelVoxState";
    // Each name a0, a1, ... is distinct, and each attribute takes about ten characters, so the
    // root ends up with roughly a hundred thousand different attribute names.
    for (int i = 0; text.size() < limit - 200; ++i)
        text += " a" + std::to_string (i) + "=\"\"";
    return text + "/>";
}

// As many distinct child tags with a known id as fit.
std::string manyChildren()
{
    std::string text = "<ZelVoxState>";
    for (int i = 0; text.size() < limit - 200; ++i)
        text += "<t" + std::to_string (i) + " id=\"mix\" value=\"" + std::to_string (i % 100) + "\"/>";
    return text + "</ZelVoxState>";
}
} // namespace

static void getState (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    ZelVoxProcessor processor;
    // Both state benchmarks choose program 7, so getState and setState handle the same state.
    processor.setCurrentProgram (7);
    for (auto _ : state)
        benchmark::DoNotOptimize (fullState (processor));
}
BENCHMARK (getState)->Unit (benchmark::kMicrosecond);

static void setState (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    ZelVoxProcessor processor;
    processor.setCurrentProgram (7);
    const auto block = fullState (processor);
    for (auto _ : state)
        processor.setStateInformation (block.data(), static_cast<int> (block.size()));
}
BENCHMARK (setState)->Unit (benchmark::kMicrosecond);

static void chooseFactoryPreset (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    ZelVoxProcessor processor;
    int program = 0;
    for (auto _ : state)
        processor.setCurrentProgram (program++ % 12);
}
BENCHMARK (chooseFactoryPreset)->Unit (benchmark::kMicrosecond);

static void loadPresetFile (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    ZelVoxProcessor processor;
    processor.setCurrentProgram (7);
    const auto file = juce::File::createTempFile (".zelvox");
    processor.saveUserPreset (file);
    // The file is written once, outside the timed loop, so only loading is timed; the file is
    // removed after the run.
    for (auto _ : state)
        benchmark::DoNotOptimize (processor.loadUserPreset (file));
    file.deleteFile();
}
BENCHMARK (loadPresetFile)->Unit (benchmark::kMicrosecond);

// The text checks over a full-size document.
static void checkMegabyteText (benchmark::State& state)
{
    const auto text = manyChildren();
    for (auto _ : state)
        benchmark::DoNotOptimize (zel::statetext::isCheckedXmlText (text));
    // Reports throughput as the whole document length for each iteration.
    state.SetBytesProcessed (static_cast<int64_t> (state.iterations()) * static_cast<int64_t> (text.size()));
}
BENCHMARK (checkMegabyteText)->Unit (benchmark::kMillisecond);

static void setStateWorstAttributes (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    ZelVoxProcessor processor;
    const auto block = blockAround (manyAttributes());
    for (auto _ : state)
        processor.setStateInformation (block.data(), static_cast<int> (block.size()));
}
// Fixed at three iterations instead of letting the library choose the count.
BENCHMARK (setStateWorstAttributes)->Unit (benchmark::kMillisecond)->Iterations (3);

static void setStateWorstChildren (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    ZelVoxProcessor processor;
    const auto block = blockAround (manyChildren());
    for (auto _ : state)
        processor.setStateInformation (block.data(), static_cast<int> (block.size()));
}
BENCHMARK (setStateWorstChildren)->Unit (benchmark::kMillisecond)->Iterations (3);
