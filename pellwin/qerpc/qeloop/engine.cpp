#include "qerpc/qeloop/engine.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>

#include <cerrno>
#include <cstring>
#include <exception>
#include <functional>
#include <thread>
#include <vector>

#include "asioserver/acceptor.h"
#include "logs/qelog.h"
#include "qerpc/qetcp/netstream.h"
#include "qerpc/qetcp/url.h"

namespace pellwin::qeloop {

namespace asio = boost::asio;
using asio::ip::tcp;
using asio::ip::udp;
using ReusePort = asio::detail::socket_option::boolean<SOL_SOCKET, SO_REUSEPORT>;

namespace {

constexpr size_t kReadChunk = 64 * 1024;

Error closedError() { return Error("use of closed network connection"); }

Error fromCode(const boost::system::error_code& ec) {
    if (ec == asio::error::eof) return Error::Eof();
    return Error(ec.message());
}

std::string udpText(const udp::endpoint& ep) { return qetcp::EndpointText(tcp::endpoint(ep.address(), ep.port())); }

void logHandlerFailure(const char* event, const char* what) {
    logs::DefaultLog()->Warnf("qeloop, %s failed: %s.", event, what);
}

// Runs an event handler; one that throws is logged and its connection closed.
template <typename Fn, typename R>
R guarded(const char* event, R onFailure, Fn&& fn) {
    try {
        return fn();
    } catch (const std::exception& e) {
        logHandlerFailure(event, e.what());
    } catch (...) {
        logHandlerFailure(event, "unknown exception");
    }
    return onFailure;
}

}  // namespace

struct LoopConn::Stream {
    explicit Stream(tcp::socket s) : sock(std::move(s)), fd(sock.native_handle()) {}
    tcp::socket sock;
    const int fd;
    // Writers of any thread meet here; the socket closes under it too, so a
    // direct send never reaches a closed descriptor.
    std::mutex wmu;
    bool closed = false;
    Bytes out;             // waiting behind the send in flight
    bool writing = false;  // a send of the loop is in flight
    Bytes sending;         // the loop's send in flight (loop only)
    bool reading = false;  // loop only
    bool paused = false;   // loop only: not read while too much waits
};

struct LoopConn::Peer {
    udp::endpoint ep;
};

struct Engine::Impl {
    Impl(EventHandler& h, const Options& o) : handler(h), opts(o) {}
    EventHandler& handler;
    const Options opts;
    std::string addr;
    // The loops' threads, the stream listeners and the open streams.
    std::unique_ptr<asioserver::Acceptor<LoopConn>> server;
    std::vector<std::shared_ptr<Loop>> loops;
    std::atomic<bool> stopping{false};

    void stop();
};

struct Loop : std::enable_shared_from_this<Loop> {
    Loop(int i, Engine::Impl& e, asioserver::LanePtr l)
        : index(i), eng(e), lane(std::move(l)), io(lane->Io()), rbuf(kReadChunk) {}

    const int index;
    Engine::Impl& eng;  // used on the loop's thread while the engine runs
    // Shared with the connections: their sockets live on its io_context.
    const asioserver::LanePtr lane;
    asio::io_context& io;
    std::unique_ptr<udp::socket> dgram;
    std::mutex dgramMu;  // sends of any thread, and the close
    int dgramFd = -1;
    udp::endpoint from;
    std::vector<uint8_t> rbuf;  // one read at a time on a loop
    std::optional<NetAddr> dgramLocal;
    bool shutting = false;

    // Hands fn to the loop; false once the loop has ended.
    bool post(std::function<void()> fn) { return lane->Post(std::move(fn)); }

    // The datagram socket; the server core ends the streams.
    void shutdown() {
        if (shutting) return;
        shutting = true;
        boost::system::error_code ec;
        if (dgram) {
            std::lock_guard<std::mutex> l(dgramMu);
            dgram->close(ec);
        }
    }

