#include "fake_drevik_camera/peer_link.h"

#include <arpa/inet.h>

#include <chrono>
#include <cstring>

namespace fake_drevik {

namespace {

const int kPumpMs = 5;
const int kBlock = 34816;

void destroy_kcp(ostrel::kcp::Control* kcp) {
    if (kcp != nullptr) ostrel::kcp::Control::destroy(kcp);
}

void collect(void* context, const char* data, uint32_t len) {
    static_cast<FrameCodec*>(context)->feed(reinterpret_cast<const uint8_t*>(data), len);
}

}  // namespace

PeerLink::PeerLink(const std::string& ip, uint16_t port)
    : endpoint_(ip, port), kcp_(nullptr, destroy_kcp), thread_([this] { pump(); }) {}

PeerLink::~PeerLink() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    thread_.join();
}

uint64_t PeerLink::nowMs() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

void PeerLink::setRemote(uint32_t ip, uint16_t port) {
    std::lock_guard<std::mutex> lock(mutex_);
    remote_ip_ = ip;
    remote_port_ = port;
    has_remote_ = true;
}

bool PeerLink::hasRemote() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return has_remote_;
}

uint16_t PeerLink::remotePort() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return remote_port_;
}

void PeerLink::usePlain() {
    std::lock_guard<std::mutex> lock(mutex_);
    kcp_.reset();
}

void PeerLink::detectKcpFromFirstDatagram() {
    std::lock_guard<std::mutex> lock(mutex_);
    detect_ = true;
}

void PeerLink::useKcp(uint32_t conv) {
    std::lock_guard<std::mutex> lock(mutex_);
    useKcpLocked(conv);
}

void PeerLink::useKcpLocked(uint32_t conv) {
    ostrel::kcp::Profile profile;
    profile.snd_wnd = profile.rcv_wnd = profile.rmt_wnd = 128;
    kcp_.reset(ostrel::kcp::Control::create(conv, this, profile));
    kcp_->output = output;
    kcp_->wndsize(1024, 1024);
    kcp_->set_nodelay(1, 10, 2, 1);
    codec_ = FrameCodec();
}

bool PeerLink::kcpMode() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return kcp_ != nullptr;
}

int PeerLink::output(const char* buf, int len, ostrel::kcp::Control*, void* user) {
    auto* self = static_cast<PeerLink*>(user);  // called with mutex_ held
    if (!self->silent_ && self->has_remote_)
        self->endpoint_.sendTo(buf, static_cast<size_t>(len), self->remote_ip_, self->remote_port_);
    return 0;
}

bool PeerLink::send(const std::vector<uint8_t>& unit) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!has_remote_ || silent_) return false;
    if (kcp_ == nullptr) return endpoint_.sendTo(unit.data(), unit.size(), remote_ip_, remote_port_);
    std::vector<uint8_t> framed = FrameCodec::frame(unit.data(), unit.size());
    const char* bufs[1] = {reinterpret_cast<const char*>(framed.data())};
    const uint32_t lens[1] = {static_cast<uint32_t>(framed.size())};
    if (kcp_->send_gather(bufs, lens, 1, static_cast<int>(framed.size()), nowMs(), kBlock) != 0) return false;
    kcp_->update(static_cast<uint32_t>(nowMs()));
    kcp_->flush();
    return true;
}

bool PeerLink::sendDatagram(const std::vector<uint8_t>& datagram) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!has_remote_) return false;
    return endpoint_.sendTo(datagram.data(), datagram.size(), remote_ip_, remote_port_);
}

bool PeerLink::receive(std::vector<uint8_t>& unit, int timeout_ms) {
    uint64_t peer_changes = 0;
    return receive(unit, timeout_ms, peer_changes);
}

bool PeerLink::receive(std::vector<uint8_t>& unit, int timeout_ms, uint64_t& peer_changes) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!arrived_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [this] { return !units_.empty(); }))
        return false;
    peer_changes = peer_changes_;
    unit = std::move(units_.front());
    units_.pop_front();
    return true;
}

size_t PeerLink::unsent() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return kcp_ != nullptr ? static_cast<size_t>(kcp_->waitsnd()) : 0;
}

uint64_t PeerLink::peerChanges() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return peer_changes_;
}

size_t PeerLink::datagrams() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return datagrams_;
}

uint32_t PeerLink::lastConv() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return last_conv_;
}

size_t PeerLink::skippedBytes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return codec_.skipped();
}

void PeerLink::setSilent(bool silent) {
    std::lock_guard<std::mutex> lock(mutex_);
    silent_ = silent;
}

void PeerLink::inputLocked(const std::vector<uint8_t>& datagram) {
    ++datagrams_;
    if (datagram.size() >= 4) std::memcpy(&last_conv_, datagram.data(), 4);  // little-endian host
    if (kcp_ == nullptr) {
        units_.push_back(datagram);
        arrived_.notify_all();
        return;
    }
    kcp_->input(reinterpret_cast<const char*>(datagram.data()), static_cast<long>(datagram.size()));
    drainLocked();
}

void PeerLink::drainLocked() {
    bool any = false;
    while (kcp_->recv_to(&codec_, collect) >= 0) {
    }
    std::vector<uint8_t> body;
    while (codec_.next(body)) {
        units_.push_back(std::move(body));
        any = true;
    }
    if (any) arrived_.notify_all();
}

namespace {

// A KCP segment of conversation 0: conversation, then a command byte of 81 to 84.
bool kcpConvZero(const std::vector<uint8_t>& d) {
    return d.size() >= 24 && d[0] == 0 && d[1] == 0 && d[2] == 0 && d[3] == 0 && d[4] >= 81 && d[4] <= 84;
}

// The first data segment of a fresh stream: a push (81) with sequence number 0.
bool opensStream(const std::vector<uint8_t>& d) {
    return kcpConvZero(d) && d[4] == 81 && d[12] == 0 && d[13] == 0 && d[14] == 0 && d[15] == 0;
}

}  // namespace

bool PeerLink::adoptLocked(const std::vector<uint8_t>& datagram, const sockaddr_in& from) {
    if (!detect_) return false;
    const bool kcp = opensStream(datagram);
    if (!kcp && !(opens_session_ && !kcpConvZero(datagram) && opens_session_(datagram))) return false;
    remote_ip_ = from.sin_addr.s_addr;
    remote_port_ = ntohs(from.sin_port);
    units_.clear();
    if (kcp)
        useKcpLocked(0);
    else
        kcp_.reset();
    ++peer_changes_;
    return true;
}

void PeerLink::setSessionOpener(std::function<bool(const std::vector<uint8_t>&)> opens_session) {
    std::lock_guard<std::mutex> lock(mutex_);
    opens_session_ = std::move(opens_session);
}

void PeerLink::pump() {
    std::vector<uint8_t> datagram;
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stop_) return;
            if (kcp_ != nullptr && !silent_) kcp_->update(static_cast<uint32_t>(nowMs()));
        }
        sockaddr_in from{};
        if (!endpoint_.receive(datagram, &from, kPumpMs)) continue;
        std::lock_guard<std::mutex> lock(mutex_);
        if (silent_) continue;
        if (!has_remote_) {
            remote_ip_ = from.sin_addr.s_addr;
            remote_port_ = ntohs(from.sin_port);
            has_remote_ = true;
            if (detect_ && kcp_ == nullptr && kcpConvZero(datagram)) useKcpLocked(0);
        }
        if ((from.sin_addr.s_addr != remote_ip_ || ntohs(from.sin_port) != remote_port_) &&
            !adoptLocked(datagram, from))
            continue;
        inputLocked(datagram);
    }
}

}  // namespace fake_drevik
