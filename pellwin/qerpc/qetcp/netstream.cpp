#include "qerpc/qetcp/netstream.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "baselib/common/syserror.h"

namespace pellwin::qetcp {

boost::asio::io_context& SyncContext() {
    static boost::asio::io_context ctx;
    return ctx;
}

std::string HostPortText(const boost::asio::ip::address& addr, uint16_t port) {
    std::string host = addr.is_v6() && !addr.to_v6().is_v4_mapped() ? "[" + addr.to_string() + "]"
                       : addr.is_v6()                                 ? addr.to_v6().to_v4().to_string()
                                                                      : addr.to_string();
    return host + ":" + std::to_string(port);
}

Result<std::pair<std::string, std::string>> SplitHostPort(const std::string& address) {
    auto colon = address.rfind(':');
    if (colon == std::string::npos) return Error::Format("address %s: missing port in address", address);
    std::string host = address.substr(0, colon);
    std::string port = address.substr(colon + 1);
    if (!host.empty() && host.front() == '[') {
        if (host.back() != ']') return Error::Format("address %s: missing ']' in address", address);
        host = host.substr(1, host.size() - 2);
    } else if (host.find(':') != std::string::npos) {
        return Error::Format("address %s: too many colons in address", address);
    }
    return std::make_pair(host, port);
}

NetStream::NetStream(tcp::socket socket, bool tls) : socket_(std::move(socket)), tls_(tls) {
    boost::system::error_code ec;
    socket_.non_blocking(true, ec);
    auto l = socket_.local_endpoint(ec);
    if (!ec) local_ = EndpointText(l);
    auto r = socket_.remote_endpoint(ec);
    if (!ec) remote_ = EndpointText(r);
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd_ < 0) wakeErrno_ = errno;
}

NetStream::~NetStream() {
    if (wakeFd_ >= 0) ::close(wakeFd_);
}

NetStream::Use::Use(NetStream& s) : s_(s) {
    std::lock_guard<std::mutex> l(s_.mu_);
    ok_ = !s_.closed_;
    if (ok_) ++s_.users_;
}

NetStream::Use::~Use() {
    if (!ok_) return;
    std::lock_guard<std::mutex> l(s_.mu_);
    if (--s_.users_ == 0) s_.idle_.notify_all();
}

void NetStream::Wake() {
    if (wakeFd_ < 0) return;
    uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(wakeFd_, &one, sizeof one);
}

Status NetStream::Close() {
    {
        std::unique_lock<std::mutex> l(mu_);
        if (closed_) return closedError("close");
        closed_ = true;
        Wake();
        idle_.wait(l, [&] { return users_ == 0; });
    }
    beforeClose();
    boost::system::error_code ec;
    socket_.shutdown(tcp::socket::shutdown_both, ec);
    socket_.close(ec);
    if (ec) return opError("close", ec.message());
    return Ok();
}

Status NetStream::SetKeepAlive(bool on) {
    boost::system::error_code ec;
    socket_.set_option(boost::asio::socket_base::keep_alive(on), ec);
    if (ec) return opError("set", ec.message());
    return Ok();
}

NetStream::Wait NetStream::waitFor(short events, Deadline deadline) {
    for (;;) {
        int timeoutMs = -1;
        if (deadline != kNoDeadline) {
            auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) return Wait::Timeout;
            timeoutMs = left > 1 << 30 ? 1 << 30 : static_cast<int>(left);
        }
        pollfd fds[2] = {{socket_.native_handle(), events, 0}, {wakeFd_, POLLIN, 0}};
        int n = ::poll(fds, wakeFd_ >= 0 ? 2 : 1, timeoutMs);
        if (n < 0 && errno == EINTR) continue;
        if (fds[1].revents) return Wait::Woken;
        if (n > 0) return Wait::Ready;  // readiness or an error: the next call tells
        if (n == 0 && deadline != kNoDeadline && Clock::now() >= deadline) return Wait::Timeout;
    }
}

Result<size_t> NetStream::recvSome(uint8_t* buf, size_t n, Deadline deadline) {
    for (;;) {
        if (deadline != kNoDeadline && Clock::now() >= deadline) return opError("read", "i/o timeout");
        ssize_t k = ::recv(socket_.native_handle(), buf, n, MSG_DONTWAIT);
        if (k > 0) return static_cast<size_t>(k);
        if (k == 0) return n == 0 ? Result<size_t>(size_t{0}) : Result<size_t>(Error::Eof());
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return opError("read", ErrnoText(errno));
        switch (waitFor(POLLIN, deadline)) {
        case Wait::Timeout: return opError("read", "i/o timeout");
        case Wait::Woken: return closedError("read");
        case Wait::Ready: break;
        }
    }
}

Status NetStream::sendAll(const uint8_t* buf, size_t n, Deadline deadline) {
    size_t done = 0;
    while (done < n) {
        if (deadline != kNoDeadline && Clock::now() >= deadline) return opError("write", "i/o timeout");
        ssize_t k = ::send(socket_.native_handle(), buf + done, n - done, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (k > 0) {
            done += static_cast<size_t>(k);
            continue;
        }
        if (k < 0 && errno == EINTR) continue;
        if (k < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return opError("write", ErrnoText(errno));
        switch (waitFor(POLLOUT, deadline)) {
        case Wait::Timeout: return opError("write", "i/o timeout");
        case Wait::Woken: return closedError("write");
        case Wait::Ready: break;
        }
    }
    return Ok();
}

Error NetStream::opError(const char* op, const std::string& reason) const {
    return Error::Format("%s tcp %s->%s: %s", op, local_, remote_, reason);
}

Result<size_t> TcpStream::Read(uint8_t* buf, size_t n, Deadline deadline) {
    Use use(*this);
    if (!use.ok()) return closedError("read");
    return recvSome(buf, n, deadline);
}

Result<size_t> TcpStream::Write(const uint8_t* buf, size_t n, Deadline deadline) {
    Use use(*this);
    if (!use.ok()) return closedError("write");
    auto st = sendAll(buf, n, deadline);
    if (!st) return st.error();
    return n;
}

}  // namespace pellwin::qetcp
