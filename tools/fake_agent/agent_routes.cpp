// The HTTP side of the fake agent: token, Origin and content checks, the
// route table with each route's pre-check, the scripted answers and the
// little route logic the client relies on (sessions, device connections).
#include <openssl/rand.h>

#include <chrono>

#include "agent_core.h"
#include "agent_ws.h"
#include "fake_http/http_json.h"

namespace fake_agent {

namespace {

// Which pre-check a route runs before its logic.
enum class PreCheck {
    CreateSession,   // country_code, user, pass, then glbs, iotgw not empty
    Session,         // session_id not empty and known
    SessionDevice,   // session_id and did not empty, session known
    Connection,      // as SessionDevice, and the user holds a connection to did
    AvData,          // session_id, known session, "av" present, connection to av.did
};

struct Route {
    const char* name;
    PreCheck check;
    const char* body;  // the route's own body on success
};

const Route kRoutes[] = {
    {"createsession", PreCheck::CreateSession, ""},
    {"destroyedsession", PreCheck::Session, "{}"},
    {"opendevice", PreCheck::SessionDevice, R"({"localip":"127.0.0.1"})"},
    {"closedevice", PreCheck::SessionDevice, "{}"},
    {"connvideoplay", PreCheck::Connection, R"({"code":0,"qos":0,"fps":25,"format":0,"render":0})"},
    {"connvideopause", PreCheck::Connection, "{}"},
    {"connvideoqosset", PreCheck::Connection, "{}"},
    {"connaudioplay", PreCheck::Connection, R"({"code":0,"codec":0,"rate":8000,"bit":16,"track":1})"},
    {"connaudiopause", PreCheck::Connection, "{}"},
    {"conntalkbackplay", PreCheck::Connection, "{}"},
    {"conntalkbackpause", PreCheck::Connection, "{}"},
    {"connptzctrl", PreCheck::Connection, "{}"},
    {"connpspadd", PreCheck::Connection, "{}"},
    {"connpspcall", PreCheck::Connection, "{}"},
    {"connpspdel", PreCheck::Connection, "{}"},
    {"connpsplist", PreCheck::Connection, R"({"psps":[]})"},
    {"connexeciotcmd", PreCheck::Connection, R"({"iot_cmds":{}})"},
    {"connhistorydays", PreCheck::Connection, R"({"days":[]})"},
    {"connhistorydaylist", PreCheck::Connection, R"({"total":0,"history_range":[]})"},
    {"connhistoryplay", PreCheck::Connection, "{}"},
    {"connhistorypause", PreCheck::Connection, "{}"},
    {"writeavdata", PreCheck::AvData, "{}"},
};

const Route* findRoute(const std::string& name) {
    for (const Route& r : kRoutes)
        if (name == r.name) return &r;
    return nullptr;
}

std::string randomId() {
    unsigned char raw[16];
    if (RAND_bytes(raw, sizeof raw) != 1) {
        static uint64_t counter = 0;
        return "session" + std::to_string(++counter);
    }
    static const char* hex = "0123456789abcdef";
    std::string id;
    for (unsigned char b : raw) {
        id += hex[b >> 4];
        id += hex[b & 15];
    }
    return id;
}

using fake_http::headersOf;
using fake_http::intMember;
using fake_http::lower;
using fake_http::parseJson;
using fake_http::ResultForm;
using fake_http::stringMember;

bool tokenMatches(const std::string& expected, const Headers& headers) {
    return fake_http::headerEquals(headers, kTokenHeader, expected);
}

std::string envelope(int result, const std::string& errorMsg, const std::string& body) {
    return fake_http::envelope(result, errorMsg, body, ResultForm::Number, fake_http::EnvelopeForm::BodyFirst);
}

Answer envelopeAnswer(int status, int result, const std::string& errorMsg, const std::string& body = {}) {
    Answer a;
    a.status = status;
    a.body = envelope(result, errorMsg, body);
    return a;
}

int64_t unixSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

const std::vector<std::string>& routeNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (const Route& r : kRoutes) out.emplace_back(r.name);
        return out;
    }();
    return names;
}

