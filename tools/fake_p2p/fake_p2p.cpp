#include "fake_p2p.h"

#include "fake_p2p_wire.pb.h"
#include "peer_proto.h"

namespace fake_p2p {

FakeP2P::FakeP2P(Config cfg)
    : cfg_(std::move(cfg)), peer_(qerpc_peer::ServerConfig("udp", cfg_.key, cfg_.lifetime)) {
    peer_.DefaultReply(qerpc_peer::Reply{0, qerpc_peer::Bytes(), 0, false});
    peer_.SetResponder([key = cfg_.sessionKey](const qerpc_peer::Frame& req) -> std::optional<qerpc_peer::Reply> {
        if (req.cmdId != kStepOne) return std::nullopt;
        fakep2p::StepOneResp resp;
        auto colon = req.from.rfind(':');
        resp.set_outside_ipaddr(req.from.substr(0, colon));
        resp.set_outside_port(std::stoi(req.from.substr(colon + 1)));
        resp.set_session_key(key);
        return qerpc_peer::Reply{0, qerpc_peer::Encode(resp), 0, false};
    });
}

bool FakeP2P::Start(std::string& error) { return peer_.Start(error); }

// The peer notes a request once it has answered it, so a client may hold
// the answer a moment before the request shows here.
bool FakeP2P::waitSeen(uint64_t cmdId) const {
    return peer_.WaitFrames(
        [cmdId](const std::vector<qerpc_peer::Frame>& frames) {
            for (const auto& f : frames)
                if (f.cmdId == cmdId && f.rpcType == 0) return true;
            return false;
        },
        std::chrono::seconds(5));
}

std::string FakeP2P::SeenFrom(uint64_t cmdId) const {
    auto frames = peer_.Frames();
    for (auto it = frames.rbegin(); it != frames.rend(); ++it)
        if (it->cmdId == cmdId && it->rpcType == 0) return it->from;
    return std::string();
}

bool FakeP2P::SendStepThree(const std::string& did, const std::string& peerIp, int peerPort, uint64_t seq) {
    if (!waitSeen(kStepOne)) return false;
    fakep2p::StepThreeReq req;
    req.set_did(did);
    req.set_session_key(cfg_.sessionKey);
    req.set_outside_ipaddr(peerIp);
    req.set_outside_port(peerPort);
    return qerpc_peer::PushRequest(peer_, kStepThree, seq, req) > 0;
}

bool FakeP2P::SendHole(const std::string& holeString, uint64_t seq) {
    if (!waitSeen(kStepOne)) return false;
    fakep2p::Hole req;
    req.set_hole_string(holeString);
    return qerpc_peer::PushRequest(peer_, kHole, seq, req) > 0;
}

}  // namespace fake_p2p
