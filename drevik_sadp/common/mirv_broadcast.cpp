#include "mirv_broadcast.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "mirv_sadp_context.h"
#include "mirv_sadp_table_lock.h"
#include "utl_log.h"
#include "utl_socket.h"
#include "utl_thread.h"
#include "utl_time.h"

namespace {

#define BC_LOG(level, ...) UTL_LOG((level), "BC", __VA_ARGS__)

enum {
    kSocketBufferBytes = 262144,
    kMaxPolled = 64,
    kPollTimeoutMs = 1000,
    kIdleSleepMs = 100,
};

struct UdpSlot {
    char name[48];  // empty: free
    char ip[16];
    int sock;
};

struct UdpTable {
    MirvSadpTableLock lock;
    UdpSlot slots[MIRV_SADP_ADAPTER_SLOTS];
    bool threadStarted = false;  // under the lock, exclusive

    UdpTable() {
        for (UdpSlot& s : slots) {
            s.name[0] = '\0';
            s.ip[0] = '\0';
            s.sock = UTL_INVALID_SOCKET;
        }
    }
};

UdpTable& table() {
    // Never destroyed: receive threads may run until the process ends.
    static UdpTable* t = new UdpTable;
    return *t;
}

bool used(const UdpSlot& s) { return s.name[0] != '\0'; }

void clearSlot(UdpSlot& s) {
    s.name[0] = '\0';
    s.ip[0] = '\0';
    s.sock = UTL_INVALID_SOCKET;
}

// Opens the adapter's socket: tied to the adapter, any address, port 0.
// Failures of the buffer, reuse and blocking options are only logged.
int openSocket(const char* iface) {
    int sock = utl_socket_create(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (sock == UTL_INVALID_SOCKET) return UTL_INVALID_SOCKET;
    utl_socket_set_send_buf_size(sock, kSocketBufferBytes);
    utl_socket_set_recv_buf_size(sock, kSocketBufferBytes);
    utl_socket_set_reuse(sock);
    utl_socket_set_block(sock);
    if (utl_socket_bind_device(sock, iface) != 0 || utl_socket_bind(sock, nullptr) != 0 ||
        utl_socket_set_broadcast(sock) != 0) {
        utl_socket_close(sock);
        return UTL_INVALID_SOCKET;
    }
    return sock;
}

// Receives one datagram from the slot's socket, if it is still the one that
// was polled, and hands it on outside the lock.
void receiveFrom(int index, int polledSock) {
    UdpTable& t = table();
    // Room for the largest message and a terminating zero behind it.
    static thread_local uint8_t buf[MIRV_SADP_MAX_MSG + 1];
    drevik_sadp_peer_s peer{};
    ssize_t n;
    int sock;
    {
        if (!t.lock.tryLockShared()) return;
        const UdpSlot& s = t.slots[index];
        sock = s.sock;
        if (!used(s) || sock != polledSock) {
            t.lock.unlock();
            return;
        }
        std::snprintf(peer.iface, sizeof peer.iface, "%s", s.name);
        sockaddr_in from{};
        socklen_t fromLen = sizeof from;
        // MSG_TRUNC gives the datagram's real size, so an oversized one is
        // refused instead of being handled cut short.
        n = recvfrom(sock, buf, MIRV_SADP_MAX_MSG, MSG_TRUNC, reinterpret_cast<sockaddr*>(&from), &fromLen);
        t.lock.unlock();
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
        peer.addr = from.sin_addr.s_addr;
        peer.port = from.sin_port;
    }
    if (n < static_cast<ssize_t>(MIRV_SADP_HEAD_LEN) || n > static_cast<ssize_t>(MIRV_SADP_MAX_MSG)) {
        BC_LOG(UTL_LOG_ERROR, "socket %d recv failed with %d", sock, static_cast<int>(n));
        return;
    }
    buf[n] = '\0';
    peer.sadp_type = DREVIK_SADP_TYPE_UDP;
    mirv_sadp_deliver(&peer, buf, static_cast<uint32_t>(n));
}

void* recvThread(void*) {
    UdpTable& t = table();
    for (;;) {
        if (!t.lock.tryLockShared()) {
            utl_msleep(kIdleSleepMs);
            continue;
        }
        pollfd fds[kMaxPolled];
        int indexes[kMaxPolled];
        nfds_t count = 0;
        for (int i = 0; i < static_cast<int>(MIRV_SADP_ADAPTER_SLOTS) && count < kMaxPolled; ++i) {
            if (!used(t.slots[i]) || t.slots[i].sock == UTL_INVALID_SOCKET) continue;
            fds[count].fd = t.slots[i].sock;
            fds[count].events = POLLIN;
            fds[count].revents = 0;
            indexes[count] = i;
            ++count;
        }
        t.lock.unlock();
        if (count == 0) {
            utl_msleep(kIdleSleepMs);
            continue;
        }
        int ready = poll(fds, count, kPollTimeoutMs);
        if (ready < 0) {
            if (errno != EINTR) std::fprintf(stderr, "select error\n");
            continue;
        }
        for (nfds_t k = 0; k < count && ready > 0; ++k) {
            if (fds[k].revents == 0) continue;
            --ready;
            receiveFrom(indexes[k], fds[k].fd);
        }
    }
    return nullptr;
}

}  // namespace

int mirv_broadcast_start(const char* iface) {
    UdpTable& t = table();
    t.lock.lockExclusive();
    int freeIndex = -1;
    for (int i = 0; i < static_cast<int>(MIRV_SADP_ADAPTER_SLOTS); ++i) {
        if (used(t.slots[i]) && std::strncmp(t.slots[i].name, iface, sizeof t.slots[i].name) == 0) {
            BC_LOG(UTL_LOG_ERROR, "service on %s is running", iface);
            t.lock.unlock();
            return DREVIK_SADP_RET_ALREADY;
        }
        if (!used(t.slots[i]) && freeIndex < 0) freeIndex = i;
    }
    if (freeIndex < 0) {
        BC_LOG(UTL_LOG_ERROR, "no service available");
        t.lock.unlock();
        return DREVIK_SADP_RET_NO_SLOT;
    }
    mirv_nic_info_s nic;
    if (mirv_sadp_get_nic_info(iface, &nic) != DREVIK_SADP_RET_SUCCESS || nic.ip[0] == '\0') {
        BC_LOG(UTL_LOG_ERROR, "get_nic_info failed");
        t.lock.unlock();
        return DREVIK_SADP_RET_NO_ADDRESS;
    }
    int sock = openSocket(iface);
    if (sock == UTL_INVALID_SOCKET) {
        t.lock.unlock();
        return DREVIK_SADP_RET_SETUP_FAILED;
    }
    UdpSlot& s = t.slots[freeIndex];
    std::snprintf(s.name, sizeof s.name, "%s", iface);
    std::snprintf(s.ip, sizeof s.ip, "%s", nic.ip);
    s.sock = sock;
    if (!t.threadStarted) {
        // Runs for the rest of the process, like the library itself.
        t.threadStarted = utl_thread_create(nullptr, recvThread, nullptr, 1) == 0;
    }
    BC_LOG(UTL_LOG_INFO, "service on %s started (%d)", s.name, sock);
    t.lock.unlock();
    return DREVIK_SADP_RET_SUCCESS;
}

int mirv_broadcast_stop(const char* iface) {
    UdpTable& t = table();
    t.lock.lockExclusive();
    bool stopped = false;
    for (UdpSlot& s : t.slots) {
        if (!used(s)) continue;
        if (iface && std::strncmp(s.name, iface, sizeof s.name) != 0) continue;
        utl_socket_close(s.sock);
        BC_LOG(UTL_LOG_INFO, "service on %s stopped (%d)", s.name, s.sock);
        clearSlot(s);
        stopped = true;
        if (iface) break;
    }
    t.lock.unlock();
    return stopped ? DREVIK_SADP_RET_SUCCESS : DREVIK_SADP_RET_NOT_RUNNING;
}

int mirv_broadcast_send_data(const drevik_sadp_peer_s* peer, const uint8_t* msg, uint32_t len) {
    if (peer->port == 0) {
        BC_LOG(UTL_LOG_ERROR, "invalid dest port %d", peer->port);
        return DREVIK_SADP_RET_INVALID_PARAM;
    }
    UdpTable& t = table();
    if (!t.lock.tryLockShared()) {
        BC_LOG(UTL_LOG_ERROR, "service is busy");
        return DREVIK_SADP_RET_BUSY;
    }
    const bool everyAdapter = peer->iface[0] == '\0';
    bool tried = false;
    bool delivered = false;
    for (const UdpSlot& s : t.slots) {
        if (!used(s) || s.sock == UTL_INVALID_SOCKET) continue;
        if (!everyAdapter && std::strncmp(s.name, peer->iface, sizeof peer->iface) != 0) continue;
        tried = true;
        if (utl_socket_sendto(s.sock, htonl(INADDR_BROADCAST), peer->port, msg, len) == static_cast<int>(len)) {
            delivered = true;
        }
        if (!everyAdapter) break;
    }
    t.lock.unlock();
    if (!tried) return DREVIK_SADP_RET_NOT_RUNNING;
    return delivered ? DREVIK_SADP_RET_SUCCESS : DREVIK_SADP_RET_SEND_FAILED;
}
