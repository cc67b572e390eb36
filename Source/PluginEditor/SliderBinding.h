#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Binds a slider to a parameter like the framework's slider attachment (the
// slider takes the parameter's range, text and default; it follows the parameter;
// its edits reach the parameter, drags inside one change gesture), with one
// difference: a value that is not finite (a host may send NaN) reaches the slider
// as the parameter's default. A juce::Slider given NaN never settles (NaN differs
// from itself, so every update schedules another) and keeps the message thread
// busy for good. The shown default is never written back: the parameter keeps
// what the host sent until someone edits it.
// The default is what the audio units fall back to for a value they cannot use,
// and what a double-click returns to, so the slider shows what is applied.
// Message thread only.
class SliderBinding : private juce::Slider::Listener
{
public:
    SliderBinding (juce::RangedAudioParameter& parameter, juce::Slider& slider);
    ~SliderBinding() override;

private:
    // The value the slider shows for a parameter value in the parameter's own units.
    double shownValue (float value) const noexcept;
    void setValue (float value);
    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override { attachment.beginGesture(); }
    void sliderDragEnded (juce::Slider*) override { attachment.endGesture(); }

    juce::Slider& slider;
    const double fallback;
    juce::ParameterAttachment attachment;
    bool ignoreCallbacks = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SliderBinding)
};
