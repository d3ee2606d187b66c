// The session WebSocket of the fake agent: the connection itself, and what
// the agent does with the client's messages (bind, "Ping", IoT answers) and
// with the pushes a test asks for.
#include "agent_ws.h"

#include <algorithm>
#include <cstdio>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "fake_http/http_json.h"

namespace fake_agent {

namespace beast = boost::beast;
namespace websocket = beast::websocket;
using fake_http::intMember;
using fake_http::parseJson;
using fake_http::stringMember;
using fake_http::uintMember;

namespace {
constexpr size_t kMessageLimit = 64u << 20;
// The agent waits this long for the answer of an IoT command.
constexpr int kIotAnswerWaitMs = 2000;

bool agentAnswersItself(int t) { return t == 1 || t == 21 || t == 31 || t == 41; }
}  // namespace

// ---- connection ----

WsConn::WsConn(FakeAgent::Core& core, tcp::socket socket, int id) : core_(core), ws_(std::move(socket)), id_(id) {}

void WsConn::accept(Request req) {
    // Known at once, so that a push right after the client saw the upgrade
    // finds the connection.
    core_.onWsOpen(shared_from_this());
    ws_.read_message_max(kMessageLimit);
    ws_.set_option(websocket::stream_base::decorator(
        [](websocket::response_type& res) { res.set(http::field::server, "fake_agent"); }));
    ws_.async_accept(req, [self = shared_from_this()](beast::error_code ec) {
        if (ec || self->state_ == State::Closed) {
            self->finish();
            return;
        }
        self->state_ = State::Open;
        if (!self->out_.empty() && !self->writing_) self->writeNext();
        self->read();
    });
}

void WsConn::read() {
    ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code ec, size_t) {
        if (ec) {
            self->finish();
            return;
        }
        std::string data = beast::buffers_to_string(self->buffer_.data());
        self->buffer_.consume(self->buffer_.size());
        self->core_.onWsMessage(self, std::move(data), self->ws_.got_binary());
        self->read();
    });
}

void WsConn::send(std::string data, bool binary) {
    if (state_ == State::Closed) return;
    out_.push_back({std::move(data), binary});
    if (state_ == State::Open && !writing_) writeNext();
}

void WsConn::writeNext() {
    writing_ = true;
    ws_.binary(out_.front().binary);
    ws_.async_write(asio::buffer(out_.front().data), [self = shared_from_this()](beast::error_code ec, size_t) {
        self->out_.pop_front();
        if (ec || self->out_.empty()) {
            self->writing_ = false;
            return;
        }
        self->writeNext();
    });
}

void WsConn::close() {
    if (state_ == State::Accepting) drop();
    if (state_ != State::Open) return;
    state_ = State::Closed;
    ws_.async_close(websocket::close_code::normal, [self = shared_from_this()](beast::error_code) {});
}

void WsConn::drop() {
    state_ = State::Closed;
    beast::error_code ec;
    beast::get_lowest_layer(ws_).socket().shutdown(tcp::socket::shutdown_both, ec);
    beast::get_lowest_layer(ws_).socket().close(ec);
}

void WsConn::finish() {
    if (finished_) return;
    finished_ = true;
    state_ = State::Closed;
    core_.onWsClosed(this);
}

// ---- what the agent does with them ----

void FakeAgent::Core::upgrade(int connection, tcp::socket socket, Request req) {
    auto ws = std::make_shared<WsConn>(*this, std::move(socket), connection);
    ws->accept(std::move(req));
}

void FakeAgent::Core::onWsOpen(const std::shared_ptr<WsConn>& ws) {
    wsConns.erase(std::remove_if(wsConns.begin(), wsConns.end(), [](const auto& w) { return w.expired(); }),
                  wsConns.end());
    wsConns.push_back(ws);
    std::lock_guard<std::mutex> lock(mutex);
    notifyLocked();
}

void FakeAgent::Core::onWsClosed(WsConn* ws) {
    // The agent detaches a closed socket and removes its session.
    std::lock_guard<std::mutex> lock(mutex);
    if (!ws->session().empty()) {
        auto it = sessions.find(ws->session());
        if (it != sessions.end() && it->second.ws.lock().get() == ws) sessions.erase(it);
    }
    notifyLocked();
}

