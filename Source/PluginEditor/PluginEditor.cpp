/*
 * Scales one fixed-size Interface canvas into the plug-in window, and builds on that canvas a
 * header (factory presets, chain order, Load, Save, Reload, Advanced), one tab per page, one
 * enable toggle and one open button per module, and the controls of each page. selectTab is the
 * one place that decides which widgets are shown; it then tells the processor whether the editor
 * and the EQ analyser are in view, redoes the layout and rebuilds the cached surface. A 20 Hz
 * timer polls the processor's atomic meters and a few raw parameters. It repaints only the meters
 * that changed, dims saturation band controls and delay controls that don't apply, and follows
 * program changes made outside the editor.
 */
#include "PluginEditor/PluginEditor.h"

#include "PluginEditor/EditorStyle.h"
#include "PluginEditor/Interface.h"
#include "PluginEditor/ParameterHelp.h"
#include "Parameters/UnitMapping.h"
#include "PluginProcessor/PluginProcessor.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>

using namespace zel_style;

namespace
{
// The Interface always keeps this design size; only the transform set in resized changes with the
// window.
constexpr int canvasW = ZelVoxEditor::Interface::canvasW;
constexpr int canvasH = ZelVoxEditor::Interface::canvasH;

// Each of the four main meters, read once, sanitised, and quantised so that only
// a visible change repaints.
float quantisedMeter (const std::atomic<float>& source)
{
    // timerCallback compares these results with != against the last shown value, so the quantising
    // is what keeps tiny jitter from repainting.
    return readMeter (source, 0.0f, 1000.0f, 10000.0f);
}

// Keyboard focus that a hidden widget lets go of is offered to its parents; the
// framework's traverser then hands it to the first focusable widget in reading
// order (the header's Load button), where Return opens a dialog nobody asked
// for. This one names no such widget, so the focus climbs to the Interface,
// where no key acts. Tab still moves through the widgets as usual.
struct NoDefaultTraverser : juce::KeyboardFocusTraverser
{
    juce::Component* getDefaultComponent (juce::Component*) override { return nullptr; }
};

// A parameter's raw value, or the fallback when the tree lacks it.
float rawValue (juce::AudioProcessorValueTreeState& tree, const char* id, float fallback)
{
    // getRawParameterValue gives nullptr for an id the tree doesn't hold, so a missing parameter
    // reads as the fallback instead of crashing.
    if (auto* value = tree.getRawParameterValue (id))
        return value->load();
    return fallback;
}
} // namespace

//==============================================================================
ZelVoxEditor::ZelVoxEditor (ZelVoxProcessor& p)
    : juce::AudioProcessorEditor (p)
{
    // The Interface exists before setResizable and setSize, both of which can lead to resized;
    // resized also returns early while ui is still null.
    ui = std::make_unique<Interface> (p);
    addAndMakeVisible (*ui);

    setResizable (true, true);
    // Both limits have about the same ratio (896/592 and 1680/1110, about 1.51), which the
    // constrainer below then enforces exactly.
    setResizeLimits (896, 592, 1680, 1110);
    if (auto* bounds = getConstrainer())
        bounds->setFixedAspectRatio (static_cast<double> (canvasW) / canvasH);

    setSize (canvasW, canvasH);
}

ZelVoxEditor::~ZelVoxEditor() = default;

void ZelVoxEditor::paint (juce::Graphics& g)
{
    g.fillAll (chassis);
}

