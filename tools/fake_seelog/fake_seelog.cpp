#include "fake_seelog.h"

#include "peer_proto.h"

namespace fake_seelog {

FakeSeelog::FakeSeelog(Config cfg)
    : peer_(qerpc_peer::ServerConfig("udp", cfg.key, cfg.lifetime, cfg.port)) {
    peer_.Script(kLogAppendUser, qerpc_peer::Reply{cfg.code, qerpc_peer::Bytes(), 0, cfg.silent});
}

std::vector<LogAppendUser::Req> FakeSeelog::Requests() const {
    return qerpc_peer::Requests<LogAppendUser::Req>(peer_.Frames(), kLogAppendUser);
}

bool FakeSeelog::WaitRequests(size_t n, std::chrono::milliseconds timeout) const {
    return peer_.WaitFrames(
        [n](const std::vector<qerpc_peer::Frame>& f) {
            return qerpc_peer::Requests<LogAppendUser::Req>(f, kLogAppendUser).size() >= n;
        },
        timeout);
}

}  // namespace fake_seelog
