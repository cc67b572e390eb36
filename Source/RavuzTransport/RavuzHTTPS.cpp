#include "RavuzTransport/RavuzHTTPS.h"
#include "RavuzTransport/RavuzHTTPSRules.h"

#include <curl/curl.h>

#include <cstdint>
#include <string>

namespace zel
{
namespace
{

constexpr std::size_t maxReply = 1048576;
constexpr long deadlineMs = 30000;
constexpr int pollMs = 20;

const char* const cancelledMessage = "Request cancelled.";
const char* const initMessage = "Could not initialize HTTPS.";
const char* const runtimeMessage = "This HTTPS runtime needs libcurl built with c-ares for bounded cancellation. "
                                   "Install a c-ares-enabled libcurl build.";
const char* const oversizedMessage = "Ravuz response exceeded 1 MB.";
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

    if (length > maxReply - transfer.bytes.size())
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

// Owns every libcurl object of one call, so each path releases them all.
struct Handles
{
    CURL* easy = nullptr;
    CURLM* multi = nullptr;
    curl_slist* headers = nullptr;
    bool added = false;

    ~Handles()
    {
        if (added)
            curl_multi_remove_handle (multi, easy);
        if (multi != nullptr)
            curl_multi_cleanup (multi);
        if (easy != nullptr)
            curl_easy_cleanup (easy);
        if (headers != nullptr)
            curl_slist_free_all (headers);
    }
};

bool buildHeaderList (Handles& handles, RavuzProvider provider, const juce::String& key)
{
    for (const auto& line : ravuzRequestHeaders (provider, key))
    {
        auto* extended = curl_slist_append (handles.headers, line.toRawUTF8());
        if (extended == nullptr)
            return false;
        handles.headers = extended;
    }
    return true;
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
    set (CURLOPT_CONNECTTIMEOUT_MS, 10000L);
    set (CURLOPT_TIMEOUT_MS, deadlineMs);
    set (CURLOPT_NOSIGNAL, 1L);
    set (CURLOPT_NOPROGRESS, 0L);
    set (CURLOPT_XFERINFOFUNCTION, &progress);
    set (CURLOPT_XFERINFODATA, static_cast<void*> (&transfer));
    set (CURLOPT_WRITEFUNCTION, &receive);
    set (CURLOPT_WRITEDATA, static_cast<void*> (&transfer));
    return ok;
}

} // namespace

juce::String ravuzHTTPS (const juce::String& json, const juce::String& key, const RavuzProviderConfig& config,
                         std::atomic<bool>& cancelled, juce::String& error)
{
    if (! validateRavuzConfig (config, error))
        return {};

    if (cancelled.load())
    {
        error = cancelledMessage;
        return {};
    }

    if (globalInitResult() != CURLE_OK)
    {
        error = initMessage;
        return {};
    }

    if (! ravuzCurlRuntimeUsable (curl_version_info (CURLVERSION_NOW)))
    {
        error = runtimeMessage;
        return {};
    }

    // Declared before the handles so that it outlives them: removing an
    // unfinished transfer from the multi handle still calls `progress`.
    Transfer transfer { {}, cancelled, false };

    Handles handles;
    handles.easy = curl_easy_init();

    if (handles.easy == nullptr)
    {
        error = initMessage;
        return {};
    }

    const std::string url = ravuzResolvedEndpoint (config).toStdString();

    if (! buildHeaderList (handles, config.provider, key)
        || ! setOptions (handles.easy, url, handles.headers, json, transfer))
    {
        error = initMessage;
        return {};
    }

    CURLcode outcome = CURLE_FAILED_INIT;
    int running = 0;
    double deadline = 0.0;
    handles.multi = curl_multi_init();

    if (handles.multi != nullptr && curl_multi_add_handle (handles.multi, handles.easy) == CURLM_OK)
    {
        handles.added = true;
        running = 1;
        deadline = juce::Time::getMillisecondCounterHiRes() + deadlineMs;

        while (running != 0 && ! cancelled.load())
        {
            if (juce::Time::getMillisecondCounterHiRes() >= deadline)
                break;
            if (curl_multi_perform (handles.multi, &running) != CURLM_OK)
                break;
            if (running == 0)
                break;
            if (curl_multi_poll (handles.multi, nullptr, 0, pollMs, nullptr) != CURLM_OK)
                break;
        }

        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read (handles.multi, &queued))
            if (message->msg == CURLMSG_DONE)
                outcome = message->data.result;

        if (running != 0 && ! cancelled.load() && juce::Time::getMillisecondCounterHiRes() >= deadline)
            outcome = CURLE_OPERATION_TIMEDOUT;
    }

    long status = 0;
    curl_easy_getinfo (handles.easy, CURLINFO_RESPONSE_CODE, &status);

    if (cancelled.load())
        error = cancelledMessage;
    else if (transfer.oversized)
        error = oversizedMessage;
    else if (outcome == CURLE_OPERATION_TIMEDOUT)
        error = deadlineMessage;
    else if (outcome != CURLE_OK)
        error = unreachableMessage;
    else if (status < 200 || status > 299)
        error = ravuzHTTPError (static_cast<int> (status));

    if (error.isNotEmpty())
        return {};

    const auto* data = transfer.bytes.data();
    const auto size = transfer.bytes.size();

    if (! ravuzReplyIsText (data, size))
    {
        error = invalidTextMessage;
        return {};
    }

    return juce::String::fromUTF8 (data, static_cast<int> (size));
}

} // namespace zel
