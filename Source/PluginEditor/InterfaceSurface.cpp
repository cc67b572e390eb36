// The Interface paints in two layers: a background rendered once per page and
// Advanced flag at twice the canvas resolution, and on top of it only what moves
// (the rack meters and the status line).

#include "PluginEditor/EditorStyle.h"
#include "PluginEditor/Interface.h"
#include "EffectIcons/EffectIcons.h"

#include <cmath>

using namespace zel_style;

namespace
{
using Box = juce::Rectangle<int>;
// Shorthand for the default text alignment used by captions, the status line and meter readouts.
const auto left = juce::Justification::centredLeft;

// Thin wrapper over text that defaults the justification to centred-left, so most captions can
// leave it out.
void caption (juce::Graphics& g, const juce::String& s, Box area, float size, juce::Colour colour, bool bold,
              juce::Justification justification = juce::Justification::centredLeft)
{
    text (g, s, area, size, colour, bold, justification);
}

void horizontalLine (juce::Graphics& g, float y, float x0, float x1, juce::Colour colour)
{
    g.setColour (colour);
    g.drawLine (x0, y, x1, y, 1.0f);
}

// The overview's background is the same for every editor in the process.
juce::Image& overviewSurface()
{
    // Shared by every editor in the process and empty until the first overview render.
    // rebuildSurface tests isValid to decide whether it can reuse it.
    static juce::Image image;
    return image;
}

// Double the canvas in each dimension, with no alpha channel and cleared to chassis. This matches
// the scale (2) transform that rebuildSurface applies, so canvas coordinates draw at twice the
// resolution.
juce::Image makeBackdrop()
{
    juce::Image image (juce::Image::RGB, 2 * ZelVoxEditor::Interface::canvasW, 2 * ZelVoxEditor::Interface::canvasH,
                       true);
    juce::Graphics g (image);
    g.fillAll (chassis);
    return image;
}

// Bar position of a linear level on a -60..0 dBFS scale.
float levelScale (float v)
{
    if (! (v > 0.0f))
        return 0.0f;
    return juce::jmax (20.0f * std::log10 (v), -60.0f) + 60.0f;
}

// One decimal place, and never "-0.0".
juce::String oneDecimal (float v)
{
    return juce::String (std::round (v * 10.0f) / 10.0f + 0.0f, 1);
}

// Levels at or below 0.00001 (-100 dB), and NaN, print "-inf dBFS". Other values are floored at
// -100: 0.5 gives 20·log10(0.5) = -6.02, printed "-6.0 dBFS".
juce::String levelReadout (float v)
{
    if (! (v > 0.00001f))
        return "-inf dBFS";
    return oneDecimal (juce::jmax (20.0f * std::log10 (v), -100.0f)) + " dBFS";
}
} // namespace

void ZelVoxEditor::Interface::paint (juce::Graphics& g)
{
    // The pre-rendered layer fills the whole bounds, and only the rack and status line are drawn
    // over it.
    surfaceOnScreen.draw (g, surface, getLocalBounds().toFloat());

    // Most paints are a meter or a page view repainting: draw only what the
    // repainted area touches (text layout costs even when clipped away).
    paintRack (g);

    // Fixed canvas coordinates along the bottom edge. Without a status message, the product name
    // and version are shown instead.
    const Box statusLine (32, 716, 1058, 15);
    if (g.clipRegionIntersects (statusLine))
    {
        g.setFont (face (9.5f, false));
        g.setColour (muted);
        g.drawText (status.isNotEmpty() ? status : juce::String ("ZelVox+  1.1.0"), statusLine, left, true);
    }
}

