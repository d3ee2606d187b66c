#include "peer_udp.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include "baselib/common/io.h"
#include "qerpc/packets/readers.h"

namespace qerpc_peer {
namespace {

using Clock = std::chrono::steady_clock;

uint32_t nowMs() {
    return static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count());
}

std::string nameOf(const sockaddr_in& a) {
    char ip[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &a.sin_addr, ip, sizeof ip);
    return std::string(ip) + ":" + std::to_string(ntohs(a.sin_port));
}

}  // namespace

QerpcPeer::Udp::~Udp() { Stop(); }

bool QerpcPeer::Udp::Start(std::string& error) {
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(o_.cfg_.port);
    const std::string& dev = o_.cfg_.device;
    bool addrOk = true;
    if (!dev.empty()) {
        // An adapter's broadcasts reach only a socket on any address that is
        // tied to the adapter.
        a.sin_addr.s_addr = htonl(INADDR_ANY);
        if (fd_ >= 0) addrOk = ::setsockopt(fd_, SOL_SOCKET, SO_BINDTODEVICE, dev.c_str(), dev.size()) == 0;
    } else {
        addrOk = ::inet_pton(AF_INET, o_.cfg_.bindAddr.c_str(), &a.sin_addr) == 1;
    }
    if (fd_ < 0 || !addrOk || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        error = "cannot bind udp " + (dev.empty() ? o_.cfg_.bindAddr : "device " + dev) + ":" +
                std::to_string(o_.cfg_.port);
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        return false;
    }
    // Room for a burst of KCP segments while the test thread is busy.
    int big = 4 << 20;
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &big, sizeof big);
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    loop_ = std::thread([this] { loop(); });
    clock_ = std::thread([this] { clock(); });
    return true;
}

void QerpcPeer::Udp::Stop() {
    if (stop_.exchange(true)) return;
    if (wakeFd_ >= 0) {
        uint64_t v = 1;
        [[maybe_unused]] auto n = ::write(wakeFd_, &v, sizeof v);
    }
    if (loop_.joinable()) loop_.join();
    if (clock_.joinable()) clock_.join();
    std::lock_guard<std::mutex> l(mu_);
    for (auto& [name, s] : sessions_)
        if (s->kcp) ostrel::kcp::Control::destroy(s->kcp);
    sessions_.clear();
    if (fd_ >= 0) ::close(fd_);
    if (wakeFd_ >= 0) ::close(wakeFd_);
    fd_ = wakeFd_ = -1;
}

int QerpcPeer::Udp::output(const char* buf, int len, ostrel::kcp::Control*, void* user) {
    auto* s = static_cast<Session*>(user);
    s->udp->sendTo(*s, reinterpret_cast<const uint8_t*>(buf), static_cast<size_t>(len));
    return len;
}

void QerpcPeer::Udp::sendTo(const Session& s, const uint8_t* data, size_t n) const {
    ::sendto(fd_, data, n, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&s.addr), sizeof s.addr);
}

QerpcPeer::Udp::Session& QerpcPeer::Udp::session(const sockaddr_in& from) {
    std::string name = nameOf(from);
    auto& slot = sessions_[name];
    if (slot) return *slot;
    slot = std::make_unique<Session>();
    slot->udp = this;
    slot->id = o_.accepted_.fetch_add(1) + 1;
    slot->addr = from;
    slot->name = name;
    if (o_.cfg_.kcp) {
        // A camera's usual setting once the hole is open.
        slot->kcp = ostrel::kcp::Control::create(o_.cfg_.kcpConv, slot.get(), ostrel::kcp::Profile());
        slot->kcp->output = &Udp::output;
        slot->kcp->set_nodelay(1, 10, 2, 1);
        slot->kcp->wndsize(1024, 1024);
        slot->kcp->setmtu(1300);
    }
    return *slot;
}

