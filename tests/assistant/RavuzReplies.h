#pragma once

// Canned provider replies for the reply-parsing tests, one per dialect shape.
// Plans inside envelopes are JSON text inside a JSON string, as the services
// send them.

namespace ravuzreplies
{

// Responses API, no web search, "error": null as real replies carry it.
inline constexpr const char* responsesPlain = R"json({
  "id": "resp_1", "object": "response", "status": "completed", "error": null,
  "incomplete_details": null,
  "output": [
    { "type": "reasoning", "id": "rs_1", "summary": [] },
    { "type": "message", "id": "msg_1", "status": "completed", "role": "assistant",
      "content": [ { "type": "output_text", "annotations": [],
        "text": "{\"summary\":\"Warmer, steadier vocal.\",\"question\":\"\",\"changes\":[{\"id\":\"comp.enabled\",\"value\":1,\"reason\":\"Level the vocal.\"},{\"id\":\"mix\",\"value\":87.5},{\"id\":\"comp.ratio\",\"value\":3,\"reason\":\"Firmer.\"}]}" } ] }
  ],
  "usage": { "input_tokens": 10, "output_tokens": 20 }
})json";

// Responses API with a completed web search and citations; the plan text is
// split over two output_text parts; one citation is plain http, one repeats
// an address, one has no title, one hides a shell metacharacter.
inline constexpr const char* responsesResearched = R"json({
  "status": "completed", "error": null,
  "output": [
    { "type": "web_search_call", "id": "ws_1", "status": "completed", "action": { "type": "search", "query": "vocal chain" } },
    { "type": "message", "role": "assistant", "content": [
      { "type": "output_text", "text": "{\"summary\":\"Researched plan.\",\"changes\":[",
        "annotations": [
          { "type": "url_citation", "url": "https://mix.example/vocals", "title": "Mixing vocals", "start_index": 0, "end_index": 5 },
          { "type": "url_citation", "url": "http://plain.example/old", "title": "Plain" },
          { "type": "url_citation", "url": "https://mix.example/vocals", "title": "Same address again" },
          { "type": "url_citation", "url": "https://notitle.example/a", "title": "" },
          { "type": "url_citation", "url": "https://evil.example/$(reboot)", "title": "Hostile" },
          { "type": "file_citation", "url": "https://file.example/a", "title": "Not a url citation" } ] },
      { "type": "refusal", "text": "ignored",
        "annotations": [ { "type": "url_citation", "url": "https://other.example/b", "title": "On another part" } ] },
      { "type": "output_text", "text": "{\"id\":\"deess.enabled\",\"value\":1,\"reason\":\"Tame esses.\"}]}", "annotations": [] } ] }
  ]
})json";

// Gemini generateContent: a thought part followed by the plan text.
inline constexpr const char* geminiCandidate = R"json({
  "candidates": [ {
    "content": { "role": "model", "parts": [
      { "text": "{\"summary\":\"thinking, not a plan\"", "thought": true },
      { "text": "{\"summary\":\"Airy top end.\",\"changes\":[{\"id\":\"eq.b7.gain\",\"value\":3,\"reason\":\"More air.\"},{\"id\":\"eq.b7.type\",\"value\":2}]}" } ] },
    "finishReason": "STOP", "index": 0 } ],
  "usageMetadata": { "promptTokenCount": 1 }
})json";

// Chat completions.
inline constexpr const char* chatCompletion = R"json({
  "id": "chatcmpl-1", "object": "chat.completion", "model": "openai/gpt-oss-120b",
  "choices": [ { "index": 0, "finish_reason": "stop",
    "message": { "role": "assistant",
      "content": "{\"summary\":\"Tighter gate.\",\"question\":\"Is the room noisy?\",\"changes\":[{\"id\":\"gate.enabled\",\"value\":1,\"reason\":\"Quiet the gaps.\"},{\"id\":\"gate.threshold\",\"value\":-42.5}]}" } } ]
})json";

} // namespace ravuzreplies
