// UDP transport on 127.0.0.1 against the fake camera's link, which speaks
// plain datagrams or KCP through the shared core.
#include "streams_service/udp/udpservice.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <list>

#include "fake_drevik_camera/peer_link.h"
#include "streams_service/ss_param.h"
#include "streams_service/udp/udp_internal.h"
#include "streams_test_support.h"

using drevik_test::Clock;
using drevik_test::connectParam;
using drevik_test::waitUntil;
using drevik_test::TransportRecorder;
using fake_drevik::PeerLink;

namespace {

std::string text(const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); }

int sendText(uint32_t node, const std::string& s, uint8_t kind = 6) {
    const char* parts[4] = {s.data(), nullptr, nullptr, nullptr};
    const uint32_t lens[4] = {static_cast<uint32_t>(s.size()), 0, 0, 0};
    return udp_service_senddata(node, 0, 0, kind, parts, lens, 2);
}

std::vector<std::string> texts(const TransportRecorder& r) {
    std::vector<std::string> out;
    for (const auto& m : r.messages()) out.push_back(text(m.data));
    return out;
}

int openDescriptors() {
    int n = 0;
    DIR* d = opendir("/proc/self/fd");
    while (readdir(d) != nullptr) ++n;
    closedir(d);
    return n;
}

class UdpTransport : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(udp_service_init(), 0); }
    void TearDown() override { EXPECT_EQ(udp_service_exit(), 0); }

    uint32_t connect(const PeerLink& camera, uint32_t version, TransportRecorder& recorder) {
        ss_param_s param = connectParam(camera.port(), version, recorder.self());
        const ss_wrap_callbacks_s cbs = recorder.callbacks();
        return udp_service_create(0, &param, &cbs);
    }

    // The library speaks first, so that the camera learns its address.
    void introduce(uint32_t node, PeerLink& camera) {
        ASSERT_EQ(sendText(node, "hello"), 1);
        std::vector<uint8_t> unit;
        ASSERT_TRUE(camera.receive(unit, 2000));
        EXPECT_EQ(text(unit), "hello");
    }

    // Recorders outlive the transport: its threads may report until it stops.
    TransportRecorder& recorder() { return recorders_.emplace_back(); }

    bool gone(uint32_t node) {
        return waitUntil([&] {
            tree_node* n = tree_find_node_byid(udp_service_get_root(), node);
            tree_node_unref(n);
            return n == nullptr;
        });
    }

    std::list<TransportRecorder> recorders_;
};

}  // namespace

TEST_F(UdpTransport, StartsOnceAndStopsCleanly) {
    EXPECT_EQ(udp_service_init(), -1);
    EXPECT_NE(udp_service_get_root(), nullptr);
}

TEST_F(UdpTransport, VersionZeroPassesDatagramsAsTheyCame) {
    PeerLink camera;
    TransportRecorder& recorder = this->recorder();
    const uint32_t node = connect(camera, 0, recorder);
    ASSERT_NE(node, 0u);
    introduce(node, camera);
    ASSERT_EQ(sendText(node, "second"), 1);
    std::vector<uint8_t> unit;
    ASSERT_TRUE(camera.receive(unit, 2000));
    EXPECT_EQ(text(unit), "second") << "one datagram per message, no frame header";

    const std::string framed("B9&$_@&)2E\x03\x00\x00\x00xyz", 17);
    for (const std::string& d : {std::string("abc"), framed, std::string("defg")}) camera.send(d);
    ASSERT_TRUE(recorder.waitMessages(3));
    const auto got = recorder.messages();
    EXPECT_EQ(text(got[0].data), "abc");
    EXPECT_EQ(text(got[1].data), framed) << "a marker is just bytes without KCP";
    EXPECT_EQ(text(got[2].data), "defg");
    for (const auto& m : got) {
        EXPECT_EQ(m.service, 0u);
        EXPECT_EQ(m.conn, node);
        EXPECT_EQ(m.usrdata, recorder.self());
    }
}

TEST_F(UdpTransport, VersionOneStaysPlainUntilTheSecuritySession) {
    PeerLink camera;
    TransportRecorder& recorder = this->recorder();
    const uint32_t node = connect(camera, 1, recorder);
    ASSERT_NE(node, 0u);
    introduce(node, camera);
    camera.send(std::string("plain answer"));
    ASSERT_TRUE(recorder.waitMessages(1));
    EXPECT_EQ(text(recorder.messages()[0].data), "plain answer");

    const uint32_t sessionid = (1u << 16) | 0x1234u;
    const uint16_t conv = static_cast<uint16_t>(sessionid & 0xFFFF);
    ASSERT_EQ(udp_service_set_security_ssession(node, &conv), 0);
    camera.useKcp(conv);
    ASSERT_EQ(sendText(node, "over kcp"), 1);
    std::vector<uint8_t> unit;
    ASSERT_TRUE(camera.receive(unit, 2000));
    EXPECT_EQ(text(unit), "over kcp");
    EXPECT_EQ(camera.lastConv(), 0x1234u);

    // A second login answer keeps the stream.
    ASSERT_EQ(udp_service_set_security_ssession(node, &conv), 0);
    camera.send(std::string("framed"));
    ASSERT_TRUE(recorder.waitMessages(2));
    EXPECT_EQ(text(recorder.messages()[1].data), "framed");
}

