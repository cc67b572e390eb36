#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "PluginEditor/DisplayCopy.h"

// The live pitch display of the ZelTune page: the detected note in large type,
// its deviation in cents on a needle scale, the correction target, a ten-segment
// confidence bar and a two-octave keyboard with the detected and target keys.
// It owns no timer: the Interface's timer feeds it through update, which repaints
// only the rows whose content changed. Opaque: its background covers every pixel.
class PitchInstrument : public juce::Component
{
public:
    // What the display shows for its current values; paint draws exactly this.
    struct View
    {
        juce::String note;          // "--" without a voice
        bool voiced = false;        // note and cents in phosphor, else muted
        juce::String cents;         // "+12 ct", "-50 ct", "0 ct" or "AWAITING VOICE"
        juce::String targetLine;    // "Target  C4" or "Sing or play a vocal"
        int centsValue = 0;         // whole cents from the reference note
        float needleX = -1.0f;      // needle centre; negative when no needle shows
        int litSegments = 0;        // confidence segments lit, 0 to 10
        int keyboardStart = 48;     // lowest of the 24 keys shown
        int detectedKey = -1;       // lit key, -1 for none
        int targetKey = -1;         // key with the target dot, -1 for none
    };

    PitchInstrument();
    ~PitchInstrument() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // Takes the processor's detected pitch and target (MIDI note numbers, -1 for
    // none) and the detection confidence; repaints only when what shows changes.
    void update (float p, float t, float c);

    View view() const;

    static bool black (int note) noexcept;

private:
    void paintKeyboard (juce::Graphics&, juce::Rectangle<int> area);
    // Repaints the rows (note, cents, target line, needle, segments, keyboard)
    // that differ between two views.
    void repaintChanges (const View& before, const View& after);

    juce::Image shell;
    DisplayCopy shellOnScreen { juce::Image::RGB }; // the shell is opaque
    float pitch = -1.0f;
    float target = -1.0f;
    float confidence = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PitchInstrument)
};
