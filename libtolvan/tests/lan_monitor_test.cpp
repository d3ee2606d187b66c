// The adapter monitor and the LAN services following the adapters of the
// test's own namespace: addresses added and removed, links down and up, more
// adapters than slots, restarts, signals, and changes racing searches and stop.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "broadcast/broadcast.h"
#include "fake_tolvan_lan.h"
#include "ostrel/netadapters.h"
#include "support/lan_fixture.h"
#include "support/tolvan_test_support.h"
#include "testnet.h"
#include "tolvan_sdk.h"
#include "tolvan_sdk/tolvan_monitor.h"

using fake_tolvan::FakeTolvanLan;
using fake_tolvan::LanPacket;
using tolvan_test::lanAnswerOf;
using tolvan_test::lanAnswers;
using tolvan_test::LogCapture;
using tolvan_test::recordLanAnswer;
using tolvan_test::waitUntil;

namespace {

const bool g_env = (tolvan_test::useOwnNetworkNamespace(), true);

// The services follow a change within about a second (netlink burst, then
// the receive thread's next pass); the waits leave a wide margin.
constexpr int kFollowMs = 4000;

uint32_t ip(const char* text) { return inet_addr(text); }

// Transports (bits of tolv_lan_srv_e) of the packets a fake saw.
int kindsOf(const std::vector<LanPacket>& packets) {
    int kinds = 0;
    for (auto& p : packets) kinds |= p.transport;
    return kinds;
}

uint32_t multicastSource(const std::vector<LanPacket>& packets) {
    for (auto& p : packets)
        if (p.transport == TOLV_LAN_SRV_MULTICAST) return p.src_addr;
    return 0;
}

class LanMonitor : public tolvan_test::LanTest {
protected:
    // Searches until one search, as `fake` saw it on `transports`, satisfies `pred`.
    bool follows(FakeTolvanLan* fake, const std::function<bool(const std::vector<LanPacket>&)>& pred,
                 int transports = tolvan_test::kEveryTransport) {
        return waitUntil([&] { return pred(searchSeenBy(fake, transports)); }, kFollowMs);
    }
};

}  // namespace

TEST(LanAdapterChoice, GatewaysNetworkElseLastValidElseFirst) {
    struct Row {
        const char* what;
        std::vector<std::pair<const char*, const char*>> addresses;  // address, mask
        const char* gateway;
        const char* chosen;  // null: not an adapter for the table
    };
    const Row rows[] = {
        {"no gateway: the first", {{"10.1.0.5", "255.255.255.0"}, {"10.2.0.5", "255.255.255.0"}}, "0.0.0.0",
         "10.1.0.5"},
        {"second address in the gateway's network",
         {{"10.1.0.5", "255.255.255.0"}, {"10.2.0.5", "255.255.255.0"}}, "10.2.0.1", "10.2.0.5"},
        {"first address in the gateway's network",
         {{"10.1.0.5", "255.255.255.0"}, {"10.2.0.5", "255.255.255.0"}}, "10.1.0.1", "10.1.0.5"},
        {"gateway in no address's network: the last valid",
         {{"10.1.0.5", "255.255.255.0"}, {"10.2.0.5", "255.255.255.0"}, {"0.0.0.0", "255.255.255.0"}}, "10.9.0.1",
         "10.2.0.5"},
        {"0.0.0.0 skipped", {{"0.0.0.0", "255.255.255.0"}, {"10.1.0.5", "255.255.255.0"}}, "0.0.0.0", "10.1.0.5"},
        {"empty mask skipped", {{"10.1.0.5", "0.0.0.0"}, {"10.2.0.5", "255.255.0.0"}}, "0.0.0.0", "10.2.0.5"},
        {"only 0.0.0.0", {{"0.0.0.0", "255.255.255.0"}}, "0.0.0.0", nullptr},
        {"no address", {}, "10.1.0.1", nullptr},
    };
    for (const Row& row : rows) {
        netadapter_s a {};
        for (auto& e : row.addresses) a.ipv4[a.ipv4_count++] = {ip(e.first), ip(e.second)};
        a.gateway = ip(row.gateway);
        uint32_t addr = 0, mask = 0;
        bool found = tolvan::tolv_choose_address(a, &addr, &mask);
        EXPECT_EQ(found, row.chosen != nullptr) << row.what;
        if (row.chosen) {
            EXPECT_EQ(addr, ip(row.chosen)) << row.what;
        }
    }
}

