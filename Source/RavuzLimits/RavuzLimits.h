#pragma once

#include <cstddef>

// Every limit of the assistant in one place: what a request may carry, what a
// reply and a plan may hold and how long one exchange may take. Lengths are in
// characters, sizes in bytes of UTF-8. Below both the request code and the
// HTTPS exchange, which share several of them.

namespace zel::ravuzlimits
{

// --- Requests ---------------------------------------------------------------------
constexpr int maxDescriptionCharacters = 4000;         // the user's description, untrimmed
constexpr int maxConversationCharacters = 8000;        // earlier conversation; a longer one is refused
constexpr int maxCompactConversationCharacters = 3000; // the end of it the non-OpenAI dialects receive
constexpr int maxModelCharacters = 100;                // model id, untrimmed
constexpr int maxEndpointCharacters = 2048;
constexpr int maxKeyCharacters = 500;                  // API key, untrimmed
constexpr int maxCurrentValueDepth = 16;               // nesting of one current value copied into a body
constexpr std::size_t maxRequestBytes = 100000;        // a finished request body
constexpr int responsesOutputTokens = 5000;            // asked of the Responses API
constexpr int compactOutputTokens = 2500;              // asked of Gemini and chat completions
constexpr int maxToolCalls = 2;                        // web searches per researched request

// The conversation the page keeps and sends: the end of its turns, always short
// enough that a request never fails for its conversation alone.
constexpr int maxContextCharacters = 6000;
static_assert (maxContextCharacters <= maxConversationCharacters);

// --- The exchange -------------------------------------------------------------------
constexpr int deadlineSeconds = 30;       // the whole exchange, name lookup to last byte; the page
                                          // cancels at the same mark and says so in these seconds
constexpr long deadlineMs = deadlineSeconds * 1000L;
constexpr long connectTimeoutMs = 10000;
constexpr int pollMs = 20;                // a cancel takes effect within one poll
constexpr std::size_t maxReplyBytes = 1048576; // 1 MiB: the transfer stops there and the parser refuses more

// --- Plans --------------------------------------------------------------------------
constexpr int maxChanges = 147;           // one per parameter the assistant may change (ravuzMayChange)
constexpr int maxSummaryCharacters = 4000;
constexpr int maxQuestionCharacters = 1500;
constexpr int maxReasonCharacters = 500;
constexpr int maxSources = 12;
constexpr int maxSourceURLCharacters = 2048;
constexpr int maxSourceTitleCharacters = 300;

// The one message for a reply over maxReplyBytes, whether the transfer or the
// parser finds it.
constexpr const char* replyTooLargeMessage = "Ravuz response exceeded 1 MB.";

} // namespace zel::ravuzlimits
