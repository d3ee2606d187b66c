// The two transports of the search library against a fake device in the
// fixture's peer namespace: UDP broadcast and raw Ethernet, the adapter
// tables, the iface rule, the length and destination checks, and the table
// locks against traffic.
#include <arpa/inet.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>

#include "fake_sadp_device.h"
#include "mirv_broadcast.h"
#include "mirv_sadp_context.h"
#include "mirv_sniffer.h"
#include "support/sadp_test_support.h"
#include "utl_log.h"

namespace {

using fake_drevik::FakeSadpDevice;
using fake_drevik::SadpReceived;
using fake_drevik::SadpTransport;
using sadp_test::Collector;
using sadp_test::Delivered;
using sadp_test::LogCapture;

const uint8_t kBroadcastMac[6] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff};

Collector& delivered() {
    // Never destroyed: the library's receive threads may deliver until exit.
    static Collector* c = new Collector;
    return *c;
}

void collect(const drevik_sadp_peer_s* peer, uint8_t* msg, uint32_t len) {
    Delivered d;
    d.peer = *peer;
    d.data.assign(msg, msg + len);
    // Both transports promise a zero byte behind the message.
    EXPECT_EQ(msg[len], 0) << "no terminator behind a message of " << len;
    delivered().add(std::move(d));
}

// Every child sets the layer up the way drevik_sadp_init would.
void setUpLayer() {
    static bool done = false;
    if (done) return;
    done = true;
    mirv_sadp_set_nic_info_func(sadp_test::nicInfoFromSystem);
    mirv_sadp_set_recv_func(collect);
    utl_log_set_callback(LogCapture::sink);
}

std::vector<uint8_t> message(uint32_t command, size_t payloadLen, uint8_t fill = 0x5a) {
    fake_drevik::SadpHeader h;
    h.command = command;
    h.stamp = 0x1122334455667788ULL;
    return fake_drevik::buildMessage(h, std::vector<uint8_t>(payloadLen, fill));
}

drevik_sadp_peer_s udpPeer(const char* iface, uint16_t portHost) {
    drevik_sadp_peer_s p{};
    std::snprintf(p.iface, sizeof p.iface, "%s", iface);
    p.sadp_type = DREVIK_SADP_TYPE_UDP;
    p.addr = htonl(INADDR_BROADCAST);
    p.port = htons(portHost);
    return p;
}

drevik_sadp_peer_s rawPeer(const char* iface, const uint8_t* mac) {
    drevik_sadp_peer_s p{};
    std::snprintf(p.iface, sizeof p.iface, "%s", iface);
    p.sadp_type = DREVIK_SADP_TYPE_RAW;
    std::memcpy(&p.addr, mac, 4);
    std::memcpy(&p.port, mac + 4, 2);
    return p;
}

// A fake device on IFNAME-p in the peer namespace.
std::unique_ptr<FakeSadpDevice> peerDevice(const std::string& iface, bool udp, bool raw) {
    fake_drevik::SadpDeviceOptions options;
    options.iface = iface + "-p";
    options.udp = udp;
    options.raw = raw;
    auto device = std::make_unique<FakeSadpDevice>(options);
    device->setSearchAnswer(false, "");
    device->setAnswerRequests(false);
    std::string error;
    bool started = false;
    sadp_test::peerNamespace()->run([&] { started = device->start(&error); });
    EXPECT_TRUE(started) << error;
    return started ? std::move(device) : nullptr;
}

bool fromDevice(const Delivered& d, const FakeSadpDevice& dev, uint32_t command) {
    return d.data.size() >= 64 && fake_drevik::readU32(d.data.data() + 16) == command &&
           d.peer.sadp_type == DREVIK_SADP_TYPE_RAW && std::memcmp(&d.peer.addr, dev.mac(), 4) == 0 &&
           std::memcmp(&d.peer.port, dev.mac() + 4, 2) == 0;
}

// Leaves the effective CAP_NET_RAW of the calling thread only.
bool dropNetRawOnThisThread() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (syscall(SYS_capget, &header, data) != 0) return false;
    data[CAP_NET_RAW / 32].effective &= ~(1u << (CAP_NET_RAW % 32));
    return syscall(SYS_capset, &header, data) == 0;
}