TEST_F(LanMonitor, AddressesAddedAndRemovedAndTheGatewaysNetwork) {
    FakeTolvanLan* fake = link("tma0", "tmp0", "");
    ASSERT_NE(fake, nullptr);
    // The camera's end answers from both networks the adapter will have.
    ASSERT_EQ(peer_->sh("ip addr add 10.47.0.2/24 dev tmp0 && ip addr add 10.48.0.2/24 dev tmp0"), 0);
    ASSERT_EQ(TOLVAN_StartLanService(7, recordLanAnswer), 100);
    struct Step {
        const char* what;
        const char* command;
        int kinds;                  // transports on which the search reaches the camera
        const char* multicastFrom;  // the adapter's address as the table holds it
    };
    const Step steps[] = {
        {"no address: not entered", "true", 0, nullptr},
        {"only 0.0.0.0: not entered", "ip addr add 0.0.0.0/24 dev tma0", 0, nullptr},
        {"address added: entered", "ip addr add 10.47.0.1/24 dev tma0", 7, "10.47.0.1"},
        {"second address in the gateway's network: entered with it",
         "ip addr add 10.48.0.1/24 dev tma0 && ip route add default via 10.48.0.254 dev tma0", 7, "10.48.0.1"},
        {"that address removed: the first again", "ip addr del 10.48.0.1/24 dev tma0", 7, "10.47.0.1"},
        // A down report closes the sockets; the capture stays.
        {"last address removed: left", "ip addr del 10.47.0.1/24 dev tma0", TOLV_LAN_SRV_RAW, nullptr},
        {"address added again: entered", "ip addr add 10.47.0.1/24 dev tma0", 7, "10.47.0.1"},
    };
    for (const Step& step : steps) {
        ASSERT_EQ(testnet::sh(step.command), 0) << step.what;
        auto matches = [&](const std::vector<LanPacket>& seen) {
            if (kindsOf(seen) != step.kinds) return false;
            return !step.multicastFrom || multicastSource(seen) == ip(step.multicastFrom);
        };
        EXPECT_TRUE(follows(fake, matches, step.kinds)) << step.what;
        // And it stays so: the monitor's chance to change the table again,
        // nothing more may follow.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        auto seen = searchSeenBy(fake, step.kinds);
        EXPECT_TRUE(matches(seen)) << step.what << ": kinds " << kindsOf(seen);
    }
}

TEST_F(LanMonitor, AddressChangeGivesNewSocketsAndKeepsTheCapture) {
    FakeTolvanLan* fake = link("tmb0", "tmq0", "10.49.0");
    ASSERT_NE(fake, nullptr);
    ASSERT_EQ(TOLVAN_StartLanService(7, recordLanAnswer), 100);
    ASSERT_TRUE(searchUntil(3));
    auto all = lanAnswers();
    const tolvan_test::LanAnswer* raw = lanAnswerOf(all, TOLV_LAN_SRV_RAW);
    ASSERT_NE(raw, nullptr);
    uint64_t capture = raw->peer.channel;
    auto before = broadcastPorts(searchSeenBy(fake));
    ASSERT_EQ(before.size(), 1u);

    ASSERT_EQ(testnet::sh("ip addr flush dev tmb0 && ip addr add 10.49.0.7/24 dev tmb0"), 0);
    ASSERT_TRUE(follows(fake, [&](const std::vector<LanPacket>& seen) {
        auto ports = broadcastPorts(seen);
        return ports.size() == 1 && *ports.begin() != *before.begin();
    }));
    // From now on every search leaves from the new sockets only.
    auto after = broadcastPorts(searchSeenBy(fake));
    for (int i = 0; i < 3; ++i) {
        auto seen = searchSeenBy(fake);
        EXPECT_EQ(broadcastPorts(seen), after);
        EXPECT_EQ(multicastSource(seen), ip("10.49.0.7"));
        EXPECT_TRUE(kindsOf(seen) & TOLV_LAN_SRV_RAW);
    }
    // The capture is the one from before.
    tolvan_test::clearLanAnswers();
    // One search at every look, the looks paced by the step.
    ASSERT_TRUE(waitUntil([&] {
        if (lanAnswerOf(lanAnswers(), TOLV_LAN_SRV_RAW) != nullptr) return true;
        TOLVAN_LanSearchOnce();
        return false;
    }, kFollowMs, 100));
    all = lanAnswers();
    EXPECT_EQ(lanAnswerOf(all, TOLV_LAN_SRV_RAW)->peer.channel, capture);
}

