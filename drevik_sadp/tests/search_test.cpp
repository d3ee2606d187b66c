// Searches and their answers over both transports against the fake device
// in the peer namespace: what goes on the wire, what reaches the message
// callback, and the received input that must be dropped or lose its payload.
#include <arpa/inet.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <thread>

#include "support/sadp_library.h"
#include "testsupport/wait.h"

namespace {

using fake_drevik::FakeSadpDevice;
using fake_drevik::SadpHeader;
using fake_drevik::SadpReceived;
using fake_drevik::SadpTransport;
using sadp_test::Delivered;
using sadp_test::LogCapture;
using sadp_test::messages;

const auto* const g_keys = ::testing::AddGlobalTestEnvironment(new sadp_test::KeysEnvironment);
const auto* const g_network = ::testing::AddGlobalTestEnvironment(new sadp_test::NetworkEnvironment);

const uint8_t kBroadcastMac[6] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff};

class SadpSearch : public ::testing::Test {
protected:
    void SetUp() override {
        if (!sadp_test::networkReady()) GTEST_SKIP() << "needs its own network namespace: " << sadp_test::whyNoNetwork();
        ASSERT_TRUE(sadp_test::ensureInit());
        device_ = sadp_test::startDevice(0, true, true);
        ASSERT_TRUE(device_);
        ASSERT_EQ(drevik_sadp_start(1, "sadp0"), 100);
        ASSERT_EQ(drevik_sadp_start(4, "sadp0"), 100);
        messages().clear();
        LogCapture::instance().clear();
    }
    void TearDown() override {
        drevik_sadp_stop(1, nullptr);
        drevik_sadp_stop(4, nullptr);
        device_.reset();
    }

    // The library's UDP port, learnt from a search the device saw.
    uint16_t libraryPort() {
        SadpReceived r;
        EXPECT_EQ(drevik_sadp_search(), 100);
        EXPECT_TRUE(device_->waitFor([](const SadpReceived& x) { return x.transport == SadpTransport::Udp; }, 3000, &r));
        return r.srcPort;
    }

    std::unique_ptr<FakeSadpDevice> device_;
};

TEST_F(SadpSearch, SearchOnTheWireOverBothTransports) {
    ASSERT_EQ(drevik_sadp_search(), 100);
    SadpReceived udp, raw;
    ASSERT_TRUE(device_->waitFor([](const SadpReceived& r) { return r.transport == SadpTransport::Udp; }, 3000, &udp));
    ASSERT_TRUE(device_->waitFor([](const SadpReceived& r) { return r.transport == SadpTransport::Raw; }, 3000, &raw));
    for (const SadpReceived* r : {&udp, &raw}) {
        ASSERT_EQ(r->bytes.size(), 64u);
        EXPECT_EQ(r->header.magic, 0x6E7F8A9Bu);
        EXPECT_EQ(r->header.version, 1);
        EXPECT_EQ(r->header.command, 0x10000000u);
        EXPECT_EQ(r->header.flags, 0);
        EXPECT_EQ(r->header.token, 0u);
        EXPECT_EQ(r->header.ivSeed, 0u);
        EXPECT_EQ(r->header.length, 0u);
        EXPECT_EQ(r->header.stamp, sadp_test::libraryStamp());
    }
    EXPECT_EQ(udp.dstAddr, htonl(INADDR_BROADCAST));
    EXPECT_EQ(udp.srcAddr, inet_addr("10.77.0.1"));
    EXPECT_EQ(0, std::memcmp(raw.dstMac, kBroadcastMac, 6));
    EXPECT_EQ(sadp_test::macOf("sadp0"), std::vector<uint8_t>(raw.srcMac, raw.srcMac + 6));
    EXPECT_EQ(raw.etherType, 0x9101);
}

