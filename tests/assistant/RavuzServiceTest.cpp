/*
 * Tests a service that posts a request body to a loopback server on a worker thread and hands back
 * one validated plan. Each step sets the server's canned reply, starts a request with a body, key
 * and provider configuration, then polls takeResult and isBusy until the worker has finished. The
 * fixture's single service is reused, so requests within a test run one after another. Cases check
 * that every reply dialect yields the same plan, that failures become error plans, that song-key
 * changes need a key named in the description, that bad input is refused before any connection,
 * and that cancel and destruction end a stalled transfer quickly without the key staying held.
 */
#include "LoopbackReplies.h"
#include "LoopbackSuite.h"
#include "Ravuz/RavuzPlan.h"
#include "Ravuz/RavuzRequest.h"
#include "Ravuz/RavuzService.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

namespace
{
using zel::RavuzPlan;
using zel::RavuzProvider;
using zel::RavuzProviderConfig;
using zel::RavuzService;
using zeltest::CannedReply;
using zeltest::chatReply;
using zeltest::mixPlan;
using zeltest::quoted;
using zeltest::replyWith;
using zeltest::stalled;
using zeltest::millisecondsSince;
using Clock = std::chrono::steady_clock;

// Compared word for word with the service's refusal, so any change to that wording must be copied
// here.
const juce::String songKeyText =
    "Ravuz tried to change the song key without an explicit key and scale. No changes applied.";

// An empty object stands for "no current parameter values", so a request carries only its
// description and conversation.
juce::var noCurrentValues()
{
    return juce::var (new juce::DynamicObject());
}

// The three reply dialects, each carrying the same plan text (chat
// completions: chatReply).
std::string geminiReply (const std::string& plan)
{
    // The plan sits in the first candidate's first part as a JSON string, which quoted produces,
    // and the STOP finish reason marks a complete answer.
    return R"({"candidates":[{"finishReason":"STOP","content":{"role":"model","parts":[{"text":)" + quoted (plan) + "}]}}]}";
}

std::string responsesReply (const std::string& plan)
{
    // A web-search call comes before the message, and the output text carries one URL citation;
    // that citation is what makes the parser report research and one source.
    return R"({"status":"completed","output":[{"type":"web_search_call","status":"completed"},)"
           R"({"type":"message","content":[{"type":"output_text","text":)" + quoted (plan)
           + R"(,"annotations":[{"type":"url_citation","url":"https://mix.example/vocals","title":"Mixing vocals"}]}]}]})";
}

// tune.scale counts as a song-key change, so the service refuses this plan unless the description
// names a key and scale.
const std::string scalePlan = R"({"summary":"Minor scale.","changes":[{"id":"tune.scale","value":2,"reason":"Minor."}]})";

bool waitForResult (RavuzService& service, RavuzPlan& plan, int timeoutMs = 5000)
{
    // takeResult both reports and moves out a waiting plan, so polling stops at the first plan the
    // worker hands over; it returns false on timeout.
    return zeltest::waitUntil ([&] { return service.takeResult (plan); }, timeoutMs);
}

bool waitUntilIdle (RavuzService& service, int timeoutMs = 5000)
{
    // A plan can be taken before the worker has cleared busy, so callers wait for this too before
    // starting the next request.
    return zeltest::waitUntil ([&] { return ! service.isBusy(); }, timeoutMs);
}

class RavuzServiceTest : public zeltest::LoopbackSuite
{
protected:
    // A chat-completions body as the page builds it for the loopback service.
    static juce::String body (const juce::String& description)
    {
        // Built for the loopback configuration with no conversation, no current values and the
        // flag false, giving a chat-completions body.
        return zel::ravuzRequest (description, "", noCurrentValues(), false, loopback());
    }

    // Runs one request to its end and takes the plan.
    RavuzPlan ask (const CannedReply& reply, const juce::String& requestBody, const juce::String& key = "test-credential-1")
    {
        // The reply must be set before the start so that this connection gets it.
        server->setReply (reply);
        RavuzPlan plan;
        // EXPECT rather than ASSERT, because the helper returns a value; on failure a default plan
        // comes back and the caller's checks fail.
        EXPECT_TRUE (service.startRequest (requestBody, key, loopback()));
        EXPECT_TRUE (waitForResult (service, plan));
        EXPECT_TRUE (waitUntilIdle (service));
        return plan;
    }

