// What a client's WebSocket runs on: the lingering TCP socket of a plain
// connection, or the TLS stream of a secure one (shared with the owner that
// keeps its I/O context running). The WebSocket layer sees one stream; the
// writer and the read task reach the TCP socket under either.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <utility>

#include <boost/asio/async_result.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/role.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>

#include "common/global/wslinger.h"

namespace pellwin::global {

class SessionSocket {
public:
    using Tls = boost::beast::ssl_stream<boost::beast::tcp_stream>;
    using executor_type = boost::asio::any_io_executor;

    explicit SessionSocket(LingeringSocket plain) : plain_(std::move(plain)) {}
    explicit SessionSocket(std::shared_ptr<Tls> tls) : tls_(std::move(tls)) {}

    executor_type get_executor() noexcept { return tls_ ? tls_->get_executor() : plain_->get_executor(); }

    bool Secure() const { return tls_ != nullptr; }
    boost::asio::ip::tcp::socket& Tcp() { return tls_ ? boost::beast::get_lowest_layer(*tls_).socket() : *plain_; }
    LingeringSocket& Plain() { return *plain_; }
    Tls& TlsStream() { return *tls_; }

    template <class Buffers, class Token>
    auto async_read_some(const Buffers& buffers, Token&& token) {
        return boost::asio::async_initiate<Token, void(boost::system::error_code, std::size_t)>(
            [this](auto handler, const Buffers& b) {
                if (tls_) tls_->async_read_some(b, std::move(handler));
                else plain_->async_read_some(b, std::move(handler));
            },
            token, buffers);
    }

    template <class Buffers, class Token>
    auto async_write_some(const Buffers& buffers, Token&& token) {
        return boost::asio::async_initiate<Token, void(boost::system::error_code, std::size_t)>(
            [this](auto handler, const Buffers& b) {
                if (tls_) tls_->async_write_some(b, std::move(handler));
                else plain_->async_write_some(b, std::move(handler));
            },
            token, buffers);
    }

private:
    std::optional<LingeringSocket> plain_;
    std::shared_ptr<Tls> tls_;
};

// Found by the WebSocket stream through argument-dependent lookup: the
// lingering end of either form.
template <class Handler>
void async_teardown(boost::beast::role_type role, SessionSocket& s, Handler&& handler) {
    if (!s.Secure()) {
        async_teardown(role, s.Plain(), std::forward<Handler>(handler));
        return;
    }
    boost::asio::async_compose<Handler, void(boost::system::error_code)>(wslinger::TlsDrain(s.TlsStream()), handler,
                                                                           s.Tcp());
}

// The WebSocket stream's own time-out closes the stream's lowest layer.
inline void beast_close_socket(SessionSocket& s) {
    boost::system::error_code ignored;
    s.Tcp().close(ignored);
}

}  // namespace pellwin::global
