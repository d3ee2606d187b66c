/*
 * Plays one remote RTMP stream on the calling thread: Pull parses the URL, dials, shakes hands,
 * runs the connect, createStream and play commands in turn, then loops handing messages to the
 * handler. Socket waits after dialling go through Link, which polls the connection together with
 * an eventfd, so Dispose can end them from another thread. The mutex guards the two descriptors,
 * which live only as long as one Pull. Bytes read in either phase go through the same ChunkReader
 * and pending list, so media that arrives close behind a command reply is not lost.
 */
#include "liveengine/rtmp/pullsession.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "liveengine/rtmp/amf0.h"
#include "liveengine/rtmp/chunk.h"
#include "liveengine/rtmp/control.h"
#include "liveengine/rtmp/handshake.h"

namespace pellwin::liveengine::rtmp {

using amf0::Value;
using Clock = std::chrono::steady_clock;

Result<PullURL> ParsePullURL(const std::string& url) {
    const std::string scheme = "rtmp://";
    if (url.compare(0, scheme.size(), scheme) != 0) return Error::Format("rtmp: not an rtmp URL: %s", url);
    std::string rest = url.substr(scheme.size());
    auto slash = rest.find('/');
    if (slash == std::string::npos) return Error::Format("rtmp: no app in %s", url);
    std::string hostport = rest.substr(0, slash);
    std::string path = rest.substr(slash + 1);
    auto second = path.find('/');
    if (second == std::string::npos || second == 0 || second + 1 == path.size())
        return Error::Format("rtmp: no app and stream in %s", url);
    PullURL u;
    u.app = path.substr(0, second);
    u.stream = path.substr(second + 1);
    auto colon = hostport.rfind(':');
    // Without a colon this is substr(0, npos), the whole string, and the port keeps its default of
    // 1935.
    u.host = hostport.substr(0, colon);
    if (colon != std::string::npos) {
        int p = std::atoi(hostport.c_str() + colon + 1);
        // An empty or non-numeric port reads as 0 and is refused here.
        if (p <= 0 || p > 65535) return Error::Format("rtmp: bad port in %s", url);
        u.port = static_cast<uint16_t>(p);
    }
    u.tcUrl = scheme + hostport + "/" + u.app;
    return u;
}

// The blocking socket of one pull, woken by Dispose.
class PullSession::Link {
public:
    // Borrows both descriptors; closing them is left to Closer in Pull.
    Link(int fd, int wake) : fd_(fd), wake_(wake) {}

    // Some bytes within the time-out; an error on time-out, end or Dispose.
    Result<size_t> Read(uint8_t* buf, size_t n, std::chrono::milliseconds timeout) {
        pollfd p[2] = {{fd_, POLLIN, 0}, {wake_, POLLIN, 0}};
        int rc = ::poll(p, 2, static_cast<int>(timeout.count()));
        if (rc == 0) return Error("rtmp: read time-out");
        if (rc < 0) return Error(std::strerror(errno));
        // Looked at before the socket, so Dispose wins even when data is waiting. The eventfd is
        // never read and stays readable, so later reads fail the same way.
        if (p[1].revents) return Error("rtmp: disposed");
        long k = ::recv(fd_, buf, n, 0);
        if (k == 0) return Error::Eof();
        if (k < 0) return Error(std::strerror(errno));
        return static_cast<size_t>(k);
    }
    // Takes a deadline, not a duration, so a peer that sends a few bytes at a time cannot stretch
    // the wait: each round polls only for the time left.
    Status ReadFull(uint8_t* buf, size_t n, Clock::time_point until) {
        size_t got = 0;
        while (got < n) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
            // A negative time-out would make poll wait for ever, so an elapsed deadline has to end
            // here.
            if (left.count() <= 0) return Error("rtmp: read time-out");
            auto r = Read(buf + got, n - got, left);
            if (!r) return r.error();
            got += r.value();
        }
        return Ok();
    }
    Status Write(const Bytes& b) {
        size_t off = 0;
        while (off < b.size()) {
            // The socket is blocking, and send may take just part of the data, hence the loop.
            // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE
            // that could end the process.
            long k = ::send(fd_, b.data() + off, b.size() - off, MSG_NOSIGNAL);
            if (k <= 0) return Error(k == 0 ? "rtmp: short write" : std::strerror(errno));
            off += static_cast<size_t>(k);
        }
        return Ok();
    }

private:
    int fd_;
    int wake_;
};

PullSession::PullSession(logs::QELogPtr log) : log_(std::move(log)) {}

// Dispose signals but does not wait, so a Pull on another thread must have returned before the
// object is destroyed.
PullSession::~PullSession() { (void)Dispose(); }

// The handler is read without a lock while Pull runs, so set it before calling Pull.
PullSession& PullSession::WithOnReadRtmp(OnReadRtmp handler) {
    handler_ = std::move(handler);
    return *this;
}

