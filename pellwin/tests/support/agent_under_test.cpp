#include "support/agent_under_test.h"

#include <openssl/rand.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <stdlib.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "common/global/conf.h"
#include "common/global/global.h"
#include "controller/commandtable.h"
#include "controller/httpc/commandroutes.h"
#include "model/sessiontasks.h"
#include "qerpc/packets/defaultkey.h"
#include "support/free_port.h"
#include "support/test_command.h"

namespace pellwin::testsupport {

namespace {

std::string randomText(size_t n) {
    static const char kAlphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
    std::string out(n, 'x');
    std::vector<unsigned char> bytes(n);
    if (RAND_bytes(bytes.data(), static_cast<int>(n)) != 1) return out;
    for (size_t i = 0; i < n; ++i) out[i] = kAlphabet[bytes[i] % (sizeof kAlphabet - 1)];
    return out;
}

std::string compact(const rapidjson::Value& v) {
    rapidjson::StringBuffer buf;
    rapidjson::Writer<rapidjson::StringBuffer> w(buf);
    v.Accept(w);
    return std::string(buf.GetString(), buf.GetSize());
}

}  // namespace

struct AgentUnderTest::Saved {
    global::PrivateConfig conf;
};

Envelope ParseEnvelope(const std::string& text) {
    Envelope e;
    rapidjson::Document d;
    d.Parse(text.data(), text.size());
    if (d.HasParseError() || !d.IsObject()) return e;
    for (auto it = d.MemberBegin(); it != d.MemberEnd(); ++it) e.keys.emplace_back(it->name.GetString());
    if (!d.HasMember("result") || !d["result"].IsUint64()) return e;
    if (!d.HasMember("errorMsg") || !d["errorMsg"].IsString()) return e;
    if (!d.HasMember("reqid") || !d["reqid"].IsString() || !d.HasMember("body")) return e;
    e.result = d["result"].GetUint64();
    e.errorMsg = d["errorMsg"].GetString();
    e.reqid = d["reqid"].GetString();
    e.body = compact(d["body"]);
    e.ok = true;
    return e;
}

namespace {

// Deflates what `next` hands out until it hands out nothing.
template <class Next>
std::string deflateStream(Next next) {
    z_stream z{};
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
    std::string out;
    char buf[64 * 1024];
    int rc = Z_OK;
    for (bool last = false; rc != Z_STREAM_END;) {
        if (z.avail_in == 0 && !last) {
            std::string_view piece = next();
            last = piece.empty();
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data()));
            z.avail_in = static_cast<uInt>(piece.size());
        }
        z.next_out = reinterpret_cast<Bytef*>(buf);
        z.avail_out = sizeof buf;
        rc = deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
        if (rc == Z_STREAM_ERROR) break;
        out.append(buf, sizeof buf - z.avail_out);
    }
    deflateEnd(&z);
    return rc == Z_STREAM_END ? out : std::string();
}

}  // namespace

std::string Gzip(std::string_view text) {
    bool given = false;
    return deflateStream([&]() -> std::string_view {
        if (given) return {};
        given = true;
        return text;
    });
}

std::string GzipRepeated(char c, size_t n) {
    const std::string chunk(64 * 1024, c);
    size_t left = n;
    return deflateStream([&]() -> std::string_view {
        const size_t take = std::min(left, chunk.size());
        left -= take;
        return std::string_view(chunk.data(), take);
    });
}

