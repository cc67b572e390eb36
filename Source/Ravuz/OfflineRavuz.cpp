/*
 * Turns a free-text description into a plan using keyword rules, without any network call. The
 * lower-cased text is tested for negations first, because several style flags depend on them. The
 * named styles vellik, almoret and calveth/ostrel force grit, hard tuning or space unless those
 * are negated. The flags then choose groups of writes into an Edits map, where a later write to
 * the same id replaces an earlier one. For that reason the blocks run from the base compressor and
 * de-esser settings, through the style blocks, to the negations, which must come last. The map's
 * entries become the plan's changes in id order, and the plan is validated before it is returned.
 */
#include "Ravuz/OfflineRavuz.h"
#include "RavuzLimits/RavuzLimits.h"

#include <initializer_list>
#include <map>

namespace zel
{

namespace
{

// Keyword tests on the lower-cased description: plain substrings, so a
// keyword also counts inside a longer word ("cleaner" holds "clean").
struct Description
{
    // Holds the already lower-cased prompt, which is why every keyword list below is written in
    // lower case.
    juce::String text;

    // Returns true at the first word found; an empty list gives false.
    bool containsAny (std::initializer_list<const char*> words) const
    {
        for (auto* word : words)
            if (text.contains (word))
                return true;
        return false;
    }

    // "no reverb", "without echo", ... for any of the names.
    bool negated (std::initializer_list<const char*> names) const
    {
        // Tries each prefix against each name, so "avoid ambience" counts. The prefix must be
        // followed by exactly one space and then the name, so "no-reverb" or "no  reverb" with two
        // spaces is not a negation.
        for (auto* name : names)
            for (auto* prefix : { "no ", "without ", "disable ", "remove ", "avoid " })
                if (text.contains (juce::String (prefix) + name))
                    return true;
        return false;
    }
};

// Parameter writes keyed by id: a later write replaces value and reason but
// keeps the id's place, and the plan lists them in id order.
struct Edits
{
    // std::map keeps its keys sorted, and this is what gives the plan its id order whatever order
    // the set calls ran in.
    std::map<juce::String, RavuzChange> byId;

