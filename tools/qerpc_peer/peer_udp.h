#pragma once
// The udp side of the qerpc peer: one socket on 127.0.0.1, one session per
// address heard from, "Qp" datagrams answered as datagrams and, in KCP mode,
// every other datagram fed to that session's KCP block, whose stream is cut
// into frames and answered through KCP.
#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ostrel/kcp/control.h"
#include "qerpc_peer.h"

namespace qerpc_peer {

struct QerpcPeer::Udp {
    explicit Udp(QerpcPeer& owner) : o_(owner) {}
    ~Udp();

    bool Start(std::string& error);
    void Stop();
    int Send(const Push& p);
    int SendFrame(const Bytes& frame);
    int SendDatagram(const Bytes& datagram);
    bool WaitKcpIdle(std::chrono::milliseconds timeout) const;
    std::vector<std::string> Peers() const;
    uint64_t DatagramsIn() const { return in_.load(); }
    uint16_t Port() const { return port_; }

private:
    struct Session {
        Udp* udp = nullptr;
        int id = 0;
        sockaddr_in addr{};
        std::string name;
        ostrel::kcp::Control* kcp = nullptr;
        Bytes stream;  // KCP bytes not yet cut into frames
    };
    struct Held {
        Session* to;
        Bytes bytes;
        bool viaKcp;
    };

    void loop();
    void clock();
    void handle(const uint8_t* data, size_t n, const sockaddr_in& from);
    Session& session(const sockaddr_in& from);
    void kcpFrames(Session& s, std::vector<std::pair<Frame, Reaction>>& out);
    void deliver(Session& s, const Bytes& bytes, bool viaKcp);
    void sendTo(const Session& s, const uint8_t* data, size_t n) const;
    static int output(const char* buf, int len, ostrel::kcp::Control* kcp, void* user);

    QerpcPeer& o_;
    int fd_ = -1;
    int wakeFd_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<uint64_t> in_{0};
    mutable std::mutex mu_;  // sessions and their KCP blocks
    std::map<std::string, std::unique_ptr<Session>> sessions_;
    std::multimap<std::chrono::steady_clock::time_point, Held> held_;
    std::thread loop_;
    std::thread clock_;
};

}  // namespace qerpc_peer
