#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "PluginEditor/DisplayCopy.h"
#include "PluginEditor/GestureGuard.h"
#include "ZelEQ/ZelEQ.h"

#include <array>
#include <atomic>
#include <functional>

class ZelVoxProcessor;

// The equaliser page's response graph: the nominal curve of the seven bands and of
// each band alone, over the live spectrum of the equaliser's input and output, with
// one node per band that the user drags (frequency, gain), scrolls (Q) or moves
// with the arrow keys. Every edit is written inside a change gesture.
//
// Runs its own 20 Hz timer only while active (its page shows). Message thread only.
//
// What the plot clip holds (the grid under it, the spectrum, the curves, the shade
// above Nyquist) is painted by an opaque child that covers the plot, so a spectrum
// frame repaints neither the graph's frame nor the page beneath it; the nodes and
// the focus ring go on top of it in paintOverChildren.
class EQInstrument : public juce::Component,
                     public juce::SettableTooltipClient,
                     private juce::Timer
{
public:
    static constexpr int fftSize = 2048;
    static constexpr int pointCount = 512;
    static constexpr int bandCount = zel::EqParameters::bandCount;

    // Called with the band index 0..6 whenever the selected band changes.
    std::function<void (int)> onBandSelected;

    explicit EQInstrument (ZelVoxProcessor&);
    ~EQInstrument() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void focusGained (FocusChangeType) override;
    void focusLost (FocusChangeType) override;
    void resized() override;

    // Starts (true) or stops (false) the timer; stopping ends a drag in progress.
    void setActive (bool active);
    void setSelectedBand (int band);
    int selectedBand() const noexcept { return selected; }

    // Geometry in the component's own units.
    juce::Rectangle<float> plotBounds() const noexcept;
    // The plot rounded to whole units: where the spectrum and the curves are clipped.
    juce::Rectangle<int> plotClip() const noexcept;
    float frequencyX (float hz) const noexcept;
    float xFrequency (float x) const noexcept;
    float gainY (float db) const noexcept;
    float yGain (float y) const noexcept;
    float spectrumY (float db) const noexcept;
    juce::Point<float> nodePoint (int band) const noexcept;
    int bandAt (juce::Point<float> p) const noexcept;

private:
    // The plot's own layer: paints paintPlot, takes no mouse, keyboard or accessibility role.
    struct Plot : public juce::Component
    {
        explicit Plot (EQInstrument& graph);
        void paint (juce::Graphics&) override;
        EQInstrument& owner;
    };

    void timerCallback() override;
    // Everything inside the plot clip, in the graph's coordinates.
    void paintPlot (juce::Graphics&);

    void endDrag();
    void write (int band, int which, float value);
    bool readResponse();
    void rebuildCurves();
    void buildSpectrumPaths();
    void strokeCurves (float scale);
    void forgetSpectrum();
    float stepAtLeastOnce (int band, int which, float current, float proposed, int direction) const;
    bool editByKey (int which, float proposed, int direction);

    ZelVoxProcessor& processor;
    juce::dsp::FFT fft { 11 };
    juce::dsp::WindowingFunction<float> window { fftSize, juce::dsp::WindowingFunction<float>::hann, false, 0.0f };
    std::array<float, fftSize> inputFrame {}, outputFrame {};
    std::array<float, 2 * fftSize> fftInput {}, fftOutput {};
    std::array<float, pointCount> inputDb {}, outputDb {};
    std::array<float, 4 * bandCount> lastValues {};
    std::array<std::array<std::atomic<float>*, 4>, bandCount> raw {};
    std::array<std::array<juce::RangedAudioParameter*, 4>, bandCount> parameter {};
    std::atomic<float>* enabled = nullptr;
    zel::EqParameters settings;
    juce::Path responsePath;
    // The spectrum bars of input and output (every third grid point, the last one
    // covering two), kept as their rectangles and filled one by one: a plain
    // rectangle fill per bar costs far less than rasterising a path of 171
    // rectangles on every frame.
    static constexpr int barCount = (pointCount + 2) / 3;
    std::array<juce::Rectangle<float>, barCount> inputPath {}, outputPath {};
    std::array<juce::Path, bandCount> bandPaths;
    // The curves' outlines as a stroke of them would make them at `strokeScale`
    // device pixels per unit; remade when the curves, the selected band or the
    // scale change (strokeScale 0), so a spectrum frame only fills them.
    std::array<juce::Path, bandCount> bandStrokes;
    juce::Path responseStroke;
    float strokeScale = 0.0f;
    juce::Image grid;
    DisplayCopy gridOnScreen;
    // The plot's part of `grid` is opaque: its copy needs no alpha channel.
    DisplayCopy plotGridOnScreen { juce::Image::RGB };
    const std::array<juce::String, bandCount> nodeLabels { "1", "2", "3", "4", "5", "6", "7" };
    juce::Point<float> dragOrigin;
    float originFrequency = 0.0f, originGain = 0.0f;
    double sampleRate = 48000.0;
    double lastFrameMs = 0.0;
    float amplitudeScale = 1.0f;
    float spectrumAlpha = 0.2f;
    int selected = 0;
    std::array<GestureGuard, 2> dragGestures; // frequency and gain of the band being dragged
    bool dragging = false;
    bool movedAcross = false, movedUpDown = false;
    bool isEnabled = true;
    Plot plotLayer { *this };

    friend struct EQInstrumentTestAccess;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EQInstrument)
};
