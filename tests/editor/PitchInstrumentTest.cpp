/*
 * Checks the pitch display component on its own. A table of meter readings is fed through
 * update(), and each row's expected texts are compared with what view() reports and with pixels
 * read from a snapshot. Further tests pin that cents print as whole numbers, that tiny confidence
 * and pitch moves are ignored, and that keys past note 127 are dimmed. The last test saves
 * screenshots of typical states. keyPoint mirrors the keyboard layout so that one pixel can be
 * sampled on each key.
 */
#include "EditorProbe.h"

#include "ExtendedPages/PitchInstrument.h"
#include "PluginEditor/EditorStyle.h"

#include <gtest/gtest.h>

#include <limits>

using namespace zel_style;

namespace
{
constexpr auto notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr auto inf = std::numeric_limits<float>::infinity();
constexpr int width = 330;
constexpr int height = 334;
// The keyboard spreads width minus 34 pixels over 14 white-key widths: 296 / 14 ≈ 21.14 pixels
// each.
constexpr float keyWidth = (float) (width - 34) / 14.0f;
// Plain face colour of an undimmed white key, compared against in the dimming test.
const juce::Colour whiteKeyFace { 0xff626b73 };

// Centre of a key's upper part (clear of labels, dots and neighbouring black keys).
juce::Point<int> keyPoint (int note, int start)
{
    int whites = 0;
    for (int n = start; n < note; ++n)
        whites += PitchInstrument::black (n) ? 0 : 1;
    const float x = PitchInstrument::black (note) ? 17.0f + (float) whites * keyWidth
                                                  : 17.0f + ((float) whites + 0.48f) * keyWidth;
    return { juce::roundToInt (x), 290 };
}

// One row of expectations: the three meters passed to update(), the three texts and the
// description, the lit segment count, the keyboard start, the detected and target keys (-1 for
// none) and the needle x.
struct Shown
{
    const char* what;
    float pitch, target, confidence;
    const char* note;
    const char* cents;
    const char* targetLine;
    const char* description;
    int segments, start, detected, targetKey;
    float needleX; // -1: no needle
};

// Needle positions on a 330-wide display: 27 + (cents + 100) * 276 / 200.
const Shown shownCases[] = {
    { "no voice", -1.0f, -1.0f, 0.0f, "--", "AWAITING VOICE", "Sing or play a vocal", "No voiced input", 0, 48, -1, -1, -1.0f },
    { "on target", 60.0f, 60.0f, 1.0f, "C4", "0 ct", "Target  C4", "Detected C4, target C4", 10, 48, 60, 60, 165.0f },
    // At a half-semitone the name, the cents' reference and the lit key take one
    // rounding (the upper note), so the display never names one key and lights another.
    { "half above, no target", 60.5f, -1.0f, 0.42f, "C#4", "-50 ct", "Sing or play a vocal", "Detected C#4, target --", 4, 48, 61, -1, 96.0f },
    { "half above an even note, with target", 62.5f, 62.0f, 0.8f, "D#4", "+50 ct", "Target  D4", "Detected D#4, target D4", 8, 48, 63, 62, 234.0f },
    { "half below, no target", 59.5f, -1.0f, 0.07f, "C4", "-50 ct", "Sing or play a vocal", "Detected C4, target --", 1, 48, 60, -1, 96.0f },
    { "just under a half", 60.49f, -1.0f, 0.5f, "C4", "+49 ct", "Sing or play a vocal", "Detected C4, target --", 5, 48, 60, -1, 232.62f },
    { "sharp of target", 60.37f, 60.0f, 0.9f, "C4", "+37 ct", "Target  C4", "Detected C4, target C4", 9, 48, 60, 60, 216.06f },
    { "far flat pins left", 57.0f, 60.0f, 0.6f, "A3", "-300 ct", "Target  C4", "Detected A3, target C4", 6, 48, 57, 60, 27.0f },
    { "far sharp pins right", 64.0f, 60.0f, 0.3f, "E4", "+400 ct", "Target  C4", "Detected E4, target C4", 3, 48, 64, 60, 303.0f },
    { "target without voice", -1.0f, 67.0f, 0.8f, "--", "AWAITING VOICE", "Sing or play a vocal", "No voiced input", 0, 48, -1, -1, -1.0f },
    { "top of the range", 126.0f, -1.0f, 1.0f, "F#9", "0 ct", "Sing or play a vocal", "Detected F#9, target --", 10, 108, 126, -1, 165.0f },
    { "highest note", 127.0f, -1.0f, 1.0f, "G9", "0 ct", "Sing or play a vocal", "Detected G9, target --", 10, 108, 127, -1, 165.0f },
    { "bottom of the range", 5.0f, 7.0f, 1.0f, "F-1", "-200 ct", "Target  G-1", "Detected F-1, target G-1", 10, 0, 5, 7, 27.0f },
    { "pitch not a number", notANumber, 60.0f, 1.0f, "--", "AWAITING VOICE", "Sing or play a vocal", "No voiced input", 0, 48, -1, -1, -1.0f },
    { "pitch infinite", inf, -1.0f, 1.0f, "--", "AWAITING VOICE", "Sing or play a vocal", "No voiced input", 0, 48, -1, -1, -1.0f },
    { "pitch above 127", 127.5f, -1.0f, 1.0f, "--", "AWAITING VOICE", "Sing or play a vocal", "No voiced input", 0, 48, -1, -1, -1.0f },
    { "pitch slightly negative", -0.001f, 60.0f, 1.0f, "--", "AWAITING VOICE", "Sing or play a vocal", "No voiced input", 0, 48, -1, -1, -1.0f },
    { "target and confidence not numbers", 62.0f, notANumber, notANumber, "D4", "0 ct", "Sing or play a vocal", "Detected D4, target --", 0, 48, 62, -1, 165.0f },
    { "target negative, confidence above 1", 62.0f, -0.5f, 2.0f, "D4", "0 ct", "Sing or play a vocal", "Detected D4, target --", 10, 48, 62, -1, 165.0f },
    { "target infinite, confidence -inf", 62.0f, -inf, -inf, "D4", "0 ct", "Sing or play a vocal", "Detected D4, target --", 0, 48, 62, -1, 165.0f },
};
} // namespace

