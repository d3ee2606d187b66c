// LAN search and settings inside network namespaces: the test process and a
// peer namespace with the fake camera's LAN side, joined by veth pairs.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "fake_tolvan_camera.h"
#include "fake_tolvan_lan.h"
#include "support/lan_fixture.h"
#include "support/tolvan_test_support.h"
#include "testnet.h"
#include "tolvan_sdk.h"

using fake_tolvan::FakeTolvanLan;
using tolvan_test::LogCapture;
using tolvan_test::lanAnswerOf;
using tolvan_test::lanAnswers;
using tolvan_test::recordLanAnswer;
using tolvan_test::waitUntil;

namespace {

const bool g_env = (tolvan_test::useOwnNetworkNamespace(), true);

using Lan = tolvan_test::LanTest;

// A raw answer carries its frame's source MAC as the peer's address and port.
bool fromMac(const tolvan_test::LanAnswer& a, const uint8_t* mac) {
    return std::memcmp(a.peer.addr, mac, 4) == 0 && std::memcmp(a.peer.port, mac + 4, 2) == 0;
}

bool rawAnswerFrom(const uint8_t* mac) {
    for (const auto& a : lanAnswers())
        if (a.kind == TOLV_LAN_SRV_RAW && fromMac(a, mac)) return true;
    return false;
}

}  // namespace

TEST_F(Lan, SearchOnEveryTransportAndAnswers) {
    FakeTolvanLan* fake = link("tla0", "tpa0", "10.41.0");
    ASSERT_NE(fake, nullptr);
    ASSERT_EQ(TOLVAN_StartLanService(7, recordLanAnswer), 100);
    ASSERT_TRUE(searchUntil(3));
    fake->clear();
    ASSERT_EQ(TOLVAN_LanSearchOnce(), 100);
    ASSERT_TRUE(waitUntil([&] { return fake->packets().size() >= 3; }, 2000));
    // Nothing more may follow: a second copy on any transport gets its chance.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    int bc = 0, mc = 0, raw = 0;
    for (auto& p : fake->packets()) {
        if (p.transport == 1) {
            ++bc;
            EXPECT_EQ(p.bytes.size(), 40u);
            EXPECT_EQ(p.dst_addr, inet_addr("255.255.255.255"));
            EXPECT_EQ(p.bytes[17], 32);
        } else if (p.transport == 2) {
            ++mc;
            EXPECT_EQ(p.bytes.size(), 40u);
            EXPECT_EQ(p.dst_addr, inet_addr("239.255.255.250"));
        } else {
            ++raw;
            ASSERT_EQ(p.bytes.size(), 60u);
            for (int i = 0; i < 6; ++i) EXPECT_EQ(p.bytes[i], 0xff);
            EXPECT_EQ(p.bytes[12], 0x80);
            EXPECT_EQ(p.bytes[13], 0x30);
            uint32_t len;
            std::memcpy(&len, &p.bytes[14 + 36], 4);
            EXPECT_EQ(len, 6u);  // padded to 46 with the length raised
        }
    }
    EXPECT_EQ(bc, 1);
    EXPECT_EQ(mc, 1);
    EXPECT_EQ(raw, 1);

    auto all = lanAnswers();
    for (int kind : {1, 2, 4}) {
        const tolvan_test::LanAnswer* a = lanAnswerOf(all, kind);
        ASSERT_NE(a, nullptr) << kind;
        EXPECT_EQ(a->body, "{\"sn\":\"tpa0\"}");
        EXPECT_EQ(a->peer.kind, static_cast<uint32_t>(kind));
        EXPECT_NE(a->peer.channel, 0u);
    }
    const tolvan_test::LanAnswer* u = lanAnswerOf(all, 1);
    uint32_t from;
    std::memcpy(&from, u->peer.addr, 4);
    EXPECT_EQ(from, inet_addr("10.41.0.2"));
    EXPECT_EQ(u->peer.port[0] << 8 | u->peer.port[1], 38600);
    const tolvan_test::LanAnswer* r = lanAnswerOf(all, 4);
    EXPECT_EQ(std::memcmp(r->peer.addr, fake->mac(), 4), 0);
    EXPECT_EQ(std::memcmp(r->peer.port, fake->mac() + 4, 2), 0);
}

