#pragma once
// A remote log server on 127.0.0.1 for tests: qerpc over UDP, recording the
// LogAppendUser (142) requests it gets and answering them with a chosen
// code, or staying silent.
#include <chrono>
#include <vector>

#include "base/seelog/LogAppendUser.pb.h"
#include "qerpc_peer.h"

namespace fake_seelog {

constexpr uint64_t kLogAppendUser = 142;

class FakeSeelog {
public:
    struct Config {
        qerpc_peer::Bytes key;
        uint16_t port = 0;
        bool silent = false;
        uint64_t code = 0;
        std::chrono::seconds lifetime{120};
    };

    explicit FakeSeelog(Config cfg);
    bool Start(std::string& error) { return peer_.Start(error); }
    void Stop() { peer_.Stop(); }
    uint16_t Port() const { return peer_.Port(); }
    qerpc_peer::QerpcPeer& Peer() { return peer_; }

    std::vector<LogAppendUser::Req> Requests() const;
    bool WaitRequests(size_t n, std::chrono::milliseconds timeout) const;

private:
    qerpc_peer::QerpcPeer peer_;
};

}  // namespace fake_seelog
