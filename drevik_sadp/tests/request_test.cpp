// Configuration requests, activation and the activator against the fake
// device: what each request carries, the device's result, the stamp and
// token rules, the iface rule, encryption, and probe answers.
#include <arpa/inet.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <thread>

#include "support/sadp_library.h"

namespace {

using fake_drevik::FakeSadpDevice;
using fake_drevik::SadpHeader;
using fake_drevik::SadpReceived;
using fake_drevik::SadpTransport;
using sadp_test::Delivered;
using sadp_test::LogCapture;

const auto* const g_keys = ::testing::AddGlobalTestEnvironment(new sadp_test::KeysEnvironment);
const auto* const g_network = ::testing::AddGlobalTestEnvironment(new sadp_test::NetworkEnvironment);

void onActivation(const drevik_sadp_peer_s* peer, uint8_t* payload, uint32_t len, drevik_sadp_peer_s* copy) {
    Delivered d;
    d.peer = *peer;
    d.peerCopy.assign(reinterpret_cast<uint8_t*>(copy), reinterpret_cast<uint8_t*>(copy) + 64);
    d.dataNull = payload == nullptr;
    if (payload) d.data.assign(payload, payload + len);
    sadp_test::activations().add(std::move(d));
}

bool isRequest(const SadpReceived& r, uint32_t command) { return r.headerDecoded && r.header.command == command; }

// Two devices on sadp0 and sadp1, both transports started on both.
class SadpRequests : public ::testing::Test {
protected:
    void SetUp() override {
        if (!sadp_test::networkReady()) GTEST_SKIP() << "needs its own network namespace: " << sadp_test::whyNoNetwork();
        ASSERT_TRUE(sadp_test::ensureInit());
        for (int i = 0; i < 2; ++i) {
            devices_[i] = sadp_test::startDevice(i, true, true);
            ASSERT_TRUE(devices_[i]);
            devices_[i]->setSearchAnswer(true, "{\"n\":" + std::to_string(i) + "}");
            ASSERT_EQ(drevik_sadp_start(1, sadp_test::adapterName(i).c_str()), 100);
            ASSERT_EQ(drevik_sadp_start(4, sadp_test::adapterName(i).c_str()), 100);
        }
        for (int transport : {1, 4}) {
            Delivered d;
            ASSERT_TRUE(sadp_test::discover(*devices_[0], 0, static_cast<uint32_t>(transport), &d));
            peers_[transport == 1 ? 0 : 1] = sadp_test::peerOf(d);
        }
        for (auto& dev : devices_) dev->clearReceived();
        LogCapture::instance().clear();
    }
    void TearDown() override {
        drevik_stop_activator();
        drevik_sadp_stop(1, nullptr);
        drevik_sadp_stop(4, nullptr);
        for (auto& dev : devices_) dev.reset();
    }

    const drevik_sadp_peer_s& udpPeer() const { return peers_[0]; }
    const drevik_sadp_peer_s& rawPeer() const { return peers_[1]; }

