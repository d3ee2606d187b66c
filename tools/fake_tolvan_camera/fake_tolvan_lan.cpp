#include "fake_tolvan_lan.h"

#include <arpa/inet.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "fake_tolvan_camera.h"
#include "ostrel/settings.h"

namespace fake_tolvan {

namespace {
constexpr uint16_t kEtherType = 0x8030;

// The LAN settings the client reads too; a bad value: one line, the default.
uint16_t lanPort(const char* key, uint16_t fallback) {
    const long long port = ostrel::settings::integer(key);
    if (port > 0 && port <= 65535) return static_cast<uint16_t>(port);
    std::fprintf(stderr, "fake tolvan lan: setting %s is no port; %u used\n", key, static_cast<unsigned>(fallback));
    return fallback;
}

in_addr_t lanGroup(const char* key, const char* fallback) {
    in_addr group{};
    if (inet_pton(AF_INET, ostrel::settings::text(key).c_str(), &group) == 1 && IN_MULTICAST(ntohl(group.s_addr)))
        return group.s_addr;
    std::fprintf(stderr, "fake tolvan lan: setting %s is no multicast group; %s used\n", key, fallback);
    return inet_addr(fallback);
}

int udpSocket(const std::string& ifname, uint16_t port) {
    int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    int on = 1;
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    setsockopt(s, SOL_SOCKET, SO_BROADCAST, &on, sizeof(on));
    setsockopt(s, IPPROTO_IP, IP_PKTINFO, &on, sizeof(on));
    setsockopt(s, SOL_SOCKET, SO_BINDTODEVICE, ifname.c_str(), static_cast<socklen_t>(ifname.size()));
    sockaddr_in sa {};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    if (bind(s, reinterpret_cast<sockaddr*>(&sa), sizeof(sa)) != 0) {
        close(s);
        return -1;
    }
    return s;
}
}  // namespace

FakeTolvanLan::FakeTolvanLan(Config cfg) : cfg_(std::move(cfg)) {}
FakeTolvanLan::~FakeTolvanLan() { stop(); }

bool FakeTolvanLan::start() {
    ifindex_ = static_cast<int>(if_nametoindex(cfg_.ifname.c_str()));
    if (ifindex_ == 0) return false;
    bc_ = udpSocket(cfg_.ifname, lanPort("tolvan_lan_broadcast_port", 38600));
    mc_ = udpSocket(cfg_.ifname, lanPort("tolvan_lan_multicast_port", 38601));
    if (bc_ < 0 || mc_ < 0) return false;
    ip_mreqn m {};
    m.imr_multiaddr.s_addr = lanGroup("tolvan_lan_multicast_group", "239.255.255.250");
    m.imr_ifindex = ifindex_;
    setsockopt(mc_, IPPROTO_IP, IP_ADD_MEMBERSHIP, &m, sizeof(m));
    raw_ = socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, htons(kEtherType));
    if (raw_ < 0) return false;
    sockaddr_ll ll {};
    ll.sll_family = AF_PACKET;
    ll.sll_protocol = htons(kEtherType);
    ll.sll_ifindex = ifindex_;
    if (bind(raw_, reinterpret_cast<sockaddr*>(&ll), sizeof(ll)) != 0) return false;
    ifreq ifr {};
    std::snprintf(ifr.ifr_name, sizeof(ifr.ifr_name), "%s", cfg_.ifname.c_str());
    if (ioctl(raw_, SIOCGIFHWADDR, &ifr) == 0) std::memcpy(mac_, ifr.ifr_hwaddr.sa_data, 6);
    running_ = true;
    thread_ = std::thread([this] { loop(); });
    return true;
}

void FakeTolvanLan::stop() {
    if (running_.exchange(false) && thread_.joinable()) thread_.join();
    for (int* fd : {&bc_, &mc_, &raw_})
        if (*fd >= 0) {
            close(*fd);
            *fd = -1;
        }
}

void FakeTolvanLan::setReply(uint8_t major, uint8_t minor, bool reply, uint16_t result) {
    std::lock_guard<std::mutex> lock(mutex_);
    replies_[uint16_t(major << 8 | minor)] = {reply, result};
}

void FakeTolvanLan::setSearchAnswer(const std::string& json) {
    std::lock_guard<std::mutex> lock(mutex_);
    cfg_.answer = json;
}

void FakeTolvanLan::setSearchSilent(bool silent) {
    std::lock_guard<std::mutex> lock(mutex_);
    searchSilent_ = silent;
}

std::vector<LanPacket> FakeTolvanLan::packets() {
    std::lock_guard<std::mutex> lock(mutex_);
    return packets_;
}

void FakeTolvanLan::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    packets_.clear();
}