void FakeAgent::Core::onWsMessage(const std::shared_ptr<WsConn>& ws, std::string data, bool binary) {
    WsMessageRecord rec;
    rec.connection = ws->id();
    rec.binary = binary;
    rec.json = parseJson(data);
    rec.data = std::move(data);
    rec.boundSession = ws->session();
    rec.at = Clock::now();
    JsonDoc json = rec.json;

    std::lock_guard<std::mutex> lock(mutex);
    if (cfg.keepRecords) wsRecords.push_back(rec);
    notifyLocked();
    if (!json || !json->IsObject()) return;

    const std::string method = stringMember(*json, "method");
    const std::string sessionId = stringMember(*json, "session_id");
    if (method.empty()) {
        // Bind: an unknown id leaves the connection open and unbound.
        auto it = sessions.find(sessionId);
        if (it == sessions.end()) {
            std::fprintf(stderr, "fake_agent: bind to unknown session ignored\n");
            return;
        }
        it->second.ws = ws;
        ws->bind(sessionId);
        return;
    }
    if (method == "Ping") {
        if (cfg.keepRecords) pingRecords.push_back({ws->id(), sessionId, Clock::now()});
        notifyLocked();
        ws->send(R"({"method":"Ping","result":0})", true);
        return;
    }
    if (method == "ConnQeiotCmdCB") {
        const auto callid = uintMember(*json, "callid");
        auto body = json->FindMember("body");
        const std::string did = body != json->MemberEnd() ? stringMember(body->value, "did") : std::string();
        for (auto it = pendingIot.begin(); it != pendingIot.end(); ++it) {
            if (!callid || *callid != it->callid || sessionId != it->sessionId || did != it->did) continue;
            IotCommandRecord& r = iotRecords[it->record];
            r.finished = true;
            r.answered = true;
            r.answer = rec.data;
            r.answerJson = json;
            r.answeredAt = Clock::now();
            it->timer->cancel();
            pendingIot.erase(it);
            notifyLocked();
            break;
        }
    }
}

std::vector<std::shared_ptr<WsConn>> FakeAgent::Core::targets(const std::string& sessionId) {
    std::vector<std::shared_ptr<WsConn>> out;
    if (sessionId.empty()) {
        for (const auto& w : wsConns)
            if (auto ws = w.lock(); ws && ws->isOpen()) out.push_back(ws);
        return out;
    }
    std::lock_guard<std::mutex> lock(mutex);
    auto it = sessions.find(sessionId);
    if (it != sessions.end())
        if (auto ws = it->second.ws.lock(); ws && ws->isOpen()) out.push_back(ws);
    return out;
}

int FakeAgent::Core::push(const std::string& sessionId, const std::string& data, bool binary) {
    auto to = targets(sessionId);
    for (auto& ws : to) ws->send(data, binary);
    return static_cast<int>(to.size());
}

int FakeAgent::Core::pushIot(const std::string& sessionId, uint64_t callid, const std::string& bodyJson) {
    auto body = parseJson(bodyJson);
    rapidjson::StringBuffer buf;
    rapidjson::Writer<rapidjson::StringBuffer> w(buf);
    w.StartObject();
    w.Key("session_id");
    w.String(sessionId);
    w.Key("method");
    w.String("ConnQeiotCmdCB");
    w.Key("callid");
    w.Uint64(callid);
    w.Key("body");
    w.RawValue(bodyJson.data(), bodyJson.size(), rapidjson::kObjectType);
    w.EndObject();
    const std::string message(buf.GetString(), buf.GetSize());

    const int sent = push(sessionId, message, true);
    IotCommandRecord rec;
    rec.callid = callid;
    rec.sessionId = sessionId;
    rec.did = body ? stringMember(*body, "did") : std::string();
    rec.t = body ? static_cast<int>(intMember(*body, "t").value_or(0)) : 0;
    rec.waited = sent > 0 && !agentAnswersItself(rec.t);
    rec.finished = !rec.waited;
    rec.message = message;
    rec.sentAt = Clock::now();

    std::lock_guard<std::mutex> lock(mutex);
    iotRecords.push_back(rec);
    if (rec.waited) {
        PendingIot p;
        p.record = iotRecords.size() - 1;
        p.callid = callid;
        p.sessionId = sessionId;
        p.did = rec.did;
        p.timer = std::make_shared<asio::steady_timer>(io(), std::chrono::milliseconds(kIotAnswerWaitMs));
        const size_t index = p.record;
        p.timer->async_wait([this, index](beast::error_code ec) {
            if (ec) return;  // answered
            std::lock_guard<std::mutex> inner(mutex);
            pendingIot.erase(std::remove_if(pendingIot.begin(), pendingIot.end(),
                                            [&](const PendingIot& q) { return q.record == index; }),
                             pendingIot.end());
            iotRecords[index].finished = true;
            notifyLocked();
        });
        pendingIot.push_back(std::move(p));
    }
    notifyLocked();
    return sent;
}

int FakeAgent::Core::drop(const std::string& sessionId) {
    auto to = targets(sessionId);
    for (auto& ws : to) ws->drop();
    return static_cast<int>(to.size());
}

}  // namespace fake_agent
