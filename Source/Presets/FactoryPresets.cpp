/*
 * Builds the fixed list of factory programs once and hands the same list out for the rest of the
 * run. Each entry carries a name, a one-line description and a list of parameter id and value
 * pairs. setCurrentProgram starts every program from the table defaults and then applies these
 * pairs through applyEntry. That step clamps each value to its parameter's range and skips unknown
 * ids or non-finite values. It also leaves the song key, scale and custom notes as they stand. A
 * program's number is its position in the vector, so getNumPrograms, getProgramName and the stored
 * "factoryProgram" property all depend on this order.
 */
#include "Presets/FactoryPresets.h"

namespace zel
{

namespace
{
// Presets 1 to 7 share an equaliser base (high pass at 80 Hz, a cut around
// 250 Hz, a high shelf at 8 kHz) that several of them then reshape; the lists
// below are the finished result, in the order the values are applied.
std::vector<FactoryPreset> buildFactoryPresets()
{
    // The order of this initialiser list fixes program numbers. Saved host states store that
    // number, and restoreState clamps it to between 0 and size minus one, here 0 to 11 for twelve
    // entries. Inserting or reordering entries therefore changes which program an older session
    // reports. Within one list, pairs are applied front to back, so if an id appeared twice the
    // later value would win. A misspelt id is skipped without any error, and the parameter
    // silently keeps its default. An empty list, as in entry 0, leaves every parameter except the
    // song-key settings at its default.
    return {
        // 0
        { "Init / Blank Canvas",
          "All modules bypassed; choose your song key before tuning.",
          {} },
        // 1
        { "Natural / Silk",
          "Gentle dynamics and sibilance control.",
          {
              { "comp.enabled", 1.0f }, { "comp.threshold", -22.0f }, { "comp.ratio", 1.0f },
              { "comp.knee", 2.0f }, { "comp.makeup", 2.0f }, { "comp.mix", 85.0f }, { "deess.enabled", 1.0f },
              { "deess.threshold", -30.0f }, { "deess.range", 6.0f }, { "deess.frequency", 6500.0f },
              { "eq.enabled", 1.0f }, { "eq.b1.type", 3.0f }, { "eq.b1.freq", 70.0f },
              { "eq.b2.freq", 250.0f }, { "eq.b2.gain", -1.5f }, { "eq.b2.q", 1.0f }, { "eq.b6.type", 2.0f },
              { "eq.b6.freq", 8000.0f }, { "eq.b6.gain", 0.7f }, { "verb.enabled", 1.0f },
              { "verb.size", 32.0f }, { "verb.decay", 0.8f }, { "verb.predelay", 18.0f }, { "verb.mix", 7.0f },
              { "verb.duck", 40.0f }
          } },
        // 2
        { "Tovrin / Air & Edge",
          "Fast tuning and parallel upper-band grit.",
          {
              { "tune.enabled", 1.0f }, { "tune.speed", 0.0f }, { "tune.amount", 100.0f },
              { "tune.humanize", 0.0f }, { "comp.enabled", 1.0f }, { "comp.threshold", -24.0f },
              { "comp.ratio", 3.0f }, { "comp.attack", 4.0f }, { "comp.makeup", 3.0f },
              { "deess.enabled", 1.0f }, { "deess.threshold", -30.0f }, { "deess.range", 8.0f },
              { "sat.enabled", 1.0f }, { "sat.bands", 2.0f }, { "sat.cross1", 200.0f },
              { "sat.cross2", 2400.0f }, { "sat.drive", 5.0f }, { "sat.mix", 35.0f }, { "sat.b2.style", 1.0f },
              { "sat.b2.drive", 4.0f }, { "sat.b3.style", 3.0f }, { "sat.b3.drive", 6.0f },
              { "outputGain", -2.0f }, { "eq.enabled", 1.0f }, { "eq.b1.type", 3.0f }, { "eq.b1.freq", 80.0f },
              { "eq.b2.freq", 250.0f }, { "eq.b2.gain", -2.5f }, { "eq.b2.q", 1.0f }, { "eq.b6.type", 2.0f },
              { "eq.b6.freq", 8000.0f }, { "eq.b6.gain", 1.5f }, { "eq.b5.freq", 4000.0f },
              { "eq.b5.gain", 2.0f }, { "drive.enabled", 1.0f }, { "drive.amount", 11.0f },
              { "drive.style", 1.0f }, { "drive.mix", 24.0f }, { "drive.output", -6.0f },
              { "delay.enabled", 1.0f }, { "delay.sync", 1.0f }, { "delay.division", 2.0f },
              { "delay.feedback", 27.0f }, { "delay.mix", 12.0f }, { "delay.duck", 50.0f },
              { "verb.enabled", 1.0f }, { "verb.decay", 1.8f }, { "verb.mix", 12.0f }, { "verb.duck", 45.0f }
          } },
        // 3
        { "Kelvash / Haze",
          "Relaxed correction, rounded compression, warm midrange.",
          {
              { "tune.enabled", 1.0f }, { "tune.speed", 65.0f }, { "tune.amount", 65.0f },
              { "tune.humanize", 70.0f }, { "comp.enabled", 1.0f }, { "comp.type", 1.0f },
              { "comp.threshold", -22.0f }, { "comp.ratio", 2.0f }, { "comp.attack", 6.0f },
              { "comp.release", 250.0f }, { "comp.makeup", 2.0f }, { "deess.enabled", 1.0f },
              { "deess.frequency", 5500.0f }, { "deess.range", 5.0f }, { "sat.enabled", 1.0f },
              { "sat.bands", 2.0f }, { "sat.cross1", 180.0f }, { "sat.cross2", 2600.0f },
              { "sat.drive", 3.0f }, { "sat.mix", 45.0f }, { "sat.b2.style", 1.0f }, { "sat.b2.drive", 3.0f },
              { "outputGain", -1.0f }, { "eq.enabled", 1.0f }, { "eq.b1.type", 3.0f }, { "eq.b1.freq", 80.0f },
              { "eq.b2.freq", 180.0f }, { "eq.b2.gain", 1.0f }, { "eq.b2.q", 1.0f }, { "eq.b6.type", 2.0f },
              { "eq.b6.freq", 8000.0f }, { "eq.b6.gain", -1.0f }, { "drive.enabled", 1.0f },
              { "drive.style", 1.0f }, { "drive.amount", 5.0f }, { "drive.mix", 12.0f },
              { "drive.output", -3.0f }, { "delay.enabled", 1.0f }, { "delay.mode", 2.0f },
              { "delay.sync", 1.0f }, { "delay.division", 4.0f }, { "delay.feedback", 36.0f },
              { "delay.mix", 16.0f }, { "delay.highcut", 4200.0f }, { "delay.duck", 50.0f },
              { "verb.enabled", 1.0f }, { "verb.size", 70.0f }, { "verb.decay", 3.1f },
              { "verb.damping", 4200.0f }, { "verb.mix", 18.0f }, { "verb.duck", 40.0f }
          } },
        // 4
        { "Dromble / Soul Circuit",
          "Focused hard tuning with smooth tape coloration.",
          {
              { "tune.enabled", 1.0f }, { "tune.speed", 0.0f }, { "tune.amount", 100.0f },
              { "tune.humanize", 0.0f }, { "comp.enabled", 1.0f }, { "comp.threshold", -24.0f },
              { "comp.ratio", 2.0f }, { "comp.attack", 5.0f }, { "comp.makeup", 3.0f },
              { "comp.thrust", 1.0f }, { "deess.enabled", 1.0f }, { "deess.frequency", 6200.0f },
              { "deess.threshold", -32.0f }, { "deess.range", 7.0f }, { "sat.enabled", 1.0f },
              { "sat.bands", 2.0f }, { "sat.cross1", 220.0f }, { "sat.cross2", 3000.0f },
              { "sat.drive", 4.0f }, { "sat.mix", 55.0f }, { "outputGain", -2.0f }, { "eq.enabled", 1.0f },
              { "eq.b1.type", 3.0f }, { "eq.b1.freq", 80.0f }, { "eq.b2.freq", 250.0f },
              { "eq.b2.gain", -2.5f }, { "eq.b2.q", 1.0f }, { "eq.b6.type", 2.0f }, { "eq.b6.freq", 8000.0f },
              { "eq.b6.gain", 1.5f }, { "drive.enabled", 1.0f }, { "drive.style", 0.0f },
              { "drive.amount", 8.0f }, { "drive.mix", 18.0f }, { "delay.enabled", 1.0f },
              { "delay.sync", 1.0f }, { "delay.division", 3.0f }, { "delay.feedback", 28.0f },
              { "delay.mix", 14.0f }, { "delay.duck", 55.0f }, { "verb.enabled", 1.0f },
              { "verb.size", 65.0f }, { "verb.decay", 2.7f }, { "verb.predelay", 35.0f },
              { "verb.mix", 17.0f }, { "verb.duck", 45.0f }
          } },
        // 5
        { "Vellik / Chrome",
          "Immediate pitch locking and dense transformer-style edge.",
          {
              { "tune.enabled", 1.0f }, { "tune.speed", 0.0f }, { "tune.amount", 100.0f },
              { "tune.humanize", 0.0f }, { "comp.enabled", 1.0f }, { "comp.threshold", -26.0f },
              { "comp.ratio", 4.0f }, { "comp.attack", 4.0f }, { "comp.release", 100.0f },
              { "comp.makeup", 3.0f }, { "comp.thrust", 2.0f }, { "deess.enabled", 1.0f },
              { "deess.threshold", -32.0f }, { "deess.range", 10.0f }, { "sat.enabled", 1.0f },
              { "sat.bands", 2.0f }, { "sat.cross1", 180.0f }, { "sat.cross2", 2200.0f },
              { "sat.drive", 6.0f }, { "sat.mix", 42.0f }, { "sat.b1.style", 2.0f }, { "sat.b2.style", 2.0f },
              { "sat.b2.drive", 4.0f }, { "sat.b3.style", 3.0f }, { "sat.b3.drive", 3.0f },
              { "outputGain", -3.0f }, { "eq.enabled", 1.0f }, { "eq.b1.type", 3.0f }, { "eq.b1.freq", 80.0f },
              { "eq.b2.freq", 330.0f }, { "eq.b2.gain", -4.0f }, { "eq.b2.q", 1.2f }, { "eq.b6.type", 2.0f },
              { "eq.b6.freq", 8000.0f }, { "eq.b6.gain", 2.0f }, { "drive.enabled", 1.0f },
              { "drive.style", 1.0f }, { "drive.amount", 16.0f }, { "drive.bias", 0.12f },
              { "drive.mix", 32.0f }, { "drive.output", -8.0f }, { "delay.enabled", 1.0f },
              { "delay.sync", 1.0f }, { "delay.mode", 1.0f }, { "delay.division", 2.0f },
              { "delay.feedback", 35.0f }, { "delay.mix", 18.0f }, { "delay.duck", 60.0f },
              { "verb.enabled", 1.0f }, { "verb.decay", 2.2f }, { "verb.predelay", 30.0f },
              { "verb.mix", 13.0f }, { "verb.duck", 55.0f }
          } },
        // 6
        { "Istrane / Overdrive",
          "Fast correction and aggressive parallel saturation.",
          {
              { "tune.enabled", 1.0f }, { "tune.speed", 0.0f }, { "tune.amount", 100.0f },
              { "tune.humanize", 0.0f }, { "comp.enabled", 1.0f }, { "comp.threshold", -25.0f },
              { "comp.ratio", 3.0f }, { "comp.attack", 3.0f }, { "comp.release", 100.0f },
              { "comp.makeup", 3.0f }, { "deess.enabled", 1.0f }, { "deess.frequency", 7000.0f },
              { "deess.threshold", -31.0f }, { "deess.range", 10.0f }, { "sat.enabled", 1.0f },
              { "sat.bands", 2.0f }, { "sat.cross1", 180.0f }, { "sat.cross2", 1800.0f },
              { "sat.drive", 8.0f }, { "sat.mix", 32.0f }, { "sat.b2.style", 3.0f }, { "sat.b2.drive", 6.0f },
              { "sat.b3.style", 4.0f }, { "sat.b3.drive", 3.0f }, { "outputGain", -3.0f },
              { "eq.enabled", 1.0f }, { "eq.b1.type", 3.0f }, { "eq.b1.freq", 80.0f },
              { "eq.b2.freq", 500.0f }, { "eq.b2.gain", -3.5f }, { "eq.b2.q", 1.0f }, { "eq.b6.type", 2.0f },
              { "eq.b6.freq", 8000.0f }, { "eq.b6.gain", 1.5f }, { "eq.b5.freq", 3000.0f },
              { "eq.b5.gain", 2.0f }, { "drive.enabled", 1.0f }, { "drive.style", 2.0f },
              { "drive.amount", 18.0f }, { "drive.mix", 35.0f }, { "drive.output", -9.0f },
              { "drive.tone", 8500.0f }, { "delay.enabled", 1.0f }, { "delay.sync", 1.0f },
              { "delay.division", 3.0f }, { "delay.feedback", 23.0f }, { "delay.mix", 11.0f },
              { "delay.duck", 60.0f }, { "verb.enabled", 1.0f }, { "verb.size", 40.0f },
              { "verb.decay", 1.4f }, { "verb.mix", 9.0f }, { "verb.duck", 55.0f }
          } },
        // 7
        { "Trevask / Glass",
          "Tight tuning, controlled dynamics and bright digital texture.",
          {
              { "tune.enabled", 1.0f }, { "tune.speed", 0.0f }, { "tune.amount", 100.0f },
              { "tune.humanize", 0.0f }, { "comp.enabled", 1.0f }, { "comp.threshold", -23.0f },
              { "comp.ratio", 2.0f }, { "comp.attack", 4.0f }, { "comp.release", 80.0f },
              { "comp.makeup", 2.0f }, { "deess.enabled", 1.0f }, { "deess.frequency", 7500.0f },
              { "deess.threshold", -30.0f }, { "deess.range", 8.0f }, { "sat.enabled", 1.0f },
              { "sat.bands", 2.0f }, { "sat.cross1", 220.0f }, { "sat.cross2", 3600.0f },
              { "sat.drive", 3.0f }, { "sat.mix", 25.0f }, { "sat.b2.style", 2.0f }, { "sat.b3.style", 5.0f },
              { "sat.b3.drive", 5.0f }, { "sat.b3.level", 1.0f }, { "outputGain", -2.0f },
              { "eq.enabled", 1.0f }, { "eq.b1.type", 3.0f }, { "eq.b1.freq", 120.0f },
              { "eq.b2.freq", 250.0f }, { "eq.b2.gain", -2.5f }, { "eq.b2.q", 1.0f }, { "eq.b6.type", 2.0f },
              { "eq.b6.freq", 8000.0f }, { "eq.b6.gain", 3.0f }, { "drive.enabled", 1.0f },
              { "drive.style", 4.0f }, { "drive.amount", 12.0f }, { "drive.mix", 15.0f },
              { "drive.output", -6.0f }, { "drive.tone", 12000.0f }, { "delay.enabled", 1.0f },
              { "delay.sync", 1.0f }, { "delay.mode", 1.0f }, { "delay.division", 1.0f },
              { "delay.feedback", 44.0f }, { "delay.mix", 24.0f }, { "delay.duck", 45.0f },
              { "verb.enabled", 1.0f }, { "verb.size", 85.0f }, { "verb.decay", 5.2f },
              { "verb.predelay", 42.0f }, { "verb.damping", 11000.0f }, { "verb.width", 130.0f },
              { "verb.mix", 24.0f }, { "verb.duck", 55.0f }
          } },
        // 8
        { "Hard Lock / Zero",
          "Full correction, zero retune and no humanization. Choose the song key and scale.",
          {
              { "tune.enabled", 1.0f }, { "tune.speed", 0.0f }, { "tune.amount", 100.0f },
              { "tune.humanize", 0.0f }, { "comp.enabled", 1.0f }, { "comp.threshold", -24.0f },
              { "comp.ratio", 3.0f }, { "comp.makeup", 2.0f }, { "deess.enabled", 1.0f },
              { "eq.enabled", 1.0f }, { "eq.b1.type", 3.0f }, { "eq.b1.freq", 80.0f }, { "outputGain", -2.0f }
          } },
        // 9
        { "Quennet / Night Flight",
          "Hard-locked notes, filtered rhythmic echoes and a wide, ducked hall.",
          {
              { "tune.enabled", 1.0f }, { "tune.speed", 0.0f }, { "tune.amount", 100.0f },
              { "tune.humanize", 0.0f }, { "eq.enabled", 1.0f }, { "eq.b1.type", 3.0f },
              { "eq.b1.freq", 90.0f }, { "eq.b2.freq", 300.0f }, { "eq.b2.gain", -3.0f },
              { "eq.b6.type", 2.0f }, { "eq.b6.freq", 9000.0f }, { "eq.b6.gain", 1.5f },
              { "comp.enabled", 1.0f }, { "comp.threshold", -25.0f }, { "comp.ratio", 3.0f },
              { "comp.makeup", 3.0f }, { "deess.enabled", 1.0f }, { "deess.range", 9.0f },
              { "sat.enabled", 1.0f }, { "sat.drive", 4.0f }, { "sat.mix", 35.0f }, { "drive.enabled", 1.0f },
              { "drive.style", 1.0f }, { "drive.amount", 10.0f }, { "drive.mix", 20.0f },
              { "drive.output", -6.0f }, { "delay.enabled", 1.0f }, { "delay.sync", 1.0f },
              { "delay.mode", 1.0f }, { "delay.division", 2.0f }, { "delay.feedback", 40.0f },
              { "delay.mix", 23.0f }, { "delay.duck", 65.0f }, { "delay.highcut", 5200.0f },
              { "verb.enabled", 1.0f }, { "verb.size", 80.0f }, { "verb.decay", 4.0f },
              { "verb.predelay", 50.0f }, { "verb.width", 130.0f }, { "verb.mix", 22.0f },
              { "verb.duck", 65.0f }, { "outputGain", -3.0f }
          } },
        // 10
        { "ZelGate / Vocal Clean",
          "Filtered peak gate, soft close and a natural hold.",
          {
              { "gate.enabled", 1.0f }, { "gate.threshold", -43.0f }, { "gate.range", 65.0f },
              { "gate.ratio", 8.0f }, { "gate.hysteresis", 7.0f }, { "gate.attack", 1.0f },
              { "gate.hold", 90.0f }, { "gate.release", 150.0f }, { "gate.lookahead", 3.0f },
              { "gate.highpass", 90.0f }, { "gate.lowpass", 11000.0f }
          } },
        // 11
        { "ZelGate / Hard Stop",
          "Fast, deep gating for intentional hard cuts.",
          {
              { "gate.enabled", 1.0f }, { "gate.threshold", -32.0f }, { "gate.range", 96.0f },
              { "gate.ratio", 40.0f }, { "gate.hysteresis", 4.0f }, { "gate.attack", 0.1f },
              { "gate.hold", 25.0f }, { "gate.release", 25.0f }, { "gate.lookahead", 5.0f },
              { "gate.knee", 0.0f }
          } },
    };
}
} // namespace

// Returns the shared, read-only program list. Callers index it directly after their own bounds
// checks, as getProgramName and setCurrentProgram do against size(). The result is never empty
// here, so size minus one in restoreState stays at zero or above.
const std::vector<FactoryPreset>& factoryPresets()
{
    // The function-local static is built on the first call only, and the language makes that first
    // initialisation thread-safe. Only the first call pays for building the strings and vectors;
    // later calls do no allocation. Because the vector is const and never resized, pointers such
    // as a preset's name stay valid for the life of the program.
    static const std::vector<FactoryPreset> presets = buildFactoryPresets();
    // The reference stays valid until static destruction at exit, so callers may keep it or
    // iterate it without copying.
    return presets;
}

} // namespace zel
