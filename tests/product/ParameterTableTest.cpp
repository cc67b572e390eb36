/*
 * Checks the processor's parameter table against an independently written pipe-separated table,
 * first as the static spec array and then as the parameter objects the host sees. documentedRows
 * parses the raw text into DocumentedRow records in table order, and kindName turns the spec's
 * kind enum into the table's kind text so both sides compare as strings. Row index i must match
 * both parameterSpecs[i] and entry i of the processor's parameter list, so reordering either
 * breaks these tests. Further tests pin the defaults the host opens on, whole-step snapping of
 * transpose, the dirty flag raised by each parameter change and cleared when consumed, and the
 * accepted bus layouts with an optional sidechain.
 */
#include <gtest/gtest.h>

#include "PluginProcessor/PluginProcessor.h"
#include "ProcessorFixture.h"

#include <map>
#include <sstream>

// The host interface, row by row, as the product documents it:
// id | name | kind | minimum | maximum | default | step | skew | unit | labels (';'-separated)
// Written independently of the code so a slip in either shows up here.
static const char* const documentedParameters = R"TABLE(
inputGain|Input gain|Float|-24|24|0|0.01|1|dB|
outputGain|Output gain|Float|-24|12|0|0.01|1|dB|
mix|Global mix|Float|0|100|100|0.01|1|%|
chainOrder|Chain order|Choice|0|2|0|1|1||Tune / EQ / DeEss / Comp / Sat;Tune / EQ / Comp / DeEss / Sat;Tune / EQ / Sat / Comp / DeEss
tune.enabled|ZelTune enabled|Bool|0|1|0|1|1||
tune.key|Song key|Choice|0|11|0|1|1||C;C#;D;D#;E;F;F#;G;G#;A;A#;B
tune.scale|Song scale|Choice|0|5|0|1|1||Chromatic;Major;Minor;Pentatonic;Dorian;Custom
tune.customMask|Custom note mask|Int|0|4095|4095|1|1||
tune.midi|MIDI target notes|Bool|0|1|0|1|1||
tune.speed|Retune speed|Float|0|400|40|0.01|0.5|ms|
tune.amount|Correction strength|Float|0|100|100|0.01|1|%|
tune.humanize|Humanize|Float|0|100|0|0.01|1|%|
tune.transpose|Transpose|Float|-12|12|0|1|1|st|
tune.tracking|Tracking|Float|0|100|50|0.01|1|%|
tune.vibrato|Vibrato depth|Float|0|100|0|0.01|1|ct|
tune.vibratoRate|Vibrato rate|Float|0.5|10|5|0.01|1|Hz|
comp.enabled|ZelComp enabled|Bool|0|1|0|1|1||
comp.threshold|Compression threshold|Float|-60|20|-18|0.01|1|dB|
comp.ratio|Compression ratio|Choice|0|6|1|1|1||1.5:1;2:1;3:1;4:1;6:1;10:1;Limit
comp.attack|Compressor attack|Choice|0|6|5|1|1||0.03 ms;0.1 ms;0.3 ms;1 ms;3 ms;10 ms;30 ms
comp.release|Compressor release|Float|50|2000|150|0.01|0.5|ms|
comp.knee|Compressor knee|Choice|0|2|1|1|1||Hard;Medium;Soft
comp.makeup|Compressor makeup|Float|0|24|0|0.01|1|dB|
comp.mix|Compressor mix|Float|0|100|100|0.01|1|%|
comp.type|Detector topology|Choice|0|1|0|1|1||New;Old
comp.thrust|Detector emphasis|Choice|0|2|0|1|1||Normal;Medium;Loud
comp.link|Stereo link|Float|0|100|100|0.01|1|%|
deess.enabled|ZelDeEss enabled|Bool|0|1|0|1|1||
deess.frequency|Sibilance frequency|Float|2000|16000|6000|1|0.5|Hz|
deess.threshold|De-esser threshold|Float|-60|0|-28|0.01|1|dB|
deess.range|De-esser range|Float|0|24|8|0.01|1|dB|
deess.mode|De-esser mode|Choice|0|1|0|1|1||Split;Wide
deess.filter|Sidechain shape|Choice|0|1|0|1|1||High-pass;Band-pass
deess.listen|Monitor sibilance|Bool|0|1|0|1|1||
deess.ratio|De-esser ratio|Float|2|20|6|0.01|1||
deess.attack|De-esser attack|Float|0.1|20|1|0.01|0.5|ms|
deess.release|De-esser release|Float|10|500|60|0.01|0.5|ms|
sat.enabled|ZelSat enabled|Bool|0|1|0|1|1||
sat.bands|Saturation band count|Choice|0|5|2|1|1||1;2;3;4;5;6
sat.drive|Saturation master drive|Float|0|24|0|0.01|1|dB|
sat.mix|Saturation mix|Float|0|100|100|0.01|1|%|
sat.cross1|Crossover 1|Float|30|18000|60|1|0.35|Hz|
sat.cross2|Crossover 2|Float|30|18000|250|1|0.35|Hz|
sat.cross3|Crossover 3|Float|30|18000|1000|1|0.35|Hz|
sat.cross4|Crossover 4|Float|30|18000|4000|1|0.35|Hz|
sat.cross5|Crossover 5|Float|30|18000|10000|1|0.35|Hz|
sat.b1.drive|Band 1 drive|Float|0|30|0|0.01|1|dB|
sat.b1.mix|Band 1 mix|Float|0|100|100|0.01|1|%|
sat.b1.level|Band 1 output|Float|-24|12|0|0.01|1|dB|
sat.b1.style|Band 1 style|Choice|0|6|0|1|1||Tape;Tube;Transformer;Soft Clip;Fold;Bitcrush;Rectify
sat.b2.drive|Band 2 drive|Float|0|30|0|0.01|1|dB|
sat.b2.mix|Band 2 mix|Float|0|100|100|0.01|1|%|
sat.b2.level|Band 2 output|Float|-24|12|0|0.01|1|dB|
sat.b2.style|Band 2 style|Choice|0|6|0|1|1||Tape;Tube;Transformer;Soft Clip;Fold;Bitcrush;Rectify
sat.b3.drive|Band 3 drive|Float|0|30|0|0.01|1|dB|
sat.b3.mix|Band 3 mix|Float|0|100|100|0.01|1|%|
sat.b3.level|Band 3 output|Float|-24|12|0|0.01|1|dB|
sat.b3.style|Band 3 style|Choice|0|6|0|1|1||Tape;Tube;Transformer;Soft Clip;Fold;Bitcrush;Rectify
sat.b4.drive|Band 4 drive|Float|0|30|0|0.01|1|dB|
sat.b4.mix|Band 4 mix|Float|0|100|100|0.01|1|%|
sat.b4.level|Band 4 output|Float|-24|12|0|0.01|1|dB|
sat.b4.style|Band 4 style|Choice|0|6|0|1|1||Tape;Tube;Transformer;Soft Clip;Fold;Bitcrush;Rectify
sat.b5.drive|Band 5 drive|Float|0|30|0|0.01|1|dB|
sat.b5.mix|Band 5 mix|Float|0|100|100|0.01|1|%|
sat.b5.level|Band 5 output|Float|-24|12|0|0.01|1|dB|
sat.b5.style|Band 5 style|Choice|0|6|0|1|1||Tape;Tube;Transformer;Soft Clip;Fold;Bitcrush;Rectify
sat.b6.drive|Band 6 drive|Float|0|30|0|0.01|1|dB|
sat.b6.mix|Band 6 mix|Float|0|100|100|0.01|1|%|
sat.b6.level|Band 6 output|Float|-24|12|0|0.01|1|dB|
sat.b6.style|Band 6 style|Choice|0|6|0|1|1||Tape;Tube;Transformer;Soft Clip;Fold;Bitcrush;Rectify
verb.enabled|ZelVerb enabled|Bool|0|1|0|1|1||
verb.size|Reverb size|Float|0|100|60|0.01|1|%|
verb.decay|Reverb decay|Float|0.2|12|2.4|0.01|0.5|s|
verb.predelay|Reverb predelay|Float|0|200|25|0.01|0.5|ms|
verb.damping|Reverb damping|Float|1000|18000|6500|1|0.5|Hz|
verb.lowcut|Reverb low cut|Float|20|1000|150|1|0.5|Hz|
verb.width|Reverb stereo width|Float|0|150|100|0.01|1|%|
verb.duck|Reverb ducking|Float|0|100|20|0.01|1|%|
verb.mix|Reverb mix|Float|0|100|18|0.01|1|%|
delay.enabled|ZelDelay enabled|Bool|0|1|0|1|1||
delay.time|Delay time|Float|1|2000|375|0.01|0.5|ms|
delay.feedback|Delay feedback|Float|0|95|35|0.01|1|%|
delay.mix|Delay mix|Float|0|100|20|0.01|1|%|
delay.mode|Delay mode|Choice|0|2|1|1|1||Stereo;Ping Pong;Tape
delay.lowcut|Delay low cut|Float|20|2000|180|1|0.5|Hz|
delay.highcut|Delay high cut|Float|500|18000|6500|1|0.5|Hz|
delay.duck|Delay ducking|Float|0|100|25|0.01|1|%|
delay.sync|Delay tempo sync|Bool|0|1|0|1|1||
delay.division|Delay note division|Choice|0|6|3|1|1||1/16;1/8;1/8 dotted;1/4;1/4 dotted;1/2;1 bar
drive.enabled|ZelDrive enabled|Bool|0|1|0|1|1||
drive.amount|Distortion drive|Float|0|36|8|0.01|1|dB|
drive.tone|Distortion tone|Float|500|18000|6000|1|0.5|Hz|
drive.bias|Distortion bias|Float|-0.5|0.5|0|0.001|1||
drive.output|Distortion output|Float|-24|6|-6|0.01|1|dB|
drive.mix|Distortion mix|Float|0|100|35|0.01|1|%|
drive.style|Distortion style|Choice|0|5|0|1|1||Soft Clip;Tube;Hard Clip;Wavefold;Bitcrush;Rectify
eq.enabled|ZelEQ enabled|Bool|0|1|0|1|1||
eq.b1.freq|EQ band 1 frequency|Float|20|20000|80|1|0.25|Hz|
eq.b1.gain|EQ band 1 gain|Float|-24|24|0|0.01|1|dB|
eq.b1.q|EQ band 1 bandwidth Q|Float|0.1|18|0.7071|0.001|0.5||
eq.b1.type|EQ band 1 filter type|Choice|0|6|0|1|1||Bell;Low Shelf;High Shelf;High Pass;Low Pass;Notch;Off
eq.b2.freq|EQ band 2 frequency|Float|20|20000|200|1|0.25|Hz|
eq.b2.gain|EQ band 2 gain|Float|-24|24|0|0.01|1|dB|
eq.b2.q|EQ band 2 bandwidth Q|Float|0.1|18|0.7071|0.001|0.5||
eq.b2.type|EQ band 2 filter type|Choice|0|6|0|1|1||Bell;Low Shelf;High Shelf;High Pass;Low Pass;Notch;Off
eq.b3.freq|EQ band 3 frequency|Float|20|20000|500|1|0.25|Hz|
eq.b3.gain|EQ band 3 gain|Float|-24|24|0|0.01|1|dB|
eq.b3.q|EQ band 3 bandwidth Q|Float|0.1|18|0.7071|0.001|0.5||
eq.b3.type|EQ band 3 filter type|Choice|0|6|0|1|1||Bell;Low Shelf;High Shelf;High Pass;Low Pass;Notch;Off
eq.b4.freq|EQ band 4 frequency|Float|20|20000|1200|1|0.25|Hz|
eq.b4.gain|EQ band 4 gain|Float|-24|24|0|0.01|1|dB|
eq.b4.q|EQ band 4 bandwidth Q|Float|0.1|18|0.7071|0.001|0.5||
eq.b4.type|EQ band 4 filter type|Choice|0|6|0|1|1||Bell;Low Shelf;High Shelf;High Pass;Low Pass;Notch;Off
eq.b5.freq|EQ band 5 frequency|Float|20|20000|3000|1|0.25|Hz|
eq.b5.gain|EQ band 5 gain|Float|-24|24|0|0.01|1|dB|
eq.b5.q|EQ band 5 bandwidth Q|Float|0.1|18|0.7071|0.001|0.5||
eq.b5.type|EQ band 5 filter type|Choice|0|6|0|1|1||Bell;Low Shelf;High Shelf;High Pass;Low Pass;Notch;Off
eq.b6.freq|EQ band 6 frequency|Float|20|20000|7000|1|0.25|Hz|
eq.b6.gain|EQ band 6 gain|Float|-24|24|0|0.01|1|dB|
eq.b6.q|EQ band 6 bandwidth Q|Float|0.1|18|0.7071|0.001|0.5||
eq.b6.type|EQ band 6 filter type|Choice|0|6|0|1|1||Bell;Low Shelf;High Shelf;High Pass;Low Pass;Notch;Off
eq.b7.freq|EQ band 7 frequency|Float|20|20000|14000|1|0.25|Hz|
eq.b7.gain|EQ band 7 gain|Float|-24|24|0|0.01|1|dB|
eq.b7.q|EQ band 7 bandwidth Q|Float|0.1|18|0.7071|0.001|0.5||
eq.b7.type|EQ band 7 filter type|Choice|0|6|0|1|1||Bell;Low Shelf;High Shelf;High Pass;Low Pass;Notch;Off
gate.enabled|Gate enabled|Bool|0|1|0|1|1||
gate.threshold|Gate threshold|Float|-96|0|-40|0.01|1|dB|
gate.hysteresis|Gate hysteresis|Float|0|24|6|0.01|1|dB|
gate.range|Gate range|Float|0|96|80|0.01|1|dB|
gate.ratio|Gate expansion ratio|Float|1|40|8|0.01|0.5|:1|
gate.attack|Gate attack|Float|0.01|100|1|0.01|0.4|ms|
gate.hold|Gate hold|Float|0|2000|60|0.01|0.5|ms|
gate.release|Gate release|Float|1|3000|120|0.01|0.4|ms|
gate.knee|Gate knee|Float|0|24|3|0.01|1|dB|
gate.lookahead|Gate lookahead|Float|0|20|3|0.01|1|ms|
gate.highpass|Gate key high-pass|Float|20|2000|80|0.01|0.4|Hz|
gate.lowpass|Gate key low-pass|Float|1000|20000|12000|0.01|0.5|Hz|
gate.link|Gate stereo link|Float|0|100|100|0.01|1|%|
gate.keyGain|Gate key gain|Float|-24|24|0|0.01|1|dB|
gate.margin|Gate noise margin|Float|0|36|12|0.01|1|dB|
gate.mix|Gate mix|Float|0|100|100|0.01|1|%|
gate.output|Gate output|Float|-24|24|0|0.01|1|dB|
gate.detector|Gate detector|Choice|0|1|0|1|1||Peak;RMS
gate.adaptive|Gate adaptive threshold|Bool|0|1|0|1|1||
gate.learn|Gate learn noise|Bool|0|1|0|1|1||
gate.listen|Gate listen key|Bool|0|1|0|1|1||
gate.external|Gate external sidechain|Bool|0|1|0|1|1||
midi.enabled|MIDI enabled|Bool|0|1|0|1|1||
midi.pitchEnabled|MIDI pitch notes|Bool|0|1|1|1|1||
midi.chordEnabled|MIDI chords|Bool|0|1|0|1|1||
midi.ccEnabled|MIDI continuous controllers|Bool|0|1|0|1|1||
midi.autoKey|MIDI auto key detection|Bool|0|1|1|1|1||
midi.preview|MIDI preview synth|Bool|0|1|0|1|1||
midi.key|MIDI key|Choice|0|11|0|1|1||C;C#;D;D#;E;F;F#;G;G#;A;A#;B
midi.scale|MIDI scale|Choice|0|5|0|1|1||Chromatic;Major;Minor;Pentatonic;Dorian;Custom
midi.customMask|MIDI custom mask|Int|0|4095|4095|1|1||
midi.transpose|MIDI transpose|Int|-24|24|0|1|1||
midi.min|MIDI lowest note|Int|0|127|36|1|1||
midi.max|MIDI highest note|Int|0|127|96|1|1||
midi.pitchChannel|MIDI pitch channel|Int|1|16|1|1|1||
midi.triggerChannel|MIDI trigger channel|Int|1|16|10|1|1||
midi.inversion|MIDI chord inversion|Int|0|3|0|1|1||
midi.threshold|MIDI threshold|Float|-96|0|-40|0.01|1|dB|
midi.confidence|MIDI confidence|Float|0|100|75|0.01|1|%|
midi.attack|MIDI note attack|Float|0|250|15|0.01|0.5|ms|
midi.release|MIDI note release|Float|0|1000|80|0.01|0.5|ms|
midi.hysteresis|MIDI note hysteresis|Float|0|100|25|0.01|1|ct|
midi.velocity|MIDI velocity sensitivity|Float|0|100|70|0.01|1|%|
midi.bendRange|MIDI bend range|Float|1|24|2|0.01|1|st|
midi.triggerThreshold|MIDI trigger sensitivity|Float|0|100|50|0.01|1|%|
midi.retrigger|MIDI trigger retrigger|Float|10|1000|120|0.01|0.5|ms|
midi.triggerGate|MIDI trigger gate|Float|5|1000|60|0.01|0.5|ms|
midi.ccRate|MIDI CC rate|Float|1|100|30|0.01|1|Hz|
midi.captureTempo|MIDI capture tempo|Float|20|300|120|0.01|1|BPM|
midi.previewLevel|MIDI preview level|Float|-48|0|-15|0.01|1|dB|
midi.bendMode|MIDI bend mode|Choice|0|2|1|1|1||Off;Continuous;Quantized
midi.chordType|MIDI chord type|Choice|0|8|0|1|1||Major;Minor;Sus2;Sus4;Diminished;Augmented;Dominant 7;Major 7;Minor 7
midi.previewVoice|MIDI preview voice|Choice|0|6|0|1|1||Keys;Bass;Pad;Pluck;Organ;Bell;Lead
midi.cc1|MIDI CC 1|Int|0|119|1|1|1||
midi.cc2|MIDI CC 2|Int|0|119|11|1|1||
midi.cc3|MIDI CC 3|Int|0|119|74|1|1||
midi.cc4|MIDI CC 4|Int|0|119|71|1|1||
midi.t1.enabled|MIDI trigger 1 enabled|Bool|0|1|0|1|1||
midi.t1.note|MIDI trigger 1 note|Int|0|127|36|1|1||
midi.t2.enabled|MIDI trigger 2 enabled|Bool|0|1|0|1|1||
midi.t2.note|MIDI trigger 2 note|Int|0|127|38|1|1||
midi.t3.enabled|MIDI trigger 3 enabled|Bool|0|1|0|1|1||
midi.t3.note|MIDI trigger 3 note|Int|0|127|42|1|1||
midi.t4.enabled|MIDI trigger 4 enabled|Bool|0|1|0|1|1||
midi.t4.note|MIDI trigger 4 note|Int|0|127|46|1|1||
midi.t5.enabled|MIDI trigger 5 enabled|Bool|0|1|0|1|1||
midi.t5.note|MIDI trigger 5 note|Int|0|127|49|1|1||
midi.cc1.inMin|MIDI CC 1 input minimum|Float|0|100|0|0.01|1|%|
midi.cc1.inMax|MIDI CC 1 input maximum|Float|0|100|100|0.01|1|%|
midi.cc1.outMin|MIDI CC 1 output minimum|Int|0|127|0|1|1||
midi.cc1.outMax|MIDI CC 1 output maximum|Int|0|127|127|1|1||
midi.cc2.inMin|MIDI CC 2 input minimum|Float|0|100|0|0.01|1|%|
midi.cc2.inMax|MIDI CC 2 input maximum|Float|0|100|100|0.01|1|%|
midi.cc2.outMin|MIDI CC 2 output minimum|Int|0|127|0|1|1||
midi.cc2.outMax|MIDI CC 2 output maximum|Int|0|127|127|1|1||
midi.cc3.inMin|MIDI CC 3 input minimum|Float|0|100|0|0.01|1|%|
midi.cc3.inMax|MIDI CC 3 input maximum|Float|0|100|100|0.01|1|%|
midi.cc3.outMin|MIDI CC 3 output minimum|Int|0|127|0|1|1||
midi.cc3.outMax|MIDI CC 3 output maximum|Int|0|127|127|1|1||
midi.cc4.inMin|MIDI CC 4 input minimum|Float|0|100|0|0.01|1|%|
midi.cc4.inMax|MIDI CC 4 input maximum|Float|0|100|100|0.01|1|%|
midi.cc4.outMin|MIDI CC 4 output minimum|Int|0|127|0|1|1||
midi.cc4.outMax|MIDI CC 4 output maximum|Int|0|127|127|1|1||
midi.triggerDynamic|MIDI trigger dynamics|Bool|0|1|1|1|1||
midi.chordChannel|MIDI chord channel|Int|1|16|1|1|1||
midi.chordRoot|MIDI chord root|Bool|0|1|1|1|1||
midi.chordFollow|MIDI follow octave|Bool|0|1|1|1|1||
midi.chordOctave|MIDI fixed octave|Int|0|8|4|1|1||
midi.chordTranspose|MIDI chord transpose|Int|-24|24|0|1|1||
midi.chordBend|MIDI chord bend|Bool|0|1|1|1|1||
midi.followTransport|MIDI follow host transport|Bool|0|1|1|1|1||
midi.monitorVoice|MIDI voice audio|Bool|0|1|1|1|1||
)TABLE";

