/*
 * Turns a provider reply into a RavuzPlan and checks any plan against the parameter table.
 * parseRavuzResponse unwraps the envelope (Responses API output items, a single chat choice or a
 * single Gemini candidate) into the inner plan object, collecting citations along the way. It then
 * reads summary, question and changes and hands the result to validateRavuzPlan. Validation is
 * all-or-nothing: the first bad change clears every change through reject, which keeps summary,
 * question and sources. Failures that happen before a plan exists return a fresh plan holding only
 * an error.
 */
#include "Ravuz/RavuzPlan.h"

#include "Parameters/ParameterTable.h"
#include "Ravuz/RavuzJSON.h"
#include "Ravuz/RavuzParameters.h"
#include "RavuzLimits/RavuzLimits.h"

#include <cmath>
#include <set>

namespace zel
{

namespace
{
namespace limits = ravuzlimits;

// Used for envelope-level failures, so such a plan has no summary, sources or changes even if
// citations were already collected.
RavuzPlan failure (const juce::String& message)
{
    RavuzPlan plan;
    plan.error = message;
    return plan;
}

// A boolean or a string holding digits is not a number.
bool numeric (const juce::var& value)
{
    // Accepts the three number forms the parser produces; a string such as "5", or true, makes the
    // edit invalid.
    return value.isInt() || value.isInt64() || value.isDouble();
}

bool has (const juce::var& object, const char* name)
{
    // A var that is not an object (array, string, void) has no dynamic object, so every name
    // reports false.
    const auto* dynamicObject = object.getDynamicObject();
    return dynamicObject != nullptr && dynamicObject->hasProperty (name);
}

bool parseObject (const juce::String& text, juce::var& object)
{
    // Requires a top-level object; a valid JSON array or scalar fails here.
    return parseRavuzJSON (text, object) && object.getDynamicObject() != nullptr;
}

// Citation addresses may later be handed to a launcher, so anything that
// could break out of an argument or a URL is refused outright.
bool safeAddress (const juce::String& url)
{
    for (auto p = url.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        // One test refuses the space character, ASCII controls, DEL and the C1 control range.
        if (c <= 0x20 || (c >= 0x7f && c <= 0x9f))
            return false;
        // Unicode space, zero-width, line and paragraph separator, and byte order mark code points
        // are listed by value, in addition to the isWhitespace test below.
        if (c == 0xa0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200b) || c == 0x2028 || c == 0x2029
            || c == 0x202f || c == 0x205f || c == 0x3000 || c == 0xfeff)
            return false;
        if (juce::CharacterFunctions::isWhitespace (c))
            return false;
        // Refuses quotes, backtick, dollar, backslash, angle and curly brackets, pipe and caret.
        if (juce::String ("\"'`$\\<>{}|^").containsChar (c))
            return false;
    }
    return true;
}

void offerSource (RavuzPlan& plan, const juce::var& annotation)
{
    const auto url = annotation["url"].toString();
    const auto title = annotation["title"].toString();

    if (! url.startsWith ("https://") || url.length() > limits::maxSourceURLCharacters
        || title.length() > limits::maxSourceTitleCharacters)
        return;
    // Once maxSources addresses are kept, later citations are ignored, so the earliest ones win.
    if (plan.sources.size() >= static_cast<size_t> (limits::maxSources) || ! safeAddress (url))
        return;
    // Duplicates are found by exact address match, and the first title seen for that address is
    // kept.
    for (const auto& kept : plan.sources)
        if (kept.url == url)
            return;

    plan.sources.push_back ({ title.isEmpty() ? juce::String ("Web source") : title, url });
}

const ParameterSpec* offeredSpec (const juce::String& id)
{
    // A linear scan of the table. Ids under "midi." return null even though they exist, so
    // validation reports them as unknown.
    for (const auto& spec : parameterSpecs)
        if (id == spec.id && ravuzMayChange (id))
            return &spec;
    return nullptr;
}

bool reject (RavuzPlan& plan, const juce::String& message)
{
    // Leaves summary, question and sources intact, and returns false so callers can return its
    // result directly.
    plan.error = message;
    plan.changes.clear();
    plan.researched = false;
    return false;
}
} // namespace

