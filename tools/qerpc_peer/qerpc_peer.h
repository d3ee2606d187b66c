#pragma once
// A qerpc peer on 127.0.0.1 (a camera or server the agent talks to), over
// tcp, tls or udp, speaking the real frames; over udp optionally in KCP mode
// the way a camera runs it once a P2P hole is open (conversation 121, its
// usual setting). It answers requests as scripted per command id (code,
// payload, delay, silence, or an answer under another command id or
// sequence number), echoes heartbeats or not, records every
// frame, pushes requests of its own and stops by itself after its lifetime.
// Every packet it writes carries the peer's own key.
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
#include "qerpc/packets/fixheader.h"

namespace qerpc_peer {

// What the peer does with a request.
struct Reply {
    uint64_t code = 0;
    std::optional<Bytes> payload;  // none: the request's own payload
    int delayMs = 0;
    bool silent = false;  // no answer at all
    std::optional<uint64_t> cmdId = std::nullopt;  // answer under another command id
    std::optional<uint64_t> seq = std::nullopt;    // answer under another sequence number
    bool payloadWithCode = false;   // send the payload with a non-zero code too
    // Further answers to the same request, one frame each (udp: one
    // datagram each), sent right after the first.
    std::vector<Bytes> morePayloads;
};

// The fields of an audio/video frame as the peer decoded it.
struct AvFields {
    uint8_t keyFrame = 0;
    uint8_t format = 0;
    uint64_t channel = 0;
    uint64_t timestamp = 0;
    uint64_t encLength = 0;
    uint8_t source = 0;
    uint64_t fileId = 0;
    uint8_t offset = 0;
    Bytes extData;  // decrypted
};

// The fields of a file chunk as the peer decoded it (payload above).
struct FileFields {
    uint64_t fileId = 0;
    uint64_t offset = 0;
    uint64_t encLength = 0;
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
    bool datagram = false;  // udp: a "Qp" datagram (else a KCP stream frame)
    std::string from;       // udp: the sender, "127.0.0.1:port"
    std::optional<cmdext::QERpcExt> ext;  // flag 9: the extension decoded
    std::optional<AvFields> av;           // an audio/video frame (seq, encType, payload above)
    std::optional<FileFields> file;       // a file chunk (encType, payload above)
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
        std::string proto = "tcp";  // tcp, tls or udp
        uint16_t port = 0;          // 0: any free port
        std::string bindAddr = "127.0.0.1";  // udp: the address to listen on
        std::string device;         // udp: listen on this adapter only (any address, broadcasts too)
        Bytes key;                  // the key of every packet, read and written
        TlsFiles tls;               // tls: certificate and key
        bool echoHeartbeats = true;
        bool holdOnEof = false;     // keep a link whose client shut its sending side
        bool freshKeyPerLink = false;  // a new link starts under `key` again, as a camera that reconnects
        std::chrono::seconds lifetime{120};
        bool kcp = false;           // udp: KCP mode for non-"Qp" datagrams
        uint32_t kcpConv = 121;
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
    // Asked first about every request (a decoded frame); none: the script.
    using Responder = std::function<std::optional<Reply>(const Frame& request)>;
    void SetResponder(Responder r);
    void DefaultReply(Reply reply);
    void SetEchoHeartbeats(bool on) { echo_.store(on); }
    // tcp: once the next answer has gone out, every packet is read and
    // written under `key` instead (a camera that handed out a session key).
    void KeyAfterNextAnswer(Bytes key);
    Bytes CurrentKey() const;

    // Sends to every live link (udp: every address heard from, through KCP
    // in KCP mode); the number of links it went to.
    int Send(const Push& p);
    // A frame as built (stream framing) to every live link; udp: through KCP.
    int SendFrame(const Bytes& frame);
    // udp: one datagram exactly as given to every address heard from.
    int SendDatagram(const Bytes& datagram);
    // udp, KCP mode: true once everything sent has been acknowledged.
    bool WaitKcpIdle(std::chrono::milliseconds timeout) const;
    // udp: addresses heard from, "127.0.0.1:port".
    std::vector<std::string> UdpPeers() const;
    // udp: datagrams received in all (also those that did not parse).
    uint64_t DatagramsIn() const;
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
    struct Udp;
    friend struct Udp;
    void acceptLoop();
    void serve(std::shared_ptr<Conn> c);
    // What a received frame asks of the peer: answer or echo bytes (none:
    // nothing) and how long to hold them back.
    struct Reaction {
        Bytes bytes;
        std::vector<Bytes> more;  // datagrams: each further answer on its own
        int delayMs = 0;
    };
    Reaction react(Frame& f, const pellwin::Result<pellwin::packets::PacketPtr>& parsed, uint8_t protoType);
    void handleFrame(Conn& c, const Bytes& frame);
    Bytes answerFrame(const pellwin::packets::CmdPacket& req, const Reply& r, uint8_t protoType) const;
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

    mutable std::mutex keyMu_;
    Bytes key_;
    std::optional<Bytes> pendingKey_;
    mutable std::mutex mu_;
    mutable std::condition_variable changed_;
    std::map<uint64_t, Reply> script_;
    Responder responder_;
    Reply default_;
    std::vector<Frame> frames_;
    std::vector<std::shared_ptr<Conn>> conns_;
    std::thread acceptThread_;
    std::vector<std::thread> connThreads_;
    std::unique_ptr<Udp> udp_;
};

// Bytes of a hex text ("0a1b..."), for the programs' key options.
Bytes FromHex(const std::string& hex);

// Bytes of a command frame under `key` (flag 8; stream framing unless
// protoType is the datagram's).
Bytes CmdFrame(const Push& p, const Bytes& key, uint8_t protoType = pellwin::packets::kProtoStream);

}  // namespace qerpc_peer