void ZelVoxEditor::resized()
{
    if (ui == nullptr)
        return;

    // The canvas keeps its size; the window only changes one transform. The
    // margins go into the transform after the scale, so the canvas is centred
    // also in a window whose host ignores the aspect ratio.
    const auto w = static_cast<float> (getWidth());
    const auto h = static_cast<float> (getHeight());
    // The smaller ratio makes the whole canvas fit. For example, a window twice the canvas width
    // and equal in height gives s = 1 and a horizontal margin of half the canvas width on each
    // side.
    const auto s = juce::jmin (w / canvasW, h / canvasH);

    ui->setBounds (0, 0, canvasW, canvasH);
    // Each margin is rounded to a whole pixel, so the scaled canvas starts on the pixel grid.
    ui->setTransform (juce::AffineTransform::scale (s).translated ((float) juce::roundToInt ((w - canvasW * s) / 2.0f),
                                                                   (float) juce::roundToInt ((h - canvasH * s) / 2.0f)));
}

std::unique_ptr<juce::ComponentTraverser> ZelVoxEditor::Interface::createKeyboardFocusTraverser()
{
    // This replaces the default traverser for the Interface and all its children.
    return std::make_unique<NoDefaultTraverser>();
}

//==============================================================================
const juce::StringArray& ZelVoxEditor::Interface::pageNames()
{
    // Index 0 is the overview, 1 to 9 are the modules in enableIds order (module i is page i + 1),
    // and 10 is the last page. The array is built once on first call.
    static const juce::StringArray names { "Overview", "ZelTune", "ZelComp", "ZelDeEss", "ZelSat", "ZelVerb",
                                           "ZelDelay", "ZelDrive", "ZelEQ", "ZelGate", "Ravuz" };
    return names;
}

int ZelVoxEditor::Interface::slotOfModule (int module) noexcept
{
    // Gate, pitch correction, equaliser, compressor, de-esser on the first row;
    // saturation, reverb, delay, drive on the second.
    static constexpr int slots[moduleCount] { 1, 3, 4, 5, 6, 7, 8, 2, 0 };
    // An out-of-range module is clamped to the nearest end. For example, module 8 (gate.enabled)
    // goes to slot 0 and module 7 (eq.enabled) to slot 2, which matches the row order given above.
    return slots[juce::jlimit (0, moduleCount - 1, module)];
}

