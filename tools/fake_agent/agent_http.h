#pragma once
// One HTTP connection of the fake agent: reads requests, answers them as
// the core decides (after a scripted delay, or never), and hands a
// WebSocket upgrade over to a WsConn.
#include <memory>
#include <optional>

#include <boost/beast/core.hpp>

#include "agent_core.h"

namespace fake_agent {

class HttpConn : public std::enable_shared_from_this<HttpConn> {
public:
    HttpConn(FakeAgent::Core& core, tcp::socket socket, int id);
    void start();
    void close();

private:
    void read();
    void onRead(boost::beast::error_code ec);
    void answer(const HttpAnswer& a, bool keepAlive);
    void write(std::shared_ptr<http::response<http::string_body>> res);
    // A silent answer: keep the connection until the client gives up.
    void waitForClose();

    FakeAgent::Core& core_;
    boost::beast::tcp_stream stream_;
    boost::beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    asio::steady_timer timer_;
    int id_;
    char sink_[512];
};

}  // namespace fake_agent