    std::unique_ptr<FakeSadpDevice> devices_[2];
    drevik_sadp_peer_s peers_[2] = {};
};

TEST_F(SadpRequests, EachFunctionSendsItsCommandAndReturnsTheResult) {
    const std::string text = "{\"IP\":\"10.77.0.2\",\"Password\":\"x\",\"EncryptKey\":\"y\"}";
    const int len = static_cast<int>(text.size());
    struct Row {
        const char* what;
        std::function<int(const drevik_sadp_peer_s*)> call;
        uint32_t command;
        uint32_t value;
        bool payload;
    };
    const Row rows[] = {
        {"baseinfo", [&](const drevik_sadp_peer_s* p) { return drevik_sadp_set_baseinfo(text.c_str(), len, p); },
         0x10121000, 0, true},
        {"model", [&](const drevik_sadp_peer_s* p) { return drevik_sadp_set_model(text.c_str(), len, p); }, 0x10121001,
         0, true},
        {"language", [&](const drevik_sadp_peer_s* p) { return drevik_sadp_set_language(text.c_str(), len, p); },
         0x10121002, 0, true},
        {"video osd", [&](const drevik_sadp_peer_s* p) { return drevik_sadp_set_video_osd(text.c_str(), len, p); },
         0x1012100A, 0, true},
        {"eth", [&](const drevik_sadp_peer_s* p) { return drevik_sadp_set_eth(text.c_str(), len, p); }, 0x1012100C, 0,
         true},
        {"factory test mode", [](const drevik_sadp_peer_s* p) { return drevik_sadp_set_factory_test_mode(3, p); },
         0x10221000, 3, false},
        {"bind device", [](const drevik_sadp_peer_s* p) { return drevik_sadp_set_bind_device(0x55aa, p); }, 0x102C0000,
         0x55aa, false},
    };
    for (const Row& row : rows) {
        for (const drevik_sadp_peer_s* peer : {&udpPeer(), &rawPeer()}) {
            SCOPED_TRACE(std::string(row.what) + (peer->sadp_type == 1 ? " over UDP" : " over raw"));
            devices_[0]->clearReceived();
            ASSERT_EQ(row.call(peer), 100);
            SadpReceived r;
            ASSERT_TRUE(devices_[0]->waitFor([&](const SadpReceived& x) { return isRequest(x, row.command); }, 100, &r));
            EXPECT_EQ(r.transport, peer->sadp_type == 1 ? SadpTransport::Udp : SadpTransport::Raw);
            EXPECT_EQ(r.header.version, 1);
            EXPECT_EQ(r.header.flags, 0);
            EXPECT_EQ(r.header.value, row.value);
            EXPECT_EQ(r.header.result, 0u);
            EXPECT_NE(r.header.token, 0u);
            EXPECT_EQ(r.header.ivSeed, 0u);
            EXPECT_EQ(r.header.stamp, sadp_test::libraryStamp());
            EXPECT_EQ(std::string(r.payload.begin(), r.payload.end()), row.payload ? text : "");
        }
    }
    EXPECT_EQ(LogCapture::instance().count("recv response"), 0) << "a result of 100 logs nothing";
}

TEST_F(SadpRequests, DeviceResultsAndLostReplies) {
    devices_[0]->setReplyResult(105);
    EXPECT_EQ(drevik_sadp_set_eth("a", 1, &udpPeer()), 105);
    EXPECT_TRUE(LogCapture::instance().has("req 1012100c recv response 105"));
    EXPECT_EQ(drevik_sadp_set_factory_test_mode(1, &rawPeer()), 105);

    // A reply with another run's stamp never counts: 114 after 3000 ms.
    devices_[0]->setReplyResult(100);
    devices_[0]->setForeignStamp(true);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(drevik_sadp_set_eth("a", 1, &udpPeer()), 114);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(2900));
    EXPECT_LT(waited, std::chrono::milliseconds(8000));
    EXPECT_TRUE(LogCapture::instance().has("recv response 114"));
    EXPECT_TRUE(devices_[0]->waitFor([](const SadpReceived& r) { return isRequest(r, 0x1012100C); }, 100))
        << "the request was sent and answered";

    // A device that does not answer: the same.
    devices_[0]->setForeignStamp(false);
    devices_[0]->setAnswerRequests(false);
    EXPECT_EQ(drevik_sadp_set_bind_device(1, &rawPeer()), 114);
}

TEST_F(SadpRequests, LengthsAndRefusals) {
    // 1280 bytes of plain payload: a 1344-byte message; 1281 refused unsent.
    std::string full(1280, 'f');
    ASSERT_EQ(drevik_sadp_set_eth(full.c_str(), 1280, &udpPeer()), 100);
    SadpReceived r;
    ASSERT_TRUE(devices_[0]->waitFor([](const SadpReceived& x) { return isRequest(x, 0x1012100C); }, 100, &r));
    EXPECT_EQ(r.bytes.size(), 1344u);
    devices_[0]->clearReceived();
    std::string over(1281, 'o');
    EXPECT_EQ(drevik_sadp_set_eth(over.c_str(), 1281, &udpPeer()), 109);
    EXPECT_TRUE(LogCapture::instance().has("data len over max"));
    EXPECT_EQ(drevik_sadp_set_eth(full.c_str(), 0, &udpPeer()), 109);
    EXPECT_TRUE(LogCapture::instance().has("data len is 0"));
    EXPECT_EQ(drevik_sadp_set_eth(full.c_str(), 10, nullptr), 105);
    EXPECT_TRUE(LogCapture::instance().has("sadp is null"));
    drevik_sadp_peer_s badType = udpPeer();
    badType.sadp_type = 9;
    EXPECT_EQ(drevik_sadp_set_eth("a", 1, &badType), 105);
    EXPECT_TRUE(LogCapture::instance().has("invalid sadp type 9"));
    badType.sadp_type = 2;
    EXPECT_EQ(drevik_sadp_set_eth("a", 1, &badType), 253);
    drevik_sadp_peer_s noPort = udpPeer();
    noPort.port = 0;
    EXPECT_EQ(drevik_sadp_set_eth("a", 1, &noPort), 111);
    // None of the refused requests reached the device: an accepted request
    // behind them on the same path is answered, so the device has seen
    // whatever came before it. A loaded machine may still deliver a late copy
    // of an accepted 1344-byte one, or other traffic of the library; only a
    // configuration request of another size is one of the refused.
    ASSERT_EQ(drevik_sadp_set_eth(full.c_str(), 1280, &udpPeer()), 100);
    for (const SadpReceived& got : devices_[0]->received())
        EXPECT_FALSE(isRequest(got, 0x1012100C) && got.bytes.size() != 1344u)
            << "a refused request was sent (" << got.bytes.size() << " bytes)";

    // send_msg itself: 1345 bytes and a failing header check.
    std::vector<uint8_t> msg = fake_drevik::buildMessage(SadpHeader{}, std::vector<uint8_t>(1281, 0));
    EXPECT_EQ(drevik_sadp_send_msg(&udpPeer(), msg.data(), static_cast<uint32_t>(msg.size())), 109);
    std::vector<uint8_t> bare = fake_drevik::buildMessage(SadpHeader{}, {});
    EXPECT_EQ(drevik_sadp_send_msg(&udpPeer(), bare.data(), 0), 109);
    EXPECT_EQ(drevik_sadp_send_msg(&udpPeer(), nullptr, 64), 108);
    EXPECT_EQ(drevik_sadp_send_msg(nullptr, bare.data(), 64), 105);
    bare[60] = 1;  // length 1 in a 64-byte message
    EXPECT_EQ(drevik_sadp_send_msg(&udpPeer(), bare.data(), 64), 110);
    // A valid message gets this run's stamp written into the caller's buffer,
    // also when its transport is then refused.
    bare[60] = 0;
    badType.sadp_type = 2;
    EXPECT_EQ(drevik_sadp_send_msg(&badType, bare.data(), 64), 253);
    EXPECT_EQ(fake_drevik::readU64(bare.data() + 48), sadp_test::libraryStamp());
}

