/*
 * Ties a slider to one parameter. The constructor installs text conversion and the double-click
 * default, and gives the slider a range whose mapping functions call the parameter's own range. It
 * then pushes the current value in, and only after that starts listening. Parameter changes arrive
 * through the attachment's callback setValue, which raises ignoreCallbacks so the slider's echo is
 * not written back. Slider edits go from sliderValueChanged to the attachment, and drags open and
 * close a gesture.
 */
#include "PluginEditor/SliderBinding.h"

#include <cmath>

SliderBinding::SliderBinding (juce::RangedAudioParameter& parameter, juce::Slider& s)
    : slider (s),
      fallback (parameter.convertFrom0to1 (parameter.getDefaultValue())),
      attachment (parameter, [this] (float value) { setValue (value); }, nullptr)
{
    slider.valueFromTextFunction = [&parameter] (const juce::String& text)
    { return static_cast<double> (parameter.convertFrom0to1 (parameter.getValueForText (text))); };
    slider.textFromValueFunction = [&parameter] (double value)
    { return parameter.getText (parameter.convertTo0to1 (static_cast<float> (value)), 0); };
    slider.setDoubleClickReturnValue (true, fallback);

    // The parameter's own range (skew and custom mappings included), over
    // whatever start and end the slider asks for.
    const auto range = parameter.getNormalisableRange();
    // A copy of the parameter's range with only start and end replaced, so any custom mapping
    // functions of the parameter still apply to whatever bounds the slider passes in.
    auto over = [range] (double start, double end)
    {
        auto r = range;
        r.start = static_cast<float> (start);
        r.end = static_cast<float> (end);
        return r;
    };
    juce::NormalisableRange<double> sliderRange {
        static_cast<double> (range.start), static_cast<double> (range.end),
        [over] (double start, double end, double proportion)
        { return static_cast<double> (over (start, end).convertFrom0to1 (static_cast<float> (proportion))); },
        [over] (double start, double end, double value)
        { return static_cast<double> (over (start, end).convertTo0to1 (static_cast<float> (value))); },
        [over] (double start, double end, double value)
        { return static_cast<double> (over (start, end).snapToLegalValue (static_cast<float> (value))); }
    };
    sliderRange.interval = range.interval;
    sliderRange.skew = range.skew;
    sliderRange.symmetricSkew = range.symmetricSkew;
    slider.setNormalisableRange (sliderRange);

    attachment.sendInitialUpdate();
    slider.valueChanged();
    // Added last, so the initial update above never reaches the parameter.
    slider.addListener (this);
}

SliderBinding::~SliderBinding()
{
    slider.removeListener (this);
}

double SliderBinding::shownValue (float value) const noexcept
{
    // NaN or infinity shows as the default; the parameter itself keeps the value it was given.
    return std::isfinite (value) ? static_cast<double> (value) : fallback;
}

void SliderBinding::setValue (float value)
{
    const juce::ScopedValueSetter<bool> ignoring (ignoreCallbacks, true);
    // The notification is synchronous, so sliderValueChanged runs while the flag is still set and
    // ignores this change. ScopedValueSetter then restores the previous flag.
    slider.setValue (shownValue (value), juce::sendNotificationSync);
}

void SliderBinding::sliderValueChanged (juce::Slider*)
{
    if (! ignoreCallbacks)
        attachment.setValueAsPartOfGesture (static_cast<float> (slider.getValue()));
}
