/*
 * Plays the camera's end of the link for a test. Commands are written as JSON and converted to and
 * from protobuf wire bytes by CommandJson and CommandWire, which most sending and reading methods
 * go through. Incoming requests reach respond(), which tries the test's hooks, the kept settings,
 * the heartbeat and the LAN login in that order, and hands back nullopt to leave the answer to the
 * peer. Hooks, login script and kept settings each have their own mutex, since tests change them
 * while requests are being served.
 */
#include "camera_mode.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/dynamic_message.h>

#include <memory>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "base/ipc/camera_command_table.h"
#include "pbjson/decode.h"
#include "pbjson/encode.h"
#include "pbjson/wire.h"
#include "LanAuth.pb.h"
#include "qerpc/packets/avpacket.h"
#include "qerpc/packets/cipher.h"
#include "qerpc/packets/defaultkey.h"
#include "qerpc/packets/filepacket.h"
#include "ravlink/ravlinkp2p/ConnHB.pb.h"
#include "util/util.h"

namespace qerpc_peer {
namespace {

// A fresh message of the command's Req or Resp, from the generated pool.
std::unique_ptr<google::protobuf::Message> NewCommandMessage(uint64_t cmdId, bool answer, std::string& error) {
    // Two lookups can fail with different reasons: the id may be missing from the command table,
    // or the table's name may have no message in the generated pool.
    const auto* row = pellwin::ipc::FindCameraCommand(cmdId);
    if (!row) {
        error = "no camera command " + std::to_string(cmdId);
        return nullptr;
    }
    // Table names are message scopes, so a row named LanAuth would give LanAuth.Req or
    // LanAuth.Resp.
    const std::string name = std::string(row->name) + (answer ? ".Resp" : ".Req");
    const auto* d = google::protobuf::DescriptorPool::generated_pool()->FindMessageTypeByName(name);
    const auto* proto = d ? google::protobuf::MessageFactory::generated_factory()->GetPrototype(d) : nullptr;
    if (!proto) {
        error = "no message " + name;
        return nullptr;
    }
    // The prototype belongs to the factory; New() makes a separate message that the caller owns.
    return std::unique_ptr<google::protobuf::Message>(proto->New());
}

}  // namespace

// `answer` picks the Resp over the Req, and a wrong choice decodes the bytes against the wrong
// message. `json` is written only on success.
bool CommandJson(uint64_t cmdId, bool answer, const Bytes& payload, std::string& json, std::string& error) {
    auto m = NewCommandMessage(cmdId, answer, error);
    if (!m) return false;
    auto st = pellwin::pbjson::DecodeWire(payload.data(), payload.size(), *m);
    if (!st) {
        error = st.error().text();
        return false;
    }
    auto j = pellwin::pbjson::ToJson(*m);
    if (!j.ok()) {
        error = j.error().text();
        return false;
    }
    json = j.value();
    return true;
}

// The reverse of CommandJson, with the same rule: `payload` stays as it was unless every step
// succeeds.
bool CommandWire(uint64_t cmdId, bool answer, const std::string& json, Bytes& payload, std::string& error) {
    auto m = NewCommandMessage(cmdId, answer, error);
    if (!m) return false;
    auto st = pellwin::pbjson::FromJson(json, *m);
    if (!st) {
        error = st.error().text();
        return false;
    }
    std::string wire;
    auto enc = pellwin::pbjson::EncodeWire(*m, wire);
    if (!enc) {
        error = enc.error().text();
        return false;
    }
    payload = pellwin::ToBytes(wire);
    return true;
}

CameraMode::CameraMode(Config cfg)
    : cfg_(std::move(cfg)), peer_([this] {
          // Runs while the members are being initialized and reads cfg_, not the moved-from
          // parameter, so cfg_ must be declared before peer_.
          QerpcPeer::Config c;
          c.proto = cfg_.proto;
          c.port = cfg_.port;
          c.bindAddr = cfg_.bindAddr;
          c.device = cfg_.device;
          c.key = cfg_.key;
          c.lifetime = cfg_.lifetime;
          c.freshKeyPerLink = cfg_.freshKeyPerLink;
          return c;
      }()) {
    // The responder keeps `this`, so the object must stay at its address for as long as peer_ can
    // call it.
    peer_.SetResponder([this](const Frame& request) { return respond(request); });
    // A camera answers what it was not scripted for with an empty response.
    Reply none;
    // Makes the payload present but empty, which differs from having no payload.
    none.payload.emplace();
    peer_.DefaultReply(none);
}

namespace {

constexpr uint64_t kLanAuthCmd = 2650;
constexpr uint64_t kConnHBCmd = 107;

template <typename M>
Bytes wireOf(const M& m) {
    std::string s = m.SerializeAsString();
    return Bytes(s.begin(), s.end());
}

// "$L<n>$<32 hex>": the digit n picks the derivation, so the camera
// recomputes it from the proof.
bool proofMatches(const std::string& user, const std::string& salt, const std::string& pwd) {
    // A salt that already begins with "$L" is taken as the finished proof and compared as it
    // stands, with no derivation.
    if (salt.rfind("$L", 0) == 0) return pwd == salt;
    // 36 is 2 for "$L", 1 for the digit, 1 for "$" and 32 for the hex. The length is tested first
    // so that pwd[2] and pwd[3] exist. A proof starting "$L3$" is then recomputed with derivation
    // 3.
    if (pwd.size() != 36 || pwd.compare(0, 2, "$L") != 0 || pwd[3] != '$' || pwd[2] < '0' || pwd[2] > '9')
        return false;
    return pwd == pellwin::util::GenLslatSignkey(user, salt, pwd[2] - '0');
}

}  // namespace

// Wall-clock time, not a steady clock, because the value is sent to the other side in the
// heartbeat answer.
int64_t CameraNowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Replaces the script as a whole; the attempts recorded so far are kept.
void CameraMode::ScriptLanAuth(LanAuthScript s) {
    std::lock_guard<std::mutex> l(lanMu_);
    lan_ = std::move(s);
}

std::vector<LanAuthSeen> CameraMode::LanAuths() const {
    std::lock_guard<std::mutex> l(lanMu_);
    return lanSeen_;
}

// One hook per command: a second call replaces the first, and an empty function removes it.
void CameraMode::BeforeAnswer(uint64_t cmdId, std::function<void()> fn) {
    std::lock_guard<std::mutex> l(beforeMu_);
    if (fn) before_[cmdId] = std::move(fn);
    else before_.erase(cmdId);
}

std::optional<Reply> CameraMode::respond(const Frame& request) {
    // Answers to the camera's own requests arrive here too and must not be answered in turn.
    if (request.rpcType != pellwin::packets::kRPCRequest) return std::nullopt;
    std::function<void()> before;
    {
        std::lock_guard<std::mutex> l(beforeMu_);
        auto it = before_.find(request.cmdId);
        if (it != before_.end()) before = it->second;
    }
    // Called on a copy with the mutex released, so the hook may block or call BeforeAnswer itself
    // without a deadlock.
    if (before) before();
    // Read only after the hook has run, so a hook can install an answerer that already handles
    // this same request.
    Answerer answerer;
    {
        std::lock_guard<std::mutex> l(beforeMu_);
        answerer = answerer_;
    }
    if (answerer) {
        // An answerer can decline with nullopt, and the built-in handling below then goes on.
        if (auto r = answerer(request)) return r;
    }
    if (auto r = keptSettings(request)) return r;
    if (request.cmdId == kConnHBCmd) {
        Reply r;
        if (!hbAnswers_.load()) {
            r.silent = true;
            return r;
        }
        ConnHB::Req req;
        // A payload that does not parse still gets an answer, with code 1.
        if (!req.ParseFromArray(request.payload.data(), static_cast<int>(request.payload.size()))) r.code = 1;
        ConnHB::Resp resp;
        // The requester's own time goes back unchanged, next to the camera's clock below.
        resp.set_time_ms(req.time_ms());
        resp.set_wifi_dbm(-50);
        resp.set_time_resp_ts(CameraNowMs());
        r.payload = wireOf(resp);
        return r;
    }
    if (request.cmdId != kLanAuthCmd) return std::nullopt;
    // The hold function is copied and run outside lanMu_, so a login can be kept waiting while the
    // test calls LanAuths or ScriptLanAuth.
    std::function<void()> hold;
    {
        std::lock_guard<std::mutex> l(lanMu_);
        if (lan_) hold = lan_->hold;
    }
    if (hold) hold();
    std::lock_guard<std::mutex> l(lanMu_);
    // Looked up again because the script may have been set or replaced while the hold ran; the
    // newest one decides the outcome.
    if (!lan_) return std::nullopt;
    LanAuth::Req req;
    Reply r;
    if (!req.ParseFromArray(request.payload.data(), static_cast<int>(request.payload.size()))) {
        r.code = 1;
        return r;
    }
    // Recorded before the outcome is chosen, so attempts that are refused or left unanswered show
    // up in LanAuths as well. The frame count places the attempt among the frames the peer had
    // received.
    LanAuthSeen seen{req.user(), req.pwd(), req.channel(), proofMatches(req.user(), lan_->salt, req.pwd()),
                     peer_.Frames().size()};
    lanSeen_.push_back(seen);
    // The first match wins: silence comes before a scripted refusal, and that before the proof.
    // With refuse at 5 and a wrong proof the code is 5, not 104.
    if (lan_->silent) {
        r.silent = true;
    } else if (lan_->refuse != 0) {
        r.code = lan_->refuse;
    } else if (!seen.proofValid) {
        r.code = 104;
    } else {
        LanAuth::Resp resp;
        resp.set_session_key(lan_->sessionKey);
        r.payload = wireOf(resp);
        if (lan_->switchKey) peer_.KeyAfterNextAnswer(Bytes(lan_->sessionKey.begin(), lan_->sessionKey.end()));
    }
    return r;
}

// Shares beforeMu_ with the hooks; an empty function turns the answerer off.
void CameraMode::SetAnswerer(Answerer fn) {
    std::lock_guard<std::mutex> l(beforeMu_);
    answerer_ = std::move(fn);
}

// Several set commands may point to the same get command; the one that arrives last for a channel
// is what the get returns.
void CameraMode::KeepSettings(uint64_t setId, uint64_t getId) {
    std::lock_guard<std::mutex> l(keptMu_);
    setToGet_[setId] = getId;
}

// A set request is stored as JSON under the get's id and the channel, and a get request is
// answered from there. With set 10 paired to get 11, a set for channel 1 is kept under (11, 1); a
// get for channel 1 returns it, while one for channel 0 finds nothing and yields nullopt.
std::optional<Reply> CameraMode::keptSettings(const Frame& request) {
    std::lock_guard<std::mutex> l(keptMu_);
    uint64_t getId = request.cmdId;
    auto set = setToGet_.find(request.cmdId);
    const bool isSet = set != setToGet_.end();
    if (isSet) {
        getId = set->second;
    } else {
        bool isGet = false;
        // The map is keyed by set id, so recognizing a get takes a walk over the values.
        for (const auto& [s, g] : setToGet_) isGet = isGet || g == request.cmdId;
        if (!isGet) return std::nullopt;
    }
    std::string json, error;
    // Decoded as a Req for both kinds, since a get arrives as a request too.
    if (!CommandJson(request.cmdId, false, request.payload, json, error)) return std::nullopt;
    rapidjson::Document d;
    d.Parse(json.c_str());
    if (!d.IsObject()) return std::nullopt;
    // A channel that is missing or no integer counts as 0 and shares that channel's entry.
    int64_t channel = 0;
    if (d.HasMember("channel") && d["channel"].IsInt64()) channel = d["channel"].GetInt64();
    const auto key = std::make_pair(getId, channel);
    if (!isSet) {
        auto kept = kept_.find(key);
        if (kept == kept_.end()) return std::nullopt;
        Reply r;
        Bytes payload;
        // The JSON came from the set's Req but is read as the get's Resp, so the two must agree in
        // their fields; if the conversion fails, the get is treated as not kept.
        if (!CommandWire(getId, true, kept->second, payload, error)) return std::nullopt;
        r.payload = std::move(payload);
        return r;
    }
    // The channel is already part of the key and must not turn up in the get's answer.
    d.RemoveMember("channel");
    rapidjson::StringBuffer out;
    rapidjson::Writer<rapidjson::StringBuffer> w(out);
    d.Accept(w);
    // Replaces the earlier entry completely: fields left out of the newer set are not carried
    // over.
    kept_[key] = out.GetString();
    // Storing does not answer the set; it goes on to the usual handling.
    return std::nullopt;
}

// Sent with no encryption. Returns 0 when packing fails, otherwise what SendFrame returns.
int CameraMode::SendFilePiece(uint64_t fileId, uint64_t offset, const Bytes& payload) {
    pellwin::packets::FilePacket p;
    p.protoType = pellwin::packets::kProtoStream;
    p.MessageType = pellwin::packets::kTypeFile;
    p.Flag = pellwin::packets::kFlagPlain;
    p.FileID = fileId;
    p.Offset = offset;
    p.Payload = payload;
    p.EncryptType = pellwin::packets::kEncNone;
    p.Key = pellwin::packets::DefaultKey();
    auto frame = p.Pack();
    if (!frame.ok()) return 0;
    return peer_.SendFrame(frame.value());
}

int CameraMode::SendAV(const AvOut& f) {
    pellwin::packets::AVPacket p;
    p.protoType = pellwin::packets::kProtoStream;
    p.MessageType = pellwin::packets::kTypeAV;
    // The flag and ExtData both depend on `ext`, so the two cannot disagree.
    p.Flag = f.ext ? pellwin::packets::kFlagExt : pellwin::packets::kFlagPlain;
    p.AutoCrypt = true;
    p.AVIFrame = f.keyFrame ? 1 : 0;
    p.AVFormat = f.format;
    p.EncType = pellwin::packets::kEncAES256CBC;
    p.AVChannel = f.channel;
    p.AVSeq = f.seq;
    p.Timestamp = f.timestamp;
    p.Source = f.source;
    if (f.ext) p.ExtData = *f.ext;
    p.Payload = f.payload;
    // Rounded down to whole 16-byte AES blocks: a payload of 100 gives 96, and one of 15 gives 0.
    p.EncLength = f.payload.size() / 16 * 16;
    // Fetched for every frame, because a login can change the link's key between two calls.
    p.Key = peer_.CurrentKey();
    Bytes frame;
    if (!p.PackInto(frame)) return 0;
    return peer_.SendFrame(frame);
}

bool CameraMode::ScriptJson(uint64_t cmdId, const std::string& respJson, std::string& error, uint64_t code) {
    Reply r;
    r.code = code;
    // The payload has to exist before it is dereferenced as CommandWire's output.
    r.payload.emplace();
    // Converted before anything is scripted, so bad JSON leaves an earlier script for the command
    // in place.
    if (!CommandWire(cmdId, true, respJson, *r.payload, error)) return false;
    peer_.Script(cmdId, std::move(r));
    return true;
}

// Does not wait for the answer: the returned sequence number is what WaitAnswer takes. Zero from
// Send is reported as a missing link.
pellwin::Result<uint64_t> CameraMode::Request(uint64_t cmdId, const std::string& reqJson) {
    Push p;
    std::string error;
    if (!CommandWire(cmdId, false, reqJson, p.payload, error)) return pellwin::Error(error);
    p.cmdId = cmdId;
    // fetch_add returns the old value, so the 1 is added again to match the stored one. Being
    // atomic, it gives concurrent callers different numbers.
    p.seq = seq_.fetch_add(1) + 1;
    p.rpcType = pellwin::packets::kRPCRequest;
    if (peer_.Send(p) == 0) return pellwin::Error("no link to the agent");
    return p.seq;
}

// Skips the JSON conversion and with it the command table, so unknown commands and malformed
// payloads can be sent.
pellwin::Result<uint64_t> CameraMode::RequestRaw(uint64_t cmdId, const Bytes& payload) {
    Push p;
    p.payload = payload;
    p.cmdId = cmdId;
    p.seq = seq_.fetch_add(1) + 1;
    p.rpcType = pellwin::packets::kRPCRequest;
    if (peer_.Send(p) == 0) return pellwin::Error("no link to the agent");
    return p.seq;
}

bool CameraMode::DialAgent(const std::string& proto, uint16_t port, std::string& error) {
    auto c = std::make_unique<PeerClient>();
    // An earlier connection stays in use when the new one fails.
    if (!c->Connect(proto, port, TlsFiles{}, error)) return false;
    dialled_ = std::move(c);
    return true;
}

// Works on the connection made by DialAgent, not on peer_, and blocks until the matching answer,
// an error or the timeout.
std::optional<CameraFrame> CameraMode::AgentRequest(uint64_t cmdId, const std::string& reqJson,
                                                    std::chrono::milliseconds timeout, std::string& error) {
    if (!dialled_) {
        error = "not dialled";
        return std::nullopt;
    }
    Push p;
    if (!CommandWire(cmdId, false, reqJson, p.payload, error)) return std::nullopt;
    p.cmdId = cmdId;
    p.seq = seq_.fetch_add(1) + 1;
    p.rpcType = pellwin::packets::kRPCRequest;
    if (!dialled_->SendCmd(p, cfg_.key)) {
        error = "send failed";
        return std::nullopt;
    }
    // One fixed deadline for the whole call, so that a stream of unrelated packets cannot keep
    // extending the wait.
    const auto until = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            error = "no answer in time";
            return std::nullopt;
        }
        auto r = dialled_->ReadPacket(left, cfg_.key);
        if (!r.ok()) {
            error = r.error().text();
            return std::nullopt;
        }
        const auto* cmd = pellwin::packets::PacketAs<pellwin::packets::CmdPacket>(r.value());
        // What does not match is dropped, not stored, so an answer to another request read here is
        // gone for later calls.
        if (!cmd || cmd->RPCType != pellwin::packets::kRPCAnswer || cmd->CmdSeq != p.seq) continue;  // heartbeats, other traffic
        // The answer is returned even if its payload does not decode; jsonError then holds the
        // reason and the raw bytes are still in the frame.
        CameraFrame c;
        c.frame.kind = pellwin::packets::PacketKind::Cmd;
        c.frame.cmdId = cmd->CmdID;
        c.frame.seq = cmd->CmdSeq;
        c.frame.rpcType = cmd->RPCType;
        c.frame.code = cmd->Code;
        c.frame.payload = cmd->Payload;
        (void)CommandJson(cmd->CmdID, true, c.frame.payload, c.json, c.jsonError);
        return c;
    }
}

