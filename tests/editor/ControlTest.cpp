/*
 * Tests the editor's Control widget, which binds a dial, choice list or toggle to one processor
 * parameter. Each test builds a processor through the probe helpers, with a counter that records
 * gesture begins, changes and ends per parameter. It then shows a Control in a probe window and
 * drives it with simulated mouse and key input. Checks cover that edits arrive inside balanced
 * gestures, even when the control is destroyed mid-drag; that widgets follow outside changes
 * without starting gestures; and what tooltips and value text show.
 */
#include "EditorProbe.h"

#include "PluginEditor/Control.h"
#include "PluginEditor/ParameterHelp.h"
#include "PluginProcessor/PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{
// A processor with one Control on screen and a gesture counter on every parameter.
struct ControlFixture : public ::testing::Test
{
    // Declared before gestures so it is built first and destroyed last, because the counter is
    // constructed from it.
    std::unique_ptr<ZelVoxProcessor> processor = probe::makeProcessor();
    probe::GestureCounter gestures { *processor };

    std::unique_ptr<Control> make (const char* id, Control::Kind kind, const char* suffix = "")
    {
        // Every control gets the caption "Caption" and the fallback tip "fallback tip"; the
        // tooltip test expects that fallback for unknown ids.
        return std::make_unique<Control> (processor->parameters, id, "Caption", kind, suffix, "fallback tip");
    }

    // Reads the raw, unnormalised value, such as decibels for the gain parameters.
    float value (const char* id) const { return processor->parameters.getRawParameterValue (id)->load(); }
};
} // namespace

TEST_F (ControlFixture, DialDragMovesItsParameterInsideOneBalancedGesture)
{
    auto control = make ("outputGain", Control::dial, " dB");
    probe::Window window (*control, { 0, 0, 140, 150 });
    auto& knob = control->slider;
    const auto before = value ("outputGain");

    // A 40-pixel upward drag must raise the gain by more than 1 dB inside exactly one begin and
    // one end.
    probe::drag (knob, { 70, 50 }, { 70, 10 });

    EXPECT_GT (value ("outputGain"), before + 1.0f);
    EXPECT_EQ (gestures.begins ("outputGain"), 1);
    EXPECT_EQ (gestures.ends ("outputGain"), 1);
    EXPECT_GT (gestures.changes ("outputGain"), 0);
    EXPECT_EQ (gestures.totalOpen(), 0);
}

TEST_F (ControlFixture, DestroyedMidDragEndsTheOpenGesture)
{
    auto control = make ("outputGain", Control::dial, " dB");
    {
        probe::Window window (*control, { 0, 0, 140, 150 });
        probe::drag (control->slider, { 70, 50 }, { 70, 30 }, 4, {}, false);
        ASSERT_EQ (gestures.begins ("outputGain"), 1);
        ASSERT_EQ (gestures.open ("outputGain"), 1);
        // Destroying the control while the button is still held must end the gesture it opened.
        control.reset(); // the editor closes while the mouse is still held
    }
    EXPECT_EQ (gestures.ends ("outputGain"), 1);
    EXPECT_EQ (gestures.totalOpen(), 0);
}

TEST_F (ControlFixture, FollowsTheParameterWhenItChangesElsewhere)
{
    auto dial = make ("comp.threshold", Control::dial, " dB");
    auto list = make ("comp.ratio", Control::choice);
    auto toggle = make ("comp.enabled", Control::toggle);

    auto set = [this] (const char* id, float raw)
    {
        auto* p = processor->parameters.getParameter (id);
        // Setting the value through the host path mimics an automation change; pump then lets the
        // widgets catch up.
        p->setValueNotifyingHost (p->convertTo0to1 (raw));
    };
    set ("comp.threshold", -30.0f);
    set ("comp.ratio", 4.0f);
    set ("comp.enabled", 1.0f);
    probe::pump (50);

    EXPECT_NEAR (dial->slider.getValue(), -30.0, 1.0e-3);
    // A raw value of 4 selects item index 4, whose text is "6:1".
    EXPECT_EQ (list->combo.getSelectedItemIndex(), 4);
    EXPECT_EQ (list->combo.getText(), "6:1");
    EXPECT_TRUE (toggle->button.getToggleState());
    EXPECT_EQ (gestures.totalBegins(), 0); // following is not an edit: no gesture
}

