#include "qerpc/qetcp/server.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include "baselib/common/syserror.h"
#include <boost/asio/ip/v6_only.hpp>

#include "qerpc/qetcp/tlsstream.h"

namespace pellwin::qetcp {
namespace {

Result<std::unique_ptr<TCPServer>> listen(const std::string& address, TLSServerConfig tls) {
    auto hp = SplitHostPort(address);
    if (!hp) return Error::Format("listen tcp %s: %s", address, hp.error());
    const auto& [host, port] = hp.value();
    boost::system::error_code ec;
    tcp::endpoint ep;
    if (host.empty()) {
        ep = tcp::endpoint(tcp::v6(), 0);
    } else {
        tcp::resolver resolver(SyncContext());
        auto found = resolver.resolve(host, port, tcp::resolver::passive, ec);
        if (ec || found.empty()) return Error::Format("listen tcp %s: lookup %s: %s", address, host, ec.message());
        ep = found.begin()->endpoint();
    }
    if (host.empty()) {
        int value = 0;
        try {
            value = std::stoi(port);
        } catch (...) {
            return Error::Format("listen tcp %s: unknown port", address);
        }
        if (value < 0 || value > 65535) return Error::Format("listen tcp %s: invalid port", address);
        ep.port(static_cast<unsigned short>(value));
    }
    tcp::acceptor acceptor(SyncContext());
    acceptor.open(ep.protocol(), ec);
    if (ec) return Error::Format("listen tcp %s: socket: %s", address, ec.message());
    if (ep.address().is_v6()) acceptor.set_option(boost::asio::ip::v6_only(false), ec);
    acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
    acceptor.bind(ep, ec);
    if (ec) return Error::Format("listen tcp %s: bind: %s", address, ErrnoText(ec.value()));
    acceptor.listen(boost::asio::socket_base::max_listen_connections, ec);
    if (ec) return Error::Format("listen tcp %s: listen: %s", address, ErrnoText(ec.value()));
    acceptor.non_blocking(true, ec);
    return std::make_unique<TCPServer>(std::move(acceptor), std::move(tls));
}

}  // namespace

Result<std::unique_ptr<TCPServer>> NewTCPServer(const std::string& address) { return listen(address, nullptr); }

Result<std::unique_ptr<TCPServer>> NewTLSTCPServer(const std::string& address, TLSServerConfig tls) {
    auto st = CheckServerConfig(tls);
    if (!st) return st.error();
    return listen(address, std::move(tls));
}

TCPServer::TCPServer(tcp::acceptor acceptor, TLSServerConfig tls)
    : acceptor_(std::move(acceptor)), tls_(std::move(tls)), ct_(tls_ ? "S" : "T") {
    boost::system::error_code ec;
    addr_ = EndpointText(acceptor_.local_endpoint(ec));
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

TCPServer::~TCPServer() {
    (void)Close();
    if (wakeFd_ >= 0) ::close(wakeFd_);
}

bool TCPServer::Closed() const {
    std::lock_guard<std::mutex> l(mu_);
    return closed_;
}

Error TCPServer::acceptError(const std::string& reason) const {
    return Error::Format("accept tcp %s: %s", addr_, reason);
}

Result<ConnectionPtr> TCPServer::Accept() {
    {
        std::lock_guard<std::mutex> l(mu_);
        if (closed_) return acceptError("use of closed network connection");
        accepting_ = true;
    }
    struct Leave {
        TCPServer& s;
        ~Leave() {
            std::lock_guard<std::mutex> l(s.mu_);
            s.accepting_ = false;
            s.idle_.notify_all();
        }
    } leave{*this};

    for (;;) {
        pollfd fds[2] = {{acceptor_.native_handle(), POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        int n = ::poll(fds, wakeFd_ >= 0 ? 2 : 1, -1);
        if (n < 0 && errno == EINTR) continue;
        if (fds[1].revents) return acceptError("use of closed network connection");
        boost::system::error_code ec;
        tcp::socket s(SyncContext());
        acceptor_.accept(s, ec);
        if (ec == boost::asio::error::would_block || ec == boost::asio::error::try_again) continue;
        if (ec) return acceptError("accept4: " + ErrnoText(ec.value()));
        if (!tls_) s.set_option(boost::asio::socket_base::keep_alive(keepAlive_), ec);
        s.set_option(tcp::no_delay(true), ec);
        std::unique_ptr<NetStream> stream;
        if (tls_) {
            stream = std::make_unique<TlsStream>(std::move(s), tls_, TlsStream::Role::server);
        } else {
            stream = std::make_unique<TcpStream>(std::move(s));
        }
        if (!stream->Valid()) return acceptError("eventfd: " + ErrnoText(stream->WakeErrno()));
        return NewConnection(std::move(stream), ct_);
    }
}

Status TCPServer::Close() {
    std::unique_lock<std::mutex> l(mu_);
    if (closed_) return acceptError("use of closed network connection");
    closed_ = true;
    if (wakeFd_ >= 0) {
        uint64_t one = 1;
        [[maybe_unused]] auto n = ::write(wakeFd_, &one, sizeof one);
    }
    idle_.wait(l, [&] { return !accepting_; });
    boost::system::error_code ec;
    acceptor_.close(ec);
    return Ok();
}

}  // namespace pellwin::qetcp