std::optional<CameraFrame> CameraMode::WaitAnswer(uint64_t seq, std::chrono::milliseconds timeout) const {
    // The sequence number alone is not enough, since a request from the other side may carry the
    // same one.
    auto isAnswer = [seq](const Frame& f) {
        return f.kind == pellwin::packets::PacketKind::Cmd && f.rpcType == pellwin::packets::kRPCAnswer && f.seq == seq;
    };
    // Waits on the raw frames and decodes only after a match, which spares a JSON conversion at
    // every wake-up.
    bool got = peer_.WaitFrames(
        [&](const std::vector<Frame>& frames) {
            for (const auto& f : frames)
                if (isAnswer(f)) return true;
            return false;
        },
        timeout);
    if (!got) return std::nullopt;
    for (auto& f : Frames())
        if (isAnswer(f.frame)) return f;
    return std::nullopt;
}

// Decodes the peer's frames anew on each call. Frames that are no commands or carry an error are
// included with empty JSON.
std::vector<CameraFrame> CameraMode::Frames() const {
    std::vector<CameraFrame> out;
    for (auto& f : peer_.Frames()) {
        CameraFrame c;
        c.frame = f;
        if (f.kind == pellwin::packets::PacketKind::Cmd && f.error.empty())
            (void)CommandJson(f.cmdId, f.rpcType == pellwin::packets::kRPCAnswer, f.payload, c.json, c.jsonError);
        out.push_back(std::move(c));
    }
    return out;
}

