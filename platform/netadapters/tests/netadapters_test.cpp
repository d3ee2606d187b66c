// The adapter layer inside a namespace of its own, against veth interfaces.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "ostrel/netadapters.h"
#include "testnet.h"

namespace {

std::string g_why;

class NamespaceEnvironment : public ::testing::Environment {
public:
    void SetUp() override { testnet::isolate(&g_why); }
};
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new NamespaceEnvironment);

#define NEED_NAMESPACE() \
    if (!testnet::isolated()) GTEST_SKIP() << "needs its own network namespace (run as root): " << g_why

uint32_t ip(const char* text) { return inet_addr(text); }

const netadapter_s* byName(const netadapter_s* list, int n, const std::string& name) {
    for (int i = 0; i < n; ++i)
        if (name == list[i].name) return &list[i];
    return nullptr;
}

}  // namespace

TEST(NetAdapters, VethNamesMacsKindsAddressesAndGateway) {
    NEED_NAMESPACE();
    testnet::Peer peer;
    ASSERT_TRUE(peer.ok());
    ASSERT_TRUE(testnet::vethPair("nat0", "nap0", peer, "10.20.0.1/24", "10.20.0.2/24"));
    ASSERT_TRUE(testnet::vethPair("nat1", "nap1", peer, "10.21.0.1/16", "10.21.0.2/16"));
    ASSERT_EQ(testnet::sh("ip addr add 192.168.77.5/25 dev nat0"), 0);
    ASSERT_EQ(testnet::sh("ip link set nat1 address 02:11:22:33:44:55"), 0);
    ASSERT_EQ(testnet::sh("ip route add default via 10.21.0.2 dev nat1"), 0);
    ASSERT_EQ(testnet::sh("ip link add nat2 type veth peer name nat3"), 0);  // down, no address

    netadapter_s list[32];
    int n = netadapters_list(list, 32);
    ASSERT_GE(n, 5);
    const netadapter_s* lo = byName(list, n, "lo");
    ASSERT_NE(lo, nullptr);
    EXPECT_TRUE(lo->loopback);

    const netadapter_s* a = byName(list, n, "nat0");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->kind, NETADAPTER_ETHERNET);
    EXPECT_TRUE(a->up);
    EXPECT_TRUE(a->running);
    EXPECT_FALSE(a->loopback);
    EXPECT_EQ(a->mac_len, 6u);
    ASSERT_EQ(a->ipv4_count, 2);
    EXPECT_EQ(a->ipv4[0].addr, ip("10.20.0.1"));
    EXPECT_EQ(a->ipv4[0].mask, ip("255.255.255.0"));
    EXPECT_EQ(a->ipv4[1].addr, ip("192.168.77.5"));
    EXPECT_EQ(a->ipv4[1].mask, ip("255.255.255.128"));
    EXPECT_EQ(a->gateway, 0u);

    const netadapter_s* b = byName(list, n, "nat1");
    ASSERT_NE(b, nullptr);
    const uint8_t mac[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
    EXPECT_EQ(std::memcmp(b->mac, mac, 6), 0);
    ASSERT_EQ(b->ipv4_count, 1);
    EXPECT_EQ(b->ipv4[0].mask, ip("255.255.0.0"));
    EXPECT_EQ(b->gateway, ip("10.21.0.2"));

    const netadapter_s* c = byName(list, n, "nat2");
    ASSERT_NE(c, nullptr);
    EXPECT_FALSE(c->up);
    EXPECT_EQ(c->ipv4_count, 0);

    // Dummy interfaces where the kernel offers them.
    if (testnet::sh("ip link add nad0 type dummy") == 0) {
        n = netadapters_list(list, 32);
        const netadapter_s* d = byName(list, n, "nad0");
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->kind, NETADAPTER_ETHERNET);
    }
    // A table smaller than the adapters: filled up to its size.
    EXPECT_EQ(netadapters_list(list, 2), 2);
}

TEST(NetAdapters, OneCallbackPerChange) {
    NEED_NAMESPACE();
    testnet::Peer peer;
    ASSERT_TRUE(testnet::vethPair("naw0", "naw1", peer, "10.30.0.1/24", "10.30.0.2/24"));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::atomic<int> calls{0};
    netadapters_watch_s* w = netadapters_watch_start([](void* ctx) { ++*static_cast<std::atomic<int>*>(ctx); }, &calls);
    ASSERT_NE(w, nullptr);
    auto waitCalls = [&](int want) {
        for (int i = 0; i < 100 && calls < want; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::this_thread::sleep_for(std::chrono::milliseconds(400));  // nothing more may follow
        return calls.load();
    };
    const char* changes[] = {"ip addr add 10.30.0.9/24 dev naw0", "ip addr del 10.30.0.9/24 dev naw0",
                             "ip link set naw0 down", "ip link set naw0 up"};
    int expected = 0;
    for (const char* cmd : changes) {
        ASSERT_EQ(testnet::sh(cmd), 0) << cmd;
        EXPECT_EQ(waitCalls(++expected), expected) << cmd;
        expected = calls;
    }
    netadapters_watch_stop(w);
    int after = calls;
    testnet::sh("ip addr add 10.30.0.10/24 dev naw0");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(calls, after);
}

TEST(NetAdapters, RefusesBadArguments) {
    EXPECT_EQ(netadapters_list(nullptr, 4), -1);
    EXPECT_EQ(netadapters_watch_start(nullptr, nullptr), nullptr);
    netadapters_watch_stop(nullptr);
    int count = 0;
    EXPECT_EQ(netadapters_parse(nullptr, 0, nullptr, 0, &count), -1);
}
