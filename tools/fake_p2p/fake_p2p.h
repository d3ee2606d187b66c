#pragma once
// A P2P server on 127.0.0.1 for tests: qerpc over UDP. P2PStepOne (101) is
// answered with the address the request came from and the session key;
// P2PStepThree (104) can be pushed to that address with a peer's address;
// ReportConn (108) and anything else are answered with code 0 and recorded;
// P2PHole (105) can be sent to that address the way a device sends it.
#include <cstdint>
#include <optional>
#include <string>

#include "qerpc_peer.h"

namespace fake_p2p {

constexpr uint64_t kStepOne = 101;
constexpr uint64_t kStepThree = 104;
constexpr uint64_t kHole = 105;
constexpr uint64_t kReportConn = 108;

class FakeP2P {
public:
    struct Config {
        qerpc_peer::Bytes key;     // the key of every packet
        std::string sessionKey;    // handed out by step one
        std::chrono::seconds lifetime{120};
    };

    explicit FakeP2P(Config cfg);
    bool Start(std::string& error);
    void Stop() { peer_.Stop(); }
    uint16_t Port() const { return peer_.Port(); }

    // The address the last request of a command came from; empty: none yet.
    std::string SeenFrom(uint64_t cmdId) const;
    // Step three to the address that asked step one; false when none did.
    bool SendStepThree(const std::string& did, const std::string& peerIp, int peerPort, uint64_t seq);
    // A hole request with this hole string to the address that asked step
    // one; false when none did.
    bool SendHole(const std::string& holeString, uint64_t seq);

    qerpc_peer::QerpcPeer& Peer() { return peer_; }

private:
    bool waitSeen(uint64_t cmdId) const;
    Config cfg_;
    qerpc_peer::QerpcPeer peer_;
};

}  // namespace fake_p2p
