// The UDP client's heartbeats, on a test program of their own: they take
// twenty seconds.
#include <gtest/gtest.h>

#include <algorithm>

#include "qerpc/udpcliconn.h"
#include "udp_support.h"

namespace pellwin::qerpc {
namespace {

using namespace std::chrono_literals;
using namespace testing;

// Heartbeats: "Qp" 38 00 every 10 s, whatever SetHB below 10 asks.
TEST(UdpClientHeartbeat, EveryTenSecondsWhateverSetHBBelowTenAsks) {
    auto peer = StartUdpPeer(false, false);
    auto start = std::chrono::steady_clock::now();
    auto c = DailUDP(AddrOf(peer->Port()), nullptr, 3, nullptr).value();
    c->SetHB(5);
    EXPECT_EQ(c->GetHB(), 10);
    auto beats = [](const std::vector<qerpc_peer::Frame>& f) {
        return std::count_if(f.begin(), f.end(),
                             [](const qerpc_peer::Frame& x) { return x.kind == packets::PacketKind::Heartbeat; });
    };
    ASSERT_TRUE(peer->WaitFrames([&](const auto& f) { return beats(f) >= 1; }, 15s));
    auto first = std::chrono::steady_clock::now();
    ASSERT_TRUE(peer->WaitFrames([&](const auto& f) { return beats(f) >= 2; }, 15s));
    auto second = std::chrono::steady_clock::now();
    // Waking late only lengthens the first span; the second can shrink by
    // how late the first wake-up was, so it is held against the 5 s asked.
    EXPECT_GE(first - start, 9500ms);
    EXPECT_GE(second - first, 7500ms);
    EXPECT_EQ(AsText(peer->Frames().front().raw), std::string("Qp\x38\x00", 4));
}

}  // namespace
}  // namespace pellwin::qerpc
