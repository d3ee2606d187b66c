// The TCP socket under a client's WebSocket, whose end drains the peer.
//
// After the close frame the agent sends on a fault (a message above the read
// limit, bad UTF-8, an unmasked frame) the client may still be writing.
// Closing a socket with unread bytes resets the connection, and the reset can
// reach the client before it has read the close frame: the client's own
// write fails first and it never learns the code. The library's end of a
// TCP WebSocket reads one piece and closes, and waits without end for a
// client that neither sends nor closes; this one sends its FIN, then reads
// and drops what comes until the client closes its side, for at most
// kLingerBound. Over TLS the end is the same below the TLS layer: the
// close_notify goes first, then the FIN, then the reading on.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <memory>
#include <utility>

#include <boost/asio/compose.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/role.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>

namespace pellwin::global {

inline constexpr std::chrono::seconds kLingerBound{5};

class LingeringSocket : public boost::asio::ip::tcp::socket {
public:
    explicit LingeringSocket(boost::asio::ip::tcp::socket s) : boost::asio::ip::tcp::socket(std::move(s)) {}
};

namespace wslinger {

// The drain, run on the socket's executor: the reads and the bound's timer
// meet there only.
class Drain {
public:
    Drain(LingeringSocket& s, boost::beast::role_type role) : s_(s), role_(role) {}

    template <class Self>
    void operator()(Self& self, boost::system::error_code ec = {}, std::size_t = 0) {
        if (!state_) {
            state_ = std::make_shared<State>(s_.get_executor());
            boost::system::error_code ignored;
            // A failed shutdown (the peer is gone) shows in the read below.
            if (role_ == boost::beast::role_type::server) s_.shutdown(boost::asio::socket_base::shutdown_send, ignored);
            state_->timer.expires_after(kLingerBound);
            state_->timer.async_wait([st = state_, &s = s_](const boost::system::error_code& e) {
                if (e || st->over) return;
                st->timedOut = true;
                boost::system::error_code closing;
                s.close(closing);
            });
            readNext(self);
            return;
        }
        if (!ec) {
            readNext(self);
            return;
        }
        // The peer's FIN, or the bound: either way the end went as meant.
        if (ec == boost::asio::error::eof || state_->timedOut) ec = {};
        state_->over = true;
        state_->timer.cancel();
        boost::system::error_code ignored;
        if (role_ == boost::beast::role_type::client) s_.shutdown(boost::asio::socket_base::shutdown_send, ignored);
        s_.close(ignored);
        self.complete(ec);
    }

private:
    struct State {
        explicit State(const boost::asio::ip::tcp::socket::executor_type& ex) : timer(ex) {}
        boost::asio::steady_timer timer;
        bool over = false;
        bool timedOut = false;
        std::array<char, 16 * 1024> buf{};
    };

    template <class Self>
    void readNext(Self& self) {
        auto st = state_;
        s_.async_read_some(boost::asio::buffer(st->buf), std::move(self));
    }

    LingeringSocket& s_;
    boost::beast::role_type role_;
    std::shared_ptr<State> state_;
};

// The same end for a TLS stream: the close_notify goes out and the peer's
// is waited for, within the bound. Once it came the peer may send nothing
// more and the socket closes. What the peer sends instead (the rest of a
// message) fails that wait; the FIN goes out and the bytes from there are
// read off the TCP socket and dropped, as they can no longer be TLS.
class TlsDrain {
public:
    using Tls = boost::beast::ssl_stream<boost::beast::tcp_stream>;
    explicit TlsDrain(Tls& s) : s_(s) {}

    template <class Self>
    void operator()(Self& self, boost::system::error_code ec = {}, std::size_t = 0) {
        auto& tcp = boost::beast::get_lowest_layer(s_).socket();
        if (!state_) {
            state_ = std::make_shared<State>(tcp.get_executor());
            state_->timer.expires_after(kLingerBound);
            state_->timer.async_wait([st = state_, &tcp](const boost::system::error_code& e) {
                if (e || st->over) return;
                st->timedOut = true;
                boost::system::error_code closing;
                tcp.close(closing);
            });
            s_.async_shutdown(std::move(self));
            return;
        }
        if (!state_->draining) {
            if (ec && !state_->timedOut) {
                // The close_notify is behind: the FIN follows.
                state_->draining = true;
                boost::system::error_code ignored;
                tcp.shutdown(boost::asio::socket_base::shutdown_send, ignored);
                tcp.async_read_some(boost::asio::buffer(state_->buf), std::move(self));
                return;
            }
            // The peer's close_notify came (or the bound passed): the end is now.
            ec = {};
        } else if (!ec && !state_->timedOut) {
            tcp.async_read_some(boost::asio::buffer(state_->buf), std::move(self));
            return;
        }
        if (ec == boost::asio::error::eof || state_->timedOut) ec = {};
        state_->over = true;
        state_->timer.cancel();
        boost::system::error_code ignored;
        tcp.close(ignored);
        self.complete(ec);
    }

private:
    struct State {
        explicit State(const boost::asio::ip::tcp::socket::executor_type& ex) : timer(ex) {}
        boost::asio::steady_timer timer;
        bool over = false;
        bool timedOut = false;
        bool draining = false;
        std::array<char, 16 * 1024> buf{};
    };

    Tls& s_;
    std::shared_ptr<State> state_;
};

}  // namespace wslinger

// Found by the WebSocket stream through argument-dependent lookup, in place
// of the library's end for plain TCP sockets.
template <class Handler>
auto async_teardown(boost::beast::role_type role, LingeringSocket& s, Handler&& handler) {
    return boost::asio::async_compose<Handler, void(boost::system::error_code)>(wslinger::Drain(s, role), handler, s);
}

}  // namespace pellwin::global
