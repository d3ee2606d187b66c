#include "utl_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/utl_log.h"
#include "utl_thread/utl_thread.h"

namespace tolvan {

namespace {

const char* const TAG = "Socket";

void logFailure(int sock, const char* step) {
    int err = errno;
    if (sock == 0) TLOGE(TAG, "%s: error=%d", step, err);
    else TLOGE(TAG, "socket %d %s: error=%d", sock, step, err);
}

bool checkSocket(int sock) {
    if (sock < 0) {
        TLOGE(TAG, "invalid socket %d", sock);
        return false;
    }
    return true;
}

int setIntOption(int sock, int level, int name, int value, const char* step) {
    if (!checkSocket(sock)) return -1;
    if (setsockopt(sock, level, name, &value, sizeof(value)) != 0) {
        logFailure(sock, step);
        return -1;
    }
    return 0;
}

// poll() for `events` with the time left; retries interrupted waits.
int pollFor(int sock, short events, int timeout_ms, short* revents) {
    pollfd p {sock, events, 0};
    int64_t deadline = utl_tick_ms() + (timeout_ms < 0 ? 0 : timeout_ms);
    for (;;) {
        int left = static_cast<int>(deadline - utl_tick_ms());
        if (left < 0) left = 0;
        int rc = ::poll(&p, 1, left);
        if (rc < 0 && errno == EINTR) continue;
        if (rc > 0) *revents = p.revents;
        return rc;
    }
}

}  // namespace

bool utl_socket_check_ipv4(const char* ip) {
    if (!ip) return false;
    int a, b, c, d;
    if (std::sscanf(ip, "%d.%d.%d.%d", &a, &b, &c, &d) != 4) return false;
    return inet_addr(ip) != INADDR_NONE;
}

int utl_socket_create(int family, int type, int protocol) {
    int sock = ::socket(family, type | SOCK_CLOEXEC, protocol);
    if (sock < 0) {
        logFailure(0, "create socket failed");
        return UTL_INVALID_SOCKET;
    }
    return sock;
}

void utl_socket_close(int sock) {
    if (sock >= 0) ::close(sock);
}

int utl_socket_bind_v2(int sock, uint32_t addr, uint16_t port_net) {
    if (!checkSocket(sock)) return -1;
    sockaddr_in sa {};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = addr;
    sa.sin_port = port_net;
    if (::bind(sock, reinterpret_cast<sockaddr*>(&sa), sizeof(sa)) != 0) {
        logFailure(sock, "bind failed");
        return -1;
    }
    return 0;
}

int utl_socket_set_block(int sock, int mode) {
    if (!checkSocket(sock)) return -1;
    int on = mode ? 1 : 0;
    if (ioctl(sock, FIONBIO, &on) != 0) {
        logFailure(sock, "set block failed");
        return -1;
    }
    return 0;
}

int utl_socket_set_broadcast(int sock, int on) {
    return setIntOption(sock, SOL_SOCKET, SO_BROADCAST, on ? 1 : 0, "set BROADCAST failed");
}

int utl_socket_set_multicast_loop(int sock, int on) {
    if (!checkSocket(sock)) return -1;
    unsigned char v = on ? 1 : 0;
    if (setsockopt(sock, IPPROTO_IP, IP_MULTICAST_LOOP, &v, sizeof(v)) != 0) {
        logFailure(sock, "set MULTICAST_LOOP failed");
        return -1;
    }
    return 0;
}

int utl_socket_add_membership_v2(int sock, uint32_t group, uint32_t iface_addr) {
    if (!checkSocket(sock)) return -1;
    if (group == 0) {
        TLOGE(TAG, "invalid mc ip %x", group);
        return -1;
    }
    ip_mreq m {};
    m.imr_multiaddr.s_addr = group;
    m.imr_interface.s_addr = iface_addr;
    if (setsockopt(sock, IPPROTO_IP, IP_ADD_MEMBERSHIP, &m, sizeof(m)) != 0) {
        logFailure(sock, "set ADD_MEMBERSHIP failed");
        return -1;
    }
    return 0;
}

int utl_socket_drop_membership_v2(int sock, uint32_t group) {
    if (!checkSocket(sock)) return -1;
    if (group == 0) {
        TLOGE(TAG, "invalid mc ip %x", group);
        return -1;
    }
    ip_mreq m {};
    m.imr_multiaddr.s_addr = group;
    m.imr_interface.s_addr = INADDR_ANY;
    if (setsockopt(sock, IPPROTO_IP, IP_DROP_MEMBERSHIP, &m, sizeof(m)) != 0) {
        logFailure(sock, "set IP_DROP_MEMBERSHIP failed");
        return -1;
    }
    return 0;
}

int utl_socket_set_send_buf_size(int sock, int bytes) {
    return setIntOption(sock, SOL_SOCKET, SO_SNDBUF, bytes, "set SNDBUF failed");
}

int utl_socket_set_recv_buf_size(int sock, int bytes) {
    return setIntOption(sock, SOL_SOCKET, SO_RCVBUF, bytes, "set RCVBUF failed");
}

int utl_socket_get_local_port(int sock) {
    if (!checkSocket(sock)) return -1;
    sockaddr_in sa {};
    socklen_t len = sizeof(sa);
    if (getsockname(sock, reinterpret_cast<sockaddr*>(&sa), &len) != 0) {
        logFailure(sock, "getsockname failed");
        return -1;
    }
    return ntohs(sa.sin_port);
}

int utl_socket_connect(int sock, const char* ip, int port, int timeout_ms) {
    if (!checkSocket(sock)) return -1;
    sockaddr_in sa {};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(port));
    if (!ip || inet_pton(AF_INET, ip, &sa.sin_addr) != 1) {
        TLOGE(TAG, "socket %d invalid address", sock);
        return -1;
    }
    if (::connect(sock, reinterpret_cast<sockaddr*>(&sa), sizeof(sa)) == 0) return 0;
    if (timeout_ms < 0) {
        logFailure(sock, "block connect failed");
        return -1;
    }
    if (errno != EINPROGRESS && errno != EWOULDBLOCK) {
        logFailure(sock, "unblock connect failed1");
        return -1;
    }
    short revents = 0;
    if (pollFor(sock, POLLOUT, timeout_ms, &revents) <= 0) return -1;
    if (!(revents & POLLOUT)) return -1;
    // Writable: the outcome of the connect is in SO_ERROR.
    int err = 0;
    socklen_t len = sizeof(err);
    if (getsockopt(sock, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) {
        errno = err;
        logFailure(sock, "unblock connect failed2");
        return -1;
    }
    return 0;
}

int utl_socket_send_timeout(int sock, const void* data, int len, int timeout_ms) {
    if (!checkSocket(sock)) return -1;
    const char* p = static_cast<const char*>(data);
    int sent = 0;
    int64_t start = utl_tick_ms();
    int left = timeout_ms;
    do {
        short revents = 0;
        int rc = pollFor(sock, POLLOUT, left, &revents);
        if (rc < 0) {
            logFailure(sock, "select failed");
            return -1;
        }
        if (rc == 0) {
            TLOGE(TAG, "socket %d is un-writeable", sock);
            return sent;
        }
        if (!(revents & POLLOUT)) {
            TLOGE(TAG, "something wrong with socket %d", sock);
            return sent;
        }
        ssize_t n = ::send(sock, p + sent, static_cast<size_t>(len - sent), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return sent;
        } else {
            sent += static_cast<int>(n);
        }
        if (sent >= len) return len;
        left = static_cast<int>(start + timeout_ms - utl_tick_ms());
    } while (left > 0);
    TLOGE(TAG, "socket %d send timeout %d ms", sock, timeout_ms);
    return sent;
}

int utl_socket_recv_timeout(int sock, void* buf, int len, int timeout_ms) {
    if (!checkSocket(sock)) return -1;
    char* p = static_cast<char*>(buf);
    int got = 0;
    int64_t start = utl_tick_ms();
    int left = timeout_ms;
    do {
        short revents = 0;
        int rc = pollFor(sock, POLLIN, left, &revents);
        if (rc < 0) {
            logFailure(sock, "select failed");
            return -1;
        }
        if (rc == 0) return got;  // nothing more in time: what came so far, silently
        ssize_t n = ::recv(sock, p + got, static_cast<size_t>(len - got), 0);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
            logFailure(sock, "recv failed");
            return -1;
        }
        if (n > 0) got += static_cast<int>(n);
        if (got >= len) return len;
        left = static_cast<int>(start + timeout_ms - utl_tick_ms());
    } while (left > 0);
    TLOGE(TAG, "socket %d recv timeout %d ms", sock, timeout_ms);
    return got;
}

void utl_socket_clear_recv_buf(int sock) {
    if (sock < 0) return;
    char scratch[1024];
    for (;;) {
        pollfd p {sock, POLLIN, 0};
        if (::poll(&p, 1, 0) <= 0) return;
        ssize_t n = ::recv(sock, scratch, sizeof(scratch), 0);
        if (n <= 0) return;
    }
}

}  // namespace tolvan
