#pragma once
// The camera mode of the qerpc peer: a camera on 127.0.0.1 (tcp or udp)
// that speaks the camera command set. Replies are scripted per command id
// as the command's typed response in the plain JSON form (or raw bytes),
// with a code, a delay, silence, or the wrong command id or sequence
// number; typed requests go to the agent and their answers are recorded;
// every frame is recorded with its message as JSON. It can also dial one of
// the agent's own listeners, as a camera that connects to the agent (its
// links to the agent drop with Peer().DropConnections()).
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "camera_discovery.h"
#include "peer_client.h"
#include "qerpc_peer.h"

namespace qerpc_peer {

// A recorded frame with the JSON of its command message: the request type
// for a request, the response type for an answer (empty when it has none).
struct CameraFrame {
    Frame frame;
    std::string json;
    std::string jsonError;  // why the payload gave no JSON, if it did not
};

// How the camera answers LAN authentication: it checks the proof for its
// salt by the agent's rule ("$L..." salts sent as they are, others
// derived), and then refuses with `refuse` (non-zero), stays silent, or
// hands out `sessionKey`; with `switchKey` it then speaks under that key.
struct LanAuthScript {
    std::string salt;
    uint64_t refuse = 0;
    bool silent = false;
    std::string sessionKey = "0123456789abcdef0123456789abcdef";
    bool switchKey = false;
    // Called before each answer, outside the camera's locks: a test holds a
    // dial in progress here.
    std::function<void()> hold;
};

// One LAN authentication the camera received.
struct LanAuthSeen {
    std::string user;
    std::string pwd;
    int32_t channel = 0;
    bool proofValid = false;
    size_t frameIndex = 0;  // among Frames()
};

// An A/V frame the camera sends.
struct AvOut {
    uint8_t format = 0;  // video up to 20, audio above (101 AAC)
    bool keyFrame = false;
    uint64_t channel = 0;
    uint64_t seq = 0;
    uint64_t timestamp = 0;
    uint8_t source = 1;
    Bytes payload;
    std::optional<Bytes> ext;  // set: the extended kind with this block
};

// The time stamp a camera puts into its answers.
int64_t CameraNowMs();

class CameraMode {
public:
    struct Config {
        std::string proto = "tcp";  // tcp or udp
        uint16_t port = 0;          // 0: any free port
        std::string bindAddr = "127.0.0.1";  // udp only
        std::string device;                  // udp: one adapter, any address (see QerpcPeer::Config)
        Bytes key;
        std::chrono::seconds lifetime{120};
        bool freshKeyPerLink = false;  // see QerpcPeer::Config
    };

    explicit CameraMode(Config cfg);
    bool Start(std::string& error) { return peer_.Start(error); }
    void Stop();
    uint16_t Port() const { return peer_.Port(); }
    QerpcPeer& Peer() { return peer_; }

    // The answer to `cmdId`: its Resp read from plain JSON; false with the
    // reason when the id is no camera command or the JSON does not fit.
    bool ScriptJson(uint64_t cmdId, const std::string& respJson, std::string& error, uint64_t code = 0);
    // Any other reply: raw payload bytes, a code alone, a delay, silence,
    // another command id or sequence number.
    void Script(uint64_t cmdId, Reply reply) { peer_.Script(cmdId, std::move(reply)); }

    // A request of the camera to the agent: the command's Req read from
    // plain JSON, sent on every link. The sequence number it went under.
    pellwin::Result<uint64_t> Request(uint64_t cmdId, const std::string& reqJson);
    // The same with the payload as given (bytes no command message reads).
    pellwin::Result<uint64_t> RequestRaw(uint64_t cmdId, const Bytes& payload);
    // The agent's answer to the request sent under `seq`.
    std::optional<CameraFrame> WaitAnswer(uint64_t seq, std::chrono::milliseconds timeout) const;

    std::vector<CameraFrame> Frames() const;

    // Runs `fn` on receiving a request of `cmdId`, before answering it and
    // outside the camera's locks: a camera that sends something of its own
    // first (its version command before its first stream) does it here.
    // None clears it.
    void BeforeAnswer(uint64_t cmdId, std::function<void()> fn);

