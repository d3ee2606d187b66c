#include "broadcast.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "broadcast/tolv_lan_settings.h"
#include "common/utl_log.h"
#include "utl_socket/utl_socket.h"
#include "utl_thread/utl_thread.h"

namespace tolvan {

namespace {

const char* const TAG = "BC";

enum { SLOT_UP = 1, SLOT_CHANGED = 2 };

struct udp_slot {
    char id[64];
    uint32_t addr;
    int flags;
    int bc_sock;
    int mc_sock;
};

struct udp_service {
    bool running = false;
    int bc_port = -1;
    int mc_port = -1;
    tolv_lan_handler handler = nullptr;
    udp_slot slots[TOLV_LAN_SLOTS];
    pthread_t thread{};
    bool thread_started = false;
    std::atomic<bool> thread_running{false};
    std::unique_ptr<utl_sem> adapter_sem;
    pthread_rwlock_t service_lock = PTHREAD_RWLOCK_INITIALIZER;
    pthread_rwlock_t table_lock = PTHREAD_RWLOCK_INITIALIZER;
};

udp_service g_udp;

void closeSlot(udp_slot& s) {
    if (s.mc_sock >= 0) utl_socket_drop_membership_v2(s.mc_sock, tolv_lan_mc_group());
    utl_socket_close(s.bc_sock);
    utl_socket_close(s.mc_sock);
    s.bc_sock = s.mc_sock = -1;
}

// One UDP socket bound to INADDR_ANY on the adapter's device: a socket bound
// to the adapter's address would get no broadcasts on Linux.
int openSocket(const udp_slot& s, int port) {
    int sock = utl_socket_create(AF_INET, SOCK_DGRAM, 0);
    if (sock < 0) return -1;
    utl_socket_set_send_buf_size(sock, 65536);
    utl_socket_set_recv_buf_size(sock, 262144);
    int on = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    if (setsockopt(sock, SOL_SOCKET, SO_BINDTODEVICE, s.id, static_cast<socklen_t>(strnlen(s.id, IFNAMSIZ))) != 0) {
        TLOGE(TAG, "socket %d bind to device %s failed: error=%d", sock, s.id, errno);
        utl_socket_close(sock);
        return -1;
    }
    if (utl_socket_bind_v2(sock, INADDR_ANY, htons(static_cast<uint16_t>(port))) != 0) {
        utl_socket_close(sock);
        return -1;
    }
    return sock;
}

// Opens the slot's missing sockets; false when a part failed.
bool openSlot(udp_slot& s) {
    bool ok = true;
    if (g_udp.bc_port >= 0 && s.bc_sock < 0) {
        int sock = openSocket(s, g_udp.bc_port);
        if (sock >= 0 && utl_socket_set_broadcast(sock, 1) != 0) {
            utl_socket_close(sock);
            sock = -1;
        }
        s.bc_sock = sock;
        if (sock < 0) return false;
    }
    if (g_udp.mc_port >= 0 && s.mc_sock < 0) {
        int sock = openSocket(s, g_udp.mc_port);
        if (sock >= 0) {
            utl_socket_set_multicast_loop(sock, 0);
            in_addr iface {};
            iface.s_addr = s.addr;
            setsockopt(sock, IPPROTO_IP, IP_MULTICAST_IF, &iface, sizeof(iface));
            if (utl_socket_add_membership_v2(sock, tolv_lan_mc_group(), s.addr) != 0) {
                utl_socket_close(sock);
                sock = -1;
            }
        }
        s.mc_sock = sock;
        ok = sock >= 0;
    }
    return ok;
}

// Brings the sockets in line with the slots; false when an opening failed.
bool rescan() {
    bool failed = false;
    pthread_rwlock_rdlock(&g_udp.table_lock);
    for (udp_slot& s : g_udp.slots) {
        if (s.id[0] == '\0') continue;
        if ((s.flags & SLOT_UP) && (s.flags & SLOT_CHANGED)) {
            s.flags &= ~SLOT_CHANGED;
            closeSlot(s);
        }
        if (s.flags & SLOT_UP) {
            if (!openSlot(s)) failed = true;
        } else {
            closeSlot(s);
            std::memset(s.id, 0, sizeof(s.id));
            s.addr = 0;
            s.flags = 0;
        }
    }
    pthread_rwlock_unlock(&g_udp.table_lock);
    return failed;
}

void receiveOne(int sock, uint32_t kind) {
    uint8_t buf[TOLV_LAN_RECV_BUF + 1];
    sockaddr_in from {};
    socklen_t fromLen = sizeof(from);
    // MSG_TRUNC gives the datagram's real length, so a long one is seen as such.
    ssize_t n = recvfrom(sock, buf, TOLV_LAN_RECV_BUF, MSG_TRUNC, reinterpret_cast<sockaddr*>(&from), &fromLen);
    if (n < 40) {
        TLOGE(TAG, "socket %d recv failed with %d", sock, static_cast<int>(n));
        return;
    }
    if (n > TOLV_LAN_UDP_MAX) {
        TLOGE(TAG, "socket %d datagram of %d bytes does not fit, dropped", sock, static_cast<int>(n));
        return;
    }
    buf[n] = 0;
    tolv_lan_peer_s peer {};
    peer.kind = kind;
    peer.channel = static_cast<uint64_t>(sock);
    std::memcpy(peer.addr, &from.sin_addr.s_addr, 4);
    std::memcpy(peer.port, &from.sin_port, 2);
    if (g_udp.handler) g_udp.handler(&peer, buf, static_cast<int>(n));
}

void* _recv_thread(void*) {
    bool lastFailed = false;
    bool waitFailing = false;
    // A rescan that found the service lock taken (a send in progress) stays
    // due, so that an adapter change is never lost to a busy moment.
    bool due = false;
    while (g_udp.thread_running) {
        if (g_udp.adapter_sem->wait(0)) due = true;
        if (due || lastFailed) {
            if (pthread_rwlock_trywrlock(&g_udp.service_lock) == 0) {
                lastFailed = rescan();
                due = false;
                pthread_rwlock_unlock(&g_udp.service_lock);
            }
        }
        // Only this thread opens and closes the sockets: no lock to read them here.
        pollfd fds[2 * TOLV_LAN_SLOTS];
        uint32_t kinds[2 * TOLV_LAN_SLOTS];
        int n = 0;
        for (const udp_slot& s : g_udp.slots) {
            if (s.bc_sock >= 0) {
                fds[n] = {s.bc_sock, POLLIN, 0};
                kinds[n++] = TOLV_LAN_SRV_BROADCAST;
            }
            if (s.mc_sock >= 0) {
                fds[n] = {s.mc_sock, POLLIN, 0};
                kinds[n++] = TOLV_LAN_SRV_MULTICAST;
            }
        }
        if (n == 0) {
            for (int i = 0; i < 25 && g_udp.thread_running && !due && g_udp.adapter_sem->count() == 0; ++i)
                utl_sleep_ms(20);
            if (due) utl_sleep_ms(20);
            continue;
        }
        int rc = ::poll(fds, static_cast<nfds_t>(n), due ? 20 : 1000);
        if (rc < 0) {
            // A signal or a passing failure must not end LAN reception for good.
            if (errno != EINTR && !waitFailing) std::fprintf(stderr, "select error: %s\n", std::strerror(errno));
            waitFailing = errno != EINTR;
            if (waitFailing) utl_sleep_ms(100);
            continue;
        }
        waitFailing = false;
        for (int i = 0; i < n; ++i)
            if (fds[i].revents & POLLIN) receiveOne(fds[i].fd, kinds[i]);
    }
    for (udp_slot& s : g_udp.slots) closeSlot(s);
    return nullptr;
}

}  // namespace

int broadcast_start(int bc_port, int mc_port, tolv_lan_handler handler) {
    if (bc_port < 0 && mc_port < 0) {
        TLOGE(TAG, "listen port must not be negative");
        return 103;
    }
    pthread_rwlock_wrlock(&g_udp.service_lock);
    if (g_udp.running) {
        pthread_rwlock_unlock(&g_udp.service_lock);
        TLOGE(TAG, "service has been started");
        return 105;
    }
    g_udp.bc_port = bc_port;
    g_udp.mc_port = mc_port;
    g_udp.handler = handler;
    if (!g_udp.adapter_sem) g_udp.adapter_sem.reset(new utl_sem(0, 1024));
    pthread_rwlock_wrlock(&g_udp.table_lock);
    bool known = false;
    for (udp_slot& s : g_udp.slots) {
        s.bc_sock = s.mc_sock = -1;
        // Adapters still known from before a stop get their sockets back.
        if (s.id[0]) {
            s.flags |= SLOT_CHANGED;
            known = true;
        }
    }
    pthread_rwlock_unlock(&g_udp.table_lock);
    if (known) g_udp.adapter_sem->post();
    g_udp.thread_running = true;
    g_udp.thread_started = utl_thread_create(&g_udp.thread, nullptr, _recv_thread, nullptr) == 0;
    g_udp.running = true;
    pthread_rwlock_unlock(&g_udp.service_lock);
    return 100;
}

void broadcast_stop() {
    pthread_rwlock_wrlock(&g_udp.service_lock);
    if (!g_udp.running) {
        pthread_rwlock_unlock(&g_udp.service_lock);
        TLOGE(TAG, "service is not running");
        return;
    }
    g_udp.thread_running = false;
    g_udp.running = false;
    bool join = g_udp.thread_started;
    g_udp.thread_started = false;
    pthread_rwlock_unlock(&g_udp.service_lock);
    if (join) pthread_join(g_udp.thread, nullptr);
}

bool broadcast_running() {
    pthread_rwlock_rdlock(&g_udp.service_lock);
    bool r = g_udp.running;
    pthread_rwlock_unlock(&g_udp.service_lock);
    return r;
}

pthread_t broadcast_recv_thread() { return g_udp.thread; }

void broadcast_notify_network_change(const tolv_net_adapter_s* adapter, int up) {
    pthread_rwlock_rdlock(&g_udp.service_lock);
    if (!g_udp.running) {
        pthread_rwlock_unlock(&g_udp.service_lock);
        TLOGE(TAG, "service is not running");
        return;
    }
    pthread_rwlock_wrlock(&g_udp.table_lock);
    bool changed = false;
    udp_slot* found = nullptr;
    udp_slot* empty = nullptr;
    udp_slot* leaving = nullptr;
    for (udp_slot& s : g_udp.slots) {
        if (s.id[0] && std::strncmp(s.id, adapter->id, sizeof(s.id)) == 0) found = &s;
        else if (!s.id[0] && !empty) empty = &s;
        else if (s.id[0] && !(s.flags & SLOT_UP) && !leaving) leaving = &s;
    }
    if (found) {
        int upBit = up ? SLOT_UP : 0;
        if ((found->flags & SLOT_UP) != upBit) {
            found->flags = (found->flags & ~SLOT_UP) | upBit;
            changed = true;
        }
        if (found->addr != adapter->addr) {
            found->addr = adapter->addr;
            found->flags |= SLOT_CHANGED;
            changed = true;
        }
    } else if (up && empty) {
        std::snprintf(empty->id, sizeof(empty->id), "%s", adapter->id);
        empty->flags = SLOT_UP;
        empty->addr = adapter->addr;
        changed = true;
    } else if (up && leaving) {
        // A slot whose adapter went down is emptied only at the receive
        // thread's next pass; an adapter that comes in before then takes it
        // over, marked changed so that the old sockets are closed first.
        // Otherwise an adapter replacing another in a full table would never
        // get sockets.
        std::snprintf(leaving->id, sizeof(leaving->id), "%s", adapter->id);
        leaving->flags = SLOT_UP | SLOT_CHANGED;
        leaving->addr = adapter->addr;
        changed = true;
    }
    pthread_rwlock_unlock(&g_udp.table_lock);
    if (changed) g_udp.adapter_sem->post();
    pthread_rwlock_unlock(&g_udp.service_lock);
}

int broadcast_send_data(const tolv_lan_peer_s* peer, const uint8_t* msg, int len) {
    uint16_t portNet;
    std::memcpy(&portNet, peer->port, 2);
    if ((peer->kind != TOLV_LAN_SRV_BROADCAST && peer->kind != TOLV_LAN_SRV_MULTICAST) || portNet == 0) {
        TLOGE(TAG, "invalid dest port %d", ntohs(portNet));
        return 103;
    }
    if (!msg || len < 1 || len > TOLV_LAN_UDP_MAX) {
        TLOGE(TAG, "invalid data %p-%d", static_cast<const void*>(msg), len);
        return 103;
    }
    if (pthread_rwlock_tryrdlock(&g_udp.service_lock) != 0) {
        TLOGE(TAG, "service is busy");
        return 112;
    }
    if (!g_udp.running) {
        pthread_rwlock_unlock(&g_udp.service_lock);
        TLOGE(TAG, "service is not running");
        return 104;
    }
    sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_port = portNet;
    to.sin_addr.s_addr = peer->kind == TOLV_LAN_SRV_BROADCAST ? INADDR_BROADCAST : tolv_lan_mc_group();
    bool anySent = false;
    for (const udp_slot& s : g_udp.slots) {
        int sock = peer->kind == TOLV_LAN_SRV_BROADCAST ? s.bc_sock : s.mc_sock;
        if (sock < 0) continue;
        if (peer->channel != ~0ull && peer->channel != static_cast<uint64_t>(sock)) continue;
        ssize_t n = sendto(sock, msg, static_cast<size_t>(len), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
        if (n == len) anySent = true;
        else TLOGE(TAG, "send %d, wanted %d", static_cast<int>(n), len);
    }
    pthread_rwlock_unlock(&g_udp.service_lock);
    return anySent ? 100 : 107;
}

}  // namespace tolvan
