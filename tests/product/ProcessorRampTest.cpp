#include "ProcessorHarness.h"

#include <cmath>

using namespace zeltest;

// Host bypass, the return from it, and the processor's own 10 ms crossfades.

namespace
{
constexpr int rampLength = 480; // 10 ms at 48 kHz
constexpr int block = 512;

// Checks that `out` moves from `before` to `after` by a linear blend over exactly
// rampLength samples, starting no earlier than `switchAt`: b = (out - before) /
// (after - before) is measured where the two differ clearly. The first 30 % of the
// ramp is left out: a stage that restarts behind an oversampler begins with the
// filter's own warm-up.
void expectLinearRamp (const Signal& out, const Signal& before, const Signal& after, size_t switchAt)
{
    Signal difference (out.size());
    for (size_t i = 0; i < out.size(); ++i)
        difference[i] = after[i] - before[i];
    const double threshold = 0.5 * peak (difference, switchAt + 2000, switchAt + 4000);
    auto blend = [&] (size_t i) { return (out[i] - before[i]) / difference[i]; };
    auto valid = [&] (size_t i) { return std::abs (difference[i]) > threshold; };

    EXPECT_LT (maxDifference (out, before, 0, switchAt), 1.0e-7);

    size_t middle = 0;
    for (size_t i = switchAt; i < out.size() && middle == 0; ++i)
        if (valid (i) && blend (i) >= 0.5)
            middle = i;
    ASSERT_GT (middle, 0u) << "no ramp found";

    const double start = static_cast<double> (middle) + 1.0 - blend (middle) * rampLength;
    EXPECT_GE (start, static_cast<double> (switchAt) - 2.0);

    int checked = 0;
    for (auto i = static_cast<size_t> (start + 0.3 * rampLength); i < middle + rampLength + 400 && i < out.size(); ++i)
    {
        if (! valid (i))
            continue;
        const double expected = std::clamp ((static_cast<double> (i) - start + 1.0) / rampLength, 0.0, 1.0);
        ASSERT_NEAR (blend (i), expected, 0.01) << "sample " << i - switchAt;
        ++checked;
    }
    EXPECT_GT (checked, 200);
}

struct Setting
{
    const char* id;
    float value;
};

struct RampCase
{
    const char* name;
    std::vector<Setting> steady;  // from the start
    Setting change;               // at the switch
};

// A 1 kHz tone small enough that every stage is close to linear.
const std::vector<RampCase> rampCases {
    { "compressorOn", { { "comp.threshold", 20 }, { "comp.makeup", 24 } }, { "comp.enabled", 1 } },
    { "compressorOff", { { "comp.enabled", 1 }, { "comp.threshold", 20 }, { "comp.makeup", 24 } }, { "comp.enabled", 0 } },
    { "deesserOn", { { "deess.mode", 1 }, { "deess.listen", 1 } }, { "deess.enabled", 1 } },
    { "deesserOff", { { "deess.enabled", 1 }, { "deess.mode", 1 }, { "deess.listen", 1 } }, { "deess.enabled", 0 } },
    { "saturationOn", { { "sat.b1.level", 12 }, { "sat.b2.level", 12 }, { "sat.bands", 1 } }, { "sat.enabled", 1 } },
    { "saturationOff", { { "sat.enabled", 1 }, { "sat.b1.level", 12 }, { "sat.b2.level", 12 }, { "sat.bands", 1 } }, { "sat.enabled", 0 } },
    { "driveOn", { { "drive.amount", 0 }, { "drive.mix", 100 }, { "drive.output", 6 } }, { "drive.enabled", 1 } },
    { "driveOff", { { "drive.enabled", 1 }, { "drive.amount", 0 }, { "drive.mix", 100 }, { "drive.output", 6 } }, { "drive.enabled", 0 } },
    { "inputGain", {}, { "inputGain", -6 } },
    { "outputGain", {}, { "outputGain", 6 } },
    { "mix", { { "comp.enabled", 1 }, { "comp.threshold", 20 }, { "comp.makeup", 24 } }, { "mix", 0 } },
};

[[maybe_unused]] void PrintTo (const RampCase& c, std::ostream* os) { *os << c.name; }
}

