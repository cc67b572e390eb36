#include "ZelEffects/ZelDelay.h"

#include "BenchSignals.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{

constexpr double rate = 48000.0;
constexpr int block = 512;

// Stereo 48 kHz, 512-sample blocks, in the mode given as the argument;
// "realTimeFactor" = audio seconds per CPU second. Settled: feedback 0.6, mix 0.3.
// Automated: time, feedback and mix moved a little before every block, as when the
// three are drawn in a host; the time keeps a crossfade running, feedback and mix
// keep gliding.
void runMode (benchmark::State& state, bool automated)
{
    zel::ZelDelay delay;
    delay.prepare (rate, block);
    zel::DelayParameters p;
    p.enabled = true;
    p.mode = static_cast<int> (state.range (0));
    p.feedback = 0.6f;
    p.mix = 0.3f;
    delay.setParameters (p);
    int count = 0;
    zelbench::runOnTone (state, delay, block, rate, [&] {
        if (! automated)
            return;
        const auto phase = 0.05f * static_cast<float> (++count);
        p.timeMs = 300.0f + 60.0f * std::sin (phase);
        p.feedback = 0.5f + 0.3f * std::sin (1.3f * phase);
        p.mix = 0.3f + 0.2f * std::sin (0.7f * phase);
        delay.setParameters (p);
    });
}

void delayModes (benchmark::State& state) { runMode (state, false); }
BENCHMARK (delayModes)->ArgName ("mode")->Arg (0)->Arg (1)->Arg (2);

void delayAutomated (benchmark::State& state) { runMode (state, true); }
BENCHMARK (delayAutomated)->ArgName ("mode")->Arg (0)->Arg (1)->Arg (2);

// Ping-pong with its time switched between 300 and 450 ms before every block.
struct TimeChanging
{
    TimeChanging()
    {
        delay.prepare (rate, block);
        p.enabled = true;
        p.mode = 1;
        delay.setParameters (p);
    }

    void change()
    {
        p.timeMs = (++count % 2) ? 300.0f : 450.0f;
        delay.setParameters (p);
    }

    zel::ZelDelay delay;
    zel::DelayParameters p;
    int count = 0;
};

// A time change every block: the 40 ms crossfade reads four positions per sample.
void delayTimeChanges (benchmark::State& state)
{
    TimeChanging t;
    std::vector<float> left (block, 0.1f), right (block, 0.1f);
    float* channels[] = { left.data(), right.data() };
    for (auto _ : state)
    {
        t.change();
        t.delay.process (channels, 2, block);
        benchmark::DoNotOptimize (left.data());
    }
    zelbench::setRealTime (state, block / rate);
}
BENCHMARK (delayTimeChanges);

// The same time changes on the tone: delayTimeChanges processes its block in place
// without refilling it, so its input soon decays to subnormal numbers and it mostly
// times their arithmetic rather than the crossfade.
void delayTimeChangesOnTone (benchmark::State& state)
{
    TimeChanging t;
    zelbench::runOnTone (state, t.delay, block, rate, [&] { t.change(); });
}
BENCHMARK (delayTimeChangesOnTone);

} // namespace