namespace
{
// One parsed table row. The numeric cells are floats so they compare directly with the spec's
// fields under EXPECT_FLOAT_EQ, and labels stays empty for every row whose last cell is blank.
struct DocumentedRow
{
    std::string id, name, kind;
    // initial holds the default column. For Bool, Choice and Int rows it is a whole number that
    // the host test casts to int or compares against 0.5.
    float minimum, maximum, initial, step, skew;
    std::string unit;
    juce::StringArray labels;
};

// Splits the raw table into lines, skips blank ones, cuts each line on '|' and converts the cells.
// The vector keeps table order, and the tests use that order as the parameter index.
std::vector<DocumentedRow> documentedRows()
{
    std::vector<DocumentedRow> rows;
    for (auto& line : juce::StringArray::fromLines (documentedParameters))
    {
        // The raw literal begins with a newline straight after its opening delimiter and ends with
        // one before the closing delimiter, so its first and last lines are empty and must not
        // become rows.
        if (line.trim().isEmpty())
            continue;
        // No quote characters are given, so every '|' splits. A line ending in '|' yields a
        // trailing empty cell, which is how the blank labels column of non-choice rows is
        // represented.
        auto cells = juce::StringArray::fromTokens (line, "|", "");
        // Pads each row to ten cells, so a row that stops early reads its unit and labels as empty
        // instead of shifting anything.
        while (cells.size() < 10)
            cells.add ({});
        DocumentedRow row;
        row.id = cells[0].toStdString();
        row.name = cells[1].toStdString();
        row.kind = cells[2].toStdString();
        // Cells are parsed as written, so the EQ Q default stays 0.7071 here even though the host
        // snaps it to its 0.001 step (see the host test below).
        row.minimum = cells[3].getFloatValue();
        row.maximum = cells[4].getFloatValue();
        row.initial = cells[5].getFloatValue();
        row.step = cells[6].getFloatValue();
        row.skew = cells[7].getFloatValue();
        row.unit = cells[8].toStdString();
        // Labels are ';'-separated in the table because '|' already separates cells. Rows with a
        // blank last cell keep an empty list, whose join is an empty string.
        if (cells[9].isNotEmpty())
            row.labels = juce::StringArray::fromTokens (cells[9], ";", "");
        rows.push_back (row);
    }
    return rows;
}

// Maps each of the four enum kinds to the text used in the table's kind column. Any other value
// gives "?", which matches no row and so fails the comparison.
const char* kindName (zel::ParameterKind kind)
{
    switch (kind)
    {
        case zel::ParameterKind::Float: return "Float";
        case zel::ParameterKind::Bool: return "Bool";
        case zel::ParameterKind::Choice: return "Choice";
        case zel::ParameterKind::Int: return "Int";
    }
    return "?";
}
} // namespace

