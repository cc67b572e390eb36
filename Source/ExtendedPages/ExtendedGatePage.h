#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "PluginEditor/Control.h"

#include <array>
#include <memory>
#include <utility>
#include <vector>

class ZelVoxProcessor;

// The scrolling sheet of the gate page: one Control per gate parameter, under
// group headings (full view) or with a short hint (essentials only).
class PageSheet : public juce::Component
{
public:
    PageSheet();
    ~PageSheet() override;

    void paint (juce::Graphics&) override;

    void heading (juce::String text, int y);
    // Adds a control for id at (x, y + 30); does nothing when the tree lacks id.
    void add (juce::AudioProcessorValueTreeState& state, const juce::String& id, const juce::String& label,
              int x, int y, Control::Kind kind, const juce::String& suffix);

    bool showHeadings = true;
    std::vector<std::unique_ptr<Control>> controls;
    std::vector<std::pair<juce::String, int>> headings;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PageSheet)
};

// Page 9: the noise gate's live header (state, levels, threshold and noise
// markers) above a scrollable sheet of all its controls.
class ExtendedGatePage : public juce::Component
{
public:
    explicit ExtendedGatePage (ZelVoxProcessor&);
    ~ExtendedGatePage() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // Shows all controls under headings (true) or the six essentials in one row.
    void setAdvanced (bool value);
    // Called at 20 Hz while the page shows; repaints the header's fields whose
    // value changed (state, readouts, bar), and returns true, only when one did.
    bool tick();

    // The gate meters as the header shows them, read once: levels in dB to 0.1,
    // a value that is not finite as the floor of its readout.
    struct Levels
    {
        float detector, threshold, noise, reduction;
        bool open;
    };
    Levels readLevels() const;

    // What the header shows for one reading; paint draws exactly this.
    struct Header
    {
        juce::String state, reduction, noise, threshold;
        float detectorX, thresholdX, noiseX;   // detector fill end and marker positions
        bool open;
    };
    Header header (const Levels&) const;

    // Where a level in dBFS sits on the header's -90..0 bar.
    float barPosition (float db) const noexcept;

    const PageSheet& getSheet() const noexcept { return sheet; }
    juce::Viewport& getViewport() noexcept { return viewport; }

private:
    bool advanced = false;
    ZelVoxProcessor& processor;
    std::array<float, 5> lastMeter { -999.0f, -999.0f, -999.0f, -999.0f, -999.0f };
    PageSheet sheet;
    juce::Viewport viewport;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExtendedGatePage)
};
