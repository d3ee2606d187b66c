#pragma once
// Fixture of the LAN tests: the test process sits in a namespace of its own
// (testnet::isolate from the program's environment), a peer namespace holds
// the fake camera's LAN side on the far ends of veth pairs, and the search
// callback records every answer.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "fake_tolvan_lan.h"
#include "testnet.h"
#include "testsupport/wait.h"
#include "tolvan_sdk.h"

namespace tolvan_test {

// Registers the environment that moves the program into its own namespace.
void useOwnNetworkNamespace();
// Why the namespace could not be made (empty when it was).
const std::string& namespaceProblem();

struct LanAnswer {
    int kind;
    std::string body;
    tolv_lan_peer_s peer;
};

// The search callback of these tests and what it recorded.
void recordLanAnswer(tolv_lan_srv_e kind, char* data, int len, void* peer, int size);
std::vector<LanAnswer> lanAnswers();
void clearLanAnswers();
const LanAnswer* lanAnswerOf(const std::vector<LanAnswer>& all, int kind, const std::string& bodyPart = "");

using ostrel::testsupport::waitUntil;

constexpr int kEveryTransport = TOLV_LAN_SRV_BROADCAST | TOLV_LAN_SRV_MULTICAST | TOLV_LAN_SRV_RAW;

// Transports (bits of tolv_lan_srv_e) of the packets a fake saw.
int transportsOf(const std::vector<fake_tolvan::LanPacket>& packets);

// The interface's MAC in this namespace (zeros when unknown).
std::vector<uint8_t> macOf(const std::string& ifname);

class LanTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // A veth pair towards the peer (`subnet`.1/24 here, `subnet`.2/24 there,
    // empty subnet: no addresses) with a fake camera on the peer's end.
    fake_tolvan::FakeTolvanLan* link(const std::string& here, const std::string& there, const std::string& subnet);
    // Searches until answers of `kinds` transports (containing `bodyPart`) came in.
    bool searchUntil(size_t kinds, int ms = 4000, const std::string& bodyPart = "");
    // One search; what `fake` saw of it once it came on each of `transports`
    // (bits of tolv_lan_srv_e); a search lost on the way shows as missing.
    // The other transports get a short while to carry it, which they must not.
    std::vector<fake_tolvan::LanPacket> searchSeenBy(fake_tolvan::FakeTolvanLan* fake,
                                                     int transports = kEveryTransport);
    // Source ports of the broadcast searches that `fake` saw.
    static std::set<uint16_t> broadcastPorts(const std::vector<fake_tolvan::LanPacket>& packets);

    std::unique_ptr<testnet::Peer> peer_;
    std::vector<std::unique_ptr<fake_tolvan::FakeTolvanLan>> fakes_;
    std::vector<std::string> links_;
};

}  // namespace tolvan_test
