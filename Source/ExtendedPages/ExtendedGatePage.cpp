#include "ExtendedPages/ExtendedGatePage.h"

#include "PluginEditor/EditorStyle.h"
#include "PluginProcessor/PluginProcessor.h"

#include <algorithm>
#include <cmath>

using namespace zel_style;

namespace
{
struct Field
{
    const char* id;
    const char* name;
    Control::Kind kind;
    const char* unit;
};

constexpr int columns = 6;
constexpr int rowPitch = 148;
constexpr int columnPitch = 171;
constexpr int headerHeight = 94;
constexpr int sheetWidth = 1030;
constexpr int fullSheetHeight = 610;
constexpr int essentialSheetHeight = 230;
// The header's bar spans -90..0 dBFS.
constexpr float barFloorDb = -90.0f;
// Level readouts keep the gate's own range (its threshold reaches -96 dB and its
// silence reads -120 dB); a value that is not finite reads as that floor.
constexpr float levelFloorDb = -120.0f;
constexpr float levelCeilingDb = 60.0f;
constexpr float reductionCeilingDb = 120.0f;
constexpr float tenthsOfDb = 10.0f;

// The fields shown without Advanced, in their order of display.
constexpr std::array<int, 6> essentials { 0, 2, 6, 7, 8, 19 };

juce::Rectangle<int> gridPlace (int i)
{
    return { 8 + columnPitch * (i % columns), rowPitch * (i / columns) + 30, 162, 111 };
}

// The header's fields, in page units: where paint draws each value and what tick
// repaints when it changes. The bar row holds the level bar and both markers.
const juce::Rectangle<int> stateBox { 20, 9, 130, 28 };
const juce::Rectangle<int> reductionBox { 180, 11, 270, 22 };
const juce::Rectangle<int> noiseBox { 510, 11, 235, 22 };
const juce::Rectangle<int> thresholdBox { 775, 11, 260, 22 };
juce::Rectangle<int> barRow (int width) { return { 20, 40, width - 40, 25 }; } // y 40 to 64

// One decimal, and never "-0.0".
juce::String decibels (float db)
{
    return juce::String (db + 0.0f, 1);
}
} // namespace

PageSheet::PageSheet() = default;
PageSheet::~PageSheet() = default;

void PageSheet::heading (juce::String text, int y)
{
    headings.emplace_back (std::move (text), y);
}

void PageSheet::add (juce::AudioProcessorValueTreeState& state, const juce::String& id, const juce::String& label,
                     int x, int y, Control::Kind kind, const juce::String& suffix)
{
    if (state.getParameter (id) == nullptr)
        return;
    auto control = std::make_unique<Control> (state, id, label, kind, suffix, juce::String());
    control->setBounds (x, y + 30, 162, 111);
    addAndMakeVisible (*control);
    controls.push_back (std::move (control));
}

void PageSheet::paint (juce::Graphics& g)
{
    if (! showHeadings)
    {
        text (g, "Quiet between phrases. Set Threshold above the room noise, then shape the opening and release.",
              { 18, 5, 990, 28 }, 12.0f, muted, false, juce::Justification::centredLeft);
        return;
    }

    for (const auto& [caption, y] : headings)
    {
        text (g, caption, { 18, y, 990, 20 }, 10.0f, muted, true, juce::Justification::centredLeft);
        g.setColour (shadow.withAlpha (0.55f));
        g.drawHorizontalLine (y + 24, 18.0f, 1008.0f);
    }
}

