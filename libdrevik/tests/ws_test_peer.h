#pragma once
// Test side of the WebSocket transport: a recorder of its callbacks and a
// plain TCP peer on 127.0.0.1 that writes and reads raw bytes.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "streams_service/ss_wrap.h"

namespace drevik_test {

class WsRecorder {
public:
    enum Kind { Open, Close, Message };
    struct Event {
        Kind kind;
        uint64_t service;
        uint32_t conn;
        uint64_t usrdata;
        uint32_t opcode;
        std::string data;
    };

    static WsRecorder& get() {
        static WsRecorder r;
        return r;
    }

    static ss_wrap_callbacks_s callbacks() {
        ss_wrap_callbacks_s cbs{};
        cbs.onopen = onopen;
        cbs.onclose = onclose;
        cbs.onmessage = onmessage;
        return cbs;
    }

    // Runs on the transport's thread for every message (after recording).
    void setOnMessage(std::function<void(const Event&)> hook) {
        std::lock_guard<std::mutex> g(m_);
        hook_ = std::move(hook);
    }

    std::vector<Event> events(const std::function<bool(const Event&)>& keep) {
        std::lock_guard<std::mutex> g(m_);
        std::vector<Event> out;
        for (const auto& e : events_)
            if (keep(e)) out.push_back(e);
        return out;
    }
    // Events of one kind on one connection.
    std::vector<Event> of(Kind kind, uint32_t conn) {
        return events([&](const Event& e) { return e.kind == kind && e.conn == conn; });
    }
    // Waits until `count` events pass `keep`.
    bool waitFor(const std::function<bool(const Event&)>& keep, size_t count, int timeout_ms = 5000) {
        std::unique_lock<std::mutex> l(m_);
        return cv_.wait_for(l, std::chrono::milliseconds(timeout_ms), [&] {
            size_t n = 0;
            for (const auto& e : events_) n += keep(e) ? 1 : 0;
            return n >= count;
        });
    }
    bool waitKind(Kind kind, uint32_t conn, size_t count = 1, int timeout_ms = 5000) {
        return waitFor([&](const Event& e) { return e.kind == kind && e.conn == conn; }, count, timeout_ms);
    }
    // The first open of a connection accepted by the service `service`.
    uint32_t waitPeerOpen(uint64_t service, int timeout_ms = 5000) {
        auto keep = [&](const Event& e) { return e.kind == Open && e.service == service; };
        if (!waitFor(keep, 1, timeout_ms)) return 0;
        return events(keep)[0].conn;
    }

private:
    void add(Event e) {
        std::function<void(const Event&)> hook;
        {
            std::lock_guard<std::mutex> g(m_);
            events_.push_back(e);
            hook = hook_;
        }
        cv_.notify_all();
        if (hook && e.kind == Message) hook(e);
    }
    static void onopen(uint64_t service, uint32_t conn, uint64_t usrdata) {
        get().add({Open, service, conn, usrdata, 0, {}});
    }
    static void onclose(uint64_t service, uint32_t conn, uint64_t usrdata) {
        get().add({Close, service, conn, usrdata, 0, {}});
    }
    static void onmessage(uint64_t service, uint32_t conn, uint64_t usrdata, uint32_t, char* data, uint32_t size,
                          uint32_t opcode) {
        get().add({Message, service, conn, usrdata, opcode, std::string(data, size)});
    }

    std::mutex m_;
    std::condition_variable cv_;
    std::vector<Event> events_;
    std::function<void(const Event&)> hook_;
};

// A port that was free a moment ago (the listener binds any address).
inline uint16_t freePort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    close(fd);
    return ntohs(a.sin_port);
}

// A listener of the test on 127.0.0.1 that hands out accepted sockets as
// raw peers.
class RawServer {
public:
    RawServer() {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(fd_, 4);
        socklen_t len = sizeof a;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
    }
    ~RawServer() { close(fd_); }
    RawServer(const RawServer&) = delete;
    RawServer& operator=(const RawServer&) = delete;
    uint16_t port() const { return port_; }
    // An accepted socket, or -1 when none came in time.
    int accept(int timeout_ms = 5000) {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, timeout_ms) <= 0) return -1;
        return ::accept(fd_, nullptr, nullptr);
    }

private:
    int fd_ = -1;
    uint16_t port_ = 0;
};

class RawPeer {
public:
    // Takes over an accepted socket.
    static RawPeer adopt(int fd) { return RawPeer(Adopted{}, fd); }
    RawPeer(RawPeer&& other) noexcept : fd_(other.fd_), connected_(other.connected_), eof_(other.eof_) {
        other.fd_ = -1;
    }

    explicit RawPeer(uint16_t port, int rcvbuf = 0) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        if (rcvbuf > 0) setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof rcvbuf);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(port);
        connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~RawPeer() { closeNow(); }
    RawPeer(const RawPeer&) = delete;
    RawPeer& operator=(const RawPeer&) = delete;

    bool connected() const { return connected_; }
    uint16_t localPort() const {
        sockaddr_in a{};
        socklen_t len = sizeof a;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        return ntohs(a.sin_port);
    }
    bool write(const std::string& bytes) { return write(bytes.data(), bytes.size()); }
    bool write(const std::vector<uint8_t>& bytes) { return write(bytes.data(), bytes.size()); }
    bool write(const void* p, size_t n) {
        const char* c = static_cast<const char*>(p);
        while (n > 0) {
            const ssize_t k = send(fd_, c, n, MSG_NOSIGNAL);
            if (k <= 0) return false;
            c += k;
            n -= static_cast<size_t>(k);
        }
        return true;
    }
    // Reads until `n` bytes are there, the peer closes or the time is up.
    std::string read(size_t n, int timeout_ms = 5000) {
        std::string out;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        while (out.size() < n && !eof_) {
            const int left = static_cast<int>(
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count());
            if (left <= 0) break;
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, left) <= 0) break;
            char buf[65536];
            const size_t want = n - out.size() < sizeof buf ? n - out.size() : sizeof buf;
            const ssize_t k = recv(fd_, buf, want, 0);
            if (k <= 0) {
                eof_ = true;
                break;
            }
            out.append(buf, static_cast<size_t>(k));
        }
        return out;
    }
    // Reads up to the end of an HTTP head.
    std::string readHead(int timeout_ms = 5000) {
        std::string out;
        while (out.find("\r\n\r\n") == std::string::npos) {
            const std::string c = read(1, timeout_ms);
            if (c.empty()) break;
            out += c;
        }
        return out;
    }
    // True when the peer closed (EOF) within the time, with nothing read.
    bool closedByPeer(int timeout_ms = 5000) {
        const std::string rest = read(1, timeout_ms);
        return rest.empty() && eof_;
    }
    void closeNow() {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }

private:
    struct Adopted {};
    RawPeer(Adopted, int fd) : fd_(fd), connected_(fd >= 0) {}

    int fd_ = -1;
    bool connected_ = false;
    bool eof_ = false;
};

}  // namespace drevik_test
