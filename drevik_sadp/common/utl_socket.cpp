#include "utl_socket.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "utl_log.h"

namespace {

#define SOCKET_ERROR_LOG(...) UTL_LOG(UTL_LOG_ERROR, "Socket", __VA_ARGS__)

void logFailure(int sock, const char* step) {
    int err = errno;
    if (sock == 0) SOCKET_ERROR_LOG("%s: error=%d", step, err);
    else SOCKET_ERROR_LOG("socket %d %s: error=%d", sock, step, err);
}

bool validSocket(int sock) {
    if (sock < 0) {
        SOCKET_ERROR_LOG("invalid socket %d", sock);
        return false;
    }
    return true;
}

int setIntOption(int sock, int level, int name, int value, const char* step) {
    if (!validSocket(sock)) return -1;
    if (setsockopt(sock, level, name, &value, sizeof value) != 0) {
        logFailure(sock, step);
        return -1;
    }
    return 0;
}

}  // namespace

bool utl_socket_check_ipv4(const char* ip) {
    if (!ip || std::strlen(ip) <= 6) return false;
    int a, b, c, d;
    if (std::sscanf(ip, "%d.%d.%d.%d", &a, &b, &c, &d) != 4) return false;
    in_addr addr{};
    if (inet_aton(ip, &addr) == 0) return false;
    return addr.s_addr != INADDR_NONE;
}

int utl_socket_create(int family, int type, int protocol) {
    int sock = socket(family, type, protocol);
    if (sock < 0) {
        logFailure(0, "create socket failed");
        return UTL_INVALID_SOCKET;
    }
    return sock;
}

void utl_socket_close(int sock) {
    if (sock >= 0) close(sock);
}

int utl_socket_bind(int sock, const char* ip) {
    if (!validSocket(sock)) return -1;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = 0;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    if (ip) {
        if (!utl_socket_check_ipv4(ip)) {
            SOCKET_ERROR_LOG("invalid bind ip %s", ip);
            return -1;
        }
        inet_aton(ip, &local.sin_addr);
    }
    if (bind(sock, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        logFailure(sock, "bind failed");
        return -1;
    }
    return 0;
}

int utl_socket_bind_device(int sock, const char* iface) {
    if (!validSocket(sock)) return -1;
    if (!iface || setsockopt(sock, SOL_SOCKET, SO_BINDTODEVICE, iface,
                             static_cast<socklen_t>(strnlen(iface, IFNAMSIZ))) != 0) {
        logFailure(sock, "set SO_BINDTODEVICE failed");
        return -1;
    }
    return 0;
}

int utl_socket_set_reuse(int sock) { return setIntOption(sock, SOL_SOCKET, SO_REUSEADDR, 1, "set SO_REUSEADDR failed"); }

int utl_socket_set_block(int sock) {
    if (!validSocket(sock)) return -1;
    int flags = fcntl(sock, F_GETFL, 0);
    if (flags < 0 || fcntl(sock, F_SETFL, flags | O_NONBLOCK) != 0) {
        logFailure(sock, "set block failed");
        return -1;
    }
    return 0;
}

int utl_socket_set_broadcast(int sock) {
    return setIntOption(sock, SOL_SOCKET, SO_BROADCAST, 1, "set BROADCAST failed");
}

int utl_socket_set_send_buf_size(int sock, int bytes) {
    return setIntOption(sock, SOL_SOCKET, SO_SNDBUF, bytes, "set SNDBUF failed");
}

int utl_socket_set_recv_buf_size(int sock, int bytes) {
    return setIntOption(sock, SOL_SOCKET, SO_RCVBUF, bytes, "set RCVBUF failed");
}

int utl_socket_sendto(int sock, uint32_t addr, uint16_t port, const void* data, size_t len) {
    if (!validSocket(sock)) return -1;
    if (port == 0) {
        SOCKET_ERROR_LOG("invalid dst port %d", port);
        return -1;
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = port;
    to.sin_addr.s_addr = addr;
    ssize_t sent = sendto(sock, data, len, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    if (sent < 0 || static_cast<size_t>(sent) != len) {
        logFailure(sock, "sendto failed");
        return -1;
    }
    return static_cast<int>(sent);
}
