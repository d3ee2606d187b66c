// What one request's handlers work with: the request, the answer being built,
// the server's settings, and the ways to take the connection over (a streamed
// answer, a WebSocket) instead of answering once.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "baselib/common/result.h"
#include "httpserver/request.h"
#include "httpserver/settings.h"

namespace pellwin::httpserver {

// A streamed answer: the head is sent first, then each Write goes out as it
// comes; the connection ends with the stream.
class StreamWriter {
public:
    virtual ~StreamWriter() = default;
    // Fails once the peer is gone or a write takes longer than the time-out.
    virtual Status Write(std::string_view data) = 0;
    // Whether the peer has closed its side or the connection broke: a
    // handler that waits between writes learns it without writing.
    virtual bool PeerGone() { return false; }
};

// A WebSocket taken over from a request. Read and Write may be called from
// any thread, one reader and any number of writers; the connection's own
// thread keeps it running until Close or the peer's close.
class WebSocket {
public:
    struct Message {
        std::string data;
        bool binary = false;
    };
    virtual ~WebSocket() = default;
    virtual Status Write(std::string_view data, bool binary, std::chrono::milliseconds timeout) = 0;
    // Waits for the next message; fails on close, error or time-out.
    virtual Result<Message> Read(std::chrono::milliseconds timeout) = 0;
    virtual void Close() = 0;
    virtual bool Closed() const = 0;
    virtual std::string RemoteAddr() const = 0;
};

class TakenTls;

// A connection handed over whole, for a protocol whose handler runs its own
// sockets. Plain: the descriptor (now the caller's to close). TLS: the
// stream itself, past its handshake (takentls.h), fd -1. Either way the
// bytes read so far, the request's head first, as they came off the wire
// (over TLS, as they came out of it).
struct RawConnection {
    int fd = -1;
    bool v6 = false;
    std::shared_ptr<TakenTls> tls;
    std::string head;
};

// The connection's side of a take-over; the server implements it per
// transport.
class Takeover {
public:
    virtual ~Takeover() = default;
    virtual Result<std::unique_ptr<StreamWriter>> OpenStream(const Response& head, std::chrono::milliseconds writeTimeout) = 0;
    virtual Result<std::shared_ptr<WebSocket>> OpenWebSocket(const Response& head) = 0;
    virtual Result<RawConnection> OpenRaw() = 0;
};

class HttpContext {
public:
    HttpContext(Request& req, Response& resp, const Settings& conf, Takeover* takeover)
        : Req(req), Resp(resp), Conf(conf), takeover_(takeover) {}

    Request& Req;
    Response& Resp;
    const Settings& Conf;

    // Sends Resp's status and headers now; the body follows through the writer.
    Result<std::unique_ptr<StreamWriter>> StartStream(std::chrono::milliseconds writeTimeout = std::chrono::seconds(10));
    // Answers the upgrade request (Resp's headers join the 101 answer).
    Result<std::shared_ptr<WebSocket>> UpgradeWebSocket();
    // Hands the connection over as it stands, nothing answered. The
    // connection's thread ends with the handler.
    Result<RawConnection> TakeRaw();
    bool TakenOver() const { return taken_; }

    // Work that belongs after the answer: it runs once Resp has been
    // written to the peer (or the write failed), on the connection's thread
    // and before the next request is read, so it may time the sending.
    void AfterSend(std::function<void()> step) { afterSend_.push_back(std::move(step)); }
    // The connection's call; each step runs once, a throw is logged.
    void RunAfterSend();

private:
    Takeover* takeover_;
    bool taken_ = false;
    std::vector<std::function<void()>> afterSend_;
};

// A filter runs before routing; false: it answered, nothing else runs. When a
// body follows the head, the filters first run on the head alone (Body
// empty), so a refusal leaves the body unread; they run again with it.
using Filter = std::function<bool(HttpContext&)>;
using ErrorHandler = std::function<void(HttpContext&)>;

}  // namespace pellwin::httpserver
