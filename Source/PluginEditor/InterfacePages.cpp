// Each page's widgets, built on the page's first visit and kept until the
// editor closes. The order of a page's list is what layout and disclosure index.

#include "PluginEditor/Interface.h"
#include "PluginProcessor/PluginProcessor.h"

namespace
{
using Row = ZelVoxEditor::Interface::Row;

constexpr auto dial = Control::dial;
constexpr auto choice = Control::choice;
constexpr auto toggle = Control::toggle;

// Returns the fixed row list for one of the editor's pages: 1 is pitch, 2 compression, 3
// de-essing, 4 saturation, 5 reverb, 6 delay and 7 drive. The lists are function-local statics, so
// they are built on the first call and shared by every editor afterwards. Each row reads id,
// label, kind, value suffix, tooltip; an empty tip gives no tooltip text.
const std::vector<Row>& rowsOf (int page)
{
    // Row positions are indices into controls[1]. Transpose must stay sixth (index 5), because
    // ensurePage reaches it as controls[1][5]; inserting a row above it would restyle the wrong
    // dial.
    static const std::vector<Row> tune {
        { "tune.key", "Key", choice, "", "" },
        { "tune.scale", "Scale", choice, "", "" },
        { "tune.speed", "Retune speed", dial, " ms", "" },
        { "tune.amount", "Correction", dial, " %", "" },
        { "tune.humanize", "Humanize", dial, " %", "" },
        { "tune.transpose", "Transpose", dial, " st", "" },
        { "tune.tracking", "Tracking", dial, " %", "" },
        { "tune.vibrato", "Vibrato depth", dial, " ct", "" },
        { "tune.vibratoRate", "Vibrato rate", dial, " Hz", "" },
        { "tune.midi", "MIDI target", toggle, "", "Use held MIDI notes as pitch-correction targets" },
    };
    static const std::vector<Row> comp {
        { "comp.threshold", "Threshold", dial, " dB", "" },
        { "comp.ratio", "Ratio", choice, "", "" },
        { "comp.attack", "Attack", choice, "", "" },
        { "comp.release", "Release", dial, " ms", "" },
        { "comp.knee", "Knee", choice, "", "" },
        { "comp.makeup", "Makeup", dial, " dB", "" },
        { "comp.mix", "Parallel mix", dial, " %", "" },
        { "comp.type", "Detector", choice, "", "" },
        { "comp.thrust", "Thrust", choice, "", "" },
        { "comp.link", "Stereo link", dial, " %", "" },
    };
    static const std::vector<Row> deess {
        { "deess.frequency", "Frequency", dial, " Hz", "" },
        { "deess.threshold", "Threshold", dial, " dB", "" },
        { "deess.range", "Max reduction", dial, " dB", "" },
        { "deess.mode", "Processing", choice, "", "" },
        { "deess.filter", "Detector filter", choice, "", "" },
        { "deess.listen", "Listen", toggle, "", "Monitor the sibilance detector signal" },
        { "deess.ratio", "Ratio", dial, ":1", "" },
        { "deess.attack", "Attack", dial, " ms", "" },
        { "deess.release", "Release", dial, " ms", "" },
    };
    // The band count leads the list, followed by the shared drive and mix. The five Split rows
    // come last, one per possible crossover.
    static const std::vector<Row> sat {
        { "sat.bands", "Band count", choice, "", "" },
        { "sat.drive", "Global drive", dial, " dB", "" },
        { "sat.mix", "Parallel mix", dial, " %", "" },
        { "sat.cross1", "Split 1", dial, " Hz", "" },
        { "sat.cross2", "Split 2", dial, " Hz", "" },
        { "sat.cross3", "Split 3", dial, " Hz", "" },
        { "sat.cross4", "Split 4", dial, " Hz", "" },
        { "sat.cross5", "Split 5", dial, " Hz", "" },
    };
    static const std::vector<Row> verb {
        { "verb.size", "Room size", dial, " %", "" },
        { "verb.decay", "Decay", dial, " s", "" },
        { "verb.predelay", "Pre-delay", dial, " ms", "" },
        { "verb.mix", "Wet mix", dial, " %", "" },
        { "verb.damping", "Damping", dial, " Hz", "" },
        { "verb.lowcut", "Low cut", dial, " Hz", "" },
        { "verb.width", "Stereo width", dial, " %", "" },
        { "verb.duck", "Vocal ducking", dial, " %", "" },
    };
    static const std::vector<Row> delay {
        { "delay.time", "Delay time", dial, " ms", "" },
        { "delay.feedback", "Feedback", dial, " %", "" },
        { "delay.mix", "Wet mix", dial, " %", "" },
        { "delay.mode", "Character", choice, "", "" },
        { "delay.division", "Beat division", choice, "", "" },
        { "delay.lowcut", "Low cut", dial, " Hz", "" },
        { "delay.highcut", "High cut", dial, " Hz", "" },
        { "delay.duck", "Vocal ducking", dial, " %", "" },
        { "delay.sync", "Host sync", toggle, "", "" },
    };
    static const std::vector<Row> drive {
        { "drive.amount", "Drive", dial, " dB", "" },
        { "drive.tone", "Tone", dial, " Hz", "" },
        { "drive.bias", "Asymmetry", dial, "", "" },
        { "drive.output", "Output trim", dial, " dB", "" },
        { "drive.mix", "Parallel mix", dial, " %", "" },
        { "drive.style", "Character", choice, "", "" },
    };
    // Any page without rows gets this empty list, so the caller's loop runs zero times. It is
    // static so the returned reference stays valid after the call.
    static const std::vector<Row> none;

    // Pages 0, 8, 9 and 10 have no rows here. Their views are built by ensurePage or painted
    // directly.
    switch (page)
    {
        case 1: return tune;
        case 2: return comp;
        case 3: return deess;
        case 4: return sat;
        case 5: return verb;
        case 6: return delay;
        case 7: return drive;
        default: return none;
    }
}
} // namespace