TEST_F(LanMonitor, LinkDownAndUp) {
    FakeTolvanLan* fake = link("tmc0", "tmr0", "10.50.0");
    ASSERT_NE(fake, nullptr);
    ASSERT_EQ(TOLVAN_StartLanService(7, recordLanAnswer), 100);
    ASSERT_TRUE(searchUntil(3));
    auto before = broadcastPorts(searchSeenBy(fake));
    ASSERT_EQ(before.size(), 1u);

    // Down: the adapter leaves and its sockets close, so a search no longer
    // even tries to send there.
    ASSERT_EQ(testnet::sh("ip link set tmc0 down"), 0);
    LogCapture log;
    EXPECT_TRUE(waitUntil([&] {
        log.clear();
        int rc = TOLVAN_LanSearchOnce();
        return rc == 107 && !log.contains("wanted 40");
    }, kFollowMs));

    // Up: back with new sockets, and with a capture.
    ASSERT_EQ(testnet::sh("ip link set tmc0 up"), 0);
    ASSERT_TRUE(follows(fake, [](const std::vector<LanPacket>& seen) { return kindsOf(seen) == 7; }));
    auto after = broadcastPorts(searchSeenBy(fake));
    ASSERT_EQ(after.size(), 1u);
    EXPECT_NE(*after.begin(), *before.begin());
}

TEST_F(LanMonitor, RestartReopensKnownAdapters) {
    FakeTolvanLan* fake = link("tmd0", "tms0", "10.51.0");
    ASSERT_NE(fake, nullptr);
    ASSERT_EQ(TOLVAN_StartLanService(7, recordLanAnswer), 100);
    ASSERT_TRUE(searchUntil(3));
    auto before = broadcastPorts(searchSeenBy(fake));
    for (int round = 0; round < 2; ++round) {
        TOLVAN_StopLanService();
        EXPECT_EQ(TOLVAN_LanSearchOnce(), 104);
        tolvan_test::clearLanAnswers();
        // Nothing changed in between: the adapter is still known, and gets
        // its sockets and its capture back all the same.
        ASSERT_EQ(TOLVAN_StartLanService(7, recordLanAnswer), 100);
        EXPECT_TRUE(searchUntil(3)) << "round " << round;
        auto now = broadcastPorts(searchSeenBy(fake));
        ASSERT_EQ(now.size(), 1u);
        EXPECT_NE(*now.begin(), *before.begin());
        before = now;
    }
}

TEST_F(LanMonitor, ReceiveThreadSurvivesSignals) {
    FakeTolvanLan* fake = link("tme0", "tmt0", "10.52.0");
    ASSERT_NE(fake, nullptr);
    ASSERT_EQ(TOLVAN_StartLanService(7, recordLanAnswer), 100);
    ASSERT_TRUE(searchUntil(3));
    struct sigaction sa {};
    struct sigaction old {};
    sa.sa_handler = [](int) {};
    sigemptyset(&sa.sa_mask);
    sigaction(SIGUSR1, &sa, &old);  // without SA_RESTART: the wait ends with EINTR
    for (int i = 0; i < 5; ++i) {
        pthread_kill(tolvan::broadcast_recv_thread(), SIGUSR1);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));  // pacing: one signal per wait of the thread
    }
    tolvan_test::clearLanAnswers();
    EXPECT_TRUE(searchUntil(3));
    TOLVAN_StopLanService();
    sigaction(SIGUSR1, &old, nullptr);
}