std::string AgentUnderTest::writeConfig(const AgentOptions& o) {
    rapidjson::StringBuffer buf;
    rapidjson::Writer<rapidjson::StringBuffer> w(buf);
    auto text = [&](const char* k, const std::string& v) {
        w.Key(k);
        w.String(v.c_str(), static_cast<rapidjson::SizeType>(v.size()));
    };
    auto ports = [&](const char* k, std::vector<int> list) {
        w.Key(k);
        w.StartArray();
        for (int p : list) w.Int(p);
        w.EndArray();
    };
    w.StartObject();
    w.Key("public");
    w.StartObject();
    w.Key("admin_prof");
    w.Bool(false);
    w.EndObject();
    w.Key("listen");
    w.StartArray();
    w.StartObject();
    text("uri", "http://127.0.0.1:0");
    w.EndObject();
    w.EndArray();
    w.Key("log");
    w.StartObject();
    // The tests' log capture decides about masking.
    w.Key("mask");
    w.Bool(false);
    w.EndObject();
    w.Key("private_config");
    w.StartObject();
    w.Key("http");
    w.StartObject();
    text("app_name", "pellwin");
    text("runmode", o.runmode);
    w.Key("copyrequestbody");
    w.Bool(true);
    w.Key("autorender");
    w.Bool(o.autorender);
    w.EndObject();
    if (!o.viewsDir.empty()) text("views_dir", o.viewsDir);
    text("api_addr", o.apiAddr ? *o.apiAddr : cloud_->baseUrl());
    text("ca_file", o.trustCloudCa ? cloud_->caFile() : std::string());
    text("live_domain", "127.0.0.1");
    text("live_host", "127.0.0.1");
    w.Key("oss_config");
    w.StartObject();
    w.Key("enable");
    w.Bool(false);
    w.EndObject();
    w.Key("factory");
    w.StartObject();
    w.Key("enable");
    w.Bool(o.factory);
    w.EndObject();
    text("local_conn_key", randomText(32));
    text("api_token", token_);
    text("upnp_igd_url", igd_.descriptionUrl());
    ports("glbs_ports", {glbs_->Port()});
    // Nothing answers the gateway, discovery and log ports.
    w.Key("iotgw_port");
    w.Int(FreePort());
    w.Key("discovery_ap_addrs");
    w.StartArray();
    w.String("127.0.0.1");
    w.EndArray();
    ports("seelog_ports", {FreePort()});
    w.Key("env_files");
    w.StartArray();
    w.EndArray();
    text("cloud_down_path", folder_ + "/down");
    text("cloud_clean_dir", folder_ + "/clean");
    text("dump_dir", folder_ + "/dump");
    text("record_dir", folder_ + "/record");
    w.Key("cloud_config");
    w.StartObject();
    text("cache_dir", folder_ + "/cloud_cache");
    w.EndObject();
    w.EndObject();
    w.EndObject();
    const std::string path = folder_ + "/service.json";
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(buf.GetString(), static_cast<std::streamsize>(buf.GetSize()));
    return out ? path : std::string();
}

AgentUnderTest::AgentUnderTest(AgentOptions options) : saved_(std::make_unique<Saved>()) {
    saved_->conf = global::PrivateConf;
    char tmpl[] = "/tmp/pellwin-agent-XXXXXX";
    if (!::mkdtemp(tmpl)) {
        error_ = "no temporary folder";
        return;
    }
    folder_ = tmpl;
    fake_cloud::FakeCloud::Config cloudConf;
    cloudConf.caFile = folder_ + "/cloud-ca.pem";
    cloud_ = std::make_unique<fake_cloud::FakeCloud>(cloudConf);
    if (!cloud_->start()) {
        error_ = "the account fake did not start";
        return;
    }
    cloud_->addAccount("13800000000", kPassword, kUser);
    if (!igd_.start({})) {
        error_ = "the gateway stub did not start";
        return;
    }
    fake_glbs::FakeGlbs::Config dir;
    dir.proto = "udp";
    dir.key = packets::DefaultKey();
    dir.clientId = kClientId;
    dir.clientSecret = kSeckey;
    glbs_ = std::make_unique<fake_glbs::FakeGlbs>(dir);
    std::string why;
    if (!glbs_->Start(why)) {
        error_ = "the directory fake did not start: " + why;
        return;
    }
    if (options.token) token_ = randomText(40);
    configFile_ = writeConfig(options);
    if (configFile_.empty()) {
        error_ = "the configuration was not written";
        return;
    }
    // Every key the file leaves out comes from the defaults, not from an
    // earlier test.
    global::PrivateConf = global::PrivateConfig{};
    auto [conf, st] = global::LoadConf(configFile_);
    if (!st) {
        error_ = "configuration: " + st.error().text();
        return;
    }
    token_ = global::ApiToken();
    runner_ = rpcmultiserv::NewMultiServ(conf.Listen, conf.Public, global::PrivateConf.HTTP);
    auto more = options.moreRoutes;
    runner_->SetHttpRouterRegister([more](httpserver::Server& s) {
        for (const auto& row : controller::CommandTable)
            if (auto make = controller::httpc::CommandControllerOf(row.name))
                s.Routes().Add(controller::HttpRoute(row.name), make);
        s.Routes().Add(kTestCommandRoute, TestCommandController());
        if (more) more(s);
    });
    auto started = runner_->Start();
    if (!started) {
        error_ = "runner: " + started.error().text();
        return;
    }
    if (!runner_->HTTPServer() || runner_->HTTPServer()->HTTPPort() == 0) {
        error_ = "the HTTP listener did not start";
        return;
    }
    port_ = runner_->HTTPServer()->HTTPPort();
}

