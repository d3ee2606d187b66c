// One request: filters, static folders, the route's controller, templates
// and the error answers.
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "baselib/common/format.h"
#include "httpserver/contenttype.h"
#include "httpserver/server.h"
#include "logs/qelog.h"

namespace pellwin::httpserver {

namespace {

void callMethod(Controller& c, const std::string& method) {
    if (method == "GET") c.Get();
    else if (method == "POST") c.Post();
    else if (method == "PUT") c.Put();
    else if (method == "DELETE") c.Delete();
    else if (method == "PATCH") c.Patch();
    else if (method == "HEAD") c.Head();
    else if (method == "OPTIONS") c.Options();
    else c.Put(), c.Post();  // an unknown method answers 405 unless both are served
}

// A POST may ask, by "_method" in its query or form, to be taken as PUT or
// DELETE.
std::string dispatchedMethod(const Request& r) {
    if (r.Method != "POST") return r.Method;
    std::string wanted = r.Query("_method");
    if (wanted.empty()) wanted = r.Form("_method");
    return wanted == "PUT" || wanted == "DELETE" ? wanted : r.Method;
}

bool readRegularFile(const std::string& path, std::string& out) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::stringstream s;
    s << in.rdbuf();
    out = s.str();
    return true;
}

// The prefix's remainder when `path` lies under it.
bool under(const std::string& path, const std::string& prefix, std::string& rest) {
    std::string p = prefix;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    if (path.compare(0, p.size(), p) != 0) return false;
    if (path.size() > p.size() && path[p.size()] != '/' && p != "/") return false;
    rest = path.substr(p.size());
    return true;
}

}  // namespace

void Server::SetErrorHandler(int status, ErrorHandler h) { errors_.emplace_back(status, std::move(h)); }

void Server::SetStaticPath(const std::string& prefix, const std::string& folder) {
    statics_.emplace_back(prefix, folder);
}

void Server::answerError(HttpContext& ctx, int status) const {
    // Headers the filters set (CORS) stay; whatever the controller wrote goes.
    ctx.Resp.Body.clear();
    ctx.Resp.BodyWritten = false;
    ctx.Resp.Status = status;
    for (const auto& [s, h] : errors_)
        if (s == status) {
            h(ctx);
            return;
        }
    ctx.Resp.SetHeader("Content-Type", "text/plain; charset=utf-8");
    ctx.Resp.Write(StatusText(status));
}

void Server::serveStatic(HttpContext& ctx, const std::string& folder, const std::string& rest) const {
    // No element may climb out of the folder or name a hidden file.
    for (const auto& segment : SplitPath(rest))
        if (segment == ".." || segment == "." || segment[0] == '.') return answerError(ctx, 404);
    std::string body;
    if (!readRegularFile(folder + "/" + rest, body)) return answerError(ctx, 404);
    ctx.Resp.Status = 200;
    ctx.Resp.SetHeader("Content-Type", ContentTypeOf(rest));
    if (ctx.Req.Method != "HEAD") ctx.Resp.Write(body);
    else ctx.Resp.SetHeader("Content-Length", std::to_string(body.size()));
}

void Server::render(HttpContext& ctx, const std::string& tpl) const {
    std::string body;
    ctx.Resp.Status = 200;
    for (const auto& segment : SplitPath(tpl))
        if (segment == "..") return;
    if (!readRegularFile(settings_.ViewsPath + "/" + tpl, body)) return;
    ctx.Resp.SetHeader("Content-Type", "text/html; charset=utf-8");
    ctx.Resp.Write(body);
}

const OwnCredential* Server::OwnCredentialOf(const Request& req) const {
    // The same order as Serve: a static folder is served before any route.
    if (req.Method == "GET" || req.Method == "HEAD")
        for (const auto& [prefix, folder] : statics_) {
            std::string rest;
            if (under(req.Path, prefix, rest)) return nullptr;
        }
    Router::Match m;
    if (!router_.Find(req.Path, m) || !m.own) return nullptr;
    return dispatchedMethod(req) == m.own->method ? m.own : nullptr;
}

bool Server::Admit(HttpContext& ctx) const {
    for (const auto& f : filters_)
        if (!f(ctx)) return false;
    return true;
}

void Server::Serve(HttpContext& ctx) const {
    for (const auto& f : filters_)
        if (!f(ctx)) return;
    if (ctx.TakenOver()) return;
    if (ctx.Req.Method == "GET" || ctx.Req.Method == "HEAD")
        for (const auto& [prefix, folder] : statics_) {
            std::string rest;
            if (under(ctx.Req.Path, prefix, rest)) return serveStatic(ctx, folder, rest);
        }
    Router::Match m;
    if (!router_.Find(ctx.Req.Path, m)) return answerError(ctx, 404);
    ctx.Req.Params = m.params;
    std::unique_ptr<Controller> c = (*m.make)();
    if (!c) return answerError(ctx, 500);
    c->Ctx = &ctx;
    const std::string dispatched = dispatchedMethod(ctx.Req);
    std::string method = dispatched;
    for (auto& ch : method) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (!m.name.empty()) c->TplName = m.name + "/" + method + ".tpl";
    try {
        callMethod(*c, dispatched);
    } catch (const std::exception& e) {
        logs::DefaultLog()->Errorf("httpserver, %s %s: controller failed: %s.", ctx.Req.Method, ctx.Req.Path,
                                   std::string(e.what()));
        if (!ctx.TakenOver()) answerError(ctx, 500);
        return;
    } catch (...) {
        logs::DefaultLog()->Errorf("httpserver, %s %s: controller failed.", ctx.Req.Method, ctx.Req.Path);
        if (!ctx.TakenOver()) answerError(ctx, 500);
        return;
    }
    if (ctx.TakenOver()) return;
    if (c->MethodMissing()) return answerError(ctx, 405);
    if (!ctx.Resp.Written() && settings_.AutoRender && !c->TplName.empty()) render(ctx, c->TplName);
}

}  // namespace pellwin::httpserver