    // Streams: a connection for a socket accepted onto this loop.
    LoopConnPtr makeConn(tcp::socket s) {
        boost::system::error_code ec;
        s.set_option(tcp::no_delay(true), ec);
        s.non_blocking(true, ec);
        auto c = LoopConnPtr(new LoopConn(shared_from_this(), false));
        auto l = s.local_endpoint(ec);
        if (!ec) c->local_ = NetAddr{"tcp", qetcp::EndpointText(l)};
        auto r = s.remote_endpoint(ec);
        if (!ec) c->remote_ = NetAddr{"tcp", qetcp::EndpointText(r)};
        c->stream_ = std::make_unique<LoopConn::Stream>(std::move(s));
        return c;
    }

    void opened(const LoopConnPtr& c) {
        auto first = guarded("OnOpen", std::make_pair(Bytes(), Action::Close), [&] { return eng.handler.OnOpen(c); });
        if (!first.first.empty()) (void)c->Write(first.first.data(), first.first.size());
        if (apply(c, first.second)) armRead(c);
    }

    // Carries out a handler's action; false when the connection is gone.
    bool apply(const LoopConnPtr& c, Action a) {
        if (a == Action::Shutdown) {
            // Ends the engine from its own thread without waiting for it.
            eng.stop();
            return false;
        }
        if (a == Action::Close) {
            closeConn(c, std::nullopt);
            return false;
        }
        return !c->closed_;
    }

    void armRead(const LoopConnPtr& c) {
        auto& st = *c->stream_;
        if (c->closed_ || st.reading) return;
        {
            std::lock_guard<std::mutex> l(st.wmu);
            st.paused = st.out.size() + st.sending.size() > eng.opts.WriteHighWater;
        }
        if (st.paused) return;  // the send that drains it reads again
        st.reading = true;
        st.sock.async_wait(tcp::socket::wait_read, [self = shared_from_this(), c](const boost::system::error_code& ec) {
            c->stream_->reading = false;
            if (c->closed_) return;
            if (ec) {
                self->closeConn(c, fromCode(ec));
                return;
            }
            self->readable(c);
        });
    }

    void readable(const LoopConnPtr& c) {
        boost::system::error_code ec;
        size_t n = c->stream_->sock.read_some(asio::buffer(rbuf), ec);
        if (ec == asio::error::would_block || ec == asio::error::try_again) {
            armRead(c);
            return;
        }
        if (ec) {
            closeConn(c, fromCode(ec));
            return;
        }
        c->in_.Append(rbuf.data(), n);
        Action a = guarded("OnTraffic", Action::Close, [&] { return eng.handler.OnTraffic(c); });
        if (apply(c, a)) armRead(c);
    }

    // Sends what waits, one write at a time, until nothing is left.
    void startSend(const LoopConnPtr& c) {
        auto& st = *c->stream_;
        {
            std::lock_guard<std::mutex> l(st.wmu);
            if (st.closed || st.out.empty()) {
                st.writing = false;
                return;
            }
            st.sending.swap(st.out);
            st.out.clear();
        }
        asio::async_write(st.sock, asio::buffer(st.sending),
                          [self = shared_from_this(), c](const boost::system::error_code& ec, size_t) {
                              auto& s = *c->stream_;
                              s.sending.clear();
                              if (c->closed_) return;
                              if (ec) {
                                  self->closeConn(c, fromCode(ec));
                                  return;
                              }
                              bool more;
                              {
                                  std::lock_guard<std::mutex> l(s.wmu);
                                  more = !s.out.empty();
                                  if (!more) s.writing = false;
                              }
                              if (more) {
                                  self->startSend(c);
                              } else if (s.paused) {
                                  s.paused = false;
                                  self->armRead(c);
                              }
                          });
    }

    void closeConn(const LoopConnPtr& c, std::optional<Error> err) {
        if (c->closed_) return;
        c->closed_ = true;
        c->closedFlag_.store(true);
        if (c->stream_) {
            boost::system::error_code ec;
            std::lock_guard<std::mutex> l(c->stream_->wmu);
            c->stream_->closed = true;
            c->stream_->sock.shutdown(tcp::socket::shutdown_both, ec);
            c->stream_->sock.close(ec);
        }
        if (c->stream_) eng.server->Remove(c.get());
        guarded("OnClose", Action::None, [&] { return eng.handler.OnClose(c, err); });
    }

