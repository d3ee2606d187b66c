#pragma once
// A qerpc peer on 127.0.0.1 (a camera or server the agent talks to), over
// tcp or tls, speaking the real frames. It answers requests as scripted per
// command id (code, payload, delay, or silence), echoes heartbeats or not,
// records every frame, pushes requests of its own and stops by itself after
// its lifetime. Every packet it writes carries the peer's own key.
#include <openssl/ssl.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "peer_link.h"
#include "qerpc/packets/cmdpacket.h"

namespace qerpc_peer {

// What the peer does with a request.
struct Reply {
    uint64_t code = 0;
    std::optional<Bytes> payload;  // none: the request's own payload
    int delayMs = 0;
    bool silent = false;  // no answer at all
};

// One frame the peer received.
struct Frame {
    int conn = 0;
    pellwin::packets::PacketKind kind = pellwin::packets::PacketKind::Raw;
    uint8_t messageType = 0;
    uint8_t flag = 0;
    uint64_t cmdId = 0;
    uint64_t seq = 0;
    uint8_t rpcType = 0;
    uint8_t encType = 0;
    uint64_t code = 0;
    Bytes payload;  // decrypted
    Bytes raw;      // the whole frame as it came
    std::string error;  // the reader's complaint, if any
};

// A request (or answer) the peer sends on its own.
struct Push {
    uint64_t cmdId = 0;
    uint64_t seq = 1;
    Bytes payload;
    uint8_t rpcType = 0;
    uint64_t code = 0;
    uint8_t encType = 3;
};

class QerpcPeer {
public:
    struct Config {
        std::string proto = "tcp";  // tcp or tls
        uint16_t port = 0;          // 0: any free port
        Bytes key;                  // the key of every packet, read and written
        TlsFiles tls;               // tls: certificate and key
        bool echoHeartbeats = true;
        bool holdOnEof = false;     // keep a link whose client shut its sending side
        std::chrono::seconds lifetime{120};
    };

    explicit QerpcPeer(Config cfg);
    ~QerpcPeer();
    QerpcPeer(const QerpcPeer&) = delete;
    QerpcPeer& operator=(const QerpcPeer&) = delete;

    // Listens and serves; false with the reason in `error`.
    bool Start(std::string& error);
    void Stop();
    uint16_t Port() const { return port_; }

    void Script(uint64_t cmdId, Reply reply);
    void DefaultReply(Reply reply);
    void SetEchoHeartbeats(bool on) { echo_.store(on); }

    // Sends to every live link; the number of links it went to.
    int Send(const Push& p);
    // Closes every live link.
    void DropConnections();

    int Accepted() const { return accepted_.load(); }
    int Live() const;
    std::vector<Frame> Frames() const;
    // Waits until the predicate holds for the frames received so far.
    bool WaitFrames(const std::function<bool(const std::vector<Frame>&)>& pred, std::chrono::milliseconds timeout) const;
    bool WaitAccepted(int n, std::chrono::milliseconds timeout) const;
    bool WaitLive(int n, std::chrono::milliseconds timeout) const;

private:
    struct Conn;
    void acceptLoop();
    void serve(std::shared_ptr<Conn> c);
    void handleFrame(Conn& c, const Bytes& frame);
    Bytes answerFrame(const pellwin::packets::CmdPacket& req, const Reply& r) const;
    void record(Frame f);

    Config cfg_;
    SSL_CTX* ctx_ = nullptr;
    int listenFd_ = -1;
    uint16_t port_ = 0;
    int wakeFd_ = -1;
    std::atomic<bool> stop_{false};
    std::atomic<bool> echo_{true};
    std::atomic<int> accepted_{0};
    std::chrono::steady_clock::time_point deadline_;

    mutable std::mutex mu_;
    mutable std::condition_variable changed_;
    std::map<uint64_t, Reply> script_;
    Reply default_;
    std::vector<Frame> frames_;
    std::vector<std::shared_ptr<Conn>> conns_;
    std::thread acceptThread_;
    std::vector<std::thread> connThreads_;
};

// Bytes of a command frame under `key` (stream framing, flag 8).
Bytes CmdFrame(const Push& p, const Bytes& key);

}  // namespace qerpc_peer
