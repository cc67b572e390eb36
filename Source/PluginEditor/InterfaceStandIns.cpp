/*
 * Placeholder view that paints a rounded panel with its muted note centred inside, inset by 16
 * pixels; subclasses supply name and note.
 */
#include "PluginEditor/InterfaceStandIns.h"

#include "PluginEditor/EditorStyle.h"

using namespace zel_style;

StandInView::StandInView (const juce::String& name, const juce::String& noteText)
    : note (noteText)
{
    setName (name);
}

void StandInView::paint (juce::Graphics& g)
{
    panel (g, getLocalBounds().toFloat(), 12.0f, true);
    text (g, note, getLocalBounds().reduced (16), 12.0f, muted, false, juce::Justification::centred);
}