namespace
{
// Indexed by module, so enableIds[i] belongs to page i + 1 of pageNames.
const char* const enableIds[ZelVoxEditor::Interface::moduleCount] {
    "tune.enabled", "comp.enabled", "deess.enabled", "sat.enabled", "verb.enabled",
    "delay.enabled", "drive.enabled", "eq.enabled", "gate.enabled"
};
// Indexed by pitch class, counting from C = 0.
const char* const noteNames[12] { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
} // namespace

ZelVoxEditor::Interface::Interface (ZelVoxProcessor& p)
    : processor (p)
{
    // The cached background covers the whole canvas.
    setOpaque (true);
    // The destructor detaches this look before the Interface goes away, so no child keeps drawing
    // with it.
    setLookAndFeel (&look);
    // Where the keyboard focus rests when the user has aimed it nowhere, for
    // instance after the widget holding it was hidden by a page switch; a click on
    // the canvas leaves the focus where it was.
    setWantsKeyboardFocus (true);
    setMouseClickGrabsKeyboardFocus (false);

    // Factory presets; the box mirrors the processor's program without applying it.
    preset.setName ("Factory preset");
    preset.setTooltip ("Choose an original vocal-chain starting point. Set key and scale for your song.");
    // Item ids are program index + 1, because a ComboBox item id of 0 is not allowed and means
    // "nothing selected".
    for (int i = 0; i < processor.getNumPrograms(); ++i)
        preset.addItem (processor.getProgramName (i), i + 1);
    // Kept so that timerCallback can spot a program change that the host or the processor makes
    // without telling the editor.
    observedProgram = processor.getCurrentProgram();
    preset.setSelectedId (observedProgram + 1, juce::dontSendNotification);
    preset.onChange = [this] { presetBoxChanged(); };
    addAndMakeVisible (preset);

    chain.setName ("Signal chain order");
    chain.setTooltip (parameterHelp ("chainOrder"));
    // If the parameter isn't a choice, the box stays empty, but the attachment below is still
    // made.
    if (auto* order = dynamic_cast<juce::AudioParameterChoice*> (processor.parameters.getParameter ("chainOrder")))
        chain.addItemList (order->choices, 1);
    // Created after the items are added, because the attachment selects the item that matches the
    // parameter's value as soon as it exists.
    chainAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (
        processor.parameters, "chainOrder", chain);
    addAndMakeVisible (chain);

    setupButton (load, "Load", [this] { choosePreset (false); });
    setupButton (save, "Save", [this] { choosePreset (true); });
    setupButton (reload, "Reload", [this] { reloadPreset(); });
    reload.setTooltip ("Restore the currently named factory preset, replacing manual edits. "
                       "Selecting a different preset applies it immediately.");

    // Toggles the expert controls of the current page only, then runs the same layout, surface and
    // repaint steps that selectTab ends with.
    setupButton (advanced, "Advanced", [this] {
        advancedPages[(size_t) page] = ! advancedPages[(size_t) page];
        updateDisclosure();
        resized();
        rebuildSurface();
        repaint();
    });
    advanced.setComponentID ("advanced.controls");
    advanced.setTooltip ("Show or hide expert controls. Hidden controls keep their values and continue processing.");

    for (int j = 0; j < pageCount; ++j)
    {
        auto& tab = tabs[(size_t) j];
        setupButton (tab, pageNames()[j], [this, j] { selectTab (j); });
        tab.setTooltip ("Show " + pageNames()[j] + " controls");
        // ZelLook reads moduleTab (a smaller corner radius) and effectIcon (the icon index, here
        // the page index) when it draws the tab.
        tab.getProperties().set ("moduleTab", true);
        tab.getProperties().set ("effectIcon", j);
    }

    for (int i = 0; i < moduleCount; ++i)
    {
        auto& enable = enables[(size_t) i];
        // The caption "Enabled" is the text that ZelLook::drawToggleButton replaces with Active or
        // Bypassed.
        enable = std::make_unique<Control> (processor.parameters, enableIds[i], "Enabled", Control::toggle,
                                            juce::String(), "Enable " + pageNames()[i + 1]);
        addAndMakeVisible (*enable);
        // Module i's open button leads to page i + 1, because page 0 is the overview.
        setupButton (open[(size_t) i], "Open controls", [this, i] { selectTab (i + 1); });
    }

    // These page-0 controls stay visible on every page (see the visibility loop in selectTab).
    add (0, "inputGain", "Input", Control::dial, " dB", {});
    add (0, "outputGain", "Output", Control::dial, " dB", {});
    add (0, "mix", "Parallel mix", Control::dial, " %", {});

    for (int j = 0; j < 12; ++j)
    {
        auto& note = customNotes[(size_t) j];
        const juce::String name (noteNames[j]);
        setupButton (note, name, [this, j] { toggleCustomNote (j); });
        // The button flips its own state on click, and toggleCustomNote is then called for that
        // pitch class.
        note.setClickingTogglesState (true);
        note.setTooltip ("Include " + name + " in the Custom scale (absolute pitch class)");
        note.setName ("Custom scale " + name);
    }

    if (auto* mask = processor.parameters.getParameter ("tune.customMask"))
    {
        // The parameter drives the twelve note buttons through showCustomMask. No undo manager is
        // used.
        customMaskAttachment = std::make_unique<juce::ParameterAttachment> (
            *mask, [this] (float value) { showCustomMask (value); }, nullptr);
        // Shows the current mask straight away, instead of waiting for the first change.
        customMaskAttachment->sendInitialUpdate();
    }

    bandSelector.setName ("Saturation band to edit");
    bandSelector.setTooltip ("Choose a band to edit its drive, blend, level and distortion style. "
                             "Band count determines which bands process audio.");
    for (int n = 1; n <= 6; ++n)
        bandSelector.addItem ("Band " + juce::String (n), n);
    // dontSendNotification, so bindBand doesn't run while the Interface is still being built.
    bandSelector.setSelectedId (1, juce::dontSendNotification);
    bandSelector.onChange = [this] { bindBand(); };
    // Added hidden; selectTab shows it only on page 4, and timerCallback disables the bands beyond
    // sat.bands.
    addChildComponent (bandSelector);

    eqBandSelector.setName ("Equalizer band to edit");
    eqBandSelector.setTooltip ("Select one of seven equalizer bands. You can also click a node in the response graph.");
    eqBandSelector.setWantsKeyboardFocus (true);
    for (int n = 1; n <= 7; ++n)
        eqBandSelector.addItem ("Band " + juce::String (n), n);
    eqBandSelector.setSelectedId (1, juce::dontSendNotification);
    eqBandSelector.onChange = [this] { bindEQBand(); };
    addChildComponent (eqBandSelector);

    instrument.setName ("Live pitch instrument");
    addChildComponent (instrument);

    setSize (canvasW, canvasH);
    // Opens on page 10 and, through selectTab, runs the first layout and surface build.
    selectTab (10);
    // Set for the Interface's lifetime; the destructor clears it again, together with the analyser
    // flag.
    processor.editorVisible.store (true);
    // Called once by hand so the meters and program box are current before the first tick, 50 ms
    // later.
    timerCallback();
    startTimerHz (20);
}

ZelVoxEditor::Interface::~Interface()
{
    // Stopped first, so no tick reads the processor or touches widgets during teardown.
    stopTimer();
    processor.editorVisible.store (false);
    processor.eqAnalyzerVisible.store (false);

    if (eqInstrument != nullptr)
        eqInstrument->setActive (false);

    // Both dialogs are released here, before the look and feel is detached, rather than later with
    // the other members.
    replaceQuestion.reset();
    chooser.reset();
    setLookAndFeel (nullptr);
}

void ZelVoxEditor::Interface::setupButton (juce::TextButton& button, const juce::String& caption,
                                           std::function<void()> callback)
{
    button.setButtonText (caption);
    button.setName (caption);
    // The caption is also the name and component ID. The Advanced button overrides its ID
    // afterwards.
    button.setComponentID (caption);
    button.setWantsKeyboardFocus (true);
    button.onClick = std::move (callback);
    addAndMakeVisible (button);
}

void ZelVoxEditor::Interface::selectTab (int next)
{
    // An out-of-range page is clamped; for example, selectTab (20) shows page 10.
    page = juce::jlimit (0, pageCount - 1, next);
    // Runs before the visibility passes below, so anything it adds to the page is covered by them.
    ensurePage (page);

    for (int j = 0; j < pageCount; ++j)
    {
        tabs[(size_t) j].setToggleState (j == page, juce::dontSendNotification);
        for (auto& control : controls[(size_t) j])
            control->setVisible (j == 0 || j == page);
    }

    for (int i = 0; i < moduleCount; ++i)
    {
        // A module's enable toggle shows on the overview and on its own page; the open buttons
        // show only on the overview.
        enables[(size_t) i]->setVisible (page == 0 || page == i + 1);
        open[(size_t) i].setVisible (page == 0);
    }

    chain.setVisible (page == 0);
    for (auto& note : customNotes)
        note.setVisible (page == 1);
    instrument.setVisible (page == 1);

    bandSelector.setVisible (page == 4);
    for (auto& control : bandControls)
        control->setVisible (page == 4);
    eqBandSelector.setVisible (page == 8);
    for (auto& control : eqBandControls)
        control->setVisible (page == 8);
    if (eqInstrument != nullptr)
        eqInstrument->setVisible (page == 8);
    if (eqGainBank != nullptr)
        eqGainBank->setVisible (page == 8);
    if (gatePage != nullptr)
        gatePage->setVisible (page == 9);
    if (ravuzPage != nullptr)
        ravuzPage->setVisible (page == 10);

    updateDisclosure();
    processor.eqAnalyzerVisible.store (page == 8);
    // The layout is redone before the EQ instrument is activated and the timer step runs, so both
    // see final bounds.
    resized();

    if (eqInstrument != nullptr)
        eqInstrument->setActive (page == 8);

    // Run right away so the new page's meters and enabled states don't wait for the next tick.
    timerCallback();
    rebuildSurface();
    repaint();
}

void ZelVoxEditor::Interface::timerCallback()
{
    // Only a meter whose value changed is repainted, and only its bar and readout.
    const std::array<const std::atomic<float>*, 4> sources { &processor.meterInput, &processor.meterOutput,
                                                             &processor.meterComp, &processor.meterDeEss };
    const std::array<float*, 4> shown { &input, &output, &compression, &deessing };
    for (int k = 0; k < 4; ++k)
    {
        const auto value = quantisedMeter (*sources[(size_t) k]);
        if (value != *shown[(size_t) k])
        {
            *shown[(size_t) k] = value;
            // Only the bar and readout area of meter k is repainted, not the whole canvas.
            repaint (rackMeterValue (k));
        }
    }

    // A pitch outside the MIDI range means "no voice", like the processor's -1.
    pitch = readMeter (processor.meterPitch, -1.0f, 127.0f, 0.0f, OutOfRange::floor);
    target = readMeter (processor.meterTarget, -1.0f, 127.0f, 0.0f, OutOfRange::floor);

    if (page == 1)
        instrument.update (pitch, target, readMeter (processor.meterConfidence, 0.0f, 1.0f));

    // The size check makes sure indices 0 to 7 of page 4's controls exist before they are used
    // below.
    if (page == 4 && controls[4].size() >= 8)
    {
        // Read as the processor reads it (a host may send NaN), within the six bands.
        const auto bands = std::clamp (zel::mapping::wholeValue (rawValue (processor.parameters, "sat.bands", 0.0f)), 0, 5);
        // The work below runs only when the count changes, not on every tick.
        if (bands + 1 != activeBands)
        {
            activeBands = bands + 1;
            for (int k = 0; k < 6; ++k)
                bandSelector.setItemEnabled (k + 1, bands >= k);
            if (bandSelector.getSelectedId() > bands + 1)
                bandSelector.setSelectedId (1, juce::sendNotificationAsync);

            for (size_t i = 3; i < controls[4].size(); ++i)
            {
                // From index 3 on, only the first `bands` controls stay enabled, which is one
                // fewer than the band count. For example, bands = 2 keeps controls 3 and 4 enabled
                // and dims the rest to 36 %.
                const bool active = static_cast<int> (i) - 3 < bands;
                controls[4][i]->setEnabled (active);
                controls[4][i]->setAlpha (active ? 1.0f : 0.36f);
            }
        }
    }

    if (page == 6 && controls[6].size() > 4)
    {
        // The raw value counts as on above 0.5. Control 0 applies only when unsynced and control 4
        // only when synced, so each is dimmed when the other applies.
        const bool sync = rawValue (processor.parameters, "delay.sync", 0.0f) > 0.5f;
        controls[6][0]->setEnabled (! sync);
        controls[6][0]->setAlpha (sync ? 0.4f : 1.0f);
        controls[6][4]->setEnabled (sync);
        controls[6][4]->setAlpha (sync ? 1.0f : 0.4f);
    }

    if (page == 8 && eqGainBank != nullptr)
        eqGainBank->tick();

    if (page == 9 && gatePage != nullptr)
        gatePage->tick();

    const auto current = processor.getCurrentProgram();
    if (current != observedProgram)
    {
        observedProgram = current;
        // dontSendNotification, so mirroring the host's program never calls presetBoxChanged and
        // never applies the preset a second time.
        preset.setSelectedId (current + 1, juce::dontSendNotification);
    }
}