    // Asked about every request after BeforeAnswer's hook, ahead of the
    // scripts (none: the script answers): a camera whose answers depend on
    // the request. None clears it.
    using Answerer = std::function<std::optional<Reply>(const Frame& request)>;
    void SetAnswerer(Answerer fn);

    // Settings the camera keeps per channel: a request of `setId` is kept,
    // its channel aside, and answers later requests of `getId` for the same
    // channel, as a camera shows what was set: the answer is read from the
    // kept fields, so the pair's fields must have the same names.
    void KeepSettings(uint64_t setId, uint64_t getId);

    // LAN authentication (2650) and heartbeats (107) as a camera does them:
    // the script above, and heartbeats echoed with the camera's clock unless
    // answering is off.
    void ScriptLanAuth(LanAuthScript s);
    std::vector<LanAuthSeen> LanAuths() const;
    void SetHeartbeatAnswers(bool on) { hbAnswers_.store(on); }
    // A/V frames to every link under the key in force; the links reached.
    int SendAV(const AvOut& f);
    // A piece of a file the camera sends after FileStart: in the clear,
    // under the default key, as file pieces travel; the links reached.
    int SendFilePiece(uint64_t fileId, uint64_t offset, const Bytes& payload);

    // The LAN search's side (udp): the discovery answer to every probe, or
    // one sent now to every address heard from (a second answer, an answer
    // nobody asked for); the probes received so far.
    bool ScriptDiscovery(const DiscoveryReply& r, std::string& error, int delayMs = 0,
                         const std::vector<DiscoveryReply>& more = {});
    int AnswerDiscovery(const DiscoveryReply& r, uint64_t cmdId = kDiscoveryCmd);
    size_t Probes() const;
    bool WaitProbes(size_t n, std::chrono::milliseconds timeout) const;

    // The LAN search's side of a tcp camera, as a camera has it beside its
    // command port: a udp responder on 127.0.0.1 under the same key that
    // answers every probe with `r`, whose listen port is the camera's own
    // when left 0. Its udp port (0 before); its own Probes() and Frames().
    bool ServeDiscovery(DiscoveryReply r, std::string& error);
    uint16_t DiscoveryPort() const { return discovery_ ? discovery_->Port() : 0; }
    CameraMode* DiscoveryResponder() { return discovery_.get(); }

    // The camera's own link to an agent listener on 127.0.0.1 (tcp or tls);
    // one thread uses it.
    bool DialAgent(const std::string& proto, uint16_t port, std::string& error);
    // A request on that link and the agent's answer to it; none with the
    // reason when nothing came in time.
    std::optional<CameraFrame> AgentRequest(uint64_t cmdId, const std::string& reqJson,
                                            std::chrono::milliseconds timeout, std::string& error);

private:
    Config cfg_;
    QerpcPeer peer_;
    std::atomic<uint64_t> seq_{0x0A000000};  // apart from the agent's own numbers
    std::unique_ptr<PeerClient> dialled_;
    std::unique_ptr<CameraMode> discovery_;
    std::optional<Reply> respond(const Frame& request);
    mutable std::mutex lanMu_;
    std::optional<LanAuthScript> lan_;
    std::vector<LanAuthSeen> lanSeen_;
    std::atomic<bool> hbAnswers_{true};
    mutable std::mutex beforeMu_;
    std::map<uint64_t, std::function<void()>> before_;
    Answerer answerer_;
    std::optional<Reply> keptSettings(const Frame& request);
    std::mutex keptMu_;
    std::map<uint64_t, uint64_t> setToGet_;
    std::map<std::pair<uint64_t, int64_t>, std::string> kept_;  // (get id, channel) -> the answer's JSON
};

// The command's Req (request) or Resp (answer) from its wire bytes, as
// plain JSON; false with the reason.
bool CommandJson(uint64_t cmdId, bool answer, const Bytes& payload, std::string& json, std::string& error);
// The command's Req or Resp bytes from plain JSON.
bool CommandWire(uint64_t cmdId, bool answer, const std::string& json, Bytes& payload, std::string& error);

}  // namespace qerpc_peer