// Each row gets a fresh component in its own window and a single update. No earlier row's state,
// nor the small-change thresholds tested below, can then hide a value.
TEST (PitchInstrument, ShowsWhatTheMetersSay)
{
    for (const auto& c : shownCases)
    {
        SCOPED_TRACE (c.what);
        PitchInstrument instrument;
        probe::Window window (instrument, { 0, 0, width, height });
        // In the rows, cents are measured against the target when it is valid and against the
        // rounded detected note otherwise: 62.5 with target 62 reads +50, and 60.5 without a
        // target reads -50 from C#4. Segment counts match confidence × 10 rounded and held to
        // 0..10 (0.07 gives 1, 2.0 gives 10, NaN and -inf give 0). Rows without a voice light
        // none.
        instrument.update (c.pitch, c.target, c.confidence);
        const auto v = instrument.view();

        EXPECT_EQ (v.note, juce::String (c.note));
        EXPECT_EQ (v.cents, juce::String (c.cents));
        EXPECT_EQ (v.targetLine, juce::String (c.targetLine));
        EXPECT_EQ (instrument.getDescription(), juce::String (c.description));
        EXPECT_EQ (v.litSegments, c.segments);
        // The start is 48 for middle notes, 108 near the top and 0 at the bottom, so in every row
        // the 24 keys from it include the detected note.
        EXPECT_EQ (v.keyboardStart, c.start);
        EXPECT_EQ (v.detectedKey, c.detected);
        EXPECT_EQ (v.targetKey, c.targetKey);
        // A negative needleX means no needle. Voiced rows place it at 27 + (cents + 100) × 1.38,
        // held to 27..303, so -300 ct pins at 27 and +400 ct at 303.
        if (c.needleX < 0.0f)
        {
            EXPECT_LT (v.needleX, 0.0f);
        }
        else
        {
            EXPECT_NEAR (v.needleX, c.needleX, 0.01f);
        }

        // The picture agrees: lit key, needle and confidence segments.
        const auto image = probe::snapshot (instrument);
        // Among the 24 drawn keys, only the detected key may show phosphor on row 290. A target is
        // marked by a dot lower on its key, below the sampled row, so it never counts here.
        for (int note = v.keyboardStart; note < v.keyboardStart + 24; ++note)
        {
            const auto at = keyPoint (note, v.keyboardStart);
            const auto colour = probe::pixel (image, at.x, at.y);
            EXPECT_EQ (probe::near (colour, phosphor), note == c.detected)
                << "key " << note << " is " << probe::describe (colour);
        }
        if (c.needleX >= 0.0f)
        {
            // Row 201 crosses the needle; the expected x is rounded to a whole pixel.
            EXPECT_TRUE (probe::near (probe::pixel (image, juce::roundToInt (c.needleX), 201), phosphor));
        }
        // Segments are sampled at 9-pixel steps along row 257, starting 113 pixels left of the
        // right edge. Exactly the first c.segments of them must be lit.
        for (int j = 0; j < 10; ++j)
            EXPECT_EQ (probe::near (probe::pixel (image, width - 113 + 9 * j, 257), phosphor), j < c.segments)
                << "segment " << j;
    }
}