RavuzPlan parseRavuzResponse (const juce::String& raw)
{
    // Size is measured in UTF-8 bytes before parsing, so an oversized body never reaches the
    // parser.
    if (raw.getNumBytesAsUTF8() > limits::maxReplyBytes)
        return failure (limits::replyTooLargeMessage);

    juce::var root;
    if (! parseObject (raw, root))
        return failure ("Ravuz returned invalid JSON.");

    // Successful Responses-API replies carry "error": null; only a real error counts.
    if (has (root, "error") && ! root["error"].isVoid())
        return failure ("The AI service rejected this request. Check the key, model and account availability.");

    RavuzPlan plan;
    bool searchDone = false;

    if (has (root, "output"))
    {
        // A missing status is accepted; any other value, for example "incomplete", fails the whole
        // reply.
        if (has (root, "status") && root["status"].toString() != "completed")
            return failure ("Ravuz returned an incomplete response. No changes applied.");

        const auto* output = root["output"].getArray();
        if (output == nullptr)
            return failure ("Invalid AI response envelope.");

        juce::String content;
        for (const auto& item : *output)
        {
            const auto type = item["type"].toString();
            if (type == "web_search_call")
            {
                // Only a completed search sets the flag, and a failed search does not clear one
                // that completed earlier.
                if (item["status"].toString() == "completed")
                    searchDone = true;
            }
            else if (type == "message")
            {
                if (const auto* parts = item["content"].getArray())
                {
                    for (const auto& part : *parts)
                    {
                        // Text from every output_text part of every message item is joined in
                        // order; annotations are read from every part, whatever its type.
                        if (part["type"].toString() == "output_text")
                            content += part["text"].toString();

                        if (const auto* annotations = part["annotations"].getArray())
                            for (const auto& annotation : *annotations)
                                if (annotation["type"].toString() == "url_citation")
                                    offerSource (plan, annotation);
                    }
                }
            }
        }

        juce::var inner;
        // On this failure a fresh plan is returned, so the sources collected above are dropped.
        if (content.isEmpty() || ! parseObject (content, inner))
            return failure ("Ravuz did not return a complete settings plan.");
        // After this, root is the inner plan, and the choices and candidates tests below look at
        // that inner object.
        root = inner;
    }

    if (has (root, "choices"))
    {
        const auto* choices = root["choices"].getArray();
        // Exactly one choice is required; zero or several fail.
        if (choices == nullptr || choices->size() != 1)
            return failure ("Invalid chat completion envelope.");

        const auto& choice = choices->getReference (0);
        const auto content = choice["message"]["content"];
        // A stop caused by the token limit, or a null content, ends here with no changes.
        if (choice["finish_reason"].toString() != "stop" || ! content.isString())
            return failure ("The AI response was incomplete or refused. No changes applied.");

        juce::var inner;
        if (! parseObject (content.toString(), inner))
            return failure ("Ravuz did not return a complete JSON settings plan.");
        root = inner;
    }
    else if (has (root, "candidates"))
    {
        const auto* candidates = root["candidates"].getArray();
        if (candidates == nullptr || candidates->size() != 1)
            return failure ("Invalid Gemini response envelope.");

        const auto& candidate = candidates->getReference (0);
        const auto* parts = candidate["content"]["parts"].getArray();
        if (candidate["finishReason"].toString() != "STOP" || parts == nullptr)
            return failure ("Gemini response was incomplete or blocked. No changes applied.");

        juce::String content;
        for (const auto& part : *parts)
        {
            const auto thought = part["thought"];
            // Parts flagged thought: true are skipped so reasoning text stays out of the plan
            // JSON; a false or missing flag keeps the part.
            if (thought.isBool() && static_cast<bool> (thought))
                continue;
            if (part["text"].isString())
                content += part["text"].toString();
        }

        juce::var inner;
        if (! parseObject (content, inner))
            return failure ("Gemini did not return a complete JSON settings plan.");
        root = inner;
    }

    const auto* changes = root["changes"].getArray();
    // A bare plan object with no envelope arrives here directly. summary and changes are required,
    // and question may be absent but must be a string if present.
    if (! root["summary"].isString() || changes == nullptr
        || (has (root, "question") && ! root["question"].isString()))
        return failure ("Ravuz plan has invalid fields.");

    plan.summary = root["summary"].toString();
    // An absent question becomes an empty string, because toString on a void var gives "".
    plan.question = root["question"].toString();

    // Checked before the per-element work; validateRavuzPlan checks the same limit again.
    if (changes->size() > limits::maxChanges)
        return failure ("Ravuz returned too many changes.");

    for (const auto& element : *changes)
    {
        // One malformed element fails the whole reply. reason is optional and becomes empty when
        // it is missing.
        if (element.getDynamicObject() == nullptr || ! element["id"].isString() || ! numeric (element["value"])
            || (has (element, "reason") && ! element["reason"].isString()))
            return failure ("Ravuz returned an invalid parameter edit.");

        // The value is narrowed from double to float, and the range checks run on the narrowed
        // value.
        plan.changes.push_back ({ element["id"].toString(),
                                  static_cast<float> (static_cast<double> (element["value"])),
                                  element["reason"].toString() });
    }

    // Needs both a completed search and at least one kept citation; a search whose citations were
    // all refused leaves researched false.
    plan.researched = searchDone && ! plan.sources.empty();
    validateRavuzPlan (plan);
    return plan;
}

bool validateRavuzPlan (RavuzPlan& plan)
{
    // An existing error is passed back through reject so that changes are cleared and researched
    // is reset as well.
    if (plan.error.isNotEmpty())
        return reject (plan, plan.error);

    if (plan.summary.length() > limits::maxSummaryCharacters || plan.question.length() > limits::maxQuestionCharacters
        || plan.changes.size() > static_cast<size_t> (limits::maxChanges))
        return reject (plan, "Ravuz returned an oversized plan.");

    // Tracks the ids already seen in this plan, so a second edit of the same id fails even when
    // both values agree.
    std::set<juce::String> seen;
    for (const auto& change : plan.changes)
    {
        const auto* spec = offeredSpec (change.id);
        if (spec == nullptr)
            return reject (plan, "Unknown or retired parameter: " + change.id);

        if (! seen.insert (change.id).second)
            return reject (plan, "Duplicate parameter: " + change.id);

        const auto value = change.value;
        // isfinite is needed because NaN compares false both ways and would otherwise pass both
        // range tests.
        if (! std::isfinite (value) || value < spec->minimum || value > spec->maximum)
            return reject (plan, "Out-of-range value: " + change.id);

        if (change.reason.length() > limits::maxReasonCharacters)
            return reject (plan, "Parameter explanation too long.");

        // Non-float kinds, and floats with a step of 1 or more, must be whole within 0.0001:
        // 2.00005 passes, 2.5 fails.
        if (spec->kind != ParameterKind::Float || spec->step >= 1.0f)
            if (std::abs (value - std::round (value)) > 0.0001f)
                return reject (plan, "Invalid discrete value: " + change.id);
    }
    // Every change has passed, and the plan is left untouched.
    return true;
}

} // namespace zel