TEST_F(LanMonitor, EleventhAdapterWaitsForAFreeSlot) {
    for (int i = 0; i < 10; ++i) {
        std::string n = std::to_string(i);
        ASSERT_TRUE(testnet::vethPair("tmx" + n, "tmpx" + n, *peer_, "10.60." + n + ".1/24", "10.60." + n + ".2/24"));
        links_.push_back("tmx" + n);
    }
    ASSERT_EQ(TOLVAN_StartLanService(7, recordLanAnswer), 100);
    LogCapture log;
    FakeTolvanLan* fake = link("tmy0", "tmpy0", "10.61.0");
    ASSERT_NE(fake, nullptr);
    EXPECT_TRUE(log.waitFor("the num of network adapter is too much", kFollowMs));
    // Nothing more may follow: the monitor's chance to take the eleventh in.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(kindsOf(searchSeenBy(fake, 0)), 0);
    // A slot frees: the eleventh comes in.
    ASSERT_EQ(testnet::sh("ip link del tmx0"), 0);
    EXPECT_TRUE(follows(fake, [](const std::vector<LanPacket>& seen) { return kindsOf(seen) == 7; }));
}

// Adapter changes, searches, sends and a stop, all at once (the TSan run's case).
TEST_F(LanMonitor, ChangesSearchesAndStopTogether) {
    FakeTolvanLan* fake = link("tmf0", "tmu0", "10.53.0");
    ASSERT_NE(fake, nullptr);
    ASSERT_EQ(TOLVAN_StartLanService(7, recordLanAnswer), 100);
    ASSERT_TRUE(searchUntil(3));
    std::vector<tolv_lan_peer_s> peers;
    for (auto& a : lanAnswers()) peers.push_back(a.peer);
    std::atomic<bool> stop{false};
    std::atomic<bool> stopped{false};
    std::atomic<int> unexpected{0};
    std::atomic<int> searches{0}, sends{0}, flips{0};
    std::vector<std::thread> threads;
    threads.emplace_back([&] {
        while (!stop) {
            int rc = TOLVAN_LanSearchOnce();
            if (rc != 100 && rc != 107 && !(stopped && rc == 104)) ++unexpected;
            ++searches;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    threads.emplace_back([&] {
        char msg[40];
        tolv_msg_head_s h {};
        h.flag = TOLV_MSG_FLAG;
        h.version = 1;
        h.major = 32;
        while (!stop)
            for (auto& p : peers) {
                std::memcpy(msg, &h, sizeof(h));
                int rc = TOLVAN_SendLanMsg(&p, msg, 40);
                if (rc != 100 && rc != 107 && rc != 112 && !(stopped && rc == 104)) ++unexpected;
                ++sends;
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
    });
    // Each flip changes the adapter's address: a reconciliation and a rescan.
    threads.emplace_back([&] {
        for (int i = 0; !stop; ++i) {
            testnet::sh(std::string("ip addr flush dev tmf0 && ip addr add 10.53.0.") + (i % 2 ? "9" : "1") +
                        "/24 dev tmf0");
            ++flips;
            // The monitor gets to follow each flip before the next: pacing.
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
        }
    });
    // Enough of each for the changes to meet searches and sends many times.
    waitUntil([&] { return flips >= 8 && searches >= 200 && sends >= 200; }, 30000);
    stopped = true;
    TOLVAN_StopLanService();
    // The searches and sends go on against the stopped service for a while.
    const int searchesAtStop = searches, sendsAtStop = sends;
    waitUntil([&] { return searches >= searchesAtStop + 20 && sends >= sendsAtStop + 20; });
    stop = true;
    for (auto& t : threads) t.join();
    EXPECT_EQ(unexpected, 0);
    EXPECT_EQ(TOLVAN_LanSearchOnce(), 104);
    // Whatever state the changes left, a new start serves the adapter.
    tolvan_test::clearLanAnswers();
    ASSERT_EQ(TOLVAN_StartLanService(7, recordLanAnswer), 100);
    EXPECT_TRUE(searchUntil(3, kFollowMs));
}
