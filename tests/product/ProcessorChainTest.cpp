#include "ProcessorHarness.h"

#include <cmath>
#include <string>

using namespace zeltest;

namespace
{
struct Setting
{
    const char* id;
    float value;
};

struct StageCase
{
    const char* name;
    std::vector<Setting> settings;
};

[[maybe_unused]] void PrintTo (const StageCase& stage, std::ostream* os) { *os << stage.name; }

const std::vector<StageCase> stageCases {
    { "defaults", {} },
    { "gate", { { "gate.enabled", 1 } } },
    { "tune", { { "tune.enabled", 1 } } },
    { "eq", { { "eq.enabled", 1 }, { "eq.b4.gain", 6 } } },
    { "deess", { { "deess.enabled", 1 } } },
    { "comp", { { "comp.enabled", 1 }, { "comp.makeup", 6 } } },
    { "sat", { { "sat.enabled", 1 }, { "sat.drive", 12 } } },
    { "drive", { { "drive.enabled", 1 } } },
    { "delay", { { "delay.enabled", 1 } } },
    { "verb", { { "verb.enabled", 1 } } },
};

// Every module on, with settings that make each one audible.
const std::vector<Setting> everythingOn {
    { "gate.enabled", 1 }, { "tune.enabled", 1 }, { "eq.enabled", 1 }, { "eq.b3.gain", 4 },
    { "deess.enabled", 1 }, { "comp.enabled", 1 }, { "comp.makeup", 4 }, { "sat.enabled", 1 },
    { "sat.drive", 9 }, { "drive.enabled", 1 }, { "delay.enabled", 1 }, { "delay.time", 120 },
    { "verb.enabled", 1 }, { "chainOrder", 1 },
};

void apply (Host& host, const std::vector<Setting>& settings)
{
    for (const auto& s : settings)
        host.set (s.id, s.value);
}

Stereo voiceLike (size_t samples)
{
    auto tone = harmonicTone (220.0, 48000.0, samples, 8, 0.3);
    auto noise = whiteNoise (samples, 0.05, 11);
    for (size_t i = 0; i < samples; ++i)
        tone[i] += noise[i];
    auto right = tone;
    for (auto& x : right)
        x *= 0.7f;
    return { tone, right };
}
}

class ProcessorStageAlignment : public ProcessorFixture, public ::testing::WithParamInterface<StageCase>
{
protected:
    Stereo renderAtMix (float mixPercent, const Stereo& input)
    {
        processor = std::make_unique<ZelVoxProcessor>();
        Host host (*processor);
        apply (host, GetParam().settings);
        host.set ("mix", mixPercent);
        host.prepare();
        return host.render (input, 512);
    }
};

// With any one stage on, the dry path at mix 0 is the input delayed by exactly
// the reported latency, the wet path lines up with it at mix 100, and mix 50 is
// the exact average of the two (so nothing in the wet path is early or late).
TEST_P (ProcessorStageAlignment, DryAndWetPathsStayAligned)
{
    const Stereo input (whiteNoise (16000, 0.2, 5));
    const auto dry = renderAtMix (0.0f, input);
    const auto wet = renderAtMix (100.0f, input);
    const auto half = renderAtMix (50.0f, input);

    EXPECT_LT (maxDifference (dry.left, delayed (input.left, latencyAt48k)), 1.0e-6);
    EXPECT_EQ (bestLag (input.left, wet.left, latencyAt48k + 300), latencyAt48k);

    const size_t start = latencyAt48k, end = input.size();
    const double wetCorrelation = correlationAt (input.left, wet.left, latencyAt48k, start + 200, end);
    for (long offset : { -49, -1, 1, 49 })
        EXPECT_LT (std::abs (correlationAt (input.left, wet.left, latencyAt48k + offset, start + 200, end)),
                   wetCorrelation) << offset;

    Signal average (input.size());
    for (size_t i = 0; i < average.size(); ++i)
        average[i] = 0.5f * (wet.left[i] + dry.left[i]);
    EXPECT_LT (maxDifference (half.left, average), 1.0e-5);
}

INSTANTIATE_TEST_SUITE_P (EachStage, ProcessorStageAlignment, ::testing::ValuesIn (stageCases),
                          [] (const ::testing::TestParamInfo<StageCase>& stage) { return std::string (stage.param.name); });

