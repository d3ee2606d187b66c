#pragma once
// A scriptable local agent on 127.0.0.1 as the client sees it: every route
// of its HTTP API under /v3/useragent/ with the agent's compact reply
// envelope {"body", "errorMsg", "reqid", "result"} (a failure's body "")
// and its pre-checks (32 bad JSON, 104 empty ids, 120 unknown session), and
// the session WebSocket /ws/pellora (bind, "Ping", pushes of A/V frames,
// IoT commands and close notices).
//
// With a token, every call and upgrade without the equal "X-Pellwin-Token"
// header gets HTTP 401 and result 201 before any route logic. An "Origin"
// other than "http://origin" and a POST that is not "application/json" are
// refused as well. Every request, upgrade and message is recorded.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "agent_records.h"
#include "fake_http/http_json.h"

namespace fake_agent {

class FakeAgent {
public:
    struct Config {
        std::string address = "127.0.0.1";
        int port = 0;       // 0: a free port, see port()
        std::string token;  // empty: no token check (a warning at start)
        bool keepRecords = true;  // off for long runs (benchmarks)
        // Token from PELLWIN_API_TOKEN, as the agent takes it.
        static Config fromEnvironment();
    };

    FakeAgent();
    explicit FakeAgent(Config cfg);
    ~FakeAgent();
    FakeAgent(const FakeAgent&) = delete;
    FakeAgent& operator=(const FakeAgent&) = delete;

    bool start();
    void stop();
    int port() const;

    // ---- script: a one-shot script is used before the standing one ----
    void script(const std::string& route, RouteScript s);
    void scriptOnce(const std::string& route, RouteScript s);
    void clearScripts();

    // ---- sessions ----
    // Makes a session directly (as createsession would); returns its id.
    std::string openSession(const std::string& user);
    std::vector<std::string> sessions();
    bool hasSession(const std::string& id);

    // ---- pushes to the WebSocket bound to `sessionId` ("" = every open
    // WebSocket); each returns the number of connections it went to ----
    int pushBinary(const std::string& sessionId, const std::string& bytes);
    int pushText(const std::string& sessionId, const std::string& text);
    int pushAudioVideo(const std::string& sessionId, const AvRecord& av);
    int pushCloseConn(const std::string& sessionId, const std::string& did);
    // {"session_id", "method": "ConnQeiotCmdCB", "callid", "body"}; unless
    // "t" is 1, 21, 31 or 41 the answer is awaited for 2 s (iotCommands()).
    int pushIotCommand(const std::string& sessionId, uint64_t callid, const std::string& bodyJson);
    // One IoT command of kind 1 for `did` whose only entry's "pbs" is
    // {"Cmd": cmd, "Param": param}; stream descriptions (16777268 live,
    // 16777269 playback) and the playback end (16777272) travel so.
    int pushDeviceCommand(const std::string& sessionId, const std::string& did, int cmd, const std::string& param);
    // Pushes the records whose stream runs at the fake: live video while
    // the channel's video plays, live audio while its audio plays,
    // playback while the channel's playback runs. Returns how many went.
    int pushForOpenChannels(const std::string& sessionId, const std::vector<AvRecord>& records);
    // Closes the TCP connection without a close frame.
    int dropWebSocket(const std::string& sessionId);
    // Open WebSocket connections (bound or not).
    int webSocketCount();

    // ---- cameras ----
    CameraState camera(const std::string& did);
    void setHistoryDays(const std::string& did, const std::vector<int>& days);
    void setRecordings(const std::string& did, const std::vector<RecordingSpan>& recordings);
    // Presets as the camera holds them before any command.
    void setPresets(const std::string& did, const std::map<std::string, int>& presets);

    // ---- records ----
    std::vector<HttpRecord> requests();
    std::vector<HttpRecord> requests(const std::string& route);
    std::vector<UpgradeRecord> upgrades();
    std::vector<WsMessageRecord> wsMessages();
    std::vector<PingRecord> pings();
    std::vector<IotCommandRecord> iotCommands();
    void clearRecords();
    // Waits until `pred` holds, re-checking whenever a record is added.
    bool waitFor(const std::function<bool()>& pred, int timeoutMs);

    struct Core;  // the server's state (internal)

private:
    std::unique_ptr<Core> core_;
};

// The route names of the API (without the /v3/useragent/ prefix).
const std::vector<std::string>& routeNames();

using fake_http::allMembersAreStrings;
using fake_http::jsonString;
using fake_http::memberNames;

}  // namespace fake_agent