TEST_F(SadpSearch, AnswersReachTheMessageCallback) {
    const std::string json = "{\"DeviceModel2\":\"IPC-F1\",\"MAC\":\"02:11:22:33:44:55\"}";
    struct Row {
        const char* what;
        std::string payload;
    };
    const Row rows[] = {{"with payload", json}, {"without payload", ""}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        device_->setSearchAnswer(true, row.payload);
        // Answers to the searches of the row before may still be on their way:
        // an answer of this row comes behind them on each transport's path.
        for (uint32_t transport : {1u, 4u}) {
            auto fresh = [&](const Delivered& d) {
                return d.peer.sadp_type == transport && d.dataNull == row.payload.empty() &&
                       std::string(d.data.begin(), d.data.end()) == row.payload;
            };
            ASSERT_TRUE(ostrel::testsupport::waitUntil([&] {
                return drevik_sadp_search() == 100 && messages().waitFor(fresh, 1000);
            })) << transport;
        }
        messages().clear();
        Delivered udp, raw;
        ASSERT_TRUE(sadp_test::discover(*device_, 0, 1, &udp));
        ASSERT_TRUE(sadp_test::discover(*device_, 0, 4, &raw));
        for (const Delivered* d : {&udp, &raw}) {
            EXPECT_STREQ(d->peer.iface, "sadp0");
            EXPECT_EQ(d->dataNull, row.payload.empty());
            EXPECT_EQ(std::string(d->data.begin(), d->data.end()), row.payload);
            ASSERT_EQ(d->peerCopy.size(), 64u);
            EXPECT_EQ(0, std::memcmp(d->peerCopy.data(), &d->peer, 60));
            EXPECT_EQ(std::vector<uint8_t>(d->peerCopy.begin() + 60, d->peerCopy.end()), std::vector<uint8_t>(4, 0));
        }
        EXPECT_EQ(udp.peer.addr, inet_addr("10.77.0.2"));
        EXPECT_EQ(udp.peer.port, htons(39102));
        EXPECT_EQ(0, std::memcmp(&raw.peer.addr, device_->mac(), 4));
        EXPECT_EQ(0, std::memcmp(&raw.peer.port, device_->mac() + 4, 2));
    }
}

TEST_F(SadpSearch, RawAnswersByDestination) {
    device_->setSearchAnswer(true, "{}");
    const uint8_t other[6] = {0x02, 0x00, 0x00, 0x00, 0x00, 0x99};
    device_->setSearchAnswerMac(other);
    ASSERT_EQ(drevik_sadp_search(), 100);
    ASSERT_TRUE(device_->waitFor([](const SadpReceived& r) { return r.transport == SadpTransport::Raw; }, 3000));
    EXPECT_TRUE(messages().staysAway([](const Delivered& d) { return d.peer.sadp_type == 4; }, 500))
        << "a frame to another unicast MAC was handled";
    device_->setSearchAnswerMac(kBroadcastMac);
    Delivered d;
    EXPECT_TRUE(sadp_test::discover(*device_, 0, 4, &d)) << "a frame to broadcast was not handled";
}

TEST_F(SadpSearch, ReceivedLengthsAtTheLimits) {
    const uint16_t port = libraryPort();
    const std::vector<uint8_t> libMac = sadp_test::macOf("sadp0");
    SadpHeader answer;
    answer.command = 0x10011001;
    // Raw: 78 bytes (a bare header) handled, 77 dropped with its line.
    ASSERT_TRUE(device_->sendFrame(libMac.data(), fake_drevik::buildMessage(answer, {})));
    Delivered d;
    ASSERT_TRUE(messages().waitFor([](const Delivered& x) { return x.peer.sadp_type == 4; }, 3000, &d));
    EXPECT_TRUE(d.dataNull);
    messages().clear();
    std::vector<uint8_t> short77 = fake_drevik::buildMessage(answer, {});
    short77.pop_back();
    ASSERT_TRUE(device_->sendFrame(libMac.data(), short77));
    EXPECT_TRUE(LogCapture::instance().waitFor("invalid packet len 77", 3000));
    // UDP: 1344 bytes handled, 63 logged and dropped.
    std::vector<uint8_t> big(1280, 'j');
    ASSERT_TRUE(device_->sendUdp(fake_drevik::buildMessage(answer, big), port));
    ASSERT_TRUE(messages().waitFor([](const Delivered& x) { return x.peer.sadp_type == 1; }, 3000, &d));
    EXPECT_EQ(d.data, big);
    std::vector<uint8_t> short63(63, 0);
    ASSERT_TRUE(device_->sendUdp(short63, port));
    EXPECT_TRUE(LogCapture::instance().waitFor("recv failed with 63", 3000));
    EXPECT_EQ(messages().all().size(), 1u) << "only the 1344-byte datagram since the clear";
}

