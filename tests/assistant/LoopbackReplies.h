#pragma once

// Replies a test's loopback service gives: a plan in a chat-completions
// envelope, a bare status, or silence.

#include "LoopbackTLSServer.h"

#include <juce_core/juce_core.h>

#include <string>

namespace zeltest
{

// The text as a JSON string literal (quotes and escapes included).
inline std::string quoted (const std::string& text)
{
    return juce::JSON::toString (juce::var (juce::String::fromUTF8 (text.c_str())), true).toStdString();
}

inline std::string chatReply (const std::string& plan)
{
    return R"({"choices":[{"index":0,"finish_reason":"stop","message":{"role":"assistant","content":)" + quoted (plan) + "}}]}";
}

inline const std::string mixPlan = R"({"summary":"Drier mix.","question":"","changes":[{"id":"mix","value":80,"reason":"Less wet."}]})";

inline CannedReply replyWith (std::string body, int status = 200)
{
    CannedReply reply;
    reply.status = status;
    reply.body = std::move (body);
    return reply;
}

// Reads the request and never answers.
inline CannedReply stalled()
{
    CannedReply reply;
    reply.mode = CannedReply::Mode::silent;
    return reply;
}

} // namespace zeltest