// The result does not depend on how the host cuts the stream into blocks, and a
// block longer than the prepared maximum is processed in pieces of that maximum.
TEST_F (ProcessorFixture, HostBlockSizeDoesNotChangeTheOutput)
{
    const auto input = voiceLike (24000);

    auto renderWith = [&] (int block)
    {
        processor = std::make_unique<ZelVoxProcessor>();
        Host host (*processor);
        apply (host, everythingOn);
        host.prepare (48000.0, 512);
        return host.render (input, block);
    };

    const auto reference = renderWith (512);
    ASSERT_GT (rms (reference.left, 6000), 0.01);
    for (int block : { 1, 37, 1000, 4096 })
    {
        const auto output = renderWith (block);
        EXPECT_LT (maxDifference (output.left, reference.left), 1.0e-6) << block;
        EXPECT_LT (maxDifference (output.right, reference.right), 1.0e-6) << block;
    }
}

// The three chain orders place the saturation before or after the compressor and
// the de-esser before or after the compressor: stages that do not commute.
TEST_F (ProcessorFixture, ChainOrderReordersTheMiddleStages)
{
    const Stereo input (sine (7000.0, 48000.0, 12000, 0.05));

    struct Result
    {
        Signal out;
        float deessReduction;
    };
    auto renderOrder = [&] (int order)
    {
        processor = std::make_unique<ZelVoxProcessor>();
        Host host (*processor);
        apply (host, { { "comp.enabled", 1 }, { "comp.threshold", 20 }, { "comp.makeup", 24 },
                       { "deess.enabled", 1 }, { "deess.mode", 1 }, { "deess.threshold", -20 },
                       { "sat.enabled", 1 }, { "sat.drive", 24 }, { "chainOrder", static_cast<float> (order) } });
        host.prepare();
        Result r;
        r.out = host.render (input, 512).left;
        r.deessReduction = processor->meterDeEss.load();
        return r;
    };

    const auto deessCompSat = renderOrder (0);
    const auto compDeessSat = renderOrder (1);
    const auto satCompDeess = renderOrder (2);

    // The de-esser reduces far more when it hears the compressor's 24 dB of makeup.
    EXPECT_GT (compDeessSat.deessReduction, deessCompSat.deessReduction + 3.0f);
    EXPECT_GT (satCompDeess.deessReduction, deessCompSat.deessReduction + 3.0f);

    const size_t from = 6000;
    EXPECT_GT (maxDifference (deessCompSat.out, compDeessSat.out, from), 0.01);
    EXPECT_GT (maxDifference (compDeessSat.out, satCompDeess.out, from), 0.01);
    EXPECT_GT (maxDifference (deessCompSat.out, satCompDeess.out, from), 0.01);
}

// Bad samples never get out: non-finite input becomes silence, huge input is
// limited, and the output stays finite and within +-32.
TEST_F (ProcessorFixture, NonFiniteAndHugeInputGiveFiniteOutput)
{
    Host host (*processor);
    apply (host, everythingOn);
    host.set ("outputGain", 12.0f);
    host.prepare();

    auto signal = whiteNoise (20000, 0.3, 9);
    for (size_t i = 0; i < signal.size(); i += 97)
        signal[i] = std::numeric_limits<float>::quiet_NaN();
    for (size_t i = 50; i < signal.size(); i += 131)
        signal[i] = (i % 2) ? std::numeric_limits<float>::infinity() : -1.0e30f;
    const auto output = host.render (Stereo (signal), 333);

    EXPECT_TRUE (allFinite (output.left));
    EXPECT_TRUE (allFinite (output.right));
    EXPECT_LE (peak (output.left), 32.0);
    EXPECT_LE (peak (output.right), 32.0);
}

// Mix 0 hears no module: the output is the input times the input and output
// gains, delayed by the latency, whatever the modules do.
TEST_F (ProcessorFixture, MixZeroIsTheGainedDryPath)
{
    Host host (*processor);
    apply (host, everythingOn);
    host.set ("mix", 0.0f);
    host.set ("inputGain", -6.0f);
    host.set ("outputGain", 3.0f);
    host.prepare();

    const Stereo input (whiteNoise (12000, 0.3, 4));
    const auto output = host.render (input, 256);
    auto expected = delayed (input.left, latencyAt48k);
    const float gain = std::pow (10.0f, -6.0f / 20.0f) * std::pow (10.0f, 3.0f / 20.0f);
    for (auto& x : expected)
        x *= gain;
    EXPECT_LT (maxDifference (output.left, expected), 1.0e-5);
}
