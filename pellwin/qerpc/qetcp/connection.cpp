#include "qerpc/qetcp/connection.h"

#include "baselib/common/address.h"

namespace pellwin::qetcp {
namespace {

std::atomic<bool> g_realFlag{false};

Error useClosed() { return Error("use close connection"); }

Deadline fromRep(Deadline::rep r) { return Deadline(Deadline::duration(r)); }

}  // namespace

void SetRealFlag(bool on) { g_realFlag.store(on); }
bool RealFlag() { return g_realFlag.load(); }

Connection::Connection(std::unique_ptr<NetStream> socket, std::string ct)
    : socket_(std::move(socket)),
      ct_(std::move(ct)),
      ctx_(Context::WithCancel(Context::Background())),
      book_(RealFlag()) {}

Connection::~Connection() {
    // A connection dropped without Close still releases its socket.
    (void)socket_->Close();
}

ConnectionPtr NewConnection(std::unique_ptr<NetStream> socket, const std::string& ct) {
    return std::make_shared<Connection>(std::move(socket), ct);
}

Status Connection::Close() {
    // A write stuck on a peer that reads nothing would hold the lock for
    // ever: waiting calls are woken first, a write in progress otherwise ends.
    socket_->Wake();
    std::lock_guard<std::mutex> hold(lock_);
    state_.store(kStateClosed);
    std::atomic_load(&ctx_)->Cancel();
    CloseCallback cb;
    {
        std::lock_guard<std::mutex> f(fieldsMu_);
        if (closecb_ && !callclosecb_) {
            cb = closecb_;
            callclosecb_ = true;
        }
    }
    // Still under the lock: the callback must neither write nor close.
    if (cb) cb(shared_from_this());
    return socket_->Close();
}

Result<std::any> Connection::GetAttr() const { return book_.GetAttr(); }

Status Connection::SetAttr(std::any value) { return book_.SetAttr(std::move(value)); }

LastActive Connection::GetLastActive() const {
    if (IsClose()) return {};
    return book_.GetLastActive();
}

LiveSpeed Connection::GetLiveSpeed() const { return book_.GetLiveSpeed(); }

std::string Connection::Type() const {
    std::lock_guard<std::mutex> f(fieldsMu_);
    return ct_;
}

Status Connection::SetCT(const std::string& ct) {
    std::lock_guard<std::mutex> f(fieldsMu_);
    ct_ = ct;
    return Ok();
}

std::string Connection::String() const {
    return Sprintf("%s-%s-%s", Type(), common::GetPort(LocalAddr()), RemoteAddr());
}

std::string Connection::LogPre() const { return Sprintf("%s-%s-%s", Type(), LocalAddr(), RemoteAddr()); }

std::string Connection::LogPreShort() const { return Sprintf("%s-%s", Type(), RemoteAddr()); }

Result<size_t> Connection::Read(uint8_t* buf, size_t n) {
    if (IsClose()) return useClosed();
    auto r = socket_->Read(buf, n, fromRep(readDeadline_.load()));
    if (r.ok()) book_.Counted(static_cast<int64_t>(r.value()), true);
    return r;
}

Result<size_t> Connection::Write(const uint8_t* buf, size_t n) {
    if (IsClose()) return useClosed();
    std::lock_guard<std::mutex> hold(lock_);
    auto r = socket_->Write(buf, n, fromRep(writeDeadline_.load()));
    if (r.ok()) book_.Counted(static_cast<int64_t>(r.value()), false);
    return r;
}

Status Connection::SetDeadline(Deadline t) {
    readDeadline_.store(t.time_since_epoch().count());
    writeDeadline_.store(t.time_since_epoch().count());
    return Ok();
}

Status Connection::SetReadDeadline(Deadline t) {
    readDeadline_.store(t.time_since_epoch().count());
    return Ok();
}

Status Connection::SetWriteDeadline(Deadline t) {
    writeDeadline_.store(t.time_since_epoch().count());
    return Ok();
}

Status Connection::SetState(uint32_t state) {
    state_.store(state);
    return Ok();
}

Status Connection::SetCloseCB(CloseCallback cb) {
    std::lock_guard<std::mutex> f(fieldsMu_);
    closecb_ = std::move(cb);
    return Ok();
}

void Connection::NewCloseSignal(const ContextPtr& parent) {
    auto fresh = Context::WithCancel(parent);
    std::lock_guard<std::mutex> hold(lock_);
    std::atomic_store(&ctx_, fresh);
    if (IsClose()) fresh->Cancel();
}

}  // namespace pellwin::qetcp
