#pragma once

// Lets the equaliser tests run the graph's timer tick by hand, age its last frame
// and read what it would draw, so nothing depends on the wall clock.

#include "ExtendedPages/EQInstrument.h"

struct EQInstrumentTestAccess
{
    static void tick (EQInstrument& graph) { graph.timerCallback(); }
    // Makes the last frame look `milliseconds` older than it is.
    static void ageLastFrame (EQInstrument& graph, double milliseconds) { graph.lastFrameMs -= milliseconds; }
    static float inputDb (const EQInstrument& graph, int point) { return graph.inputDb[static_cast<size_t> (point)]; }
    static float outputDb (const EQInstrument& graph, int point) { return graph.outputDb[static_cast<size_t> (point)]; }
    static float spectrumAlpha (const EQInstrument& graph) { return graph.spectrumAlpha; }
    static double sampleRate (const EQInstrument& graph) { return graph.sampleRate; }
    static juce::Rectangle<float> responseBounds (const EQInstrument& graph) { return graph.responsePath.getBounds(); }
    static bool dragging (const EQInstrument& graph) { return graph.dragging; }
    static bool timerRunning (const EQInstrument& graph) { return graph.isTimerRunning(); }
};