TEST_F(Lan, SettingsRequests) {
    FakeTolvanLan* fake = link("tlb0", "tpb0", "10.42.0");
    ASSERT_NE(fake, nullptr);
    ASSERT_EQ(TOLVAN_StartLanService(7, recordLanAnswer), 100);
    ASSERT_TRUE(searchUntil(3));
    auto all = lanAnswers();
    for (int kind : {1, 4}) {
        tolv_lan_peer_s peer = lanAnswerOf(all, kind)->peer;
        EXPECT_EQ(TOLVAN_LanSetNet("{\"ip\":1}", 8, &peer), 100) << kind;
        fake->setReply(34, 0, true, 105);
        EXPECT_EQ(TOLVAN_LanSetNet("{\"ip\":1}", 8, &peer), 105) << kind;
        fake->setReply(34, 0, true, 100);
        EXPECT_EQ(TOLVAN_LanSetFactoryTestMode(3, &peer), 100);
        EXPECT_EQ(TOLVAN_LanSetVideoOSD("{}", 2, &peer), 100);
        EXPECT_EQ(TOLVAN_LanSetSystem("{}", 2, &peer), 100);
    }
    tolv_lan_peer_s peer = lanAnswerOf(all, 1)->peer;
    fake->clear();
    std::string big(1361, 'x');
    EXPECT_EQ(TOLVAN_LanSetNet(big.c_str(), static_cast<int>(big.size()), &peer), 103);
    EXPECT_EQ(TOLVAN_LanSetNet(nullptr, 3, &peer), 103);
    EXPECT_EQ(TOLVAN_LanSetNet("x", 1, nullptr), 103);
    // A request that goes, to the same peer on the same path: the refused
    // ones would have come before it.
    EXPECT_EQ(TOLVAN_LanSetSystem("{}", 2, &peer), 100);
    EXPECT_EQ(fake->packets().size(), 1u) << "only the request that went";
    fake->clear();
    fake->setReply(34, 0, false, 0);
    auto t0 = std::chrono::steady_clock::now();
    LogCapture log;
    EXPECT_EQ(TOLVAN_LanSetNet("{}", 2, &peer), 108);
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(4500));
    EXPECT_TRUE(log.contains("msg 2200 recv no response"));
    // A raw message above 1280 bytes is refused with 0.
    std::vector<char> msg(1281, 0);
    tolv_msg_head_s h {};
    h.flag = TOLV_MSG_FLAG;
    h.length = 1281 - 40;
    std::memcpy(msg.data(), &h, 40);
    tolv_lan_peer_s rawPeer = lanAnswerOf(all, 4)->peer;
    fake->clear();
    EXPECT_EQ(TOLVAN_SendLanMsg(&rawPeer, msg.data(), 1281), 0);
    // A message that goes, on the same raw path: the refused one would have
    // come before it.
    std::vector<char> small(40, 0);
    h.length = 0;
    std::memcpy(small.data(), &h, 40);
    EXPECT_EQ(TOLVAN_SendLanMsg(&rawPeer, small.data(), 40), 100);
    ASSERT_TRUE(waitUntil([&] { return !fake->packets().empty(); }, 5000));
    ASSERT_EQ(fake->packets().size(), 1u);
    EXPECT_EQ(fake->packets()[0].bytes.size(), 60u) << "only the message that went";
    tolv_lan_peer_s bad = peer;
    bad.kind = 3;
    EXPECT_EQ(TOLVAN_SendLanMsg(&bad, msg.data(), 40), 103);
}

