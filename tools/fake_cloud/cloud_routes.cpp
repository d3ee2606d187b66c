// The routes of the fake cloud: the checks before any logic (types,
// signature and its time, token), the scripted answers, and the account,
// country, region and device logic the client relies on.
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <chrono>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "cloud_core.h"
#include "cloud_schema.h"

namespace fake_cloud {

namespace {

using fake_http::Answer;
using fake_http::intMember;
using fake_http::stringMember;
using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

std::string hex(const unsigned char* data, size_t n) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
    return out;
}

std::string md5Hex(const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(text.data(), text.size(), digest, &n, EVP_md5(), nullptr);
    return hex(digest, n);
}

std::string randomToken() {
    unsigned char raw[24];
    RAND_bytes(raw, sizeof raw);
    return hex(raw, sizeof raw);
}

long long unixSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Signed routes and the names of their id and signature members.
struct SignedRoute {
    const char* route;
    const char* idKey;
    const char* signKey;
};
const SignedRoute kSigned[] = {
    {"login", "client_id", "client_signkey"},
    {"refreshtoken", "client_id", "client_signkey"},
    {"countrylist", "client_id", "client_signkey"},
    {"getcountrydomain", "access_key", "access_signkey"},
};

bool needsToken(const std::string& route) {
    return route == "logout" || route == "dpdevicelist" || route == "devicestatistics" || route == "dpget" ||
           route == "dpset";
}

template <class Fn>
std::string object(Fn&& fill) {
    rapidjson::StringBuffer out;
    Writer w(out);
    w.StartObject();
    fill(w);
    w.EndObject();
    return std::string(out.GetString(), out.GetSize());
}

void key(Writer& w, const char* k, const std::string& v) {
    w.Key(k);
    w.String(v);
}

std::string codeObject(int code) {
    return object([&](Writer& w) {
        w.Key("code");
        w.Int(code);
    });
}

}  // namespace

const std::vector<std::pair<std::string, std::string>>& cloudRoutes() {
    static const std::vector<std::pair<std::string, std::string>> routes = {
        {"login", "/v3/user/login"},
        {"logout", "/v3/user/logout"},
        {"refreshtoken", "/v3/user/refreshtoken"},
        {"countrylist", "/v3/user/countrylist"},
        {"getcountrydomain", "/v3/glbs/getcountrydomain"},
        {"dpdevicelist", "/v3/userdevice/dpdevicelist"},
        {"devicestatistics", "/v3/userdevice/devicestatistics"},
        {"dpget", "/v3/iotdp/dpget"},
        {"dpset", "/v3/iotdp/dpset"},
        {"ioteventput", "/v3/mqiotpublic/ioteventput"},
        {"authuser", "/v3/authuser/authuser"},
    };
    return routes;
}

std::string FakeCloud::signature(const std::string& signKey, long long reqTime) {
    return md5Hex(signKey + std::to_string(reqTime));
}

std::string FakeCloud::doubleMd5(const std::string& password) { return md5Hex(md5Hex(password)); }

// The account service answers its own shape, {"code", "user_id", "uid"},
// with no envelope: a scripted body or code replaces the account check, the
// transport modes give their status or raw text.
Answer FakeCloud::Core::authUser(const RouteScript& script, HttpRecord& rec) {
    Answer a;
    a.delayMs = script.delayMs;
    a.headers = {{"Content-Type", "application/json"}};
    switch (script.mode) {
    case ReplyMode::Silent:
        a.silent = true;
        return a;
    case ReplyMode::NonJson:
        a.headers = {{"Content-Type", "text/html"}};
        a.body = script.raw;
        return a;
    case ReplyMode::HttpStatus:
        a.status = script.httpStatus;
        a.body = script.body.value_or(codeObject(script.result.value_or(0)));
        return a;
    default:
        break;
    }
    if (script.body) {
        a.body = *script.body;
        return a;
    }
    if (script.result) {
        a.body = codeObject(*script.result);
        return a;
    }
    rec.routeRan = true;
    const rapidjson::Value* in = rec.json && rec.json->IsObject() ? rec.json.get() : nullptr;
    const std::string uid = in ? stringMember(*in, "uid") : std::string();
    const std::string password = in ? stringMember(*in, "password") : std::string();
    bool known = false;
    for (const auto& [login, account] : accounts)
        if (!uid.empty() && account.userId == uid && account.passwordMd5 == doubleMd5(password)) known = true;
    a.body = object([&](Writer& w) {
        w.Key("code");
        w.Int(known ? 0 : 201);
        w.Key("user_id");
        w.Int64(0);
        key(w, "uid", uid);
    });
    return a;
}