TEST_F(SadpRequests, TheIfaceRuleDecidesWhereARequestGoes) {
    struct Row {
        const char* iface;
        int rc;
        size_t toFirst;
        size_t toSecond;
    };
    const Row rows[] = {{"", 100, 1, 1}, {"sadp1", 100, 0, 1}, {"sadp0", 100, 1, 0}, {"sadp6", 103, 0, 0}};
    for (const drevik_sadp_peer_s& base : {udpPeer(), rawPeer()}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string("iface '") + row.iface + (base.sadp_type == 1 ? "' over UDP" : "' over raw"));
            for (auto& dev : devices_) dev->clearReceived();
            drevik_sadp_peer_s peer = base;
            std::snprintf(peer.iface, sizeof peer.iface, "%s", row.iface);
            if (base.sadp_type == 4) std::memset(&peer.addr, 0xff, 4), std::memset(&peer.port, 0xff, 2);
            EXPECT_EQ(drevik_sadp_set_language("l", 1, &peer), row.rc);
            // A request for every adapter goes behind it on each adapter's
            // path: once both devices have it, a stray copy would be in.
            drevik_sadp_peer_s every = base;
            every.iface[0] = 0;
            if (base.sadp_type == 4) std::memset(&every.addr, 0xff, 4), std::memset(&every.port, 0xff, 2);
            EXPECT_EQ(drevik_sadp_set_eth("m", 1, &every), 100);
            for (auto& dev : devices_)
                EXPECT_TRUE(dev->waitFor([](const SadpReceived& r) { return isRequest(r, 0x1012100C); }, 5000));
            auto count = [](const FakeSadpDevice& dev) {
                size_t n = 0;
                for (const auto& r : dev.received()) n += isRequest(r, 0x10121002);
                return n;
            };
            EXPECT_EQ(count(*devices_[0]), row.toFirst);
            EXPECT_EQ(count(*devices_[1]), row.toSecond);
        }
    }
}

TEST_F(SadpRequests, ActivationPayloadsAreEncrypted) {
    ASSERT_EQ(drevik_start_activator(onActivation), 100);
    struct Row {
        uint32_t len;
        int rc;
        size_t onWire;
    };
    const Row rows[] = {{16, 100, 32}, {1279, 100, 1280}, {1, 100, 16}, {1280, 255, 0}, {1281, 109, 0}};
    for (const drevik_sadp_peer_s* peer : {&udpPeer(), &rawPeer()}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::to_string(row.len) + (peer->sadp_type == 1 ? " over UDP" : " over raw"));
            devices_[0]->clearReceived();
            std::vector<uint8_t> data(row.len);
            for (uint32_t i = 0; i < row.len; ++i) data[i] = static_cast<uint8_t>(i * 7 + 1);
            const uint64_t before = fake_drevik::tickMs();
            ASSERT_EQ(drevik_activate_device(data.data(), row.len, peer), row.rc);
            SadpReceived r;
            bool sent = devices_[0]->waitFor([](const SadpReceived& x) { return isRequest(x, 0x102A1002); }, 300, &r);
            ASSERT_EQ(sent, row.onWire > 0);
            if (!sent) continue;
            EXPECT_EQ(r.header.flags, 1);
            EXPECT_EQ(r.header.length, row.onWire);
            EXPECT_EQ(r.payload.size(), row.onWire);
            EXPECT_GE(r.header.ivSeed + 1000, before) << "T is the sender's tick";
            ASSERT_TRUE(r.decrypted);
            EXPECT_EQ(r.plain, data);
        }
    }
    EXPECT_EQ(drevik_activate_device(nullptr, 4, &udpPeer()), 108);
    const uint8_t one = 1;
    EXPECT_EQ(drevik_activate_device(&one, 0, &udpPeer()), 109);
    EXPECT_EQ(drevik_activate_device(&one, 1, nullptr), 105);
    drevik_stop_activator();
    EXPECT_EQ(drevik_activate_device(&one, 1, &udpPeer()), 103);
}

