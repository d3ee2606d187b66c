#pragma once
// Protocol-buffer payloads for the fake servers built on the peer, and the
// run loop of their thin programs.
#include <chrono>
#include <csignal>
#include <thread>

#include "qerpc_peer.h"

namespace qerpc_peer {

template <typename M>
Bytes Encode(const M& m) {
    std::string s = m.SerializeAsString();
    return Bytes(s.begin(), s.end());
}

template <typename M>
bool Decode(const Bytes& b, M& m) {
    return m.ParseFromArray(b.data(), static_cast<int>(b.size()));
}

// The peer settings every fake server starts from.
inline QerpcPeer::Config ServerConfig(const std::string& proto, const Bytes& key, std::chrono::seconds lifetime,
                                      uint16_t port = 0) {
    QerpcPeer::Config pc;
    pc.proto = proto;
    pc.port = port;
    pc.key = key;
    pc.lifetime = lifetime;
    return pc;
}

// A request of the server's own to every live link; the links it went to.
template <typename M>
int PushRequest(QerpcPeer& peer, uint64_t cmdId, uint64_t seq, const M& m) {
    Push p;
    p.cmdId = cmdId;
    p.seq = seq;
    p.payload = Encode(m);
    return peer.Send(p);
}

// Requests of one command id among the frames, decoded (those that decode).
template <typename M>
std::vector<M> Requests(const std::vector<Frame>& frames, uint64_t cmdId, uint8_t rpcType = 0) {
    std::vector<M> out;
    for (const auto& f : frames) {
        if (f.cmdId != cmdId || f.rpcType != rpcType || f.kind != pellwin::packets::PacketKind::Cmd) continue;
        M m;
        if (Decode(f.payload, m)) out.push_back(std::move(m));
    }
    return out;
}

// "127.0.0.1:port" split; false for anything else.
inline bool SplitAddr(const std::string& addr, std::string& ip, int& port) {
    auto colon = addr.rfind(':');
    if (colon == std::string::npos) return false;
    ip = addr.substr(0, colon);
    try {
        port = std::stoi(addr.substr(colon + 1));
    } catch (...) {
        return false;
    }
    return true;
}

// The thin programs: wait for SIGINT, SIGTERM or the end of the lifetime.
inline void RunUntilStopped(std::chrono::seconds lifetime) {
    static volatile std::sig_atomic_t stop = 0;
    std::signal(SIGINT, [](int) { stop = 1; });
    std::signal(SIGTERM, [](int) { stop = 1; });
    auto until = std::chrono::steady_clock::now() + lifetime;
    while (!stop && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

}  // namespace qerpc_peer
