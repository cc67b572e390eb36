/*
 * Checks that each mapped parameter reaches its unit inside the processor. For each case the
 * extras and then the change are set, after which prepareToPlay copies everything into the units.
 * Raw reads the processor's raw values, optionally with the changed parameter put back to its
 * default, and mapping::fill turns those values into expected and default structures. Units that
 * process audio are compared by running one shared probe signal through the inner unit and through
 * fresh units built from both structures. The ramps, gate and pitch are compared as space-joined
 * field strings of the processor's kept copies.
 */
#include "ProcessorHarness.h"
#include "ProcessorUnitAccess.h"

#include "Parameters/UnitMapping.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <memory>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

using namespace zeltest;

// Every mapped parameter, one at a time, set to a value away from its default:
// the unit inside the processor must behave exactly like a fresh unit given the
// structure that the parameter's conversion prescribes (percent to fraction,
// choice index, ratio and attack tables, band count index + 1, switch, dB as is),
// and differently from one given the default value, so a wrong field, a missing
// or doubled conversion or a value that never arrives shows up. The gate and the
// pitch unit are checked on the processor's kept copies of their structures.

namespace
{
// A parameter id and a value in the parameter's own units.
struct Setting
{
    const char* id;
    float value;
};

// Ramps, gate and pitch are compared as kept structures; the other units are compared by their
// audio.
enum class Unit { ramps, gate, pitch, comp, deess, sat, eq, verb, delay, drive };

struct MappingCase
{
    Unit unit;
    Setting change;
    std::vector<Setting> extras {}; // make the change audible
    // Also skips the check that the stored value differs from the default.
    bool behindTheTree = false;     // raw value stored directly (values the tree would snap)
    bool audible = true;            // false where the default and the change convert alike
};

// Linear search over zel::parameterSpecs by id; an unknown id records a non-fatal failure and
// yields 0, so the case still runs.
float defaultOf (const char* id)
{
    for (const auto& spec : zel::parameterSpecs)
        if (std::strcmp (spec.id, id) == 0)
            return spec.initial;
    ADD_FAILURE() << "no parameter " << id;
    return 0.0f;
}

// The processor's raw values, optionally with one parameter back at its default.
struct Raw
{
    ZelVoxProcessor& p;
    const char* restored = nullptr;