Status PullSession::Dispose() {
    // The flag is set before the lock is taken. If Pull has not made its eventfd yet, it finds the
    // flag when it does and signals itself; if it has, the write below wakes it. The flag is never
    // cleared, so a disposed session cannot pull again.
    disposed_.store(true);
    std::lock_guard<std::mutex> l(mu_);
    if (wake_ >= 0) {
        // An eventfd takes writes of exactly eight bytes, hence the 64-bit type.
        uint64_t one = 1;
        (void)!::write(wake_, &one, sizeof one);
    }
    return Ok();
}

namespace {

Result<int> dial(const PullURL& u, std::chrono::milliseconds timeout) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    std::string port = std::to_string(u.port);
    if (int rc = ::getaddrinfo(u.host.c_str(), port.c_str(), &hints, &res); rc != 0)
        return Error::Format("rtmp: resolve %s: %s", u.host, gai_strerror(rc));
    // Non-blocking only while connecting, so that poll can bound the wait; the flag is taken off
    // again before returning because Link::Write relies on blocking sends.
    int fd = ::socket(res->ai_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    int rc = fd < 0 ? -1 : ::connect(fd, res->ai_addr, res->ai_addrlen);
    ::freeaddrinfo(res);
    if (fd < 0) return Error(std::strerror(errno));
    // EINPROGRESS is the usual result of a non-blocking connect and means that the outcome is
    // still to come.
    if (rc != 0 && errno != EINPROGRESS) {
        Error e = Error::Format("rtmp: dial %s:%d: %s", u.host, u.port, std::strerror(errno));
        ::close(fd);
        return e;
    }
    pollfd p{fd, POLLOUT, 0};
    int err = 0;
    socklen_t len = sizeof err;
    // A failed connect makes the socket writable too, so SO_ERROR has to be asked for the real
    // outcome. If err is still 0 here, the message says time-out.
    if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0 ||
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) {
        Error e = Error::Format("rtmp: dial %s:%d: %s", u.host, u.port, err ? std::strerror(err) : "time-out");
        ::close(fd);
        return e;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

// The _result of a transaction, with the control messages on the way.
struct Setup {
    ChunkReader reader;
    std::vector<Message> pending;
    uint64_t bytesIn = 0;
    // Stays 0 until the peer announces a window; no acknowledgements go out before that.
    uint64_t window = 0;
    uint64_t lastAck = 0;
};

}  // namespace

Status PullSession::Pull(const std::string& url) {
    auto u = ParsePullURL(url);
    if (!u) return u.error();
    auto fd = dial(u.value(), PullTimeout);
    if (!fd) return fd.error();
    {
        std::lock_guard<std::mutex> l(mu_);
        fd_ = fd.value();
        wake_ = ::eventfd(0, EFD_CLOEXEC);
        // Covers a Dispose that came while dialling, when there was no eventfd to signal; the
        // first read then fails at once.
        if (disposed_.load() && wake_ >= 0) {
            uint64_t one = 1;
            (void)!::write(wake_, &one, sizeof one);
        }
    }
    struct Closer {
        PullSession& s;
        ~Closer() {
            // Closing and resetting to -1 under the lock keeps Dispose from writing to a
            // descriptor number that is already closed or reused.
            std::lock_guard<std::mutex> l(s.mu_);
            ::close(s.fd_);
            if (s.wake_ >= 0) ::close(s.wake_);
            s.fd_ = s.wake_ = -1;
        }
    } closer{*this};
    Link link(fd_, wake_);
    // One deadline for the handshake and both replies together. It starts after dialling, which
    // has a time-out of its own.
    const auto until = Clock::now() + PullTimeout;

    // Handshake.
    Bytes c0c1 = ClientHello();
    auto st = link.Write(c0c1);
    if (!st) return st;
    Bytes s(1 + 2 * kHandshakeSize);
    st = link.ReadFull(s.data(), s.size(), until);
    if (!st) return st;
    auto c2 = ClientAck(s.data(), s.size());
    if (!c2) return c2.error();
    st = link.Write(c2.value());
    if (!st) return st;

    Setup su;
    uint8_t buf[16384];
    // Reads messages until `want` says one is the answer it waits for.
    auto await = [&](const std::function<bool(Message&)>& want, Clock::time_point deadline) -> Status {
        for (;;) {
            // Messages left from the last read are looked at before more is read, since one read
            // may hold several replies. Window and ping messages are served on the way; others
            // that are not the answer are dropped.
            for (size_t i = 0; i < su.pending.size(); ++i) {
                Message& m = su.pending[i];
                if (m.typeId == kWindowAckSize && m.payload.size() >= 4) su.window = ReadBe32(m.payload.data());
                if (m.typeId == kUserControl && m.payload.size() >= 6 && (m.payload[0] << 8 | m.payload[1]) == kPingRequest)
                    (void)link.Write(UserControlMsg(kPingResponse, ReadBe32(m.payload.data() + 2)));
                if (want(m)) {
                    // Drops the answer and what came before it, but keeps the rest. With five
                    // messages and the answer at i = 2, three go and two stay for the next wait or
                    // the media loop.
                    su.pending.erase(su.pending.begin(), su.pending.begin() + static_cast<long>(i) + 1);
                    return Ok();
                }
            }
            su.pending.clear();
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) return Error("rtmp: read time-out");
            auto r = link.Read(buf, sizeof buf, left);
            if (!r) return r.error();
            su.bytesIn += r.value();
            auto fed = su.reader.Feed(buf, r.value(), su.pending);
            if (!fed) return fed.error();
            // With a window of 5000000, reaching 5003000 bytes sends an acknowledgement, and the
            // next is due at 10003000. The count starts after the handshake.
            if (su.window > 0 && su.bytesIn - su.lastAck >= su.window) {
                su.lastAck = su.bytesIn;
                (void)link.Write(AckMsg(static_cast<uint32_t>(su.lastAck)));
            }
        }
    };
    // Builds a matcher for the reply to transaction txn. A reply holds name, transaction,
    // properties and then the result, so the value wanted is at index 3; a refusal is passed on as
    // the string "_error". A payload that does not decode just does not match.
    auto resultOf = [&](double txn, Value* out) {
        return [txn, out](Message& m) {
            if (m.typeId != kCommandAmf0) return false;
            auto v = amf0::DecodeAll(m.payload.data(), m.payload.size());
            if (!v || v.value().size() < 2 || v.value()[1].number != txn) return false;
            const std::string& name = v.value()[0].Text();
            if (name != "_result" && name != "_error") return false;
            if (out) *out = v.value().size() > 3 ? v.value()[3] : Value::Null();
            if (name == "_error") *out = Value::String("_error");
            return true;
        };
    };

