#pragma once
// One session WebSocket of the fake agent: accepts the upgrade, reads the
// client's messages into the core and writes pushes in order.
#include <deque>
#include <memory>
#include <string>

#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include "agent_core.h"

namespace fake_agent {

class WsConn : public std::enable_shared_from_this<WsConn> {
public:
    WsConn(FakeAgent::Core& core, tcp::socket socket, int id);
    void accept(Request req);
    // All on the I/O thread.
    void send(std::string data, bool binary);
    void close();  // a close frame (normal closure)
    void drop();   // the TCP connection cut, no close frame
    void unbind() { session_.clear(); }
    void bind(const std::string& sessionId) { session_ = sessionId; }
    const std::string& session() const { return session_; }
    int id() const { return id_; }
    // Open or still accepting: what is sent meanwhile goes out after the handshake.
    bool isOpen() const { return state_ != State::Closed; }

private:
    void read();
    void writeNext();
    void finish();

    struct Outgoing {
        std::string data;
        bool binary;
    };
    FakeAgent::Core& core_;
    boost::beast::websocket::stream<boost::beast::tcp_stream> ws_;
    boost::beast::flat_buffer buffer_;
    std::deque<Outgoing> out_;
    enum class State { Accepting, Open, Closed };
    bool writing_ = false;
    State state_ = State::Accepting;
    bool finished_ = false;
    std::string session_;
    int id_;
};

}  // namespace fake_agent
