#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

class ZelVoxProcessor;

// The plug-in's window. It only scales and centres its one child, the
// Interface, which lays everything out on a fixed design canvas.
class ZelVoxEditor : public juce::AudioProcessorEditor
{
public:
    explicit ZelVoxEditor (ZelVoxProcessor&);
    ~ZelVoxEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    struct Interface;

    // The content component; tests and the window's own layout reach it here.
    Interface& getInterface() noexcept { return *ui; }

private:
    std::unique_ptr<Interface> ui;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZelVoxEditor)
};
