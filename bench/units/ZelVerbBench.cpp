#include "ZelEffects/ZelVerb.h"

#include "BenchSignals.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{

constexpr double rate = 48000.0;
constexpr int block = 512;

// An enabled reverb at its default settings, prepared for the benchmark's blocks.
void prepareEnabled (zel::ZelVerb& verb, zel::VerbParameters& p)
{
    verb.prepare (rate, block);
    p.enabled = true;
    verb.setParameters (p);
}

// Stereo 48 kHz, 512-sample blocks; "realTimeFactor" = audio seconds per CPU second.
void verbSteady (benchmark::State& state)
{
    zel::ZelVerb verb;
    zel::VerbParameters p;
    prepareEnabled (verb, p);
    zelbench::runOnTone (state, verb, block, rate, [] {});
}
BENCHMARK (verbSteady);

// The reverb with `move (p, blockNumber)` applied to its settings before every block.
template <typename Move>
void runMoving (benchmark::State& state, Move move)
{
    zel::ZelVerb verb;
    zel::VerbParameters p;
    prepareEnabled (verb, p);

    int count = 0;
    zelbench::runOnTone (state, verb, block, rate, [&] {
        move (p, ++count);
        verb.setParameters (p);
    });
}

// Size and decay moving all the time: the control-rate updates recompute lengths and gains.
void verbGliding (benchmark::State& state)
{
    runMoving (state, [] (zel::VerbParameters& p, int count) {
        const bool odd = (count % 2) != 0;
        p.size = odd ? 0.2f : 0.9f;
        p.decaySeconds = odd ? 1.0f : 8.0f;
        p.dampingHz = odd ? 3000.0f : 12000.0f;
    });
}
BENCHMARK (verbGliding);

// Automation: size, decay and mix moved a little before every block, as when they
// are drawn in a host; the lengths, loop gains and the return level keep gliding.
void verbAutomated (benchmark::State& state)
{
    runMoving (state, [] (zel::VerbParameters& p, int count) {
        const auto phase = 0.05f * static_cast<float> (count);
        p.size = 0.5f + 0.3f * std::sin (phase);
        p.decaySeconds = 2.0f + std::sin (1.3f * phase);
        p.mix = 0.3f + 0.2f * std::sin (0.7f * phase);
    });
}
BENCHMARK (verbAutomated);

} // namespace
