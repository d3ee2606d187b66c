/*
 * Carries one UDP peer's traffic in one of two modes, chosen by whether remote_ is set. A virtual
 * connection shares its socket: datagrams arrive through Deliver into recvChan_, writes are queued
 * on sendChan_, and Close posts a note on closeChan_. Without remote_ the connection uses a
 * dialled socket directly and closes it itself. In both modes book_ counts the traffic, and Close
 * sets the state, cancels ctx_ and closes recvChan_, which ends a waiting virtual Read.
 */
#include "qerpc/qeudp/connection.h"

#include <algorithm>
#include <cstring>

#include "baselib/common/address.h"

namespace pellwin::qeudp {
namespace {

// Handed to book_ at construction, so a later change does not alter that argument for existing
// connections; Close reads the flag afresh.
std::atomic<bool> g_realFlag{false};

using std::chrono::milliseconds;

Error useClosed() { return Error("use close connection"); }

// How often a waiting virtual Read looks at its signal, which a parent's
// cancellation fires without telling the queue.
constexpr milliseconds kSignalLook{100};

}  // namespace

Error ReadWoken() { return Error("read woken"); }

void SetRealFlag(bool on) { g_realFlag.store(on); }
bool RealFlag() { return g_realFlag.load(); }

Connection::Connection(const ContextPtr& parent, UDPSocketPtr socket, std::optional<udp::endpoint> remote,
                       int64_t readTimeoutSec, std::shared_ptr<SendQueue> sendChan,
                       std::shared_ptr<CloseQueue> closeChan)
    : pctx_(parent),
      ctx_(Context::WithCancel(parent)),
      socket_(std::move(socket)),
      remote_(std::move(remote)),
      sendChan_(std::move(sendChan)),
      closeChan_(std::move(closeChan)),
      book_(RealFlag()),
      readTimeoutSec_(readTimeoutSec) {}

// With a remote endpoint both queues must be non-null, because Write and Close use them unchecked.
// Close also calls shared_from_this, so a connection must be owned by a shared_ptr, as it is here.
ConnectionPtr NewConnection(const ContextPtr& parent, UDPSocketPtr socket, std::optional<udp::endpoint> remote,
                            int64_t readTimeoutSec, std::shared_ptr<SendQueue> sendChan,
                            std::shared_ptr<CloseQueue> closeChan) {
    return std::make_shared<Connection>(parent, std::move(socket), std::move(remote), readTimeoutSec,
                                        std::move(sendChan), std::move(closeChan));
}

std::string Connection::RemoteAddr() const { return remote_ ? EndpointText(*remote_) : socket_->RemoteAddr(); }

std::string Connection::String() const { return Sprintf("U-%s-%s", common::GetPort(LocalAddr()), RemoteAddr()); }

std::string Connection::LogPre() const { return Sprintf("U-%s-%s", LocalAddr(), RemoteAddr()); }

std::string Connection::LogPreShort() const { return Sprintf("U-%s", RemoteAddr()); }

// False means that the queue did not take the datagram. For a closed connection the datagram is
// discarded and the answer is still true.
bool Connection::Deliver(Bytes datagram) {
    if (IsClose()) return true;
    if (!recvChan_.TrySend(recvItem{std::move(datagram), false})) return false;
    std::function<void()> cb;
    {
        std::lock_guard<std::mutex> f(fieldsMu_);
        cb = datagramcb_;
    }
    // Called on a copy with fieldsMu_ released, so the callback may itself call SetDatagramCB.
    if (cb) cb();
    return true;
}

void Connection::SetDatagramCB(std::function<void()> cb) {
    std::lock_guard<std::mutex> f(fieldsMu_);
    datagramcb_ = std::move(cb);
}

void Connection::WakeReader() {
    // The wake flag sets this item apart from an empty datagram, which reads as EOF. The result
    // can be ignored: if the queue is full, the reader has items to return with anyway.
    if (remote_) (void)recvChan_.TrySend(recvItem{Bytes(), true});
}

Result<size_t> Connection::Read(uint8_t* buf, size_t n) {
    if (IsClose()) return useClosed();
    if (remote_) return readVirtual(buf, n);
    auto deadline = qetcp::Clock::now() + std::chrono::seconds(readTimeoutSec_);
    auto r = socket_->Read(buf, n, deadline);
    if (!r.ok()) return r;
    book_.Counted(static_cast<int64_t>(r.value()), true);
    if (r.value() == 0) return Error::Eof();
    return r;
}

Result<size_t> Connection::readVirtual(uint8_t* buf, size_t n) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(readTimeoutSec_);
    recvItem item;
    for (;;) {
        if (ctx_->Done()) return Error("ctx.Done()");
        auto left = until - std::chrono::steady_clock::now();
        if (left <= left.zero())
            return Error::Format("read timeout %d(sec), %s", readTimeoutSec_, RemoteAddr());
        // Waits in short steps up to the deadline: with 250 ms left and nothing arriving, about
        // 100, 100 and then 50 ms. Each turn looks at ctx_ first, so a cancelled connection stops
        // reading even with datagrams queued.
        auto got = recvChan_.RecvFor(std::min<std::chrono::steady_clock::duration>(left, kSignalLook), item);
        if (got == RecvStatus::Ok) break;
        if (got == RecvStatus::Closed) return Error("ctx.Done()");
    }
    if (item.wake) return ReadWoken();
    const Bytes& d = item.data;
    // One call consumes one datagram, and what does not fit in buf is lost. A 1500-byte datagram
    // read into 1000 bytes returns 1000, while book_ counts 1500.
    size_t k = std::min(n, d.size());
    if (k) std::memcpy(buf, d.data(), k);
    book_.Counted(static_cast<int64_t>(d.size()), true);
    if (d.empty()) return Error::Eof();
    return k;
}