const auto* const g_network = ::testing::AddGlobalTestEnvironment(new sadp_test::NetworkEnvironment);

// ---- UDP broadcast ----

TEST(SadpUdpTransport, StartSendReceiveStop) {
    SADP_NEED_NETWORK();
    setUpLayer();
    auto dev0 = peerDevice("sadp0", true, false);
    auto dev1 = peerDevice("sadp1", true, false);
    ASSERT_TRUE(dev0 && dev1);

    ASSERT_EQ(mirv_broadcast_start("sadp0"), 100);
    EXPECT_EQ(mirv_broadcast_start("sadp0"), 104);
    EXPECT_TRUE(LogCapture::instance().has("service on sadp0 is running"));
    ASSERT_EQ(mirv_broadcast_start("sadp1"), 100);

    // To 255.255.255.255 and the search port, from the adapter's address.
    std::vector<uint8_t> msg = message(0x10000000, 0);
    drevik_sadp_peer_s every = udpPeer("", 39102);
    ASSERT_EQ(mirv_broadcast_send_data(&every, msg.data(), static_cast<uint32_t>(msg.size())), 100);
    SadpReceived got0, got1;
    ASSERT_TRUE(dev0->waitFor([](const SadpReceived&) { return true; }, 3000, &got0));
    ASSERT_TRUE(dev1->waitFor([](const SadpReceived&) { return true; }, 3000, &got1));
    EXPECT_EQ(got0.bytes, msg);
    EXPECT_EQ(got0.dstAddr, htonl(INADDR_BROADCAST));
    EXPECT_EQ(got0.srcAddr, inet_addr("10.77.0.1"));
    EXPECT_EQ(got1.srcAddr, inet_addr("10.77.1.1"));
    const uint16_t libraryPort0 = got0.srcPort;

    // The iface rule: a named adapter sends there only; an unknown name
    // sends nowhere.
    dev0->clearReceived();
    dev1->clearReceived();
    drevik_sadp_peer_s only1 = udpPeer("sadp1", 39102);
    ASSERT_EQ(mirv_broadcast_send_data(&only1, msg.data(), static_cast<uint32_t>(msg.size())), 100);
    EXPECT_TRUE(dev1->waitFor([](const SadpReceived&) { return true; }, 3000));
    // A message for every adapter goes behind it on each adapter's path:
    // once the first device has it, a stray copy would be in.
    const std::vector<uint8_t> marker = message(0x10000001, 0);
    ASSERT_EQ(mirv_broadcast_send_data(&every, marker.data(), static_cast<uint32_t>(marker.size())), 100);
    auto isMarker = [&](const SadpReceived& r) { return r.bytes == marker; };
    ASSERT_TRUE(dev0->waitFor(isMarker, 3000));
    ASSERT_TRUE(dev1->waitFor(isMarker, 3000));
    EXPECT_EQ(dev0->received().size(), 1u) << "only the message for every adapter";
    EXPECT_EQ(dev1->received().size(), 2u);
    drevik_sadp_peer_s unknown = udpPeer("sadp7", 39102);
    EXPECT_EQ(mirv_broadcast_send_data(&unknown, msg.data(), static_cast<uint32_t>(msg.size())), 103);
    drevik_sadp_peer_s noPort = udpPeer("", 0);
    EXPECT_EQ(mirv_broadcast_send_data(&noPort, msg.data(), static_cast<uint32_t>(msg.size())), 111);
    EXPECT_TRUE(LogCapture::instance().has("invalid dest port 0"));

    // Datagrams from the device: 64 and 1344 bytes are handed on with the
    // sender's address; 63 and 1345 are refused with the receive line.
    struct Row {
        size_t payload;
        bool handed;
    };
    const Row rows[] = {{0, true}, {1280, true}};
    for (const Row& row : rows) {
        delivered().clear();
        std::vector<uint8_t> answer = message(0x10011000, row.payload, static_cast<uint8_t>(row.payload));
        ASSERT_TRUE(dev0->sendUdp(answer, libraryPort0));
        Delivered d;
        ASSERT_TRUE(delivered().waitFor([&](const Delivered& x) { return x.data.size() == answer.size(); }, 3000, &d))
            << row.payload;
        EXPECT_EQ(d.data, answer);
        EXPECT_STREQ(d.peer.iface, "sadp0");
        EXPECT_EQ(d.peer.sadp_type, 1u);
        EXPECT_EQ(d.peer.addr, inet_addr("10.77.0.2"));
        EXPECT_EQ(d.peer.port, htons(39102));
    }
    for (size_t size : {size_t{63}, size_t{1345}}) {
        delivered().clear();
        LogCapture::instance().clear();
        std::vector<uint8_t> bad(size, 0x11);
        ASSERT_TRUE(dev0->sendUdp(bad, libraryPort0));
        EXPECT_TRUE(LogCapture::instance().waitFor("recv failed with " + std::to_string(size), 3000)) << size;
        EXPECT_TRUE(delivered().staysAway([](const Delivered&) { return true; }, 200)) << size;
    }

    // Stop by name, then everything.
    EXPECT_EQ(mirv_broadcast_stop("sadp1"), 100);
    EXPECT_TRUE(LogCapture::instance().has("service on sadp1 stopped"));
    EXPECT_EQ(mirv_broadcast_stop("sadp1"), 103);
    EXPECT_EQ(mirv_broadcast_send_data(&only1, msg.data(), static_cast<uint32_t>(msg.size())), 103);
    EXPECT_EQ(mirv_broadcast_stop(nullptr), 100);
    EXPECT_EQ(mirv_broadcast_stop(nullptr), 103);
    EXPECT_EQ(mirv_broadcast_send_data(&every, msg.data(), static_cast<uint32_t>(msg.size())), 103);
}

