#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class ZelVoxProcessor;

// The editor window's content. For now a plain window that names the product;
// the pages, meters and displays replace it.
class ZelVoxEditor : public juce::AudioProcessorEditor
{
public:
    explicit ZelVoxEditor (ZelVoxProcessor&);
    ~ZelVoxEditor() override;

    void paint (juce::Graphics&) override;

private:
    ZelVoxProcessor& processor;
};