TEST_F(UdpTransport, VersionTwoRunsKcpWithConversationZeroFromTheStart) {
    PeerLink camera;
    camera.useKcp(0);
    TransportRecorder& recorder = this->recorder();
    const uint32_t node = connect(camera, 2, recorder);
    ASSERT_NE(node, 0u);
    introduce(node, camera);
    EXPECT_EQ(camera.lastConv(), 0u);
    camera.send(std::string("first from the camera"));
    ASSERT_TRUE(recorder.waitMessages(1));
    EXPECT_EQ(text(recorder.messages()[0].data), "first from the camera");
    std::string big(100000, 'z');
    camera.send(big);
    ASSERT_TRUE(recorder.waitMessages(2));
    EXPECT_EQ(text(recorder.messages()[1].data), big) << "a frame over several KCP messages arrives whole";
    uint32_t budget = 0, waiting = 7;
    uint8_t old = 9;
    EXPECT_EQ(udp_service_get_debuginfo(node, &budget, &waiting, &old), 0);
    EXPECT_EQ(budget, 1048576u);
    EXPECT_EQ(old, 0);
}

TEST_F(UdpTransport, DatagramsFromAnotherAddressOrPortAreDropped) {
    PeerLink camera;
    TransportRecorder& recorder = this->recorder();
    const uint32_t node = connect(camera, 0, recorder);
    introduce(node, camera);
    const uint16_t client_port = camera.remotePort();
    fake_drevik::UdpEndpoint other_port("127.0.0.1", 0);
    fake_drevik::UdpEndpoint other_addr("127.0.0.2", camera.port());
    const std::string bad = "bad";
    other_port.sendTo(bad.data(), bad.size(), drevik_test::loopback(), client_port);
    other_addr.sendTo(bad.data(), bad.size(), drevik_test::loopback(), client_port);
    // Sent last from this thread over loopback, the good datagram is read
    // after the bad ones, on the transport's one receive thread.
    camera.send(std::string("good"));
    ASSERT_TRUE(recorder.waitMessages(1));
    EXPECT_EQ(texts(recorder), std::vector<std::string>{"good"});
}

TEST_F(UdpTransport, ClientOpensOnceWithoutAnyDatagram) {
    PeerLink silent;
    silent.setSilent(true);
    for (uint32_t version : {0u, 1u, 2u}) {
        SCOPED_TRACE(version);
        TransportRecorder& recorder = this->recorder();
        const auto start = Clock::now();
        const uint32_t node = connect(silent, version, recorder);
        ASSERT_NE(node, 0u);
        ASSERT_TRUE(waitUntil([&] { return !recorder.opens().empty(); }, 2000));
        const auto opened = recorder.opens()[0];
        EXPECT_LT(opened.at - start, std::chrono::milliseconds(200)) << "due within about 20 ms";
        EXPECT_EQ(opened.service, 0u);
        EXPECT_EQ(opened.conn, node);
        EXPECT_EQ(opened.usrdata, recorder.self());
        udp_service_destroy(node);
        EXPECT_TRUE(gone(node));
        // Gone: no report of the node can follow.
        EXPECT_EQ(recorder.opens().size(), 1u);
    }
}

TEST_F(UdpTransport, NodeMarkedForClosingSendsNothing) {
    PeerLink camera;
    TransportRecorder& recorder = this->recorder();
    const uint32_t node = connect(camera, 2, recorder);
    camera.useKcp(0);
    introduce(node, camera);
    ASSERT_EQ(udp_service_close(node), 0);
    EXPECT_EQ(sendText(node, "late"), -2);
    uint32_t budget = 0, waiting = 0;
    uint8_t old = 0;
    EXPECT_EQ(udp_service_get_debuginfo(node, &budget, &waiting, &old), -2);
    EXPECT_TRUE(gone(node));
    std::vector<uint8_t> unit;
    EXPECT_FALSE(camera.receive(unit, 100));
    EXPECT_EQ(sendText(node, "later"), -1);
    EXPECT_EQ(udp_service_close(node), -1);
    EXPECT_EQ(udp_service_get_addr(node, nullptr, nullptr), -1);
}

TEST_F(UdpTransport, ControlFrameThatDoesNotLeaveIsRefused) {
    PeerLink camera;
    TransportRecorder& recorder = this->recorder();
    const uint32_t node = connect(camera, 0, recorder);
    const std::string huge(70000, 'q');  // above the largest UDP datagram
    EXPECT_EQ(sendText(node, huge, 6), -3);
    EXPECT_EQ(sendText(node, huge, 1), 1) << "a lost media frame counts as sent";
}