// Input from anyone on the LAN: each is dropped, or handled without its
// payload; none reaches past a buffer (the sanitizers watch).
TEST_F(SadpSearch, BadInputIsDroppedOrLosesItsPayload) {
    const uint16_t port = libraryPort();
    std::mt19937_64 rng(5);
    std::vector<uint8_t> plain(40, 'p');
    SadpHeader enc;
    enc.command = 0x10011002;
    enc.flags = 1;
    enc.ivSeed = 0x1234;
    std::vector<uint8_t> good;
    ASSERT_TRUE(fake_drevik::sadpEncrypt(enc.ivSeed, plain, &good));

    struct Row {
        const char* what;
        std::vector<uint8_t> msg;
        bool handled;  // reaches the callback
        bool payload;  // with its payload
        const char* line;
    };
    std::vector<Row> rows;
    rows.push_back({"encrypted, decrypts", fake_drevik::buildMessage(enc, good), true, true, nullptr});
    {
        std::vector<uint8_t> cut(good.begin(), good.end() - 1);
        rows.push_back({"encrypted, not a block multiple", fake_drevik::buildMessage(enc, cut), true, false, nullptr});
    }
    {
        std::vector<uint8_t> bad = good;
        bad[bad.size() - 1] ^= 0x5a;  // garbles the last block's padding
        rows.push_back({"encrypted, bad padding", fake_drevik::buildMessage(enc, bad), true, false, nullptr});
    }
    {
        std::vector<uint8_t> big(1280, 'b');
        std::vector<uint8_t> cipher;
        ASSERT_TRUE(fake_drevik::sadpEncrypt(enc.ivSeed, big, &cipher));  // 1296 bytes
        rows.push_back({"encrypted above 1280", fake_drevik::buildMessage(enc, cipher), true, false, nullptr});
    }
    {
        SadpHeader h = enc;
        h.flags = 0x80;  // any non-zero flag means encrypted
        rows.push_back({"other flag value", fake_drevik::buildMessage(h, good), true, true, nullptr});
    }
    {
        SadpHeader h;
        h.command = 0x10011003;
        std::vector<uint8_t> m = fake_drevik::buildMessage(h, std::vector<uint8_t>(16, 'x'));
        m[60] = 10;  // length says 10, 80 bytes came
        rows.push_back({"length field mismatch", m, false, false, "invalid msg length 64, 10, 80"});
    }
    {
        SadpHeader h;
        h.magic = 0x01020304;
        h.command = 0x10011004;
        rows.push_back({"bad magic", fake_drevik::buildMessage(h, {}), false, false, "invalid msg flag 1020304"});
    }
    {
        SadpHeader h;
        h.command = 0x10000000;  // a search, as this library's own coming back
        h.stamp = sadp_test::libraryStamp();
        rows.push_back({"a search", fake_drevik::buildMessage(h, {}), false, false, nullptr});
    }
    {
        SadpHeader h;
        h.command = 0x10121000;  // a reply with this run's stamp and a forged token
        h.stamp = sadp_test::libraryStamp();
        h.token = rng() | 1;
        h.result = 100;
        rows.push_back({"reply with a forged token", fake_drevik::buildMessage(h, {}), false, false, "found no userdata"});
    }
    {
        SadpHeader h;
        h.command = 0x10121000;  // no token: dropped without a line
        h.stamp = sadp_test::libraryStamp();
        rows.push_back({"reply without token", fake_drevik::buildMessage(h, {}), false, false, nullptr});
    }
    {
        SadpHeader h;
        h.command = 0x102A1001;  // a probe while no activator is registered
        rows.push_back({"probe without activator", fake_drevik::buildMessage(h, std::vector<uint8_t>(16, 1)), false,
                        false, nullptr});
    }

    const std::vector<uint8_t> libMac = sadp_test::macOf("sadp0");
    for (const Row& row : rows) {
        for (int transport : {1, 4}) {
            SCOPED_TRACE(std::string(row.what) + (transport == 1 ? " over UDP" : " over raw"));
            messages().clear();
            LogCapture::instance().clear();
            device_->clearReceived();
            ASSERT_TRUE(transport == 1 ? device_->sendUdp(row.msg, port) : device_->sendFrame(libMac.data(), row.msg));
            auto match = [&](const Delivered& d) { return d.peer.sadp_type == static_cast<uint32_t>(transport); };
            if (transport == 1 && row.msg.size() > 1344) {
                // Too long for a datagram of this protocol: not even received.
                EXPECT_TRUE(LogCapture::instance().waitFor("recv failed with " + std::to_string(row.msg.size()), 3000));
                EXPECT_TRUE(messages().staysAway(match, 300));
            } else if (row.handled) {
                Delivered d;
                ASSERT_TRUE(messages().waitFor(match, 3000, &d));
                if (row.payload) {
                    EXPECT_EQ(d.data, plain);
                } else {
                    EXPECT_TRUE(d.dataNull);
                    EXPECT_TRUE(d.data.empty());
                }
            } else {
                if (row.line) {
                    EXPECT_TRUE(LogCapture::instance().waitFor(row.line, 3000));
                }
                EXPECT_TRUE(messages().staysAway(match, 300));
            }
            // Nothing is ever answered to these.
            EXPECT_TRUE(device_->received().empty());
        }
    }
}

}  // namespace

