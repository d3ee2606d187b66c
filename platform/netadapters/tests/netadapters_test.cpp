// The adapter layer inside a namespace of its own, against veth interfaces.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <linux/neighbour.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "ostrel/netadapters.h"
#include "testnet.h"
#include "testsupport/wait.h"

namespace {

// Checks adapter listing, change watching, the sysfs test for physical devices and neighbour
// parsing. The global environment tries to give the process its own network namespace before the
// first test; tests that change interfaces begin with NEED_NAMESPACE and are skipped when that
// failed, with g_why as the reason. Those tests build veth pairs and compare what the library
// reports, while the argument, sysfs and parser tests use temporary folders or handmade messages
// and need no namespace.
std::string g_why;

class NamespaceEnvironment : public ::testing::Environment {
public:
    // The outcome is not asserted here; NEED_NAMESPACE asks for it in the tests that depend on it.
    void SetUp() override { testnet::isolate(&g_why); }
};
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new NamespaceEnvironment);

// A macro because GTEST_SKIP returns from the function it stands in; inside a helper it would
// leave just the helper and the test would go on.
#define NEED_NAMESPACE() \
    if (!testnet::isolated()) GTEST_SKIP() << "needs its own network namespace (run as root): " << g_why

// Gives the address in network byte order, the form in which the library's addr, mask and gateway
// fields are compared below.
uint32_t ip(const char* text) { return inet_addr(text); }

// The result points into the given list, so filling that list again changes what it refers to. A
// missing name gives null.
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
    // A second address on the same interface, with a prefix that does not end on a byte boundary:
    // /25 sets the top bit of the last byte, so the mask must read 255.255.255.128.
    ASSERT_EQ(testnet::sh("ip addr add 192.168.77.5/25 dev nat0"), 0);
    ASSERT_EQ(testnet::sh("ip link set nat1 address 02:11:22:33:44:55"), 0);
    ASSERT_EQ(testnet::sh("ip route add default via 10.21.0.2 dev nat1"), 0);
    ASSERT_EQ(testnet::sh("ip link add nat2 type veth peer name nat3"), 0);  // down, no address

    netadapter_s list[32];
    int n = netadapters_list(list, 32);
    // At least lo, nat0, nat1, nat2 and nat3.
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
    // The default route goes through nat1, so nat0 must report no gateway.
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
        // Overwrites the array that a, b and c point into; they are not read after this.
        n = netadapters_list(list, 32);
        const netadapter_s* d = byName(list, n, "nad0");
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->kind, NETADAPTER_ETHERNET);
    }
    // A table smaller than the adapters: filled up to its size.
    EXPECT_EQ(netadapters_list(list, 2), 2);
}

namespace {

// Whether the interface of this namespace has its carrier (IFF_RUNNING).
bool carrierUp(const char* name) {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    ifreq req{};
    std::strncpy(req.ifr_name, name, IFNAMSIZ - 1);
    // The flags are looked at only after the socket opened and the ioctl filled them in; a failure
    // of either counts as no carrier.
    const bool up = fd >= 0 && ioctl(fd, SIOCGIFFLAGS, &req) == 0 && (req.ifr_flags & IFF_RUNNING) != 0;
    if (fd >= 0) close(fd);
    return up;
}

}  // namespace