void QerpcPeer::Udp::loop() {
    uint8_t buf[2048];
    while (!stop_.load() && Clock::now() < o_.deadline_) {
        pollfd fds[2] = {{fd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        if (::poll(fds, 2, 200) <= 0) continue;
        if (fds[1].revents) break;
        sockaddr_in from{};
        socklen_t len = sizeof from;
        long n = ::recvfrom(fd_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (n < 0) continue;
        in_.fetch_add(1);
        handle(buf, static_cast<size_t>(n), from);
    }
}

void QerpcPeer::Udp::deliver(Session& s, const Bytes& bytes, bool viaKcp) {
    if (viaKcp && s.kcp) {
        s.kcp->send(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
        // No-delay mode sends at once; the tick still drives resends.
        if (s.kcp->nodelay != 0) {
            s.kcp->current = nowMs();
            s.kcp->flush();
        }
    } else {
        sendTo(s, bytes.data(), bytes.size());
    }
}

void QerpcPeer::Udp::kcpFrames(Session& s, std::vector<std::pair<Frame, Reaction>>& out) {
    for (;;) {
        int size = s.kcp->peeksize();
        if (size < 0) break;
        std::vector<char> msg(static_cast<size_t>(size));
        if (s.kcp->recv(msg.data(), size) < 0) break;
        s.stream.insert(s.stream.end(), msg.begin(), msg.end());
    }
    for (;;) {
        long size = FrameSize(s.stream);
        if (size < 0) {
            Frame f;
            f.conn = s.id;
            f.raw = s.stream;
            f.error = "the KCP stream does not hold a frame";
            s.stream.clear();
            out.emplace_back(std::move(f), Reaction{});
            return;
        }
        if (size == 0) return;
        Frame f;
        f.conn = s.id;
        f.from = s.name;
        f.raw.assign(s.stream.begin(), s.stream.begin() + size);
        s.stream.erase(s.stream.begin(), s.stream.begin() + size);
        Reaction r = o_.react(f, ParseFrame(f.raw, o_.cfg_.key), pellwin::packets::kProtoStream);
        out.emplace_back(std::move(f), std::move(r));
    }
}

void QerpcPeer::Udp::handle(const uint8_t* data, size_t n, const sockaddr_in& from) {
    std::vector<std::pair<Frame, Reaction>> got;
    bool viaKcp = false;
    std::unique_lock<std::mutex> l(mu_);
    Session& s = session(from);
    if (n >= 2 && data[0] == 'Q' && data[1] == 'p') {
        Frame f;
        f.conn = s.id;
        f.datagram = true;
        f.from = s.name;
        f.raw.assign(data, data + n);
        pellwin::BytesReader r(data, n);
        Reaction re = o_.react(f, pellwin::packets::ReadUDPPacketAdv(r, true, o_.cfg_.key),
                               pellwin::packets::kProtoDatagram);
        got.emplace_back(std::move(f), std::move(re));
    } else if (s.kcp) {
        viaKcp = true;
        if (s.kcp->input(reinterpret_cast<const char*>(data), static_cast<long>(n)) == 0) kcpFrames(s, got);
    } else {
        Frame f;
        f.conn = s.id;
        f.datagram = true;
        f.raw.assign(data, data + n);
        f.error = "not a qerpc datagram";
        got.emplace_back(std::move(f), Reaction{});
    }
    // On record before the answer leaves: whoever holds the answer finds
    // its request among the frames.
    for (auto& entry : got) o_.record(entry.first);
    for (auto& [f, r] : got) {
        if (r.bytes.empty()) continue;
        std::vector<Bytes> each{r.bytes};
        each.insert(each.end(), r.more.begin(), r.more.end());
        for (auto& b : each) {
            if (r.delayMs > 0) {
                held_.emplace(Clock::now() + std::chrono::milliseconds(r.delayMs), Held{&s, std::move(b), viaKcp});
            } else {
                deliver(s, b, viaKcp);
            }
        }
    }
}

void QerpcPeer::Udp::clock() {
    while (!stop_.load()) {
        {
            std::lock_guard<std::mutex> l(mu_);
            auto now = Clock::now();
            while (!held_.empty() && held_.begin()->first <= now) {
                auto h = std::move(held_.begin()->second);
                held_.erase(held_.begin());
                deliver(*h.to, h.bytes, h.viaKcp);
            }
            uint32_t ms = nowMs();
            for (auto& [name, s] : sessions_)
                if (s->kcp) s->kcp->update(ms);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

int QerpcPeer::Udp::SendFrame(const Bytes& frame) {
    std::lock_guard<std::mutex> l(mu_);
    int n = 0;
    for (auto& [name, s] : sessions_) {
        deliver(*s, frame, s->kcp != nullptr);
        ++n;
    }
    return n;
}

int QerpcPeer::Udp::Send(const Push& p) {
    Bytes stream = CmdFrame(p, o_.cfg_.key, pellwin::packets::kProtoStream);
    Bytes datagram = CmdFrame(p, o_.cfg_.key, pellwin::packets::kProtoDatagram);
    std::lock_guard<std::mutex> l(mu_);
    int n = 0;
    for (auto& [name, s] : sessions_) {
        deliver(*s, s->kcp ? stream : datagram, s->kcp != nullptr);
        ++n;
    }
    return n;
}

int QerpcPeer::Udp::SendDatagram(const Bytes& datagram) {
    std::lock_guard<std::mutex> l(mu_);
    for (auto& [name, s] : sessions_) sendTo(*s, datagram.data(), datagram.size());
    return static_cast<int>(sessions_.size());
}

bool QerpcPeer::Udp::WaitKcpIdle(std::chrono::milliseconds timeout) const {
    auto until = Clock::now() + timeout;
    for (;;) {
        {
            std::lock_guard<std::mutex> l(mu_);
            bool idle = true;
            for (auto& [name, s] : sessions_)
                if (s->kcp && s->kcp->waitsnd() > 0) idle = false;
            if (idle) return true;
        }
        if (Clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::vector<std::string> QerpcPeer::Udp::Peers() const {
    std::lock_guard<std::mutex> l(mu_);
    std::vector<std::string> out;
    for (auto& [name, s] : sessions_) out.push_back(name);
    return out;
}

}  // namespace qerpc_peer