    // Datagrams.
    void armRecv() {
        dgram->async_receive_from(asio::buffer(rbuf), from,
                                  [self = shared_from_this()](const boost::system::error_code& ec, size_t n) {
                                      if (self->shutting) return;
                                      if (ec) {
                                          if (ec == asio::error::operation_aborted) return;
                                          self->armRecv();
                                          return;
                                      }
                                      self->datagram(n);
                                      self->armRecv();
                                  });
    }

    void datagram(size_t n) {
        auto c = LoopConnPtr(new LoopConn(shared_from_this(), true));
        c->local_ = dgramLocal;
        c->remote_ = NetAddr{"udp", udpText(from)};
        c->peer_ = std::make_unique<LoopConn::Peer>(LoopConn::Peer{from});
        c->in_.Append(rbuf.data(), n);
        Action a = guarded("OnTraffic", Action::Close, [&] { return eng.handler.OnTraffic(c); });
        // Closing a datagram connection only tells the handler: the socket
        // is shared by every peer.
        if (a == Action::Close) {
            closeConn(c, std::nullopt);
        } else if (a == Action::Shutdown) {
            (void)apply(c, a);
        }
    }
};

LoopConn::LoopConn(std::shared_ptr<Loop> loop, bool datagram) : loop_(std::move(loop)), datagram_(datagram) {}

LoopConn::~LoopConn() = default;

void LoopConn::Start() { loop_->opened(shared_from_this()); }

int LoopConn::LoopIndex() const { return loop_->index; }

Result<size_t> LoopConn::Write(const uint8_t* buf, size_t n) {
    if (datagram_) {
        std::lock_guard<std::mutex> l(loop_->dgramMu);
        if (!loop_->dgram || !loop_->dgram->is_open()) return closedError();
        long k = ::sendto(loop_->dgramFd, buf, n, MSG_NOSIGNAL, peer_->ep.data(), static_cast<socklen_t>(peer_->ep.size()));
        if (k < 0) return Error(std::strerror(errno));
        return static_cast<size_t>(k);
    }
    auto& st = *stream_;
    std::unique_lock<std::mutex> l(st.wmu);
    if (st.closed) return closedError();
    size_t done = 0;
    if (!st.writing && st.out.empty()) {
        // Nothing waits: the socket takes what it can now, from this thread.
        long k = ::send(st.fd, buf, n, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (k < 0) {
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return Error(std::strerror(errno));
            k = 0;
        }
        done = static_cast<size_t>(k);
    }
    if (done == n) return n;
    st.out.insert(st.out.end(), buf + done, buf + n);
    if (st.writing) return n;
    st.writing = true;
    l.unlock();
    auto self = shared_from_this();
    if (!loop_->post([self] { self->loop_->startSend(self); })) {
        std::lock_guard<std::mutex> g(st.wmu);
        st.writing = false;
        return closedError();
    }
    return n;
}

Status LoopConn::Close() {
    if (datagram_ || closedFlag_.load()) return Ok();
    auto self = shared_from_this();
    // Always deferred: the caller may be inside an event of this connection.
    (void)loop_->post([self] { self->loop_->closeConn(self, std::nullopt); });
    return Ok();
}

Engine::Engine(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Engine::~Engine() = default;

const std::string& Engine::Addr() const { return impl_->addr; }

int Engine::Loops() const { return static_cast<int>(impl_->loops.size()); }

void Engine::Impl::stop() {
    if (stopping.exchange(true)) return;
    for (auto& l : loops) (void)l->post([l] { l->shutdown(); });
    server->Shutdown();
}

void Engine::Stop() { impl_->stop(); }

namespace {

Result<asio::ip::address> parseHost(const std::string& host) {
    if (host.empty()) return asio::ip::address(asio::ip::address_v4::any());
    boost::system::error_code ec;
    auto a = asio::ip::make_address(host == "localhost" ? "127.0.0.1" : host, ec);
    if (ec) return Error::Format("qeloop, bad listen address: %s", host);
    return a;
}

template <typename Sock>
Error bindError(const std::string& addr, const boost::system::error_code& ec) {
    return Error::Format("listen %s: %s", addr, ec.message());
}

Status bindStream(tcp::acceptor& a, const tcp::endpoint& ep, bool reusePort, const std::string& text) {
    boost::system::error_code ec;
    a.open(ep.protocol(), ec);
    if (!ec) a.set_option(tcp::acceptor::reuse_address(true), ec);
    if (!ec && reusePort) a.set_option(ReusePort(true), ec);
    if (!ec) a.bind(ep, ec);
    if (!ec) a.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) return bindError<tcp>(text, ec);
    return Ok();
}

}  // namespace

Status Run(EventHandler& handler, const std::string& protoAddr, const Options& opts) {
    auto u = qetcp::ParseURL(protoAddr);
    if (!u) return u.error();
    const std::string& scheme = u.value().Scheme;
    if (scheme != "tcp" && scheme != "udp") return Error::Format("qeloop, not support network: %s", scheme);
    auto hp = qetcp::SplitHostPort(u.value().Host);
    if (!hp) return hp.error();
    auto host = parseHost(hp.value().first);
    if (!host) return host.error();
    int port = 0;
    try {
        port = hp.value().second.empty() ? 0 : std::stoi(hp.value().second);
    } catch (const std::exception&) {
        port = -1;
    }
    if (port < 0 || port > 65535) return Error::Format("qeloop, bad listen port: %s", hp.value().second);

    auto impl = std::make_unique<Engine::Impl>(handler, opts);
    const bool stream = scheme == "tcp";
    int loops = 1;
    if (stream && opts.Multicore) {
        loops = opts.NumEventLoop > 0 ? opts.NumEventLoop : static_cast<int>(std::thread::hardware_concurrency());
        if (loops < 1) loops = 1;
    }
    Engine::Impl* raw = impl.get();
    impl->server = std::make_unique<asioserver::Acceptor<LoopConn>>(
        asioserver::AcceptorOptions{loops, 1, stream && opts.ReusePort},
        [raw](tcp::socket s, int lane) { return raw->loops[static_cast<size_t>(lane)]->makeConn(std::move(s)); },
        [](const boost::system::error_code& ec) { logs::DefaultLog()->Warnf("qeloop, accept: %s.", ec.message()); });
    for (int i = 0; i < loops; ++i) impl->loops.push_back(std::make_shared<Loop>(i, *impl, impl->server->Lane(i)));

    if (stream) {
        // Without port reuse only the first loop accepts; with it, every
        // loop listens on what the first one bound.
        tcp::endpoint ep(host.value(), static_cast<uint16_t>(port));
        const std::string text = u.value().Host;
        auto st = impl->server->Listen([&ep, &opts, &text](tcp::acceptor& a, int i) {
            Status bound = bindStream(a, ep, opts.ReusePort, text);
            if (bound && i == 0) ep = a.local_endpoint();
            return bound;
        });
        if (!st) return st;
        impl->addr = qetcp::EndpointText(ep);
    } else {
        auto& l = *impl->loops[0];
        boost::system::error_code ec;
        udp::endpoint ep(host.value(), static_cast<uint16_t>(port));
        l.dgram = std::make_unique<udp::socket>(l.io);
        l.dgram->open(ep.protocol(), ec);
        if (!ec) l.dgram->bind(ep, ec);
        if (ec) return bindError<udp>(u.value().Host, ec);
        impl->addr = udpText(l.dgram->local_endpoint());
        l.dgramLocal = NetAddr{"udp", impl->addr};
        l.dgramFd = l.dgram->native_handle();
    }

    Engine eng(std::move(impl));
    auto& in = *eng.impl_;
    Action boot = guarded("OnBoot", Action::Shutdown, [&] { return handler.OnBoot(eng); });
    if (boot == Action::Shutdown) eng.Stop();
    for (auto& l : in.loops)
        if (l->dgram) l->armRecv();
    in.server->Start();
    in.server->Join();
    guarded("OnShutdown", 0, [&] {
        handler.OnShutdown(eng);
        return 0;
    });
    return Ok();
}

}  // namespace pellwin::qeloop
