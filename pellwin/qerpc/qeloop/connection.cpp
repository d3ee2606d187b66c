#include "qerpc/qeloop/connection.h"

#include <mutex>

#include "baselib/common/address.h"
#include "baselib/common/clock.h"

namespace pellwin::qeloop {
namespace {

Error useClosed() { return Error("use close connection"); }

}  // namespace

Connection::Connection(LoopConnPtr c, std::string t, std::string id, int64_t readTimeoutSec,
                       timingwheel::TimingWheel* wheel)
    : Connid(std::move(id)),
      ReadTimeout(readTimeoutSec),
      Ctx(Context::WithCancel(Context::Background())),
      conn(std::move(c)),
      idleWheel(wheel),
      ct(std::move(t)),
      createTime(common::GetTimeMs()) {
    if (conn) {
        if (conn->LocalAddr()) localAddr = NewAddr(*conn->LocalAddr());
        if (conn->RemoteAddr()) remoteAddr = NewAddr(*conn->RemoteAddr());
    }
}

ConnectionPtr NewConnection(LoopConnPtr conn, const std::string& ct, const std::string& connid,
                            int64_t readTimeoutSec, timingwheel::TimingWheel* idleWheel) {
    auto c = std::make_shared<Connection>(std::move(conn), ct, connid, readTimeoutSec, idleWheel);
    if (readTimeoutSec > 0 && idleWheel) {
        c->UpdateActiveTime();
        c->scheduleIdle(readTimeoutSec * 1000);
    }
    return c;
}

void Connection::UpdateActiveTime() { activeTimeMs.store(common::GetTimeMs()); }

void Connection::scheduleIdle(int64_t afterMs) {
    // The wheel holds the connection weakly: one that is gone needs no check.
    std::weak_ptr<Connection> weak = shared_from_this();
    idleWheel->AfterFunc(std::chrono::milliseconds(afterMs), [weak] {
        if (auto c = weak.lock()) c->idleCheck();
    });
}

void Connection::idleCheck() {
    int64_t remaining = activeTimeMs.load() + ReadTimeout.load() * 1000 - common::GetTimeMs();
    if (remaining > 0) {
        scheduleIdle(remaining);
        return;
    }
    // Runs the close callback; on a closed connection it does nothing, which
    // ends the chain of checks.
    (void)Close();
}

void Connection::ResetConn(const LoopConnPtr& c) {
    std::lock_guard<std::mutex> hold(addrMu);
    conn = c;
    if (ct == "U" && c) {
        localAddr.reset();
        remoteAddr.reset();
        if (c->LocalAddr()) localAddr = NewAddr(*c->LocalAddr());
        if (c->RemoteAddr()) remoteAddr = NewAddr(*c->RemoteAddr());
    }
}

LoopConnPtr Connection::Conn() const {
    std::lock_guard<std::mutex> hold(addrMu);
    return conn;
}

Status Connection::Close() { return close(true); }

Status Connection::CloseNoCallcb() { return close(false); }

Status Connection::close(bool callback) {
    std::unique_lock<std::shared_mutex> hold(lock);
    if (state.load() == qetcp::kStateClosed) return Ok();
    state.store(qetcp::kStateClosed);
    Ctx->Cancel();
    LoopConnPtr c = Conn();
    if (!c) return Ok();
    if (callback) {
        CloseCallback cb;
        {
            std::lock_guard<std::mutex> f(fieldsMu);
            if (closecb && !callclosecb) {
                cb = closecb;
                callclosecb = true;
            }
        }
        // Under the lock: the callback must neither write nor close.
        if (cb) cb(shared_from_this());
    }
    // A "U" connection is one peer on the shared socket.
    if (ct == "U") return Ok();
    return c->Close();
}

Status Connection::SetCloseCB(CloseCallback cb) {
    std::lock_guard<std::mutex> f(fieldsMu);
    closecb = std::move(cb);
    return Ok();
}

Result<std::any> Connection::GetAttr() const {
    std::lock_guard<std::mutex> f(fieldsMu);
    if (!hasAttr) return Error("not set attr");
    return attr;
}

Status Connection::SetAttr(std::any value) {
    std::lock_guard<std::mutex> f(fieldsMu);
    attr = std::move(value);
    hasAttr = true;
    return Ok();
}

qetcp::LastActive Connection::GetLastActive() const {
    if (IsClose()) return {};
    return {lastReadms.load(), lastWritems.load()};
}

uint64_t Connection::GetSeqID() {
    uint64_t cur = seqid.load();
    for (;;) {
        uint64_t next = cur > 65534 ? 1 : cur + 1;
        if (seqid.compare_exchange_weak(cur, next)) return next;
    }
}

std::string Connection::LocalAddr() const {
    std::lock_guard<std::mutex> hold(addrMu);
    if (localAddr) return localAddr->String();
    if (conn && conn->LocalAddr()) return conn->LocalAddr()->str;
    return "";
}

std::string Connection::RemoteAddr() const {
    std::lock_guard<std::mutex> hold(addrMu);
    if (remoteAddr) return remoteAddr->String();
    if (conn && conn->RemoteAddr()) return conn->RemoteAddr()->str;
    return "";
}

std::string Connection::String() const {
    std::string local, remote;
    {
        std::lock_guard<std::mutex> hold(addrMu);
        if (localAddr && remoteAddr) {
            local = localAddr->String();
            remote = remoteAddr->String();
        } else if (conn) {
            if (conn->LocalAddr()) local = conn->LocalAddr()->str;
            if (conn->RemoteAddr()) remote = conn->RemoteAddr()->str;
        }
    }
    return Sprintf("%s-%s-%s", ct, common::GetPort(local), remote);
}

std::string Connection::LogPreShort() const { return Sprintf("%s-%s", ct, RemoteAddr()); }

Result<size_t> Connection::Read(uint8_t* buf, size_t n) {
    if (IsClose()) return useClosed();
    auto c = Conn();
    if (!c) return qetcp::NotInitConnection();
    auto r = c->Read(buf, n);
    if (r.ok()) {
        readTotalsize.fetch_add(static_cast<int64_t>(r.value()));
        lastReadms.store(common::GetTimeMs());
    }
    return r;
}

Result<size_t> Connection::Write(const uint8_t* buf, size_t n) {
    if (IsClose()) return useClosed();
    std::unique_lock<std::shared_mutex> hold(lock);
    LoopConnPtr c = Conn();
    if (!c) return qetcp::NotInitConnection();
    auto r = c->Write(buf, n);
    if (r.ok()) {
        writeTotalsize.fetch_add(static_cast<int64_t>(r.value()));
        lastWritems.store(common::GetTimeMs());
    }
    return r;
}

void Connection::SetAutoCrypt(bool on, const Bytes& key) {
    autoCrypt.store(on);
    if (key.empty()) return;
    std::lock_guard<std::mutex> f(fieldsMu);
    fixAESKey = key;
}

Bytes Connection::FixAESKey() const {
    std::lock_guard<std::mutex> f(fieldsMu);
    return fixAESKey;
}

}  // namespace pellwin::qeloop
