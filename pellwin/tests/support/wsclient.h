// A client of the agent's session WebSocket over a real socket on
// 127.0.0.1: the handshake with the headers a test picks (token, Origin),
// the status the server answered, messages sent as text, binary or raw
// bytes, and a reader that keeps every message and the close it met. A
// client made not to read stands for one that stopped. Over TLS when given
// the CA to trust.
#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <sys/socket.h>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

namespace pellwin::testsupport {

class WsClient {
public:
    struct Message {
        std::string data;
        bool binary = false;
    };
    struct Options {
        std::string path = "/ws/pellora";
        std::vector<std::pair<std::string, std::string>> headers;
        bool reads = true;
        int receiveBuffer = 0;  // bytes; 0: the system's
        std::string caFile;     // set: TLS, trusting this CA only
    };

    WsClient(uint16_t port, Options opts) : tls_(boost::asio::ssl::context::tls_client), ws_(stream(opts.caFile)) {
        namespace ip = boost::asio::ip;
        auto& sock = Tcp();
        sock.open(ip::tcp::v4());
        if (opts.receiveBuffer > 0) sock.set_option(boost::asio::socket_base::receive_buffer_size(opts.receiveBuffer));
        sock.connect(ip::tcp::endpoint(ip::make_address("127.0.0.1"), port));
        const auto local = sock.local_endpoint();
        local_ = local.address().to_string() + ":" + std::to_string(local.port());
        if (auto* secure = std::get_if<Secure>(&ws_)) {
            secure->next_layer().handshake(boost::asio::ssl::stream_base::client, ec_);
            if (ec_) return;
        }
        std::visit(
            [&](auto& ws) {
                ws.set_option(boost::beast::websocket::stream_base::decorator(
                    [h = opts.headers](boost::beast::websocket::request_type& req) {
                        for (const auto& [k, v] : h) req.set(k, v);
                    }));
                boost::beast::websocket::response_type res;
                ws.handshake(res, "127.0.0.1", opts.path, ec_);
                status_ = static_cast<int>(res.result_int());
                body_ = res.body();
            },
            ws_);
        if (ec_) return;
        // Everything on the stream from here runs on the one I/O thread.
        work_.emplace(io_.get_executor());
        if (opts.reads) boost::asio::post(io_, [this] { readNext(); });
        runner_ = std::thread([this] { io_.run(); });
    }
    ~WsClient() {
        ::shutdown(Tcp().native_handle(), SHUT_RDWR);
        work_.reset();
        if (runner_.joinable()) runner_.join();
    }
    WsClient(const WsClient&) = delete;
    WsClient& operator=(const WsClient&) = delete;

    bool Open() const { return !ec_; }
    int Status() const { return status_; }
    const std::string& Body() const { return body_; }
    const boost::system::error_code& HandshakeError() const { return ec_; }
    // The client's address as the agent sees it ("127.0.0.1:port").
    const std::string& Local() const { return local_; }

    bool SendText(const std::string& s) { return send(s, false); }
    bool SendBinary(const std::string& s) { return send(s, true); }
    // Bytes straight onto the socket, framing and all.
    bool SendRaw(const std::string& bytes) {
        return onIo([&](Done done) {
            std::visit(
                [&](auto& ws) {
                    boost::asio::async_write(ws.next_layer(), boost::asio::buffer(bytes),
                                             [done](const boost::system::error_code& ec, size_t) { done(ec); });
                },
                ws_);
        });
    }
    // A normal close from the client; the reader goes on to the end.
    void Close() {
        (void)onIo([&](Done done) {
            std::visit([&](auto& ws) { ws.async_close(boost::beast::websocket::close_code::normal, done); }, ws_);
        });
    }
    // The TCP connection ends without a close frame.
    void Drop() { ::shutdown(Tcp().native_handle(), SHUT_RDWR); }

    std::vector<Message> Messages() {
        std::lock_guard<std::mutex> l(mu_);
        return messages_;
    }
    bool WaitMessages(size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        std::unique_lock<std::mutex> l(mu_);
        return cv_.wait_for(l, timeout, [&] { return messages_.size() >= n || ended_; }) && messages_.size() >= n;
    }
    // The reader met the end: the server's close or a dropped connection.
    bool WaitEnded(std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        std::unique_lock<std::mutex> l(mu_);
        return cv_.wait_for(l, timeout, [&] { return ended_; });
    }
    // The code of the server's close frame; 0 without one.
    int CloseCode() {
        std::lock_guard<std::mutex> l(mu_);
        return closeCode_;
    }

private:
    using Plain = boost::beast::websocket::stream<boost::asio::ip::tcp::socket>;
    using Secure = boost::beast::websocket::stream<boost::beast::ssl_stream<boost::asio::ip::tcp::socket>>;
    using Done = std::function<void(const boost::system::error_code&)>;

    std::variant<Plain, Secure> stream(const std::string& caFile) {
        if (caFile.empty()) return std::variant<Plain, Secure>(std::in_place_type<Plain>, io_);
        tls_.load_verify_file(caFile);
        tls_.set_verify_mode(boost::asio::ssl::verify_peer);
        return std::variant<Plain, Secure>(std::in_place_type<Secure>, io_, tls_);
    }
    boost::asio::ip::tcp::socket& Tcp() {
        return std::visit([](auto& ws) -> boost::asio::ip::tcp::socket& { return boost::beast::get_lowest_layer(ws); },
                          ws_);
    }
    // Starts one operation on the I/O thread and waits for its end.
    bool onIo(const std::function<void(Done)>& start) {
        if (!runner_.joinable()) return false;
        std::lock_guard<std::mutex> one(sendMu_);
        auto result = std::make_shared<std::promise<boost::system::error_code>>();
        auto got = result->get_future();
        boost::asio::post(io_, [&start, result] {
            start([result](const boost::system::error_code& ec) { result->set_value(ec); });
        });
        return !got.get();
    }
    bool send(const std::string& s, bool binary) {
        return onIo([&](Done done) {
            std::visit(
                [&](auto& ws) {
                    ws.binary(binary);
                    ws.async_write(boost::asio::buffer(s),
                                   [done](const boost::system::error_code& ec, size_t) { done(ec); });
                },
                ws_);
        });
    }
    void readNext() {
        std::visit(
            [this](auto& ws) {
                ws.async_read(buf_, [this, &ws](const boost::system::error_code& ec, size_t) {
                    std::lock_guard<std::mutex> l(mu_);
                    if (ec) {
                        closeCode_ = ws.reason().code;
                        ended_ = true;
                        cv_.notify_all();
                        return;
                    }
                    messages_.push_back({boost::beast::buffers_to_string(buf_.data()), ws.got_binary()});
                    buf_.consume(buf_.size());
                    cv_.notify_all();
                    boost::asio::post(io_, [this] { readNext(); });
                });
            },
            ws_);
    }

    boost::asio::io_context io_;
    boost::asio::ssl::context tls_;
    std::variant<Plain, Secure> ws_;
    boost::system::error_code ec_;
    int status_ = 0;
    std::string body_;
    std::string local_;
    std::mutex sendMu_;
    std::mutex mu_;
    std::condition_variable cv_;
    std::vector<Message> messages_;
    bool ended_ = false;
    int closeCode_ = 0;
    boost::beast::flat_buffer buf_;  // I/O thread only
    std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work_;
    std::thread runner_;
};

}  // namespace pellwin::testsupport
