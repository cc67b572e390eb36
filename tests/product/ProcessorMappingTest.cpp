#include "ProcessorHarness.h"

#include <cmath>
#include <limits>

using namespace zeltest;

// How parameter values reach the units: copied once per host block, and only
// when a parameter, the editor flag, host bypass or the host tempo changed.

namespace
{
// Writes a raw value behind the tree's back: no listener hears it.
void sneak (ZelVoxProcessor& p, const char* id, float value) { p.parameters.getRawParameterValue (id)->store (value); }

float steadyGain (Host& host)
{
    const auto out = host.render (Stereo (dc (4096, 0.25f)), 512);
    return out.left.back() / 0.25f;
}
}

TEST_F (ProcessorFixture, ValuesAreCopiedOnlyWhenSomethingChanged)
{
    TempoPlayHead playHead;
    playHead.bpm = 120.0;
    processor->setPlayHead (&playHead);
    Host host (*processor);
    host.prepare();
    ASSERT_NEAR (steadyGain (host), 1.0f, 1.0e-6f);
    EXPECT_FALSE (ZelVoxProcessorTestAccess::dirty (*processor).load()); // consumed by the block

    sneak (*processor, "outputGain", -12.0f);
    EXPECT_NEAR (steadyGain (host), 1.0f, 1.0e-6f); // nothing announced a change

    playHead.bpm = 90.0; // a tempo change alone makes a full copy
    EXPECT_NEAR (steadyGain (host), std::pow (10.0f, -12.0f / 20.0f), 1.0e-5f);

    sneak (*processor, "outputGain", -6.0f);
    processor->editorVisible = true; // so does the editor opening
    EXPECT_NEAR (steadyGain (host), std::pow (10.0f, -6.0f / 20.0f), 1.0e-5f);

    sneak (*processor, "outputGain", 0.0f);
    host.bypassed = true; // and entering bypass
    host.render (Stereo (dc (512, 0.25f)), 512);
    host.bypassed = false;
    EXPECT_NEAR (steadyGain (host), 1.0f, 1.0e-5f);

    sneak (*processor, "outputGain", 6.0f);
    ZelVoxProcessorTestAccess::dirty (*processor) = true; // and, of course, the dirty flag
    EXPECT_NEAR (steadyGain (host), std::pow (10.0f, 6.0f / 20.0f), 1.0e-5f);

    processor->setPlayHead (nullptr);
}

namespace
{
struct TempoCase
{
    const char* name;
    bool hasPlayHead;
    bool hasPosition;
    bool hasTempo;
    double bpm;
    double expectedBpm;
};

[[maybe_unused]] void PrintTo (const TempoCase& c, std::ostream* os) { *os << c.name; }

const double notANumber = std::numeric_limits<double>::quiet_NaN();
}

class ProcessorTempo : public ProcessorFixture, public ::testing::WithParamInterface<TempoCase>
{
};

// A synced quarter-note echo lands one beat of the host tempo after the sound;
// without a usable tempo the processor runs at 120 BPM.
TEST_P (ProcessorTempo, SyncedDelayFollowsTheHostTempo)
{
    const auto& c = GetParam();
    TempoPlayHead playHead;
    playHead.hasPosition = c.hasPosition;
    if (c.hasTempo)
        playHead.bpm = c.bpm;
    if (c.hasPlayHead)
        processor->setPlayHead (&playHead);

    Host host (*processor);
    host.set ("delay.enabled", 1.0f);
    host.set ("delay.sync", 1.0f);
    host.set ("delay.division", 3.0f); // 1/4
    host.set ("delay.mix", 100.0f);
    host.set ("delay.feedback", 0.0f);
    host.set ("delay.duck", 0.0f);
    host.set ("delay.mode", 0.0f);
    host.prepare();

    const size_t beat = static_cast<size_t> (std::lround (48000.0 * 60.0 / c.expectedBpm));
    const auto out = host.render (Stereo (impulse (beat + latencyAt48k + 4000, 500)), 512).left;

    Signal echo (out.begin() + static_cast<long> (500 + latencyAt48k + 1000), out.end());
    size_t loudest = 0;
    for (size_t i = 0; i < echo.size(); ++i)
        if (std::abs (echo[i]) > std::abs (echo[loudest]))
            loudest = i;
    EXPECT_NEAR (static_cast<double> (loudest + 1000), static_cast<double> (beat), 24.0);
    processor->setPlayHead (nullptr);
}

INSTANTIATE_TEST_SUITE_P (HostTempo, ProcessorTempo,
                          ::testing::Values (TempoCase { "none", false, false, false, 0.0, 120.0 },
                                             TempoCase { "noPosition", true, false, true, 90.0, 120.0 },
                                             TempoCase { "noTempo", true, true, false, 0.0, 120.0 },
                                             TempoCase { "nan", true, true, true, notANumber, 120.0 },
                                             TempoCase { "tooFast", true, true, true, 500.0, 120.0 },
                                             TempoCase { "slowest", true, true, true, 20.0, 20.0 },
                                             TempoCase { "ninety", true, true, true, 90.0, 90.0 },
                                             TempoCase { "fastest", true, true, true, 400.0, 400.0 }),
                          [] (const ::testing::TestParamInfo<TempoCase>& tempo) { return std::string (tempo.param.name); });

// -100 dB is silence, not a very small gain.
TEST_F (ProcessorFixture, InputGainRampsToExactlyZeroAtTheBottom)
{
    Host host (*processor);
    host.prepare();
    sneak (*processor, "inputGain", -100.0f);
    ZelVoxProcessorTestAccess::dirty (*processor) = true;
    const auto out = host.render (Stereo (dc (latencyAt48k + 2000, 0.5f)), 512);
    EXPECT_EQ (out.left.back(), 0.0f);
}

// A host may send any float, NaN and infinities included. Every one of the 217
// parameters at once reaching a non-finite or absurd value must leave the chain
// running with finite, bounded output (and, in the sanitizer build, no undefined
// float-to-integer conversion on the way to the units).
TEST_F (ProcessorFixture, NonFiniteHostValuesKeepTheChainFinite)
{
    const float values[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(), 1.0e30f, -1.0e30f };
    Host host (*processor);
    host.prepare();
    const Stereo input (sine (220.0, 48000.0, 4096, 0.5));

    for (const float value : values)
    {
        for (size_t row = 0; row < zel::ParameterCount; ++row)
            sneak (*processor, zel::parameterSpecs[row].id, value);
        ZelVoxProcessorTestAccess::dirty (*processor) = true;

        const auto out = host.render (input, 512);
        EXPECT_TRUE (allFinite (out.left) && allFinite (out.right)) << value;
        EXPECT_LE (peak (out.left), 64.0) << value;
        EXPECT_LE (peak (out.right), 64.0) << value;
    }

    // The same through the host's own path: a normalised NaN set on every parameter.
    for (size_t row = 0; row < zel::ParameterCount; ++row)
        processor->parameters.getParameter (zel::parameterSpecs[row].id)
            ->setValueNotifyingHost (std::numeric_limits<float>::quiet_NaN());
    const auto out = host.render (input, 512);
    EXPECT_TRUE (allFinite (out.left) && allFinite (out.right));
}