// Re-renders the static layer for the current page and Advanced state in a fixed order: backdrop,
// 2x transform, header, page heading, page body, rack frame. The overview is cached in
// overviewSurface after its first render and reused from then on. Every other page is redrawn on
// each call.
void ZelVoxEditor::Interface::rebuildSurface()
{
    if (page == 0 && overviewSurface().isValid())
    {
        surface = overviewSurface();
        return;
    }

    surface = makeBackdrop();
    juce::Graphics g (surface);
    g.addTransform (juce::AffineTransform::scale (2.0f));

    // Indexed by page, 0 to 10, so it needs one entry per page in page order.
    static const juce::StringArray descriptors {
        "Nine stages / One vocal", "Pitch & expression", "Weight & movement", "Sibilance & clarity",
        "Harmonics & texture", "Space & depth", "Rhythm & repeats", "Colour & character",
        "Seven-band parametric equalizer", "Dynamics & noise control", "Describe a sound. Shape your chain."
    };

    // Header.
    zel_icons::draw (g, 0, { 33.0f, 26.0f, 28.0f, 28.0f }, accent);
    caption (g, "ZelVox+", { 73, 19, 310, 42 }, 30.0f, ink, true);
    caption (g, "Vandrel Co: Project Ombrix", { 33, 62, 365, 19 }, 13.0f, muted, false);
    caption (g, "Factory preset", { 439, 15, 230, 17 }, 11.0f, muted, false);
    horizontalLine (g, 94.0f, 32.0f, 1088.0f, shadow);

    // Page heading.
    zel_icons::draw (g, page, { 33.0f, 165.0f, 24.0f, 24.0f }, accent);
    caption (g, page == 0 ? juce::String ("Vocal stages") : pageNames()[page], { 69, 161, 300, 31 }, 25.0f, ink, true);
    // The overview's descriptor is right-aligned across a wider box; other pages left-align it
    // next to the heading.
    if (page == 0)
        caption (g, descriptors[page], { 380, 169, 696, 18 }, 12.0f, muted, false, juce::Justification::centredRight);
    else
        caption (g, descriptors[page], { 380, 169, 390, 18 }, 12.0f, muted, false);

    if (page == 0)
        paintOverview (g);
    else
        paintModule (g);

    // Rack frame.
    panel (g, { 30.0f, 590.0f, 1060.0f, 112.0f }, 18.0f, true);
    caption (g, "Signal & output", { 52, 602, 450, 19 }, 12.0f, ink, true);
    g.setColour (shadow.withAlpha (0.6f));
    g.drawLine (628.0f, 608.0f, 628.0f, 685.0f, 1.0f);

    // Stored only after the rack frame is drawn, so the cached overview includes every static
    // layer.
    if (page == 0)
        overviewSurface() = surface;
}

// Lays out moduleCount cards, five per row, 213 pixels apart across and 161 pixels apart down.
// order maps card slot to page, and details and hints are indexed by page - 1. For example, slot 6
// has dx = 213 and dy = 161 and shows page 5.
void ZelVoxEditor::Interface::paintOverview (juce::Graphics& g)
{
    static constexpr int order[moduleCount] { 9, 1, 8, 2, 3, 4, 5, 6, 7 };
    static const char* const details[moduleCount] { "PITCH", "COMPRESSION", "DE-ESSING", "MULTIBAND", "REVERB",
                                                    "DELAY", "DISTORTION", "PARAMETRIC EQ", "NOISE GATE" };
    static const char* const hints[moduleCount] { "Lock the melody.", "Hold every word.", "Tame the edge.",
                                                  "Shape harmonics.", "Give it space.", "Find the rhythm.",
                                                  "Make a mark.", "Find your balance.", "Quiet between phrases." };

    for (int s = 0; s < moduleCount; ++s)
    {
        const auto p = order[s];
        const auto dx = 213 * (s % 5), dy = 161 * (s / 5);
        const auto fx = (float) dx, fy = (float) dy;

        panel (g, { 34.0f + fx, 208.0f + fy, 200.0f, 147.0f }, 12.0f, false);
        horizontalLine (g, 312.0f + fy, 47.0f + fx, 221.0f + fx, shadow);
        zel_icons::draw (g, p, { 46.0f + fx, 224.0f + fy, 22.0f, 22.0f }, accent);
        caption (g, pageNames()[p], { 77 + dx, 219 + dy, 146, 29 }, 19.0f, ink, true);
        caption (g, details[p - 1], { 48 + dx, 254 + dy, 175, 16 }, 8.0f, muted, true);
        caption (g, hints[p - 1], { 47 + dx, 299 + dy, 176, 16 }, 10.0f, muted, false);
    }

    caption (g, "DYNAMICS ORDER", { 35, 548, 115, 20 }, 9.0f, muted, true);
}

