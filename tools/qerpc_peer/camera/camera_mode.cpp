#include "camera_mode.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/dynamic_message.h>

#include <memory>

#include "base/ipc/camera_command_table.h"
#include "pbjson/decode.h"
#include "pbjson/encode.h"
#include "pbjson/wire.h"

namespace qerpc_peer {
namespace {

// A fresh message of the command's Req or Resp, from the generated pool.
std::unique_ptr<google::protobuf::Message> NewCommandMessage(uint64_t cmdId, bool answer, std::string& error) {
    const auto* row = pellwin::ipc::FindCameraCommand(cmdId);
    if (!row) {
        error = "no camera command " + std::to_string(cmdId);
        return nullptr;
    }
    const std::string name = std::string(row->name) + (answer ? ".Resp" : ".Req");
    const auto* d = google::protobuf::DescriptorPool::generated_pool()->FindMessageTypeByName(name);
    const auto* proto = d ? google::protobuf::MessageFactory::generated_factory()->GetPrototype(d) : nullptr;
    if (!proto) {
        error = "no message " + name;
        return nullptr;
    }
    return std::unique_ptr<google::protobuf::Message>(proto->New());
}

}  // namespace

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
          QerpcPeer::Config c;
          c.proto = cfg_.proto;
          c.port = cfg_.port;
          c.bindAddr = cfg_.bindAddr;
          c.device = cfg_.device;
          c.key = cfg_.key;
          c.lifetime = cfg_.lifetime;
          return c;
      }()) {
    // A camera answers what it was not scripted for with an empty response.
    Reply none;
    none.payload.emplace();
    peer_.DefaultReply(none);
}

bool CameraMode::ScriptJson(uint64_t cmdId, const std::string& respJson, std::string& error, uint64_t code) {
    Reply r;
    r.code = code;
    r.payload.emplace();
    if (!CommandWire(cmdId, true, respJson, *r.payload, error)) return false;
    peer_.Script(cmdId, std::move(r));
    return true;
}

pellwin::Result<uint64_t> CameraMode::Request(uint64_t cmdId, const std::string& reqJson) {
    Push p;
    std::string error;
    if (!CommandWire(cmdId, false, reqJson, p.payload, error)) return pellwin::Error(error);
    p.cmdId = cmdId;
    p.seq = seq_.fetch_add(1) + 1;
    p.rpcType = pellwin::packets::kRPCRequest;
    if (peer_.Send(p) == 0) return pellwin::Error("no link to the agent");
    return p.seq;
}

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
    if (!c->Connect(proto, port, TlsFiles{}, error)) return false;
    dialled_ = std::move(c);
    return true;
}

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
        if (!cmd || cmd->RPCType != pellwin::packets::kRPCAnswer || cmd->CmdSeq != p.seq) continue;  // heartbeats, other traffic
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
    auto isAnswer = [seq](const Frame& f) {
        return f.kind == pellwin::packets::PacketKind::Cmd && f.rpcType == pellwin::packets::kRPCAnswer && f.seq == seq;
    };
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
    if (reply.payload->empty() && !r.did.empty()) {
        error = "the answer does not encode";
        return false;
    }
    peer_.Script(kDiscoveryCmd, std::move(reply));
    return true;
}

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

size_t CameraMode::Probes() const { return probesIn(peer_.Frames()); }

bool CameraMode::WaitProbes(size_t n, std::chrono::milliseconds timeout) const {
    return peer_.WaitFrames([n](const std::vector<Frame>& frames) { return probesIn(frames) >= n; }, timeout);
}

}  // namespace qerpc_peer
