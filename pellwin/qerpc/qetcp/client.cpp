#include "qerpc/qetcp/client.h"

#include <poll.h>
#include <sys/socket.h>

#include <thread>

#include "baselib/common/syserror.h"
#include "logs/qelog.h"
#include "qerpc/qetcp/tlsstream.h"

namespace pellwin::qetcp {
namespace {

// Waits for a non-blocking connect; 0 or the socket's error number.
int awaitConnect(int fd, Clock::time_point deadline, bool limited) {
    for (;;) {
        int timeoutMs = -1;
        if (limited) {
            auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) return ETIMEDOUT;
            timeoutMs = static_cast<int>(left);
        }
        pollfd p{fd, POLLOUT, 0};
        int n = ::poll(&p, 1, timeoutMs);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) continue;
        int err = 0;
        socklen_t len = sizeof err;
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
        return err;
    }
}

}  // namespace

Result<tcp::socket> DialTCP(const std::string& address, std::chrono::milliseconds timeout) {
    auto hp = SplitHostPort(address);
    if (!hp) return Error::Format("dial tcp: %s", hp.error());
    const auto& [host, port] = hp.value();
    boost::system::error_code ec;
    tcp::resolver resolver(SyncContext());
    auto endpoints = resolver.resolve(host.empty() ? "127.0.0.1" : host, port, ec);
    if (ec) return Error::Format("dial tcp: lookup %s: %s", host, ec.message());
    bool limited = timeout.count() > 0;
    auto deadline = Clock::now() + timeout;
    std::string last = "no address";
    for (const auto& entry : endpoints) {
        tcp::endpoint ep = entry.endpoint();
        tcp::socket s(SyncContext());
        s.open(ep.protocol(), ec);
        if (ec) {
            last = Sprintf("dial tcp %s: socket: %s", EndpointText(ep), ec.message());
            continue;
        }
        s.non_blocking(true, ec);
        s.connect(ep, ec);
        int err = 0;
        if (ec == boost::asio::error::in_progress || ec == boost::asio::error::would_block) {
            err = awaitConnect(s.native_handle(), deadline, limited);
        } else if (ec) {
            err = ec.value();
        }
        if (err == ETIMEDOUT && limited && Clock::now() >= deadline)
            return Error::Format("dial tcp %s: i/o timeout", EndpointText(ep));
        if (err) {
            last = Sprintf("dial tcp %s: connect: %s", EndpointText(ep), ErrnoText(err));
            continue;
        }
        s.set_option(boost::asio::socket_base::keep_alive(false), ec);
        // Frames go out whole in one write: no reason to hold them back.
        s.set_option(tcp::no_delay(true), ec);
        return s;
    }
    return Error(last);
}

ClientConn::ClientConn(std::string url, TLSClientConfig tls, std::chrono::milliseconds dialTimeout)
    : url_(std::move(url)), tls_(std::move(tls)), dialTimeout_(dialTimeout) {}

ConnectionPtr ClientConn::Current() const {
    std::lock_guard<std::mutex> l(curMu_);
    return conn_;
}

Result<std::unique_ptr<NetStream>> ClientConn::dial(const URL& u) {
    auto sock = DialTCP(u.Host, dialTimeout_);
    if (!sock) return sock.error();
    if (u.Scheme == "tcp") {
        auto s = std::make_unique<TcpStream>(std::move(sock).value());
        if (!s->Valid()) return Error::Format("dial tcp %s: eventfd: %s", u.Host, ErrnoText(s->WakeErrno()));
        return std::unique_ptr<NetStream>(std::move(s));
    }
    if (!tlsCtx_) {
        auto ctx = NewClientContext(tls_);
        if (!ctx) return ctx.error();
        tlsCtx_ = ctx.value();
    }
    auto s = std::make_unique<TlsStream>(std::move(sock).value(), tlsCtx_, TlsStream::Role::client);
    if (!s->Valid()) return Error::Format("dial tcp %s: eventfd: %s", u.Host, ErrnoText(s->WakeErrno()));
    if (tls_.Verify) {
        std::string name = tls_.ServerName;
        if (name.empty()) {
            auto hp = SplitHostPort(u.Host);
            if (hp) name = hp.value().first;
        }
        auto st = s->SetVerifyHost(name);
        if (!st) return st.error();
    } else {
        logs::DefaultLog()->Warnf("%s, tls: certificate verification is off, the server is not authenticated.", url_);
    }
    // The dial time-out bounds the handshake too: a silent server would
    // otherwise hold the connect for ever.
    Deadline deadline = dialTimeout_.count() > 0 ? Clock::now() + dialTimeout_ : kNoDeadline;
    auto st = s->Handshake(deadline);
    if (!st) return st.error();
    return std::unique_ptr<NetStream>(std::move(s));
}