    // Returns the spec default for the restored id and the live atomic raw value for every other
    // id, so "restored" describes the processor as if only that one change had never happened.
    float operator() (const std::string& id) const
    {
        if (restored != nullptr && id == restored)
            return defaultOf (restored);
        return p.parameters.getRawParameterValue (id)->load();
    }
    // on treats anything above 0.5 as true; index truncates, so 6.9 gives 6; percent turns 37 into
    // 0.37.
    bool on (const std::string& id) const { return (*this) (id) > 0.5f; }
    int index (const std::string& id) const { return static_cast<int> ((*this) (id)); }
    float percent (const std::string& id) const { return (*this) (id) * 0.01f; }
};

// The band index is zero-based but names are one-based: band ("eq", 2, "gain") gives "eq.b3.gain".
std::string band (const char* group, size_t b, const char* field)
{
    return std::string (group) + ".b" + std::to_string (b + 1) + "." + field;
}

// Anything at or below -100 dB is exactly 0; otherwise the standard dB to amplitude conversion, so
// -6 dB gives about 0.501.
float gainOf (float dB) { return dB <= -100.0f ? 0.0f : std::pow (10.0f, dB * 0.05f); }

// The structures the mapping table prescribes for the processor's raw values; the
// fields no row feeds are set as the processor sets them without an editor, a
// held note or a play head.
struct RowReader
{
    const Raw& raw;
    float operator() (unsigned int row) const { return raw (zel::parameterSpecs[row].id); }
};

template <typename P>
P mapped (const Raw& r)
{
    P p;
    zel::mapping::fill (p, RowReader { r });
    return p;
}

// The enabled flag is set from the gate switch after fill, overriding whatever fill wrote there.
zel::GateParameters gateFrom (const Raw& r)
{
    auto g = mapped<zel::GateParameters> (r);
    g.enabled = r.on ("gate.enabled");
    return g;
}

// Every field in a fixed order, so a string comparison shows which field differs; a field left out
// here would go unchecked.
std::string describe (const zel::GateParameters& g)
{
    std::ostringstream s;
    s << g.enabled << ' ' << g.thresholdDb << ' ' << g.hysteresisDb << ' ' << g.rangeDb << ' ' << g.ratio << ' '
      << g.attackMs << ' ' << g.holdMs << ' ' << g.releaseMs << ' ' << g.kneeDb << ' ' << g.lookaheadMs << ' '
      << g.highpassHz << ' ' << g.lowpassHz << ' ' << g.detector << ' ' << g.stereoLink << ' ' << g.sidechainGainDb
      << ' ' << g.adaptive << ' ' << g.noiseMarginDb << ' ' << g.learn << ' ' << g.listen << ' ' << g.mix << ' '
      << g.outputDb;
    return s.str();
}

zel::PitchParameters pitchFrom (const Raw& r)
{
    auto p = mapped<zel::PitchParameters> (r);
    p.analyseWhenBypassed = false; // no editor
    p.midiTargetMidi = -1.0f;      // no note held
    return p;
}

std::string describe (const zel::PitchParameters& p)
{
    std::ostringstream s;
    s << p.enabled << ' ' << p.analyseWhenBypassed << ' ' << p.key << ' ' << p.scale << ' ' << p.customMask << ' '
      << p.retuneMs << ' ' << p.amount << ' ' << p.humanize << ' ' << p.tracking << ' ' << p.transposeSemitones
      << ' ' << p.vibratoCents << ' ' << p.vibratoRateHz << ' ' << p.midiTargetMidi;
    return s.str();
}

std::string describe (const ZelVoxProcessorUnitAccess::RampTargets& t)
{
    std::ostringstream s;
    s << t.inputGain << ' ' << t.outputGain << ' ' << t.mix << ' ' << t.sat << ' ' << t.comp << ' ' << t.deess << ' '
      << t.drive;
    return s.str();
}

// Gains as linear amplitudes, mix as a fraction and the four module switches as 0 or 1, in the
// field order of RampTargets.
ZelVoxProcessorUnitAccess::RampTargets rampsFrom (const Raw& r)
{
    auto switchOf = [&] (const char* id) { return r.on (id) ? 1.0f : 0.0f; };
    return { gainOf (r ("inputGain")), gainOf (r ("outputGain")), r.percent ("mix"), switchOf ("sat.enabled"),
             switchOf ("comp.enabled"), switchOf ("deess.enabled"), switchOf ("drive.enabled") };
}

// These structures come straight from the mapping table, with no fields overridden afterwards.
zel::CompParameters compFrom (const Raw& r) { return mapped<zel::CompParameters> (r); }
zel::DeEssParameters deessFrom (const Raw& r) { return mapped<zel::DeEssParameters> (r); }
zel::SatParameters satFrom (const Raw& r) { return mapped<zel::SatParameters> (r); }
zel::EqParameters eqFrom (const Raw& r) { return mapped<zel::EqParameters> (r); }
zel::VerbParameters verbFrom (const Raw& r) { return mapped<zel::VerbParameters> (r); }
zel::DriveParameters driveFrom (const Raw& r) { return mapped<zel::DriveParameters> (r); }

zel::DelayParameters delayFrom (const Raw& r)
{
    auto d = mapped<zel::DelayParameters> (r);
    d.tempoBpm = 120.0f; // no play head
    return d;
}

// Half a second of a stereo voice stand-in: bursts at changing levels, low, mid
// and sibilant content, different on the two sides.
const Stereo& probe()
{
    // Built once and shared by every case, so the inner and fresh units always hear the same
    // input.
    static const Stereo signal = []
    {
        const size_t n = 24000;
        const auto low = sine (150.0, 48000.0, n, 0.3);
        const auto mid = harmonicTone (440.0, 48000.0, n, 6, 0.25);
        const auto high = sine (7000.0, 48000.0, n, 0.15);
        const auto hiss = whiteNoise (n, 0.08, 3);
        Stereo s;
        s.left.resize (n);
        s.right.resize (n);
        const float levels[] = { 1.0f, 0.1f, 0.5f, 0.02f, 0.8f, 0.3f };
        for (size_t i = 0; i < n; ++i)
        {
            // 3000-sample bursts, 2200 sounding and 800 silent; sample 7000 is in burst 2 at
            // offset 1000, so its level is 0.5.
            const size_t burst = i / 3000;
            const float level = (i % 3000) < 2200 ? levels[burst % 6] : 0.0f;
            s.left[i] = level * (low[i] + mid[i] + high[i] + hiss[i]);
            // The right side takes mid and hiss at 0.4 of the left level, plus the low sine at the
            // level three bursts ahead.
            s.right[i] = 0.4f * level * (mid[i] + hiss[i]) + 0.3f * levels[(burst + 3) % 6] * low[i];
        }
        return s;
    }();
    return signal;
}

// Processes a copy of the probe in place, in block-sized chunks with a shorter last one: 24000
// samples give 46 blocks of 512 and one of 448.
template <typename UnitType>
Stereo runProbe (UnitType& unit, int block)
{
    Stereo out = probe();
    for (size_t start = 0; start < out.size(); start += static_cast<size_t> (block))
    {
        const int length = static_cast<int> (std::min (out.size() - start, static_cast<size_t> (block)));
        float* channels[2] = { out.left.data() + start, out.right.data() + start };
        unit.process (channels, 2, length);
    }
    return out;
}

// A new unit, prepared and then given its parameters before any audio, just as the unit inside is
// set up by prepareToPlay.
template <typename UnitType, typename Parameters>
Stereo freshUnitOutput (const Parameters& parameters, double rate, int block)
{
    auto unit = std::make_unique<UnitType>();
    unit->prepare (rate, block);
    unit->setParameters (parameters);
    return runProbe (*unit, block);
}

// The largest absolute sample difference over both channels.
double difference (const Stereo& a, const Stereo& b)
{
    double worst = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
        worst = std::max ({ worst, static_cast<double> (std::abs (a.left[i] - b.left[i])),
                            static_cast<double> (std::abs (a.right[i] - b.right[i])) });
    return worst;
}

// Where the unit inside the processor sits against the two reference units.
struct Verdict
{
    // Against the unit built from the processor's values; the test demands exactly 0.
    double fromExpected;
    // Against the unit built with the changed parameter at its default; must exceed 1e-4 when the
    // case is audible.
    double fromDefault;
};

// The inner unit runs first; the two fresh units then start from a just-prepared state, as the
// inner one did after prepareToPlay.
template <typename UnitType, typename Parameters>
Verdict compareUnit (UnitType& inside, Parameters (*convert) (const Raw&), const Raw& actual, const Raw& restored,
                     double rate, int block)
{
    const auto processed = runProbe (inside, block);
    return { difference (processed, freshUnitOutput<UnitType> (convert (actual), rate, block)),
             difference (processed, freshUnitOutput<UnitType> (convert (restored), rate, block)) };
}

// The kept copy must match the expected structure field for field, and, where audible, differ from
// the one with the default.
template <typename Parameters>
void compareCopy (const Parameters& kept, const Parameters& expected, const Parameters& withDefault, bool audible)
{
    EXPECT_EQ (describe (kept), describe (expected));
    if (audible)
    {
        EXPECT_NE (describe (kept), describe (withDefault));
    }
}

[[maybe_unused]] void PrintTo (const MappingCase& c, std::ostream* os) { *os << c.change.id << '=' << c.change.value; }

std::string caseName (const ::testing::TestParamInfo<MappingCase>& info)
{
    std::string name = std::string (info.param.change.id) + "_" + std::to_string (info.index);
    for (auto& ch : name)
        if (! std::isalnum (static_cast<unsigned char> (ch)))
            ch = '_';
    return name;
}

std::vector<MappingCase> mappingCases()
{
    // Hand-written cases, then generated ones below for the tables, crossovers, bands, reverb,
    // delay and drive styles.
    std::vector<MappingCase> cases {
        { Unit::ramps, { "inputGain", -6.0f } },
        { Unit::ramps, { "inputGain", -100.0f }, {}, true },
        { Unit::ramps, { "outputGain", 4.5f } },
        { Unit::ramps, { "outputGain", -150.0f }, {}, true },
        { Unit::ramps, { "mix", 37.0f } },
        { Unit::ramps, { "sat.enabled", 1.0f } },
        { Unit::ramps, { "comp.enabled", 1.0f } },
        { Unit::ramps, { "deess.enabled", 1.0f } },
        { Unit::ramps, { "drive.enabled", 1.0f } },

        { Unit::gate, { "gate.enabled", 1.0f } },
        { Unit::gate, { "gate.threshold", -55.0f } },
        { Unit::gate, { "gate.hysteresis", 10.0f } },
        { Unit::gate, { "gate.range", 40.0f } },
        { Unit::gate, { "gate.ratio", 3.0f } },
        { Unit::gate, { "gate.attack", 7.0f } },
        { Unit::gate, { "gate.hold", 300.0f } },
        { Unit::gate, { "gate.release", 700.0f } },
        { Unit::gate, { "gate.knee", 9.0f } },
        { Unit::gate, { "gate.lookahead", 12.0f } },
        { Unit::gate, { "gate.highpass", 300.0f } },
        { Unit::gate, { "gate.lowpass", 5000.0f } },
        { Unit::gate, { "gate.detector", 1.0f } },
        { Unit::gate, { "gate.link", 30.0f } },
        { Unit::gate, { "gate.keyGain", -7.0f } },
        { Unit::gate, { "gate.adaptive", 1.0f } },
        { Unit::gate, { "gate.margin", 20.0f } },
        { Unit::gate, { "gate.learn", 1.0f } },
        { Unit::gate, { "gate.listen", 1.0f } },
        { Unit::gate, { "gate.mix", 60.0f } },
        { Unit::gate, { "gate.output", -5.0f } },
        { Unit::gate, { "gate.external", 1.0f }, {}, false, false }, // read by the chunk, not the unit

        { Unit::pitch, { "tune.enabled", 1.0f } },
        { Unit::pitch, { "tune.key", 7.0f } },
        { Unit::pitch, { "tune.scale", 2.0f } },
        { Unit::pitch, { "tune.customMask", 2650.0f } },
        { Unit::pitch, { "tune.speed", 120.0f } },
        { Unit::pitch, { "tune.amount", 45.0f } },
        { Unit::pitch, { "tune.humanize", 30.0f } },
        { Unit::pitch, { "tune.tracking", 80.0f } },
        { Unit::pitch, { "tune.transpose", -5.0f } },
        { Unit::pitch, { "tune.vibrato", 35.0f } },
        { Unit::pitch, { "tune.vibratoRate", 7.5f } },
        { Unit::pitch, { "tune.midi", 1.0f }, {}, false, false }, // no note held: still -1

        { Unit::comp, { "comp.threshold", -35.0f } },
        { Unit::comp, { "comp.ratio", 6.9f }, {}, true }, // truncated to "Limit"
        { Unit::comp, { "comp.release", 900.0f } },
        { Unit::comp, { "comp.knee", 0.0f } },
        { Unit::comp, { "comp.knee", 2.0f } },
        { Unit::comp, { "comp.makeup", 7.0f } },
        { Unit::comp, { "comp.mix", 40.0f } },
        { Unit::comp, { "comp.type", 1.0f } },
        { Unit::comp, { "comp.thrust", 1.0f } },
        { Unit::comp, { "comp.thrust", 2.0f } },
        { Unit::comp, { "comp.link", 20.0f } },

        { Unit::deess, { "deess.frequency", 3500.0f } },
        { Unit::deess, { "deess.threshold", -45.0f } },
        { Unit::deess, { "deess.range", 18.0f } },
        { Unit::deess, { "deess.mode", 1.0f } },
        { Unit::deess, { "deess.filter", 1.0f } },
        { Unit::deess, { "deess.listen", 1.0f } },
        { Unit::deess, { "deess.ratio", 15.0f } },
        { Unit::deess, { "deess.attack", 8.0f } },
        { Unit::deess, { "deess.release", 250.0f } },

        { Unit::sat, { "sat.bands", 0.0f }, { { "sat.drive", 12.0f } } },
        { Unit::sat, { "sat.bands", 5.0f }, { { "sat.drive", 12.0f } } },
        { Unit::sat, { "sat.drive", 12.0f } },
        { Unit::sat, { "sat.mix", 40.0f }, { { "sat.drive", 12.0f } } },

        { Unit::eq, { "eq.enabled", 1.0f }, { { "eq.b3.gain", 9.0f } } },

        { Unit::verb, { "verb.enabled", 1.0f }, { { "verb.mix", 50.0f } } },
        { Unit::delay, { "delay.enabled", 1.0f }, { { "delay.time", 40.0f }, { "delay.mix", 50.0f } } },

        { Unit::drive, { "drive.amount", 20.0f } },
        { Unit::drive, { "drive.tone", 2000.0f } },
        { Unit::drive, { "drive.bias", 0.3f } },
        { Unit::drive, { "drive.output", -12.0f } },
        { Unit::drive, { "drive.mix", 70.0f } },
    };

    // Each entry of the compressor's two tables.
    static const char* const compTables[] = { "comp.ratio", "comp.attack" };
    // Indices 0 to 6 of each table, skipping the one that equals the default.
    for (const char* id : compTables)
        for (int index = 0; index <= 6; ++index)
            if (static_cast<float> (index) != defaultOf (id))
                cases.push_back ({ Unit::comp, { id, static_cast<float> (index) } });

    // Each crossover is tested with five bands and drive 12.
    static const char* const crossovers[] = { "sat.cross1", "sat.cross2", "sat.cross3", "sat.cross4", "sat.cross5" };
    const float crossoverValues[] = { 100.0f, 400.0f, 2000.0f, 6000.0f, 14000.0f };
    for (size_t i = 0; i < 5; ++i)
        cases.push_back ({ Unit::sat, { crossovers[i], crossoverValues[i] }, { { "sat.bands", 5.0f }, { "sat.drive", 12.0f } } });

    // Band ids must outlive the table: keep them in a static list.
    static std::vector<std::string> ids;
    // 59 band ids are stored; reserving room means the vector never reallocates, so the c_str
    // pointers handed to the cases stay valid.
    ids.reserve (200);
    auto id = [] (std::string s) { ids.push_back (std::move (s)); return ids.back().c_str(); };

    for (size_t b = 0; b < 6; ++b)
    {
        // Every band case sets five bands and drive 12 first.
        const std::vector<Setting> allBands { { "sat.bands", 5.0f }, { "sat.drive", 12.0f } };
        cases.push_back ({ Unit::sat, { id (band ("sat", b, "drive")), 15.0f }, allBands });
        cases.push_back ({ Unit::sat, { id (band ("sat", b, "mix")), 40.0f }, allBands });
        cases.push_back ({ Unit::sat, { id (band ("sat", b, "level")), -8.0f }, allBands });
        cases.push_back ({ Unit::sat, { id (band ("sat", b, "style")), 4.0f }, allBands });
    }

    for (size_t b = 0; b < 7; ++b)
    {
        const char* gain = id (band ("eq", b, "gain"));
        // Each band's frequency moves from its default, up by 1.7 for the first six bands and down
        // to 0.6 for the seventh.
        const float frequency = defaultOf (id (band ("eq", b, "freq"))) * (b < 6 ? 1.7f : 0.6f);
        // The frequency and Q cases also raise the band's gain, so the band shapes the sound.
        cases.push_back ({ Unit::eq, { id (band ("eq", b, "freq")), frequency }, { { "eq.enabled", 1.0f }, { gain, 9.0f } } });
        cases.push_back ({ Unit::eq, { gain, 9.0f }, { { "eq.enabled", 1.0f } } });
        cases.push_back ({ Unit::eq, { id (band ("eq", b, "q")), 3.0f }, { { "eq.enabled", 1.0f }, { gain, 9.0f } } });
        cases.push_back ({ Unit::eq, { id (band ("eq", b, "type")), 5.0f }, { { "eq.enabled", 1.0f } } });
    }

    const std::vector<Setting> verbOn { { "verb.enabled", 1.0f }, { "verb.mix", 50.0f } };
    for (Setting s : { Setting { "verb.size", 25.0f }, Setting { "verb.decay", 6.0f }, Setting { "verb.predelay", 80.0f },
                       Setting { "verb.damping", 2500.0f }, Setting { "verb.lowcut", 500.0f },
                       Setting { "verb.width", 40.0f }, Setting { "verb.duck", 70.0f }, Setting { "verb.mix", 80.0f } })
        cases.push_back ({ Unit::verb, s, verbOn });

    const std::vector<Setting> delayOn { { "delay.enabled", 1.0f }, { "delay.time", 40.0f }, { "delay.mix", 50.0f } };
    // These changes are applied after delayOn, so delay.time 90 and delay.mix 80 override the
    // extras' 40 and 50.
    for (Setting s : { Setting { "delay.time", 90.0f }, Setting { "delay.feedback", 70.0f }, Setting { "delay.mix", 80.0f },
                       Setting { "delay.mode", 0.0f }, Setting { "delay.mode", 2.0f }, Setting { "delay.lowcut", 600.0f },
                       Setting { "delay.highcut", 2000.0f }, Setting { "delay.duck", 80.0f }, Setting { "delay.sync", 1.0f } })
        cases.push_back ({ Unit::delay, s, delayOn });
    auto synced = delayOn;
    synced.push_back ({ "delay.sync", 1.0f });
    // The division is tested with sync on.
    cases.push_back ({ Unit::delay, { "delay.division", 0.0f }, synced });

    for (int style = 1; style <= 5; ++style)
        cases.push_back ({ Unit::drive, { "drive.style", static_cast<float> (style) } });

    return cases;
}
} // namespace

