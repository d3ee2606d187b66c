#include "utl_ipscan.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "tarvlog/logger.h"

namespace ipscan {
namespace {

constexpr uint8_t kEchoRequest = 8;
constexpr uint8_t kEchoReply = 0;
constexpr size_t kIpHeaderMin = 20;

std::atomic<uint32_t> sequenceCounter{0};

uint16_t read16(const uint8_t *p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

}  // namespace

// One process-wide sequence, so requests of overlapping scans differ.
static uint16_t nextSequence() { return static_cast<uint16_t>(sequenceCounter.fetch_add(1)); }


uint16_t checksum(const uint8_t *data, size_t len)
{
    uint32_t sum = 0;
    for (size_t i = 0; i + 1 < len; i += 2) sum += read16(data + i);
    if (len % 2) sum += static_cast<uint32_t>(data[len - 1]) << 8;
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<uint16_t>(~sum);
}

void buildEchoRequest(uint8_t out[kEchoRequestSize], uint16_t identifier, uint16_t sequence)
{
    out[0] = kEchoRequest;
    out[1] = 0;
    out[2] = out[3] = 0;
    out[4] = static_cast<uint8_t>(identifier >> 8);
    out[5] = static_cast<uint8_t>(identifier);
    out[6] = static_cast<uint8_t>(sequence >> 8);
    out[7] = static_cast<uint8_t>(sequence);
    const uint16_t sum = checksum(out, kEchoRequestSize);
    out[2] = static_cast<uint8_t>(sum >> 8);
    out[3] = static_cast<uint8_t>(sum);
}

int matchEchoReply(const uint8_t *msg, size_t len, bool raw, uint16_t identifier, uint32_t from,
                   const uint32_t *addrs, int count)
{
    if (!msg || !addrs) return -1;
    size_t at = 0;
    if (raw) {
        if (len < kIpHeaderMin || (msg[0] >> 4) != 4) return -1;
        at = static_cast<size_t>(msg[0] & 0x0F) * 4;
        if (at < kIpHeaderMin || msg[9] != IPPROTO_ICMP) return -1;
    }
    if (len < at + kEchoRequestSize) return -1;
    const uint8_t *icmp = msg + at;
    if (icmp[0] != kEchoReply || read16(icmp + 4) != identifier) return -1;
    for (int i = 0; i < count; ++i)
        if (addrs[i] == from) return i;
    return -1;
}

}  // namespace ipscan

namespace {

// An ICMP datagram socket bound so that the system has given it its
// identifier (the port); -1 when the system refuses one to this user.
int openDatagramSocket(uint16_t &identifier)
{
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd < 0) return -1;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    socklen_t len = sizeof local;
    if (bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr *>(&local), &len) != 0) {
        close(fd);
        return -1;
    }
    identifier = ntohs(local.sin_port);
    return fd;
}

}  // namespace

int recv_icmp(int sock, const uint32_t *addrs, int count, int timeoutMs, int *used, uint16_t identifier, bool raw)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs > 0 ? timeoutMs : 0);
    for (;;) {
        // Rounded up: a wait cut to whole milliseconds must not end early.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd p{sock, POLLIN, 0};
        const int ready = poll(&p, 1, left > 0 ? static_cast<int>(left) : 0);
        if (ready < 0) {
            if (errno == EINTR) continue;
            LOG_CERROR("main") << "poll()" << strerror(errno);
            return 0;
        }
        if (ready == 0) return 0;
        uint8_t buf[1024];
        sockaddr_in from{};
        socklen_t fromLen = sizeof from;
        const ssize_t n = recvfrom(sock, buf, sizeof buf, 0, reinterpret_cast<sockaddr *>(&from), &fromLen);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
            return -1;
        }
        const int i = ipscan::matchEchoReply(buf, static_cast<size_t>(n), raw, identifier, from.sin_addr.s_addr, addrs,
                                             count);
        if (i >= 0 && used) {
            used[i] = 1;
            char text[INET_ADDRSTRLEN] = {};
            inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
            LOG_CINFO("main") << text << "is used";
        }
        if (Clock::now() >= deadline) return 0;
    }
}

int utl_ipscan(const uint32_t *addrs, int count, int timeoutMs, int *used)
{
    if (count < 0 || (count > 0 && !addrs)) return -1;
    if (used)
        for (int i = 0; i < count; ++i) used[i] = 0;
    uint16_t identifier = 0;
    bool raw = false;
    int fd = openDatagramSocket(identifier);
    if (fd < 0) {
        fd = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
        raw = true;
        identifier = static_cast<uint16_t>(getpid());
    }
    if (fd < 0) {
        LOG_CERROR("main") << "Failed create socket";
        return -1;
    }
    for (int i = 0; i < count; ++i) {
        uint8_t request[ipscan::kEchoRequestSize];
        ipscan::buildEchoRequest(request, identifier, ipscan::nextSequence());
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = addrs[i];
        (void)sendto(fd, request, sizeof request, 0, reinterpret_cast<sockaddr *>(&to), sizeof to);
        if (i % 8 == 0 && recv_icmp(fd, addrs, count, 0, used, identifier, raw) < 0) break;
    }
    recv_icmp(fd, addrs, count, timeoutMs, used, identifier, raw);
    close(fd);
    return 0;
}
