/*
 * Tests zel::offlineRavuz, which turns a free-text vocal description into a plan of parameter
 * changes with a summary, and returns no sources and no research. Expected plans are built by
 * merging shared groups of values in order, with later groups overwriting the same ids. Each
 * result is then compared with its plan change by change, in ascending id order, and selected
 * reasons are looked up by id. Other tests cover prompts with no keyword, which get a question and
 * no changes; the description limit counted in characters; and a settings argument that leaves the
 * plan unchanged.
 */
#include "Ravuz/OfflineRavuz.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace
{
// Every matched description's summary starts with this sentence. Extra sentences follow it in the
// order given by each case.
const juce::String baseSummary = "Offline suggestion - approximate vocal production, without AI or web research.";
// Both extra sentences start with a space, so they can be joined straight onto the base summary or
// onto each other, as in the noise gate on a robot case.
const juce::String gateSentence = " Gate threshold is a starting point: I have not measured your microphone noise.";
const juce::String hardSentence = " Set your song key and scale manually for the intended hard-tune effect.";
// Expected only when no keyword matches, and it always comes with an empty plan.
const juce::String question = "Would you like clean and natural, hard-tuned and aggressive, or airy and spacious?";

using Values = std::map<std::string, float>;

// The seven writes every matched description gets; the ratio index depends on grit.
Values always (float ratioIndex)
{
    // ratioIndex is 3 in every case that adds gritGroup and 1 in all the others, for example
    // always(3) for "Calveth energy" and always(1) for "BRIGHT".
    return { { "comp.enabled", 1 }, { "comp.threshold", -18 }, { "comp.ratio", ratioIndex }, { "comp.attack", 5 },
             { "comp.release", 110 }, { "deess.enabled", 1 }, { "deess.range", 6 } };
}

// Fixed groups that a matched word switches on as a whole. Their values are the exact expected
// values.
const Values delayGroup { { "delay.enabled", 1 }, { "delay.sync", 1 }, { "delay.division", 2 },
                          { "delay.feedback", 30 }, { "delay.mix", 12 }, { "delay.duck", 45 } };
const Values hardGroup { { "tune.enabled", 1 }, { "tune.speed", 0 }, { "tune.amount", 100 }, { "tune.humanize", 0 } };
const Values gateGroup { { "gate.enabled", 1 }, { "gate.threshold", -42 }, { "gate.hold", 80 },
                         { "gate.release", 160 }, { "gate.hysteresis", 6 }, { "gate.range", 24 } };

Values gritGroup (bool calveth)
{
    // calveth picks the heavier drive amount, mix and style. Only the "Calveth energy" and
    // "ostrel" cases pass true.
    return { { "drive.enabled", 1 }, { "drive.amount", calveth ? 18.0f : 12.0f }, { "drive.mix", calveth ? 32.0f : 18.0f },
             { "drive.output", -9 }, { "drive.style", calveth ? 2.0f : 1.0f },
             { "sat.enabled", 1 }, { "sat.drive", 4 }, { "sat.mix", 35 } };
}

Values verbGroup (bool on, bool almoret)
{
    // on changes only verb.enabled; the other three values are written either way, as "dreamy, no
    // reverb" shows. almoret picks a decay of 3.2 and a mix of 23 instead of 2.4 and 15.
    return { { "verb.enabled", on ? 1.0f : 0.0f }, { "verb.decay", almoret ? 3.2f : 2.4f },
             { "verb.mix", almoret ? 23.0f : 15.0f }, { "verb.duck", 40 } };
}

// Later groups overwrite earlier ones, as the rules do.
Values merge (std::initializer_list<Values> groups)
{
    // Values is a std::map, so result stays sorted by id however the groups are listed.
    Values result;
    for (const auto& group : groups)
        for (const auto& [id, value] : group)
            result[id] = value;
    return result;
}

struct OfflineCase
{
    const char* prompt;
    Values changes;                                        // the whole plan, any order (checked in id order)
    std::vector<std::pair<const char*, const char*>> reasons; // selected reasons
    juce::String summaryTail;                              // sentences appended to the base summary
};

TEST (RavuzOffline, DescriptionsGiveTheirPlans)
{
    // Cases include upper-case prompts ("BRIGHT", "VELLIK vibes"), combined descriptions, and
    // negations that remove or turn off a group. An empty reasons list leaves reasons unchecked;
    // the values are still checked in full.
    const OfflineCase cases[] = {
        { "Telephone voice",
          merge ({ always (1), { { "eq.enabled", 1 }, { "eq.b1.type", 3 }, { "eq.b1.freq", 400 }, { "eq.b7.type", 4 },
                                  { "eq.b7.freq", 3500 }, { "eq.b7.gain", -4 } } }),
          { { "eq.b7.type", "Low-pass the telephone top end." }, { "eq.b7.gain", "Adjust upper brightness." },
            { "eq.b7.freq", "Narrow the voice bandwidth." }, { "comp.ratio", "Stronger levelling for aggressive vocals." } },
          {} },
        { "no autotune", merge ({ always (1), { { "tune.enabled", 0 } } }),
          { { "tune.enabled", "Respect the request for no pitch correction." } }, {} },
        { "dreamy, no reverb", merge ({ always (1), verbGroup (false, false), delayGroup }),
          { { "verb.enabled", "Respect the request for no reverb." }, { "verb.decay", "Set ambience length." } }, {} },
        { "intimate",
          merge ({ always (1), { { "sat.enabled", 1 }, { "sat.drive", 3 }, { "sat.mix", 25 }, { "drive.enabled", 0 },
                                  { "verb.enabled", 0 }, { "delay.enabled", 0 } } }),
          { { "sat.enabled", "Add soft harmonic warmth." }, { "drive.enabled", "Keep the vocal clean." },
            { "verb.enabled", "Keep ambience dry." }, { "delay.enabled", "Remove audible echo." } },
          {} },
        { "dry vocal with echo", merge ({ always (1), verbGroup (false, false), delayGroup }),
          { { "verb.enabled", "Keep ambience dry." }, { "delay.enabled", "Add tempo-synced repeats." } }, {} },
        { "Almoret style", merge ({ always (3), hardGroup, gritGroup (false), verbGroup (true, true), delayGroup }),
          { { "verb.enabled", "Enable atmosphere when requested." }, { "sat.enabled", "Add harmonic density." } },
          hardSentence },
        { "Almoret style, no distortion",
          merge ({ always (1), hardGroup, verbGroup (true, true), delayGroup, { { "drive.enabled", 0 } } }),
          { { "drive.enabled", "Respect the request for no distortion." } }, hardSentence },
        { "Calveth energy", merge ({ always (3), gritGroup (true) }),
          { { "drive.style", "Choose an approximate aggressive texture." } }, {} },
        { "ostrel", merge ({ always (3), gritGroup (true) }), {}, {} },
        { "VELLIK vibes", merge ({ always (3), hardGroup, gritGroup (false), verbGroup (true, false), delayGroup }), {}, hardSentence },
        { "vellik but no autotune and avoid grit",
          merge ({ always (1), verbGroup (true, false), delayGroup, { { "tune.enabled", 0 }, { "drive.enabled", 0 } } }),
          { { "tune.enabled", "Respect the request for no pitch correction." } }, {} },
        { "BRIGHT", merge ({ always (1), { { "eq.enabled", 1 }, { "eq.b7.type", 2 }, { "eq.b7.freq", 8000 }, { "eq.b7.gain", 3 } } }),
          { { "eq.b7.type", "Use a high shelf for brightness." }, { "eq.b7.freq", "Shape upper vocal air." } }, {} },
        { "bright telephone",
          merge ({ always (1), { { "eq.enabled", 1 }, { "eq.b1.type", 3 }, { "eq.b1.freq", 400 }, { "eq.b7.type", 4 },
                                  { "eq.b7.freq", 3500 }, { "eq.b7.gain", 3 } } }),
          {}, {} },
        { "a cleaner take", merge ({ always (1), { { "sat.enabled", 1 }, { "sat.drive", 3 }, { "sat.mix", 25 }, { "drive.enabled", 0 } } }),
          {}, {} },
        { "robot voice", merge ({ always (1), hardGroup }), { { "tune.speed", "Immediate target-note snapping." } }, hardSentence },
        { "aggressive and warm",
          merge ({ always (3), gritGroup (false), { { "sat.enabled", 1 }, { "sat.drive", 3 }, { "sat.mix", 25 }, { "drive.enabled", 0 } } }),
          { { "sat.mix", "Subtle parallel colour." }, { "drive.enabled", "Keep the vocal clean." } }, {} },
        { "hissy room, harsh sibilance, make it consistent",
          merge ({ always (1), gateGroup, { { "deess.threshold", -26 }, { "deess.frequency", 6500 } } }),
          { { "gate.range", "Reduce noise without an abrupt full mute." },
            { "deess.frequency", "Focus on common upper vocal sibilance." } },
          gateSentence },
        { "noise gate on a robot", merge ({ always (1), gateGroup, hardGroup }), {}, gateSentence + hardSentence },
        { "wet, no echo", merge ({ always (1), verbGroup (true, false), delayGroup, { { "delay.enabled", 0 } } }),
          { { "delay.enabled", "Respect the request for no echo or delay." } }, {} },
        { "without reverb", merge ({ always (1), { { "verb.enabled", 0 } } }), {}, {} },
        // Every negation prefix and name counts; a negated name raises no positive flag.
        { "disable pitch correction, remove ambience", merge ({ always (1), { { "tune.enabled", 0 }, { "verb.enabled", 0 } } }),
          { { "verb.enabled", "Respect the request for no reverb." } }, {} },
        { "robot but no hard tuning", merge ({ always (1), { { "tune.enabled", 0 } } }), {}, {} },
        { "remove delay and disable auto-tune", merge ({ always (1), { { "delay.enabled", 0 }, { "tune.enabled", 0 } } }),
          { { "delay.enabled", "Respect the request for no echo or delay." } }, {} },
        { "nogrit, no-reverb", merge ({ always (3), gritGroup (false), verbGroup (true, false), delayGroup }), {}, {} },
        { "compress it", always (1), {}, {} },
        { "spacious echo", merge ({ always (1), verbGroup (true, false), delayGroup }), {}, {} },
    };

    for (const auto& c : cases)
    {
        // An empty var stands for no current settings.
        const auto plan = zel::offlineRavuz (c.prompt, juce::var());
        EXPECT_EQ (plan.error, "") << c.prompt;
        EXPECT_EQ (plan.summary, baseSummary + c.summaryTail) << c.prompt;
        EXPECT_EQ (plan.question, "") << c.prompt;
        EXPECT_TRUE (plan.sources.empty());
        EXPECT_FALSE (plan.researched);

        // The whole plan, in ascending id order.
        ASSERT_EQ (plan.changes.size(), c.changes.size()) << c.prompt;
        // The map iterates ids in ascending order, so walking it in step with plan.changes also
        // checks that the plan is in that order. The size assert above keeps this iterator inside
        // the map.
        auto expected = c.changes.begin();
        for (const auto& change : plan.changes)
        {
            EXPECT_EQ (change.id.toStdString(), expected->first) << c.prompt;
            EXPECT_EQ (change.value, expected->second) << c.prompt << " " << expected->first;
            // Every change must carry some reason, not only the ones listed in reasons.
            EXPECT_TRUE (change.reason.isNotEmpty());
            ++expected;
        }
        for (const auto& [id, reason] : c.reasons)
        {
            // id is captured through an init-capture, because a structured binding cannot be
            // captured directly before C++20.
            const auto found = std::find_if (plan.changes.begin(), plan.changes.end(),
                                             [id = id] (const auto& change) { return change.id == id; });
            ASSERT_NE (found, plan.changes.end()) << c.prompt << " " << id;
            EXPECT_EQ (found->reason, reason) << c.prompt << " " << id;
        }

        // Every offline plan is one the page may apply.
        auto copy = plan;
        // Validated on a copy, whose error field is printed if validation fails.
        EXPECT_TRUE (zel::validateRavuzPlan (copy)) << c.prompt << ": " << copy.error;
    }
}

TEST (RavuzOffline, NoKeywordAsksAQuestion)
{
    // An empty prompt and a single letter are included. None of these prompts contains a keyword.
    for (const auto* prompt : { "Please help", "", "make it pop", "a" })
    {
        const auto plan = zel::offlineRavuz (prompt, juce::var());
        EXPECT_EQ (plan.summary, baseSummary) << prompt;
        EXPECT_EQ (plan.question, question) << prompt;
        EXPECT_TRUE (plan.changes.empty()) << prompt;
        EXPECT_EQ (plan.error, "") << prompt;
    }
}

TEST (RavuzOffline, DescriptionLengthLimitInCharacters)
{
    // One é held as its two UTF-8 bytes. "warm " plus 3995 of them is 4,000 characters but 7,995
    // bytes, so it must be accepted; counting bytes would reject it.
    const juce::String twoByte (juce::CharPointer_UTF8 ("\xc3\xa9"));
    const auto atLimit = zel::offlineRavuz ("warm " + juce::String::repeatedString (twoByte, 3995), juce::var());
    EXPECT_EQ (atLimit.error, "");
    EXPECT_FALSE (atLimit.changes.empty());

    // One more é makes 4,001 characters. The error comes with an empty summary, no question and no
    // changes.
    const auto over = zel::offlineRavuz ("warm " + juce::String::repeatedString (twoByte, 3996), juce::var());
    EXPECT_EQ (over.error, "Keep the description under 4,000 characters.");
    EXPECT_EQ (over.summary, "");
    EXPECT_EQ (over.question, "");
    EXPECT_TRUE (over.changes.empty());
}

TEST (RavuzOffline, SettingsAreNotRead)
{
    // The object is handed to juce::var, which keeps it alive by reference count.
    auto* settings = new juce::DynamicObject();
    settings->setProperty ("comp.ratio", 6);
    settings->setProperty ("verb.enabled", 1);
    // The settings hold values unlike those of the plan. Identical ids and values, in the same
    // order, show that offlineRavuz does not read them.
    const auto withSettings = zel::offlineRavuz ("warm and airy", juce::var (settings));
    const auto without = zel::offlineRavuz ("warm and airy", juce::var());
    ASSERT_EQ (withSettings.changes.size(), without.changes.size());
    for (size_t i = 0; i < without.changes.size(); ++i)
    {
        EXPECT_EQ (withSettings.changes[i].id, without.changes[i].id);
        EXPECT_EQ (withSettings.changes[i].value, without.changes[i].value);
    }
}
} // namespace
