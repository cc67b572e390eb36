/*
 * Tests the assistant's reply reader and plan validator from the outside. parseRavuzResponse takes
 * a raw reply body in each shape exercised here: a Responses envelope, a Gemini candidate list, a
 * chat completion or a bare plan object. It returns a RavuzPlan whose error is empty on success or
 * holds one fixed sentence. validateRavuzPlan checks an already-built plan against the parameter
 * table in place. Small builders assemble reply bodies as JSON text, so each failing case can
 * differ from a good reply in one place.
 */
#include "Ravuz/RavuzPlan.h"

#include "Parameters/ParameterTable.h"
#include "Ravuz/RavuzParameters.h"
#include "RavuzLimits/RavuzLimits.h"
#include "RavuzReplies.h"

#include <gtest/gtest.h>

namespace
{
using zel::RavuzPlan;

// A chat-completions reply whose message content is the given plan text.
juce::String chatReply (const juce::String& planText, const juce::String& finish = "stop")
{
    // Building real objects and wrapping them in var lets JSON::toString escape the plan text as a
    // genuine string value, as a chat service would send it; the true argument writes the whole
    // body on one line.
    auto message = new juce::DynamicObject();
    message->setProperty ("role", "assistant");
    message->setProperty ("content", planText);
    auto choice = new juce::DynamicObject();
    // finish defaults to "stop"; the failure table passes "length" to show that a cut-off chat
    // reply is refused even when its content is a complete plan.
    choice->setProperty ("finish_reason", finish);
    choice->setProperty ("message", juce::var (message));
    auto root = new juce::DynamicObject();
    // Exactly one choice. The failure table shows that two choices, or choices that is not an
    // array, give the envelope sentence instead.
    root->setProperty ("choices", juce::Array<juce::var> { juce::var (choice) });
    return juce::JSON::toString (juce::var (root), true);
}

// A Responses reply with the given message content parts and extra items first.
juce::String responsesReply (const juce::String& itemsJSON, const juce::String& status = "\"completed\"")
{
    // status is spliced in as raw JSON text, so callers must supply the quotes; passing "1" yields
    // a numeric status, which the status test expects to be refused. error is always null here,
    // the form the reader accepts as no service error.
    return "{\"status\":" + status + ",\"error\":null,\"output\":[" + itemsJSON + "]}";
}

// Builds one Responses message item with a single output_text part. text is escaped so quotes and
// backslashes in a plan survive, while annotationsJSON is inserted as written and must already be
// a JSON array.
juce::String messageItem (const juce::String& text, const juce::String& annotationsJSON = "[]")
{
    return "{\"type\":\"message\",\"content\":[{\"type\":\"output_text\",\"text\":"
           + juce::JSON::toString (text) + ",\"annotations\":" + annotationsJSON + "}]}";
}

// One url_citation annotation. url and title are escaped, so the address tests can carry quotes,
// tabs and backslashes that must reach the reader intact.
juce::String citation (const juce::String& url, const juce::String& title)
{
    return "{\"type\":\"url_citation\",\"url\":" + juce::JSON::toString (url) + ",\"title\":"
           + juce::JSON::toString (title) + "}";
}

// The smallest plan that parses, 28 characters long; the size-cap test relies on that length when
// padding to the cap.
const juce::String minimalPlan = R"({"summary":"s","changes":[]})";

TEST (RavuzParse, ResponsesEnvelopeWithNullErrorIsAPlan)
{
    const auto plan = zel::parseRavuzResponse (ravuzreplies::responsesPlain);
    ASSERT_EQ (plan.error, "");
    EXPECT_EQ (plan.summary, "Warmer, steadier vocal.");
    EXPECT_EQ (plan.question, "");
    ASSERT_EQ (plan.changes.size(), 3u);
    EXPECT_EQ (plan.changes[0].id, "comp.enabled");
    // A switch arrives as a plain number, 1.0 for on; a JSON true is refused in the failure table.
    EXPECT_EQ (plan.changes[0].value, 1.0f);
    EXPECT_EQ (plan.changes[0].reason, "Level the vocal.");
    EXPECT_EQ (plan.changes[1].id, "mix");
    EXPECT_EQ (plan.changes[1].value, 87.5f);
    EXPECT_EQ (plan.changes[1].reason, ""); // a change without a reason is accepted
    EXPECT_EQ (plan.changes[2].id, "comp.ratio");
    EXPECT_TRUE (plan.sources.empty());
    EXPECT_FALSE (plan.researched);
}

TEST (RavuzParse, ResponsesEnvelopeCollectsSafeDistinctSources)
{
    const auto plan = zel::parseRavuzResponse (ravuzreplies::responsesResearched);
    ASSERT_EQ (plan.error, "");
    EXPECT_EQ (plan.summary, "Researched plan."); // joined from two output_text parts
    ASSERT_EQ (plan.changes.size(), 1u);
    EXPECT_EQ (plan.changes[0].id, "deess.enabled");

    // Sources keep first-seen order, and a repeated address takes no second slot; a citation
    // without a title is labelled "Web source".
    ASSERT_EQ (plan.sources.size(), 3u);
    EXPECT_EQ (plan.sources[0].url, "https://mix.example/vocals");
    EXPECT_EQ (plan.sources[0].title, "Mixing vocals"); // the first title of an address wins
    EXPECT_EQ (plan.sources[1].url, "https://notitle.example/a");
    EXPECT_EQ (plan.sources[1].title, "Web source");
    EXPECT_EQ (plan.sources[2].url, "https://other.example/b"); // annotations of any part count
    EXPECT_TRUE (plan.researched);
}

TEST (RavuzParse, GeminiSkipsThoughtParts)
{
    // Parts marked as thoughts are left out when the candidate text is gathered; the failure table
    // shows that a candidate with only thought parts yields no plan.
    const auto plan = zel::parseRavuzResponse (ravuzreplies::geminiCandidate);
    ASSERT_EQ (plan.error, "");
    EXPECT_EQ (plan.summary, "Airy top end.");
    ASSERT_EQ (plan.changes.size(), 2u);
    EXPECT_EQ (plan.changes[0].id, "eq.b7.gain");
    EXPECT_EQ (plan.changes[1].value, 2.0f);
    EXPECT_FALSE (plan.researched);
}

TEST (RavuzParse, ChatCompletionAndBarePlan)
{
    // A chat completion may carry a question beside its changes, and -42.5 shows that negative
    // fractional values come through unchanged.
    const auto plan = zel::parseRavuzResponse (ravuzreplies::chatCompletion);
    ASSERT_EQ (plan.error, "");
    EXPECT_EQ (plan.question, "Is the room noisy?");
    ASSERT_EQ (plan.changes.size(), 2u);
    EXPECT_EQ (plan.changes[1].value, -42.5f);

    // A body with no envelope is read as the plan itself; unknown keys such as extra are ignored,
    // and the integer -3 becomes -3.0f.
    const auto bare = zel::parseRavuzResponse (R"({"summary":"Bare.","changes":[{"id":"inputGain","value":-3}],"extra":1})");
    ASSERT_EQ (bare.error, "");
    ASSERT_EQ (bare.changes.size(), 1u);
    EXPECT_EQ (bare.changes[0].value, -3.0f);

    // An empty change list is a valid plan with nothing to apply.
    const auto empty = zel::parseRavuzResponse (minimalPlan);
    EXPECT_EQ (empty.error, "");
    EXPECT_TRUE (empty.changes.empty());
}

// One row of the failure table: a label printed when an expectation fails, the reply body, and the
// exact sentence the error must hold.
struct FailureCase
{
    const char* what;
    juce::String reply;
    // Points into the UTF-8 buffers of the String constants declared before the table, so those
    // constants must outlive the loop.
    const char* error;
};

TEST (RavuzParse, EveryFailureHasItsSentence)
{
    // Sentences shared by several rows; rows with a one-off sentence write it inline.
    const juce::String invalidJSON = "Ravuz returned invalid JSON.";
    const juce::String noPlan = "Ravuz did not return a complete settings plan.";
    const juce::String chatIncomplete = "The AI response was incomplete or refused. No changes applied.";
    const juce::String geminiIncomplete = "Gemini response was incomplete or blocked. No changes applied.";
    const juce::String invalidFields = "Ravuz plan has invalid fields.";
    const juce::String invalidEdit = "Ravuz returned an invalid parameter edit.";
    const juce::String rejected = "The AI service rejected this request. Check the key, model and account availability.";
    // Plan text with its quotes already escaped, so it can sit between quotes inside the
    // hand-built Gemini body of the only-thoughts row.
    const juce::String planText = R"({\"summary\":\"s\",\"changes\":[]})";

    // Rows run from the outside inward: unreadable JSON, a service error, each envelope's own
    // checks, the plan fields, then each change. An error key of any value but null, even false,
    // counts as a rejection. One bad change fails the whole plan, even after good ones.
    const FailureCase cases[] = {
        { "empty body", "", invalidJSON.toRawUTF8() },
        { "array", "[1,2]", invalidJSON.toRawUTF8() },
        { "bare string", "\"text\"", invalidJSON.toRawUTF8() },
        { "truncated", R"({"summary":"s","changes":[)", invalidJSON.toRawUTF8() },
        { "service error", R"({"error":{"message":"bad key"}})", rejected.toRawUTF8() },
        { "error string beside output", R"({"error":"x","output":[]})", rejected.toRawUTF8() },
        { "error false", R"({"error":false,"summary":"s","changes":[]})", rejected.toRawUTF8() },
        { "incomplete status", responsesReply (messageItem (minimalPlan), "\"incomplete\""), "Ravuz returned an incomplete response. No changes applied." },
        { "output not an array", R"({"status":"completed","output":{}})", "Invalid AI response envelope." },
        { "no message", responsesReply ("{\"type\":\"web_search_call\",\"status\":\"completed\"}"), noPlan.toRawUTF8() },
        { "message text not JSON", responsesReply (messageItem ("Sure! Here is a plan")), noPlan.toRawUTF8() },
        { "message text an array", responsesReply (messageItem ("[]")), noPlan.toRawUTF8() },
        { "two choices", R"({"choices":[{"finish_reason":"stop","message":{"content":"{}"}},{}]})", "Invalid chat completion envelope." },
        { "choices not an array", R"({"choices":{}})", "Invalid chat completion envelope." },
        { "finish length", chatReply (minimalPlan, "length"), chatIncomplete.toRawUTF8() },
        { "content not a string", R"({"choices":[{"finish_reason":"stop","message":{"content":null}}]})", chatIncomplete.toRawUTF8() },
        { "content not JSON", chatReply ("I cannot help"), "Ravuz did not return a complete JSON settings plan." },
        { "two candidates", R"({"candidates":[{},{}]})", "Invalid Gemini response envelope." },
        { "finish MAX_TOKENS", R"({"candidates":[{"finishReason":"MAX_TOKENS","content":{"parts":[]}}]})", geminiIncomplete.toRawUTF8() },
        { "parts missing", R"({"candidates":[{"finishReason":"STOP","content":{}}]})", geminiIncomplete.toRawUTF8() },
        { "only thoughts", "{\"candidates\":[{\"finishReason\":\"STOP\",\"content\":{\"parts\":[{\"thought\":true,\"text\":\"" + planText + "\"}]}}]}",
          "Gemini did not return a complete JSON settings plan." },
        { "summary missing", R"({"changes":[]})", invalidFields.toRawUTF8() },
        { "summary a number", R"({"summary":1,"changes":[]})", invalidFields.toRawUTF8() },
        { "changes an object", R"({"summary":"s","changes":{}})", invalidFields.toRawUTF8() },
        { "question a number", R"({"summary":"s","question":2,"changes":[]})", invalidFields.toRawUTF8() },
        { "value a digit string", R"({"summary":"s","changes":[{"id":"mix","value":"50"}]})", invalidEdit.toRawUTF8() },
        { "value a boolean", R"({"summary":"s","changes":[{"id":"comp.enabled","value":true}]})", invalidEdit.toRawUTF8() },
        { "value missing", R"({"summary":"s","changes":[{"id":"mix"}]})", invalidEdit.toRawUTF8() },
        { "id a number", R"({"summary":"s","changes":[{"id":4,"value":1}]})", invalidEdit.toRawUTF8() },
        { "reason a number", R"({"summary":"s","changes":[{"id":"mix","value":1,"reason":3}]})", invalidEdit.toRawUTF8() },
        { "change not an object", R"({"summary":"s","changes":[5]})", invalidEdit.toRawUTF8() },
        { "later bad change fails all", R"({"summary":"s","changes":[{"id":"mix","value":1},{"id":"mix2","value":"x"}]})", invalidEdit.toRawUTF8() },
    };

    // Whichever layer raised it, every failure must leave the plan empty apart from the error, so
    // no part of a refused reply can be applied.
    for (const auto& c : cases)
    {
        const auto plan = zel::parseRavuzResponse (c.reply);
        EXPECT_EQ (plan.error, juce::String (juce::CharPointer_UTF8 (c.error))) << c.what;
        EXPECT_TRUE (plan.changes.empty()) << c.what;
        EXPECT_TRUE (plan.sources.empty()) << c.what;
        EXPECT_EQ (plan.summary, "") << c.what;
        EXPECT_FALSE (plan.researched) << c.what;
    }
}

TEST (RavuzParse, StatusIsOptionalButMustReadCompleted)
{
    // A Responses body with no status key is still read.
    const auto noStatus = zel::parseRavuzResponse ("{\"output\":[" + messageItem (minimalPlan) + "]}");
    EXPECT_EQ (noStatus.error, "");
    EXPECT_EQ (noStatus.summary, "s");

    // A status that is present must be the string "completed"; the number 1 gets the incomplete
    // sentence.
    const auto numeric = zel::parseRavuzResponse (responsesReply (messageItem (minimalPlan), "1"));
    EXPECT_EQ (numeric.error, "Ravuz returned an incomplete response. No changes applied.");
}

TEST (RavuzParse, ReplySizeCapIsInBytes)
{
    // A valid plan padded with spaces to exactly the cap parses; one byte more does not.
    const int cap = 1048576;
    // 28 ASCII characters plus 1048548 spaces make exactly 1048576 bytes. Trailing spaces are
    // legal JSON whitespace, so only the size decides.
    const juce::String body = minimalPlan + juce::String::repeatedString (" ", cap - minimalPlan.length());
    EXPECT_EQ (zel::parseRavuzResponse (body).error, "");
    EXPECT_EQ (zel::parseRavuzResponse (body + " ").error, "Ravuz response exceeded 1 MB.");

    // Counted in bytes of UTF-8: 349,526 three-byte characters pass the cap.
    const juce::String wide = R"({"summary":")" + juce::String::repeatedString (juce::String (juce::CharPointer_UTF8 ("\xe2\x82\xac")), 349526)
                              + R"(","changes":[]})";
    EXPECT_EQ (zel::parseRavuzResponse (wide).error, "Ravuz response exceeded 1 MB.");
}