TEST (PitchInstrument, CentsAreWholeWhereFloatNoiseWouldShow)
{
    // The hundredth-quantised pitch minus the target is not a whole number of cents
    // in float arithmetic; the framework's float conversion prints the noise.
    const auto raw = juce::String ((std::round (60.37f * 100.0f) / 100.0f - 60.0f) * 100.0f);
    // Confirms the premise: if plain float arithmetic already printed a whole number, the sweep
    // below would prove nothing.
    ASSERT_TRUE (raw.containsChar ('.')) << raw;

    PitchInstrument instrument;
    instrument.setSize (width, height);
    // Sweeps ±1.5 semitones around the target in steps of one hundredth. At 37 hundredths the text
    // must be "+37 ct" and centsValue 37, while zero prints with no sign.
    for (int hundredths = -150; hundredths <= 150; ++hundredths)
    {
        // One component is reused across the sweep, so each one-hundredth step must count as a
        // real change and pass the pitch threshold.
        instrument.update (60.0f + (float) hundredths / 100.0f, 60.0f, 1.0f);
        const auto v = instrument.view();
        const auto expected = (hundredths > 0 ? "+" : "") + juce::String (hundredths) + " ct";
        ASSERT_EQ (v.cents, expected) << hundredths << " hundredths";
        ASSERT_EQ (v.centsValue, hundredths);
    }
}

TEST (PitchInstrument, SmallConfidenceMovesDoNotChangeTheDisplay)
{
    PitchInstrument instrument;
    instrument.setSize (width, height);
    instrument.update (60.0f, 60.0f, 0.44f);
    // 0.44 × 10 rounds to 4.
    ASSERT_EQ (instrument.view().litSegments, 4);

    instrument.update (60.0f, 60.0f, 0.45f); // a 0.01 move: ignored, so segment 4 stays dark
    EXPECT_EQ (instrument.view().litSegments, 4);
    instrument.update (60.0f, 60.0f, 0.46f); // 0.02 from what shows
    EXPECT_EQ (instrument.view().litSegments, 5);

    // A pitch change within the same hundredth of a semitone is no change either.
    instrument.update (60.004f, 60.0f, 0.46f);
    EXPECT_EQ (instrument.view().cents, "0 ct");
}

TEST (PitchInstrument, KeysBeyondNote127AreDimmedAndTheTargetIsDotted)
{
    PitchInstrument instrument;
    probe::Window window (instrument, { 0, 0, width, height });
    // A pitch of 126 puts the keyboard at 108, showing keys 108..131, four of which lie past note
    // 127; the target, 124, gets the dot.
    instrument.update (126.0f, 124.0f, 1.0f);
    const auto image = probe::snapshot (instrument);
    probe::savePng (image, "pitch-top-of-range");

    // Expected colour of a dimmed white key: the plain face with the shadow colour at 70% alpha
    // laid over it.
    const auto dimmedWhite = whiteKeyFace.overlaidWith (shadow.withAlpha (0.7f));
    for (int note : { 129, 131 })
    {
        const auto at = keyPoint (note, 108);
        EXPECT_TRUE (probe::near (probe::pixel (image, at.x, at.y), dimmedWhite)) << note;
    }
    // Note 127 is still in range and keeps the plain face.
    const auto white = keyPoint (127, 108);
    EXPECT_TRUE (probe::near (probe::pixel (image, white.x, white.y), whiteKeyFace));

    // The target dot (accent) sits low on key 124, a white key.
    const auto dot = keyPoint (124, 108);
    // y = 280 + 39 - 7 = 312, well below row 290 where keyPoint samples, so the dot does not
    // disturb the lit-key check.
    EXPECT_TRUE (probe::near (probe::pixel (image, dot.x, 280 + 39 - 7), accent));
}

TEST (PitchInstrument, ScreenshotsOfItsStates)
{
    const struct
    {
        const char* name;
        float pitch, target, confidence;
    } states[] = {
        { "pitch-no-voice", -1.0f, -1.0f, 0.0f },
        { "pitch-on-target", 60.0f, 60.0f, 0.95f },
        { "pitch-sharp-of-target", 62.37f, 62.0f, 0.62f },
        { "pitch-between-notes", 60.5f, -1.0f, 0.42f },
    };
    for (const auto& s : states)
    {
        PitchInstrument instrument;
        probe::Window window (instrument, { 0, 0, width, height });
        instrument.update (s.pitch, s.target, s.confidence);
        probe::pump();
        // Each state writes a named PNG for inspection; only the file's existence is checked.
        const auto file = probe::savePng (probe::snapshot (instrument), s.name);
        EXPECT_TRUE (file.existsAsFile()) << s.name;
    }
}
