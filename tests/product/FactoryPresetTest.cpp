#include "StateTestKit.h"
#include "Presets/FactoryPresets.h"

#include <cmath>
#include <set>
#include <string>

using namespace zeltest;

namespace
{
struct Catalogue
{
    const char* name;
    size_t count;
    double sum;         // of the values as listed
    double orderedSum;  // of each value times its 1-based position in the list
};

// Names, in program order, how many values each preset sets, and two sums of
// the listed values that catch a mistyped value, a dropped or swapped entry or
// a change of order without repeating every list here.
constexpr Catalogue catalogue[] = {
    { "Init / Blank Canvas", 0, 0.0, 0.0 },
    { "Natural / Silk", 25, 14971.0, 216098.4 },
    { "Tovrin / Air & Edge", 49, 15243.8, 439647.6 },
    { "Kelvash / Haze", 51, 25706.1, 783046.8 },
    { "Dromble / Soul Circuit", 46, 18175.7, 385752.1 },
    { "Vellik / Chrome", 53, 11286.52, 341660.08 },
    { "Istrane / Overdrive", 53, 29541.4, 876448.4 },
    { "Trevask / Glass", 55, 43370.7, 1511065.0 },
    { "Hard Lock / Zero", 13, 166.0, 1185.0 },
    { "Quennet / Night Flight", 42, 15235.5, 298280.0 },
    { "ZelGate / Vocal Clean", 11, 11372.0, 123940.0 },
    { "ZelGate / Hard Stop", 10, 164.1, 825.6 },
};

const zel::PresetValue* find (const zel::FactoryPreset& preset, const std::string& id)
{
    for (const auto& entry : preset.values)
        if (id == entry.id)
            return &entry;
    return nullptr;
}
} // namespace

TEST (FactoryPresets, ListIsBuiltOnceWithTheTwelveNamedPresets)
{
    const auto& presets = zel::factoryPresets();
    EXPECT_EQ (&presets, &zel::factoryPresets());
    ASSERT_EQ (presets.size(), std::size (catalogue));

    for (size_t i = 0; i < presets.size(); ++i)
    {
        EXPECT_STREQ (presets[i].name, catalogue[i].name) << i;
        EXPECT_EQ (presets[i].values.size(), catalogue[i].count) << presets[i].name;
        double sum = 0.0, orderedSum = 0.0;
        for (size_t k = 0; k < presets[i].values.size(); ++k)
        {
            sum += presets[i].values[k].value;
            orderedSum += static_cast<double> (k + 1) * presets[i].values[k].value;
        }
        EXPECT_NEAR (sum, catalogue[i].sum, 1.0e-3) << presets[i].name;
        EXPECT_NEAR (orderedSum, catalogue[i].orderedSum, 1.0e-2) << presets[i].name;
        ASSERT_NE (presets[i].description, nullptr);
        EXPECT_GT (std::string (presets[i].description).size(), 10u) << presets[i].name;
    }
}

// Every value names a real parameter once, lies in its range, is a whole number
// where the parameter takes one, and leaves the song's key settings and the
// reserved "midi." parameters alone.
TEST (FactoryPresets, EveryValueIsAKnownParameterInRange)
{
    for (const auto& preset : zel::factoryPresets())
    {
        std::set<std::string> seen;
        for (const auto& entry : preset.values)
        {
            const std::string id = entry.id;
            SCOPED_TRACE (std::string (preset.name) + " " + id);
            EXPECT_TRUE (seen.insert (id).second) << "named twice";

            const int row = rowOf (id);
            ASSERT_GE (row, 0);
            const auto& spec = zel::parameterSpecs[row];
            EXPECT_TRUE (std::isfinite (entry.value));
            EXPECT_GE (entry.value, spec.minimum);
            EXPECT_LE (entry.value, spec.maximum);
            if (spec.kind != zel::ParameterKind::Float)
            {
                EXPECT_EQ (entry.value, std::round (entry.value));
            }

            EXPECT_NE (id, "tune.key");
            EXPECT_NE (id, "tune.scale");
            EXPECT_NE (id, "tune.customMask");
            EXPECT_NE (id.rfind ("midi.", 0), 0u);
        }
    }
}

