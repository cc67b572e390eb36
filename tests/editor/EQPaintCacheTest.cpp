// What the equaliser graph keeps between frames (the plot layer, the spectrum
// bars, the curves' outlines) never shows anything stale: a graph that has lived
// through edits, selections and live audio draws what a graph drawn afresh in the
// same state draws, and a spectrum frame repaints everything it changes.

#include <gtest/gtest.h>

#include "EQTestAccess.h"
#include "EditorProbe.h"
#include "RepaintRecorder.h"
#include "PluginProcessor/PluginProcessor.h"

#include <cmath>
#include <functional>
#include <memory>

namespace
{
// The graph in its own window; `beforeShowing` runs before its first paint.
struct Graph
{
    explicit Graph (ZelVoxProcessor& processor, const std::function<void (EQInstrument&)>& beforeShowing = {})
        : graph (processor)
    {
        graph.setBounds (0, 0, 790, 235);
        if (beforeShowing)
            beforeShowing (graph);
        window = std::make_unique<probe::Window> (graph, juce::Rectangle<int> { 0, 0, 790, 235 });
    }
    ~Graph() { window.reset(); }

    EQInstrument graph;
    std::unique_ptr<probe::Window> window;
};

void set (ZelVoxProcessor& processor, const juce::String& id, float value)
{
    auto* parameter = processor.parameters.getParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// A sung vowel on G3 for one analyser frame, run through the processor.
void sing (ZelVoxProcessor& processor, long& position)
{
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    for (int block = 0; block < 4; ++block)
    {
        for (int i = 0; i < 512; ++i, ++position)
        {
            double x = 0.0;
            for (int k = 1; k <= 12; ++k)
                x += 0.04 / k * std::sin (2.0 * 3.141592653589793 * 196.0 * k * (double) position / 48000.0);
            buffer.setSample (0, i, (float) x);
            buffer.setSample (1, i, (float) x);
        }
        processor.processBlock (buffer, midi);
    }
}
} // namespace

TEST (EQPaintCache, AGraphThatLivedDrawsWhatAFreshOneDraws)
{
    auto processor = probe::makeProcessor();
    processor->eqAnalyzerVisible = true;
    Graph lived (*processor);
    lived.graph.setActive (true);
    long position = 0;

    // Live audio, then edits and a new selection while frames keep coming.
    for (int frame = 0; frame < 6; ++frame)
    {
        sing (*processor, position);
        EQInstrumentTestAccess::tick (lived.graph);
        probe::snapshot (lived.graph);
    }
    set (*processor, "eq.b3.gain", 9.0f);
    set (*processor, "eq.b5.type", 3.0f);
    EQInstrumentTestAccess::tick (lived.graph);
    probe::snapshot (lived.graph);
    set (*processor, "eq.b3.q", 4.0f);
    EQInstrumentTestAccess::tick (lived.graph);
    probe::snapshot (lived.graph);
    // Last, with the curves as they are: only the selection changes.
    lived.graph.setSelectedBand (2);

    // The feed stops and the spectrum falls to the floor, where a fresh graph starts.
    EQInstrumentTestAccess::ageLastFrame (lived.graph, 200.0);
    for (int tick = 0; tick < 60; ++tick)
        EQInstrumentTestAccess::tick (lived.graph);
    lived.graph.setActive (false);

    Graph fresh (*processor, [] (EQInstrument& graph)
                 {
                     graph.setSelectedBand (2);
                     EQInstrumentTestAccess::tick (graph);
                 });
    ASSERT_EQ (EQInstrumentTestAccess::spectrumAlpha (fresh.graph), EQInstrumentTestAccess::spectrumAlpha (lived.graph));

    EXPECT_EQ (probe::differingPixels (probe::snapshot (lived.graph), probe::snapshot (fresh.graph)), 0);
    EXPECT_EQ (probe::differingPixels (probe::snapshot (lived.graph, 2.0f), probe::snapshot (fresh.graph, 2.0f)), 0)
        << "also at twice the size";
}

TEST (EQPaintCache, SpectrumFramesRepaintEverythingTheyChange)
{
    auto processor = probe::makeProcessor();
    processor->eqAnalyzerVisible = true;
    Graph shown (*processor);
    shown.graph.setActive (true);
    probe::RepaintRecorder repaints (shown.graph);
    long position = 0;
    int repainted = 0;

    for (int frame = 0; frame < 8; ++frame)
    {
        SCOPED_TRACE (frame);
        const auto before = probe::snapshot (shown.graph);
        repaints.clear();
        sing (*processor, position);
        EQInstrumentTestAccess::tick (shown.graph);
        const auto after = probe::snapshot (shown.graph);
        EXPECT_EQ (probe::differingPixels (repaints.applyTo (before, after), after), 0);
        // Only the plot: the frame, scales and headings around it stay.
        if (! repaints.areas().isEmpty())
        {
            ++repainted;
            EXPECT_TRUE (juce::Rectangle<int> (28, 17, 734, 194).contains (repaints.areas().getBounds()))
                << repaints.areas().getBounds().toString();
        }
    }
    EXPECT_GE (repainted, 6) << "the voice moves the spectrum on (almost) every frame";
}
