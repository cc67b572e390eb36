#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>

// The editor's visual language, shared by every painted surface of the editor:
// the palette, the three typefaces (resolved once per process), the small
// drawing helpers and the one way every live display reads a meter.
// Message thread only, except the typeface caches, which any thread may touch first.
// Editor sources write `using namespace zel_style;` and use the names directly.
namespace zel_style
{
// Palette (ARGB).
inline const juce::Colour chassis    { 0xff0b0d08 }; // background, inset panels, pressed buttons, value boxes
inline const juce::Colour light      { 0xff1c2114 }; // resting button face, knob face, fader thumb
inline const juce::Colour shadow     { 0xff373c2c }; // outlines, dividers, tracks, switch track when off
inline const juce::Colour ink        { 0xffeceedd }; // primary text and values, dial pointer
inline const juce::Colour muted      { 0xffa6ab94 }; // secondary text, captions, switch knob when off
inline const juce::Colour accent     { 0xffd4e400 }; // active text, value arc, icons, reduction meters
inline const juce::Colour accentDark { 0xff5e6600 }; // the accent dimmed, for fills under accent lines
inline const juce::Colour phosphor   { 0xffd4e400 }; // live signals and keyboard-focus rings
inline const juce::Colour panelFace  { 0xff14170f }; // raised panels, combo box, menu and tooltip backgrounds

// Fixed colours that are not palette entries.
inline const juce::Colour toggledFace  { 0xff30371b }; // button whose toggle state is on; highlighted menu row
inline const juce::Colour hoverFace    { 0xff252c19 }; // hovered button
inline const juce::Colour switchOnTrack { 0xff424d18 }; // switch track when on

// One colour per equaliser band, bands 1 to 7.
inline const std::array<juce::Colour, 7> eqBandColours { juce::Colour (0xffdc526e), juce::Colour (0xffe58c51),
                                                          juce::Colour (0xffd0b35f), juce::Colour (0xff75b582),
                                                          juce::Colour (0xff55b4c4), juce::Colour (0xff7889dc),
                                                          juce::Colour (0xffb47bcc) };

// Typefaces, each resolved on first use and kept to process exit.
juce::Typeface::Ptr regularTypeface();
juce::Typeface::Ptr strongTypeface();
juce::Typeface::Ptr monoTypeface();

// A font on the cached sans-serif typeface (bold: the bold one) of height `size`.
juce::Font face (float size, bool bold = false);
// A font on the cached monospaced typeface of height `size`.
juce::Font measurementFace (float size);

// Gives a label a font of its own, which ZelLook then draws it in. A label given
// none (and that is no slider's value box) reads in face (13): the framework's
// default label font never shows. The mark is the component property "ownFont".
void setLabelFont (juce::Label&, const juce::Font&);
bool hasOwnFont (const juce::Label&);

// Every number the editor shows (readouts, value boxes, meter texts): monospaced,
// shortened with an ellipsis when it does not fit.
void measurement (juce::Graphics&, const juce::String& text, juce::Rectangle<int> area, float size,
                  juce::Colour colour, juce::Justification justification = juce::Justification::centred);
// Every other caption.
void text (juce::Graphics&, const juce::String& text, juce::Rectangle<int> area, float size,
           juce::Colour colour, bool bold = false,
           juce::Justification justification = juce::Justification::centredLeft);

// One framed panel: corner radius min(4, radius), `chassis` fill when inset, else
// `panelFace`, a `shadow` outline, and accent corner marks on panels larger than 190 x 90.
void panel (juce::Graphics&, juce::Rectangle<float> area, float radius, bool inset);

// The one rounding from a pitch to a note, for every pitch the editor names or
// marks: the nearest note, a pitch exactly between two going to the upper one
// (halves away from zero; pitches are never negative), clamped to 0..127. The
// note's name, the reference of the cents and the lit key of the pitch display
// all take it, so at a half-semitone they never disagree. A value that is not
// finite gives 0.
int nearestNote (float midiNote) noexcept;

// "C4" for MIDI note 60 (the note nearestNote gives); "--" for a negative or
// non-finite number. The value is clamped to 0..127 before it is rounded, so no
// input can overflow the conversion.
juce::String noteName (float midiNote);

// Rounds to the nearest integer (halves away from zero) after clamping to
// [lowest, highest]; a non-finite value gives `fallback`. Never undefined.
int roundClamped (double value, int lowest, int highest, int fallback) noexcept;

// How readMeter treats a finite value outside [floor, ceiling].
enum class OutOfRange
{
    clamp,   // held at the nearer end (a level of 2000 shows as the ceiling)
    floor    // taken as the floor (a pitch of 300 means "no voice")
};

// The one way a live display reads a meter the audio thread publishes: a value
// that is not finite becomes `floor`, one outside [floor, ceiling] is clamped or
// becomes the floor, and with `stepsPerUnit` > 0 the result is quantised
// (round (v * stepsPerUnit) / stepsPerUnit: 10000 for the main meters, 10 for dB
// readouts), so comparisons with the last shown value are stable and nothing
// shows "nan".
float sanitiseMeter (float value, float floor, float ceiling, float stepsPerUnit = 0.0f,
                     OutOfRange outOfRange = OutOfRange::clamp) noexcept;

inline float readMeter (const std::atomic<float>& meter, float floor, float ceiling, float stepsPerUnit = 0.0f,
                        OutOfRange outOfRange = OutOfRange::clamp) noexcept
{
    return sanitiseMeter (meter.load (std::memory_order_relaxed), floor, ceiling, stepsPerUnit, outOfRange);
}
} // namespace zel_style
