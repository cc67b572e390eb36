/*
 * Tests parameterHelp, the lookup from parameter ID to help text. Every parameter in
 * zel::parameterSpecs except the "midi." ones must get a non-empty text that ends in a full stop
 * and has no stray reference. Band-numbered IDs fold onto shared entries, while any other ID,
 * including one in another case, matches only exactly. Two texts are checked word for word, and
 * enable texts must name their module.
 */
#include "PluginEditor/ParameterHelp.h"

#include "Parameters/ParameterTable.h"

#include <gtest/gtest.h>

#include <regex>

TEST (ParameterHelp, EveryParameterTheEditorShowsHasAText)
{
    // Help is read by the user: no stray reference into another document is
    // left in it, neither a section sign nor a section number with three digits
    // after its point (no value in a help text has three decimals).
    const std::regex strayReference (R"(\xc2\xa7|[0-9]\.[0-9]{3})");

    // Every parameter but the 70 "midi." ones is shown by the editor.
    int covered = 0;
    for (const auto& spec : zel::parameterSpecs)
    {
        const juce::String id (spec.id);
        if (id.startsWith ("midi."))
        {
            // The "midi." parameters have no help text and are left out of the count.
            EXPECT_TRUE (parameterHelp (id).isEmpty()) << id;
            continue;
        }
        const auto help = parameterHelp (id);
        EXPECT_TRUE (help.isNotEmpty()) << id;
        EXPECT_TRUE (help.endsWithChar ('.')) << id;
        EXPECT_FALSE (std::regex_search (help.toStdString(), strayReference)) << id;
        ++covered;
    }
    // The count tracks the shown parameters in the table, so adding or removing one changes this
    // number.
    EXPECT_EQ (covered, 147);
}

TEST (ParameterHelp, FoldsBandIdsAndMatchesExactly)
{
    const struct
    {
        const char* id;
        // When sameAs is set, the ID must fold to that entry's text; when it is null, the lookup
        // must give an empty string.
        const char* sameAs; // nullptr: no text
    } cases[] = {
        { "eq.b7.q", "eq.band.q" }, { "eq.b1.freq", "eq.band.freq" }, { "eq.b3.type", "eq.band.type" },
        { "sat.b6.level", "sat.band.level" }, { "sat.b2.style", "sat.band.style" }, { "sat.cross3", "sat.crossover" },
        { "sat.cross1", "sat.crossover" }, { "midi.enabled", nullptr }, { "", nullptr }, { "EQ.ENABLED", nullptr },
        { "eq.enabled", "eq.enabled" }, { "sat.bands", "sat.bands" }, { "nothing", nullptr },
    };
    for (const auto& c : cases)
    {
        if (c.sameAs == nullptr)
            EXPECT_TRUE (parameterHelp (c.id).isEmpty()) << c.id;
        else
        {
            // This rules out a false match in which both lookups are empty.
            EXPECT_TRUE (parameterHelp (c.sameAs).isNotEmpty()) << c.sameAs;
            EXPECT_EQ (parameterHelp (c.id), parameterHelp (c.sameAs)) << c.id;
        }
    }
    // "sat.bands" begins like a band ID, yet keeps its own text instead of a band entry's.
    EXPECT_NE (parameterHelp ("sat.bands"), parameterHelp ("sat.band.drive"));
}

TEST (ParameterHelp, QuotedTextsStandAsWritten)
{
    EXPECT_EQ (parameterHelp ("outputGain"),
               "Adjusts final level after the processed/dry blend. Lower it to prevent overload or match loudness "
               "without changing earlier processing.");
    EXPECT_EQ (parameterHelp ("gate.external"),
               "Uses the host's external sidechain as the gate detector. If no usable sidechain is supplied, the "
               "detector falls back to the vocal input.");
}

TEST (ParameterHelp, EnableTextsNameTheirPage)
{
    const char* const pages[][2] = { { "tune.enabled", "ZelTune" }, { "comp.enabled", "ZelComp" },
                                     { "deess.enabled", "ZelDeEss" }, { "sat.enabled", "ZelSat" },
                                     { "verb.enabled", "ZelVerb" }, { "delay.enabled", "ZelDelay" },
                                     { "drive.enabled", "ZelDrive" }, { "gate.enabled", "ZelGate" } };
    for (const auto& page : pages)
        EXPECT_TRUE (parameterHelp (page[0]).startsWith (juce::String ("Enables ") + page[1])) << page[0];
    // The EQ switch text is not checked for a page name; it only has to mention the seven filters
    // it turns on.
    EXPECT_TRUE (parameterHelp ("eq.enabled").contains ("seven EQ filters"));
}