bool FakeTolvanLan::sendRaw(const uint8_t dst[6], const uint8_t src[6], const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> frame(14 + payload.size());
    std::memcpy(&frame[0], dst, 6);
    std::memcpy(&frame[6], src, 6);
    frame[12] = kEtherType >> 8;
    frame[13] = kEtherType & 0xff;
    std::memcpy(&frame[14], payload.data(), payload.size());
    sockaddr_ll ll {};
    ll.sll_family = AF_PACKET;
    ll.sll_ifindex = ifindex_;
    ll.sll_halen = 6;
    std::memcpy(ll.sll_addr, dst, 6);
    return sendto(raw_, frame.data(), frame.size(), 0, reinterpret_cast<sockaddr*>(&ll), sizeof(ll)) ==
           static_cast<ssize_t>(frame.size());
}

bool FakeTolvanLan::sendUdp(uint32_t addr, uint16_t port, const std::vector<uint8_t>& bytes) {
    sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = addr;
    to.sin_port = htons(port);
    return sendto(bc_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to)) ==
           static_cast<ssize_t>(bytes.size());
}

void FakeTolvanLan::answer(int transport, const uint8_t* msg, size_t len, const LanPacket& from,
                           const uint8_t* srcMac) {
    if (len < 40 || msg[0] != 0xE8 || msg[1] != 0xFF) return;
    uint8_t minor = msg[16], major = msg[17];
    uint64_t cookie;
    std::memcpy(&cookie, msg + 24, 8);
    std::vector<uint8_t> reply;
    if (major == 32) {
        std::string text;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (searchSilent_) return;
            text = cfg_.answer;
        }
        Bytes body(text.begin(), text.end());
        Bytes f = FakeTolvanCamera::messageFrame(33, 0, 0, 0, body);
        reply.assign(f.begin() + 16, f.end());
    } else {
        std::pair<bool, uint16_t> r{true, 100};
        {
            std::lock_guard<std::mutex> lock(mutex_);
            auto it = replies_.find(uint16_t(major << 8 | minor));
            if (it != replies_.end()) r = it->second;
        }
        if (!r.first) return;
        Bytes f = FakeTolvanCamera::messageFrame(major, minor, 0, cookie, {}, r.second);
        reply.assign(f.begin() + 16, f.end());
    }
    if (transport == 4) {
        if (reply.size() < 46) reply.resize(46, 0);  // short frames are padded, length raised
        uint32_t bodyLen = static_cast<uint32_t>(reply.size() - 40);
        std::memcpy(&reply[36], &bodyLen, 4);
        sendRaw(srcMac, mac_, reply);
    } else {
        sendUdp(from.src_addr, from.src_port, reply);
    }
}

void FakeTolvanLan::loop() {
    uint8_t buf[4096];
    while (running_) {
        pollfd p[3] = {{bc_, POLLIN, 0}, {mc_, POLLIN, 0}, {raw_, POLLIN, 0}};
        if (poll(p, 3, 100) <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (!(p[i].revents & POLLIN)) continue;
            sockaddr_in from {};
            char ctrl[256];
            iovec iov {buf, sizeof(buf)};
            msghdr mh {};
            mh.msg_name = &from;
            mh.msg_namelen = sizeof(from);
            mh.msg_iov = &iov;
            mh.msg_iovlen = 1;
            mh.msg_control = ctrl;
            mh.msg_controllen = sizeof(ctrl);
            ssize_t n = recvmsg(p[i].fd, &mh, 0);
            if (n <= 0) continue;
            LanPacket pk;
            pk.transport = i == 0 ? 1 : 2;
            pk.bytes.assign(buf, buf + n);
            pk.src_addr = from.sin_addr.s_addr;
            pk.src_port = ntohs(from.sin_port);
            for (cmsghdr* c = CMSG_FIRSTHDR(&mh); c; c = CMSG_NXTHDR(&mh, c))
                if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO)
                    pk.dst_addr = reinterpret_cast<in_pktinfo*>(CMSG_DATA(c))->ipi_addr.s_addr;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                packets_.push_back(pk);
            }
            answer(pk.transport, buf, static_cast<size_t>(n), pk, nullptr);
        }
        if (p[2].revents & POLLIN) {
            ssize_t n = recv(raw_, buf, sizeof(buf), 0);
            if (n < 14) continue;
            // Frames of this host (outgoing) are seen too; keep only those from others.
            if (std::memcmp(buf + 6, mac_, 6) == 0) continue;
            LanPacket pk;
            pk.transport = 4;
            pk.bytes.assign(buf, buf + n);
            {
                std::lock_guard<std::mutex> lock(mutex_);
                packets_.push_back(pk);
            }
            answer(4, buf + 14, static_cast<size_t>(n - 14), pk, buf + 6);
        }
    }
}

}  // namespace fake_tolvan