std::optional<Answer> FakeAgent::Core::checkUpgrade(int connection, const Request& req) {
    UpgradeRecord rec;
    rec.connection = connection;
    rec.target = std::string(req.target());
    rec.headers = headersOf(req);
    rec.at = Clock::now();
    std::optional<Answer> refusal;
    auto origin = rec.headers.find("origin");
    if (!cfg.token.empty() && !tokenMatches(cfg.token, rec.headers))
        refusal = envelopeAnswer(401, 201, "token check failed");
    else if (origin != rec.headers.end() && origin->second != kAllowedOrigin)
        refusal = envelopeAnswer(403, 102, "origin not allowed");
    else if (rec.target != kWebSocketPath)
        refusal = envelopeAnswer(404, 102, "no such endpoint");
    rec.accepted = !refusal;
    rec.status = refusal ? refusal->status : 101;
    std::lock_guard<std::mutex> lock(mutex);
    upgradeRecords.push_back(std::move(rec));
    notifyLocked();
    return refusal;
}

Answer FakeAgent::Core::answerHttp(int connection, const Request& req, const fake_http::Arrival& arrival) {
    HttpRecord rec;
    rec.connection = connection;
    rec.firstArrivalBytes = arrival.firstBytes;
    rec.requestBytes = arrival.requestBytes;
    rec.method = std::string(req.method_string());
    rec.target = std::string(req.target());
    rec.headers = headersOf(req);
    rec.body = req.body();
    rec.json = parseJson(rec.body);
    rec.at = Clock::now();

    const std::string prefix = kApiPrefix;
    const Route* route = nullptr;
    if (rec.target.compare(0, prefix.size(), prefix) == 0) {
        rec.route = rec.target.substr(prefix.size());
        route = findRoute(rec.route);
    }

    std::unique_lock<std::mutex> lock(mutex);
    auto finish = [&](Answer a) {
        if (!a.silent) {
            rec.status = a.status;
            rec.reply = a.body;
        }
        if (!a.silent && a.status != 200 && rec.result == INT_MIN) {
            auto doc = parseJson(a.body);
            if (auto r = doc ? intMember(*doc, "result") : std::nullopt) rec.result = static_cast<int>(*r);
        }
        if (cfg.keepRecords) httpRecords.push_back(std::move(rec));
        notifyLocked();
        return a;
    };

    // Checks that come before any route logic, in this order.
    if (!cfg.token.empty() && !tokenMatches(cfg.token, rec.headers))
        return finish(envelopeAnswer(401, 201, "token check failed"));
    auto origin = rec.headers.find("origin");
    if (origin != rec.headers.end() && origin->second != kAllowedOrigin)
        return finish(envelopeAnswer(403, 102, "origin not allowed"));
    if (!route) {
        Answer a;
        a.status = 404;
        a.body = "404 page not found";
        return finish(a);
    }
    if (req.method() != http::verb::post) return finish(envelopeAnswer(405, 102, "POST only"));
    auto type = rec.headers.find("content-type");
    const std::string mediaType = type == rec.headers.end() ? "" : lower(type->second.substr(0, type->second.find(';')));
    if (mediaType != "application/json") return finish(envelopeAnswer(415, 32, "body must be application/json"));

    const RouteScript script = scripts.take(rec.route);
    if (auto transport = fake_http::scriptedTransportAnswer(script, rec, fake_http::EnvelopeForm::BodyFirst)) return finish(*transport);
    Answer answer;
    answer.delayMs = script.delayMs;
    const int scriptedResult = script.result.value_or(0);

    auto reply = [&](int result, const std::string& errorMsg, const std::string& body) {
        rec.result = result;
        answer.body = envelope(result, errorMsg, body);
        return finish(answer);
    };

    if (!rec.json || !rec.json->IsObject()) return reply(32, "json decode error", "");
    const rapidjson::Value& in = *rec.json;
    const std::string sessionId = stringMember(in, "session_id");
    std::string did = stringMember(in, "did");
    SessionState* session = nullptr;

    switch (route->check) {
    case PreCheck::CreateSession:
        if (stringMember(in, "country_code").empty() || stringMember(in, "user").empty() ||
            stringMember(in, "pass").empty())
            return reply(104, "CountryCode, User, Pass, 不能为空", "");
        if (stringMember(in, "glbs").empty() || stringMember(in, "iotgw").empty())
            return reply(104, "glbs, iotgw, 不能为空", "");
        break;
    case PreCheck::Session:
    case PreCheck::SessionDevice:
    case PreCheck::Connection:
    case PreCheck::AvData:
        if (sessionId.empty() || ((route->check == PreCheck::SessionDevice || route->check == PreCheck::Connection) &&
                                  did.empty()))
            return reply(104, route->check == PreCheck::Session || route->check == PreCheck::AvData
                                  ? "SessionId 不能为空"
                                  : "SessionId, Did 不能为空",
                         "");
        if (auto it = sessions.find(sessionId); it != sessions.end()) session = &it->second;
        else return reply(120, "SessionId: " + sessionId + ", 不存在", "");
        if (route->check == PreCheck::AvData) {
            auto av = in.FindMember("av");
            if (av == in.MemberEnd() || !av->value.IsObject()) return reply(104, "Av 不能为空", "");
            did = stringMember(av->value, "did");
        }
        if ((route->check == PreCheck::Connection || route->check == PreCheck::AvData) &&
            !session->openDevices.count(did))
            return reply(15100, "did: " + did + ", 连接未建立", "");
        break;
    }

    const std::string name = rec.route;
    if (name == "createsession") {
        if (scriptedResult != 0) return reply(scriptedResult, script.errorMsg, script.body.value_or(""));
        rec.routeRan = true;
        const std::string user = stringMember(in, "user");
        std::string id;
        std::string body;
        if (script.body) {
            body = *script.body;
            auto doc = parseJson(body);
            id = doc ? stringMember(*doc, "session_id") : std::string();
        } else {
            id = randomId();
            body = R"({"session_id":")" + id + R"(","expired_time":)" + std::to_string(unixSeconds() + 86400) + "}";
        }
        // The agent replaces a session the same user already has.
        for (auto it = sessions.begin(); it != sessions.end();) {
            if (it->second.user == user) {
                if (auto ws = it->second.ws.lock()) asio::post(io(), [ws] { ws->close(); });
                it = sessions.erase(it);
            } else {
                ++it;
            }
        }
        if (!id.empty()) sessions[id].user = user;
        return reply(0, "", body);
    }

    if (script.result)
        return reply(*script.result, script.errorMsg, script.body.value_or(*script.result == 0 ? route->body : ""));
    rec.routeRan = true;
    if (name == "destroyedsession") {
        if (auto ws = session->ws.lock()) asio::post(io(), [ws] { ws->unbind(); });
        sessions.erase(sessionId);
        return reply(0, "", script.body.value_or(route->body));
    }
    if (name == "opendevice") {
        session->openDevices.insert(did);
        return reply(0, "", script.body.value_or(route->body));
    }
    if (name == "closedevice") {
        if (!session->openDevices.erase(did)) return reply(15100, "did: " + did + ", 连接未建立", "");
        return reply(0, "", script.body.value_or(route->body));
    }
    int result = 0;
    std::string errorMsg;
    if (auto body = cameraCommand(name, in, did, result, errorMsg))
        return reply(result, errorMsg, result == 0 ? script.body.value_or(*body) : "");
    return reply(0, "", script.body.value_or(route->body));
}

}  // namespace fake_agent
