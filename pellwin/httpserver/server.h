// The agent's HTTP server framework: HTTP and HTTPS listeners on the hosts
// and ports of its settings, filters before routing, a router of controllers,
// error handlers per status, static folders and templates. Each connection
// is served by a thread of its own (keep-alive, header time-out); a request's
// controller runs there, so it may block, stream or take a WebSocket over.
// The connection budget of each listener bounds the threads.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "baselib/common/result.h"
#include "httpserver/controller.h"
#include "httpserver/router.h"
#include "httpserver/settings.h"

namespace pellwin::httpserver {

class Server {
public:
    explicit Server(Settings settings);
    ~Server();  // Stop
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Set up before Start; read-only afterwards.
    Settings& Conf() { return settings_; }
    Router& Routes() { return router_; }
    void InsertFilter(Filter f) { filters_.push_back(std::move(f)); }
    void SetErrorHandler(int status, ErrorHandler h);
    // GET and HEAD of "<prefix>/<file>" serve the folder's regular files.
    void SetStaticPath(const std::string& prefix, const std::string& folder);

    // Binds the enabled listeners and starts serving; fails when none could
    // bind or the certificate does not load.
    Status Start();
    // Closes the listeners and every connection and joins every thread.
    void Stop();
    uint16_t HTTPPort() const;
    uint16_t HTTPSPort() const;
    size_t Connections() const;
    // Ok while every enabled listener accepts; else which one does not, and why.
    Status Health() const;

    // One request through filters, routing and the controller; the
    // connections call it.
    void Serve(HttpContext& ctx) const;
    // The filters alone, on the head of a request whose body has not been
    // read yet (Body empty): false when one answered, the body then stays
    // unread.
    bool Admit(HttpContext& ctx) const;
    // The own credential of the route this request would run, when that
    // route has one for the request's method; null for a static file, no
    // route or a route of the token.
    const OwnCredential* OwnCredentialOf(const Request& req) const;

    struct Impl;

private:
    void serveStatic(HttpContext& ctx, const std::string& folder, const std::string& rest) const;
    void answerError(HttpContext& ctx, int status) const;
    void render(HttpContext& ctx, const std::string& tpl) const;

    Settings settings_;
    Router router_;
    std::vector<Filter> filters_;
    std::vector<std::pair<int, ErrorHandler>> errors_;
    std::vector<std::pair<std::string, std::string>> statics_;
    std::shared_ptr<Impl> impl_;
};

}  // namespace pellwin::httpserver