// Makes one Control bound by id to the processor's parameter tree and adds it as a hidden child.
// Layout and disclosure decide later when it is shown. The page's vector owns it through
// unique_ptr, in call order, which is the order layout relies on. pageIndex is not range-checked
// here.
void ZelVoxEditor::Interface::add (int pageIndex, const juce::String& id, const juce::String& label,
                                   Control::Kind kind, const juce::String& suffix, const juce::String& tip)
{
    auto control = std::make_unique<Control> (processor.parameters, id, label, kind, suffix, tip);
    addChildComponent (*control);
    controls[(size_t) pageIndex].push_back (std::move (control));
}

// Builds the widgets of page `next` the first time it is asked for; repeat calls return without
// changing anything. Pages 8, 9 and 10 each own dedicated components, and a null pointer marks
// them as not yet built. Pages 1 to 7 count as built once their controls vector is non-empty. Any
// other value does nothing. Every widget is added hidden, so calling this never changes what is on
// screen.
void ZelVoxEditor::Interface::ensurePage (int next)
{
    if (next == 9)
    {
        if (gatePage == nullptr)
        {
            gatePage = std::make_unique<ExtendedGatePage> (processor);
            addChildComponent (*gatePage);
        }
        return;
    }

    if (next == 10)
    {
        if (ravuzPage == nullptr)
        {
            ravuzPage = std::make_unique<RavuzPage> (processor);
            // The Continue offline action leaves this page for tab 0.
            ravuzPage->onContinueOffline = [this] { selectTab (0); };
            addChildComponent (*ravuzPage);
        }
        return;
    }

    if (next == 8)
    {
        if (eqInstrument == nullptr)
        {
            eqInstrument = std::make_unique<EQInstrument> (processor);
            // Bands arrive zero-based and combo box ids start at 1, because id 0 means no
            // selection. Band 2, for example, selects id 3. The synchronous notification runs the
            // selector's own change handling before this callback returns.
            eqInstrument->onBandSelected = [this] (int band) {
                eqBandSelector.setSelectedId (band + 1, juce::sendNotificationSync);
            };
            addChildComponent (*eqInstrument);
            eqGainBank = std::make_unique<EQGainBank> (processor.parameters);
            addChildComponent (*eqGainBank);
            // Called only once the graph and gain bank both exist, so the band binding can reach
            // them.
            bindEQBand();
        }
        return;
    }

    // This also stops page 0 and any out-of-range page, which also keeps the controls index in
    // bounds for the rows below.
    if (next < 1 || next > 7 || ! controls[(size_t) next].empty())
        return;

    for (const auto& row : rowsOf (next))
        add (next, row.id, row.label, row.kind, row.suffix, row.tip);

    if (next == 1)
    {
        // Transpose reads best beside its dial.
        auto& transpose = controls[1][5]->slider;
        // Puts the text box to the right, editable (not read-only), at 70 by 23 pixels.
        transpose.setTextBoxStyle (juce::Slider::TextBoxRight, false, 70, 23);
    }
    else if (next == 4)
    {
        // Called only after the saturation rows exist, so the band binding can find them.
        bindBand();
    }
}