int noAddress(const char*, mirv_nic_info_s* out) {
    std::memset(out->mac, 1, 6);  // a MAC but no IPv4 address
    return 100;
}

int noInfo(const char*, mirv_nic_info_s*) { return 1; }

TEST(SadpUdpTransport, AdapterInformationIsRequired) {
    SADP_NEED_NETWORK();
    setUpLayer();
    struct Row {
        MIRV_GET_NIC_INFO_FUNC func;
        int udp;
        int raw;
    };
    const Row rows[] = {{noAddress, 252, 100}, {noInfo, 252, 122}};
    for (const Row& row : rows) {
        mirv_sadp_set_nic_info_func(row.func);
        LogCapture::instance().clear();
        EXPECT_EQ(mirv_broadcast_start("sadp0"), row.udp);
        EXPECT_TRUE(LogCapture::instance().has("get_nic_info failed"));
        EXPECT_EQ(mirv_sniffer_start("sadp0"), row.raw);
        mirv_sniffer_stop(nullptr);
    }
    mirv_sadp_set_nic_info_func(sadp_test::nicInfoFromSystem);
    // An adapter that does not exist cannot be tied to.
    EXPECT_EQ(mirv_broadcast_start("nosuch0"), 252);
}

TEST(SadpUdpTransport, SendDuringStopIsBusy) {
    SADP_NEED_NETWORK();
    setUpLayer();
    ASSERT_EQ(mirv_broadcast_start("sadp0"), 100);
    std::atomic<bool> seen{false};
    std::thread churn([&] {
        for (int i = 0; i < 20000 && !seen; ++i) {
            mirv_broadcast_start("sadp1");
            mirv_broadcast_stop("sadp1");
        }
    });
    std::vector<uint8_t> msg = message(0x10000000, 0);
    drevik_sadp_peer_s peer = udpPeer("sadp0", 39102);
    int results[2] = {0, 0};
    for (int i = 0; i < 200000 && !seen; ++i) {
        int rc = mirv_broadcast_send_data(&peer, msg.data(), static_cast<uint32_t>(msg.size()));
        if (rc == 136) seen = true;
        else if (rc == 100) ++results[0];
        else ++results[1];
    }
    seen = true;
    churn.join();
    EXPECT_TRUE(LogCapture::instance().has("service is busy"));
    EXPECT_EQ(results[1], 0) << "sends failed other than busy";
    mirv_broadcast_stop(nullptr);
}

// ---- raw Ethernet ----