Answer FakeCloud::Core::answer(int connection, const fake_http::Request& req) {
    HttpRecord rec;
    rec.connection = connection;
    rec.method = std::string(req.method_string());
    rec.target = std::string(req.target());
    rec.headers = fake_http::headersOf(req);
    rec.body = req.body();
    rec.json = fake_http::parseJson(rec.body);
    rec.at = Clock::now();
    for (const auto& [name, path] : cloudRoutes())
        if (rec.target == path) rec.route = name;

    std::lock_guard<std::mutex> lock(mutex);
    Answer answer;
    auto finish = [&](Answer a) {
        if (!a.silent) {
            rec.status = a.status;
            rec.reply = a.body;
        }
        if (cfg.keepRecords) records.push_back(std::move(rec));
        notifyLocked();
        return a;
    };
    auto reply = [&](int result, const std::string& errorMsg, const std::string& body) {
        rec.result = result;
        answer.body = fake_http::envelope(result, errorMsg, body);
        return finish(answer);
    };

    if (rec.route.empty()) {
        answer.status = 404;
        answer.body = "404 page not found";
        return finish(answer);
    }
    if (req.method() != fake_http::http::verb::post) {
        answer.status = 405;
        return reply(102, "POST only", "");
    }
    const RouteScript script = scripts.take(rec.route);
    if (rec.route == "authuser") return finish(authUser(script, rec));
    if (auto transport = fake_http::scriptedTransportAnswer(script, rec)) return finish(*transport);
    answer.delayMs = script.delayMs;

    if (!rec.json || !rec.json->IsObject()) return reply(102, "body is not a JSON object", "");
    const rapidjson::Value& in = *rec.json;
    if (std::string problem = checkMembers(in, membersOf(rec.route)); !problem.empty())
        return reply(102, problem, "");
    for (const SignedRoute& s : kSigned) {
        if (rec.route != s.route) continue;
        const long long reqTime = intMember(in, "req_time").value_or(0);
        if (stringMember(in, s.idKey) != cfg.clientId) return reply(203, "unknown client", "");
        if (std::llabs(reqTime - unixSeconds()) > cfg.reqTimeWindow) return reply(204, "request expired", "");
        if (stringMember(in, s.signKey) != signature(cfg.signKey, reqTime)) return reply(203, "signature mismatch", "");
    }
    std::string userId;
    if (needsToken(rec.route)) {
        auto it = accessTokens.find(stringMember(in, "access_token"));
        if (it == accessTokens.end()) return reply(202, "token invalid", "");
        userId = it->second;
    }
    if (script.result) return reply(*script.result, script.errorMsg, script.body.value_or(""));
    rec.routeRan = true;
    if (script.body) return reply(0, "", *script.body);

    const std::string& route = rec.route;
    if (route == "login") {
        const std::string mobile = stringMember(in, "mobile");
        const std::string login = mobile.empty() ? stringMember(in, "email") : mobile;
        auto it = accounts.find(login);
        if (login.empty() || it == accounts.end() || it->second.passwordMd5 != stringMember(in, "password"))
            return reply(201, "account or password error", "");
        const std::string access = randomToken(), refresh = randomToken();
        accessTokens[access] = it->second.userId;
        refreshTokens[refresh] = it->second.userId;
        return reply(0, "", object([&](Writer& w) {
                         key(w, "user_id", it->second.userId);
                         key(w, "access_token", access);
                         key(w, "refresh_token", refresh);
                         w.Key("expires_in");
                         w.Int(cfg.expiresIn);
                     }));
    }
    if (route == "logout") {
        accessTokens.erase(stringMember(in, "access_token"));
        return reply(0, "", "{}");
    }
    if (route == "refreshtoken") {
        auto it = refreshTokens.find(stringMember(in, "refresh_token"));
        if (it == refreshTokens.end() || it->second != stringMember(in, "user_id"))
            return reply(202, "refresh token invalid", "");
        const std::string user = it->second;
        refreshTokens.erase(it);
        const std::string access = randomToken(), refresh = randomToken();
        accessTokens[access] = user;
        refreshTokens[refresh] = user;
        return reply(0, "", object([&](Writer& w) {
                         key(w, "access_token", access);
                         key(w, "refresh_token", refresh);
                         w.Key("expires_in");
                         w.Int(cfg.expiresIn);
                     }));
    }
    if (route == "countrylist") {
        const long long page = std::max<long long>(1, intMember(in, "page").value_or(1));
        const long long size = std::max<long long>(0, intMember(in, "page_size").value_or(0));
        return reply(0, "", object([&](Writer& w) {
                         w.Key("total");
                         w.Int(countryTotal.value_or(static_cast<int>(countries.size())));
                         w.Key("ci");
                         w.StartArray();
                         for (long long i = (page - 1) * size; i < page * size && i < static_cast<long long>(countries.size());
                              ++i) {
                             const Country& c = countries[static_cast<size_t>(i)];
                             w.StartObject();
                             w.Key("country_num");
                             w.Int(c.num);
                             key(w, "country_code", c.code);
                             w.Key("lange");
                             w.StartObject();
                             key(w, "cn_name", c.cnName);
                             key(w, "en_name", c.enName);
                             key(w, "cn_idx", c.cnIdx);
                             key(w, "en_idx", c.enIdx);
                             w.EndObject();
                             w.EndObject();
                         }
                         w.EndArray();
                     }));
    }
    if (route == "getcountrydomain") {
        return reply(0, "", object([&](Writer& w) {
                         w.Key("countrys");
                         w.StartArray();
                         for (const Domain& d : domains) {
                             w.StartObject();
                             w.Key("is_default");
                             w.Int(d.isDefault);
                             w.Key("country_num");
                             w.Int(d.num);
                             key(w, "country_code", d.code);
                             key(w, "apigw", d.apiGw);
                             key(w, "iotgw", d.iotGw);
                             key(w, "glbs", d.glbs);
                             w.EndObject();
                         }
                         w.EndArray();
                     }));
    }
    if (route == "dpdevicelist") {
        const long long page = std::max<long long>(1, intMember(in, "page").value_or(1));
        const long long size = std::max<long long>(0, intMember(in, "page_size").value_or(0));
        if (auto f = failingPages.find(static_cast<int>(page)); f != failingPages.end() && f->second != 0)
            return reply(f->second, "page refused", "");
        return reply(0, "", object([&](Writer& w) {
                         w.Key("total");
                         w.Int64(deviceTotal.value_or(static_cast<long long>(devices.size())));
                         w.Key("dids");
                         w.StartArray();
                         for (long long i = (page - 1) * size; i < page * size && i < static_cast<long long>(devices.size());
                              ++i) {
                             const Device& d = devices[static_cast<size_t>(i)];
                             w.StartObject();
                             key(w, "did", d.did);
                             key(w, "name", d.name);
                             key(w, "mcode", d.mcode);
                             w.EndObject();
                         }
                         w.EndArray();
                     }));
    }
    if (route == "devicestatistics") {
        return reply(0, "", object([&](Writer& w) {
                         w.Key("total");
                         w.Int64(deviceTotal.value_or(static_cast<long long>(devices.size())));
                     }));
    }
    if (route == "dpget") {
        const std::string did = stringMember(in, "did");
        auto it = std::find_if(devices.begin(), devices.end(), [&](const Device& d) { return d.did == did; });
        if (it != devices.end()) answer.delayMs = std::max(answer.delayMs, it->dpDelayMs);
        return reply(0, "", object([&](Writer& w) {
                         w.Key("items");
                         w.StartArray();
                         if (it != devices.end()) {
                             w.StartObject();
                             key(w, "did", did);
                             w.Key("dps");
                             w.StartArray();
                             // Another point first: the client must pick 19 out.
                             w.StartObject();
                             w.Key("dp_id");
                             w.Int(1);
                             w.Key("val_int64");
                             w.Int(7);
                             w.EndObject();
                             if (it->online) {
                                 w.StartObject();
                                 w.Key("dp_id");
                                 if (it->dpIdAsDouble) w.Double(19.0);
                                 else w.Int(19);
                                 w.Key("val_int64");
                                 w.Int64(*it->online);
                                 w.EndObject();
                             }
                             w.EndArray();
                             w.EndObject();
                         }
                         w.EndArray();
                     }));
    }
    return reply(0, "", "{}");  // dpset, ioteventput
}

}  // namespace fake_cloud