ExtendedGatePage::ExtendedGatePage (ZelVoxProcessor& p) : processor (p)
{
    viewport.setViewedComponent (&sheet, false);
    viewport.setScrollBarsShown (true, false, false, false);
    addAndMakeVisible (viewport);
    sheet.setSize (sheetWidth, fullSheetHeight);

    static constexpr std::array<Field, 22> fields { {
        { "threshold", "Threshold", Control::dial, " dB" },
        { "hysteresis", "Hysteresis", Control::dial, " dB" },
        { "range", "Floor / range", Control::dial, " dB" },
        { "ratio", "Expansion ratio", Control::dial, ":1" },
        { "knee", "Soft knee", Control::dial, " dB" },
        { "adaptive", "Adaptive", Control::toggle, "" },
        { "attack", "Attack", Control::dial, " ms" },
        { "hold", "Hold", Control::dial, " ms" },
        { "release", "Release", Control::dial, " ms" },
        { "lookahead", "Lookahead", Control::dial, " ms" },
        { "margin", "Noise margin", Control::dial, " dB" },
        { "learn", "Learn noise", Control::toggle, "" },
        { "highpass", "Detector low cut", Control::dial, " Hz" },
        { "lowpass", "Detector high cut", Control::dial, " Hz" },
        { "detector", "Detector", Control::choice, "" },
        { "link", "Stereo link", Control::dial, " %" },
        { "keyGain", "Key gain", Control::dial, " dB" },
        { "external", "External sidechain", Control::toggle, "" },
        { "listen", "Listen to key", Control::toggle, "" },
        { "mix", "Parallel mix", Control::dial, " %" },
        { "output", "Output trim", Control::dial, " dB" },
        { "enabled", "Gate active", Control::toggle, "" },
    } };
    static constexpr std::array<const char*, 4> categories { "DETECTION & EXPANSION", "ENVELOPE & ADAPTIVE FLOOR",
                                                             "SIDECHAIN & STEREO", "MONITOR & OUTPUT" };

    for (int j = 0; j < (int) fields.size(); ++j)
    {
        const int c = j % columns;
        const int r = j / columns;
        if (c == 0)
            sheet.heading (categories[(size_t) r], rowPitch * r);
        const auto& field = fields[(size_t) j];
        sheet.add (processor.parameters, juce::String ("gate.") + field.id, field.name, 8 + columnPitch * c,
                   rowPitch * r, field.kind, field.unit);
    }
}

ExtendedGatePage::~ExtendedGatePage() = default;

void ExtendedGatePage::setAdvanced (bool value)
{
    advanced = value;

    // Indices count the controls created, so a parameter missing from the tree
    // shifts the ones after it.
    for (int i = 0; i < (int) sheet.controls.size(); ++i)
    {
        auto& control = *sheet.controls[(size_t) i];
        const auto essential = std::find (essentials.begin(), essentials.end(), i);
        const bool isEssential = essential != essentials.end();
        control.setVisible (value || isEssential);

        if (value)
            control.setBounds (gridPlace (i));
        else if (isEssential)
            control.setBounds (8 + columnPitch * (int) (essential - essentials.begin()), 42, 162, 145);
    }

    sheet.setSize (sheetWidth, value ? fullSheetHeight : essentialSheetHeight);
    viewport.setViewPosition (0, 0);
    sheet.showHeadings = value;
    sheet.repaint();
    repaint();
}

ExtendedGatePage::Levels ExtendedGatePage::readLevels() const
{
    auto level = [] (const std::atomic<float>& meter)
    {
        return readMeter (meter, levelFloorDb, levelCeilingDb, tenthsOfDb);
    };
    return { level (processor.meterGateDetector), level (processor.meterGateThreshold), level (processor.meterGateNoise),
             readMeter (processor.meterGateReduction, 0.0f, reductionCeilingDb, tenthsOfDb), processor.gateOpen.load() };
}

