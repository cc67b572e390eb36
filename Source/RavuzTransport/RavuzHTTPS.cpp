#include "RavuzTransport/RavuzHTTPS.h"
#include "RavuzTransport/RavuzHTTPSRules.h"
#include "RavuzLimits/RavuzLimits.h"

#include <curl/curl.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace zel
{
namespace
{

namespace limits = ravuzlimits;

const char* const cancelledMessage = "Request cancelled.";
const char* const initMessage = "Could not initialize HTTPS.";
const char* const runtimeMessage = "This HTTPS runtime needs libcurl built with c-ares for bounded cancellation. "
                                   "Install a c-ares-enabled libcurl build.";
const char* const deadlineMessage = "Ravuz reached its 30-second deadline. Try without web research.";
const char* const unreachableMessage = "Could not securely reach the AI service. Check your connection and HTTPS endpoint.";
const char* const invalidTextMessage = "Ravuz returned invalid UTF-8.";

// Shared with the two libcurl callbacks for one transfer.
struct Transfer
{
    std::string bytes;
    std::atomic<bool>& cancelled;
    bool oversized = false;
};

int progress (void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto& transfer = *static_cast<Transfer*> (user);
    return transfer.cancelled.load() ? 1 : 0;
}

size_t receive (char* data, size_t size, size_t count, void* user)
{
    auto& transfer = *static_cast<Transfer*> (user);

    if (transfer.cancelled.load())
        return 0;

    if (count != 0 && size > SIZE_MAX / count)
        return 0;

    const size_t length = size * count;

    if (length > limits::maxReplyBytes - transfer.bytes.size())
    {
        transfer.oversized = true;
        return 0;
    }

    transfer.bytes.append (data, length);
    return length;
}

// The global initialisation runs once per process, by the first request
// that needs it; its result is kept for every later request.
CURLcode globalInitResult()
{
    static const CURLcode result = curl_global_init (CURL_GLOBAL_ALL);
    return result;
}

// Every libcurl object of one call is owned here, so each path releases them all.
struct EasyCleanup { void operator() (CURL* easy) const { curl_easy_cleanup (easy); } };
struct MultiCleanup { void operator() (CURLM* multi) const { curl_multi_cleanup (multi); } };
struct ListCleanup { void operator() (curl_slist* list) const { curl_slist_free_all (list); } };

using EasyHandle = std::unique_ptr<CURL, EasyCleanup>;
using MultiHandle = std::unique_ptr<CURLM, MultiCleanup>;
using HeaderList = std::unique_ptr<curl_slist, ListCleanup>;

// The easy handle's place in the multi handle: taken out again before either
// handle is cleaned up (it is declared after both, so it goes first).
class MultiMembership
{
public:
    MultiMembership (CURLM* multi, CURL* easy)
        : multi_ (multi), easy_ (easy), added_ (curl_multi_add_handle (multi, easy) == CURLM_OK) {}

    ~MultiMembership()
    {
        if (added_)
            curl_multi_remove_handle (multi_, easy_);
    }

    bool added() const noexcept { return added_; }

    MultiMembership (const MultiMembership&) = delete;
    MultiMembership& operator= (const MultiMembership&) = delete;

private:
    CURLM* multi_;
    CURL* easy_;
    bool added_;
};

// The provider's request headers; empty when libcurl could not hold them.
HeaderList buildHeaderList (RavuzProvider provider, const juce::String& key)
{
    HeaderList headers;
    for (const auto& line : ravuzRequestHeaders (provider, key))
    {
        auto* extended = curl_slist_append (headers.get(), line.toRawUTF8());
        if (extended == nullptr)
            return {};
        headers.release(); // the same list, now longer (or new when it was empty)
        headers.reset (extended);
    }
    return headers;
}

// Options in the order the exchange depends on; false when libcurl refused any,
// because a silently missing option could weaken verification or limits.
bool setOptions (CURL* easy, const std::string& url, curl_slist* headers, const juce::String& json,
                 Transfer& transfer)
{
    bool ok = true;
    auto set = [&] (CURLoption option, auto value) { ok = ok && curl_easy_setopt (easy, option, value) == CURLE_OK; };

    set (CURLOPT_URL, url.c_str());
    set (CURLOPT_HTTPHEADER, headers);
    set (CURLOPT_POST, 1L);
    set (CURLOPT_POSTFIELDS, json.toRawUTF8());
    set (CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t> (json.getNumBytesAsUTF8()));
    set (CURLOPT_SSL_VERIFYPEER, 1L);
    set (CURLOPT_SSL_VERIFYHOST, 2L);
    set (CURLOPT_FOLLOWLOCATION, 0L);
    set (CURLOPT_MAXREDIRS, 0L);
    set (CURLOPT_PROTOCOLS_STR, "https");
    set (CURLOPT_REDIR_PROTOCOLS_STR, "https");
    set (CURLOPT_CONNECTTIMEOUT_MS, limits::connectTimeoutMs);
    set (CURLOPT_TIMEOUT_MS, limits::deadlineMs);
    set (CURLOPT_NOSIGNAL, 1L);
    set (CURLOPT_NOPROGRESS, 0L);
    set (CURLOPT_XFERINFOFUNCTION, &progress);
    set (CURLOPT_XFERINFODATA, static_cast<void*> (&transfer));
    set (CURLOPT_WRITEFUNCTION, &receive);
    set (CURLOPT_WRITEDATA, static_cast<void*> (&transfer));
    return ok;
}

RavuzHTTPSResult failed (const juce::String& message)
{
    return { {}, message };
}

} // namespace

RavuzHTTPSResult ravuzHTTPS (const juce::String& json, const juce::String& key, const RavuzProviderConfig& config,
                             std::atomic<bool>& cancelled)
{
    juce::String configError;
    if (! validateRavuzConfig (config, configError))
        return failed (configError);

    if (cancelled.load())
        return failed (cancelledMessage);

    if (globalInitResult() != CURLE_OK)
        return failed (initMessage);

    if (! ravuzCurlRuntimeUsable (curl_version_info (CURLVERSION_NOW)))
        return failed (runtimeMessage);

    // Declared before the handles so that it outlives them: removing an
    // unfinished transfer from the multi handle still calls `progress`.
    Transfer transfer { {}, cancelled, false };

    // Released in reverse order: out of the multi handle, the multi handle,
    // the easy handle, then the header list the easy handle points to.
    const auto headers = buildHeaderList (config.provider, key);
    const EasyHandle easy (curl_easy_init());
    const std::string url = ravuzResolvedEndpoint (config).toStdString();

    if (headers == nullptr || easy == nullptr || ! setOptions (easy.get(), url, headers.get(), json, transfer))
        return failed (initMessage);

    CURLcode outcome = CURLE_FAILED_INIT;
    const MultiHandle multi (curl_multi_init());
    std::optional<MultiMembership> membership;
    if (multi != nullptr)
        membership.emplace (multi.get(), easy.get());

    if (membership.has_value() && membership->added())
    {
        int running = 1;
        const double deadline = juce::Time::getMillisecondCounterHiRes() + limits::deadlineMs;

        while (running != 0 && ! cancelled.load())
        {
            if (juce::Time::getMillisecondCounterHiRes() >= deadline)
                break;
            if (curl_multi_perform (multi.get(), &running) != CURLM_OK)
                break;
            if (running == 0)
                break;
            if (curl_multi_poll (multi.get(), nullptr, 0, limits::pollMs, nullptr) != CURLM_OK)
                break;
        }

        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read (multi.get(), &queued))
            if (message->msg == CURLMSG_DONE)
                outcome = message->data.result;

        if (running != 0 && ! cancelled.load() && juce::Time::getMillisecondCounterHiRes() >= deadline)
            outcome = CURLE_OPERATION_TIMEDOUT;
    }

    long status = 0;
    curl_easy_getinfo (easy.get(), CURLINFO_RESPONSE_CODE, &status);

    if (cancelled.load())
        return failed (cancelledMessage);
    if (transfer.oversized)
        return failed (limits::replyTooLargeMessage);
    if (outcome == CURLE_OPERATION_TIMEDOUT)
        return failed (deadlineMessage);
    if (outcome != CURLE_OK)
        return failed (unreachableMessage);
    if (status < 200 || status > 299)
        return failed (ravuzHTTPError (static_cast<int> (status)));

    const auto* data = transfer.bytes.data();
    const auto size = transfer.bytes.size();

    if (! ravuzReplyIsText (data, size))
        return failed (invalidTextMessage);

    return { juce::String::fromUTF8 (data, static_cast<int> (size)), {} };
}

} // namespace zel