TEST(NetAdapters, OneCallbackPerChange) {
    NEED_NAMESPACE();
    testnet::Peer peer;
    ASSERT_TRUE(testnet::vethPair("naw0", "naw1", peer, "10.30.0.1/24", "10.30.0.2/24"));
    // The pair's own changes are over once its carrier is up: the watch
    // below starts after them.
    ostrel::testsupport::waitUntil([] { return carrierUp("naw0"); });
    std::atomic<int> calls{0};
    netadapters_watch_s* w = netadapters_watch_start([](void* ctx) { ++*static_cast<std::atomic<int>*>(ctx); }, &calls);
    ASSERT_NE(w, nullptr);
    // Waits for the wanted count, then 400 ms longer. That is well past the watcher's 100 ms quiet
    // period, so a change reported as two bursts would show in the returned count.
    auto waitCalls = [&](int want) {
        ostrel::testsupport::waitUntil([&] { return calls >= want; }, 2000, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(400));  // nothing more may follow
        return calls.load();
    };
    const char* changes[] = {"ip addr add 10.30.0.9/24 dev naw0", "ip addr del 10.30.0.9/24 dev naw0",
                             "ip link set naw0 down", "ip link set naw0 up"};
    int expected = 0;
    for (const char* cmd : changes) {
        ASSERT_EQ(testnet::sh(cmd), 0) << cmd;
        EXPECT_EQ(waitCalls(++expected), expected) << cmd;
        // Takes over the real count, so an extra or missing callback fails for its own command
        // without shifting the expectation for the next ones.
        expected = calls;
    }
    netadapters_watch_stop(w);
    // Read after stop has joined the thread, so no callback can still be on its way.
    int after = calls;
    testnet::sh("ip addr add 10.30.0.10/24 dev naw0");
    // Nothing more may follow: a stopped watch gets the change's chance to report.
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

TEST(NetAdapters, PhysicalMeansADeviceEntryInSysfs) {
    char tmpl[] = "/tmp/netadapters_sysfs_XXXXXX";
    // mkdtemp writes the final name into tmpl itself, so root has to be built after it.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::filesystem::path root(tmpl);
    std::filesystem::create_directories(root / "enp3s0" / "device");
    std::filesystem::create_directories(root / "veth7");
    std::filesystem::create_directories(root / "usb0");
    std::ofstream(root / "usb0" / "device") << "";  // a link to the bus device in real sysfs
    EXPECT_EQ(netadapters_is_physical_at(tmpl, "enp3s0"), 1);
    EXPECT_EQ(netadapters_is_physical_at(tmpl, "usb0"), 1);
    EXPECT_EQ(netadapters_is_physical_at(tmpl, "veth7"), 0);
    EXPECT_EQ(netadapters_is_physical_at(tmpl, "absent"), 0);
    // Names that would leave the interface's folder are never physical.
    std::filesystem::create_directories(root / "device");
    // With root/device in place, an empty name, "." and "enp3s0/.." would all lead to an existing
    // device entry, so a plain existence check would answer 1 for them.
    for (const char* name : {"", ".", "..", "../enp3s0", "enp3s0/.."}) EXPECT_EQ(netadapters_is_physical_at(tmpl, name), 0) << name;
    EXPECT_EQ(netadapters_is_physical_at(tmpl, nullptr), 0);
    std::filesystem::remove_all(root);
}

TEST(NetAdapters, NeighbourTableAfterTrafficToAPeer) {
    NEED_NAMESPACE();
    testnet::Peer peer;
    ASSERT_TRUE(testnet::vethPair("nan0", "nanp0", peer, "10.22.0.1/24", "10.22.0.2/24"));
    // One datagram to a peer that exists and one to an address nobody holds.
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    for (const char* to : {"10.22.0.2", "10.22.0.9"}) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(9);
        a.sin_addr.s_addr = ip(to);
        // Sending makes the kernel resolve the address, which creates the neighbour entry. The
        // result is ignored because the table is what the test reads.
        sendto(fd, "x", 1, 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    close(fd);
    netadapter_neighbour_s list[64];
    const netadapter_neighbour_s* answered = nullptr;
    const netadapter_neighbour_s* silent = nullptr;
    int n = 0;
    ostrel::testsupport::waitUntil(
        [&] {
            n = netadapters_neighbours(list, 64);
            // Both point into list, which was just refilled, so matches from the previous round
            // must not survive.
            answered = silent = nullptr;
            for (int i = 0; i < n; ++i) {
                if (list[i].addr == ip("10.22.0.2") && list[i].has_lladdr && (list[i].state & NUD_REACHABLE)) answered = &list[i];
                if (list[i].addr == ip("10.22.0.9")) silent = &list[i];
            }
            // A negative n also ends the wait, so a failing call shows at the assertion below
            // instead of using up the waiting time.
            return n < 0 || answered != nullptr;
        },
        4000, 20);
    ASSERT_GE(n, 0);
    ASSERT_NE(answered, nullptr);
    EXPECT_STREQ(answered->name, "nan0");
    ASSERT_NE(silent, nullptr);
    EXPECT_FALSE(silent->has_lladdr);
    // Resolution may still be running or already have been given up, so either state passes.
    EXPECT_TRUE(silent->state & (NUD_INCOMPLETE | NUD_FAILED));
    EXPECT_EQ(netadapters_neighbours(nullptr, 4), -1);
}

namespace {

// One RTM_NEWNEIGH message with the given attributes, 4-byte aligned.
std::vector<uint32_t> neighbourMessage(unsigned char family, const std::vector<std::pair<uint16_t, std::vector<uint8_t>>>& attrs,
                                       int cutBy = 0) {
    std::vector<uint8_t> bytes(NLMSG_HDRLEN + NLMSG_ALIGN(sizeof(ndmsg)));
    auto* nd = reinterpret_cast<ndmsg*>(bytes.data() + NLMSG_HDRLEN);
    nd->ndm_family = family;
    nd->ndm_ifindex = 7;
    nd->ndm_state = NUD_STALE;
    for (const auto& [type, payload] : attrs) {
        // The header carries the unpadded length while the buffer grows by the padded one: a
        // 3-byte payload gives rta_len 7 and takes up 8 bytes.
        rtattr head{static_cast<unsigned short>(RTA_LENGTH(payload.size())), type};
        const size_t at = bytes.size();
        bytes.resize(at + RTA_SPACE(payload.size()));
        std::memcpy(bytes.data() + at, &head, sizeof head);
        std::memcpy(bytes.data() + at + RTA_LENGTH(0), payload.data(), payload.size());
    }
    // Taken only after the attributes are in: the resizes may have moved the bytes, so nd must not
    // be used from here on either.
    auto* nh = reinterpret_cast<nlmsghdr*>(bytes.data());
    // cutBy lowers just the length the header claims; the bytes themselves stay in the buffer.
    nh->nlmsg_len = static_cast<uint32_t>(bytes.size() - static_cast<size_t>(cutBy));
    nh->nlmsg_type = RTM_NEWNEIGH;
    std::vector<uint32_t> aligned((bytes.size() + 3) / 4);
    std::copy(bytes.begin(), bytes.end(), reinterpret_cast<uint8_t*>(aligned.data()));
    return aligned;
}

}  // namespace

// The full message has 16 + 12 + 8 + 12 = 48 bytes. With one address attribute it has 36, and
// cutting 12 makes the header claim 24, below the 28 that header and ndmsg need, so on_neighbour
// returns early. Given 20 bytes of the full message, NLMSG_OK refuses it and the walk ends at
// once. Both cases still return 0, with no entry.
TEST(NetAdapters, NeighbourParserTakesIPv4EntriesWithinTheirLengths) {
    const std::vector<uint8_t> dst{10, 1, 2, 3}, mac{2, 0, 0, 0, 0, 9};
    struct Case {
        const char* what;
        std::vector<uint32_t> message;
        size_t len;  // 0: the whole message
        int entries;
    };
    auto whole = neighbourMessage(AF_INET, {{NDA_DST, dst}, {NDA_LLADDR, mac}});
    const Case cases[] = {
        {"address and link-layer address", whole, 0, 1},
        {"IPv6 entry", neighbourMessage(AF_INET6, {{NDA_DST, std::vector<uint8_t>(16)}}), 0, 0},
        {"short destination", neighbourMessage(AF_INET, {{NDA_DST, {10, 1, 2}}}), 0, 0},
        {"no destination", neighbourMessage(AF_INET, {{NDA_LLADDR, mac}}), 0, 0},
        {"header claims less than the ndmsg", neighbourMessage(AF_INET, {{NDA_DST, dst}}, 12), 0, 0},
        {"buffer cut inside the message", whole, 20, 0},
    };
    for (const Case& c : cases) {
        netadapter_neighbour_s out[2];
        int count = 0;
        const size_t len = c.len ? c.len : c.message.size() * 4;
        EXPECT_EQ(netadapters_parse_neighbours(c.message.data(), len, out, 2, &count), 0) << c.what;
        ASSERT_EQ(count, c.entries) << c.what;
        if (count == 1) {
            EXPECT_EQ(out[0].addr, ip("10.1.2.3"));
            EXPECT_EQ(out[0].index, 7);
            EXPECT_EQ(out[0].state, NUD_STALE);
            EXPECT_EQ(out[0].has_lladdr, 1);
        }
    }
    // A full table takes no more entries.
    netadapter_neighbour_s one[1];
    // Starts at the table's size: the parser appends at count, so it finds no room and leaves both
    // count and table as they are.
    int count = 1;
    EXPECT_EQ(netadapters_parse_neighbours(whole.data(), whole.size() * 4, one, 1, &count), 0);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(netadapters_parse_neighbours(nullptr, 0, one, 1, &count), -1);
}
