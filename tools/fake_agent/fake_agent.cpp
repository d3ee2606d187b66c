// The fake agent's life (listener, I/O thread, stop) and its test-facing
// calls.
#include "fake_agent.h"

#include <cstdio>
#include <cstdlib>

#include "agent_core.h"
#include "agent_media.h"
#include "agent_ws.h"
#include "fake_http/http_json.h"
#include "fake_http/http_wait.h"

namespace fake_agent {

FakeAgent::Config FakeAgent::Config::fromEnvironment() {
    Config c;
    if (const char* token = std::getenv("PELLWIN_API_TOKEN")) c.token = token;
    return c;
}

FakeAgent::FakeAgent() : FakeAgent(Config{}) {}

FakeAgent::FakeAgent(Config cfg) : core_(std::make_unique<Core>(std::move(cfg))) {}

FakeAgent::~FakeAgent() { stop(); }

bool FakeAgent::start() {
    auto& c = *core_;
    if (c.server.running()) return true;
    fake_http::Server::Options o;
    o.address = c.cfg.address;
    o.port = c.cfg.port;
    o.answerArrived = [&c](int connection, const Request& req, const fake_http::Arrival& arrival) {
        return c.answerHttp(connection, req, arrival);
    };
    o.upgradeCheck = [&c](int connection, const Request& req) { return c.checkUpgrade(connection, req); };
    o.upgrade = [&c](int connection, tcp::socket socket, Request req) {
        c.upgrade(connection, std::move(socket), std::move(req));
    };
    if (!c.server.start(std::move(o))) return false;
    if (c.cfg.token.empty())
        std::fprintf(stderr, "fake_agent: no API token configured; serving without a token check\n");
    return true;
}

void FakeAgent::stop() {
    auto& c = *core_;
    c.server.stop([&c] {
        for (auto& w : c.wsConns)
            if (auto ws = w.lock()) ws->drop();
        for (auto& p : c.pendingIot) p.timer->cancel();
    });
    c.wsConns.clear();
    c.pendingIot.clear();
}

int FakeAgent::port() const { return core_->server.port(); }

void FakeAgent::script(const std::string& route, RouteScript s) {
    std::lock_guard<std::mutex> lock(core_->mutex);
    core_->scripts.script(route, std::move(s));
}

void FakeAgent::scriptOnce(const std::string& route, RouteScript s) {
    std::lock_guard<std::mutex> lock(core_->mutex);
    core_->scripts.scriptOnce(route, std::move(s));
}

void FakeAgent::clearScripts() {
    std::lock_guard<std::mutex> lock(core_->mutex);
    core_->scripts.clear();
}

std::string FakeAgent::openSession(const std::string& user) {
    static std::atomic<int> counter{0};
    const std::string id = "direct-session-" + std::to_string(++counter);
    std::lock_guard<std::mutex> lock(core_->mutex);
    core_->sessions[id].user = user;
    return id;
}

std::vector<std::string> FakeAgent::sessions() {
    std::lock_guard<std::mutex> lock(core_->mutex);
    std::vector<std::string> out;
    for (const auto& [id, s] : core_->sessions) out.push_back(id);
    return out;
}

bool FakeAgent::hasSession(const std::string& id) {
    std::lock_guard<std::mutex> lock(core_->mutex);
    return core_->sessions.count(id) > 0;
}

int FakeAgent::pushBinary(const std::string& sessionId, const std::string& bytes) {
    return core_->onIo([&] { return core_->push(sessionId, bytes, true); });
}

int FakeAgent::pushText(const std::string& sessionId, const std::string& text) {
    return core_->onIo([&] { return core_->push(sessionId, text, false); });
}

int FakeAgent::pushAudioVideo(const std::string& sessionId, const AvRecord& av) {
    return pushBinary(sessionId, audioVideoMessage(sessionId, av));
}

int FakeAgent::pushCloseConn(const std::string& sessionId, const std::string& did) {
    rapidjson::Document msg(rapidjson::kObjectType);
    auto& a = msg.GetAllocator();
    msg.AddMember("method", "CloseconnCallback", a);
    msg.AddMember("did", rapidjson::Value(did.c_str(), static_cast<rapidjson::SizeType>(did.size()), a), a);
    return pushBinary(sessionId, fake_http::writeCompact(msg));
}

int FakeAgent::pushIotCommand(const std::string& sessionId, uint64_t callid, const std::string& bodyJson) {
    return core_->onIo([&] { return core_->pushIot(sessionId, callid, bodyJson); });
}

int FakeAgent::dropWebSocket(const std::string& sessionId) {
    return core_->onIo([&] { return core_->drop(sessionId); });
}

int FakeAgent::webSocketCount() {
    return core_->onIo([&] { return static_cast<int>(core_->targets("").size()); });
}

std::vector<HttpRecord> FakeAgent::requests() {
    std::lock_guard<std::mutex> lock(core_->mutex);
    return core_->httpRecords;
}

std::vector<HttpRecord> FakeAgent::requests(const std::string& route) {
    std::lock_guard<std::mutex> lock(core_->mutex);
    return fake_http::recordsOf(core_->httpRecords, route);
}

std::vector<UpgradeRecord> FakeAgent::upgrades() {
    std::lock_guard<std::mutex> lock(core_->mutex);
    return core_->upgradeRecords;
}

std::vector<WsMessageRecord> FakeAgent::wsMessages() {
    std::lock_guard<std::mutex> lock(core_->mutex);
    return core_->wsRecords;
}

std::vector<PingRecord> FakeAgent::pings() {
    std::lock_guard<std::mutex> lock(core_->mutex);
    return core_->pingRecords;
}

std::vector<IotCommandRecord> FakeAgent::iotCommands() {
    std::lock_guard<std::mutex> lock(core_->mutex);
    return core_->iotRecords;
}

void FakeAgent::clearRecords() {
    std::lock_guard<std::mutex> lock(core_->mutex);
    core_->httpRecords.clear();
    core_->upgradeRecords.clear();
    core_->wsRecords.clear();
    core_->pingRecords.clear();
    // IoT records are indexed by pending waits; only finished ones may go.
    if (core_->pendingIot.empty()) core_->iotRecords.clear();
}

bool FakeAgent::waitFor(const std::function<bool()>& pred, int timeoutMs) {
    return fake_http::waitForChange(core_->mutex, core_->changed, core_->generation, pred, timeoutMs);
}

}  // namespace fake_agent
