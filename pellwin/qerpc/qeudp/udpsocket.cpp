#include "qerpc/qeudp/udpsocket.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "baselib/common/syserror.h"
#include "qerpc/qetcp/netstream.h"

namespace pellwin::qeudp {

// Marks a call that uses the socket; false once the socket is closed.
class UDPSocket::Use {
public:
    explicit Use(UDPSocket& s) : s_(s) {
        std::lock_guard<std::mutex> l(s_.mu_);
        ok_ = !s_.closed_;
        if (ok_) ++s_.users_;
    }
    ~Use() {
        if (!ok_) return;
        std::lock_guard<std::mutex> l(s_.mu_);
        if (--s_.users_ == 0) s_.idle_.notify_all();
    }
    bool ok() const { return ok_; }

private:
    UDPSocket& s_;
    bool ok_;
};

std::string EndpointText(const udp::endpoint& ep) { return qetcp::HostPortText(ep.address(), ep.port()); }

Result<udp::endpoint> ResolveUDP4(const std::string& address) {
    auto hp = qetcp::SplitHostPort(address);
    if (!hp) return hp.error();
    const auto& [host, port] = hp.value();
    boost::system::error_code ec;
    udp::resolver resolver(qetcp::SyncContext());
    auto found = resolver.resolve(udp::v4(), host.empty() ? "127.0.0.1" : host, port, ec);
    if (ec) return Error::Format("lookup %s: %s", host.empty() ? port : host, ec.message());
    if (found.empty()) return Error::Format("lookup %s: no suitable address found", host);
    return found.begin()->endpoint();
}

UDPSocket::UDPSocket(udp::socket s) : socket_(std::move(s)) {
    boost::system::error_code ec;
    socket_.non_blocking(true, ec);
    local_ = socket_.local_endpoint(ec);
    localText_ = EndpointText(local_);
    auto r = socket_.remote_endpoint(ec);
    if (!ec) {
        connected_ = true;
        remoteText_ = EndpointText(r);
    }
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

UDPSocket::~UDPSocket() {
    boost::system::error_code ec;
    socket_.close(ec);
    if (wakeFd_ >= 0) ::close(wakeFd_);
}

Result<std::shared_ptr<UDPSocket>> UDPSocket::Listen(const udp::endpoint& local, bool reuse) {
    boost::system::error_code ec;
    udp::socket s(qetcp::SyncContext());
    s.open(local.protocol(), ec);
    if (ec) return Error::Format("listen udp %s: socket: %s", EndpointText(local), ec.message());
    if (reuse) s.set_option(boost::asio::socket_base::reuse_address(true), ec);
    s.bind(local, ec);
    if (ec) return Error::Format("listen udp %s: bind: %s", EndpointText(local), ec.message());
    auto sock = std::shared_ptr<UDPSocket>(new UDPSocket(std::move(s)));
    if (sock->wakeFd_ < 0) return Error::Format("listen udp %s: %s", EndpointText(local), ErrnoText(errno));
    return sock;
}

Result<std::shared_ptr<UDPSocket>> UDPSocket::Dial(const udp::endpoint& remote) {
    boost::system::error_code ec;
    udp::socket s(qetcp::SyncContext());
    s.open(remote.protocol(), ec);
    if (ec) return Error::Format("dial udp %s: socket: %s", EndpointText(remote), ec.message());
    s.connect(remote, ec);
    if (ec) return Error::Format("dial udp %s: connect: %s", EndpointText(remote), ec.message());
    auto sock = std::shared_ptr<UDPSocket>(new UDPSocket(std::move(s)));
    if (sock->wakeFd_ < 0) return Error::Format("dial udp %s: %s", EndpointText(remote), ErrnoText(errno));
    return sock;
}

Error UDPSocket::opError(const char* op, const std::string& reason) const {
    if (connected_) return Error::Format("%s udp %s->%s: %s", op, localText_, remoteText_, reason);
    return Error::Format("%s udp %s: %s", op, localText_, reason);
}

bool UDPSocket::Closed() const {
    std::lock_guard<std::mutex> l(mu_);
    return closed_;
}

Status UDPSocket::Close() {
    {
        std::unique_lock<std::mutex> l(mu_);
        if (closed_) return closedError("close");
        closed_ = true;
        uint64_t one = 1;
        [[maybe_unused]] auto n = ::write(wakeFd_, &one, sizeof one);
        idle_.wait(l, [&] { return users_ == 0; });
    }
    boost::system::error_code ec;
    socket_.close(ec);
    if (ec) return opError("close", ec.message());
    return Ok();
}

UDPSocket::Wait UDPSocket::waitFor(short events, Deadline deadline) {
    for (;;) {
        int timeoutMs = -1;
        if (deadline != qetcp::kNoDeadline) {
            auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - qetcp::Clock::now()).count();
            if (left <= 0) return Wait::Timeout;
            timeoutMs = left > 1 << 30 ? 1 << 30 : static_cast<int>(left);
        }
        pollfd fds[2] = {{socket_.native_handle(), events, 0}, {wakeFd_, POLLIN, 0}};
        int n = ::poll(fds, 2, timeoutMs);
        if (n < 0 && errno == EINTR) continue;
        if (fds[1].revents) return Wait::Woken;
        if (n > 0) return Wait::Ready;
    }
}

Result<size_t> UDPSocket::ReadFrom(uint8_t* buf, size_t n, udp::endpoint& from) {
    Use use(*this);
    if (!use.ok()) return closedError("read");
    for (;;) {
        socklen_t len = static_cast<socklen_t>(from.capacity());
        ssize_t k = ::recvfrom(socket_.native_handle(), buf, n, MSG_DONTWAIT, from.data(), &len);
        if (k >= 0) {
            from.resize(len);
            return static_cast<size_t>(k);
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return opError("read", ErrnoText(errno));
        if (waitFor(POLLIN, qetcp::kNoDeadline) == Wait::Woken) return closedError("read");
    }
}

Result<size_t> UDPSocket::Read(uint8_t* buf, size_t n, Deadline deadline) {
    Use use(*this);
    if (!use.ok()) return closedError("read");
    for (;;) {
        if (deadline != qetcp::kNoDeadline && qetcp::Clock::now() >= deadline) return opError("read", "i/o timeout");
        ssize_t k = ::recv(socket_.native_handle(), buf, n, MSG_DONTWAIT);
        if (k >= 0) return static_cast<size_t>(k);
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return opError("read", ErrnoText(errno));
        switch (waitFor(POLLIN, deadline)) {
        case Wait::Timeout: return opError("read", "i/o timeout");
        case Wait::Woken: return closedError("read");
        case Wait::Ready: break;
        }
    }
}

Result<size_t> UDPSocket::WriteTo(const uint8_t* buf, size_t n, const udp::endpoint& to) {
    Use use(*this);
    if (!use.ok()) return closedError("write");
    for (;;) {
        ssize_t k = ::sendto(socket_.native_handle(), buf, n, MSG_DONTWAIT | MSG_NOSIGNAL, to.data(), to.size());
        if (k >= 0) return static_cast<size_t>(k);
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return Error::Format("write udp %s->%s: %s", localText_, EndpointText(to), ErrnoText(errno));
        if (waitFor(POLLOUT, qetcp::kNoDeadline) == Wait::Woken) return closedError("write");
    }
}

Result<size_t> UDPSocket::Write(const uint8_t* buf, size_t n) {
    Use use(*this);
    if (!use.ok()) return closedError("write");
    for (;;) {
        ssize_t k = ::send(socket_.native_handle(), buf, n, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (k >= 0) return static_cast<size_t>(k);
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return opError("write", ErrnoText(errno));
        if (waitFor(POLLOUT, qetcp::kNoDeadline) == Wait::Woken) return closedError("write");
    }
}

Status UDPSocket::JoinGroup(const boost::asio::ip::address_v4& group, const boost::asio::ip::address_v4& iface) {
    boost::system::error_code ec;
    socket_.set_option(boost::asio::ip::multicast::join_group(group, iface), ec);
    if (ec) return opError("setsockopt", ec.message());
    return Ok();
}

}  // namespace pellwin::qeudp
