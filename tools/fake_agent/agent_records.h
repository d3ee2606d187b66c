#pragma once
// What the fake agent records of every upgrade and WebSocket message, and
// the A/V records it pushes.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fake_http/http_records.h"

namespace fake_agent {

// The scripts and request records shared with the other fake services.
using fake_http::Clock;
using fake_http::Headers;
using fake_http::HttpRecord;
using fake_http::JsonDoc;
using fake_http::ReplyMode;
using fake_http::RouteScript;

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

// One recording of a camera's storage as the day list gives it out: the
// start as the 17 digits "yyyyMMddhhmmsszzz" (local time) and its length.
struct RecordingSpan {
    std::string startDigits;
    int64_t lengthSeconds = 0;
};

// What the fake keeps per camera (by device id) of what the client drove:
// the channels whose video, audio or talk runs, the presets, the playback
// state, and what its recordings are.
struct CameraState {
    std::set<int> video;
    std::set<int> audio;
    std::set<int> talk;
    std::map<std::string, int> presets;  // name -> id
    int nextPresetId = 1;
    int lastCalledPreset = -1;
    std::set<int> playing;               // channels whose playback runs
    int64_t lastPlayStart = 0;           // "start_time" of the last play
    std::vector<int> days;               // "days" of the month query
    std::vector<RecordingSpan> recordings;
    int lastQos = 0;
};

}  // namespace fake_agent