TEST_F(UdpTransport, ListenerMakesOnePeerPerSource) {
    TransportRecorder& recorder = this->recorder();
    const uint16_t port = drevik_test::freeUdpPort();
    ss_service_param_s param{};
    param.transport = SS_TRANSPORT_UDP;
    param.port = port;
    param.usrdata = recorder.self();
    const ss_wrap_callbacks_s cbs = recorder.callbacks();
    const uint32_t server = udp_service_create(1, &param, &cbs);
    ASSERT_NE(server, 0u);

    PeerLink a;
    a.setRemote(drevik_test::loopback(), port);
    a.useKcp(0);
    a.send(std::string("one"));
    ASSERT_TRUE(recorder.waitMessages(1));
    ASSERT_EQ(recorder.opens().size(), 1u);
    const auto open = recorder.opens()[0];
    EXPECT_EQ(open.service, recorder.self());
    EXPECT_EQ(open.usrdata, 0u) << "a peer has no user data until bound";
    const uint32_t peer = open.conn;
    EXPECT_EQ(recorder.messages()[0].conn, peer);
    uint32_t ip = 0;
    uint16_t peer_port = 0;
    EXPECT_EQ(udp_service_get_addr(peer, &ip, &peer_port), 0);
    EXPECT_EQ(ip, drevik_test::loopback());
    EXPECT_EQ(peer_port, a.port());

    EXPECT_EQ(udp_service_bind_usrdata(peer, 77), 0);
    a.send(std::string("two"));
    ASSERT_TRUE(recorder.waitMessages(2));
    EXPECT_EQ(recorder.messages()[1].conn, peer);
    EXPECT_EQ(recorder.messages()[1].usrdata, 77u);
    EXPECT_EQ(recorder.opens().size(), 1u) << "the same source stays the same peer";

    ASSERT_EQ(sendText(peer, "to the peer"), 1);
    std::vector<uint8_t> unit;
    ASSERT_TRUE(a.receive(unit, 2000));
    EXPECT_EQ(text(unit), "to the peer");

    PeerLink b;
    b.setRemote(drevik_test::loopback(), port);
    b.useKcp(0);
    b.send(std::string("three"));
    ASSERT_TRUE(recorder.waitMessages(3));
    ASSERT_EQ(recorder.opens().size(), 2u);
    EXPECT_NE(recorder.opens()[1].conn, peer);

    uint32_t count = 5;
    EXPECT_EQ(udp_service_get_framecounts(peer, nullptr, 0, &count, 1), 0);
    EXPECT_EQ(udp_service_get_framecounts(server, nullptr, 0, &count, 1), -2);
    EXPECT_EQ(udp_service_destroy(server), 0);
    EXPECT_TRUE(gone(peer));
    EXPECT_TRUE(gone(server));
}

TEST_F(UdpTransport, ListenerOnATakenPortIsRefused) {
    fake_drevik::UdpEndpoint taken("0.0.0.0", 0);
    TransportRecorder& recorder = this->recorder();
    ss_service_param_s param{};
    param.transport = SS_TRANSPORT_UDP;
    param.port = taken.port();
    const ss_wrap_callbacks_s cbs = recorder.callbacks();
    EXPECT_EQ(udp_service_create(1, &param, &cbs), 0u);
}

TEST_F(UdpTransport, SocketNumbersAboveFdSetsizeStillReceive) {
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    if (limit.rlim_max < 1300) GTEST_SKIP() << "the hard descriptor limit is below 1300";
    const rlimit saved = limit;
    limit.rlim_cur = std::max<rlim_t>(limit.rlim_cur, 1300);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
    PeerLink camera;
    const int before = openDescriptors();
    std::vector<int> fillers;
    for (int i = 0; i < 1100; ++i) fillers.push_back(open("/dev/null", O_RDONLY | O_CLOEXEC));
    ASSERT_GT(fillers.back(), 1024);

    TransportRecorder& recorder = this->recorder();
    const uint32_t node = connect(camera, 0, recorder);
    ASSERT_NE(node, 0u);
    tree_node* n = tree_find_node_byid(udp_service_get_root(), node);
    ASSERT_NE(n, nullptr);
    EXPECT_GT(udp_client_of(n)->fd, 1024);
    tree_node_unref(n);
    introduce(node, camera);
    camera.send(std::string("deep"));
    ASSERT_TRUE(recorder.waitMessages(1));
    EXPECT_EQ(text(recorder.messages()[0].data), "deep");

    udp_service_close(node);
    EXPECT_TRUE(gone(node));
    for (int fd : fillers) close(fd);
    EXPECT_EQ(openDescriptors(), before);
    setrlimit(RLIMIT_NOFILE, &saved);
}
