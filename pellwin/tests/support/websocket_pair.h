// Two ends of one real WebSocket on 127.0.0.1 (a free port): the server end
// as the agent holds it, and a client end whose reader keeps what arrives
// and notices the close. A client that never reads stands for one that
// stopped.
#pragma once

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>

#include <sys/socket.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace pellwin::testsupport {

class WebSocketPair {
public:
    using Stream = boost::beast::websocket::stream<boost::asio::ip::tcp::socket>;

    explicit WebSocketPair(bool clientReads = true) : server_(io_), client_(io_) {
        namespace ip = boost::asio::ip;
        ip::tcp::acceptor acceptor(io_, ip::tcp::endpoint(ip::make_address("127.0.0.1"), 0));
        std::thread accepting([&] {
            acceptor.accept(server_.next_layer());
            server_.accept();
        });
        client_.next_layer().connect(acceptor.local_endpoint());
        client_.handshake("127.0.0.1", "/ws");
        accepting.join();
        const auto ep = server_.next_layer().remote_endpoint();
        remote_ = ep.address().to_string() + ":" + std::to_string(ep.port());
        if (clientReads) reader_ = std::thread([this] { readClient(); });
    }
    ~WebSocketPair() {
        // The reader may be inside a read: end it from the system side only.
        ::shutdown(client_.next_layer().native_handle(), SHUT_RDWR);
        if (reader_.joinable()) reader_.join();
        work_.reset();
        io_.stop();
        if (runner_.joinable()) runner_.join();
    }
    WebSocketPair(const WebSocketPair&) = delete;
    WebSocketPair& operator=(const WebSocketPair&) = delete;

    // The client's address as the server end sees it.
    const std::string& RemoteAddr() const { return remote_; }
    // Closes the server end with a normal close.
    void CloseServer() {
        std::lock_guard<std::mutex> l(serverMu_);
        boost::system::error_code ec;
        server_.close(boost::beast::websocket::close_code::normal, ec);
    }
    bool WaitClientClosed(std::chrono::milliseconds timeout) {
        std::unique_lock<std::mutex> l(mu_);
        return cv_.wait_for(l, timeout, [&] { return clientClosed_; });
    }
    bool ClientClosed() {
        std::lock_guard<std::mutex> l(mu_);
        return clientClosed_;
    }
    // The code of the close frame the client received; 0 while none came.
    int CloseCode() {
        std::lock_guard<std::mutex> l(mu_);
        return closeCode_;
    }

    // The server end's socket, for a writer that runs on Io(); RunIo runs
    // its handlers until the pair goes.
    boost::asio::ip::tcp::socket TakeServerSocket() { return std::move(server_.next_layer()); }
    void RunIo() {
        work_.emplace(io_.get_executor());
        runner_ = std::thread([this] { io_.run(); });
    }
    // The whole messages the client received, in order.
    std::vector<std::string> Messages() {
        std::lock_guard<std::mutex> l(mu_);
        return messages_;
    }
    bool WaitMessages(size_t n, std::chrono::milliseconds timeout) {
        std::unique_lock<std::mutex> l(mu_);
        return cv_.wait_for(l, timeout, [&] { return messages_.size() >= n || clientClosed_; }) &&
               messages_.size() >= n;
    }

private:
    void readClient() {
        boost::beast::flat_buffer buf;
        boost::system::error_code ec;
        while (!ec) {
            client_.read(buf, ec);
            if (!ec) {
                std::lock_guard<std::mutex> l(mu_);
                messages_.push_back(boost::beast::buffers_to_string(buf.data()));
                cv_.notify_all();
            }
            buf.consume(buf.size());
        }
        std::lock_guard<std::mutex> l(mu_);
        closeCode_ = client_.reason().code;
        clientClosed_ = true;
        cv_.notify_all();
    }

    boost::asio::io_context io_;
    Stream server_;
    Stream client_;
    std::string remote_;
    std::mutex serverMu_;
    std::mutex mu_;
    std::condition_variable cv_;
    bool clientClosed_ = false;
    int closeCode_ = 0;
    std::vector<std::string> messages_;
    std::thread reader_;
    std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work_;
    std::thread runner_;
};

}  // namespace pellwin::testsupport
