#pragma once
// The fake agent's state, shared by its HTTP and WebSocket connections.
// One I/O thread runs every socket; the test-facing calls reach it by
// posting. Scripts, sessions and records sit under one mutex.
#include <condition_variable>
#include <deque>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "fake_agent.h"
#include "fake_http/http_server.h"

namespace fake_agent {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using fake_http::Answer;
using fake_http::Request;
using tcp = asio::ip::tcp;

class WsConn;

inline constexpr const char* kTokenHeader = "x-pellwin-token";
inline constexpr const char* kAllowedOrigin = "http://origin";
inline constexpr const char* kApiPrefix = "/v3/useragent/";
inline constexpr const char* kWebSocketPath = "/ws/pellora";

struct SessionState {
    std::string user;
    std::set<std::string> openDevices;
    std::weak_ptr<WsConn> ws;
};

struct FakeAgent::Core {
    explicit Core(Config c) : cfg(std::move(c)) {}

    Config cfg;
    fake_http::Server server;
    asio::io_context& io() { return server.io(); }

    // ---- under mutex ----
    std::mutex mutex;
    std::condition_variable changed;
    uint64_t generation = 0;
    fake_http::ScriptBook scripts;
    std::map<std::string, SessionState> sessions;
    std::map<std::string, CameraState> cameras;
    std::vector<HttpRecord> httpRecords;
    std::vector<UpgradeRecord> upgradeRecords;
    std::vector<WsMessageRecord> wsRecords;
    std::vector<PingRecord> pingRecords;
    std::vector<IotCommandRecord> iotRecords;

    // ---- I/O thread only ----
    std::vector<std::weak_ptr<WsConn>> wsConns;
    struct PendingIot {
        size_t record = 0;
        uint64_t callid = 0;
        std::string sessionId;
        std::string did;
        std::shared_ptr<asio::steady_timer> timer;
    };
    std::vector<PendingIot> pendingIot;

    // Wakes waitFor; call with the mutex held.
    void notifyLocked() {
        ++generation;
        changed.notify_all();
    }

    // agent_camera.cpp: the camera commands' own logic; the body of a
    // successful reply, or nullopt for a route that is not one of them.
    // Mutex held.
    std::optional<std::string> cameraCommand(const std::string& route, const rapidjson::Value& in,
                                             const std::string& did, int& result, std::string& errorMsg);

    // agent_routes.cpp: the whole decision for one request, recorded.
    Answer answerHttp(int connection, const Request& req, const fake_http::Arrival& arrival);
    // A refusal of a WebSocket upgrade, or nullopt to accept it (recorded).
    std::optional<Answer> checkUpgrade(int connection, const Request& req);

    // agent_ws.cpp
    void upgrade(int connection, tcp::socket socket, Request req);
    void onWsOpen(const std::shared_ptr<WsConn>& ws);
    void onWsMessage(const std::shared_ptr<WsConn>& ws, std::string data, bool binary);
    void onWsClosed(WsConn* ws);
    std::vector<std::shared_ptr<WsConn>> targets(const std::string& sessionId);
    int push(const std::string& sessionId, const std::string& data, bool binary);
    int pushIot(const std::string& sessionId, uint64_t callid, const std::string& bodyJson);
    int drop(const std::string& sessionId);

    // Runs fn on the I/O thread and waits for its result.
    template <class Fn>
    auto onIo(Fn fn) -> decltype(fn());
};

template <class Fn>
auto FakeAgent::Core::onIo(Fn fn) -> decltype(fn()) {
    using R = decltype(fn());
    std::promise<R> done;
    auto result = done.get_future();
    asio::post(io(), [&] {
        if constexpr (std::is_void_v<R>) {
            fn();
            done.set_value();
        } else {
            done.set_value(fn());
        }
    });
    return result.get();
}

}  // namespace fake_agent