    // Runs one good request to its end. The server counts connections in the
    // order they come, so once it has answered this one, a connection anything
    // earlier had made would have been counted too.
    void settle()
    {
        // Waiting for the server to go idle first lets any earlier stalled connection close before
        // the caller counts connections.
        ASSERT_TRUE (server->waitUntilIdle (5000));
        const auto plan = ask (replyWith (chatReply (mixPlan)), body ("make it drier"));
        EXPECT_EQ (plan.error, "");
    }

    // Starts a request that the server reads and never answers.
    void startStalled (RavuzService& target, const juce::String& key = "test-credential-1")
    {
        server->setReply (stalled());
        // Waiting for one more request than before proves the worker has sent it (and so holds the
        // key); the stalled reply then keeps target busy until it is cancelled or destroyed.
        const int before = server->requests();
        ASSERT_TRUE (target.startRequest (body ("make it warmer"), key, loopback()));
        ASSERT_TRUE (server->waitForRequests (before + 1, 5000));
    }

    // One service for the whole test, so each case also checks that it can start again after the
    // previous one.
    RavuzService service;
};

TEST_F (RavuzServiceTest, EachDialectReachesThePageAsAValidatedPlan)
{
    const struct
    {
        const char* what;
        std::string reply;
    } cases[] = {
        { "chat completions", chatReply (mixPlan) },
        { "Gemini", geminiReply (mixPlan) },
        { "Responses with research", responsesReply (mixPlan) },
    };

    // Every dialect must produce the same plan: summary "Drier mix.", one change to mix at 80 with
    // reason "Less wet.", and no research.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto plan = ask (replyWith (c.reply), body ("make it drier"));
        EXPECT_EQ (plan.error, "");
        EXPECT_EQ (plan.summary, "Drier mix.");
        ASSERT_EQ (plan.changes.size(), 1u);
        EXPECT_EQ (plan.changes[0].id, "mix");
        EXPECT_FLOAT_EQ (plan.changes[0].value, 80.0f);
        EXPECT_EQ (plan.changes[0].reason, "Less wet.");
        // Only the OpenAI Responses API may bring research to the page.
        EXPECT_FALSE (plan.researched);
        EXPECT_TRUE (plan.sources.empty());
    }

    // The stripping above is the service's doing: the parser keeps the research.
    const auto parsed = zel::parseRavuzResponse (juce::String::fromUTF8 (responsesReply (mixPlan).c_str()));
    EXPECT_TRUE (parsed.researched);
    EXPECT_EQ (parsed.sources.size(), 1u);
}

TEST_F (RavuzServiceTest, FailuresReachThePageAsErrorPlans)
{
    const struct
    {
        const char* what;
        CannedReply reply;
        juce::String expected;
    } cases[] = {
        { "401", replyWith ("{}", 401), "AI service returned HTTP 401. Check this provider's API key and model permissions." },
        { "empty 200", replyWith (""), "Ravuz returned invalid JSON." },
        { "unknown parameter", replyWith (chatReply (R"({"summary":"x","changes":[{"id":"midi.pitch","value":1}]})")),
          "Unknown or retired parameter: midi.pitch" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto plan = ask (c.reply, body ("make it drier"));
        EXPECT_EQ (plan.error, c.expected);
        EXPECT_TRUE (plan.changes.empty());
        EXPECT_FALSE (plan.researched);
    }
}

TEST_F (RavuzServiceTest, SongKeyChangesNeedAKeyAndScaleInTheDescription)
{
    // The case labels mark a default configuration's body as Responses and this one's as Gemini;
    // both are still posted to the loopback service.
    const RavuzProviderConfig openAI;
    const RavuzProviderConfig gemini { RavuzProvider::Gemini, "gemini-2.5-flash", "" };

    // Bodies of all three dialects carry the description differently; the
    // service reads it back from each. They are posted to the loopback
    // service, which does not care about the dialect of the body.
    const struct
    {
        const char* what;
        juce::String requestBody;
        std::string plan;
        // When false the service must return the song-key error with no changes and an empty
        // summary; when true the plan passes unchanged.
        bool allowed;
    } cases[] = {
        { "chat body, no key named", body ("make it warmer"), scalePlan, false },
        { "chat body, E minor named", body ("an E minor ballad"), scalePlan, true },
        { "Responses body, no key named", zel::ravuzRequest ("make it warmer", "", noCurrentValues(), false, openAI), scalePlan, false },
        { "Responses body, F# dorian named", zel::ravuzRequest ("F# dorian groove", "", noCurrentValues(), false, openAI), scalePlan, true },
        { "Gemini body, no key named", zel::ravuzRequest ("make it warmer", "", noCurrentValues(), false, gemini), scalePlan, false },
        { "Gemini body, Bb major named", zel::ravuzRequest ("Bb major pop", "", noCurrentValues(), false, gemini), scalePlan, true },
        { "key change, no key named",
          body ("brighter please"), R"({"summary":"k","changes":[{"id":"tune.key","value":4}]})", false },
        { "custom mask change, no key named",
          body ("brighter please"), R"({"summary":"k","changes":[{"id":"mix","value":50},{"id":"tune.customMask","value":5}]})", false },
        { "a body the service cannot read back", "not json at all", scalePlan, false },
        // Deep enough to overflow the framework's recursive parser on the worker.
        { "a body nested too deep to read back",
          juce::String::repeatedString ("[", 49000) + juce::String::repeatedString ("]", 49000), scalePlan, false },
        { "no song-key change, no key named", body ("make it warmer"), mixPlan, true },
    };

    // Bodies the service cannot read back, whether not JSON or nested 49,000 levels deep, count as
    // naming no key, so a song-key change is refused.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // An empty body would be refused at start, and the case would then fail for a reason other
        // than the one it tests.
        ASSERT_TRUE (c.requestBody.isNotEmpty());
        const auto plan = ask (replyWith (chatReply (c.plan)), c.requestBody);

        if (c.allowed)
        {
            EXPECT_EQ (plan.error, "");
            EXPECT_FALSE (plan.changes.empty());
        }
        else
        {
            // A refusal drops the whole plan: in the custom-mask case the mix change is dropped
            // along with it.
            EXPECT_EQ (plan.error, songKeyText);
            EXPECT_TRUE (plan.changes.empty());
            EXPECT_TRUE (plan.summary.isEmpty());
        }
    }
}