// Compares each documented row with the matching entry of zel::parameterSpecs by position, then
// checks the totals per kind and a few enum constants used as indices.
TEST (ParameterTable, HasTheDocumentedRowsInOrder)
{
    const auto rows = documentedRows();
    // Both counts are asserted before the loop, so a size mismatch stops the test before
    // parameterSpecs could be indexed past its end.
    ASSERT_EQ (rows.size(), 217u);
    ASSERT_EQ (zel::ParameterCount, 217u);

    // Tally of rows per kind text, filled inside the loop and checked against fixed counts
    // afterwards.
    std::map<std::string, int> kinds;
    for (std::size_t i = 0; i < rows.size(); ++i)
    {
        const auto& row = rows[i];
        const auto& spec = zel::parameterSpecs[i];
        // Tags every failure inside this iteration with the row index and id, so a single bad cell
        // points straight to its row.
        SCOPED_TRACE ("row " + std::to_string (i) + " " + row.id);
        EXPECT_EQ (spec.id, row.id);
        EXPECT_EQ (spec.name, row.name);
        EXPECT_EQ (kindName (spec.kind), row.kind);
        EXPECT_FLOAT_EQ (spec.minimum, row.minimum);
        EXPECT_FLOAT_EQ (spec.maximum, row.maximum);
        EXPECT_FLOAT_EQ (spec.initial, row.initial);
        EXPECT_FLOAT_EQ (spec.step, row.step);
        EXPECT_FLOAT_EQ (spec.skew, row.skew);
        EXPECT_EQ (spec.unit, row.unit);
        // The spec stores its choice labels as one '|'-joined string. Joining the parsed ';'
        // labels with '|' makes both sides comparable, and both sides are empty for non-choice
        // rows.
        EXPECT_EQ (juce::String (spec.choices), row.labels.joinIntoString ("|"));
        ++kinds[kindName (spec.kind)];
    }
    // The four counts add up to the table size: 123 + 33 + 33 + 28 = 217.
    EXPECT_EQ (kinds["Float"], 123);
    EXPECT_EQ (kinds["Bool"], 33);
    EXPECT_EQ (kinds["Choice"], 33);
    EXPECT_EQ (kinds["Int"], 28);

    // Enum constants index parameterSpecs directly. These three pin the first row (index 0), the
    // eighth row (index 7) and the last row (index 216) to their ids.
    EXPECT_STREQ (zel::parameterSpecs[zel::InputGain].id, "inputGain");
    EXPECT_STREQ (zel::parameterSpecs[zel::TuneMask].id, "tune.customMask");
    EXPECT_STREQ (zel::parameterSpecs[zel::MMonitorVoice].id, "midi.monitorVoice");
}