AgentUnderTest::~AgentUnderTest() {
    runner_.reset();
    ClearSessions();
    if (cloud_) cloud_->stop();
    igd_.stop();
    if (glbs_) glbs_->Stop();
    global::PrivateConf = saved_->conf;
    std::error_code ec;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
}

Result<httpclient::Response> AgentUnderTest::Call(const std::string& method, const std::string& target,
                                                  const std::string& body, httpclient::Headers headers,
                                                  bool withToken) {
    httpclient::Options opts;
    opts.timeouts.connect = std::chrono::seconds(10);
    opts.timeouts.readWrite = std::chrono::seconds(30);
    opts.timeouts.header = std::chrono::seconds(30);
    httpclient::Client client(opts);
    httpclient::Request r;
    r.method = method;
    r.url = "http://127.0.0.1:" + std::to_string(port_) + target;
    r.headers = std::move(headers);
    if (withToken && !token_.empty()) r.headers.emplace_back("X-Pellwin-Token", token_);
    r.body = body;
    return client.Do(r, {}, 64u << 20);
}

Result<httpclient::Response> AgentUnderTest::Post(std::string_view command, const std::string& body,
                                                  httpclient::Headers headers) {
    headers.emplace_back("Content-Type", "application/json");
    return Call("POST", controller::HttpRoute(command), body, std::move(headers));
}

Result<httpclient::Response> AgentUnderTest::PostGzip(std::string_view command, const std::string& body) {
    return Call("POST", controller::HttpRoute(command), Gzip(body),
                {{"Content-Type", "application/json"}, {"Content-Encoding", "gzip"}});
}

Envelope AgentUnderTest::Command(std::string_view command, const std::string& body, httpclient::Headers headers) {
    auto r = Post(command, body, std::move(headers));
    if (!r.ok() || r.value().status != 200) return {};
    return ParseEnvelope(r.value().body);
}

std::string AgentUnderTest::LoginBody(const std::string& user, const std::string& pass, const std::string& glbs,
                                      const std::string& iotgw) {
    rapidjson::StringBuffer buf;
    rapidjson::Writer<rapidjson::StringBuffer> w(buf);
    auto text = [&](const char* k, const std::string& v) {
        w.Key(k);
        w.String(v.c_str(), static_cast<rapidjson::SizeType>(v.size()));
    };
    w.StartObject();
    text("country_code", "CN");
    text("user", user);
    text("pass", pass);
    text("client_id", kClientId);
    text("client_seckey", kSeckey);
    text("iotgw", iotgw);
    text("glbs", glbs);
    w.EndObject();
    return std::string(buf.GetString(), buf.GetSize());
}

std::string AgentUnderTest::CreateSession(const std::string& user) {
    const Envelope e = Command("CreateSession", LoginBody(user));
    if (!e.ok || e.result != 0) return {};
    rapidjson::Document d;
    d.Parse(e.body.data(), e.body.size());
    if (d.HasParseError() || !d.IsObject() || !d.HasMember("session_id") || !d["session_id"].IsString()) return {};
    return d["session_id"].GetString();
}

void AgentUnderTest::ClearSessions() {
    model::SessionTasks().JoinAll();
    std::vector<std::string> keys;
    (void)global::SessionCache.IterCb([&](const std::string& k, const global::SessionInfoPtr&) { keys.push_back(k); });
    for (const auto& k : keys) global::SessionCache.Remove(k);
}

}  // namespace pellwin::testsupport