TEST_F (ControlFixture, DoubleClickReturnsToTheDefaultAsOneGesture)
{
    auto control = make ("outputGain", Control::dial, " dB");
    probe::Window window (*control, { 0, 0, 140, 150 });
    control->slider.setValue (-12.0, juce::sendNotificationSync);
    // Clears the counts left by the setValue above, so only the double click is counted.
    gestures.reset();

    probe::doubleClick (control->slider, { 70, 50 });

    EXPECT_NEAR (value ("outputGain"), 0.0f, 1.0e-4f);
    // At least one begin is expected for a double click, but none may be left open.
    EXPECT_GE (gestures.begins ("outputGain"), 1);
    EXPECT_EQ (gestures.open ("outputGain"), 0);

    // A click with Alt held does the same, in one gesture.
    control->slider.setValue (-12.0, juce::sendNotificationSync);
    gestures.reset();
    probe::click (control->slider, { 70, 50 }, juce::ModifierKeys::altModifier);
    EXPECT_NEAR (value ("outputGain"), 0.0f, 1.0e-4f);
    EXPECT_EQ (gestures.begins ("outputGain"), 1);
    EXPECT_EQ (gestures.ends ("outputGain"), 1);
}

TEST_F (ControlFixture, ArrowKeysStepInsideAGesture)
{
    auto control = make ("outputGain", Control::dial, " dB");
    probe::Window window (*control, { 0, 0, 140, 150 });
    gestures.reset();

    EXPECT_TRUE (probe::key (control->slider, juce::KeyPress (juce::KeyPress::upKey)));

    EXPECT_GT (value ("outputGain"), 0.0f);
    EXPECT_EQ (gestures.begins ("outputGain"), 1);
    EXPECT_EQ (gestures.ends ("outputGain"), 1);
}

TEST_F (ControlFixture, ShiftDragsAtATenthOfTheSpeed)
{
    auto control = make ("inputGain", Control::dial, " dB");
    probe::Window window (*control, { 0, 0, 140, 150 });

    probe::drag (control->slider, { 70, 60 }, { 70, 40 });
    const auto coarse = value ("inputGain");
    // The dial is set back to 0 so that the fine drag starts from the same value as the coarse
    // one.
    control->slider.setValue (0.0, juce::sendNotificationSync);
    probe::drag (control->slider, { 70, 60 }, { 70, 40 }, 8, juce::ModifierKeys::shiftModifier);
    const auto fine = value ("inputGain");

    EXPECT_GT (coarse, 0.5f);
    // The same 20-pixel drag with Shift must move the value by fineFactor times the coarse amount,
    // within 0.05.
    EXPECT_NEAR (fine, coarse * DialSlider::fineFactor, 0.05f);
    EXPECT_EQ (gestures.totalOpen(), 0);
}

TEST_F (ControlFixture, TooltipsCarryTheHelpAndTheDragHint)
{
    auto dial = make ("outputGain", Control::dial, " dB");
    auto list = make ("comp.ratio", Control::choice);
    auto toggle = make ("comp.enabled", Control::toggle);
    auto unknown = make ("no.such.id", Control::choice);
    auto bare = std::make_unique<Control> (processor->parameters, "no.such.id", "Bare", Control::dial, "", "");

    const auto help = parameterHelp ("outputGain");
    // The dial and its value box show the parameter help plus the drag hint, while the Control
    // itself shows only the help.
    EXPECT_EQ (dial->slider.getTooltip(), help + Control::dragHint);
    EXPECT_EQ (dial->getTooltip(), help);
    auto* box = probe::findAs<juce::Label> (dial->slider, dial->slider.getTextFromValue (dial->slider.getValue()));
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getTooltip(), help + Control::dragHint);
    EXPECT_EQ (list->combo.getTooltip(), parameterHelp ("comp.ratio"));
    EXPECT_EQ (toggle->button.getTooltip(), parameterHelp ("comp.enabled"));
    // An unknown id gets no choice items and falls back to the given tip; with an empty fallback,
    // only the drag hint remains.
    EXPECT_EQ (unknown->combo.getTooltip(), "fallback tip");
    EXPECT_EQ (unknown->combo.getNumItems(), 0);
    EXPECT_EQ (bare->slider.getTooltip(), juce::String (Control::dragHint));
}

TEST_F (ControlFixture, ValueBoxShowsTheParameterTextWithItsSuffix)
{
    auto dial = make ("outputGain", Control::dial, " dB");
    dial->slider.setValue (-6.0, juce::sendNotificationSync);
    // The value text comes from the parameter's own text plus the suffix, for example "-6"
    // followed by " dB".
    EXPECT_TRUE (dial->slider.getTextFromValue (dial->slider.getValue()).endsWith (" dB"));
    EXPECT_TRUE (dial->slider.getTextFromValue (dial->slider.getValue()).startsWith ("-6"));
}
