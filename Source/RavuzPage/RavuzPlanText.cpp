/*
 * Turns a plan into the text of the assistant page's details box. Each change's id is looked up by
 * a linear scan of the parameter table; with no row the id itself is the name and the value gets
 * two decimals. Otherwise the row's kind picks the format: a switch, a choice label, or a number
 * rounded to the decimals of its step with the unit appended. planDetails builds each section with
 * these helpers.
 */
#include "RavuzPage/RavuzPlanText.h"

#include "Parameters/ParameterTable.h"

#include <cmath>

namespace ravuz_text
{
namespace
{
const zel::ParameterSpec* findRow (const juce::String& id)
{
    for (const auto& spec : zel::parameterSpecs)
        if (id == spec.id)
            return &spec;
    return nullptr;
}

// Rounds half away from zero at the given decimals; for example -0.004 at two decimals rounds to
// -0.0, which is reset so the text reads 0.00.
juce::String number (float value, int decimals)
{
    const auto scale = std::pow (10.0, decimals);
    auto rounded = std::round (static_cast<double> (value) * scale) / scale;
    if (rounded == 0.0)
        rounded = 0.0; // never "-0.00"
    if (decimals == 0)
        return juce::String (static_cast<juce::int64> (rounded));
    return juce::String (rounded, decimals);
}
} // namespace

// Tries 0 to 5 decimals and returns the first where the scaled step is within 0.001 of a whole
// number, which absorbs float error such as 0.01 stored inexactly. For 0.25: 0.25 and 2.5 fail, 25
// passes, giving 2.
int stepDecimals (float step)
{
    for (int decimals = 0; decimals < 6; ++decimals)
    {
        const auto scaled = static_cast<double> (step) * std::pow (10.0, decimals);
        if (std::abs (scaled - std::round (scaled)) < 1.0e-3)
            return decimals;
    }
    return 6;
}

juce::String changeName (const juce::String& id)
{
    if (const auto* row = findRow (id))
        return row->name;
    return id;
}

juce::String changeValue (const juce::String& id, float value)
{
    const auto* row = findRow (id);
    if (row == nullptr)
        return number (value, 2);

    switch (row->kind)
    {
        case zel::ParameterKind::Bool:
            return value > 0.5f ? "On" : "Off";

        case zel::ParameterKind::Choice:
        {
            const auto labels = juce::StringArray::fromTokens (row->choices, "|", "");
            // The value is truncated to pick a label, so 2.7 shows label 2.
            const auto index = static_cast<int> (value);
            return juce::isPositiveAndBelow (index, labels.size()) ? labels[index] : juce::String();
        }

        case zel::ParameterKind::Float:
        case zel::ParameterKind::Int:
        default:
        {
            // Float and Int rows, and any other kind, share the numeric format.
            auto text = number (value, stepDecimals (row->step));
            if (juce::String (row->unit).isNotEmpty())
                text << " " << row->unit;
            return text;
        }
    }
}

juce::String planDetails (const zel::RavuzPlan& plan)
{
    auto text = plan.summary;

    if (plan.question.isNotEmpty())
        text << "\n\nRAVUZ ASKS\n" << plan.question << "\nReply in the description box, then Ask Ravuz again.";

    if (! plan.changes.empty())
    {
        text << "\n\nPROPOSED CHANGES / " << static_cast<int> (plan.changes.size()) << "\n";
        for (const auto& change : plan.changes)
            text << changeName (change.id) << "   " << changeValue (change.id, change.value) << "\n"
                 << change.reason << "\n\n";
    }

    if (! plan.sources.empty())
    {
        // The changes end in a blank line; a summary or question alone does not.
        if (plan.changes.empty())
            text << "\n\n";
        text << "SOURCES\n";
        for (const auto& source : plan.sources)
            text << source.title << "\n" << source.url << "\n";
    }

    return text;
}

} // namespace ravuz_text
