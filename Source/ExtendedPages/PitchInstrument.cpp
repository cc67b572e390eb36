#include "ExtendedPages/PitchInstrument.h"

#include "PluginEditor/EditorStyle.h"

#include <cmath>

using namespace zel_style;

namespace
{
constexpr float noVoice = -1.0f;

// A MIDI note number as the display takes it: finite and within 0..127, else "none".
// stepsPerUnit > 0 quantises the note (100: to hundredths of a semitone).
float shownNote (float note, float stepsPerUnit) noexcept
{
    const float shown = sanitiseMeter (note, noVoice, 127.0f, stepsPerUnit, OutOfRange::floor);
    // Tested on the value as given, so -0.001 is no voice rather than a rounded C-1.
    return note < 0.0f ? noVoice : shown;
}

constexpr int keyboardKeys = 24;
constexpr float keyTop = 280.0f;
constexpr float whiteKeyHeight = 39.0f;
constexpr float blackKeyHeight = 23.79f;
const juce::Colour whiteKeyFace { 0xff626b73 };

// The display's rows for a width w, in component units: where paint draws each
// value and what repaintChanges repaints when it changes.
juce::Rectangle<int> noteBox (int w) { return { 20, 47, w - 40, 81 }; }
juce::Rectangle<int> centsBox (int w) { return { 20, 132, w - 40, 24 }; }
juce::Rectangle<int> targetBox (int w) { return { 20, 166, w - 40, 19 }; }
juce::Rectangle<int> needleRow (int w) { return { 0, 190, w, 23 }; }        // the needle spans y 192 to 211
juce::Rectangle<int> segmentRow (int w) { return { w - 117, 254, 92, 7 }; } // ten segments from x = w - 116
juce::Rectangle<int> keyboardBox (int w) { return { 14, 277, w - 28, 45 }; }
} // namespace

PitchInstrument::PitchInstrument()
{
    // The shell covers every pixel in chassis first, so nothing beneath shows.
    setOpaque (true);
    setDescription ("No voiced input");
}

PitchInstrument::~PitchInstrument() = default;

bool PitchInstrument::black (int note) noexcept
{
    switch (((note % 12) + 12) % 12)
    {
        case 1: case 3: case 6: case 8: case 10: return true;
        default: return false;
    }
}

void PitchInstrument::update (float p, float t, float c)
{
    // A hundredth of a semitone is the finest change the display can show.
    p = shownNote (p, 100.0f);
    t = shownNote (t, 0.0f);
    c = sanitiseMeter (c, 0.0f, 1.0f);

    const bool changed = p != pitch || t != target || std::abs (c - confidence) >= 0.02f;
    if (! changed)
        return;

    const auto before = view();
    pitch = p;
    target = t;
    confidence = c;

    setDescription (pitch < 0.0f ? juce::String ("No voiced input")
                                 : "Detected " + noteName (pitch) + ", target " + noteName (target));
    if (isVisible())
        repaintChanges (before, view());
}

// A singer's vibrato moves the cents and the needle on almost every tick, the note
// and the keyboard far less often: only the rows whose content changed are repainted.
void PitchInstrument::repaintChanges (const View& before, const View& after)
{
    const int w = getWidth();
    if (before.note != after.note || before.voiced != after.voiced)
        repaint (noteBox (w));
    if (before.cents != after.cents || before.voiced != after.voiced)
        repaint (centsBox (w));
    if (before.targetLine != after.targetLine)
        repaint (targetBox (w));
    if (before.needleX != after.needleX)
        repaint (needleRow (w));
    if (before.litSegments != after.litSegments)
        repaint (segmentRow (w));
    if (before.keyboardStart != after.keyboardStart || before.detectedKey != after.detectedKey
        || before.targetKey != after.targetKey)
        repaint (keyboardBox (w));
}

PitchInstrument::View PitchInstrument::view() const
{
    View v;
    v.voiced = pitch >= 0.0f;

    if (v.voiced)
    {
        // Against the target when there is one, else against the note the display
        // names and lights (nearestNote: a half-semitone goes up).
        const float reference = target >= 0.0f ? target : (float) nearestNote (pitch);
        // The pitch is quantised to hundredths, so the figure is a whole number up
        // to float error: show it as whole cents, never as "37.0003".
        v.centsValue = juce::roundToInt ((pitch - reference) * 100.0f);
        v.note = noteName (pitch);
        v.cents = (v.centsValue > 0 ? "+" : "") + juce::String (v.centsValue) + " ct";
        const auto span = (float) (getWidth() - 54);
        v.needleX = 27.0f + ((float) juce::jlimit (-100, 100, v.centsValue) + 100.0f) * span / 200.0f;
        // Segment j lights from a confidence of (j + 0.5) / 10.
        for (int j = 0; j < 10; ++j)
            if (confidence >= ((float) j + 0.5f) / 10.0f)
                v.litSegments = j + 1;
    }
    else
    {
        v.note = "--";
        v.cents = "AWAITING VOICE";
    }

    v.targetLine = v.voiced && target >= 0.0f ? "Target  " + noteName (target) : juce::String ("Sing or play a vocal");

    const bool haveReference = v.voiced || target >= 0.0f;
    if (haveReference)
    {
        const int r = nearestNote (v.voiced ? juce::jmax (target, pitch) : target);
        v.keyboardStart = r < 12 ? 0 : 12 * juce::jmin (r / 12, 10) - 12;
    }

    if (v.voiced)
    {
        v.detectedKey = nearestNote (pitch);
        v.targetKey = target >= 0.0f ? nearestNote (target) : -1;
    }
    return v;
}

