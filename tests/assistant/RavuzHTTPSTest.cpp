/*
 * Tests the HTTPS transport zel::ravuzHTTPS and the rules beside it. The first group needs no
 * network: the libcurl build check, the key header each provider gets, and the UTF-8 check on
 * reply text. The rest exchange with one loopback TLS server shared by the suite; each test sets
 * the canned reply it needs and then posts. settle() finishes one good exchange, so the server's
 * counters include everything earlier calls sent. Cancel tests run the call on a worker thread and
 * set the flag once the server holds the request. The deadline test runs three servers of its own
 * at the same time.
 */
#include "LoopbackSuite.h"
#include "RavuzTransport/RavuzHTTPS.h"
#include "RavuzTransport/RavuzHTTPSRules.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <limits>
#include <thread>

namespace
{
using zel::RavuzProvider;
using zel::RavuzProviderConfig;
using zeltest::CannedReply;
using zeltest::LoopbackTLSServer;
using zeltest::loopbackConfig;
using zeltest::millisecondsSince;
using Clock = std::chrono::steady_clock;

// The exact sentences the transport must return. Tests compare them for equality, so any change of
// wording in the transport has to be made here as well.
const juce::String cancelledText = "Request cancelled.";
const juce::String unreachableText = "Could not securely reach the AI service. Check your connection and HTTPS endpoint.";
const juce::String oversizedText = "Ravuz response exceeded 1 MB.";
const juce::String deadlineText = "Ravuz reached its 30-second deadline. Try without web research.";
const juce::String invalidText = "Ravuz returned invalid UTF-8.";
const juce::String redirectText = "The service attempted an unexpected redirect. Request stopped.";
// The reply cap in bytes (1024 × 1024). A body of exactly this size must pass and one byte more
// must fail, which makes the cap inclusive.
constexpr std::size_t cap = 1048576;

using Outcome = zel::RavuzHTTPSResult;

// Nothing else can reach this local cancel flag, so the call is ended only by the configuration,
// the server's reply or a limit inside the transport.
Outcome post (const RavuzProviderConfig& config, const juce::String& json = "{\"ask\":1}",
              const juce::String& key = "test-credential-1")
{
    std::atomic<bool> cancelled { false };
    return zel::ravuzHTTPS (json, key, config, cancelled);
}

CannedReply replyWith (int status, std::string body, std::string extraHeaders = {})
{
    // Mode and certificate keep their defaults (complete, trusted), so replies built here differ
    // only in status, body and extra header lines.
    CannedReply reply;
    reply.status = status;
    reply.body = std::move (body);
    reply.extraHeaders = std::move (extraHeaders);
    return reply;
}

// A 200 reply delivered in a misbehaving way.
CannedReply replyIn (CannedReply::Mode mode, std::string body)
{
    auto reply = replyWith (200, std::move (body));
    reply.mode = mode;
    return reply;
}

CannedReply trickleOf (std::string body, std::size_t bytes, int gapMs)
{
    // trickleBytes is the size of each piece and trickleGapMs the pause after it. For example,
    // 5000 bytes at 1 byte per 10 ms would take about 50 s to send.
    auto reply = replyIn (CannedReply::Mode::trickle, std::move (body));
    reply.trickleBytes = bytes;
    reply.trickleGapMs = gapMs;
    return reply;
}

// One server for the whole suite; each test sets the reply it needs.
class RavuzHTTPS : public zeltest::LoopbackSuite
{
protected:
    Outcome serve (const CannedReply& reply)
    {
        // In loops, callers first wait for the server to be idle, so the previous connection has
        // finished before the reply changes.
        server->setReply (reply);
        return post (loopback());
    }