class ProcessorMappingTable : public ProcessorFixture, public ::testing::WithParamInterface<MappingCase>
{
};

TEST_P (ProcessorMappingTable, EachParameterReachesItsFieldConverted)
{
    const auto& c = GetParam();
    // A case marked behindTheTree stores the raw value directly, skipping the parameter's own
    // conversion and snapping; every other case goes through convertTo0to1 and the host
    // notification.
    auto set = [&] (const Setting& s, bool behindTheTree)
    {
        if (behindTheTree)
        {
            processor->parameters.getRawParameterValue (s.id)->store (s.value);
            return;
        }
        auto* parameter = processor->parameters.getParameter (s.id);
        ASSERT_NE (parameter, nullptr) << s.id;
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (s.value));
    };
    // Extras first, so the change wins where both name the same parameter.
    for (const auto& s : c.extras)
        set (s, false);
    set (c.change, c.behindTheTree);
    if (! c.behindTheTree)
    {
        // Guards the default comparison: if the tree snapped the value back to its default, the
        // case could not show the change at all.
        ASSERT_NE (processor->parameters.getRawParameterValue (c.change.id)->load(), defaultOf (c.change.id));
    }

    processor->setRateAndBufferSizeDetails (48000.0, 512);
    // Every setting is made before this call, so this single prepare is what hands the values to
    // the units.
    processor->prepareToPlay (48000.0, 512); // a full copy into every unit

    const Raw actual { *processor };
    // The same processor read twice: once as it is, and once with the change undone.
    const Raw restored { *processor, c.change.id };
    using Access = ZelVoxProcessorUnitAccess;

    Verdict verdict { 0.0, 1.0 };
    // Ramps, gate and pitch return early, so the verdict check below only runs for the audio
    // units.
    switch (c.unit)
    {
        case Unit::ramps:
            compareCopy (Access::rampTargets (*processor), rampsFrom (actual), rampsFrom (restored), c.audible);
            return;
        case Unit::gate:
            compareCopy (Access::gateParameters (*processor), gateFrom (actual), gateFrom (restored), c.audible);
            return;
        case Unit::pitch:
            compareCopy (Access::pitchParameters (*processor), pitchFrom (actual), pitchFrom (restored), c.audible);
            return;
        case Unit::comp:  verdict = compareUnit (Access::comp (*processor), compFrom, actual, restored, 48000.0, 512); break;
        case Unit::deess: verdict = compareUnit (Access::deess (*processor), deessFrom, actual, restored, 48000.0, 512); break;
        // The fresh sat and drive units are prepared at 96 kHz with 1024-sample blocks, and the
        // exact-match check requires the units inside to run the same way.
        case Unit::sat:   verdict = compareUnit (Access::sat (*processor), satFrom, actual, restored, 96000.0, 1024); break;
        case Unit::eq:    verdict = compareUnit (Access::eq (*processor), eqFrom, actual, restored, 48000.0, 512); break;
        case Unit::verb:  verdict = compareUnit (Access::verb (*processor), verbFrom, actual, restored, 48000.0, 512); break;
        case Unit::delay: verdict = compareUnit (Access::delay (*processor), delayFrom, actual, restored, 48000.0, 512); break;
        case Unit::drive: verdict = compareUnit (Access::drive (*processor), driveFrom, actual, restored, 96000.0, 1024); break;
    }

    // Exact equality: any rounding difference in the conversion fails.
    EXPECT_EQ (verdict.fromExpected, 0.0) << "the unit did not get the converted value";
    if (c.audible)
    {
        EXPECT_GT (verdict.fromDefault, 1.0e-4) << "the change did not reach the unit audibly";
    }
}

