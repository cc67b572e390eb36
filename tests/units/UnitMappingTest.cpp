/*
 * Gathers every row the unit mapping tables feed and holds each one against the parameter specs.
 * It offsets each per-band table by its band's stride, then checks four things: each conversion
 * fits its row's kind and unit, each row is fed exactly once, the compressor's ratio and attack
 * tables agree with their choice labels, and sample host values convert as expected.
 */
#include "Parameters/UnitMapping.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

// The mapping table is shared by the processor and its mapping test, so these
// checks hold it against the parameter rows themselves: a conversion that does
// not fit its row's kind or unit, a row fed twice or never, or a choice table
// that disagrees with the labels the host shows.

namespace
{
using zel::mapping::Conversion;

struct MappedRow
{
    unsigned int row;
    Conversion conversion;
};

// Adds base to each field's row, so that one per-band table lands on the rows of whichever band it
// is collected for. Tables with a single instance use base 0.
template <typename P, size_t n>
void collect (std::vector<MappedRow>& into, const zel::mapping::Field<P> (&fields)[n], unsigned int base = 0)
{
    for (const auto& field : fields)
        into.push_back ({ base + field.row, field.conversion });
}

std::vector<MappedRow> everyMappedRow()
{
    using namespace zel::mapping;
    std::vector<MappedRow> rows;
    collect (rows, gateFields);
    collect (rows, pitchFields);
    collect (rows, compFields);
    collect (rows, deessFields);
    collect (rows, satFields);
    // There is one crossover row fewer than there are bands. These rows are added directly and
    // passed through as is.
    for (unsigned int i = 0; i < zel::SatParameters::maxBands - 1; ++i)
        rows.push_back ({ zel::SatCross1 + i, Conversion::asIs });
    // Band b's rows start b strides after band 1's first row, so b = 1 starts exactly one stride
    // after SatB1Drive.
    for (unsigned int b = 0; b < zel::SatParameters::maxBands; ++b)
        collect (rows, satBandFields, zel::SatB1Drive + b * satBandStride);
    collect (rows, eqFields);
    for (unsigned int b = 0; b < zel::EqParameters::bandCount; ++b)
        collect (rows, eqBandFields, zel::EqB1Frequency + b * eqBandStride);
    collect (rows, verbFields);
    collect (rows, delayFields);
    collect (rows, driveFields);
    return rows;
}

// Rows the processor applies itself rather than through a unit's structure.
const std::set<std::string> processorRows { "inputGain",      "outputGain",    "mix",         "chainOrder",
                                            "gate.enabled",   "gate.external", "tune.midi",   "comp.enabled",
                                            "deess.enabled", "sat.enabled",    "drive.enabled" };

// Splits a choice string on '|', so "A|B|C" gives three labels. An empty string gives no labels,
// and a trailing '|' adds no empty label.
std::vector<std::string> labelsOf (const char* choices)
{
    std::vector<std::string> labels;
    std::stringstream s (choices);
    for (std::string label; std::getline (s, label, '|');)
        labels.push_back (label);
    return labels;
}
} // namespace

TEST (UnitMapping, EachConversionFitsItsRowsKindAndUnit)
{
    for (const auto& mapped : everyMappedRow())
    {
        // This stops the test before parameterSpecs is indexed past its end.
        ASSERT_LT (mapped.row, zel::ParameterCount);
        const auto& spec = zel::parameterSpecs[mapped.row];
        SCOPED_TRACE (spec.id);
        switch (spec.kind)
        {
            case zel::ParameterKind::Bool:
                EXPECT_EQ (mapped.conversion, Conversion::toggle);
                break;
            case zel::ParameterKind::Float:
                // Percent rows must be scaled by the percent conversion (40 becomes 0.4). Every
                // other float row is passed through unchanged.
                EXPECT_EQ (mapped.conversion, std::strcmp (spec.unit, "%") == 0 ? Conversion::percent : Conversion::asIs);
                break;
            case zel::ParameterKind::Choice:
            case zel::ParameterKind::Int:
                // A two-way choice may be read as a switch (the compressor's New/Old topology).
                EXPECT_TRUE (mapped.conversion == Conversion::choice || mapped.conversion == Conversion::choicePlusOne
                             || mapped.conversion == Conversion::compRatio || mapped.conversion == Conversion::compAttack
                             || (mapped.conversion == Conversion::toggle && labelsOf (spec.choices).size() == 2));
                break;
        }
    }
}

TEST (UnitMapping, EveryUnitRowIsMappedExactlyOnce)
{
    std::map<unsigned int, int> uses;
    for (const auto& mapped : everyMappedRow())
        ++uses[mapped.row];

    for (unsigned int row = 0; row < zel::ParameterCount; ++row)
    {
        const std::string id = zel::parameterSpecs[row].id;
        // rfind with position 0 is a starts-with test. Reserved "midi." rows and rows the
        // processor applies itself must have no uses at all.
        if (id.rfind ("midi.", 0) == 0 || processorRows.count (id) != 0)
            EXPECT_EQ (uses[row], 0) << id << " is applied by the processor or reserved";
        else
            EXPECT_EQ (uses[row], 1) << id;
    }
}

TEST (UnitMapping, CompressorTablesMatchTheLabelsTheHostShows)
{
    const auto ratios = labelsOf (zel::parameterSpecs[zel::CompRatio].choices);
    ASSERT_EQ (ratios.size(), std::size (zel::mapping::compRatios));
    // The last label is "Limit", not a number, so the loop stops one short. The last entry is
    // checked separately below.
    for (size_t i = 0; i + 1 < ratios.size(); ++i)
        EXPECT_FLOAT_EQ (std::strtof (ratios[i].c_str(), nullptr), zel::mapping::compRatios[i]) << ratios[i];
    EXPECT_EQ (ratios.back(), "Limit");
    EXPECT_EQ (zel::mapping::compRatios[ratios.size() - 1], 100.0f);

    const auto attacks = labelsOf (zel::parameterSpecs[zel::CompAttack].choices);
    ASSERT_EQ (attacks.size(), std::size (zel::mapping::compAttacksMs));
    for (size_t i = 0; i < attacks.size(); ++i)
        EXPECT_FLOAT_EQ (std::strtof (attacks[i].c_str(), nullptr), zel::mapping::compAttacksMs[i]) << attacks[i];
}

TEST (UnitMapping, ConversionsOfHostValues)
{
    struct Case
    {
        Conversion conversion;
        float value, expected;
    };
    // The toggle pairs put its threshold between 0.4 and 0.6. The compRatio pair shows index 9
    // landing on the same 100 as index 6, and the compAttack pair shows -2 landing on the same
    // 0.03 as 0.
    const Case cases[] = {
        { Conversion::asIs, -17.5f, -17.5f },   { Conversion::percent, 40.0f, 0.4f },
        { Conversion::toggle, 0.4f, 0.0f },     { Conversion::toggle, 0.6f, 1.0f },
        { Conversion::choice, 3.0f, 3.0f },     { Conversion::choicePlusOne, 2.0f, 3.0f },
        { Conversion::compRatio, 6.0f, 100.0f }, { Conversion::compRatio, 9.0f, 100.0f },
        { Conversion::compAttack, 0.0f, 0.03f }, { Conversion::compAttack, -2.0f, 0.03f },
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (zel::mapping::convert (c.conversion, c.value), c.expected)
            << static_cast<int> (c.conversion) << " of " << c.value;
}
