#include "controller/authuser.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "common/global/conf.h"
#include "httpclient/httpclient.h"
#include "logs/qelog.h"

namespace pellwin::controller {

namespace {

constexpr size_t kAnswerLimit = 1u << 20;
constexpr std::chrono::seconds kBound{8};

}  // namespace

std::string AuthUserBody(const CreateSession::Req& req) {
    rapidjson::StringBuffer out;
    rapidjson::Writer<rapidjson::StringBuffer> w(out);
    auto text = [&](const char* key, const std::string& value) {
        w.Key(key);
        w.String(value.data(), static_cast<rapidjson::SizeType>(value.size()));
    };
    w.StartObject();
    text("country_code", req.country_code());
    w.Key("user_id");
    w.Int64(0);
    text("mobile", "");
    text("email", "");
    text("password", req.pass());
    text("client_id", "");
    text("uid", req.user());
    w.EndObject();
    return std::string(out.GetString(), out.GetSize());
}

bool AuthUserAccepted(int status, const std::string& body, std::string& why) {
    rapidjson::Document doc;
    doc.Parse(body.data(), body.size());
    if (doc.HasParseError() || !doc.IsObject()) {
        why = "answer is no JSON object";
        return false;
    }
    auto code = doc.FindMember("code");
    if (code == doc.MemberEnd() || !code->value.IsInt64()) {
        why = "answer has no code";
        return false;
    }
    if (code->value.GetInt64() != 0) {
        why = "code: " + std::to_string(code->value.GetInt64());
        return false;
    }
    if (status < 200 || status > 299) {
        why = "http status: " + std::to_string(status);
        return false;
    }
    return true;
}

bool httpCallAuthuser(const CreateSession::Req& req) {
    httpclient::Options opts;
    opts.timeouts.connect = kBound;
    opts.timeouts.readWrite = kBound;
    opts.timeouts.header = kBound;
    opts.caFile = global::PrivateConf.CaFile;
    httpclient::Client client(opts);
    httpclient::Request r;
    r.method = "POST";
    r.url = global::PrivateConf.ApiAddr + "/v3/authuser/authuser";
    r.headers = {{"Content-Type", "application/json"},
                 {"User-Agent", "QORVIOTCallback"},
                 {"Contentencoding", "UTF-8"}};
    r.body = AuthUserBody(req);
    auto answer = client.Do(r, {}, kAnswerLimit);
    if (!answer.ok()) {
        logs::DefaultLog()->Errorf("httpCallAuthuser, user: %s, err: %s", req.user(), answer.error().text());
        return false;
    }
    std::string why;
    if (!AuthUserAccepted(answer.value().status, answer.value().body, why)) {
        logs::DefaultLog()->Errorf("httpCallAuthuser, user: %s, %s", req.user(), why);
        return false;
    }
    return true;
}

}  // namespace pellwin::controller
