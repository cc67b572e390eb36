// Each of the nine units over a few settings: the first set from the start,
// the second from the block that crosses the middle of the render (so glides,
// crossfades and on/off fades are part of every hash).

#include "RenderSet.h"

#include "GateEngine/GateEngine.h"
#include "PitchEngine/PitchEngine.h"
#include "ZelDSP/ZelComp.h"
#include "ZelDSP/ZelDeEss.h"
#include "ZelDSP/ZelSat.h"
#include "ZelEQ/ZelEQ.h"
#include "ZelEffects/ZelDelay.h"
#include "ZelEffects/ZelDrive.h"
#include "ZelEffects/ZelVerb.h"

#include <cmath>
#include <memory>

namespace renderhash
{
namespace
{
// Holds a unit's parameters for the start of a render and the parameters switched in at its
// middle.
template <typename Params>
struct Setting
{
    std::string name;
    Params first, second;
};

// Drives units with in-place channel pointers; for the gate, overload resolution picks the
// non-template GateEngine version over this template.
template <typename Unit>
void processUnit (Unit& unit, float* const* data, int channels, int samples)
{
    unit.process (data, channels, samples);
}

void processUnit (zel::GateEngine& gate, float* const* data, int channels, int samples)
{
    // The gate's process takes two extra arguments, which are given nullptr and 0 here.
    gate.process (data, channels, samples, nullptr, 0);
}

// Each trace overload appends what that unit publishes after a block, and the order of values
// within each overload is part of the hash.
void trace (const zel::ZelComp& u, std::vector<float>& t) { t.push_back (u.gainReductionDb()); }
void trace (const zel::ZelDeEss& u, std::vector<float>& t) { t.push_back (u.gainReductionDb()); }
void trace (const zel::PitchEngine& u, std::vector<float>& t)
{
    t.insert (t.end(), { u.detectedMidi(), u.targetMidi(), u.confidence(), static_cast<float> (u.latencySamples()) });
}
void trace (const zel::GateEngine& u, std::vector<float>& t)
{
    t.insert (t.end(), { u.inputDb(), u.detectorDb(), u.reductionDb(), u.noiseFloorDb(), u.effectiveThresholdDb(),
                         u.isOpen() ? 1.0f : 0.0f, static_cast<float> (u.latencySamples()) });
}
// Units without a trace overload add nothing, so their hash covers audio only.
template <typename Unit>
void trace (const Unit&, std::vector<float>&) {}

// Renders one unit type over every setting, signal, channel count and rate, with a fresh unit for
// each render so no state carries over between renders.
template <typename Unit, typename Params>
void renderUnit (const std::string& group, const std::vector<Setting<Params>>& settings, const Selection& selection,
                 const Sink& sink)
{
    for (const auto& setting : settings)
        for (const auto& signal : signalNames())
            for (int channels : channelCounts)
                for (double rate : rates)
                {
                    Render render;
                    // Names start with "unit/" plus the group, as in
                    // unit/comp/heavy/noise/mono/96000.
                    render.name = renderName ("unit/" + group, setting.name, signal, channels, rate);
                    // The name is built before any audio, so a filtered-out render costs only its
                    // name.
                    if (! selection.wants (render.name))
                        continue;

                    const int length = static_cast<int> (rate * renderSeconds);
                    for (int c = 0; c < channels; ++c)
                        render.audio.push_back (makeSignal (signal, rate, length, c));

                    auto unit = std::make_unique<Unit>();
                    // prepare gets largestBlock, the largest size blockSize yields, before the
                    // first parameters are set.
                    unit->prepare (rate, largestBlock);
                    unit->setParameters (setting.first);

                    bool switched = false;
                    // Two pointers cover the largest channel count; for mono, the unused entry
                    // stays null.
                    float* pointers[2] {};
                    for (int position = 0, block = 0; position < length; ++block)
                    {
                        const int n = std::min (blockSize (block), length - position);
                        // The switch happens before processing the block that crosses the
                        // midpoint: with 28800 samples, the second parameters apply from the start
                        // of the block that holds sample 14400.
                        if (! switched && position + n > length / 2)
                        {
                            unit->setParameters (setting.second);
                            switched = true;
                        }
                        for (int c = 0; c < channels; ++c)
                            pointers[c] = render.audio[static_cast<size_t> (c)].data() + position;
                        // Processing happens in place on render.audio, so the vectors already hold
                        // the output when the sink receives them.
                        processUnit (*unit, pointers, channels, n);
                        // One set of trace values is recorded per block, so the trace length
                        // depends on the block cycle and the render length.
                        trace (*unit, render.trace);
                        position += n;
                    }
                    sink (render);
                }
}

template <typename Params, typename Edit>
Params with (Params p, Edit edit)
{
    // Takes the base by value, edits the copy and returns it, so each variant derives from a base
    // without changing it.
    edit (p);
    return p;
}

void renderComp (const Selection& s, const Sink& sink)
{
    using P = zel::CompParameters;
    // Each Setting lists its start parameters, then its middle parameters; an offOn setting starts
    // disabled and turns on at the middle.
    const P d {};
    const auto heavy = with (d, [] (P& p) {
        p.thresholdDb = -36.0f; p.ratio = 12.0f; p.attackMs = 0.5f; p.releaseMs = 40.0f; p.knee = 2;
        p.makeupDb = 8.0f; p.mix = 0.8f; p.thrust = 2; p.link = 0.3f; });
    const auto feedback = with (d, [] (P& p) { p.feedback = true; p.thrust = 1; p.link = 0.0f; p.knee = 0; });
    const auto off = with (d, [] (P& p) { p.enabled = false; });
    // The wild start uses a threshold of 1e9, a negative ratio, a NaN attack and knee 9; its
    // second half uses extreme but finite values.
    renderUnit<zel::ZelComp, P> ("comp", {
        { "default", d, d },
        { "heavy", heavy, with (heavy, [] (P& p) { p.thresholdDb = -20.0f; p.ratio = 3.0f; p.knee = 0; p.makeupDb = 0.0f; }) },
        { "feedback", feedback, with (feedback, [] (P& p) { p.enabled = false; }) },
        { "offOn", off, d },
        { "wild", with (d, [] (P& p) { p.thresholdDb = 1.0e9f; p.ratio = -3.0f; p.attackMs = std::nanf (""); p.knee = 9; }),
          with (d, [] (P& p) { p.thresholdDb = -80.0f; p.ratio = 100.0f; p.attackMs = 0.01f; p.releaseMs = 5000.0f; }) },
    }, s, sink);
}

void renderDeEss (const Selection& s, const Sink& sink)
{
    using P = zel::DeEssParameters;
    const P d {};
    const auto band = with (d, [] (P& p) {
        p.mode = 1; p.filter = 1; p.thresholdDb = -40.0f; p.rangeDb = 24.0f; p.ratio = 12.0f;
        p.attackMs = 0.1f; p.releaseMs = 20.0f; p.frequencyHz = 4000.0f; });
    // offOn turns on at the middle with a 30000 Hz frequency, which is above half of every listed
    // rate; wideBand moves to 9000 Hz at the middle.
    renderUnit<zel::ZelDeEss, P> ("deess", {
        { "default", d, d },
        { "wideBand", band, with (band, [] (P& p) { p.frequencyHz = 9000.0f; p.thresholdDb = -30.0f; }) },
        { "listen", with (d, [] (P& p) { p.listen = true; p.thresholdDb = -50.0f; }), d },
        { "offOn", with (d, [] (P& p) { p.enabled = false; }), with (d, [] (P& p) { p.frequencyHz = 30000.0f; }) },
    }, s, sink);
}

void renderSat (const Selection& s, const Sink& sink)
{
    using P = zel::SatParameters;
    const P d {};
    const auto six = with (d, [] (P& p) {
        p.bands = 6; p.masterDriveDb = 12.0f; p.mix = 0.8f;
        // Band b gets the values 3b, 1 − 0.1b and b − 3, with style b, so band 2 gets {6, 0.8, −1,
        // 2}.
        for (int b = 0; b < 6; ++b)
            p.band[static_cast<size_t> (b)] = { 3.0f * static_cast<float> (b), 1.0f - 0.1f * static_cast<float> (b),
                                                -3.0f + static_cast<float> (b), b };
    });
    const auto one = with (d, [] (P& p) { p.bands = 1; p.band[0] = { 24.0f, 1.0f, -6.0f, 6 }; });
    renderUnit<zel::ZelSat, P> ("sat", {
        { "default", d, d },
        { "six", six, with (six, [] (P& p) {
              // Crossovers are given out of order, with one at 50000 Hz, above half of every rate.
              p.bands = 4; p.crossovers = { 120.0f, 90.0f, 3000.0f, 50000.0f, 8000.0f };
              // Styles rotate by three modulo seven, so style 5 becomes 1.
              for (auto& band : p.band) band.style = (band.style + 3) % 7; }) },
        { "one", one, with (one, [] (P& p) { p.band[0].style = 5; p.masterDriveDb = 30.0f; }) },
        { "offOn", with (six, [] (P& p) { p.enabled = false; }), six },
    }, s, sink);
}

void renderDrive (const Selection& s, const Sink& sink)
{
    using P = zel::DriveParameters;
    const P d {};
    const auto tube = with (d, [] (P& p) { p.style = 1; p.driveDb = 20.0f; p.bias = 0.3f; p.toneHz = 3000.0f; });
    const auto crush = with (d, [] (P& p) { p.style = 4; p.driveDb = 30.0f; p.mix = 1.0f; p.outputDb = 0.0f; });
    // tube moves to style 3 and a 90000 Hz tone at the middle, and onOff goes from style 2 to
    // disabled.
    renderUnit<zel::ZelDrive, P> ("drive", {
        { "default", d, d },
        { "tube", tube, with (tube, [] (P& p) { p.style = 3; p.toneHz = 90000.0f; }) },
        { "crush", crush, with (crush, [] (P& p) { p.style = 5; p.bias = -0.5f; }) },
        { "onOff", with (d, [] (P& p) { p.style = 2; }), with (d, [] (P& p) { p.enabled = false; }) },
        { "offOn", with (d, [] (P& p) { p.enabled = false; }), d },
    }, s, sink);
}

void renderDelay (const Selection& s, const Sink& sink)
{
    using P = zel::DelayParameters;
    const P d {};
    const auto on = with (d, [] (P& p) { p.enabled = true; });
    const auto stereo = with (on, [] (P& p) { p.mode = 0; p.timeMs = 50.0f; p.feedback = 0.6f; p.duck = 0.0f; });
    // sync goes from division 1 at 140 BPM to division 6 at 90 BPM at the middle.
    const auto sync = with (on, [] (P& p) { p.sync = true; p.division = 1; p.tempoBpm = 140.0f; });
    renderUnit<zel::ZelDelay, P> ("delay", {
        { "default", d, d },
        { "on", on, with (on, [] (P& p) { p.timeMs = 120.0f; p.feedback = 0.8f; }) },
        { "stereo", stereo, with (stereo, [] (P& p) { p.mode = 2; p.lowcutHz = 800.0f; p.highcutHz = 2000.0f; }) },
        { "sync", sync, with (sync, [] (P& p) { p.tempoBpm = 90.0f; p.division = 6; }) },
        { "onOff", stereo, d },
    }, s, sink);
}

void renderVerb (const Selection& s, const Sink& sink)
{
    using P = zel::VerbParameters;
    const P d {};
    const auto on = with (d, [] (P& p) { p.enabled = true; });
    // big sets a 30 s decay, full mix and width 2; at the middle, the second half drops width to 0
    // and raises the low cut to 900 Hz.
    const auto big = with (on, [] (P& p) {
        p.size = 1.0f; p.decaySeconds = 30.0f; p.predelayMs = 0.0f; p.width = 2.0f; p.duck = 0.0f; p.mix = 1.0f; });
    renderUnit<zel::ZelVerb, P> ("verb", {
        { "default", d, d },
        { "on", on, with (on, [] (P& p) { p.size = 0.2f; p.decaySeconds = 0.5f; p.dampingHz = 3000.0f; p.predelayMs = 200.0f; }) },
        { "big", big, with (big, [] (P& p) { p.width = 0.0f; p.lowcutHz = 900.0f; }) },
        { "onOff", on, d },
    }, s, sink);
}

void renderEQ (const Selection& s, const Sink& sink)
{
    using P = zel::EqParameters;
    const P d {};
    const auto shaped = with (d, [] (P& p) {
        p.band[0] = { 120.0f, 0.0f, 0.7f, 3 };
        p.band[1] = { 250.0f, 6.0f, 2.0f, 0 };
        p.band[2] = { 600.0f, 0.0f, 8.0f, 5 };
        p.band[3] = { 150.0f, 4.0f, 0.7f, 1 };
        p.band[4] = { 5000.0f, -4.0f, 0.7f, 2 };
        p.band[5] = { 12000.0f, 0.0f, 0.9f, 4 };
        p.band[6] = { 14000.0f, 12.0f, 1.0f, 6 };
    });
    const auto extreme = with (d, [] (P& p) {
        // Every band is set to 30000 Hz except band 1, which is reset to 5 Hz; the extreme render
        // returns to defaults at the middle.
        for (auto& band : p.band) band = { 30000.0f, 24.0f, 18.0f, 0 };
        p.band[1] = { 5.0f, -30.0f, 0.01f, 1 };
    });
    renderUnit<zel::ZelEQ, P> ("eq", {
        { "default", d, d },
        { "shaped", shaped, with (shaped, [] (P& p) { p.band[1].gainDb = -9.0f; p.band[4].frequencyHz = 2000.0f; p.band[0].type = 6; }) },
        { "extreme", extreme, d },
        { "offOn", with (shaped, [] (P& p) { p.enabled = false; }), shaped },
        { "onOff", shaped, with (shaped, [] (P& p) { p.enabled = false; }) },
    }, s, sink);
}

void renderPitch (const Selection& s, const Sink& sink)
{
    using P = zel::PitchParameters;
    const P d {};
    const auto major = with (d, [] (P& p) {
        // Uses retune and humanize of 0 with a 30-cent, 6 Hz vibrato; the second half transposes
        // by 5 and sets amount to 0.5.
        p.key = 2; p.scale = 1; p.retuneMs = 0.0f; p.humanize = 0.0f; p.vibratoCents = 30.0f; p.vibratoRateHz = 6.0f; });
    // analyseOnly starts disabled with analyseWhenBypassed set, then returns to defaults at the
    // middle.
    renderUnit<zel::PitchEngine, P> ("pitch", {
        { "default", d, d },
        { "major", major, with (major, [] (P& p) { p.transposeSemitones = 5.0f; p.amount = 0.5f; }) },
        { "midi", with (d, [] (P& p) { p.midiTargetMidi = 60.0f; p.retuneMs = 5.0f; }),
          with (d, [] (P& p) { p.midiTargetMidi = 67.0f; p.scale = 5; p.customMask = 0x0A5; }) },
        { "analyseOnly", with (d, [] (P& p) { p.enabled = false; p.analyseWhenBypassed = true; }), d },
    }, s, sink);
}

void renderGate (const Selection& s, const Sink& sink)
{
    using P = zel::GateParameters;
    const P d {};
    const auto expander = with (d, [] (P& p) {
        p.thresholdDb = -20.0f; p.ratio = 2.0f; p.rangeDb = 30.0f; p.holdMs = 0.0f; p.kneeDb = 12.0f;
        p.lookaheadMs = 0.0f; p.detector = 1; p.stereoLink = 0.0f; });
    // The adaptive setting turns on listen at the middle.
    const auto adaptive = with (d, [] (P& p) { p.adaptive = true; p.learn = true; p.noiseMarginDb = 6.0f; });
    const auto filters = with (d, [] (P& p) {
        p.highpassHz = 500.0f; p.lowpassHz = 2000.0f; p.sidechainGainDb = 12.0f; p.mix = 0.5f; p.outputDb = -6.0f; });
    // filters drops the high-pass to 0 Hz and the release to 1 ms at the middle.
    renderUnit<zel::GateEngine, P> ("gate", {
        { "default", d, d },
        { "expander", expander, with (expander, [] (P& p) { p.thresholdDb = -50.0f; }) },
        { "adaptive", adaptive, with (adaptive, [] (P& p) { p.listen = true; }) },
        { "filters", filters, with (filters, [] (P& p) { p.highpassHz = 0.0f; p.releaseMs = 1.0f; }) },
        { "offOn", with (d, [] (P& p) { p.enabled = false; }), d },
        // A mix other than 0, 0.5 and 1 while the gate closes: how wet and dry blend shows.
        { "partMix", with (expander, [] (P& p) { p.mix = 0.3f; }),
          with (expander, [] (P& p) { p.mix = 0.85f; p.thresholdDb = -50.0f; }) },
    }, s, sink);
}
} // namespace

void renderUnits (const Selection& selection, const Sink& sink)
{
    // This order fixes the order of the printed lines, and every unit receives the same selection
    // and sink.
    renderComp (selection, sink);
    renderDeEss (selection, sink);
    renderSat (selection, sink);
    renderDrive (selection, sink);
    renderDelay (selection, sink);
    renderVerb (selection, sink);
    renderEQ (selection, sink);
    renderPitch (selection, sink);
    renderGate (selection, sink);
}

} // namespace renderhash