// Walks the same table through the host interface: lookup by id, position in getParameters(),
// name, version hint, and the range and default for each kind.
TEST_F (ProcessorFixture, HostSeesEveryParameterAsDocumented)
{
    const auto rows = documentedRows();
    // getParameters() is what the host enumerates, so the count is checked there rather than on
    // the spec array.
    ASSERT_EQ (processor->getParameters().size(), 217);

    for (std::size_t i = 0; i < rows.size(); ++i)
    {
        const auto& row = rows[i];
        SCOPED_TRACE ("row " + std::to_string (i) + " " + row.id);
        // Looks the parameter up by its string id. ASSERT_NE inside the loop ends the whole test
        // at the first missing id, not just that row.
        auto* parameter = processor->parameters.getParameter (row.id);
        ASSERT_NE (parameter, nullptr);
        // The host sees the parameters in table order.
        EXPECT_EQ (processor->getParameters()[static_cast<int> (i)], parameter);
        // The length limit of 100 is large enough that the longest documented name comes back
        // untruncated.
        EXPECT_EQ (parameter->getName (100), juce::String (row.name));
        EXPECT_EQ (parameter->getVersionHint(), 1);

        const auto& range = parameter->getNormalisableRange();
        // getDefaultValue() is normalised to 0..1, so it is mapped back through the parameter's
        // own range into real units before being compared with the table.
        const float defaultValue = range.convertFrom0to1 (parameter->getDefaultValue());

        // The kind column selects which concrete parameter class is expected and which properties
        // are checked. Any unrecognised kind falls through to the Int branch.
        if (row.kind == "Float")
        {
            auto* p = dynamic_cast<juce::AudioParameterFloat*> (parameter);
            ASSERT_NE (p, nullptr);
            EXPECT_FLOAT_EQ (range.start, row.minimum);
            EXPECT_FLOAT_EQ (range.end, row.maximum);
            EXPECT_FLOAT_EQ (range.interval, row.step);
            EXPECT_FLOAT_EQ (range.skew, row.skew);
            // Every Float row in the table has a plain skew, never a symmetric one.
            EXPECT_FALSE (range.symmetricSkew);
            EXPECT_EQ (parameter->getLabel(), juce::String (row.unit));
            // The framework snaps a default to the step grid (an eq Q default of
            // 0.7071 with step 0.001 opens at 0.707).
            EXPECT_NEAR (defaultValue, row.initial, row.step * 0.5f + 1.0e-4f);
        }
        else if (row.kind == "Bool")
        {
            // A Bool default is normalised to 0 or 1, so only its side of 0.5 is compared with the
            // table.
            ASSERT_NE (dynamic_cast<juce::AudioParameterBool*> (parameter), nullptr);
            EXPECT_EQ (parameter->getDefaultValue() > 0.5f, row.initial > 0.5f);
        }
        else if (row.kind == "Choice")
        {
            auto* p = dynamic_cast<juce::AudioParameterChoice*> (parameter);
            ASSERT_NE (p, nullptr);
            EXPECT_EQ (p->choices, row.labels);
            // This reads the current index and treats it as the default, so it depends on nothing
            // having changed the fixture's processor before this point.
            EXPECT_EQ (p->getIndex(), static_cast<int> (row.initial));
        }
        else
        {
            // Int parameters expose an integer range. The whole-number table values are cast so
            // start, end and current value compare exactly.
            auto* p = dynamic_cast<juce::AudioParameterInt*> (parameter);
            ASSERT_NE (p, nullptr);
            EXPECT_EQ (p->getRange().getStart(), static_cast<int> (row.minimum));
            EXPECT_EQ (p->getRange().getEnd(), static_cast<int> (row.maximum));
            EXPECT_EQ (p->get(), static_cast<int> (row.initial));
        }
    }
}

