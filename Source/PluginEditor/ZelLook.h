#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The editor's look-and-feel: the palette of EditorStyle.h applied to the
// framework's widgets. Component properties written by the code that creates a
// widget steer the drawing: "moduleTab" (a page tab's corner radius), "effectIcon"
// (int: the page icon drawn left of a tab's caption) and "eqGain" (a slider drawn
// as an equaliser fader with a compact value box). A label is drawn in the font
// setLabelFont (EditorStyle.h) gave it, any other in the editor's 13-point face.
class ZelLook : public juce::LookAndFeel_V4
{
public:
    ZelLook();
    ~ZelLook() override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool highlighted, bool down) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool highlighted, bool down) override;
    juce::Font getPopupMenuFont() override;
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
    void drawLabel (juce::Graphics&, juce::Label&) override;
    juce::Font getLabelFont (juce::Label&) override;
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
    juce::Label* createSliderTextBox (juce::Slider&) override;
};