TEST(SadpRawTransport, StartSendReceiveStop) {
    SADP_NEED_NETWORK();
    setUpLayer();
    auto dev0 = peerDevice("sadp0", false, true);
    auto dev1 = peerDevice("sadp1", false, true);
    ASSERT_TRUE(dev0 && dev1);
    const std::vector<uint8_t> mac0 = sadp_test::macOf("sadp0");

    ASSERT_EQ(mirv_sniffer_start("sadp0"), 100);
    EXPECT_EQ(mirv_sniffer_start("sadp0"), 104);
    EXPECT_TRUE(LogCapture::instance().has("sniffer on sadp0 is running"));
    ASSERT_EQ(mirv_sniffer_start("sadp1"), 100);

    // A broadcast frame from the adapter's MAC, EtherType 0x9101.
    std::vector<uint8_t> msg = message(0x10000000, 0);
    drevik_sadp_peer_s every = rawPeer("", kBroadcastMac);
    ASSERT_EQ(mirv_sniffer_send_data(&every, msg.data(), static_cast<uint32_t>(msg.size())), 100);
    SadpReceived got;
    ASSERT_TRUE(dev0->waitFor([](const SadpReceived&) { return true; }, 3000, &got));
    EXPECT_TRUE(dev1->waitFor([](const SadpReceived&) { return true; }, 3000));
    EXPECT_EQ(got.bytes, msg);
    EXPECT_EQ(std::vector<uint8_t>(got.dstMac, got.dstMac + 6), std::vector<uint8_t>(kBroadcastMac, kBroadcastMac + 6));
    EXPECT_EQ(std::vector<uint8_t>(got.srcMac, got.srcMac + 6), mac0);
    EXPECT_EQ(got.etherType, 0x9101);

    // A unicast frame to the device on the named adapter only.
    dev0->clearReceived();
    dev1->clearReceived();
    drevik_sadp_peer_s to0 = rawPeer("sadp0", dev0->mac());
    ASSERT_EQ(mirv_sniffer_send_data(&to0, msg.data(), static_cast<uint32_t>(msg.size())), 100);
    ASSERT_TRUE(dev0->waitFor([](const SadpReceived&) { return true; }, 3000, &got));
    EXPECT_EQ(0, std::memcmp(got.dstMac, dev0->mac(), 6));
    // A broadcast frame goes behind it on each adapter's path: once the
    // second device has it, a stray copy would be in.
    const std::vector<uint8_t> marker = message(0x10000001, 0);
    ASSERT_EQ(mirv_sniffer_send_data(&every, marker.data(), static_cast<uint32_t>(marker.size())), 100);
    ASSERT_TRUE(dev1->waitFor([&](const SadpReceived& r) { return r.bytes == marker; }, 3000));
    EXPECT_EQ(dev1->received().size(), 1u) << "only the broadcast frame";
    drevik_sadp_peer_s unknown = rawPeer("sadp7", dev0->mac());
    EXPECT_EQ(mirv_sniffer_send_data(&unknown, msg.data(), static_cast<uint32_t>(msg.size())), 103);

    // Frames from the device: length and destination decide.
    const std::vector<uint8_t> otherMac = {0x02, 0x00, 0x00, 0x00, 0x00, 0x99};
    struct Row {
        const char* what;
        size_t messageLen;  // the frame is 14 bytes longer
        const uint8_t* dst;
        bool handed;
        const char* line;
    };
    const Row rows[] = {
        {"bare header to the adapter", 64, mac0.data(), true, nullptr},
        {"bare header to broadcast", 64, kBroadcastMac, true, nullptr},
        {"largest frame", 1499, mac0.data(), true, nullptr},
        {"another unicast MAC", 64, otherMac.data(), false, nullptr},
        {"77-byte frame", 63, mac0.data(), false, "invalid packet len 77"},
        {"1514-byte frame", 1500, mac0.data(), false, "invalid packet len 1514"},
    };
    uint32_t command = 0x10011000;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        delivered().clear();
        LogCapture::instance().clear();
        ++command;  // tells this row's frame from the others
        std::vector<uint8_t> m = message(command, row.messageLen >= 64 ? row.messageLen - 64 : 0);
        m.resize(row.messageLen);
        ASSERT_TRUE(dev0->sendFrame(row.dst, m));
        auto match = [&](const Delivered& d) { return fromDevice(d, *dev0, command); };
        if (row.handed) {
            Delivered d;
            ASSERT_TRUE(delivered().waitFor(match, 3000, &d));
            EXPECT_EQ(d.data, m);
            EXPECT_STREQ(d.peer.iface, "sadp0");
        } else {
            EXPECT_TRUE(delivered().staysAway(match, 300));
            if (row.line) {
                EXPECT_TRUE(LogCapture::instance().waitFor(row.line, 2000));
            }
        }
    }

    // Stopping a name never started changes nothing.
    LogCapture::instance().clear();
    EXPECT_EQ(mirv_sniffer_stop("sadp7"), 103);
    EXPECT_TRUE(LogCapture::instance().has("found no sniffer on sadp7"));
    EXPECT_EQ(mirv_sniffer_send_data(&to0, msg.data(), static_cast<uint32_t>(msg.size())), 100);
    EXPECT_EQ(mirv_sniffer_stop("sadp0"), 100);
    EXPECT_TRUE(LogCapture::instance().has("on sadp0 stopped"));
    EXPECT_EQ(mirv_sniffer_send_data(&to0, msg.data(), static_cast<uint32_t>(msg.size())), 103);
    EXPECT_EQ(mirv_sniffer_stop(nullptr), 100);
    EXPECT_EQ(mirv_sniffer_send_data(&every, msg.data(), static_cast<uint32_t>(msg.size())), 103);
}