bool ExtendedGatePage::tick()
{
    const auto levels = readLevels();
    const std::array<float, 5> current { levels.detector, levels.threshold, levels.noise, levels.reduction,
                                         levels.open ? 1.0f : 0.0f };
    if (current == lastMeter)
        return false;

    // Under a voice the detector level moves on almost every tick, the readouts
    // less often: only the fields whose value changed are repainted.
    const auto changed = [&] (size_t i) { return current[i] != lastMeter[i]; };
    enum : size_t { detector, threshold, noise, reduction, open };
    if (changed (open))
        repaint (stateBox);
    if (changed (reduction))
        repaint (reductionBox);
    if (changed (noise))
        repaint (noiseBox);
    if (changed (threshold))
        repaint (thresholdBox);
    if (changed (detector) || changed (threshold) || changed (noise) || changed (open))
        repaint (barRow (getWidth()));
    lastMeter = current;
    return true;
}

float ExtendedGatePage::barPosition (float db) const noexcept
{
    const float f = juce::jlimit (0.0f, 1.0f, (db - barFloorDb) / -barFloorDb);
    return 22.0f + f * (float) (getWidth() - 44);
}

void ExtendedGatePage::resized()
{
    // The view spans the page's full width down to its bottom edge, so its scroll
    // bar lies on the frame's right edge; and at 280 units high it shows the full
    // sheet's first row (pitch 148) whole and cuts the second through its value
    // boxes until the sheet is scrolled. Both follow from these fixed positions,
    // which the page keeps.
    viewport.setBounds (0, headerHeight, getWidth(), getHeight() - headerHeight);
}

ExtendedGatePage::Header ExtendedGatePage::header (const Levels& levels) const
{
    return { levels.open ? "OPEN" : "CLOSED",
             "REDUCTION " + decibels (levels.reduction) + " dB",
             "NOISE " + decibels (levels.noise) + " dBFS",
             "THRESHOLD " + decibels (levels.threshold) + " dBFS",
             barPosition (levels.detector),
             barPosition (levels.threshold),
             barPosition (levels.noise),
             levels.open };
}

void ExtendedGatePage::paint (juce::Graphics& g)
{
    const int w = getWidth();
    const int h = getHeight();
    panel (g, { 2.0f, 2.0f, (float) (w - 4), (float) (h - 4) }, 16.0f, true);

    const auto shown = header (readLevels());

    // Most paints cover one field (tick); text the clip would throw away is not laid out.
    if (g.clipRegionIntersects (stateBox))
        text (g, shown.state, stateBox, 20.0f, shown.open ? phosphor : muted, true, juce::Justification::centredLeft);
    if (g.clipRegionIntersects (reductionBox))
        measurement (g, shown.reduction, reductionBox, 11.0f, ink, juce::Justification::centredLeft);
    if (g.clipRegionIntersects (noiseBox))
        measurement (g, shown.noise, noiseBox, 11.0f, muted, juce::Justification::centredLeft);
    if (g.clipRegionIntersects (thresholdBox))
        measurement (g, shown.threshold, thresholdBox, 11.0f, muted, juce::Justification::centredLeft);

    const juce::Rectangle<float> bar { 22.0f, 45.0f, (float) (w - 44), 15.0f };
    g.setColour (shadow);
    g.fillRoundedRectangle (bar, 7.0f);

    g.setColour (phosphor.withAlpha (shown.open ? 0.8f : 0.35f));
    g.fillRoundedRectangle (bar.withRight (shown.detectorX), 7.0f);

    // Positions are already within the bar, so truncating them is always defined.
    g.setColour (ink);
    g.drawVerticalLine ((int) shown.thresholdX, 41.0f, 65.0f);
    g.setColour (muted);
    g.drawVerticalLine ((int) shown.noiseX, 45.0f, 60.0f);

    if (! g.clipRegionIntersects ({ 0, 65, w, 16 }))
        return;
    text (g, "-90 dBFS", { 23, 65, 100, 16 }, 9.0f, muted, false, juce::Justification::centredLeft);
    text (g, "Detector level / threshold marker", { 330, 65, 400, 16 }, 9.0f, muted, false,
          juce::Justification::centred);
    text (g, "0 dBFS", { w - 126, 65, 100, 16 }, 9.0f, muted, false, juce::Justification::centredRight);
}
