#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "PluginEditor/GestureGuard.h"
#include "PluginEditor/SliderBinding.h"

// A rotary dial that also drags finely (a tenth of the speed) while Shift is
// held, and wraps arrow-key steps in a change gesture like every other edit.
// A dial built before it joins the editor remakes its value box when it first
// inherits the editor's look, so the box is the one ZelLook makes (with help on its
// text editor) rather than the framework default's. Inside a view that can
// scroll, the wheel scrolls the view unless the user has picked the dial (it holds
// the keyboard focus, as after a click).
class DialSlider : public juce::Slider
{
public:
    DialSlider() = default;
    ~DialSlider() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    bool keyPressed (const juce::KeyPress&) override;

    // The fraction of the normal drag speed used while Shift is held.
    static constexpr float fineFactor = 0.1f;

    // Told when a drag (whose gesture the attachment sends) starts and ends.
    GestureGuard* gesture = nullptr;

protected:
    void startedDragging() override;
    void stoppedDragging() override;
    void lookAndFeelChanged() override;
    void parentHierarchyChanged() override;

private:
    // True while the wheel belongs to a scrolling view around the dial rather
    // than to the dial: the dial sits in a view that can scroll and has not been
    // picked.
    bool wheelScrollsView() const;

    // Hears the wheel over the value box, which swallows it.
    struct BoxWheel : juce::MouseListener
    {
        explicit BoxWheel (DialSlider& owner) : dial (owner) {}
        void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
        DialSlider& dial;
    };

    BoxWheel boxWheel { *this };
    juce::Point<float> lastPosition, virtualPosition;
    const juce::LookAndFeel* boxLook = nullptr; // compared, never used: the look that made the value box
};

// Gives a slider its help text and copies it to its value box, and to the box's
// text editor when it is open at this moment.
void setSliderHelp (juce::Slider& slider, const juce::String& help);

// The one parameter-bound widget of the editor: a captioned dial, list or switch
// bound to its parameter (a dial through SliderBinding, which shows a value that is
// not finite as the default; a list or switch through the framework's attachment),
// with the parameter's help as tooltip. A drag still open when the Control goes away is ended, so the
// host sees a closed gesture (the framework's attachment does not end it).
struct Control : public juce::Component, public juce::SettableTooltipClient
{
    enum Kind : unsigned
    {
        dial = 0,
        choice = 1,
        toggle = 2
    };

    Control (juce::AudioProcessorValueTreeState& state, juce::String id, juce::String caption, Kind kind,
             juce::String suffix, juce::String tip);
    ~Control() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // The text of the drag hint a dial appends to its help.
    static const char* const dragHint;

    juce::String label;
    Kind kind;
    DialSlider slider;
    juce::ComboBox combo;
    juce::ToggleButton button;
    GestureGuard gesture;
    std::unique_ptr<SliderBinding> sliderAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> comboAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> buttonAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Control)
};