TEST_F (RavuzServiceTest, AnAskIsPostedAsItsBodyAndCarriesItsOwnSongKeyFlag)
{
    const struct
    {
        const char* what;
        juce::String description;
        juce::String conversation;
        std::string plan;
        bool allowed;
    } cases[] = {
        { "E minor named", "an E minor ballad", "", scalePlan, true },
        { "no key named", "make it warmer", "", scalePlan, false },
        { "key named only in the conversation", "make it warmer", "User: an E minor ballad", scalePlan, false },
        { "no song-key change", "make it warmer", "", mixPlan, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // make returns an optional; it is checked before the ask is used.
        const auto theAsk = zel::RavuzAsk::make (c.description, c.conversation, noCurrentValues());
        ASSERT_TRUE (theAsk.has_value());

        server->setReply (replyWith (chatReply (c.plan)));
        // The same false flag is passed to ravuzRequest below, so the posted body must match byte
        // for byte what the page would write for this ask.
        ASSERT_TRUE (service.startRequest (*theAsk, false, "test-credential-1", loopback()));
        RavuzPlan plan;
        ASSERT_TRUE (waitForResult (service, plan));
        ASSERT_TRUE (waitUntilIdle (service));

        EXPECT_EQ (server->lastRequest().body, zel::ravuzRequest (*theAsk, false, loopback()).toStdString());
        // Only the description counts: a key named only in the conversation still leads to a
        // refusal.
        EXPECT_EQ (plan.error, c.allowed ? juce::String() : songKeyText);
        EXPECT_EQ (plan.changes.empty(), ! c.allowed);
    }

    // An ask whose body cannot be written (a bad configuration) starts nothing.
    const auto theAsk = zel::RavuzAsk::make ("make it warmer", "", noCurrentValues());
    // A Custom provider with an empty third field fails the configuration check, so nothing starts
    // and the service stays idle.
    EXPECT_FALSE (service.startRequest (*theAsk, false, "k", { RavuzProvider::Custom, "m", "" }));
    EXPECT_FALSE (service.isBusy());
}

TEST_F (RavuzServiceTest, StartRefusesBadInputWithoutTouchingTheNetwork)
{
    const juce::String good = body ("make it drier");
    const auto withTab = juce::String ("test-") + juce::String::charToString ('\t') + "credential";
    const struct
    {
        const char* what;
        RavuzProviderConfig config;
        // Bodies are measured in UTF-8 bytes: 99,999 letters plus one two-byte character makes
        // 100,001 bytes, which is refused.
        juce::String requestBody;
        // Key length is counted before trimming: 499 characters plus two spaces makes 501 and is
        // refused, while the next test's 498 plus two makes 500 and passes. Tab, line feed and a
        // trailing carriage return are refused, not trimmed.
        juce::String key;
    } cases[] = {
        { "configuration fails its check", { RavuzProvider::Custom, "loopback-model", "" }, good, "k" },
        { "default configuration, empty body", RavuzProviderConfig {}, juce::String(), "k" },
        { "empty body", loopback(), juce::String(), "k" },
        { "body of 100,001 bytes", loopback(), juce::String::repeatedString ("a", 100001), "k" },
        { "body of 100,001 bytes through a multi-byte character",
          loopback(), juce::String::repeatedString ("a", 99999) + juce::String::fromUTF8 (u8"\u00e9"), "k" },
        { "empty key", loopback(), good, "" },
        { "key of spaces only", loopback(), good, "     " },
        { "key of 501 characters", loopback(), good, juce::String::repeatedString ("k", 501) },
        { "key of 499 characters and two spaces", loopback(), good, " " + juce::String::repeatedString ("k", 499) + " " },
        { "tab inside the key", loopback(), good, withTab },
        { "line feed inside the key", loopback(), good, "test-\ncredential" },
        { "carriage return at the end", loopback(), good, "test-credential\r" },
    };
    // After all the refusals and one good request there must be exactly one new connection, which
    // shows that no refusal connected.
    const int before = server->connections();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_FALSE (service.startRequest (c.requestBody, c.key, c.config));
        EXPECT_FALSE (service.isBusy());
        // A refused start must not leave a key held.
        EXPECT_FALSE (service.holdsKey());
    }

    settle();
    EXPECT_EQ (server->connections(), before + 1);
}