TEST(SadpRawTransport, WithoutRawCapabilityStartFails) {
    SADP_NEED_NETWORK();
    setUpLayer();
    int rc = 0;
    bool dropped = false;
    std::thread t([&] {
        dropped = dropNetRawOnThisThread();
        if (dropped) rc = mirv_sniffer_start("sadp0");
    });
    t.join();
    ASSERT_TRUE(dropped);
    EXPECT_EQ(rc, 122);
    // The slot stayed free: a start with the capability works.
    EXPECT_EQ(mirv_sniffer_start("sadp0"), 100);
    EXPECT_EQ(mirv_sniffer_stop(nullptr), 100);
}

TEST(SadpRawTransport, SendDuringStopIsBusy) {
    SADP_NEED_NETWORK();
    setUpLayer();
    ASSERT_EQ(mirv_sniffer_start("sadp0"), 100);
    std::atomic<bool> seen{false};
    std::thread churn([&] {
        for (int i = 0; i < 2000 && !seen; ++i) {
            mirv_sniffer_start("sadp1");
            mirv_sniffer_stop("sadp1");
        }
    });
    std::vector<uint8_t> msg = message(0x10000000, 0);
    drevik_sadp_peer_s peer = rawPeer("sadp0", kBroadcastMac);
    int failures = 0;
    for (int i = 0; i < 200000 && !seen; ++i) {
        int rc = mirv_sniffer_send_data(&peer, msg.data(), static_cast<uint32_t>(msg.size()));
        if (rc == 136) seen = true;
        else if (rc != 100) ++failures;
    }
    EXPECT_TRUE(seen.load());
    seen = true;
    churn.join();
    EXPECT_TRUE(LogCapture::instance().has("sniffer is busy"));
    EXPECT_EQ(failures, 0);
    mirv_sniffer_stop(nullptr);
}

// ---- ten adapters per transport ----

TEST(SadpAdapterSlots, TenAdaptersPerTransport) {
    SADP_NEED_NETWORK();
    setUpLayer();
    for (int i = 0; i < 10; ++i) {
        std::string name = "sadp" + std::to_string(i);
        ASSERT_EQ(mirv_broadcast_start(name.c_str()), 100) << name;
        ASSERT_EQ(mirv_sniffer_start(name.c_str()), 100) << name;
    }
    EXPECT_EQ(mirv_broadcast_start("sadp10"), 121);
    EXPECT_TRUE(LogCapture::instance().has("no service available"));
    EXPECT_EQ(mirv_sniffer_start("sadp10"), 121);
    EXPECT_TRUE(LogCapture::instance().has("no sniffer available"));
    // A freed slot is taken again.
    EXPECT_EQ(mirv_broadcast_stop("sadp3"), 100);
    EXPECT_EQ(mirv_sniffer_stop("sadp3"), 100);
    EXPECT_EQ(mirv_broadcast_start("sadp10"), 100);
    EXPECT_EQ(mirv_sniffer_start("sadp10"), 100);
    EXPECT_EQ(mirv_broadcast_stop(nullptr), 100);
    EXPECT_EQ(mirv_sniffer_stop(nullptr), 100);
}

}  // namespace
