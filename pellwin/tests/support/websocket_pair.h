// Two ends of one real WebSocket on 127.0.0.1 (a free port): the server end
// as the agent holds it, and a client end whose reader notices the close.
#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>

#include <sys/socket.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace pellwin::testsupport {

class WebSocketPair {
public:
    using Stream = boost::beast::websocket::stream<boost::asio::ip::tcp::socket>;

    WebSocketPair() : server_(io_), client_(io_) {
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
        reader_ = std::thread([this] { readClient(); });
    }
    ~WebSocketPair() {
        // The reader may be inside a read: end it from the system side only.
        ::shutdown(client_.next_layer().native_handle(), SHUT_RDWR);
        reader_.join();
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

private:
    void readClient() {
        boost::beast::flat_buffer buf;
        boost::system::error_code ec;
        while (!ec) {
            client_.read(buf, ec);
            buf.consume(buf.size());
        }
        std::lock_guard<std::mutex> l(mu_);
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
    std::thread reader_;
};

}  // namespace pellwin::testsupport
