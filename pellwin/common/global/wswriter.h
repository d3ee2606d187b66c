// A client's WebSocket with one writer: frames queue up and go out one
// after another on the socket's strand, so a sender never waits for the
// client. A write that does not finish within the deadline, or more queued
// bytes than the bound, closes the socket: one client that stops reading
// must not hold up the cameras that feed it.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include <functional>
#include <optional>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket/stream.hpp>

#include "common/global/sessioninfo.h"
#include "common/global/wssocket.h"

namespace pellwin::global {

struct WsWriteLimits {
    int64_t writeTimeoutMs = 5000;  // ws_write_timeout_ms
    int64_t queueBytes = 8LL << 20;  // ws_queue_bytes
};

class QueuedWebsocket : public WebsocketConnection, public std::enable_shared_from_this<QueuedWebsocket> {
public:
    // Takes over the socket of an accepted WebSocket; its executor runs the
    // writes.
    static std::shared_ptr<QueuedWebsocket> Make(boost::asio::ip::tcp::socket socket, WsWriteLimits limits);
    using Stream = boost::beast::websocket::stream<SessionSocket>;
    // Takes over a server WebSocket after its handshake that its owner also
    // reads (AsyncRead): the frames then go out through the stream, so they
    // never interleave with the pongs and closes it writes itself. The
    // stream must run on a strand (a plain socket's executor is one; a TLS
    // stream's context has one thread): the stream's own completions come
    // there, and the writer's strand runs inside it.
    static std::shared_ptr<QueuedWebsocket> Make(Stream stream, WsWriteLimits limits);

    // The next whole data message into `buf`, on the writer's strand, where
    // `done` runs too; one read at a time, stream form only.
    using ReadDone = std::function<void(const boost::system::error_code&, bool binary)>;
    void AsyncRead(boost::beast::flat_buffer& buf, ReadDone done);

    std::string RemoteAddr() const override { return remote_; }
    void Close() override;
    Status Send(WsFramePtr frame) override;
    // Takes no more frames, sends what is queued, then the close frame with
    // `code`, and closes the socket; whatever is still unsent after
    // `within` is dropped with the socket. `ended` runs once, on the
    // writer's strand, when the socket is closed (at once if it already is).
    void CloseAfterQueued(uint16_t code, std::chrono::milliseconds within, std::function<void()> ended);

    bool Closed() const { return closed_.load(); }
    // Why the writer closed the socket; empty while open or after Close.
    std::string CloseReason() const;

private:
    QueuedWebsocket(boost::asio::ip::tcp::socket socket, WsWriteLimits limits);
    QueuedWebsocket(Stream stream, WsWriteLimits limits);
    void writeNext();
    void writeClose();
    void shut(const std::string& reason);
    void ended();
    boost::asio::ip::tcp::socket& sock() { return ws_ ? ws_->next_layer().Tcp() : socket_; }

    // Declared first, so it goes last: a TLS stream holds the I/O context
    // the members below are registered with.
    std::optional<Stream> ws_;             // used on strand_ only, stream form
    boost::asio::strand<boost::asio::any_io_executor> strand_;
    boost::asio::ip::tcp::socket socket_;  // used on strand_ only, raw form
    boost::asio::steady_timer timer_;      // the running write's deadline
    boost::asio::steady_timer closeTimer_; // the bound of a close after the queue
    const WsWriteLimits limits_;
    const std::string remote_;
    std::atomic<bool> closed_{false};

    mutable std::mutex mu_;  // the fields below
    std::deque<WsFramePtr> queue_;
    size_t pendingBytes_ = 0;
    bool writing_ = false;
    uint64_t writeSeq_ = 0;
    std::string reason_;
    std::optional<uint16_t> closeCode_;  // set: the close frame follows the queue
    std::function<void()> ended_;        // runs once the socket is closed
};

}  // namespace pellwin::global
