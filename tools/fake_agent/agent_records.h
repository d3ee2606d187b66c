#pragma once
// What the fake agent can be told to answer, and what it records of every
// request, upgrade and WebSocket message.
#include <chrono>
#include <climits>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <rapidjson/document.h>

namespace fake_agent {

using Clock = std::chrono::steady_clock;
// A parsed JSON text; null when the text was not JSON.
using JsonDoc = std::shared_ptr<const rapidjson::Document>;
// Header names in lower case; a repeated header keeps its first value.
using Headers = std::map<std::string, std::string>;

// How a route answers.
enum class ReplyMode {
    Envelope,        // pre-checks, then the route's logic or the scripted result
    NonJson,         // HTTP 200 with `raw` as the body
    NoResult,        // an envelope without "result"
    ResultAsString,  // "result" as a JSON string
    HttpStatus,      // `httpStatus` with an envelope of `result`
    Silent,          // reads the request and never answers
};

struct RouteScript {
    ReplyMode mode = ReplyMode::Envelope;
    // Envelope: a result given here replaces the route's logic (createsession
    // still makes its session on 0). Also the envelope of HttpStatus.
    std::optional<int> result;
    // JSON text of "body" on success; empty: the route's own body.
    std::optional<std::string> body;
    std::string errorMsg;
    int delayMs = 0;
    int httpStatus = 500;
    std::string raw = "not json";
};

// One HTTP request as it arrived, with what was answered.
struct HttpRecord {
    int connection = 0;
    std::string method;
    std::string target;
    std::string route;  // the command after /v3/useragent/, else empty
    Headers headers;
    std::string body;   // the raw body bytes
    JsonDoc json;       // the body parsed, null when it is not JSON
    std::string reply;  // the body answered
    int status = 0;     // HTTP status answered; 0 while silent
    int result = INT_MIN;  // "result" answered; INT_MIN when none
    bool routeRan = false; // the route's own logic ran
    Clock::time_point at;
};

// One WebSocket upgrade request and whether it was accepted.
struct UpgradeRecord {
    int connection = 0;
    std::string target;
    Headers headers;
    bool accepted = false;
    int status = 0;  // HTTP status of a refusal, 101 when accepted
    Clock::time_point at;
};

// One message received on a WebSocket.
struct WsMessageRecord {
    int connection = 0;
    bool binary = false;
    std::string data;
    JsonDoc json;
    std::string boundSession;  // the session the connection was bound to then
    Clock::time_point at;
};

// One "Ping" received.
struct PingRecord {
    int connection = 0;
    std::string sessionId;
    Clock::time_point at;
};

// One "ConnQeiotCmdCB" pushed to the client and its answer, if any.
struct IotCommandRecord {
    uint64_t callid = 0;
    std::string sessionId;
    std::string did;
    int t = 0;
    bool waited = false;   // false for the kinds the agent answers itself (1, 21, 31, 41)
    bool finished = false; // answered or given up
    bool answered = false;
    std::string message;   // the message as pushed
    std::string answer;    // the answer as received
    JsonDoc answerJson;
    Clock::time_point sentAt;
    Clock::time_point answeredAt;
};

// The A/V record of an "AudioVideoCallback" (payload as raw bytes; the
// fake writes it in Base64).
struct AvRecord {
    std::string did;
    int iframe = 0;
    int format = 1;   // below 21 video, 21 and above audio
    int channel = 0;
    int seq = 0;
    int64_t timestamp = 0;
    int source = 0;   // 0 or 1 live, 2 playback
    std::string fileId;
    std::string payload;
    std::string userId;
};

}  // namespace fake_agent