INSTANTIATE_TEST_SUITE_P (AllMappedParameters, ProcessorMappingTable, ::testing::ValuesIn (mappingCases()), caseName);

// The gate is off while the host bypasses the processor, whatever "gate.enabled"
// says, and the pitch unit keeps analysing for the display exactly while an
// editor is open.
TEST_F (ProcessorFixture, BypassAndEditorFlagsReachTheGateAndPitchStructures)
{
    using Access = ZelVoxProcessorUnitAccess;
    auto* gateEnabled = processor->parameters.getParameter ("gate.enabled");
    // Set before prepare, so the kept gate structure starts enabled.
    gateEnabled->setValueNotifyingHost (1.0f);
    processor->setRateAndBufferSizeDetails (48000.0, 256);
    processor->prepareToPlay (48000.0, 256);

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    buffer.clear();

    EXPECT_TRUE (Access::gateParameters (*processor).enabled);
    EXPECT_FALSE (Access::pitchParameters (*processor).analyseWhenBypassed);

    // A bypassed block switches the kept gate structure off even though gate.enabled stays on.
    processor->processBlockBypassed (buffer, midi);
    EXPECT_FALSE (Access::gateParameters (*processor).enabled);

    processor->editorVisible = true;
    // A normal block brings the gate back, and the editor flag turns analysis on.
    processor->processBlock (buffer, midi);
    EXPECT_TRUE (Access::gateParameters (*processor).enabled);
    EXPECT_TRUE (Access::pitchParameters (*processor).analyseWhenBypassed);

    processor->editorVisible = false;
    processor->processBlock (buffer, midi);
    // Closing the editor turns analysis off again at the next block.
    EXPECT_FALSE (Access::pitchParameters (*processor).analyseWhenBypassed);
}