namespace {

// The fake's own program, run in the peer namespace the way a demo would
// run it, answers the library's searches.
TEST(SadpFakeProgram, AnswersSearchesFromThePeerNamespace) {
    SADP_NEED_NETWORK();
    ASSERT_TRUE(sadp_test::ensureInit());
    char pidPath[] = "/tmp/sadp-fake-XXXXXX";
    int fd = mkstemp(pidPath);
    ASSERT_GE(fd, 0);
    close(fd);
    const std::string command = std::string(FAKE_DREVIK_SADP) +
                                " --iface sadp2-p --no-raw --search-json \"{\\\"program\\\":1}\" >/dev/null 2>&1 & echo $! >" +
                                pidPath;
    ASSERT_EQ(sadp_test::peerNamespace()->sh(command), 0);
    pid_t pid = 0;
    {
        FILE* f = std::fopen(pidPath, "r");
        ASSERT_NE(f, nullptr);
        int n = std::fscanf(f, "%d", &pid);
        std::fclose(f);
        unlink(pidPath);
        ASSERT_EQ(n, 1);
    }
    ASSERT_GT(pid, 0);
    ASSERT_EQ(drevik_sadp_start(1, "sadp2"), 100);
    bool answered = false;
    for (int attempt = 0; attempt < 20 && !answered; ++attempt) {
        ASSERT_EQ(drevik_sadp_search(), 100);
        answered = messages().waitFor(
            [](const Delivered& d) {
                return std::string("sadp2") == d.peer.iface &&
                       std::string(d.data.begin(), d.data.end()) == "{\"program\":1}";
            },
            500);
    }
    drevik_sadp_stop(1, nullptr);
    kill(pid, SIGTERM);
    EXPECT_TRUE(answered) << "the program in the peer namespace did not answer";
}

}  // namespace
