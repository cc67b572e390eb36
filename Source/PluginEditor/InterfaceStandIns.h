#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

class ZelVoxProcessor;

// Stand-ins for the live views that are still being built. Each has the real
// view's name, size, place and operations, so the Interface lays out, shows and
// drives it exactly as it will drive the real one.
struct StandInView : public juce::Component
{
    StandInView (const juce::String& name, const juce::String& note);
    void paint (juce::Graphics&) override;

    juce::String note;
};

struct EQInstrumentStandIn : public StandInView
{
    explicit EQInstrumentStandIn (ZelVoxProcessor&)
        : StandInView ("Equalizer response graph", "Equalizer response and live spectrum") {}
    void setActive (bool) {}
    void setSelectedBand (int) {}
    std::function<void (int)> onBandSelected;
};

struct EQGainBankStandIn : public StandInView
{
    explicit EQGainBankStandIn (juce::AudioProcessorValueTreeState&)
        : StandInView ("Equalizer band gain faders", "Band gain faders") {}
    void tick() {}
};
