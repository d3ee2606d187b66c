// The client's session WebSocket, "/ws/pellora": GET upgrades the request
// (after the server's filters: origin rule and per-launch token) and starts
// the socket's read task; every other method gets the framework's 405.
#pragma once

#include <boost/asio/any_io_executor.hpp>

#include "httpserver/controller.h"

namespace pellwin::controller::httpc {

class HandleWebsocketController : public httpserver::Controller {
public:
    explicit HandleWebsocketController(boost::asio::any_io_executor io) : io_(std::move(io)) {}
    void Get() override;

private:
    boost::asio::any_io_executor io_;
};

// Sockets on the agent's own WebSocket threads (one over TLS stays on the
// thread that came with its connection), with the limits of the agent's
// settings (ws_read_limit_bytes, ws_write_timeout_ms, ws_queue_bytes).
httpserver::ControllerFactory WebsocketControllerFactory();
// The same with the sockets on `io`, which must outlive them.
httpserver::ControllerFactory WebsocketControllerFactory(boost::asio::any_io_executor io);

}  // namespace pellwin::controller::httpc