TEST_F (RavuzServiceTest, BoundaryKeyAndBodyAreAcceptedAndTheKeyIsSentTrimmed)
{
    const auto key = juce::String::repeatedString ("k", 498);
    const auto plan = ask (replyWith (chatReply (mixPlan)), body ("make it drier"), " " + key + " ");
    EXPECT_EQ (plan.error, "");
    // The key arrives with its spaces trimmed, as a bearer token.
    EXPECT_EQ (server->lastRequest().header ("Authorization"), "Bearer " + key.toStdString());

    // Exactly 100,000 bytes is allowed (the service does not read the body
    // before sending it; the reply still goes through the parser).
    const auto largest = juce::String::repeatedString ("a", 99998) + juce::String::fromUTF8 (u8"\u00e9");
    // 99,998 letters plus the two-byte character makes exactly 100,000 bytes, the largest allowed.
    // The body is not JSON, so no key is named, but mixPlan has no song-key change and passes.
    ASSERT_EQ (largest.getNumBytesAsUTF8(), 100000u);
    const auto second = ask (replyWith (chatReply (mixPlan)), largest);
    EXPECT_EQ (second.error, "");
    EXPECT_EQ (server->lastRequest().body, largest.toStdString());
}

TEST_F (RavuzServiceTest, ResultIsHandedOverOnce)
{
    server->setReply (replyWith (chatReply (mixPlan)));
    ASSERT_TRUE (service.startRequest (body ("make it drier"), "test-credential-1", loopback()));

    RavuzPlan plan;
    ASSERT_TRUE (waitForResult (service, plan));
    EXPECT_EQ (plan.summary, "Drier mix.");
    EXPECT_TRUE (waitUntilIdle (service));

    RavuzPlan again;
    again.summary = "untouched";
    // A second take finds nothing and leaves its argument untouched.
    EXPECT_FALSE (service.takeResult (again));
    EXPECT_EQ (again.summary, "untouched");
}

TEST_F (RavuzServiceTest, AnUntakenResultSurvivesEarlyRefusalsButNotTheReset)
{
    server->setReply (replyWith (chatReply (mixPlan)));

    // Refused before the reset (bad configuration): the waiting plan stays.
    ASSERT_TRUE (service.startRequest (body ("make it drier"), "test-credential-1", loopback()));
    ASSERT_TRUE (waitUntilIdle (service));
    // The configuration check comes before the waiting result is reset, so this refusal keeps the
    // untaken plan.
    EXPECT_FALSE (service.startRequest (body ("make it drier"), "k", { RavuzProvider::Custom, "m", "" }));
    RavuzPlan plan;
    EXPECT_TRUE (service.takeResult (plan));

    // Refused after the reset (empty body): the waiting plan is dropped.
    ASSERT_TRUE (service.startRequest (body ("make it drier"), "test-credential-1", loopback()));
    ASSERT_TRUE (waitUntilIdle (service));
    // The empty-body check comes after the reset, so this refusal drops the plan: the order of
    // checks inside the start decides which one survives.
    EXPECT_FALSE (service.startRequest ({}, "test-credential-1", loopback()));
    EXPECT_FALSE (service.takeResult (plan));
}

