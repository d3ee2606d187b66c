#include "micro/rpcmultiserv/confhttp.h"

#include <sys/stat.h>
#include <unistd.h>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cctype>
#include <mutex>

#include "common/global/conf.h"
#include "httpserver/filters.h"
#include "jsonrecord/jsonrecord.h"
#include "logs/field.h"
#include "logs/qelog.h"
#include "logs/redact.h"
#include "lowutil/boundedtext.h"
#include "ostrel/settings.h"

namespace pellwin::rpcmultiserv {

namespace {

std::mutex msgMu;
std::string& msg404() {
    static std::string text = "您访问的页面不存在！";
    return text;
}

bool isDir(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Relative views live beside the program.
std::string programFolder() {
    char buf[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return ".";
    std::string path(buf, static_cast<size_t>(n));
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

bool credentialHeader(const std::string& name) {
    static const char* const kDropped[] = {"authorization", "proxy-authorization", "cookie", "x-pellwin-token"};
    std::string lower;
    for (char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* d : kDropped)
        if (lower == d) return true;
    return false;
}

std::string headersJson(const httpserver::HeaderList& headers) {
    std::string out = "{";
    bool first = true;
    for (const auto& [k, v] : headers) {
        if (credentialHeader(k)) continue;
        rapidjson::StringBuffer buf;
        rapidjson::Writer<rapidjson::StringBuffer> w(buf);
        w.StartObject();
        w.Key(k.data(), static_cast<rapidjson::SizeType>(k.size()));
        w.String(v.data(), static_cast<rapidjson::SizeType>(v.size()));
        w.EndObject();
        std::string member(buf.GetString() + 1, buf.GetSize() - 2);
        out += (first ? "" : ",") + member;
        first = false;
    }
    return out + "}";
}

}  // namespace

void SetMsg404(const std::string& text) {
    if (text.empty()) return;
    std::lock_guard<std::mutex> lk(msgMu);
    msg404() = text;
}

std::string Msg404() {
    std::lock_guard<std::mutex> lk(msgMu);
    return msg404();
}

void pageNotFound(httpserver::HttpContext& ctx) {
    auto log = logs::DefaultLog();
    log->Debugf("fcgi env: %s.", std::string("map[]"));
    log->Debugw("PageNotFound.", "url", ctx.Req.Target, "host", ctx.Req.Host, "proto", ctx.Req.Proto, "Method",
                ctx.Req.Method, "Header", logs::Json{headersJson(ctx.Req.Headers)});
    ctx.Resp.Status = 404;
    ctx.Resp.Write("<font color=red>" + Msg404() + "</font></b>");
}

void confHTTP(httpserver::Server& server, const svc::HTTPConf& c) {
    auto log = logs::DefaultLog();
    httpserver::Settings& s = server.Conf();
    s.AppName = c.AppName;
    s.ServerName = c.AppName;
    s.RunMode = c.Runmode;
    s.CopyRequestBody = c.Copyrequestbody;
    s.EnableErrorsShow = true;
    s.AutoRender = c.Autorender;
    s.EnableHTTP = c.Http;
    if (c.HttpPort > 0) s.HTTPPort = static_cast<int>(c.HttpPort);
    s.EnableHTTPS = c.Https;
    if (c.HttpsPort > 0) {
        s.HTTPSPort = static_cast<int>(c.HttpsPort);
        s.HTTPSCertFile = c.HttpsCertfile;
        s.HTTPSKeyFile = c.HttpsKeyfile;
    }
    if (c.EnableFcgi) {
        s.EnableFcgi = true;
        s.FcgiStdio = c.FcgiStdio;
    }
    // A deployment's 0 or less keeps the default: no bound is never wanted.
    if (auto most = ostrel::settings::integer("http_max_connections"); most > 0)
        s.MaxConnections = static_cast<size_t>(most);
    if (auto ms = ostrel::settings::integer("http_header_timeout_ms"); ms > 0)
        s.HeaderTimeout = std::chrono::milliseconds(ms);
    if (auto bytes = ostrel::settings::integer("agent_log_value_bytes"); bytes > 0)
        lowutil::SetLogValueBytes(static_cast<size_t>(bytes));
    const std::string views = global::PrivateConf.ViewsDir;
    s.ViewsPath = !views.empty() && views[0] == '/' ? views : programFolder() + "/" + views;

    server.SetErrorHandler(404, pageNotFound);
    if (!c.StaticUri.empty() && isDir(c.StaticLocaldir)) {
        server.SetStaticPath(c.StaticUri, c.StaticLocaldir);
        log->Debugf("static: enable, uri: %s, localDir: %s.", c.StaticUri, c.StaticLocaldir);
    } else {
        log->Debugf("static: disable, uri: %s, localDir: %s.", c.StaticUri, c.StaticLocaldir);
    }

    const bool compact = s.RunMode == "prod";
    server.InsertFilter(httpserver::OriginRule(global::PrivateConf.ClientOrigin, global::PrivateConf.CorsOrigins, compact));
    // The filter lives in the server, so it may look the server's routes up.
    server.InsertFilter(httpserver::TokenCheck(global::ApiToken(), compact, [srv = &server](const httpserver::Request& r) {
        return srv->OwnCredentialOf(r);
    }));
    server.InsertFilter(httpserver::Cors(global::PrivateConf.CorsOrigins));

    auto text = jsonrecord::EncodeAllFields(c);
    std::string redacted;
    if (!text || !logs::RedactJson(text.value(), redacted)) redacted = "{}";
    log->Debugw("confHTTP End.", "conf", logs::Json{redacted});
}

}  // namespace pellwin::rpcmultiserv
