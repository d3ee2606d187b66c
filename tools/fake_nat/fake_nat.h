#pragma once
// Two NAT servers on 127.0.0.1 for tests, qerpc over UDP. The first answers
// NatTest1 (91) with the address it saw the request come from and itself
// the second server as srv2, and ReportNat (94) with a configured upnp; the
// second answers NatTest2 (92) with the address it saw. The first can send
// NatProbe (93) checks to every address it has heard from.
#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include "qerpc_peer.h"
#include "ravlink/ravlinknat/NatProbe.pb.h"

namespace fake_nat {

constexpr uint64_t kNatTest1 = 91;
constexpr uint64_t kNatTest2 = 92;
constexpr uint64_t kNatProbe = 93;
constexpr uint64_t kReportNat = 94;

class FakeNat {
public:
    struct Config {
        qerpc_peer::Bytes key;
        int32_t upnp = 0;
        // Set: the second server reports this outside port instead of the
        // one it saw, as behind a NAT that maps each destination anew.
        int32_t secondSeenPort = 0;
        std::chrono::seconds lifetime{120};
    };

    explicit FakeNat(Config cfg);
    bool Start(std::string& error);
    void Stop();
    uint16_t Port() const { return first_.Port(); }
    uint16_t SecondPort() const { return second_.Port(); }
    qerpc_peer::QerpcPeer& First() { return first_; }
    qerpc_peer::QerpcPeer& Second() { return second_; }

    // A NatProbe request with this check from the first server; the number
    // of addresses it went to.
    int Probe(const std::string& check);
    // Answers to the probes, as received.
    size_t ProbeAnswers() const;
    bool WaitProbeAnswers(size_t n, std::chrono::milliseconds timeout) const;

private:
    Config cfg_;
    qerpc_peer::QerpcPeer first_;
    qerpc_peer::QerpcPeer second_;
    std::atomic<uint64_t> seq_{500};
};

}  // namespace fake_nat