class ProcessorRamp : public ProcessorFixture, public ::testing::WithParamInterface<RampCase>
{
};

TEST_P (ProcessorRamp, SwitchIsALinearTenMillisecondRamp)
{
    const auto& c = GetParam();
    const Stereo input (sine (1000.0, 48000.0, 20 * block, 0.01));
    const size_t switchAt = 12 * block;

    enum class When { never, atSwitch, always };
    auto renderWith = [&] (When when)
    {
        processor = std::make_unique<ZelVoxProcessor>();
        Host host (*processor);
        for (const auto& s : c.steady)
            host.set (s.id, s.value);
        if (when == When::always)
            host.set (c.change.id, c.change.value);
        host.prepare (48000.0, block);
        return host.render (input, block, {}, [&] (long start)
        {
            if (when == When::atSwitch && start == static_cast<long> (switchAt))
                host.set (c.change.id, c.change.value);
        }).left;
    };

    expectLinearRamp (renderWith (When::atSwitch), renderWith (When::never), renderWith (When::always), switchAt);
}

INSTANTIATE_TEST_SUITE_P (Crossfades, ProcessorRamp, ::testing::ValuesIn (rampCases),
                          [] (const ::testing::TestParamInfo<RampCase>& ramp) { return std::string (ramp.param.name); });

// Bypassed, the output is the input delayed by the latency from the very first
// bypassed block; leaving bypass holds that for the oversamplers' warm-up (98
// samples) and then fades linearly to the processed signal over 10 ms.
TEST_F (ProcessorFixture, HostBypassAndReturn)
{
    Host host (*processor);
    host.set ("mix", 0.0f);
    host.set ("inputGain", -24.0f); // processed = 1/16 of the dry signal
    host.prepare (48000.0, block);

    const auto noise = whiteNoise (24 * block, 0.3, 21);
    const size_t enter = 8 * block, leave = 16 * block;
    const auto output = host.render (Stereo (noise), block, {}, [&] (long start)
    {
        host.bypassed = start >= static_cast<long> (enter) && start < static_cast<long> (leave);
    });

    const auto aligned = delayed (noise, latencyAt48k);
    EXPECT_LT (maxDifference (output.left, aligned, enter, leave), 1.0e-7);

    const size_t warmup = 98;
    EXPECT_LT (maxDifference (output.left, aligned, leave, leave + warmup), 1.0e-7);

    const double g = std::pow (10.0, -24.0 / 20.0);
    for (size_t k = 0; k < rampLength + 200; ++k)
    {
        const size_t i = leave + warmup + k;
        const double r = std::min (1.0, (k + 1.0) / rampLength);
        ASSERT_NEAR (output.left[i], aligned[i] * (1.0 + (g - 1.0) * r), 1.0e-5) << k;
    }
}

// Bypass from the first block keeps the gate's meters moving and the output
// equal to the delayed input, with every module on.
TEST_F (ProcessorFixture, BypassedOutputIsTheDelayedInputWithEverythingOn)
{
    Host host (*processor);
    for (const char* id : { "gate.enabled", "tune.enabled", "eq.enabled", "comp.enabled", "deess.enabled",
                            "sat.enabled", "drive.enabled", "delay.enabled", "verb.enabled" })
        host.set (id, 1.0f);
    host.prepare (48000.0, block);
    host.bypassed = true;

    const auto input = whiteNoise (12 * block, 0.3, 2);
    const auto output = host.render (Stereo (input), block);
    EXPECT_LT (maxDifference (output.left, delayed (input, latencyAt48k)), 1.0e-7);
    EXPECT_GT (processor->meterGateInput.load(), -30.0f);
    EXPECT_EQ (processor->meterComp.load(), 0.0f);
}