bool CameraMode::ScriptDiscovery(const DiscoveryReply& r, std::string& error, int delayMs,
                                 const std::vector<DiscoveryReply>& more) {
    Reply reply;
    reply.payload = DiscoveryRespPayload(r);
    reply.delayMs = delayMs;
    for (const auto& m : more) reply.morePayloads.push_back(DiscoveryRespPayload(m));
    // A message with a did cannot encode to nothing, so an empty payload then means that encoding
    // failed.
    if (reply.payload->empty() && !r.did.empty()) {
        error = "the answer does not encode";
        return false;
    }
    peer_.Script(kDiscoveryCmd, std::move(reply));
    return true;
}

// Sends an answer nobody has to have asked for, with a fixed sequence number, under whatever
// command id the caller picks.
int CameraMode::AnswerDiscovery(const DiscoveryReply& r, uint64_t cmdId) {
    Push p;
    p.cmdId = cmdId;
    p.seq = 1;
    p.rpcType = pellwin::packets::kRPCAnswer;
    p.payload = DiscoveryRespPayload(r);
    return peer_.Send(p);
}

namespace {
size_t probesIn(const std::vector<Frame>& frames) {
    size_t n = 0;
    for (const auto& f : frames)
        if (f.kind == pellwin::packets::PacketKind::Cmd && f.cmdId == kDiscoveryCmd &&
            f.rpcType == pellwin::packets::kRPCRequest)
            ++n;
    return n;
}
}  // namespace

