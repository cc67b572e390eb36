#include "PluginEditor/PluginEditor.h"
#include "PluginProcessor/PluginProcessor.h"

ZelVoxEditor::ZelVoxEditor (ZelVoxProcessor& p)
    : juce::AudioProcessorEditor (p), processor (p)
{
    processor.editorVisible.store (true);
    setResizable (true, true);
    setSize (1120, 740);
}

ZelVoxEditor::~ZelVoxEditor()
{
    processor.editorVisible.store (false);
    processor.eqAnalyzerVisible.store (false);
}

void ZelVoxEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff15171b));
    g.setColour (juce::Colour (0xffe8e4da));
    g.setFont (28.0f);
    g.drawText ("ZelVox+", getLocalBounds().removeFromTop (getHeight() / 2), juce::Justification::centredBottom);
    g.setFont (16.0f);
    g.drawText ("Vandrel Co: Project Ombrix", getLocalBounds().removeFromBottom (getHeight() / 2).reduced (0, 12),
                juce::Justification::centredTop);
}