TEST (RavuzParse, DeepNestingIsInvalidJSONNotACrash)
{
    // Builds depth openers followed by as many closers: balanced JSON that is far too deep.
    const auto deep = [] (int depth, const char* open, const char* close)
    { return juce::String::repeatedString (open, depth) + juce::String::repeatedString (close, depth); };

    // 100000 levels are refused with the ordinary invalid-JSON sentence, whether bare or under an
    // object key.
    EXPECT_EQ (zel::parseRavuzResponse (deep (100000, "[", "]")).error, "Ravuz returned invalid JSON.");
    EXPECT_EQ (zel::parseRavuzResponse ("{\"a\":" + deep (100000, "[", "]") + "}").error, "Ravuz returned invalid JSON.");
    // Unbalanced openers only, with a quote character hidden in a single-quoted string.
    EXPECT_EQ (zel::parseRavuzResponse ("[\'\"\'," + juce::String::repeatedString ("{\"a\":", 100000)).error,
               "Ravuz returned invalid JSON.");

    // The bound is 64: depth 64 is read, 65 is not.
    const auto nested = [] (int depth)
    {
        // The outer object is level 1 and each of the depth - 1 brackets adds one, so nested (64)
        // reaches exactly 64 levels and nested (65) one more.
        return R"({"summary":"s","changes":[],"x":)" + juce::String::repeatedString ("[", depth - 1)
               + juce::String::repeatedString ("]", depth - 1) + "}";
    };
    EXPECT_EQ (zel::parseRavuzResponse (nested (64)).error, "");
    EXPECT_EQ (zel::parseRavuzResponse (nested (65)).error, "Ravuz returned invalid JSON.");

    // Brackets inside strings do not count.
    EXPECT_EQ (zel::parseRavuzResponse (R"({"summary":")" + juce::String::repeatedString ("[{", 1500) + R"(","changes":[]})").error, "");

    // The plan text inside an envelope is bounded the same way, with that step's sentence.
    EXPECT_EQ (zel::parseRavuzResponse (chatReply (deep (100000, "{\"a\":", "}"))).error,
               "Ravuz did not return a complete JSON settings plan.");
    // The same depth bound applies to the message text inside a Responses item, whose failure uses
    // the Responses no-plan sentence rather than the chat one.
    EXPECT_EQ (zel::parseRavuzResponse (responsesReply (messageItem (deep (100000, "[", "]")))).error,
               "Ravuz did not return a complete settings plan.");
}

TEST (RavuzParse, NumbersAreReadAsWrittenOrRefused)
{
    // An expected value of 0.0f marks a number that is read and then refused by the range check,
    // so no accepted row can expect zero itself.
    struct NumberCase { const char* value; bool accepted; float expected; };
    // Worked example: 100000000000000e-13 is 1e14 times 1e-13, which is 10, while the 16-digit
    // mantissa is refused before any scaling. 1e308 fits a double but not the range of mix; 1e309
    // and 1e-309 are refused as numbers.
    const NumberCase cases[] = {
        { "10", true, 10.0f },
        { "10.0", true, 10.0f },
        { "1e1", true, 10.0f },
        { "100000000000000e-13", true, 10.0f },  // 15 integer digits
        { "999999999999999", true, 0.0f },      // read, then out of range
        { "1000000000000000e-14", false, 0.0f }, // 16 integer digits
        { "18446744073709551626", false, 0.0f }, // wraps to 10 in the framework's reader
        { "1e4294967297", false, 0.0f },         // wraps to 10 as well
        { "1e308", true, 0.0f },
        { "1e309", false, 0.0f },
        { "1e-309", false, 0.0f },
        { "-x", false, 0.0f },                   // the framework reads a minus and a letter as a number
        { "- 5", false, 0.0f },
    };

    for (const auto& c : cases)
    {
        // Each value is spliced unquoted into a change for mix, so the number reader sees exactly
        // the text written.
        const auto plan = zel::parseRavuzResponse (R"({"summary":"s","changes":[{"id":"mix","value":)" + juce::String (c.value) + "}]}");
        if (! c.accepted)
        {
            EXPECT_EQ (plan.error, "Ravuz returned invalid JSON.") << c.value;
            continue;
        }
        // An accepted number may still fail later checks, so only the invalid-JSON sentence is
        // ruled out here.
        EXPECT_NE (plan.error, "Ravuz returned invalid JSON.") << c.value;
        if (c.expected != 0.0f)
        {
            // Printing plan.error here shows why an accepted value did not produce its single
            // change.
            ASSERT_EQ (plan.changes.size(), 1u) << c.value << plan.error;
            EXPECT_EQ (plan.changes[0].value, c.expected) << c.value;
        }
        else
        {
            // Read as a number, but beyond the range of mix.
            EXPECT_EQ (plan.error, "Out-of-range value: mix") << c.value;
        }
    }

    // Digits inside strings are text, not numbers.
    EXPECT_EQ (zel::parseRavuzResponse (R"({"summary":"18446744073709551626 and 1e999","changes":[]})").error, "");
    // The same screen guards the plan text inside an envelope.
    EXPECT_EQ (zel::parseRavuzResponse (chatReply (R"({"summary":"s","changes":[{"id":"mix","value":18446744073709551626}]})")).error,
               "Ravuz did not return a complete JSON settings plan.");
}

TEST (RavuzParse, CitationRules)
{
    juce::StringArray annotations;
    // Thirteen citations, one past the twelve the reader keeps. They are numbered so the last kept
    // one can be checked by title.
    for (int i = 0; i < 13; ++i)
        annotations.add (citation ("https://s" + juce::String (i) + ".example/", "T" + juce::String (i)));
    auto plan = zel::parseRavuzResponse (responsesReply ("{\"type\":\"web_search_call\",\"status\":\"completed\"},"
                                                         + messageItem (minimalPlan, "[" + annotations.joinIntoString (",") + "]")));
    // The first twelve are kept in order and the thirteenth is dropped; a completed
    // web_search_call plus kept sources marks the plan researched.
    ASSERT_EQ (plan.sources.size(), 12u);
    EXPECT_EQ (plan.sources[11].title, "T11");
    EXPECT_TRUE (plan.researched);

    // Kept only when safe and within the limits; a dropped one does not use a slot.
    const juce::String hostile[] = {
        "https://a.example/x y", "https://a.example/x\ty", "https://a.example/\"q", "https://a.example/'q",
        "https://a.example/`q`", "https://a.example/$HOME", "https://a.example/a\\b", "https://a.example/<b>",
        "https://a.example/{a}", "https://a.example/a|b", "https://a.example/a^b",
        juce::String (juce::CharPointer_UTF8 ("https://a.example/a\xc2\xa0" "b")),
        juce::String (juce::CharPointer_UTF8 ("https://a.example/a\xc2\x85" "b")),
        juce::String (juce::CharPointer_UTF8 ("https://a.example/a\xe2\x80\xa8" "b")),
        "https://a.example/a\x7f", "HTTPS://a.example/", "http://a.example/", "ftp://a.example/",
        "https://a.example/" + juce::String::repeatedString ("p", 2031),
    };
    // Every address in the list must be dropped. They contain whitespace, quotes, shell or markup
    // characters, a backslash, non-ASCII separators or a control character, a scheme other than
    // lower-case https, or 18 + 2031 = 2049 characters.
    juce::StringArray bad;
    for (const auto& url : hostile)
        bad.add (citation (url, "bad"));
    // A 301-character title drops the whole citation, not just the title, while 300 characters are
    // still kept.
    bad.add (citation ("https://long-title.example/", juce::String::repeatedString ("t", 301)));
    bad.add (citation ("https://ok.example/path_(1)?q=a&b=c#frag~", juce::String::repeatedString ("t", 300)));
    // 18 + 2030 = 2048 characters is the longest address kept, and an empty title does not cause
    // it to be dropped.
    bad.add (citation ("https://a.example/" + juce::String::repeatedString ("p", 2030), ""));
    plan = zel::parseRavuzResponse (responsesReply ("{\"type\":\"web_search_call\",\"status\":\"in_progress\"},"
                                                    + messageItem (minimalPlan, "[" + bad.joinIntoString (",") + "]")));
    // Of 22 citations, only these two survive, in the order given.
    ASSERT_EQ (plan.sources.size(), 2u);
    EXPECT_EQ (plan.sources[0].url, "https://ok.example/path_(1)?q=a&b=c#frag~");
    EXPECT_EQ (plan.sources[1].url.length(), 2048);
    EXPECT_FALSE (plan.researched); // the search never completed

    // A completed search without a kept source is not research.
    plan = zel::parseRavuzResponse (responsesReply ("{\"type\":\"web_search_call\",\"status\":\"completed\"},"
                                                    + messageItem (minimalPlan, "[" + citation ("http://a.example/", "x") + "]")));
    EXPECT_EQ (plan.error, "");
    // The only citation is http, so it is dropped, and the completed search alone does not set
    // researched.
    EXPECT_FALSE (plan.researched);

    // A failure after sources were gathered drops them.
    plan = zel::parseRavuzResponse (responsesReply (messageItem ("not a plan", "[" + citation ("https://a.example/", "x") + "]")));
    // The reader clears the sources it gathered from annotations when the message text turns out
    // not to be a plan.
    EXPECT_EQ (plan.error, "Ravuz did not return a complete settings plan.");
    EXPECT_TRUE (plan.sources.empty());
}

// Builds a changes array of count entries from the parameters the assistant may change, in table
// order and at their initial values, so each entry is valid and distinct. Once the table runs out,
// it pads with repeated mix entries.
juce::String changesJSON (int count)
{
    juce::StringArray items;
    int added = 0;
    for (const auto& spec : zel::parameterSpecs)
    {
        if (added == count)
            break;
        if (! zel::ravuzMayChange (spec.id))
            continue;
        items.add ("{\"id\":\"" + juce::String (spec.id) + "\",\"value\":" + juce::String (spec.initial) + "}");
        ++added;
    }
    // Padding starts only after the 147 changeable parameters, so changesJSON (148) carries one
    // duplicate mix.
    while (added++ < count)
        items.add ("{\"id\":\"mix\",\"value\":1}");
    return "[" + items.joinIntoString (",") + "]";
}

TEST (RavuzParse, ChangeCountLimit)
{
    // 147 distinct valid changes, the most a plan may hold, parse with none dropped.
    auto plan = zel::parseRavuzResponse (R"({"summary":"all","changes":)" + changesJSON (147) + "}");
    EXPECT_EQ (plan.error, "");
    EXPECT_EQ (plan.changes.size(), 147u);

    plan = zel::parseRavuzResponse (R"({"summary":"too many","changes":)" + changesJSON (148) + "}");
    // The sentence is the count limit, not the duplicate the padding also causes, so the count is
    // checked before individual changes.
    EXPECT_EQ (plan.error, "Ravuz returned too many changes.");
    EXPECT_TRUE (plan.changes.empty());
}

TEST (RavuzParse, ValidationFailureKeepsSummaryAndSources)
{
    // The duplicate is caught after parsing succeeded. Unlike the parse failures above, this
    // failure clears only changes and researched, keeping the summary, the question and the one
    // source.
    const auto plan = zel::parseRavuzResponse (responsesReply (
        "{\"type\":\"web_search_call\",\"status\":\"completed\"},"
        + messageItem (R"({"summary":"Kept.","question":"Q?","changes":[{"id":"mix","value":50},{"id":"mix","value":60}]})",
                       "[" + citation ("https://a.example/", "A") + "]")));
    EXPECT_EQ (plan.error, "Duplicate parameter: mix");
    EXPECT_EQ (plan.summary, "Kept.");
    EXPECT_EQ (plan.question, "Q?");
    EXPECT_EQ (plan.sources.size(), 1u);
    EXPECT_TRUE (plan.changes.empty());
    EXPECT_FALSE (plan.researched);
}

// Fills every field besides changes with non-empty values, so the validation table can see which
// fields a failure leaves alone.
RavuzPlan planWith (std::vector<zel::RavuzChange> changes)
{
    RavuzPlan plan;
    plan.summary = "summary";
    plan.question = "question";
    plan.sources.push_back ({ "Title", "https://a.example/" });
    plan.researched = true;
    plan.changes = std::move (changes);
    return plan;
}

struct ValidationCase
{
    const char* what;
    // Each row owns a whole plan; the loop validates a copy.
    RavuzPlan plan;
    const char* error; // empty: valid
};

TEST (RavuzValidate, AllOrNothingOnATableOfPlans)
{
    // NaN and infinity can't be written in JSON, so they reach the validator only through a
    // hand-built plan.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();

    std::vector<zel::RavuzChange> tooMany;
    // 148 copies of one id: the oversized sentence wins over the duplicate, so the size limits are
    // checked before each change.
    for (int i = 0; i < 148; ++i)
        tooMany.push_back ({ "mix", 1.0f, {} });

    auto longSummary = planWith ({});
    longSummary.summary = juce::String::repeatedString ("s", 4001);
    // 4000 characters of two bytes each make 8000 bytes and still pass, so the summary limit
    // counts characters, unlike the byte cap on replies.
    auto summaryAtLimit = planWith ({});
    summaryAtLimit.summary = juce::String::repeatedString (juce::String (juce::CharPointer_UTF8 ("\xc3\xa9")), 4000);
    auto longQuestion = planWith ({});
    longQuestion.question = juce::String::repeatedString ("q", 1501);
    // A plan that already holds an error and an otherwise valid change.
    auto failed = planWith ({ { "mix", 50.0f, {} } });
    failed.error = "Earlier failure.";

    // Rows pin each limit at its edge: 4000 characters of summary, 1500 of question and 500 of
    // reason. inputGain reaches down to -24 and outputGain up to 12, both inclusive. comp.ratio
    // accepts 2.00005 but not 2.001, so the whole-number tolerance lies between them. Ids must
    // match exactly, midi ids are refused, and the first failing change is named. A float without
    // a step takes any value, such as 33.333.
    const ValidationCase cases[] = {
        { "empty plan", planWith ({}), "" },
        { "good changes", planWith ({ { "mix", 50.0f, "r" }, { "comp.ratio", 3.0f, {} }, { "tune.key", 11.0f, {} } }), "" },
        { "bounds are inclusive", planWith ({ { "inputGain", -24.0f, {} }, { "outputGain", 12.0f, {} } }), "" },
        { "summary of 4000 two-byte characters", summaryAtLimit, "" },
        { "summary too long", longSummary, "Ravuz returned an oversized plan." },
        { "question too long", longQuestion, "Ravuz returned an oversized plan." },
        { "148 changes", planWith (tooMany), "Ravuz returned an oversized plan." },
        { "unknown id", planWith ({ { "mix", 1.0f, {} }, { "comp.sidechain", 1.0f, {} } }), "Unknown or retired parameter: comp.sidechain" },
        { "ids are case-sensitive", planWith ({ { "Mix", 1.0f, {} } }), "Unknown or retired parameter: Mix" },
        { "midi id", planWith ({ { "midi.enabled", 1.0f, {} } }), "Unknown or retired parameter: midi.enabled" },
        { "empty id", planWith ({ { "", 1.0f, {} } }), "Unknown or retired parameter: " },
        { "duplicate", planWith ({ { "mix", 1.0f, {} }, { "inputGain", 0.0f, {} }, { "mix", 2.0f, {} } }), "Duplicate parameter: mix" },
        { "below minimum", planWith ({ { "inputGain", -24.01f, {} } }), "Out-of-range value: inputGain" },
        { "above maximum", planWith ({ { "outputGain", 12.01f, {} } }), "Out-of-range value: outputGain" },
        { "NaN", planWith ({ { "mix", nan, {} } }), "Out-of-range value: mix" },
        { "infinity", planWith ({ { "mix", inf, {} } }), "Out-of-range value: mix" },
        { "reason of 500", planWith ({ { "mix", 1.0f, juce::String::repeatedString ("r", 500) } }), "" },
        { "reason of 501", planWith ({ { "mix", 1.0f, juce::String::repeatedString ("r", 501) } }), "Parameter explanation too long." },
        { "choice near whole", planWith ({ { "comp.ratio", 2.00005f, {} } }), "" },
        { "choice between", planWith ({ { "comp.ratio", 2.5f, {} } }), "Invalid discrete value: comp.ratio" },
        { "choice off by 0.001", planWith ({ { "comp.ratio", 2.001f, {} } }), "Invalid discrete value: comp.ratio" },
        { "switch half on", planWith ({ { "comp.enabled", 0.5f, {} } }), "Invalid discrete value: comp.enabled" },
        { "int parameter", planWith ({ { "tune.customMask", 100.5f, {} } }), "Invalid discrete value: tune.customMask" },
        { "float with step 1", planWith ({ { "deess.frequency", 6500.5f, {} } }), "Invalid discrete value: deess.frequency" },
        { "float with step 1, whole", planWith ({ { "deess.frequency", 6500.0f, {} } }), "" },
        { "fine float off-grid", planWith ({ { "mix", 33.333f, {} } }), "" },
        { "earlier error stays", failed, "Earlier failure." },
    };

    for (const auto& c : cases)
    {
        // validateRavuzPlan edits the plan in place, so each case works on a copy and compares it
        // with the untouched row.
        auto plan = c.plan;
        const bool ok = zel::validateRavuzPlan (plan);
        const juce::String expected (c.error);
        EXPECT_EQ (ok, expected.isEmpty()) << c.what;
        EXPECT_EQ (plan.error, expected) << c.what;
        EXPECT_EQ (plan.summary, c.plan.summary) << c.what;
        EXPECT_EQ (plan.question, c.plan.question) << c.what;
        EXPECT_EQ (plan.sources.size(), c.plan.sources.size()) << c.what;
        // On success both changes and researched stay as given; on failure changes are emptied and
        // researched is cleared.
        if (ok)
        {
            EXPECT_EQ (plan.changes.size(), c.plan.changes.size()) << c.what;
            EXPECT_EQ (plan.researched, c.plan.researched) << c.what;
        }
        else
        {
            EXPECT_TRUE (plan.changes.empty()) << c.what;
            EXPECT_FALSE (plan.researched) << c.what;
        }
    }
}

TEST (RavuzValidate, EveryTableDefaultIsAValidChange)
{
    // Sets every changeable parameter at once to its table default. That makes 147 distinct ids,
    // each in range and on its grid, which is also the change limit.
    std::vector<zel::RavuzChange> all;
    for (const auto& spec : zel::parameterSpecs)
        if (zel::ravuzMayChange (spec.id))
            all.push_back ({ spec.id, spec.initial, {} });
    ASSERT_EQ (all.size(), 147u);
    auto plan = planWith (all);
    EXPECT_TRUE (zel::validateRavuzPlan (plan)) << plan.error;
}

// A plan may change every parameter the assistant may change, once: the limit
// on changes follows the table.
TEST (RavuzValidate, ChangeLimitIsTheNumberOfParametersTheAssistantMayChange)
{
    int mayChange = 0;
    for (const auto& spec : zel::parameterSpecs)
    {
        const juce::String id (spec.id);
        // The assistant may change a parameter exactly when its id does not start with "midi.".
        EXPECT_EQ (zel::ravuzMayChange (id), ! id.startsWith ("midi.")) << id;
        mayChange += zel::ravuzMayChange (id) ? 1 : 0;
    }
    // The change limit equals the count of changeable parameters, so a plan that sets each of them
    // once just fits.
    EXPECT_EQ (mayChange, zel::ravuzlimits::maxChanges);
}
} // namespace