    // Completes one good exchange. The server counts connections and requests
    // in the order they come, so anything an earlier call had sent has been
    // counted once this one is answered.
    void settle()
    {
        // Stops the test rather than post while an earlier connection, for example a silent or
        // stalled one, is still being served.
        ASSERT_TRUE (server->waitUntilIdle (5000));
        EXPECT_TRUE (serve (replyWith (200, "{}")).succeeded());
    }
};

// --- Rules that need no network ----------------------------------------------

TEST (RavuzHTTPSRules, RuntimeCheckNeedsAresAndAsynchronousLookups)
{
    // The record of the libcurl that this binary is linked with. It has to pass, or no other
    // transport test is meaningful.
    EXPECT_TRUE (zel::ravuzCurlRuntimeUsable (curl_version_info (CURLVERSION_NOW)))
        << "the linked libcurl must be the c-ares build";

    // A copy of that record whose fields can be changed one at a time. Each changed copy below
    // differs from the passing record in one field only.
    curl_version_info_data record = *curl_version_info (CURLVERSION_NOW);
    EXPECT_TRUE (zel::ravuzCurlRuntimeUsable (&record));

    auto noAres = record;
    noAres.ares = nullptr;
    auto emptyAres = record;
    emptyAres.ares = "";
    auto threaded = record;
    // Clearing the asynchronous-DNS feature bit marks a build whose name lookups run on a threaded
    // resolver.
    threaded.features &= ~CURL_VERSION_ASYNCHDNS;
    auto tooOld = record;
    // An age of CURLVERSION_FIRST marks a record from before the ares field existed. It must be
    // refused even though the copied ares field is still set.
    tooOld.age = CURLVERSION_FIRST;

    EXPECT_FALSE (zel::ravuzCurlRuntimeUsable (&noAres));
    EXPECT_FALSE (zel::ravuzCurlRuntimeUsable (&emptyAres));
    EXPECT_FALSE (zel::ravuzCurlRuntimeUsable (&threaded));
    EXPECT_FALSE (zel::ravuzCurlRuntimeUsable (&tooOld));
    // A null record must be refused as well.
    EXPECT_FALSE (zel::ravuzCurlRuntimeUsable (nullptr));
}

TEST (RavuzHTTPSRules, DistributionLibcurlWithThreadedResolverIsRefused)
{
    // The system's shared libcurl resolves names on a helper thread whose
    // clean-up can block a cancel for seconds; the check must refuse it.
    void* library = dlopen ("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        GTEST_SKIP() << "no system libcurl.so.4 to compare with";

    using VersionInfo = curl_version_info_data* (*) (CURLversion);
    // The function is taken from the library loaded at run time, not the linked one, so the record
    // describes the system's build.
    auto versionInfo = reinterpret_cast<VersionInfo> (dlsym (library, "curl_version_info"));
    ASSERT_NE (versionInfo, nullptr);

    const auto* info = versionInfo (CURLVERSION_NOW);
    ASSERT_NE (info, nullptr);
    // Only a build without c-ares can show the refusal, so a system c-ares build leaves nothing to
    // compare.
    if (info->ares != nullptr && info->ares[0] != '\0')
        GTEST_SKIP() << "the system libcurl is itself a c-ares build";

    EXPECT_FALSE (zel::ravuzCurlRuntimeUsable (info));
    // The library stays loaded: unloading libraries that set up OpenSSL is not worth the risk.
}

TEST (RavuzHTTPSRules, KeyTravelsInTheHeaderItsProviderExpects)
{
    // Each provider with the exact key line it must produce. Gemini uses its own header; every
    // other provider uses the bearer form.
    const struct
    {
        RavuzProvider provider;
        const char* keyHeader;
    } cases[] = {
        { RavuzProvider::OpenAI, "Authorization: Bearer abc-123" },
        { RavuzProvider::Gemini, "x-goog-api-key: abc-123" },
        { RavuzProvider::Groq, "Authorization: Bearer abc-123" },
        { RavuzProvider::OpenRouter, "Authorization: Bearer abc-123" },
        { RavuzProvider::Custom, "Authorization: Bearer abc-123" },
    };

    for (const auto& c : cases)
    {
        const auto headers = zel::ravuzRequestHeaders (c.provider, "abc-123");
        // Exactly two lines, content type first and key second. The expected key line is printed
        // when the count is wrong.
        ASSERT_EQ (headers.size(), 2) << c.keyHeader;
        EXPECT_EQ (headers[0], "Content-Type: application/json");
        EXPECT_EQ (headers[1], c.keyHeader);
    }
}

TEST (RavuzHTTPSRules, ReplyTextMustBeWellFormedUTF8)
{
    const struct
    {
        const char* what;
        std::string bytes;
        bool text;
    } cases[] = {
        { "empty", "", true },
        { "ascii JSON", "{\"summary\":\"ok\"}", true },
        { "two-, three- and four-byte forms", "\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xa4", true },
        { "highest code point", "\xf4\x8f\xbf\xbf", true },
        { "invalid lead after ascii", "ok\xc3\x28", false },
        { "lone continuation byte", "\x80", false },
        { "overlong quote", "\xc0\xa2", false },
        { "overlong three-byte slash", "\xe0\x80\xaf", false },
        { "surrogate half", "\xed\xa0\x80", false },
        { "above U+10FFFF", "\xf4\x90\x80\x80", false },
        { "five-byte lead", "\xf8\x88\x80\x80\x80", false },
        { "sequence cut at the end", "abc\xe2\x82", false },
        { "NUL inside", std::string ("{\"a\":1}\0tail", 12), false },
    };

    // The size is passed explicitly, so the NUL case's zero byte and the tail after it are checked
    // too (its std::string was built with a length of 12).
    for (const auto& c : cases)
        EXPECT_EQ (zel::ravuzReplyIsText (c.bytes.data(), c.bytes.size()), c.text) << c.what;
}

// --- The exchange against the loopback server ------------------------------------

TEST_F (RavuzHTTPS, FailedConfigurationNeverReachesTheNetwork)
{
    // Four configurations, each expected to fail validateRavuzConfig: an empty endpoint, a plain
    // http URL to the live server, a model id with a space, and a provider value outside the enum.
    const RavuzProviderConfig cases[] = {
        { RavuzProvider::Custom, "loopback-model", "" },
        { RavuzProvider::Custom, "loopback-model", juce::String ("http://127.0.0.1:") + juce::String (server->port()) + "/v1" },
        { RavuzProvider::Custom, "bad model", server->endpoint() },
        { static_cast<RavuzProvider> (7), "loopback-model", server->endpoint() },
    };
    // Counted before the posts. Only the exchange in settle() may add a connection.
    const int before = server->connections();

    for (const auto& config : cases)
    {
        juce::String expected;
        // The sentence validation gives must be the transport's error word for word. That shows
        // the call stopped at validation.
        ASSERT_FALSE (zel::validateRavuzConfig (config, expected));

        const auto outcome = post (config);
        EXPECT_EQ (outcome.error, expected);
        EXPECT_TRUE (outcome.body.isEmpty());
    }

    // settle() first waits for the server to be idle, so a connection opened by any failed post
    // would already be counted. Exactly one more means none was opened.
    settle();
    EXPECT_EQ (server->connections(), before + 1);
}

TEST_F (RavuzHTTPS, CancelSetBeforeTheCallMakesNoConnection)
{
    server->setReply (replyWith (200, "{}"));
    const int before = server->connections();

    // The flag is set before the call, so the transport must return the cancel sentence without
    // opening a connection.
    std::atomic<bool> cancelled { true };
    const auto outcome = zel::ravuzHTTPS ("{}", "test-credential-1", loopbackConfig (*server), cancelled);

    EXPECT_EQ (outcome.error, cancelledText);
    EXPECT_TRUE (outcome.body.isEmpty());
    settle();
    EXPECT_EQ (server->connections(), before + 1);
}

TEST_F (RavuzHTTPS, PostsTheBodyUnchangedWithTheKeyInTheBearerHeader)
{
    // Multi-byte text and a body larger than one TLS record travel intact.
    const juce::String json = juce::String::fromUTF8 (u8"{\"description\":\"w\u00e4rmer, mehr Gl\u00e4nze \U0001F3A4\",\"pad\":\"")
                            + juce::String::repeatedString ("x", 40000) + "\"}";
    server->setReply (replyWith (200, "{\"ok\":true}"));

    // The padding of 40,000 characters is larger than one 16 KB TLS record, and the umlauts and
    // emoji check that multi-byte text arrives byte for byte.
    const auto outcome = post (loopbackConfig (*server), json, "test-credential-42");
    ASSERT_EQ (outcome.error, "");
    EXPECT_EQ (outcome.body, "{\"ok\":true}");

    const auto request = server->lastRequest();
    EXPECT_EQ (request.requestLine, "POST /v1/chat/completions HTTP/1.1");
    EXPECT_EQ (request.header ("Authorization"), "Bearer test-credential-42");
    EXPECT_EQ (request.header ("Content-Type"), "application/json");
    EXPECT_EQ (request.header ("x-goog-api-key"), "<none>");
    // Content-Length must count UTF-8 bytes, not characters. The multi-byte text makes those two
    // counts differ.
    EXPECT_EQ (request.header ("Content-Length"), std::to_string (json.getNumBytesAsUTF8()));
    EXPECT_EQ (request.body, json.toStdString());
}

TEST_F (RavuzHTTPS, EveryFailureIsWordedAndReturnsNoBody)
{
    // The redirect points back at the same server, so a followed redirect would show up as an
    // extra request rather than a connection failure.
    const std::string redirect = "Location: " + server->endpoint ("/moved") + "\r\n";

    CannedReply unknownAuthority = replyWith (200, "{}");
    unknownAuthority.certificate = CannedReply::Certificate::unknownAuthority;
    CannedReply wrongHost = replyWith (200, "{}");
    wrongHost.certificate = CannedReply::Certificate::wrongHost;

    // Each reply with the sentence it must map to. A body one byte over the cap is reported as
    // oversized even with status 500, so the size sentence wins over the status sentence. Both
    // redirect cases carry a Location header.
    const struct
    {
        const char* what;
        CannedReply reply;
        juce::String expected;
    } cases[] = {
        { "301 with a location", replyWith (301, "{}", redirect), redirectText },
        { "302 with a location", replyWith (302, "", redirect), redirectText },
        { "401", replyWith (401, "{\"error\":1}"), "AI service returned HTTP 401. Check this provider's API key and model permissions." },
        { "403", replyWith (403, "{}"), "AI service returned HTTP 403. Check this provider's API key and model permissions." },
        { "404", replyWith (404, "{}"), "AI service returned HTTP 404. Check the model ID and full endpoint URL." },
        { "429", replyWith (429, "{}"),
          "AI service returned HTTP 429: rate limit or quota reached. Wait and retry, check provider quota/billing, or choose another provider." },
        { "500", replyWith (500, "{}"), "AI service returned HTTP 500. Check the model and provider availability." },
        { "one byte over the cap", replyWith (200, std::string (cap + 1, 'a')), oversizedText },
        { "one byte over the cap with an error status", replyWith (500, std::string (cap + 1, 'a')), oversizedText },
        { "invalid UTF-8", replyWith (200, "{\"summary\":\"\xc3\x28\"}"), invalidText },
        { "overlong encoding", replyWith (200, "{\"summary\":\"\xc0\xa2\"}"), invalidText },
        { "NUL byte", replyWith (200, std::string ("{\"a\":1}\0{", 9)), invalidText },
        { "certificate of an unknown authority", unknownAuthority, unreachableText },
        { "certificate for another host name", wrongHost, unreachableText },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case waits for the previous connection to end before setting the next reply.
        ASSERT_TRUE (server->waitUntilIdle (5000));
        const auto outcome = serve (c.reply);
        EXPECT_EQ (outcome.error, c.expected);
        EXPECT_TRUE (outcome.body.isEmpty());
    }
}

TEST_F (RavuzHTTPS, RedirectIsNotFollowed)
{
    // A 301 whose Location points to /moved on the same server.
    server->setReply (replyWith (301, "{}", "Location: " + server->endpoint ("/moved") + "\r\n"));
    const int before = server->requests();

    EXPECT_EQ (post (loopbackConfig (*server)).error, redirectText);
    settle(); // had the redirect been followed, its request would come before this one
    // requests() counts the redirect request and the settle request. A followed redirect would
    // have added a third.
    EXPECT_EQ (server->requests(), before + 2);
}

TEST (RavuzHTTPSUnreachable, RefusedConnectionIsWorded)
{
    // Nothing listens on port 1 of the loopback address.
    const RavuzProviderConfig config { RavuzProvider::Custom, "loopback-model", "https://127.0.0.1:1/v1/chat/completions" };
    const auto outcome = post (config);
    // A refused TCP connection gets the same sentence as a certificate failure.
    EXPECT_EQ (outcome.error, unreachableText);
    EXPECT_TRUE (outcome.body.isEmpty());
}

TEST_F (RavuzHTTPS, RepliesUpToTheCapArriveWhole)
{
    // Exactly cap bytes with braces at both ends. Accepting it shows the cap is inclusive.
    std::string exact (cap, 'z');
    exact.front() = '{';
    exact.back() = '}';
    const std::string multiByte = u8"{\"summary\":\"Gl\u00e4nzend, \u2192 \U0001F3A4\"}";

    // The body is a JSON string of the numbers 0 to 99, each followed by a comma. It is sent 7
    // bytes at a time, 1 ms apart, so it arrives across many reads.
    std::string trickled = "{\"pieces\":\"";
    for (int i = 0; i < 100; ++i)
        trickled += std::to_string (i) + ",";
    trickled += "\"}";

    const struct
    {
        const char* what;
        CannedReply reply;
        std::string expected;
    } cases[] = {
        { "exactly 1,048,576 bytes", replyWith (200, exact), exact },
        { "empty 200", replyWith (200, ""), "" },
        { "multi-byte text", replyWith (200, multiByte), multiByte },
        { "a reply in many small pieces", trickleOf (trickled, 7, 1), trickled },
        { "201 is a success too", replyWith (201, "{}"), "{}" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (server->waitUntilIdle (5000));
        const auto outcome = serve (c.reply);
        EXPECT_EQ (outcome.error, "");
        // The byte count is compared first to show any difference in size. The full comparison
        // uses == inside EXPECT_TRUE, which prints no body on failure, so a 1 MB mismatch stays
        // out of the log.
        EXPECT_EQ (outcome.body.getNumBytesAsUTF8(), c.expected.size());
        EXPECT_TRUE (outcome.body.toStdString() == c.expected);
    }
}

// Cancels once the server holds the request (and, for a trickle, has started
// answering); returns the milliseconds from setting the flag to the return.
double cancelDuring (LoopbackTLSServer& server, const CannedReply& reply, int delayMs, Outcome& outcome)
{
    // The reply is set before the worker starts, so the worker's request is answered with it.
    server.setReply (reply);
    // Waiting for before + 1 later means the request from this call has been read whole.
    const int before = server.requests();
    std::atomic<bool> cancelled { false };
    // Written by the worker and read after join(). It is measured from the same start as cancelAt,
    // so the two can be subtracted.
    std::atomic<double> returnedAt { 0.0 };
    const auto start = Clock::now();

    std::thread worker ([&] {
        outcome = zel::ravuzHTTPS ("{\"ask\":1}", "test-credential-1", loopbackConfig (server), cancelled);
        returnedAt = millisecondsSince (start);
    });

    // If the request never arrives within 5 s, the flag is still set below so the worker ends, and
    // -1 is returned instead of a latency.
    const bool received = server.waitForRequests (before + 1, 5000);
    // The delay lets the transfer reach the server's misbehaviour, a stall or a trickle, before
    // the cancel.
    std::this_thread::sleep_for (std::chrono::milliseconds (delayMs));
    const double cancelAt = millisecondsSince (start);
    cancelled = true;
    worker.join();

    // The time from setting the flag to the worker's return. For example, a cancel at 140 ms and a
    // return at 162 ms give 22 ms.
    return received ? returnedAt.load() - cancelAt : -1.0;
}

TEST_F (RavuzHTTPS, CancelDuringAStalledOrTricklingTransferReturnsWithinAPoll)
{
    const struct
    {
        const char* what;
        CannedReply reply;
    } cases[] = {
        { "headers sent, body never comes", replyIn (CannedReply::Mode::headersOnly, std::string (2000, 'a')) },
        { "request read, never answered", replyIn (CannedReply::Mode::silent, "{}") },
        { "body trickling in", trickleOf (std::string (5000, 'a'), 1, 10) },
    };

    // Cancels at several moments so that they fall at different phases of the poll.
    const int delaysMs[] = { 25, 58, 91, 124 };

    // One 20 ms poll plus scheduling. A wall-clock time also holds however long
    // the machine kept the threads waiting for a processor, which on a loaded
    // machine can be more than that at any moment. So each phase is measured
    // again (a few times at most) when it took longer: a poll that is too long,
    // or a cancel checked too late, is slow at that phase every time, while a
    // thread kept waiting is not. Every cancel must still end the call, with
    // its sentence, far sooner than any transfer limit.
    constexpr double withinAPollMs = 60.0, neverWaitsForTheTransferMs = 2000.0;
    // Each phase is tried at most this many times.
    constexpr int attemptsPerPhase = 5;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        double worstMs = 0.0;

        for (const int delayMs : delaysMs)
        {
            double bestMs = std::numeric_limits<double>::infinity();
            // Retries only while the best time is still 60 ms or more, so a phase that is fast on
            // its first try runs once. For example, tries of 75 ms and then 30 ms give a best of
            // 30 and stop.
            for (int attempt = 0; attempt < attemptsPerPhase && bestMs >= withinAPollMs; ++attempt)
            {
                ASSERT_TRUE (server->waitUntilIdle (5000));
                Outcome outcome;
                const double latencyMs = cancelDuring (*server, c.reply, delayMs, outcome);
                // A negative latency is cancelDuring's sign that the request never reached the
                // server.
                ASSERT_GE (latencyMs, 0.0) << "the server never received the request";

                EXPECT_EQ (outcome.error, cancelledText);
                EXPECT_TRUE (outcome.body.isEmpty());
                // Every try, retried or not, must still return long before any transfer limit.
                EXPECT_LT (latencyMs, neverWaitsForTheTransferMs);
                bestMs = std::min (bestMs, latencyMs);
            }
            // The best try of a phase. The worst of these bests over all phases is what must stay
            // within a poll.
            worstMs = std::max (worstMs, bestMs);
        }

        EXPECT_LT (worstMs, withinAPollMs);
        std::printf ("[ measured ] worst cancel latency (%s): %.1f ms\n", c.what, worstMs);
    }
}

// The one slow test: a 30-second limit is only shown by waiting 30 seconds.
// Three silent servers run side by side so the suite pays for it once.
TEST (RavuzHTTPSDeadline, StalledServersEndAtThirtySeconds)
{
    // This test builds its own servers outside the suite, so it checks here that the certificates
    // exist.
    ASSERT_TRUE (zeltest::loopbackCertificatesReady());

    const CannedReply replies[] = {
        replyIn (CannedReply::Mode::silent, "{}"),
        replyIn (CannedReply::Mode::headersOnly, std::string (100, 'a')),
        trickleOf (std::string (400, 'a'), 1, 100),
    };
    const char* names[] = { "never answers", "body never comes", "endless trickle" };

    std::vector<std::unique_ptr<LoopbackTLSServer>> servers;
    std::vector<std::future<std::pair<Outcome, double>>> runs;

    for (const auto& reply : replies)
    {
        // A 45-second lifetime outlasts the 30-second deadline, so each server is still stalling,
        // not gone, when the transport's limit ends the call.
        servers.push_back (std::make_unique<LoopbackTLSServer> (45.0));
        ASSERT_TRUE (servers.back()->running());
        servers.back()->setReply (reply);
        auto* server = servers.back().get();

        // Each post runs on its own thread, so the three 30-second waits overlap instead of adding
        // up.
        runs.push_back (std::async (std::launch::async, [server] {
            const auto start = Clock::now();
            auto outcome = post (loopbackConfig (*server));
            return std::make_pair (outcome, millisecondsSince (start));
        }));
    }

    for (std::size_t i = 0; i < runs.size(); ++i)
    {
        SCOPED_TRACE (names[i]);
        // get() blocks until that post returns.
        const auto [outcome, elapsedMs] = runs[i].get();
        EXPECT_EQ (outcome.error, deadlineText);
        EXPECT_TRUE (outcome.body.isEmpty());
        // The lower bound of 29.9 s shows the call waited for the whole deadline. The upper bound
        // of 31.5 s allows for scheduling and shutdown.
        EXPECT_GE (elapsedMs, 29900.0);
        EXPECT_LT (elapsedMs, 31500.0);
        std::printf ("[ measured ] deadline (%s): %.0f ms\n", names[i], elapsedMs);
    }
}

} // namespace
