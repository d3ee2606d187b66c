#include "fake_glbs.h"

#include <algorithm>

#include "baselib/crypto/md5.h"
#include "peer_proto.h"

namespace fake_glbs {

namespace {

template <typename Req>
bool signedBy(const Req& r, const FakeGlbs::Config& cfg) {
    return r.access_key() == cfg.clientId &&
           r.access_signkey() == pellwin::crypto::MD5(cfg.clientSecret + std::to_string(r.req_time()));
}

const qerpc_peer::Reply kRefusal{kRefused, qerpc_peer::Bytes(), 0, false};

qerpc_peer::QerpcPeer::Config peerConfig(const FakeGlbs::Config& cfg) {
    auto pc = qerpc_peer::ServerConfig(cfg.proto, cfg.key, cfg.lifetime, cfg.port);
    pc.bindAddr = cfg.bindAddr;
    return pc;
}

}  // namespace

FakeGlbs::FakeGlbs(Config cfg) : peer_(peerConfig(cfg)) {
    peer_.SetResponder([cfg](const qerpc_peer::Frame& f) -> std::optional<qerpc_peer::Reply> {
        if (f.cmdId == kServersByUser) {
            GetServersByUser::Req req;
            if (!qerpc_peer::Decode(f.payload, req) || !signedBy(req, cfg)) return kRefusal;
            GetServersByUser::Resp resp;
            for (const auto& s : cfg.srvs) *resp.add_srvs() = s;
            resp.set_req_timems(req.req_timems());
            return qerpc_peer::Reply{0, qerpc_peer::Encode(resp), 0, false};
        }
        if (f.cmdId == kConnServersByUser) {
            GetConnServersByUser::Req req;
            if (!qerpc_peer::Decode(f.payload, req) || !signedBy(req, cfg)) return kRefusal;
            GetConnServersByUser::Resp resp;
            for (const auto& c : cfg.conns) {
                const auto& dids = req.dids();
                if (dids.empty() || std::find(dids.begin(), dids.end(), c.did()) != dids.end()) *resp.add_conns() = c;
            }
            return qerpc_peer::Reply{0, qerpc_peer::Encode(resp), 0, false};
        }
        return std::nullopt;
    });
}

}  // namespace fake_glbs