// On the virtual path a slot in pendingSends_ is taken before it is compared with kSendShare, so
// two writers cannot both get the last one. The paths that queue nothing give the slot back.
Result<size_t> Connection::Write(const uint8_t* buf, size_t n) {
    if (IsClose()) return useClosed();
    Result<size_t> r = size_t{0};
    if (remote_) {
        // The write task sends it later and keeps its errors; a stopped
        // server's queue is closed, so nobody waits on it for ever.
        if (pendingSends_->fetch_add(1) >= kSendShare) {
            // Lost like a datagram the network drops: the writer is not
            // held, and the peer asks again if it cares.
            pendingSends_->fetch_sub(1);
            sendsDropped_.fetch_add(1);
            // Reports full success, but returns before book_ counts the bytes.
            return n;
        }
        // The bytes are copied into the package because the caller may reuse buf before they are
        // sent.
        if (!sendChan_->Send(sendPkg{Bytes(buf, buf + n), *remote_, pendingSends_})) {
            pendingSends_->fetch_sub(1);
            return Error::Format("write udp %s->%s: use of closed network connection", LocalAddr(), RemoteAddr());
        }
        // Virtual writes are counted once queued, not once sent.
        r = n;
    } else {
        // Keeps direct writes apart from each other and from Close, which takes the same lock.
        std::lock_guard<std::mutex> hold(lock_);
        r = socket_->Write(buf, n);
    }
    if (!r.ok()) return r;
    book_.Counted(static_cast<int64_t>(r.value()), false);
    return r;
}

Status Connection::Close() {
    std::lock_guard<std::mutex> hold(lock_);
    // Tested under lock_, so of two concurrent calls only one does the closing and the other gets
    // this error.
    if (IsClose()) return Error("conn is closed");
    state_.store(qetcp::kStateClosed);
    ctx_->Cancel();
    recvChan_.Close();
    CloseCallback cb;
    {
        std::lock_guard<std::mutex> f(fieldsMu_);
        if (closecb_ && !callclosecb_) {
            cb = closecb_;
            // Set before the callback runs, so that it is called at most once.
            callclosecb_ = true;
        }
    }
    // Still under the lock: the callback must neither write nor close.
    if (cb) cb(shared_from_this());
    Status st;
    if (remote_) {
        // The shared socket stays open for other peers; only a note goes out. Its weak pointer
        // does not keep this connection alive while the note is queued.
        if (!closeChan_->Send(closeNote{RemoteAddr(), weak_from_this()}))
            st = Error::Format("close udp %s->%s: use of closed network connection", LocalAddr(), RemoteAddr());
    } else {
        st = socket_->Close();
    }
    if (RealFlag()) book_.FreeLive();
    return st;
}

qetcp::LastActive Connection::GetLastActive() const {
    if (IsClose()) return {};
    return book_.GetLastActive();
}

Status Connection::SetState(uint32_t state) {
    state_.store(state);
    return Ok();
}

// Close picks up the callback when it runs, so one set after that is not called by it.
Status Connection::SetCloseCB(CloseCallback cb) {
    std::lock_guard<std::mutex> f(fieldsMu_);
    closecb_ = std::move(cb);
    return Ok();
}

}  // namespace pellwin::qeudp