TEST_F(Lan, BadInputIsDropped) {
    FakeTolvanLan* fake = link("tlc0", "tpc0", "10.43.0");
    ASSERT_NE(fake, nullptr);
    ASSERT_EQ(TOLVAN_StartLanService(7, recordLanAnswer), 100);
    ASSERT_TRUE(searchUntil(3));
    // The library's broadcast socket port, from what the fake saw.
    uint16_t port = 0;
    for (auto& p : fake->packets())
        if (p.transport == 1) port = p.src_port;
    ASSERT_NE(port, 0);
    tolvan_test::clearLanAnswers();
    LogCapture log;
    std::vector<uint8_t> answer(fake_tolvan::FakeTolvanCamera::messageFrame(33, 0, 0, 0, {'{', '}'}));
    answer.erase(answer.begin(), answer.begin() + 16);
    std::vector<uint8_t> short39(answer.begin(), answer.begin() + 39);
    peer_->run([&] { fake->sendUdp(inet_addr("10.43.0.1"), port, short39); });
    ASSERT_TRUE(log.waitFor("recv failed with 39", 2000));
    std::vector<uint8_t> huge(1320, 0);
    peer_->run([&] { fake->sendUdp(inet_addr("10.43.0.1"), port, huge); });
    ASSERT_TRUE(log.waitFor("datagram of 1320 bytes does not fit", 2000));
    // A raw frame that carries the library's own source MAC is never dispatched.
    std::vector<uint8_t> own = tolvan_test::macOf("tlc0");
    std::vector<uint8_t> padded = answer;
    padded.resize(46, 0);
    uint32_t bodyLen = 6;
    std::memcpy(&padded[36], &bodyLen, 4);
    const uint8_t bcast[6] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
    peer_->run([&] { fake->sendRaw(bcast, own.data(), padded); });
    // The same frame from the camera's own MAC arrives. It goes behind the
    // first on the same link: once it is in, the first had its turn.
    peer_->run([&] { fake->sendRaw(bcast, fake->mac(), padded); });
    ASSERT_TRUE(waitUntil([&] { return rawAnswerFrom(fake->mac()); }, 5000));
    for (const auto& got : lanAnswers())
        EXPECT_FALSE(fromMac(got, own.data())) << "the library's own frame was dispatched";
    EXPECT_EQ(lanAnswers()[0].kind, 4);
}

TEST_F(Lan, TwoAdaptersSearchOnEachAndReplyOnOne) {
    FakeTolvanLan* a = link("tld0", "tpd0", "10.44.0");
    ASSERT_NE(a, nullptr);
    testnet::Peer other;
    ASSERT_TRUE(other.ok());
    ASSERT_TRUE(testnet::vethPair("tld1", "tpd1", other, "10.45.0.1/24", "10.45.0.2/24"));
    links_.push_back("tld1");
    std::unique_ptr<FakeTolvanLan> b;
    other.run([&] {
        b = std::make_unique<FakeTolvanLan>(FakeTolvanLan::Config{"tpd1", "{\"sn\":\"tpd1\"}"});
        b->start();
    });
    ASSERT_EQ(TOLVAN_StartLanService(7, recordLanAnswer), 100);
    ASSERT_TRUE(searchUntil(3, 5000, "tpd0"));
    ASSERT_TRUE(searchUntil(3, 5000, "tpd1"));

    // One search: each adapter sends it once on every transport.
    for (FakeTolvanLan* fake : {a, b.get()}) fake->clear();
    ASSERT_EQ(TOLVAN_LanSearchOnce(), 100);
    EXPECT_TRUE(waitUntil([&] {
        return tolvan_test::transportsOf(a->packets()) == tolvan_test::kEveryTransport &&
               tolvan_test::transportsOf(b->packets()) == tolvan_test::kEveryTransport;
    }));
    // Nothing more may follow: a second copy on any transport gets its chance.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    for (FakeTolvanLan* fake : {a, b.get()}) {
        int seen[5] = {};
        for (auto& p : fake->packets()) {
            ++seen[p.transport];
            EXPECT_EQ(p.bytes.size(), p.transport == 4 ? 60u : 40u);
        }
        EXPECT_EQ(seen[1], 1);
        EXPECT_EQ(seen[2], 1);
        EXPECT_EQ(seen[4], 1);
    }

    // A request to a peer found on one adapter leaves on that adapter only.
    auto all = lanAnswers();
    for (int kind : {1, 2, 4}) {
        const tolvan_test::LanAnswer* found = lanAnswerOf(all, kind, "tpd0");
        ASSERT_NE(found, nullptr) << kind;
        tolv_lan_peer_s peer = found->peer;
        a->clear();
        b->clear();
        EXPECT_EQ(TOLVAN_LanSetSystem("{}", 2, &peer), 100) << kind;
        // Nothing more may follow: the other adapter's chance to carry a copy.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_EQ(a->packets().size(), 1u) << kind;
        EXPECT_TRUE(b->packets().empty()) << kind;
    }

    // A frame with the source MAC of one adapter, arriving on the other, is
    // one of the library's own and never dispatched.
    std::vector<uint8_t> answer(fake_tolvan::FakeTolvanCamera::messageFrame(33, 0, 0, 0, {'{', '}'}));
    answer.erase(answer.begin(), answer.begin() + 16);
    answer.resize(46, 0);
    uint32_t bodyLen = 6;
    std::memcpy(&answer[36], &bodyLen, 4);
    const uint8_t bcast[6] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
    std::vector<uint8_t> firstMac = tolvan_test::macOf("tld0");
    tolvan_test::clearLanAnswers();
    other.run([&] { b->sendRaw(bcast, firstMac.data(), answer); });
    // The camera's own frame goes behind it on the same link.
    other.run([&] { b->sendRaw(bcast, b->mac(), answer); });
    EXPECT_TRUE(waitUntil([&] { return rawAnswerFrom(b->mac()); }, 5000));
    for (const auto& got : lanAnswers())
        EXPECT_FALSE(fromMac(got, firstMac.data())) << "the library's own frame was dispatched";

    TOLVAN_StopLanService();
    other.run([&] { b.reset(); });
}