void ZelVoxEditor::Interface::paintModule (juce::Graphics& g)
{
    // Indexed by page. Entries 0 and 1 are empty because page 1 returns before the lookup and page
    // 0 never reaches paintModule.
    static const char* const guidance[8] {
        "", "",
        "Start with Threshold and Ratio. Use Makeup to match the output level.",
        "Find the harsh consonants, then lower Threshold until they settle.",
        "Add harmonic weight. Advanced unlocks separate bands and crossover controls.",
        "Set the space, tail and wet balance. Advanced shapes the reverb tone.",
        "Choose a repeat and feedback amount. Advanced shapes tone and vocal ducking.",
        "Choose the character, add drive, then match the output level."
    };

    const bool expanded = advancedPages[(size_t) page];

    // These two pages paint themselves through their own components, so nothing is drawn for them
    // here.
    if (page == 9 || page == 10)
        return;

    if (page == 1)
    {
        panel (g, { 35.0f, 207.0f, 345.0f, 324.0f }, 21.0f, false);
        panel (g, { 739.0f, 207.0f, 345.0f, 324.0f }, 21.0f, false);
        if (! expanded)
            caption (g, "Keep the melody. Shape the character.", { 765, 228, 297, 24 }, 12.0f, muted, false);
        caption (g, "CUSTOM SCALE", { 40, 550, 146, 20 }, 9.0f, muted, true);
        return;
    }

    if (page == 8)
    {
        panel (g, { 30.0f, 449.0f, 1060.0f, 112.0f }, 18.0f, false);
        caption (g, "Selected band", { 52, 454, 151, 19 }, 11.0f, ink, true);
        caption (g, "Drag bands. Scroll Q.", { 52, 536, 168, 17 }, 9.0f, muted, false);
        return;
    }

    // Pages 2 to 7 share this single large panel.
    panel (g, { 30.0f, 216.0f, 1060.0f, 345.0f }, 21.0f, false);

    if (! expanded)
    {
        caption (g, guidance[page], { 54, 236, 1000, 23 }, 12.0f, muted, false);
        caption (g, "More shaping controls in Advanced.", { 54, 515, 1000, 22 }, 11.0f, muted, false);
        return;
    }

    // In Advanced, page 4 gets a divider and band-editing labels instead of the general divider.
    if (page == 4)
    {
        horizontalLine (g, 374.0f, 53.0f, 1066.0f, shadow.withAlpha (0.7f));
        caption (g, "EDIT BAND", { 62, 396, 154, 17 }, 9.0f, muted, true);
        g.setFont (face (10.0f, false));
        g.setColour (muted);
        g.drawFittedText ("Band count activates lower bands and crossovers.", { 62, 477, 182, 48 },
                          juce::Justification::topLeft, 3);
        return;
    }

    // The remaining Advanced pages (2, 3, 5, 6 and 7) get a divider; only delay and drive add a
    // footnote.
    horizontalLine (g, 382.0f, 56.0f, 1064.0f, shadow.withAlpha (0.5f));
    if (page == 6)
        caption (g, "Host sync follows the session tempo. Time is used when sync is off.", { 52, 539, 970, 16 },
                 9.0f, muted, false);
    else if (page == 7)
        caption (g, "Blend character in parallel. Trim output to match perceived loudness.", { 52, 539, 970, 16 },
                 9.0f, muted, false);
}

// Draws a label band of at most 20 pixels, a bar of at most 10 pixels, and the readout 4 pixels
// below the bar. Each part is drawn only when the clip reaches it. The bar fill is value/maximum:
// 6 dB of compression against 24 fills a quarter of the width.
void ZelVoxEditor::Interface::meter (juce::Graphics& g, Box area, const juce::String& label, float value,
                                     float maximum, juce::Colour colour, const juce::String& readout)
{
    if (! g.clipRegionIntersects (area))
        return;

    const auto labelHeight = juce::jmin (20, area.getHeight());
    if (g.clipRegionIntersects (area.withHeight (labelHeight)))
        caption (g, label, area.withHeight (labelHeight), 10.0f, muted, true);

    const auto rest = area.getHeight() - labelHeight;
    const auto barHeight = juce::jmin (10, rest);
    const juce::Rectangle<float> bar ((float) area.getX(), (float) (area.getY() + labelHeight), (float) area.getWidth(),
                                      (float) barHeight);
    g.setColour (shadow);
    g.fillRoundedRectangle (bar, 3.0f);

    // A value that is not a number never gets this far (the timer reads every
    // meter through one sanitising helper); the quotient is still bounded here.
    const auto fraction = maximum > 0.0f ? juce::jlimit (0.0f, 1.0f, value / maximum) : 0.0f;
    if (fraction > 0.0f)
    {
        g.setColour (colour);
        g.fillRoundedRectangle (bar.withWidth (bar.getWidth() * fraction), 5.0f);
    }

    measurement (g, readout, { area.getX(), area.getY() + labelHeight + barHeight + 4, area.getWidth(),
                               rest - barHeight }, 11.0f, ink, left);
}

// k runs from 0 to 3, giving x positions of 53, 196, 339 and 482. The last meter ends at 604, left
// of the divider drawn at 628.
juce::Rectangle<int> ZelVoxEditor::Interface::rackMeter (int k) noexcept
{
    // Four meters in a row of pitch 143.
    return { 53 + 143 * k, 627, 122, 59 };
}

// The same box less its 20-pixel label band, which matches the label height meter uses for a
// 59-pixel box.
juce::Rectangle<int> ZelVoxEditor::Interface::rackMeterValue (int k) noexcept
{
    return rackMeter (k).withTrimmedTop (20);
}

// Input and output use the 0..60 dB scale with a maximum of 60. Reductions are in dB against a 24
// dB full bar; larger values fill the bar while the readout still shows the real figure.
void ZelVoxEditor::Interface::paintRack (juce::Graphics& g)
{
    meter (g, rackMeter (0), "INPUT", levelScale (input), 60.0f, phosphor, levelReadout (input));
    meter (g, rackMeter (1), "OUTPUT", levelScale (output), 60.0f, phosphor, levelReadout (output));
    meter (g, rackMeter (2), "COMP REDUCTION", compression, 24.0f, accent, oneDecimal (compression) + " dB");
    meter (g, rackMeter (3), "DE-ESS REDUCTION", deessing, 24.0f, accent, oneDecimal (deessing) + " dB");
}
