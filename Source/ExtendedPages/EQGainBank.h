#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "PluginEditor/Control.h"
#include "PluginEditor/DisplayCopy.h"
#include "PluginEditor/GestureGuard.h"
#include "PluginEditor/SliderBinding.h"

#include <array>
#include <atomic>
#include <memory>

// The strip of seven vertical faders beside the equaliser graph, one per band,
// bound to the band's gain. A fader is usable only while its band's filter type
// has a gain (bell and the shelves); otherwise it is dimmed and says why.
// Message thread only.
class EQGainBank : public juce::Component
{
public:
    static constexpr int bandCount = 7;

    explicit EQGainBank (juce::AudioProcessorValueTreeState& state);
    ~EQGainBank() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // Applies each band's filter type to its fader when it changed since the last call.
    void tick();

    juce::Slider& fader (int band) { return faders[static_cast<size_t> (band)]; }

    // The fader's text: the gain with exactly one decimal and no unit.
    static juce::String gainText (double value);

private:
    std::array<DialSlider, bandCount> faders;
    std::array<GestureGuard, bandCount> gestures;
    std::array<std::unique_ptr<SliderBinding>, bandCount> attachments;
    std::array<std::atomic<float>*, bandCount> types {};
    std::array<int, bandCount> lastTypes {};
    juce::Image chrome;
    DisplayCopy chromeOnScreen { juce::Image::RGB }; // the chrome is opaque

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EQGainBank)
};