void PitchInstrument::paint (juce::Graphics& g)
{
    const int w = getWidth();
    shellOnScreen.draw (g, shell, getLocalBounds().toFloat());

    const auto v = view();
    const auto colour = v.voiced ? phosphor : muted;

    // Most paints cover one row (repaintChanges); laying out text the clip would
    // throw away costs more than the test.
    if (g.clipRegionIntersects (noteBox (w)))
        measurement (g, v.note, noteBox (w), 72.0f, colour, juce::Justification::centred);
    if (g.clipRegionIntersects (centsBox (w)))
        measurement (g, v.cents, centsBox (w), v.voiced ? 20.0f : 12.0f, colour, juce::Justification::centred);
    if (g.clipRegionIntersects (targetBox (w)))
        text (g, v.targetLine, targetBox (w), 11.0f, muted, false, juce::Justification::centred);

    if (v.voiced)
    {
        g.setColour (phosphor);
        g.fillRoundedRectangle (v.needleX - 2.0f, 192.0f, 4.0f, 19.0f, 2.0f);
    }

    for (int j = 0; j < 10; ++j)
    {
        g.setColour (j < v.litSegments ? phosphor : shadow);
        g.fillRoundedRectangle ((float) (w - 116 + 9 * j), 255.0f, 6.0f, 5.0f, 1.0f);
    }

    if (g.clipRegionIntersects (keyboardBox (w)))
        paintKeyboard (g, keyboardBox (w));
}

void PitchInstrument::paintKeyboard (juce::Graphics& g, juce::Rectangle<int> area)
{
    const auto v = view();
    panel (g, area.withWidth (juce::jmax (0, area.getWidth())).toFloat(), 5.0f, true);

    const float keyW = (float) (area.getWidth() - 6) / 14.0f;
    const float left = (float) area.getX() + 3.0f;

    auto drawKey = [&] (int note, juce::Rectangle<float> key, juce::Colour idle)
    {
        const bool detected = note == v.detectedKey;
        g.setColour (detected ? phosphor : idle);
        g.fillRoundedRectangle (key, 2.0f);
        if (note > 127)
        {
            g.setColour (shadow.withAlpha (0.7f));
            g.fillRoundedRectangle (key, 2.0f);
        }
        g.setColour (ink.withAlpha (0.16f));
        g.drawRoundedRectangle (key, 2.0f, 0.6f);

        if (note == v.targetKey)
        {
            g.setColour (detected ? chassis : accent);
            g.fillEllipse (key.getCentreX() - 2.5f, key.getBottom() - 9.0f, 5.0f, 5.0f);
        }
    };

    int whites = 0;
    for (int note = v.keyboardStart; note < v.keyboardStart + keyboardKeys; ++note)
        if (! black (note))
            drawKey (note, { left + (float) whites++ * keyW, keyTop, 0.96f * keyW, whiteKeyHeight }, whiteKeyFace);

    whites = 0;
    for (int note = v.keyboardStart; note < v.keyboardStart + keyboardKeys; ++note)
    {
        if (! black (note))
        {
            ++whites;
            continue;
        }
        drawKey (note, { left + ((float) whites - 0.3f) * keyW, keyTop, 0.6f * keyW, blackKeyHeight }, chassis);
    }

    // Octave labels on each C, in the lowest 16 units of the key.
    whites = 0;
    for (int note = v.keyboardStart; note < v.keyboardStart + keyboardKeys; ++note)
    {
        if (black (note))
            continue;
        const juce::Rectangle<float> key { left + (float) whites++ * keyW, keyTop, 0.96f * keyW, whiteKeyHeight };
        if (note % 12 != 0)
            continue;
        const juce::Rectangle<int> label { juce::roundToInt (key.getX()), 303, juce::roundToInt (key.getWidth()),
                                           juce::jmax (0, juce::roundToInt (key.getHeight()) - 23) };
        text (g, noteName ((float) note), label, 8.0f, note == v.detectedKey ? chassis : ink, false,
              juce::Justification::centred);
    }
}

void PitchInstrument::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    if (w <= 0 || h <= 0)
    {
        shell = {};
        return;
    }

    // Everything that does not move is drawn once per size, at twice the size.
    shell = juce::Image (juce::Image::ARGB, w * 2, h * 2, true);
    juce::Graphics g (shell);
    g.addTransform (juce::AffineTransform::scale (2.0f));

    g.fillAll (chassis);
    panel (g, { 2.0f, 2.0f, (float) juce::jmax (0, w - 4), (float) juce::jmax (0, h - 4) }, 12.0f, true);

    g.setColour (phosphor.withAlpha (0.025f));
    for (int y = 12; y <= 232; y += 4)
        g.drawHorizontalLine (y, 12.0f, (float) (w - 12));

    text (g, "Live pitch", { 19, 15, 180, 22 }, 13.0f, ink, true, juce::Justification::centredLeft);

    for (int i = 0; i <= 10; ++i)
    {
        const int x = 27 + (i * (w - 54)) / 10;
        const bool centre = i == 5;
        g.setColour (centre ? phosphor.withAlpha (0.7f) : shadow);
        g.drawVerticalLine (x, 196.0f, centre ? 212.0f : 204.0f);
    }

    measurement (g, "-100", { 22, 215, 54, 16 }, 10.0f, muted, juce::Justification::centredLeft);
    measurement (g, "0 ct", { w / 2 - 27, 215, 54, 16 }, 10.0f, muted, juce::Justification::centred);
    measurement (g, "+100", { w - 76, 215, 54, 16 }, 10.0f, muted, juce::Justification::centredRight);

    g.setColour (shadow);
    g.drawHorizontalLine (243, 19.0f, (float) (w - 19));

    text (g, "TRACKING", { 19, 250, 110, 16 }, 9.0f, muted, true, juce::Justification::centredLeft);
}