// The ports and the group come from the settings, read when the service and
// the fake start; a value that is no port or group is named in one line and
// its default is used.
TEST_F(Lan, PortsAndGroupFromTheSettings) {
    struct Case {
        const char* lines;
        uint16_t bcPort;  // the fake answers from it
        const char* group;
        const char* badKey;  // named in the library's log, or null
    };
    const Case cases[] = {
        {"tolvan_lan_broadcast_port = 39700\ntolvan_lan_multicast_port = 39701\n"
         "tolvan_lan_multicast_group = 239.1.2.3\n",
         39700, "239.1.2.3", nullptr},
        {"tolvan_lan_broadcast_port = 70000\n", 38600, "239.255.255.250", "tolvan_lan_broadcast_port"},
        {"tolvan_lan_multicast_port = 0\n", 38600, "239.255.255.250", "tolvan_lan_multicast_port"},
        {"tolvan_lan_multicast_group = 10.1.2.3\n", 38600, "239.255.255.250", "tolvan_lan_multicast_group"},
    };
    // Every later case of the program gets the defaults back.
    struct Restore {
        ~Restore() { tolvan_test::installRandomSettings(); }
    } restore;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        tolvan_test::installRandomSettings(c.lines);
        const std::string here = "tls" + std::to_string(n), there = "tps" + std::to_string(n);
        FakeTolvanLan* fake = link(here, there, "10.46." + std::to_string(n));
        ++n;
        ASSERT_NE(fake, nullptr);
        LogCapture log;
        ASSERT_EQ(TOLVAN_StartLanService(3, recordLanAnswer), 100);
        // Answers on both UDP transports: the fake listens on the ports of the
        // settings only, so the searches went to them.
        ASSERT_TRUE(searchUntil(2, 4000, there));
        if (c.badKey) {
            EXPECT_EQ(log.count(c.badKey), 1);
        }
        std::vector<fake_tolvan::LanPacket> seen;
        ASSERT_TRUE(waitUntil([&] {
            seen = searchSeenBy(fake, TOLV_LAN_SRV_BROADCAST | TOLV_LAN_SRV_MULTICAST);
            return seen.size() >= 2;
        }, 4000));
        bool multicast = false;
        for (auto& p : seen)
            if (p.transport == 2) {
                multicast = true;
                EXPECT_EQ(p.dst_addr, inet_addr(c.group));
            }
        EXPECT_TRUE(multicast);
        // A request to the answer's peer goes back on the configured port.
        const std::vector<tolvan_test::LanAnswer> all = lanAnswers();
        const tolvan_test::LanAnswer* found = lanAnswerOf(all, 1, there);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->peer.port[0] << 8 | found->peer.port[1], c.bcPort);
        tolv_lan_peer_s peer = found->peer;
        EXPECT_EQ(TOLVAN_LanSetSystem("{}", 2, &peer), 100);
        TOLVAN_StopLanService();
        tolvan_test::clearLanAnswers();
        peer_->run([&] { fakes_.clear(); });
    }
}
