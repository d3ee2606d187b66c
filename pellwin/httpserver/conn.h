// One connection of the framework: its own thread and io_context, so every
// step reads like a plain call while Beast's timers bound it. The threads
// are bounded by the listeners' connection budget. Included only
// by the two sources that make the plain and the TLS kind.
#pragma once

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <poll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <type_traits>
#include <vector>

#include "httpserver/context.h"
#include "httpserver/server.h"

namespace pellwin::httpserver {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;
using Plain = beast::tcp_stream;
using Secure = beast::ssl_stream<beast::tcp_stream>;

// Runs one asynchronous step to its end on the connection's io_context.
template <class Start>
beast::error_code RunStep(net::io_context& io, Start&& start) {
    beast::error_code result = net::error::would_block;
    start([&result](beast::error_code ec, std::size_t = 0) { result = ec; });
    io.restart();
    io.run();
    return result;
}

std::string PeerText(const tcp::endpoint& ep);

// What the listener's budget reads of a connection: since when (steady
// clock, ns) it has waited for a whole request; 0 while it serves one or
// has been taken over. The listener may evict a waiting connection: the
// connection then learns, when it has a whole request, that it must end.
class Waiting {
public:
    static constexpr int64_t kServing = 0;
    static constexpr int64_t kEvicted = -1;
    Waiting() : since_(Now()) {}
    static int64_t Now() {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    int64_t Since() const { return since_.load(); }
    void Begin() { set(Now()); }
    // False when the connection was evicted meanwhile.
    bool End() { return set(kServing); }
    // True when the connection still waited since `seen`: it is now evicted.
    bool Evict(int64_t seen) { return seen > 0 && since_.compare_exchange_strong(seen, kEvicted); }

private:
    bool set(int64_t v) {
        int64_t cur = since_.load();
        while (cur != kEvicted)
            if (since_.compare_exchange_weak(cur, v)) return true;
        return false;
    }
    std::atomic<int64_t> since_;
};

// A WebSocket over the connection's stream. The connection's thread runs its
// io_context until the socket closes; other threads post their reads and
// writes to it and wait. The object may outlive the connection: once the
// connection's thread has ended, every call fails at once.
template <class Stream>
class WebSocketConn : public WebSocket, public std::enable_shared_from_this<WebSocketConn<Stream>> {
public:
    WebSocketConn(net::io_context& io, Stream& stream, std::string remote) : io_(io), remote_(std::move(remote)) {
        ws_.emplace(stream);
    }

    websocket::stream<Stream&>& Ws() { return *ws_; }

    // On the connection's thread after the accept: reads until closed, then
    // lets the stream go while its io_context still exists.
    void Run() {
        auto guard = net::make_work_guard(io_);
        {
            std::lock_guard<std::mutex> lk(mu_);
            guard_ = &guard;
        }
        net::post(io_, [self = this->shared_from_this()] { self->readNext(); });
        io_.restart();
        io_.run();
        std::lock_guard<std::mutex> lk(mu_);
        guard_ = nullptr;
        ended_ = closed_ = true;
        for (auto& p : pending_) finish(p, net::error::operation_aborted);
        pending_.clear();
        queue_.clear();
        ws_.reset();
        cv_.notify_all();
    }

    Status Write(std::string_view data, bool binary, std::chrono::milliseconds timeout) override {
        auto done = std::make_shared<Pending>();
        std::string copy(data);
        {
            std::lock_guard<std::mutex> lk(mu_);
            if (closed_ || ended_) return Error("websocket closed");
            pending_.push_back(done);
            net::post(io_, [self = this->shared_from_this(), done, copy = std::move(copy), binary]() mutable {
                self->queue_.push_back(Out{std::move(copy), binary, done});
                if (self->queue_.size() == 1) self->writeNext();
            });
        }
        std::unique_lock<std::mutex> lk(done->mu);
        const bool finished = done->cv.wait_for(lk, timeout, [&] { return done->finished; });
        const beast::error_code ec = done->ec;
        lk.unlock();
        forget(done);
        if (!finished) {
            Close();
            return Error("websocket write timed out");
        }
        if (ec) return Error::Format("websocket write: %s", ec.message());
        return Ok();
    }

    Result<Message> Read(std::chrono::milliseconds timeout) override {
        std::unique_lock<std::mutex> lk(mu_);
        if (!cv_.wait_for(lk, timeout, [&] { return !in_.empty() || closed_; })) return Error("websocket read timed out");
        if (in_.empty()) return Error::Format("websocket closed: %s", closeText_);
        Message m = std::move(in_.front());
        in_.pop_front();
        return m;
    }

    void Close() override {
        std::lock_guard<std::mutex> lk(mu_);
        if (ended_) return;
        net::post(io_, [self = this->shared_from_this()] {
            if (self->closing_ || !self->ws_) return;
            self->closing_ = true;
            self->ws_->async_close(websocket::close_code::normal, [self](beast::error_code) {
                beast::error_code ec;
                if (self->ws_) beast::get_lowest_layer(*self->ws_).socket().close(ec);
            });
        });
    }

    bool Closed() const override {
        std::lock_guard<std::mutex> lk(mu_);
        return closed_;
    }
    std::string RemoteAddr() const override { return remote_; }

private:
    struct Pending {
        std::mutex mu;
        std::condition_variable cv;
        bool finished = false;
        beast::error_code ec;
    };
    struct Out {
        std::string data;
        bool binary;
        std::shared_ptr<Pending> done;
    };

