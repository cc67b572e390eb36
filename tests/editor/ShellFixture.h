#pragma once

// The whole editor on screen with direct access to its content component.

#include "probe/EditorProbe.h"

#include "PluginEditor/Interface.h"
#include "PluginProcessor/PluginProcessor.h"

#include <gtest/gtest.h>

struct ShellFixture : public ::testing::Test
{
    std::unique_ptr<ZelVoxProcessor> processor = probe::makeProcessor();
    std::unique_ptr<probe::EditorWindow> window = std::make_unique<probe::EditorWindow> (*processor);
    ZelVoxEditor::Interface& ui = dynamic_cast<ZelVoxEditor&> (window->editor()).getInterface();

    // Presses a button with a click through the window, as a user would.
    static void press (juce::Button& button)
    {
        probe::click (button);
        probe::pump();
    }

    // Shows a page with its Advanced flag as given, through the tab and the button
    // a user would press.
    void show (int page, bool advanced = false)
    {
        press (ui.tabs[(size_t) page]);
        if (ui.advancedPages[(size_t) page] != advanced)
            press (ui.advanced);
        ASSERT_EQ (ui.page, page);
        ASSERT_EQ (ui.advancedPages[(size_t) page], advanced);
    }

    juce::Rectangle<int> boundsOf (juce::Component& c) { return probe::designBounds (ui, c); }
    bool shows (juce::Component& c) { return probe::showing (ui, c); }

    void setRaw (const juce::String& id, float value)
    {
        auto* parameter = processor->parameters.getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    float raw (const juce::String& id) { return processor->parameters.getRawParameterValue (id)->load(); }
};
