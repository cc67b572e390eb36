#include "PluginEditor/Control.h"

#include "PluginEditor/EditorStyle.h"
#include "PluginEditor/ParameterHelp.h"

using namespace zel_style;

//==============================================================================
void DialSlider::mouseDown (const juce::MouseEvent& e)
{
    lastPosition = virtualPosition = e.position;
    juce::Slider::mouseDown (e);
}

void DialSlider::mouseDrag (const juce::MouseEvent& e)
{
    // The slider measures a drag from where it started; feeding it a pointer that
    // moves a tenth as far while Shift is held makes the drag fine from that point
    // on, and pressing or releasing Shift mid-drag never makes the value jump.
    const auto step = e.position - lastPosition;
    lastPosition = e.position;
    virtualPosition += step * (e.mods.isShiftDown() ? fineFactor : 1.0f);
    juce::Slider::mouseDrag (e.withNewPosition (virtualPosition));
}

DialSlider::~DialSlider()
{
    for (auto* child : getChildren())
        child->removeMouseListener (&boxWheel);
}

bool DialSlider::wheelScrollsView() const
{
    // While a view scrolls under a resting pointer, dial after dial slides beneath
    // it; one that took the rest of the turn would change a setting nobody aimed at.
    const auto* view = findParentComponentOfClass<juce::Viewport>();
    return view != nullptr && (view->canScrollVertically() || view->canScrollHorizontally())
           && ! hasKeyboardFocus (true);
}

void DialSlider::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (wheelScrollsView())
        juce::Component::mouseWheelMove (e, wheel); // on up to the view
    else
        juce::Slider::mouseWheelMove (e, wheel);
}

void DialSlider::BoxWheel::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // The framework's value box swallows the wheel (so a dial's value never moves
    // under it); in a scrolling view the view still gets it.
    if (dial.wheelScrollsView())
        dial.juce::Component::mouseWheelMove (e.getEventRelativeTo (&dial), wheel);
}

bool DialSlider::keyPressed (const juce::KeyPress& key)
{
    // The framework's arrow-key step sets the value without a gesture; a host
    // records edits made by a person only inside one.
    const auto isStep = key == juce::KeyPress::upKey || key == juce::KeyPress::downKey
                        || key == juce::KeyPress::leftKey || key == juce::KeyPress::rightKey;
    if (isStep && isEnabled() && ! key.getModifiers().isAnyModifierKeyDown())
    {
        ScopedDragNotification notification (*this);
        return juce::Slider::keyPressed (key);
    }
    return juce::Slider::keyPressed (key);
}

void DialSlider::lookAndFeelChanged()
{
    boxLook = &getLookAndFeel();
    juce::Slider::lookAndFeelChanged(); // makes a new value box
    for (auto* child : getChildren())
        if (auto* box = dynamic_cast<juce::Label*> (child))
            box->addMouseListener (&boxWheel, false);
}

void DialSlider::parentHierarchyChanged()
{
    juce::Slider::parentHierarchyChanged();
    // Joining a parent is no look-and-feel change to the framework.
    if (&getLookAndFeel() != boxLook)
        sendLookAndFeelChange();
}

void DialSlider::startedDragging()
{
    if (gesture != nullptr)
        gesture->opened();
}

void DialSlider::stoppedDragging()
{
    if (gesture != nullptr)
        gesture->closed();
}

//==============================================================================
void setSliderHelp (juce::Slider& slider, const juce::String& help)
{
    slider.setTooltip (help);
    for (auto* child : slider.getChildren())
    {
        if (auto* box = dynamic_cast<juce::Label*> (child))
        {
            box->setTooltip (help);
            if (auto* editor = box->getCurrentTextEditor())
                editor->setTooltip (help);
        }
    }
}

//==============================================================================
const char* const Control::dragHint = " Drag to adjust; double-click to reset; Shift for fine adjustment.";

Control::Control (juce::AudioProcessorValueTreeState& state, juce::String id, juce::String caption, Kind k,
                  juce::String suffix, juce::String tip)
    : label (caption), kind (k)
{
    setName (caption);
    const auto help = parameterHelp (id);
    const auto tooltip = help.isNotEmpty() ? help : tip;
    setTooltip (tooltip);

    auto* parameter = state.getParameter (id);

    switch (kind)
    {
        case choice:
        {
            addAndMakeVisible (combo);
            combo.setName (caption);
            combo.setTooltip (tooltip);
            combo.setWantsKeyboardFocus (true);
            if (auto* choices = dynamic_cast<juce::AudioParameterChoice*> (parameter))
                combo.addItemList (choices->choices, 1);
            if (parameter != nullptr)
                comboAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (state, id, combo);
            break;
        }

        case toggle:
            addAndMakeVisible (button);
            button.setButtonText (caption);
            button.setName (caption);
            button.setTooltip (tooltip);
            button.setWantsKeyboardFocus (true);
            if (parameter != nullptr)
                buttonAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (state, id, button);
            break;

        case dial:
        default:
            addAndMakeVisible (slider);
            slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
            slider.setColour (juce::Slider::textBoxTextColourId, ink);
            slider.setColour (juce::Slider::textBoxBackgroundColourId, chassis);
            slider.setColour (juce::Slider::textBoxOutlineColourId, shadow);
            slider.setColour (juce::Slider::textBoxHighlightColourId, accent.withAlpha (0.3f));
            slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 110, 23);
            slider.setTextValueSuffix (suffix);
            slider.setNumDecimalPlacesToDisplay (1);
            slider.setPopupMenuEnabled (true);
            slider.setWantsKeyboardFocus (true);
            slider.setName (caption);
            setSliderHelp (slider, tooltip + dragHint);
            if (parameter != nullptr)
            {
                // The binding makes double-click, or Alt-click, return to the default.
                gesture.setParameter (parameter);
                slider.gesture = &gesture;
                sliderAttachment = std::make_unique<SliderBinding> (*parameter, slider);
            }
            break;
    }
}

Control::~Control()
{
    // The attachment goes first and would leave an open drag's gesture open.
    slider.gesture = nullptr;
    gesture.release();
}

void Control::paint (juce::Graphics& g)
{
    if (kind == toggle)
        return;
    text (g, label, { 0, 0, getWidth(), 24 }, 12.0f, muted, true, juce::Justification::centred);
}

void Control::resized()
{
    switch (kind)
    {
        case choice:
            combo.setBounds (12, 39, getWidth() - 24, 35);
            break;
        case toggle:
        {
            const auto w = getWidth() - 14;
            button.setBounds (7 + (juce::jmax (0, w) - w) / 2, (juce::jmax (0, getHeight()) - 36) / 2, w, 36);
            break;
        }
        case dial:
        default:
            slider.setBounds (0, 25, getWidth(), juce::jmax (0, getHeight() - 25));
            break;
    }
}
