#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "streams_service/udp/udp_internal.h"
#include "system/platform_system.h"

namespace {

int udp_socket_set_recv_send_buf(int fd) {
    int size = UDP_SOCKET_BUFFER_SIZE;
    if (setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size) != 0) {
        SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "setsockopt failed SO_RCVBUF\n");
        return -1;
    }
    if (setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size) != 0) {
        SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "setsockopt failed SO_SNDBUF\n");
        return -1;
    }
    return 0;
}

// Non-blocking: the receive thread reads only sockets that poll reported, but
// a socket number may have been reused by then.
int new_socket() { return socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0); }

}  // namespace

int udp_socket_connectserver(void) {
    int fd = new_socket();
    if (fd < 0) return -1;
    if (udp_socket_set_recv_send_buf(fd) != 0) {
        SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "udp_socket_set_recv_send_buf failed\n");
        close(fd);
        return -2;
    }
    return fd;
}

int udp_socket_openserver(uint16_t port) {
    int fd = new_socket();
    if (fd < 0) {
        SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "create socket failed\n");
        return UDP_SOCKET_NONE;
    }
    if (udp_socket_set_recv_send_buf(fd) != 0) {
        SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "udp_socket_set_recv_send_buf failed\n");
        close(fd);
        return UDP_SOCKET_BUF_REFUSED;
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    addr.sin_port = htons(port);
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "bind failed\n");
        close(fd);
        return UDP_SOCKET_BIND_FAILED;
    }
    return fd;
}

void udp_socket_close(int fd) {
    if (fd >= 0) close(fd);
}

bool udp_socket_sendto(int fd, const char* data, uint32_t len, uint32_t ip, uint16_t port) {
    if (fd < 0) return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = ip;
    addr.sin_port = htons(port);
    ssize_t n = sendto(fd, data, len, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    return n == static_cast<ssize_t>(len);
}