Status ClientConn::Connect() {
    if (auto cur = Current()) {
        uint32_t state = cur->GetState().value();
        if (state != kStateClosed) return Error::Format("conn status: %d, not %d", state, kStateClosed);
    }
    std::lock_guard<std::mutex> hold(connectMu_);
    auto u = ParseURL(url_);
    if (!u) return u.error();
    if (u.value().Scheme != "tcp" && u.value().Scheme != "tls")
        return Error::Format("unknown protocol: %s", u.value().Scheme);
    auto stream = dial(u.value());
    if (!stream) return stream.error();
    auto conn = NewConnection(std::move(stream).value(), u.value().Scheme == "tcp" ? "T" : "S");
    (void)conn->SetState(kStateOpen);
    std::lock_guard<std::mutex> l(curMu_);
    conn_ = std::move(conn);
    return Ok();
}

Status ClientConn::Disconnect() {
    auto cur = Current();
    if (!cur) return NotInitConnection();
    (void)cur->SetState(kStateClosed);
    return cur->Close();
}

Status ClientConn::Reconnect(int delaySec) {
    if (Current()) {
        (void)Disconnect();
        if (delaySec > 0) std::this_thread::sleep_for(std::chrono::seconds(delaySec));
    }
    return Connect();
}

Status ClientConn::SetCloseCB(CloseCallback cb) {
    auto cur = Current();
    if (!cur) return NotInitConnection();
    return cur->SetCloseCB(std::move(cb));
}

Status ClientConn::Close() {
    auto cur = Current();
    if (!cur) return NotInitConnection();
    return cur->Close();
}

Result<std::any> ClientConn::GetAttr() const {
    auto cur = Current();
    if (!cur) return NotInitConnection();
    return cur->GetAttr();
}

int64_t ClientConn::GetCreateTime() const {
    auto cur = Current();
    return cur ? cur->GetCreateTime() : 0;
}

LastActive ClientConn::GetLastActive() const {
    auto cur = Current();
    return cur ? cur->GetLastActive() : LastActive{};
}

LiveSpeed ClientConn::GetLiveSpeed() const {
    auto cur = Current();
    return cur ? cur->GetLiveSpeed() : LiveSpeed{};
}

bool ClientConn::GetReadRawPacket() const {
    auto cur = Current();
    return cur && cur->GetReadRawPacket();
}

uint64_t ClientConn::GetSeqID() {
    auto cur = Current();
    return cur ? cur->GetSeqID() : 0;
}

Speed ClientConn::GetSpeed() const {
    auto cur = Current();
    return cur ? cur->GetSpeed() : Speed{};
}

Result<uint32_t> ClientConn::GetState() const {
    auto cur = Current();
    if (!cur) return NotInitConnection();
    return cur->GetState();
}

ContextPtr ClientConn::HandleClose() const {
    auto cur = Current();
    if (cur) return cur->HandleClose();
    // No connection: a signal that has fired.
    auto done = Context::WithCancel(Context::Background());
    done->Cancel();
    return done;
}

bool ClientConn::IsClose() const {
    auto cur = Current();
    return !cur || cur->IsClose();
}

std::string ClientConn::LocalAddr() const {
    auto cur = Current();
    return cur ? cur->LocalAddr() : std::string();
}

std::string ClientConn::LogPre() const {
    auto cur = Current();
    return cur ? cur->LogPre() : std::string();
}

std::string ClientConn::LogPreShort() const {
    auto cur = Current();
    return cur ? cur->LogPreShort() : std::string();
}

Result<size_t> ClientConn::Read(uint8_t* buf, size_t n) {
    auto cur = Current();
    if (!cur) return NotInitConnection();
    return cur->Read(buf, n);
}

std::string ClientConn::RemoteAddr() const {
    auto cur = Current();
    return cur ? cur->RemoteAddr() : std::string();
}

Status ClientConn::SetAttr(std::any value) {
    auto cur = Current();
    if (!cur) return NotInitConnection();
    return cur->SetAttr(std::move(value));
}

void ClientConn::SetAutoCrypt(bool on, const Bytes& key) {
    if (auto cur = Current()) cur->SetAutoCrypt(on, key);
}

Status ClientConn::SetDeadline(Deadline t) {
    auto cur = Current();
    if (!cur) return NotInitConnection();
    return cur->SetDeadline(t);
}

Status ClientConn::SetReadDeadline(Deadline t) {
    auto cur = Current();
    if (!cur) return NotInitConnection();
    return cur->SetReadDeadline(t);
}

void ClientConn::SetReadRawPacket(bool on) {
    if (auto cur = Current()) cur->SetReadRawPacket(on);
}

Status ClientConn::SetState(uint32_t state) {
    auto cur = Current();
    if (!cur) return NotInitConnection();
    return cur->SetState(state);
}

Status ClientConn::SetWriteDeadline(Deadline t) {
    auto cur = Current();
    if (!cur) return NotInitConnection();
    return cur->SetWriteDeadline(t);
}

std::string ClientConn::String() const {
    auto cur = Current();
    return cur ? cur->String() : std::string();
}

std::string ClientConn::Type() const {
    auto cur = Current();
    return cur ? cur->Type() : std::string();
}

Result<size_t> ClientConn::Write(const uint8_t* buf, size_t n) {
    auto cur = Current();
    if (!cur) return NotInitConnection();
    return cur->Write(buf, n);
}

}  // namespace pellwin::qetcp
