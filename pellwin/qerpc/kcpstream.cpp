#include "qerpc/kcpstream.h"

#include <algorithm>

#include "logs/qelog.h"

namespace pellwin::qerpc {
namespace {

using std::chrono::milliseconds;

// How often a waiting Read looks at the transport's close signal.
constexpr milliseconds kCloseLook{100};

}  // namespace

uint64_t iclock() {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

KcpStream::KcpStream(uint32_t conv, qeudp::ClientConnPtr transport, int msgBufSize)
    : transport_(std::move(transport)), msgBuf_(static_cast<size_t>(std::max(msgBufSize, 1))) {
    kcp_ = ikcp::Ikcp_create(conv, this);
    if (kcp_) {
        kcp_->Output = [this](const uint8_t* buf, int len, ikcp::Ikcpcb*, void*) { return udp_output(buf, len); };
    }
}

KcpStream::~KcpStream() {
    if (kcp_) ikcp::Ikcp_release(kcp_);
}

int32_t KcpStream::udp_output(const uint8_t* buf, int len) {
    // Runs under the block's lock: one datagram, no call back into KCP; a
    // stopped server's queue fails the write at once instead of waiting.
    auto w = transport_->Write(buf, static_cast<size_t>(len));
    if (!w.ok()) {
        logs::DefaultLog()->Warnf("kcp.udp_output.Write(), %s.", w.error());
        return 0;
    }
    return static_cast<int32_t>(w.value());
}

void KcpStream::Set(const KcpSetting& s) {
    if (!kcp_) return;
    if (s.Sndwnd > 32 && s.Rcvwnd > 32) ikcp::Ikcp_wndsize(kcp_, s.Sndwnd, s.Rcvwnd);
    // Nodelay with its minimum RTO (30 ms on, 100 ms off), the interval kept
    // within 10..5000 ms, fast resend and congestion control; each when >= 0.
    ikcp::Ikcp_nodelay(kcp_, s.Nodelay, s.Interval, s.Resend, s.Nc);
    if (s.Mtu >= 513 && s.Mtu <= 1499) ikcp::Ikcp_setmtu(kcp_, s.Mtu);
}

Result<size_t> KcpStream::Write(const uint8_t* buf, size_t n) {
    if (n > static_cast<size_t>(INT32_MAX)) return size_t{0};
    int r = ikcp::Ikcp_sendNow(kcp_, buf, static_cast<int>(n), static_cast<uint32_t>(iclock() & 0xFFFFFFFFu));
    return r == 0 ? n : size_t{0};
}

void KcpStream::Update(uint32_t now) { ikcp::Ikcp_update(kcp_, now); }

void KcpStream::Input(const uint8_t* data, size_t n) {
    if (ikcp::Ikcp_input(kcp_, data, static_cast<long>(n)) != 0) return;
    drain();
}

void KcpStream::drain() {
    std::lock_guard<std::mutex> l(drainMu_);
    for (;;) {
        if (staged_ < 0) {
            int r = ikcp::Ikcp_recv(kcp_, msgBuf_.data(), static_cast<int>(msgBuf_.size()));
            if (r == -3) {
                // A message longer than the buffer would stay in KCP for
                // ever: the buffer grows to it (KCP caps a message at 255
                // segments, well inside the ring).
                int need;
                {
                    std::lock_guard<std::mutex> hold(kcp_->lock);
                    need = kcp_->peeksize();
                }
                if (need <= 0 || static_cast<size_t>(need) > ring_.Size()) break;
                msgBuf_.resize(static_cast<size_t>(need));
                continue;
            }
            if (r < 0) break;
            staged_ = r;
        }
        size_t room = ring_.Size() - ring_.Len();
        if (static_cast<size_t>(staged_) > room) {
            heldBack_.store(true);
            return;
        }
        size_t len = ring_.Write(msgBuf_.data(), static_cast<size_t>(staged_));
        staged_ = -1;
        // A hint only: with 256 pending the reader has enough of them.
        (void)recvSignal_.TrySend(len);
    }
    heldBack_.store(false);
}

Result<size_t> KcpStream::Read(uint8_t* buf, size_t n) {
    if (n == 0) return size_t{0};
    auto take = [&]() {
        size_t k = ring_.Read(buf, n);
        if (k > 0 && heldBack_.load()) drain();
        return k;
    };
    if (heldBack_.load()) drain();
    if (size_t k = take()) return k;
    auto closed = transport_->HandleClose();
    auto until = std::chrono::steady_clock::now() + kKcpReadTimeout;
    for (;;) {
        if (closed->Done()) return Error("ctx.Done()");
        auto left = until - std::chrono::steady_clock::now();
        if (left <= left.zero())
            return Error::Format("read timeout %d", static_cast<int64_t>(kKcpReadTimeout.count()));
        size_t signalled = 0;
        if (recvSignal_.RecvFor(std::min<std::chrono::steady_clock::duration>(left, kCloseLook), signalled) ==
            RecvStatus::Ok) {
            // Signals are hints: one may come for bytes already read, so an
            // empty ring means waiting on; a packet reader takes no empty read.
            if (size_t k = take()) return k;
        }
    }
}

}  // namespace pellwin::qerpc