void CameraMode::Stop() {
    // The responder is a CameraMode too, so this stops its peer in turn. It is not released, and
    // ServeDiscovery keeps refusing afterwards.
    if (discovery_) discovery_->Stop();
    peer_.Stop();
}

// Runs a second CameraMode on loopback UDP with the same key and lifetime, so that searches are
// served apart from this object's own link.
bool CameraMode::ServeDiscovery(DiscoveryReply r, std::string& error) {
    if (discovery_) {
        error = "the discovery responder runs already";
        return false;
    }
    Config c;
    c.proto = "udp";
    c.bindAddr = "127.0.0.1";
    c.key = cfg_.key;
    c.lifetime = cfg_.lifetime;
    auto responder = std::make_unique<CameraMode>(c);
    if (!responder->Start(error)) return false;
    // Filled from this object's port, not the responder's, so the answer leads the searcher to the
    // main link.
    if (r.lisPort == 0) r.lisPort = Port();
    if (!responder->ScriptDiscovery(r, error)) {
        responder->Stop();
        return false;
    }
    // Kept only once it is started and scripted, so a failed call can be repeated.
    discovery_ = std::move(responder);
    return true;
}

// Counts the searches received by this object's own peer; those that reach the ServeDiscovery
// responder are in its peer and not included.
size_t CameraMode::Probes() const { return probesIn(peer_.Frames()); }

// Returns once at least `n` have come, so more than `n` also satisfies it.
bool CameraMode::WaitProbes(size_t n, std::chrono::milliseconds timeout) const {
    return peer_.WaitFrames([n](const std::vector<Frame>& frames) { return probesIn(frames) >= n; }, timeout);
}

}  // namespace qerpc_peer