TEST_F(SadpRequests, ProbesAreAnsweredWhileAnActivatorIsRegistered) {
    const std::vector<uint8_t> libMac = sadp_test::macOf("sadp0");
    uint16_t port = udpPeer().port;
    // The library's UDP port: from the search the device saw in SetUp.
    {
        SadpReceived r;
        ASSERT_EQ(drevik_sadp_search(), 100);
        ASSERT_TRUE(devices_[0]->waitFor([](const SadpReceived& x) { return x.transport == SadpTransport::Udp; }, 3000,
                                         &r));
        port = r.srcPort;
    }
    auto send = [&](int transport, const std::vector<uint8_t>& msg) {
        return transport == 1 ? devices_[0]->sendUdp(msg, port) : devices_[0]->sendFrame(libMac.data(), msg);
    };
    auto answerTo = [](uint32_t command) {
        return [command](const SadpReceived& r) { return r.headerDecoded && r.header.command == command; };
    };
    const std::vector<uint8_t> activation = {'a', 'c', 't', 'i', 'v', 'a', 't', 'e', '!'};
    for (int transport : {1, 4}) {
        SCOPED_TRACE(transport == 1 ? "over UDP" : "over raw");
        // No activator: probes are ignored.
        drevik_stop_activator();
        devices_[0]->clearReceived();
        ASSERT_TRUE(send(transport, devices_[0]->buildProbe(0x102A1000, 77, {})));
        EXPECT_FALSE(devices_[0]->waitFor(answerTo(0x102B1000), 400));

        ASSERT_EQ(drevik_start_activator(onActivation), 100);
        sadp_test::activations().clear();
        // First probe: a 64-byte answer with the time, no callback.
        std::vector<uint8_t> probe1 = devices_[0]->buildProbe(0x102A1000, 77, {});
        ASSERT_TRUE(send(transport, probe1));
        SadpReceived answer;
        ASSERT_TRUE(devices_[0]->waitFor(answerTo(0x102B1000), 3000, &answer));
        EXPECT_EQ(FakeSadpDevice::checkProbeAnswer(answer, probe1, 5), "");
        EXPECT_EQ(answer.header.stamp, sadp_test::libraryStamp());
        EXPECT_TRUE(sadp_test::activations().staysAway([](const Delivered&) { return true; }, 300));

        // Second probe with an encrypted payload: answer, then the callback
        // with the plain payload.
        std::vector<uint8_t> probe2 = devices_[0]->buildProbe(0x102A1001, 78, activation);
        ASSERT_TRUE(send(transport, probe2));
        ASSERT_TRUE(devices_[0]->waitFor(answerTo(0x102B1001), 3000, &answer));
        EXPECT_EQ(FakeSadpDevice::checkProbeAnswer(answer, probe2, 5), "");
        Delivered d;
        ASSERT_TRUE(sadp_test::activations().waitFor([](const Delivered&) { return true; }, 3000, &d));
        EXPECT_EQ(d.data, activation);
        EXPECT_STREQ(d.peer.iface, "sadp0");
        EXPECT_EQ(d.peer.sadp_type, static_cast<uint32_t>(transport));

        // A second probe without payload: answered, no callback.
        sadp_test::activations().clear();
        std::vector<uint8_t> empty2 = devices_[0]->buildProbe(0x102A1001, 79, {});
        devices_[0]->clearReceived();
        ASSERT_TRUE(send(transport, empty2));
        ASSERT_TRUE(devices_[0]->waitFor(answerTo(0x102B1001), 3000, &answer));
        EXPECT_TRUE(sadp_test::activations().staysAway([](const Delivered&) { return true; }, 300));
        // Other operations of the class are not answered.
        ASSERT_TRUE(send(transport, devices_[0]->buildProbe(0x102A1005, 80, {})));
        EXPECT_FALSE(devices_[0]->waitFor(answerTo(0x102B1005), 400));
    }
}

}  // namespace
