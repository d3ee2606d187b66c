// TCP sockets of the WebSocket transport.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "streams_service/ws/ws_internal.h"
#include "system/platform_os.h"
#include "system/platform_system.h"

int ws_socket_set_recv_send_buf_noblock(int fd) {
    int size = WS_SOCKET_BUFFER_SIZE;
    if (setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size) != 0) {
        SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "setsockopt failed SO_RCVBUF\n");
        return -1;
    }
    if (setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size) != 0) {
        SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "setsockopt failed SO_SNDBUF\n");
        return -2;
    }
    const int flags = fcntl(fd, F_GETFL, 0);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return -3;
    return 0;
}

int ws_socket_connectserver(uint32_t ip, uint16_t port, bool* connected) {
    *connected = false;
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "ws_socket_connectserver err\n");
        return -1;
    }
    const int rc = ws_socket_set_recv_send_buf_noblock(fd);
    if (rc != 0) {
        sys_closesocket(fd);
        SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "ws_socket_set_recv_send_buf_noblock err = %d\n", rc);
        SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "ws_socket_connectserver err\n");
        return -1;
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = ip;
    addr.sin_port = htons(port);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        *connected = true;
        return fd;
    }
    if (errno == EINPROGRESS || errno == EWOULDBLOCK) return fd;
    SSYSTEM_LOG(SSYSTEM_LOG_INFO, "connect err = %d\n", errno);
    sys_closesocket(fd);
    SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "ws_socket_connectserver err\n");
    return -1;
}

int ws_socket_openserver(uint16_t port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "create socket failed\n");
        SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "ws_socket_openserver err\n");
        return WS_SOCKET_NONE;
    }
    int result = fd;
    const int on = 1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    addr.sin_port = htons(port);
    if (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) {
        SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "setsockopt err\n");
        result = WS_SOCKET_REUSE_REFUSED;
    } else if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "bind failed\n");
        result = WS_SOCKET_BIND_FAILED;
    } else {
        sockaddr_in bound{};
        socklen_t len = sizeof bound;
        getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &len);
        char text[20];
        sys_ip_to_str(bound.sin_addr.s_addr, text, sizeof text);
        SSYSTEM_LOG(SSYSTEM_LOG_INFO, "server port: %s:%d\n", text, ntohs(bound.sin_port));
        if (listen(fd, WS_LISTEN_BACKLOG) != 0) {
            SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "listen failed\n");
            result = WS_SOCKET_LISTEN_FAILED;
        }
    }
    if (result < 0) {
        sys_closesocket(fd);
        SSYSTEM_LOG(SSYSTEM_LOG_ERROR, "ws_socket_openserver err\n");
    }
    return result;
}