    void set (const char* id, float value, const char* reason)
    {
        // operator[] creates a missing entry and then assigns to it, so a second set on the same
        // id overwrites the value and reason. For example, warm after grit turns drive.enabled
        // from 1 back to 0.
        byId[id] = RavuzChange { id, value, reason };
    }
};
} // namespace

RavuzPlan offlineRavuz (const juce::String& prompt, const juce::var& /*settings*/)
{
    RavuzPlan plan;
    // The length check runs before any keyword work; an overlong prompt yields a plan with only
    // the error set and an empty summary.
    if (prompt.length() > ravuzlimits::maxDescriptionCharacters)
    {
        plan.error = "Keep the description under 4,000 characters.";
        return plan;
    }

    const Description d { prompt.toLowerCase() };
    plan.summary = "Offline suggestion - approximate vocal production, without AI or web research.";

    const bool noVerb = d.negated ({ "reverb", "ambience" });
    const bool noEcho = d.negated ({ "delay", "echo" });
    const bool noGrit = d.negated ({ "distortion", "grit" });
    const bool noTune = d.negated ({ "autotune", "auto-tune", "pitch correction", "hard tuning" });
    const bool vellik = d.containsAny ({ "vellik" });
    const bool almoret = d.containsAny ({ "almoret" });
    const bool calveth = d.containsAny ({ "calveth", "ostrel" });
    // When tuning is negated or vellik or almoret is named, the keyword test is skipped and hard
    // equals !noTune. So "vellik" alone gives true, and "vellik, no autotune" gives false.
    // Otherwise a plain keyword such as "robot" decides.
    const bool hard = (noTune || vellik || almoret) ? ! noTune : d.containsAny ({ "robot", "hard tune", "autotun" });
    // Same pattern as hard, with calveth/ostrel added: "no distortion" forces false even when
    // "aggressive" appears.
    const bool grit = (noGrit || vellik || almoret || calveth) ? ! noGrit
                                                               : d.containsAny ({ "distort", "grit", "aggressive" });
    const bool warm = d.containsAny ({ "warm", "intimate", "natural", "clean" });
    const bool air = d.containsAny ({ "airy", "bright" });
    // With "no reverb" present, the word "reverb" no longer counts toward space, since it is part
    // of the negation; "wet" still does.
    const bool space = (vellik || almoret)
                       || d.containsAny ({ "space", "spacious", "dream" })
                       || (noVerb ? d.containsAny ({ "wet" }) : d.containsAny ({ "reverb", "wet" }));
    const bool gate = d.containsAny ({ "noise", "gate", "hiss" });
    const bool levelling = d.containsAny ({ "compress", "consistent", "level" });
    const bool sibilant = d.containsAny ({ "sibilan", "de-ess", "deess" });
    const bool dry = d.containsAny ({ "dry", "intimate" });
    // Unlike space, echo is simply blocked by its negation: "no echo, just delay" gives false.
    const bool echo = ! noEcho && d.containsAny ({ "delay", "echo" });
    const bool telephone = d.containsAny ({ "telephone" });

    // Negation flags count too, so "no reverb" on its own gets a plan rather than a question. The
    // levelling flag is read only here.
    if (! (gate || levelling || sibilant || grit || warm || hard || space || air || dry || echo || noVerb
           || noGrit || noEcho || noTune || telephone))
    {
        // A question plan carries the summary and question, has no changes, and is returned
        // without validation.
        plan.question = "Would you like clean and natural, hard-tuned and aggressive, or airy and spacious?";
        return plan;
    }

    Edits e;
    // These base compressor and de-esser writes go into every plan that is not a question.
    e.set ("comp.enabled", 1, "Control vocal level.");
    e.set ("comp.threshold", -18, "Starting threshold; adjust to your recording level.");
    // Ratio 3 with grit and 1 otherwise; later blocks never touch it.
    e.set ("comp.ratio", grit ? 3.0f : 1.0f, "Stronger levelling for aggressive vocals.");
    e.set ("comp.attack", 5, "Keep some consonant attack.");
    e.set ("comp.release", 110, "Recover between phrases.");
    e.set ("deess.enabled", 1, "Control sharp sibilants.");
    e.set ("deess.range", 6, "Limit excessive high-frequency reduction.");

    if (gate)
    {
        e.set ("gate.enabled", 1, "Reduce noise between vocal phrases.");
        e.set ("gate.threshold", -42, "Conservative starting point; set relative to your recording noise floor.");
        e.set ("gate.hold", 80, "Avoid chopping between syllables.");
        e.set ("gate.release", 160, "Fade the gate naturally.");
        e.set ("gate.hysteresis", 6, "Avoid rapid opening and closing.");
        e.set ("gate.range", 24, "Reduce noise without an abrupt full mute.");
        plan.summary += " Gate threshold is a starting point: I have not measured your microphone noise.";
    }
    if (sibilant)
    {
        e.set ("deess.threshold", -26, "Starting threshold; adjust while listening to sibilants.");
        e.set ("deess.frequency", 6500, "Focus on common upper vocal sibilance.");
    }
    if (hard)
    {
        e.set ("tune.enabled", 1, "Enable pitch correction.");
        e.set ("tune.speed", 0, "Immediate target-note snapping.");
        e.set ("tune.amount", 100, "Full pitch correction strength.");
        e.set ("tune.humanize", 0, "Keep the hard-tuned contour.");
        plan.summary += " Set your song key and scale manually for the intended hard-tune effect.";
    }
    if (grit)
    {
        e.set ("drive.enabled", 1, "Add parallel vocal grit.");
        // calveth raises drive amount, mix and style together: 18, 32 and 2 instead of 12, 18 and
        // 1.
        e.set ("drive.amount", calveth ? 18.0f : 12.0f, "Increase harmonic distortion.");
        e.set ("drive.mix", calveth ? 32.0f : 18.0f, "Blend distorted and dry vocal.");
        e.set ("drive.output", -9, "Compensate added distortion level.");
        e.set ("drive.style", calveth ? 2.0f : 1.0f, "Choose an approximate aggressive texture.");
        e.set ("sat.enabled", 1, "Add harmonic density.");
        e.set ("sat.drive", 4, "Moderate master saturation.");
        e.set ("sat.mix", 35, "Retain vocal definition.");
    }
    if (warm)
    {
        // This block runs after grit so warm wins: "warm but aggressive" ends with sat.drive 3,
        // sat.mix 25 and drive.enabled 0.
        e.set ("sat.enabled", 1, "Add soft harmonic warmth.");
        e.set ("sat.drive", 3, "Gentle saturation drive.");
        e.set ("sat.mix", 25, "Subtle parallel colour.");
        e.set ("drive.enabled", 0, "Keep the vocal clean.");
    }
    if (air || telephone)
    {
        // Telephone also enters here and gets b7 gain -4 when the description is not airy; the
        // telephone block below changes the b7 type and frequency but keeps this gain.
        e.set ("eq.enabled", 1, "Shape vocal tone.");
        e.set ("eq.b7.type", 2, "Use a high shelf for brightness.");
        e.set ("eq.b7.freq", 8000, "Shape upper vocal air.");
        e.set ("eq.b7.gain", air ? 3.0f : -4.0f, "Adjust upper brightness.");
    }
    if (telephone)
    {
        e.set ("eq.b1.type", 3, "High-pass the telephone low end.");
        e.set ("eq.b1.freq", 400, "Remove low vocal body.");
        // This overwrites the high shelf set above. With both "bright" and "telephone", band 7
        // ends as type 4 at 3500 Hz with gain +3.
        e.set ("eq.b7.type", 4, "Low-pass the telephone top end.");
        e.set ("eq.b7.freq", 3500, "Narrow the voice bandwidth.");
    }
    if (space || echo)
    {
        // Echo alone writes verb.enabled 0 but still sets reverb decay, mix and duck. Delay is
        // switched on for space as well as for echo.
        e.set ("verb.enabled", space ? 1.0f : 0.0f, "Enable atmosphere when requested.");
        // almoret lengthens the decay and raises the mix: 3.2 and 23 instead of 2.4 and 15.
        e.set ("verb.decay", almoret ? 3.2f : 2.4f, "Set ambience length.");
        e.set ("verb.mix", almoret ? 23.0f : 15.0f, "Keep the lead vocal intelligible.");
        e.set ("verb.duck", 40, "Reduce ambience during phrases.");
        e.set ("delay.enabled", 1, "Add tempo-synced repeats.");
        e.set ("delay.sync", 1, "Follow host tempo.");
        e.set ("delay.division", 2, "Use dotted eighth-note repeats.");
        e.set ("delay.feedback", 30, "Keep repeats controlled.");
        e.set ("delay.mix", 12, "Blend subtle echoes.");
        e.set ("delay.duck", 45, "Keep echoes behind the lead.");
    }
    // dry overrides the reverb switched on by the space block; "intimate" sets both warm and dry.
    if (dry)
        e.set ("verb.enabled", 0, "Keep ambience dry.");
    // Delay stays on when echo was asked for, so "dry with echo" keeps the repeats but drops the
    // reverb.
    if (dry && ! echo)
        e.set ("delay.enabled", 0, "Remove audible echo.");

    // Explicit negations come last so they always win.
    if (noVerb)
        e.set ("verb.enabled", 0, "Respect the request for no reverb.");
    if (noEcho)
        e.set ("delay.enabled", 0, "Respect the request for no echo or delay.");
    if (noGrit)
        e.set ("drive.enabled", 0, "Respect the request for no distortion.");
    if (noTune)
        e.set ("tune.enabled", 0, "Respect the request for no pitch correction.");

    // Moves each change out of the map in key order; byId is not read after this.
    for (auto& entry : e.byId)
        plan.changes.push_back (std::move (entry.second));

    // The result is ignored. If any write names an id outside the offered table or an out-of-range
    // value, the returned plan carries the error and no changes.
    validateRavuzPlan (plan);
    return plan;
}

} // namespace zel