    Value answer;
    // This side never announces a chunk size of its own, so its commands are cut at the default
    // one.
    st = link.Write(CommandMsg({Value::String("connect"), Value::Number(1),
                                Value::Object({{"app", Value::String(u.value().app)},
                                               {"flashVer", Value::String("LNX 9,0,124,2")},
                                               {"tcUrl", Value::String(u.value().tcUrl)},
                                               {"fpad", Value::Boolean(false)},
                                               {"capabilities", Value::Number(15)},
                                               {"audioCodecs", Value::Number(4071)},
                                               {"videoCodecs", Value::Number(252)},
                                               {"videoFunction", Value::Number(1)}})},
                               0, kDefaultChunkSize));
    if (!st) return st;
    st = await(resultOf(1, &answer), until);
    if (!st) return st;
    if (answer.Text() == "_error") return Error("rtmp: connect refused");
    st = link.Write(CommandMsg({Value::String("createStream"), Value::Number(2), Value::Null()}, 0, kDefaultChunkSize));
    if (!st) return st;
    st = await(resultOf(2, &answer), until);
    if (!st) return st;
    // A refusal arrives as a string, so the type check covers it as well as a missing stream id.
    if (answer.type != amf0::Type::Number) return Error("rtmp: createStream refused");
    auto streamId = static_cast<uint32_t>(answer.number);
    // This event carries a second number after the stream id, the buffer length in milliseconds,
    // hence withExtra.
    st = link.Write(UserControlMsg(kSetBufferLength, streamId, 3000, true, kDefaultChunkSize));
    if (!st) return st;
    st = link.Write(CommandMsg({Value::String("play"), Value::Number(0), Value::Null(),
                                Value::String(u.value().stream), Value::Number(-2000)},
                               streamId, kDefaultChunkSize));
    if (!st) return st;

    // Media: every message to the handler until the connection ends.
    for (;;) {
        // The first round delivers what came in behind the createStream reply. The handler runs on
        // this thread, so reading waits while it works, and it gets control messages as well as
        // media.
        for (auto& m : su.pending) {
            if (m.typeId == kWindowAckSize && m.payload.size() >= 4) su.window = ReadBe32(m.payload.data());
            if (m.typeId == kUserControl && m.payload.size() >= 6 && (m.payload[0] << 8 | m.payload[1]) == kPingRequest)
                (void)link.Write(UserControlMsg(kPingResponse, ReadBe32(m.payload.data() + 2)));
            if (handler_)
                handler_(m.csid, static_cast<uint32_t>(m.payload.size()), m.typeId, m.streamId, m.timestamp, m.payload);
        }
        su.pending.clear();
        // The time-out covers one read, so it starts again whenever bytes of any kind arrive.
        auto r = link.Read(buf, sizeof buf, ReadAVTimeout);
        if (!r) {
            // Past set-up every ending returns success. A normal end of stream or a Dispose is not
            // worth a log line; a time-out or socket error is.
            if (!r.error().isEof() && !disposed_.load())
                log_->Infof("liveengine, pull %s ended: %s.", url, r.error());
            return Ok();
        }
        su.bytesIn += r.value();
        auto fed = su.reader.Feed(buf, r.value(), su.pending);
        if (!fed) {
            log_->Warnf("liveengine, pull %s: %s.", url, fed.error());
            return Ok();
        }
        if (su.window > 0 && su.bytesIn - su.lastAck >= su.window) {
            su.lastAck = su.bytesIn;
            (void)link.Write(AckMsg(static_cast<uint32_t>(su.lastAck)));
        }
    }
}

}  // namespace pellwin::liveengine::rtmp
