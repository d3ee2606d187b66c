#include "fake_sadp_device.h"

#include <arpa/inet.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>

namespace fake_drevik {

namespace {

constexpr int kPollMs = 100;
constexpr size_t kMaxFrame = 1514;

std::string sysError(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// Classes whose messages are requests the device answers with a reply.
bool isRequest(uint32_t command) {
    const uint32_t cls = command >> 16;
    return cls == 0x1012 || cls == 0x1022 || cls == 0x102C || command == kCmdActivate;
}

}  // namespace

FakeSadpDevice::FakeSadpDevice(SadpDeviceOptions options) : options_(std::move(options)) {}

FakeSadpDevice::~FakeSadpDevice() { stop(); }

bool FakeSadpDevice::start(std::string* error) {
    ifindex_ = static_cast<int>(if_nametoindex(options_.iface.c_str()));
    if (ifindex_ == 0) {
        if (error) *error = sysError(("no interface " + options_.iface).c_str());
        return false;
    }
    {
        int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        ifreq req{};
        std::snprintf(req.ifr_name, sizeof req.ifr_name, "%s", options_.iface.c_str());
        bool ok = s >= 0 && ioctl(s, SIOCGIFHWADDR, &req) == 0;
        if (ok) std::memcpy(mac_, req.ifr_hwaddr.sa_data, 6);
        if (s >= 0) close(s);
        if (!ok) {
            if (error) *error = sysError("SIOCGIFHWADDR");
            return false;
        }
    }
    if (options_.udp) {
        udpSock_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        int on = 1;
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_port = htons(options_.searchPort);
        local.sin_addr.s_addr = htonl(INADDR_ANY);
        if (udpSock_ < 0 || setsockopt(udpSock_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
            setsockopt(udpSock_, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0 ||
            setsockopt(udpSock_, IPPROTO_IP, IP_PKTINFO, &on, sizeof on) != 0 ||
            setsockopt(udpSock_, SOL_SOCKET, SO_BINDTODEVICE, options_.iface.c_str(),
                       static_cast<socklen_t>(options_.iface.size())) != 0 ||
            bind(udpSock_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
            if (error) *error = sysError("udp socket");
            stop();
            return false;
        }
    }
    if (options_.raw) {
        rawSock_ = socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, htons(kSadpEtherType));
        sockaddr_ll ll{};
        ll.sll_family = AF_PACKET;
        ll.sll_protocol = htons(kSadpEtherType);
        ll.sll_ifindex = ifindex_;
        if (rawSock_ < 0 || bind(rawSock_, reinterpret_cast<sockaddr*>(&ll), sizeof ll) != 0) {
            if (error) *error = sysError("packet socket");
            stop();
            return false;
        }
    }
    running_ = true;
    if (udpSock_ >= 0) udpThread_ = std::thread([this] { udpLoop(); });
    if (rawSock_ >= 0) rawThread_ = std::thread([this] { rawLoop(); });
    return true;
}

void FakeSadpDevice::stop() {
    running_ = false;
    if (udpThread_.joinable()) udpThread_.join();
    if (rawThread_.joinable()) rawThread_.join();
    if (udpSock_ >= 0) close(udpSock_);
    if (rawSock_ >= 0) close(rawSock_);
    udpSock_ = rawSock_ = -1;
}

void FakeSadpDevice::setSearchAnswer(bool answerSearch, const std::string& json) {
    std::lock_guard<std::mutex> lock(mutex_);
    answerSearch_ = answerSearch;
    searchJson_ = json;
}

void FakeSadpDevice::setSearchAnswerMac(const uint8_t* mac) {
    std::lock_guard<std::mutex> lock(mutex_);
    answerMacSet_ = mac != nullptr;
    if (mac) std::memcpy(answerMac_, mac, 6);
}

void FakeSadpDevice::setAnswerRequests(bool answer) {
    std::lock_guard<std::mutex> lock(mutex_);
    answerRequests_ = answer;
}

void FakeSadpDevice::setReplyResult(uint32_t result) {
    std::lock_guard<std::mutex> lock(mutex_);
    replyResult_ = result;
}

void FakeSadpDevice::setForeignStamp(bool foreign) {
    std::lock_guard<std::mutex> lock(mutex_);
    foreignStamp_ = foreign;
}

std::vector<SadpReceived> FakeSadpDevice::received() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
}

void FakeSadpDevice::clearReceived() {
    std::lock_guard<std::mutex> lock(mutex_);
    received_.clear();
}

bool FakeSadpDevice::waitFor(const std::function<bool(const SadpReceived&)>& match, int timeoutMs,
                             SadpReceived* out) {
    std::unique_lock<std::mutex> lock(mutex_);
    size_t seen = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        for (; seen < received_.size(); ++seen) {
            if (match(received_[seen])) {
                if (out) *out = received_[seen];
                return true;
            }
        }
        if (changed_.wait_until(lock, deadline) == std::cv_status::timeout && seen == received_.size()) return false;
    }
}

bool FakeSadpDevice::sendUdp(const std::vector<uint8_t>& msg, uint16_t portNet) {
    if (udpSock_ < 0) return false;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = portNet;
    to.sin_addr.s_addr = htonl(INADDR_BROADCAST);
    ssize_t n = sendto(udpSock_, msg.data(), msg.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    return n == static_cast<ssize_t>(msg.size());
}

bool FakeSadpDevice::sendFrame(const uint8_t dst[6], const std::vector<uint8_t>& msg) {
    std::vector<uint8_t> frame(14 + msg.size());
    std::memcpy(frame.data(), dst, 6);
    std::memcpy(frame.data() + 6, mac_, 6);
    frame[12] = static_cast<uint8_t>(kSadpEtherType >> 8);
    frame[13] = static_cast<uint8_t>(kSadpEtherType & 0xff);
    std::memcpy(frame.data() + 14, msg.data(), msg.size());
    return sendRawFrame(frame);
}

bool FakeSadpDevice::sendRawFrame(const std::vector<uint8_t>& frame) {
    if (rawSock_ < 0) return false;
    ssize_t n = send(rawSock_, frame.data(), frame.size(), 0);
    return n == static_cast<ssize_t>(frame.size());
}

std::vector<uint8_t> FakeSadpDevice::buildProbe(uint32_t command, uint64_t token, const std::vector<uint8_t>& payload) {
    SadpHeader h;
    h.command = command;
    h.token = token;
    h.stamp = 0x0123456789abcdefULL;  // the device's own value; the answer must keep its fields
    if (payload.empty()) return buildMessage(h, {});
    h.flags = 1;
    h.ivSeed = tickMs();
    std::vector<uint8_t> cipher;
    if (!sadpEncrypt(h.ivSeed, payload, &cipher)) return {};
    return buildMessage(h, cipher);
}

std::string FakeSadpDevice::checkProbeAnswer(const SadpReceived& answer, const std::vector<uint8_t>& probe,
                                             int clockSlackSeconds) {
    SadpHeader asked;
    if (!decodeHeader(probe.data(), probe.size(), &asked)) return "probe is not a message";
    if (answer.bytes.size() != kSadpHeadLen) return "answer is " + std::to_string(answer.bytes.size()) + " bytes";
    const SadpHeader& h = answer.header;
    const uint32_t expected = (asked.command & 0xffff) | kCmdAnswerClass;
    if (h.magic != kSadpMagic) return "bad magic";
    if (h.command != expected) return "command " + std::to_string(h.command);
    if (h.result != 100) return "result " + std::to_string(h.result);
    if (h.length != 0) return "length " + std::to_string(h.length);
    if (h.token != asked.token) return "token not kept";
    if (h.ivSeed != asked.ivSeed || h.flags != asked.flags) return "IV seed or flags not kept";
    const long long now = static_cast<long long>(std::time(nullptr)) & 0xffffffffLL;
    const long long diff = static_cast<long long>(h.value) - now;
    if (diff < -clockSlackSeconds || diff > clockSlackSeconds) return "time " + std::to_string(h.value);
    return {};
}

void FakeSadpDevice::udpLoop() {
    uint8_t buf[65536];
    while (running_) {
        pollfd pfd{udpSock_, POLLIN, 0};
        if (poll(&pfd, 1, kPollMs) <= 0) continue;
        sockaddr_in from{};
        iovec iov{buf, sizeof buf};
        char control[256];
        msghdr mh{};
        mh.msg_name = &from;
        mh.msg_namelen = sizeof from;
        mh.msg_iov = &iov;
        mh.msg_iovlen = 1;
        mh.msg_control = control;
        mh.msg_controllen = sizeof control;
        ssize_t n = recvmsg(udpSock_, &mh, 0);
        if (n < 0) continue;
        SadpReceived r;
        r.transport = SadpTransport::Udp;
        r.bytes.assign(buf, buf + n);
        r.srcAddr = from.sin_addr.s_addr;
        r.srcPort = from.sin_port;
        for (cmsghdr* c = CMSG_FIRSTHDR(&mh); c; c = CMSG_NXTHDR(&mh, c)) {
            if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
                in_pktinfo info;
                std::memcpy(&info, CMSG_DATA(c), sizeof info);
                r.dstAddr = info.ipi_addr.s_addr;
            }
        }
        handle(std::move(r));
    }
}

void FakeSadpDevice::rawLoop() {
    uint8_t buf[65536];
    while (running_) {
        pollfd pfd{rawSock_, POLLIN, 0};
        if (poll(&pfd, 1, kPollMs) <= 0) continue;
        sockaddr_ll from{};
        socklen_t fromLen = sizeof from;
        ssize_t n = recvfrom(rawSock_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &fromLen);
        if (n < 14 || from.sll_pkttype == PACKET_OUTGOING) continue;
        SadpReceived r;
        r.transport = SadpTransport::Raw;
        std::memcpy(r.dstMac, buf, 6);
        std::memcpy(r.srcMac, buf + 6, 6);
        r.etherType = static_cast<uint16_t>((buf[12] << 8) | buf[13]);
        r.bytes.assign(buf + 14, buf + n);
        handle(std::move(r));
    }
}

void FakeSadpDevice::handle(SadpReceived r) {
    r.headerDecoded = decodeHeader(r.bytes.data(), r.bytes.size(), &r.header);
    if (r.headerDecoded) {
        r.payload.assign(r.bytes.begin() + kSadpHeadLen, r.bytes.end());
        if (r.header.flags != 0 && !r.payload.empty()) {
            r.decrypted = sadpDecrypt(r.header.ivSeed, r.payload.data(), r.payload.size(), &r.plain);
        }
    }
    std::vector<uint8_t> reply;
    if (r.headerDecoded && r.header.magic == kSadpMagic) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (r.header.command == kCmdSearch && answerSearch_) {
            SadpHeader h;
            h.command = kCmdSearchAnswer;
            h.stamp = r.header.stamp;
            reply = buildMessage(h, std::vector<uint8_t>(searchJson_.begin(), searchJson_.end()));
        } else if (isRequest(r.header.command) && answerRequests_) {
            SadpHeader h;
            // An activation reply must leave class 0x102A, which the library
            // reads as a probe; like the probe answers it moves to 0x102B.
            h.command = r.header.command == kCmdActivate ? kCmdActivateAnswer : r.header.command;
            h.result = replyResult_;
            h.token = r.header.token;
            h.stamp = foreignStamp_ ? ~r.header.stamp : r.header.stamp;
            reply = buildMessage(h, {});
        }
    }
    // Recorded before the answer goes out, so whoever waits for the answer
    // finds the request already in the record.
    SadpReceived copy = r;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        received_.push_back(std::move(r));
    }
    changed_.notify_all();
    if (!reply.empty()) answer(copy, reply);
}

void FakeSadpDevice::answer(const SadpReceived& r, const std::vector<uint8_t>& msg) {
    if (r.transport == SadpTransport::Udp) {
        sendUdp(msg, r.srcPort);
        return;
    }
    uint8_t dst[6];
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::memcpy(dst, answerMacSet_ && r.header.command == kCmdSearch ? answerMac_ : r.srcMac, 6);
    }
    sendFrame(dst, msg);
}

}  // namespace fake_drevik