// Presets 1 to 7 share an equaliser base merged by "set or append": its nine
// ids stay together and in order, with each preset's own reshaping in place.
TEST (FactoryPresets, ChainPresetsCarryTheCommonEqualiserBase)
{
    const char* common[] = { "eq.enabled", "eq.b1.type", "eq.b1.freq", "eq.b2.freq", "eq.b2.gain",
                             "eq.b2.q",    "eq.b6.type", "eq.b6.freq", "eq.b6.gain" };
    const auto& presets = zel::factoryPresets();

    for (size_t p = 1; p <= 7; ++p)
    {
        const auto& values = presets[p].values;
        size_t start = 0;
        while (start < values.size() && std::string (values[start].id) != common[0])
            ++start;
        ASSERT_LE (start + std::size (common), values.size()) << presets[p].name;
        for (size_t k = 0; k < std::size (common); ++k)
            EXPECT_STREQ (values[start + k].id, common[k]) << presets[p].name;
    }

    struct Expected
    {
        size_t preset;
        const char* id;
        float value;
    };
    const Expected spots[] = {
        { 1, "eq.b1.freq", 70.0f },  { 1, "eq.b6.gain", 0.7f },     { 2, "eq.b5.freq", 4000.0f },
        { 3, "eq.b2.freq", 180.0f }, { 3, "eq.b6.gain", -1.0f },    { 5, "eq.b2.q", 1.2f },
        { 5, "drive.bias", 0.12f },  { 7, "eq.b1.freq", 120.0f },   { 7, "verb.width", 130.0f },
        { 2, "comp.ratio", 3.0f },   { 2, "delay.division", 2.0f }, { 3, "delay.mode", 2.0f },
        { 9, "outputGain", -3.0f },  { 11, "gate.attack", 0.1f },   { 11, "gate.knee", 0.0f },
    };
    for (const auto& spot : spots)
    {
        const auto* entry = find (presets[spot.preset], spot.id);
        ASSERT_NE (entry, nullptr) << spot.preset << " " << spot.id;
        EXPECT_FLOAT_EQ (entry->value, spot.value) << spot.preset << " " << spot.id;
    }
    EXPECT_EQ (find (presets[8], "eq.b2.freq"), nullptr);
    EXPECT_EQ (find (presets[10], "eq.enabled"), nullptr);
}

class FactoryPrograms : public ProcessorFixture, public ::testing::WithParamInterface<int>
{
};

// Choosing a preset sets exactly its values and returns everything else to the
// default, except the song key, scale and custom mask chosen before.
TEST_P (FactoryPrograms, AppliesItsValuesAndResetsTheRestButTheSongKey)
{
    const int program = GetParam();
    moveAwayFromDefaults (*processor, program == 7 ? 5 : 7);
    const auto before = snapshot (*processor);
    ZelVoxProcessorTestAccess::dirty (*processor) = false;

    processor->setCurrentProgram (program);

    auto expected = defaults (*processor);
    for (auto row : { zel::TuneKey, zel::TuneScale, zel::TuneMask })
        expected[row] = before[row];
    for (const auto& entry : zel::factoryPresets()[static_cast<size_t> (program)].values)
        expected[static_cast<size_t> (rowOf (entry.id))] = heldValue (*processor, entry.id, entry.value);

    const auto after = snapshot (*processor);
    for (size_t i = 0; i < after.size(); ++i)
        EXPECT_EQ (after[i], expected[i]) << idOf (i);

    EXPECT_EQ (processor->getCurrentProgram(), program);
    EXPECT_TRUE (ZelVoxProcessorTestAccess::dirty (*processor).load());
}

INSTANTIATE_TEST_SUITE_P (EveryPreset, FactoryPrograms, ::testing::Range (0, 12));

TEST_F (ProcessorFixture, ProgramNamesAndCount)
{
    ASSERT_EQ (processor->getNumPrograms(), 12);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ (processor->getProgramName (i), juce::String (catalogue[i].name));
    EXPECT_TRUE (processor->getProgramName (12).isEmpty());
    EXPECT_TRUE (processor->getProgramName (-1).isEmpty());
    EXPECT_EQ (processor->getCurrentProgram(), 0);

    processor->changeProgramName (4, "Renamed");
    EXPECT_EQ (processor->getProgramName (4), juce::String ("Dromble / Soul Circuit"));
}

TEST_F (ProcessorFixture, ProgramOutsideTheListChangesNothing)
{
    moveAwayFromDefaults (*processor, 4);
    const auto before = snapshot (*processor);

    for (int index : { 12, -1, 1000 })
    {
        processor->setCurrentProgram (index);
        EXPECT_EQ (snapshot (*processor), before) << index;
        EXPECT_EQ (processor->getCurrentProgram(), 4) << index;
    }
}

TEST_F (ProcessorFixture, ProgramSequencesFollowTheResetRules)
{
    // Hard Lock keeps D minor chosen before it.
    setValue (*processor, "tune.key", 2.0f);
    setValue (*processor, "tune.scale", 2.0f);
    processor->setCurrentProgram (8);
    EXPECT_EQ (valueOf (*processor, "tune.key"), 2.0f);
    EXPECT_EQ (valueOf (*processor, "tune.scale"), 2.0f);
    EXPECT_EQ (valueOf (*processor, "tune.enabled"), 1.0f);

    // Natural / Silk after Hard Stop turns the gate off again.
    processor->setCurrentProgram (11);
    EXPECT_EQ (valueOf (*processor, "gate.enabled"), 1.0f);
    processor->setCurrentProgram (1);
    EXPECT_EQ (valueOf (*processor, "gate.enabled"), 0.0f);
    EXPECT_EQ (valueOf (*processor, "gate.threshold"), heldValue (*processor, "gate.threshold", zel::parameterSpecs[zel::GateThreshold].initial));

    // Choosing the current preset again applies it again.
    setValue (*processor, "verb.mix", 60.0f);
    setValue (*processor, "gate.enabled", 1.0f);
    processor->setCurrentProgram (1);
    EXPECT_EQ (valueOf (*processor, "verb.mix"), 7.0f);
    EXPECT_EQ (valueOf (*processor, "gate.enabled"), 0.0f);
    EXPECT_EQ (processor->getCurrentProgram(), 1);
}
