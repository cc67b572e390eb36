/*
 * Implements the editor's shared style helpers. Three typefaces are each resolved once into a
 * function-local static, and face and measurementFace derive sized fonts from them. The text and
 * measurement helpers draw with those fonts, and panel draws the framed panels. A label's own font
 * is marked with a component property that hasOwnFont reads back. Numbers are made fit for display
 * in a chain: noteName goes through nearestNote, nearestNote through roundClamped, and readMeter
 * through sanitiseMeter.
 */
#include "PluginEditor/EditorStyle.h"

#include <cmath>

namespace zel_style
{
namespace
{
// Resolving by style through a real font keeps the family's name and bold face;
// a typeface created directly from a font loses both on Linux.
juce::Typeface::Ptr resolve (const juce::Font& font)
{
    return font.getTypefacePtr();
}
} // namespace

juce::Typeface::Ptr regularTypeface()
{
    // A function-local static is initialised exactly once, on the first call, and C++ makes that
    // first call thread-safe. The 14 here only serves to resolve the typeface, because face() sets
    // the real height.
    static const juce::Typeface::Ptr typeface = resolve (juce::Font (14.0f, juce::Font::plain));
    return typeface;
}

juce::Typeface::Ptr strongTypeface()
{
    static const juce::Typeface::Ptr typeface = resolve (juce::Font (14.0f, juce::Font::bold));
    return typeface;
}

juce::Typeface::Ptr monoTypeface()
{
    static const juce::Typeface::Ptr typeface
        = resolve (juce::Font (juce::Font::getDefaultMonospacedFontName(), 14.0f, juce::Font::plain));
    return typeface;
}

juce::Font face (float size, bool bold)
{
    // withHeight replaces the 14 used for resolving, so every caller gets exactly `size`.
    return juce::Font (bold ? strongTypeface() : regularTypeface()).withHeight (size);
}

juce::Font measurementFace (float size)
{
    return juce::Font (monoTypeface()).withHeight (size);
}

void setLabelFont (juce::Label& label, const juce::Font& font)
{
    label.getProperties().set ("ownFont", true);
    label.setFont (font);
}

bool hasOwnFont (const juce::Label& label)
{
    // A label that was never marked has a void property, which converts to false.
    return (bool) label.getProperties()["ownFont"];
}

void measurement (juce::Graphics& g, const juce::String& s, juce::Rectangle<int> area, float size,
                  juce::Colour colour, juce::Justification justification)
{
    g.setFont (measurementFace (size));
    g.setColour (colour);
    g.drawText (s, area, justification, true);
}

void text (juce::Graphics& g, const juce::String& s, juce::Rectangle<int> area, float size,
           juce::Colour colour, bool bold, juce::Justification justification)
{
    g.setFont (face (size, bold));
    g.setColour (colour);
    g.drawText (s, area, justification, true);
}

void panel (juce::Graphics& g, juce::Rectangle<float> r, float radius, bool inset)
{
    // The corner is capped at 4 whatever radius is passed in, so a radius of 10 still draws 4.
    const auto corner = juce::jmin (4.0f, radius);
    g.setColour (inset ? chassis : panelFace);
    g.fillRoundedRectangle (r, corner);
    g.setColour (shadow);
    // A 1-unit stroke is centred on its path, so shrinking the path by half the stroke keeps the
    // outline inside the fill.
    g.drawRoundedRectangle (r.reduced (0.5f), corner, 1.0f);

    // The comparisons are strict, so a panel of exactly 190 x 90 gets no corner marks.
    if (r.getWidth() > 190.0f && r.getHeight() > 90.0f)
    {
        const auto x = r.getX(), y = r.getY(), right = r.getRight(), bottom = r.getBottom();
        g.setColour (accent.withAlpha (0.28f));
        // These draw two L-shaped marks with 10-unit arms, inset by one unit: one in the top-left
        // corner, one in the bottom-right.
        g.drawLine (x + 1.0f, y + 11.0f, x + 1.0f, y + 1.0f, 1.0f);
        g.drawLine (x + 1.0f, y + 1.0f, x + 11.0f, y + 1.0f, 1.0f);
        g.drawLine (right - 11.0f, bottom - 1.0f, right - 1.0f, bottom - 1.0f, 1.0f);
        g.drawLine (right - 1.0f, bottom - 1.0f, right - 1.0f, bottom - 11.0f, 1.0f);
    }
}

int roundClamped (double value, int lowest, int highest, int fallback) noexcept
{
    // A NaN passes through jlimit's comparisons unchanged, and converting it to int is undefined,
    // so it must be caught here first.
    if (! std::isfinite (value))
        return fallback;
    const auto clamped = juce::jlimit ((double) lowest, (double) highest, value);
    // std::round rounds halves away from zero, so 2.5 gives 3. Clamping first keeps the result
    // inside the int range [lowest, highest].
    return (int) std::round (clamped);
}

int nearestNote (float m) noexcept
{
    return roundClamped (m, 0, 127, 0);
}

juce::String noteName (float m)
{
    // Negatives are rejected before any rounding, so -0.3 shows "--" rather than "C-1".
    if (! std::isfinite (m) || m < 0.0f)
        return "--";
    static const char* const names[] { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    const auto n = nearestNote (m);
    // For 60, names[0] is "C" and 60 / 12 - 1 = 4, giving "C4". For 0 the result is "C-1", and for
    // 127, names[7] and 127 / 12 - 1 = 9 give "G9".
    return juce::String (names[n % 12]) + juce::String (n / 12 - 1);
}

float sanitiseMeter (float value, float floor, float ceiling, float stepsPerUnit, OutOfRange outOfRange) noexcept
{
    // A non-finite value becomes the floor in both OutOfRange modes.
    if (! std::isfinite (value))
        return floor;
    if (value < floor || value > ceiling)
        value = outOfRange == OutOfRange::floor ? floor : juce::jlimit (floor, ceiling, value);
    if (stepsPerUnit > 0.0f)
        value = (float) (std::round ((double) value * stepsPerUnit) / stepsPerUnit);
    return value;
}
} // namespace zel_style