TEST_F (RavuzServiceTest, OneRequestAtATime)
{
    startStalled (service, "first-credential");
    const int connections = server->connections();

    // While busy, a second start is refused, and the server's last request still carries the first
    // key.
    EXPECT_FALSE (service.startRequest (body ("make it brighter"), "second-credential", loopback()));
    EXPECT_TRUE (service.isBusy());
    EXPECT_EQ (server->lastRequest().header ("Authorization"), "Bearer first-credential");

    // The running request is still the first: a late reply would still be its.
    service.cancel();
    EXPECT_FALSE (service.isBusy());

    // The refused start never connected: the next request is the only one after the first.
    settle();
    // Exactly one new connection, from settle, so the refused start never reached the server.
    EXPECT_EQ (server->connections(), connections + 1);
}

TEST_F (RavuzServiceTest, CancelWaitsForTheWorkerAndDropsTheRequest)
{
    startStalled (service); // the server holds the request: the transfer is under way
    EXPECT_TRUE (service.isBusy());

    const auto start = Clock::now();
    // Cancel waits for the worker, yet must return within 100 ms even though the server is still
    // holding the request.
    service.cancel();
    const double cancelMs = millisecondsSince (start);

    EXPECT_FALSE (service.isBusy());
    RavuzPlan plan;
    EXPECT_FALSE (service.takeResult (plan));
    EXPECT_LT (cancelMs, 100.0);
    std::printf ("[ measured ] service cancel returned after %.1f ms\n", cancelMs);

    // Nothing arrives once the exchange has closed its connection, and a
    // second cancel is harmless.
    ASSERT_TRUE (server->waitUntilIdle (5000));
    // Once the server has seen the connection close, no late plan appears; calling cancel again on
    // an idle service is allowed.
    EXPECT_FALSE (service.takeResult (plan));
    service.cancel();

    // The worker thread is reused for the next request.
    const auto next = ask (replyWith (chatReply (mixPlan)), body ("make it drier"));
    EXPECT_EQ (next.error, "");
    EXPECT_EQ (next.changes.size(), 1u);
}

TEST_F (RavuzServiceTest, TheKeyIsNotKeptOnceTheWorkerHasIt)
{
    EXPECT_FALSE (service.holdsKey());
    startStalled (service, "secret-credential");
    // The server holds the request, so the worker has taken the key.
    EXPECT_FALSE (service.holdsKey());
    service.cancel();
    EXPECT_FALSE (service.holdsKey());

    ASSERT_TRUE (server->waitUntilIdle (5000));
    ask (replyWith (chatReply (mixPlan)), body ("make it drier"), "secret-credential");
    // A finished request leaves no key behind either.
    EXPECT_FALSE (service.holdsKey());
}

TEST_F (RavuzServiceTest, DestroyingTheServiceDuringATransferEndsCleanly)
{
    auto doomed = std::make_unique<RavuzService>();
    startStalled (*doomed); // the server holds the request: the transfer is under way

    const auto start = Clock::now();
    // Destruction mid-transfer must also finish within 100 ms, and the server must then see the
    // connection end.
    doomed.reset();
    const double destroyMs = millisecondsSince (start);

    EXPECT_LT (destroyMs, 100.0);
    std::printf ("[ measured ] service destroyed after %.1f ms\n", destroyMs);
    EXPECT_TRUE (server->waitUntilIdle (5000));
}

TEST_F (RavuzServiceTest, DestroyingAnIdleOrNeverStartedServiceIsHarmless)
{
    { RavuzService neverStarted; }

    // The result here is never taken, so destruction must also work with a plan still waiting.
    auto finished = std::make_unique<RavuzService>();
    server->setReply (replyWith (chatReply (mixPlan)));
    ASSERT_TRUE (finished->startRequest (body ("make it drier"), "test-credential-1", loopback()));
    ASSERT_TRUE (waitUntilIdle (*finished));
    finished.reset(); // an untaken result goes with it
    SUCCEED();
}

} // namespace
