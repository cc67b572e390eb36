#pragma once

#include "ExtendedPages/EQGainBank.h"
#include "ExtendedPages/EQInstrument.h"
#include "ExtendedPages/ExtendedGatePage.h"
#include "ExtendedPages/PitchInstrument.h"
#include "PluginEditor/Control.h"
#include "PluginEditor/DisplayCopy.h"
#include "PluginEditor/PluginEditor.h"
#include "PluginEditor/ZelLook.h"
#include "RavuzPage/RavuzPage.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class ZelVoxProcessor;

// The editor's content: every widget on a fixed 1120 x 740 design canvas, one of
// eleven pages at a time, the meters polled at 20 Hz and the per-page Advanced
// disclosure. The window scales this component as a whole.
struct ZelVoxEditor::Interface : public juce::Component, private juce::Timer
{
    static constexpr int canvasW = 1120;
    static constexpr int canvasH = 740;
    static constexpr int pageCount = 11;
    static constexpr int moduleCount = 9;

    // "Overview", one page per module (module i on page i + 1), then "Ravuz".
    static const juce::StringArray& pageNames();
    // The overview slot (five columns, two rows) of each module's card.
    static int slotOfModule (int module) noexcept;

    using ControlList = std::vector<std::unique_ptr<Control>>;

    // One parameter widget as a page builds it. For a band widget, `id` is the
    // last part of the id ("drive" of "sat.b2.drive").
    struct Row
    {
        const char* id;
        const char* label;
        Control::Kind kind;
        const char* suffix;
        const char* tip = "";
    };

    explicit Interface (ZelVoxProcessor&);
    ~Interface() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    // Focus let go by a hidden widget rests on the Interface instead of moving on
    // to another widget (see PluginEditor.cpp).
    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;

    void selectTab (int next);
    void setupButton (juce::TextButton&, const juce::String& caption, std::function<void()> callback);

    // Pages (built on first visit) and their parameter widgets.
    void ensurePage (int next);
    void add (int pageIndex, const juce::String& id, const juce::String& label, Control::Kind kind,
              const juce::String& suffix, const juce::String& tip);

    // One band at a time on the saturation and equaliser pages; the custom scale.
    void bindBand();
    void bindEQBand();
    void toggleCustomNote (int pitchClass);
    void showCustomMask (float value);

    // Disclosure and layout.
    bool hasDisclosure() const;
    bool essential (int p, size_t i) const;
    void updateDisclosure();

    // Painting: the cached background and what moves on top of it.
    void rebuildSurface();
    void paintOverview (juce::Graphics&);
    void paintModule (juce::Graphics&);
    void meter (juce::Graphics&, juce::Rectangle<int> area, const juce::String& label, float value,
                float maximum, juce::Colour colour, const juce::String& readout);
    void paintRack (juce::Graphics&);
    // Meter k (input, output, compression, de-essing) of the rack, and the part of it
    // that moves with its value (the bar and the readout under the label).
    static juce::Rectangle<int> rackMeter (int k) noexcept;
    static juce::Rectangle<int> rackMeterValue (int k) noexcept;

    // Factory presets and preset files.
    void presetBoxChanged();
    void reloadPreset();
    void choosePreset (bool saving);
    void chooserClosed (const juce::File& chosen, bool saving);
    void writePreset (const juce::File& file);
    void askBeforeReplacing (const juce::File& file);
    void releaseChooser();

    // Where the timer finds the live values; the same for every page.
    void timerCallback() override;

    ZelVoxProcessor& processor;
    juce::Image surface;
    PitchInstrument instrument;
    ZelLook look;
    juce::TooltipWindow tooltip { this, 600 };
    juce::ComboBox preset, bandSelector, eqBandSelector, chain;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> chainAttachment;
    std::array<juce::TextButton, 12> customNotes;
    std::unique_ptr<juce::ParameterAttachment> customMaskAttachment;
    juce::TextButton load, save, reload;
    juce::TextButton advanced;
    std::array<bool, pageCount> advancedPages {};
    std::array<juce::TextButton, pageCount> tabs;
    std::array<juce::TextButton, moduleCount> open;
    std::array<std::unique_ptr<Control>, moduleCount> enables;
    std::array<ControlList, pageCount> controls;
    ControlList bandControls;
    ControlList eqBandControls;
    std::unique_ptr<EQInstrument> eqInstrument;
    std::unique_ptr<EQGainBank> eqGainBank;
    std::unique_ptr<ExtendedGatePage> gatePage;
    std::unique_ptr<RavuzPage> ravuzPage;
    std::unique_ptr<juce::FileChooser> chooser;
    // The question asked before a save replaces an existing preset file.
    std::unique_ptr<juce::AlertWindow> replaceQuestion;
    juce::File pendingSave;
    juce::String status;
    int page = 0;
    int activeBands = -1;
    int observedProgram = -1;
    float input = 0.0f, output = 0.0f, compression = 0.0f, deessing = 0.0f;
    float pitch = -1.0f, target = -1.0f;
    // `surface` at the size it is shown, made again for each page and window size.
    DisplayCopy surfaceOnScreen;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Interface)
};
