#include "fake_relay.h"

#include "peer_proto.h"
#include "ravlink/ravlinkrelay/RelayStepOne.pb.h"
#include "ravlink/ravlinkrelay/RelayStepThree.pb.h"

namespace fake_relay {

namespace {

constexpr std::chrono::seconds kCameraWait{10};

}  // namespace

FakeRelay::FakeRelay(Config cfg)
    : cfg_(std::move(cfg)), peer_(qerpc_peer::ServerConfig("tcp", cfg_.key, cfg_.lifetime)) {
    peer_.SetResponder([this](const qerpc_peer::Frame& f) -> std::optional<qerpc_peer::Reply> {
        if (f.cmdId == kStepOne && f.rpcType == 0) {
            if (cfg_.stepOneCode != 0) return qerpc_peer::Reply{cfg_.stepOneCode, qerpc_peer::Bytes(), 0, false};
            RelayStepOne::Resp resp;
            resp.set_session_key(cfg_.sessionKey);
            return qerpc_peer::Reply{0, qerpc_peer::Encode(resp), 0, false};
        }
        if (bridged_.load() && f.rpcType == 0) return bridge(f);
        return std::nullopt;
    });
}

std::optional<qerpc_peer::Reply> FakeRelay::bridge(const qerpc_peer::Frame& f) {
    std::lock_guard<std::mutex> l(mu_);
    if (!camera_ || !camera_->SendRaw(f.raw)) return qerpc_peer::Reply{0, std::nullopt, 0, true};
    auto answer = camera_->ReadPacket(kCameraWait, cfg_.key);
    if (!answer.ok()) return qerpc_peer::Reply{0, std::nullopt, 0, true};
    auto* cmd = dynamic_cast<pellwin::packets::CmdPacket*>(answer.value().get());
    if (!cmd) return qerpc_peer::Reply{0, std::nullopt, 0, true};
    return qerpc_peer::Reply{cmd->Code, cmd->Payload, 0, false};
}

bool FakeRelay::SendStepThree(const std::string& did, uint64_t seq, std::string& error) {
    bool asked = false;
    for (const auto& f : peer_.Frames()) asked = asked || (f.cmdId == kStepOne && f.rpcType == 0);
    if (!asked) {
        error = "no link asked step one";
        return false;
    }
    {
        std::lock_guard<std::mutex> l(mu_);
        camera_ = std::make_unique<qerpc_peer::PeerClient>();
        if (!camera_->Connect("tcp", cfg_.cameraPort, {}, error)) return false;
    }
    bridged_.store(true);
    RelayStepThree::Req req;
    req.set_did(did);
    req.set_session_key(cfg_.sessionKey);
    return qerpc_peer::PushRequest(peer_, kStepThree, seq, req) > 0;
}

}  // namespace fake_relay
