#include "ZelEffects/ZelVerb.h"

#include "BenchSignals.h"

#include <benchmark/benchmark.h>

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

// Size and decay moving all the time: the control-rate updates recompute lengths and gains.
void verbGliding (benchmark::State& state)
{
    zel::ZelVerb verb;
    zel::VerbParameters p;
    prepareEnabled (verb, p);

    int count = 0;
    zelbench::runOnTone (state, verb, block, rate, [&] {
        const bool odd = (++count % 2) != 0;
        p.size = odd ? 0.2f : 0.9f;
        p.decaySeconds = odd ? 1.0f : 8.0f;
        p.dampingHz = odd ? 3000.0f : 12000.0f;
        verb.setParameters (p);
    });
}
BENCHMARK (verbGliding);

} // namespace