// Reads raw stored values, which are in real units. A choice is stored as its index, so
// "comp.ratio" at 1 is the second label, "2:1".
TEST_F (ProcessorFixture, DefaultsTheHostOpensOn)
{
    struct Case { const char* id; float value; };
    const Case cases[] = {
        { "comp.ratio", 1.0f },     // "2:1"
        { "comp.attack", 5.0f },    // "10 ms"
        { "comp.knee", 1.0f },      // "Medium"
        { "sat.bands", 2.0f },      // "3"
        { "delay.mode", 1.0f },     // "Ping Pong"
        { "delay.division", 3.0f }, // "1/4"
        { "midi.bendMode", 1.0f },  // "Continuous"
        { "tune.customMask", 4095.0f },
        { "eq.b1.q", 0.707f },      // 0.7071 snapped to its 0.001 grid by the framework
        { "tune.enabled", 0.0f }, { "comp.enabled", 0.0f }, { "deess.enabled", 0.0f },
        { "sat.enabled", 0.0f }, { "verb.enabled", 0.0f }, { "delay.enabled", 0.0f },
        { "drive.enabled", 0.0f }, { "eq.enabled", 0.0f }, { "gate.enabled", 0.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        // getRawParameterValue gives the atomic value in real units and null for an unknown id.
        // The assertion guards the load below.
        auto* value = processor->parameters.getRawParameterValue (c.id);
        ASSERT_NE (value, nullptr);
        // The tolerance of 1e-5 is tight enough that the Q case passes only with the snapped
        // 0.707, not with the documented 0.7071.
        EXPECT_NEAR (value->load(), c.value, 1.0e-5f);
    }
}

// Transpose is a Float with step 1. The host writes the normalised position of 3.4 st, (3.4 + 12)
// / 24 ≈ 0.642, and the stored value comes back snapped to the whole step 3.
TEST_F (ProcessorFixture, TransposeIsWholeSemitonesOnly)
{
    auto* transpose = processor->parameters.getParameter ("tune.transpose");
    transpose->setValueNotifyingHost (transpose->convertTo0to1 (3.4f));
    EXPECT_FLOAT_EQ (processor->parameters.getRawParameterValue ("tune.transpose")->load(), 3.0f);
}

// The dirty flag tells the processing side that parameters changed. Each parameter is flipped in
// turn and the flag is consumed after each change.
TEST_F (ProcessorFixture, AnyParameterChangeRaisesTheDirtyFlag)
{
    auto& dirty = ZelVoxProcessorTestAccess::dirty (*processor);
    // exchange(false) reads and clears in one step. It must return true on a fresh processor,
    // which is what makes the first block copy every parameter.
    EXPECT_TRUE (dirty.exchange (false)) << "the first block must always copy the parameters";

    for (auto* parameter : processor->getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        ASSERT_NE (ranged, nullptr);
        SCOPED_TRACE (ranged->getParameterID().toStdString());
        const float now = ranged->getValue();
        // Choosing the opposite end of the normalised range always makes a real change: for
        // example, mix at its default 100 is normalised to 1 and so is set to 0, and a Bool at 0
        // goes to 1.
        ranged->setValueNotifyingHost (now > 0.5f ? 0.0f : 1.0f);
        // Each single change must raise the flag again, since it was cleared by the previous
        // exchange.
        EXPECT_TRUE (dirty.exchange (false));
        EXPECT_FALSE (dirty.load()) << "consuming the flag clears it";
    }

    // A value approximately equal to the current one is no change at all.
    auto* gain = processor->parameters.getParameter ("inputGain");
    // Writing back the exact current value must not raise the flag. The loop's last exchange left
    // it false, so any true here would come from this call.
    gain->setValueNotifyingHost (gain->getValue());
    EXPECT_FALSE (dirty.load());
}

// Builds candidate layouts with the main input, a sidechain and the main output, and checks which
// ones the processor accepts. It then checks the bus counts, the sidechain's initial state and the
// name.
TEST_F (ProcessorFixture, AcceptsMonoAndStereoWithOptionalSidechainAndRefusesOthers)
{
    using Set = juce::AudioChannelSet;
    struct Case { Set input, output, sidechain; bool accepted; };
    const Case cases[] = {
        { Set::stereo(), Set::stereo(), Set::disabled(), true },
        { Set::mono(), Set::mono(), Set::disabled(), true },
        { Set::stereo(), Set::stereo(), Set::mono(), true },
        { Set::stereo(), Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::mono(), Set::stereo(), true },
        { Set::mono(), Set::stereo(), Set::disabled(), false },
        { Set::stereo(), Set::mono(), Set::disabled(), false },
        { Set::create5point1(), Set::create5point1(), Set::disabled(), false },
        { Set::stereo(), Set::stereo(), Set::create5point1(), false },
    };
    for (const auto& c : cases)
    {
        // The sidechain is added as the second input bus, matching the processor's two input buses
        // checked below.
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.input);
        layout.inputBuses.add (c.sidechain);
        layout.outputBuses.add (c.output);
        SCOPED_TRACE ((c.input.getDescription() + " -> " + c.output.getDescription() + ", sidechain "
                       + c.sidechain.getDescription()).toStdString());
        // Matching mono or stereo on input and output is accepted whatever the sidechain's mono or
        // stereo width. Mismatched widths, 5.1 on the main buses and a 5.1 sidechain are refused.
        EXPECT_EQ (processor->checkBusesLayoutSupported (layout), c.accepted);
    }

    EXPECT_EQ (processor->getBusCount (true), 2);
    EXPECT_EQ (processor->getBusCount (false), 1);
    // The sidechain bus exists but starts disabled, so the default layout is main input to main
    // output only.
    EXPECT_FALSE (processor->getBus (true, 1)->isEnabled()) << "the sidechain starts disabled";
    EXPECT_EQ (processor->getName(), "ZelVox+");
}