    static void finish(const std::shared_ptr<Pending>& p, beast::error_code ec) {
        std::lock_guard<std::mutex> lk(p->mu);
        if (p->finished) return;
        p->finished = true;
        p->ec = ec;
        p->cv.notify_all();
    }

    void forget(const std::shared_ptr<Pending>& p) {
        std::lock_guard<std::mutex> lk(mu_);
        pending_.erase(std::remove(pending_.begin(), pending_.end(), p), pending_.end());
    }

    void writeNext() {
        Out& o = queue_.front();
        ws_->binary(o.binary);
        ws_->async_write(net::buffer(o.data), [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
            if (self->queue_.empty()) return;
            finish(self->queue_.front().done, ec);
            self->queue_.pop_front();
            if (ec) {
                for (auto& q : self->queue_) finish(q.done, ec);
                self->queue_.clear();
                return;
            }
            if (!self->queue_.empty()) self->writeNext();
        });
    }

    void readNext() {
        ws_->async_read(rbuf_, [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
            if (ec) {
                self->ended(ec);
                return;
            }
            Message m{beast::buffers_to_string(self->rbuf_.data()), self->ws_->got_binary()};
            self->rbuf_.consume(self->rbuf_.size());
            {
                std::lock_guard<std::mutex> lk(self->mu_);
                self->in_.push_back(std::move(m));
            }
            self->cv_.notify_all();
            self->readNext();
        });
    }

    void ended(beast::error_code ec) {
        for (auto& q : queue_) finish(q.done, ec);
        queue_.clear();
        beast::error_code ignored;
        beast::get_lowest_layer(*ws_).socket().close(ignored);
        {
            std::lock_guard<std::mutex> lk(mu_);
            closed_ = true;
            closeText_ = ec == websocket::error::closed ? "closed by the peer" : ec.message();
            if (guard_) guard_->reset();
        }
        cv_.notify_all();
    }

    net::io_context& io_;
    std::optional<websocket::stream<Stream&>> ws_;
    std::string remote_;
    beast::flat_buffer rbuf_;
    std::deque<Out> queue_;  // io thread only
    bool closing_ = false;   // io thread only
    mutable std::mutex mu_;
    std::condition_variable cv_;
    std::deque<Message> in_;
    std::vector<std::shared_ptr<Pending>> pending_;
    bool closed_ = false;
    bool ended_ = false;  // the connection's thread is gone: nothing may be posted
    std::string closeText_;
    net::executor_work_guard<net::io_context::executor_type>* guard_ = nullptr;
};

template <class Stream>
class StreamOut : public StreamWriter {
public:
    StreamOut(net::io_context& io, Stream& stream, std::chrono::milliseconds timeout)
        : io_(io), stream_(stream), timeout_(timeout) {}
    Status Write(std::string_view data) override {
        beast::get_lowest_layer(stream_).expires_after(timeout_);
        auto ec = RunStep(io_, [&](auto done) { net::async_write(stream_, net::buffer(data.data(), data.size()), done); });
        if (ec) return Error::Format("stream write: %s", ec.message());
        return Ok();
    }
    bool PeerGone() override {
        auto& sock = beast::get_lowest_layer(stream_).socket();
        if (!sock.is_open()) return true;
        pollfd p{sock.native_handle(), POLLIN | POLLRDHUP, 0};
        if (::poll(&p, 1, 0) <= 0) return false;
        return (p.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0;
    }

private:
    net::io_context& io_;
    Stream& stream_;
    std::chrono::milliseconds timeout_;
};

// Serves one accepted socket to its end.
template <class Stream>
class Connection : public Takeover {
public:
    Connection(const Server& server, const Settings& conf, std::shared_ptr<net::io_context> io, Stream stream,
               std::string remote, Waiting& waiting)
        : server_(server), conf_(conf), ioOwner_(std::move(io)), io_(*ioOwner_), stream_(std::move(stream)),
          remote_(std::move(remote)), waiting_(waiting) {}

    void Serve();
    // Null once the stream itself was handed over (TLS take-over).
    beast::tcp_stream* Lowest() { return streamGone_ ? nullptr : &beast::get_lowest_layer(stream_); }

    Result<std::unique_ptr<StreamWriter>> OpenStream(const Response& head, std::chrono::milliseconds timeout) override;
    Result<std::shared_ptr<WebSocket>> OpenWebSocket(const Response& head) override;
    Result<RawConnection> OpenRaw() override;

private:
    static constexpr bool kTls = std::is_same_v<Stream, Secure>;
    auto& lowest() { return beast::get_lowest_layer(stream_); }
    void answer(int status, const std::string& text, bool keepAlive);
    beast::error_code write(http::response<http::string_body>& res);
    Request requestHead() const;
    // The server's filters on the head alone; false: refused, answered.
    bool admitted();
    bool sendContinue();

    const Server& server_;
    const Settings& conf_;
    std::shared_ptr<net::io_context> ioOwner_;  // goes with a stream handed over
    net::io_context& io_;
    Stream stream_;
    bool streamGone_ = false;
    std::string remote_;
    Waiting& waiting_;
    beast::flat_buffer buf_;
    std::optional<http::request_parser<http::string_body>> parser_;
    std::shared_ptr<WebSocketConn<Stream>> ws_;
};

}  // namespace pellwin::httpserver
