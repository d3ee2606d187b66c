// Streams service over the UDP transport, against the fake camera's link and
// codec (OpenSSL's AES under the same packet key).
#include "streams_service_app/streams_service_app.h"

#include <sys/mman.h>

#include <thread>

#include "service_fixture.h"

using drevik_test::Clock;
using drevik_test::waitUntil;
using drevik_test::LogCapture;
using drevik_test::ServiceRecorder;
using drevik_test::str;
using fake_drevik::Bytes;
using fake_drevik::PeerLink;
using fake_drevik::SessionCipher;

namespace {

Bytes pattern(size_t n, uint8_t seed = 1) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 7);
    return b;
}

int sendData(uint32_t node, uint8_t kind, const Bytes& body, uint8_t flag = 0, uint8_t channel = 1,
             uint8_t stream = 0) {
    // Header and payload as two parts, as the client layer passes them.
    const size_t first = body.size() / 3;
    return sservice_stream_senddata(node, channel, stream, kind, reinterpret_cast<const char*>(body.data()),
                                    reinterpret_cast<const char*>(body.data() + first), static_cast<uint32_t>(first),
                                    static_cast<uint32_t>(body.size() - first), 0, flag);
}

uint32_t u32at(const Bytes& b, size_t at) {
    return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
           static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

class StreamsService : public drevik_test::ServiceFixture {
protected:
    // A client connection whose login the camera has read (and left
    // unanswered): from then on the camera knows its address.
    uint32_t introducedClient(PeerLink& camera, uint32_t version, ServiceRecorder& r) {
        const uint32_t node = connect(camera, version, r);
        EXPECT_NE(node, 0u);
        Bytes unit;
        EXPECT_TRUE(camera.receive(unit, 2000));
        auto d = fake_drevik::decode(unit, nullptr);
        EXPECT_TRUE(d.has_value() && d->text.rfind("{\"operation\":\"login\"", 0) == 0);
        return node;
    }

    // A service with one connection from the camera, which said "handshake" first.
    uint32_t serviceWithCamera(PeerLink& camera, ServiceRecorder& r, uint32_t* service = nullptr) {
        const uint16_t port = drevik_test::freeUdpPort();
        const uint32_t id = listen(port, r);
        EXPECT_NE(id, 0u);
        if (service != nullptr) *service = id;
        camera.setRemote(drevik_test::loopback(), port);
        camera.useKcp(0);
        camera.send(fake_drevik::encodeControl("{\"operation\":\"handshake\"}", nullptr));
        Bytes answer;
        EXPECT_TRUE(camera.receive(answer, 2000));
        auto decoded = fake_drevik::decode(answer, nullptr);
        EXPECT_TRUE(decoded.has_value());
        if (decoded) {
            EXPECT_EQ(decoded->text, "{\"operation\":\"handshake\"}");
        }
        const auto ids = serviceConnections(1);
        return ids.empty() ? 0 : ids.back();
    }
};

}  // namespace

TEST_F(StreamsService, InitOnceAndTheVersionText) {
    EXPECT_EQ(sservice_init(), -1);
    EXPECT_STREQ(sservice_get_version(), "V1.1.8_B20250828_171729");
    EXPECT_TRUE(LogCapture::contains(LogCapture::take(), "sservice_create version = V1.1.8_B20250828_171729\n"));
}

TEST(StreamsServiceTime, TimeTextAndMonotonicDeadlines) {
    char text[SS_TIMESTRING_LEN];
    ASSERT_EQ(ss_get_timestring(text), 0);
    EXPECT_TRUE(drevik_test::shapeMatches(text, "########_######.######")) << text;
    EXPECT_EQ(ss_get_timestring(nullptr), -1);
    timespec now{}, deadline{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    ASSERT_EQ(ss_get_abstime(&deadline, 1500), 0);
    const double ahead = static_cast<double>(deadline.tv_sec - now.tv_sec) + (deadline.tv_nsec - now.tv_nsec) / 1e9;
    EXPECT_GE(ahead, 1.49);
    EXPECT_LT(ahead, 1.6);
    EXPECT_LT(deadline.tv_nsec, 1000000000L);
    EXPECT_EQ(ss_get_abstime(nullptr, 1), -1);
}

TEST_F(StreamsService, ConnectChecksItsParametersAndTakesHeartbeatDefaults) {
    PeerLink camera;
    ServiceRecorder& r = recorder();
    ss_param_s param = drevik_test::connectParam(camera.port(), 3, r.self());
    const ss_callbacks_s cbs = r.callbacks();
    LogCapture::take();
    EXPECT_EQ(sservice_connect(&param, &cbs), 0u);
    EXPECT_TRUE(LogCapture::contains(LogCapture::take(), "param err\n"));
    EXPECT_EQ(sservice_connect(nullptr, &cbs), 0u);
    EXPECT_TRUE(LogCapture::contains(LogCapture::take(), "param null\n"));

    param.version = 0;
    param.heartbeat_timeinterval = 0;
    param.heartbeat_timeoutcounts = static_cast<uint32_t>(-1);
    const uint32_t id = sservice_connect(&param, &cbs);
    ASSERT_NE(id, 0u);
    tree_node* node = sservice_find_node(id);
    ss_client_node_s* c = ss_client_of(node);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->hb_interval.load(), 5u);
    EXPECT_EQ(c->hb_count.load(), 3u);
    EXPECT_NE(c->conn.load(), 0u) << "the transport connection is known";
    tree_node_unref(node);
}

TEST_F(StreamsService, EncryptedControlTextGoesOutPaddedBehindItsLength) {
    PeerLink camera;
    ServiceRecorder& r = recorder();
    const uint32_t id = introducedClient(camera, 0, r);
    const SessionCipher cipher = installCipher(id);
    std::string text = "{\"operation\":\"handshake\",\"pad\":\"";
    text += std::string(59 - text.size() - 2, 'x') + "\"}";
    ASSERT_EQ(text.size(), 59u);
    tree_node* node = sservice_find_node(id);
    ASSERT_EQ(sservice_send_cmd_bynode(node, text.c_str(), 60), 0);
    tree_node_unref(node);
    Bytes unit;
    ASSERT_TRUE(camera.receive(unit, 2000));
    ASSERT_EQ(unit.size(), 5u + 64u);
    EXPECT_EQ(unit[0], 1);
    EXPECT_EQ(u32at(unit, 1), 60u);
    const Bytes plain = fake_drevik::aesDecrypt(cipher, unit.data() + 5, 64);
    EXPECT_EQ(std::string(plain.begin(), plain.begin() + 59), text);
    EXPECT_EQ(Bytes(plain.begin() + 59, plain.end()), Bytes(5, 0)) << "the NUL, then zero padding";
}

TEST_F(StreamsService, ServiceReadsAnEncryptedControlTextAndAnswersUnderItsCipher) {
    PeerLink camera;
    ServiceRecorder& r = recorder();
    const uint32_t conn = serviceWithCamera(camera, r);
    ASSERT_NE(conn, 0u);
    const SessionCipher cipher = installCipher(conn);
    std::string text = "{\"OPERATION\":\"handshake\",\"pad\":\"";
    text += std::string(59 - text.size() - 2, 'y') + "\"}";
    const Bytes message = fake_drevik::encodeControl(text, &cipher);
    ASSERT_EQ(message.size(), 5u + 64u);
    camera.send(message);
    Bytes answer;
    ASSERT_TRUE(camera.receive(answer, 2000)) << "member names match without regard to case";
    ASSERT_EQ(answer.size(), 5u + 32u);
    auto decoded = fake_drevik::decode(answer, &cipher);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->length, 26u);
    EXPECT_EQ(decoded->text, "{\"operation\":\"handshake\"}");
}

// What a data message of each kind looks like on the wire with a cipher.
struct WireCase {
    const char* name;
    uint8_t kind;
    uint8_t flag;
    size_t body;
    size_t wire_body;  // bytes after the 9-byte header
    size_t encrypted;  // leading wire bytes under the cipher
};

TEST_F(StreamsService, DataMessagesAreEncryptedAsTheirKindSays) {
    const WireCase cases[] = {
        {"key frame of 1000 bytes: its first 128", 1, 0, 1000, 1000, 128},
        {"key frame of 100 bytes: all, padded", 1, 0, 100, 112, 112},
        {"key frame of 128 bytes: all", 1, 0, 128, 128, 128},
        {"key frame of 129 bytes: the first 128", 1, 0, 129, 129, 128},
        {"application message: all, padded", 6, 0, 70, 80, 80},
        {"application message from a client: the plain flag is dropped", 6, 1, 70, 80, 80},
        {"further video frame: plain", 2, 0, 300, 300, 0},
        {"audio frame: plain", 4, 0, 50, 50, 0},
        {"empty body: nothing to encrypt", 6, 0, 0, 0, 0},
    };
    PeerLink camera;
    ServiceRecorder& r = recorder();
    const uint32_t id = introducedClient(camera, 0, r);
    const SessionCipher cipher = installCipher(id);
    for (const WireCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes body = pattern(c.body, static_cast<uint8_t>(c.body));
        const size_t first = body.size() / 3;
        const char* start = c.body > 0 ? reinterpret_cast<const char*>(body.data()) : "";
        ASSERT_EQ(sservice_stream_senddata(id, 3, 1, c.kind, start,
                                           reinterpret_cast<const char*>(body.data() + first),
                                           static_cast<uint32_t>(first), static_cast<uint32_t>(body.size() - first),
                                           0, c.flag),
                  0);
        Bytes unit;
        ASSERT_TRUE(camera.receive(unit, 2000));
        ASSERT_EQ(unit.size(), 9 + c.wire_body);
        EXPECT_EQ(unit[0], 2);
        EXPECT_EQ(u32at(unit, 1), c.body) << "the header says the plain length";
        EXPECT_EQ(unit[5], 3);
        EXPECT_EQ(unit[6], 1);
        EXPECT_EQ(unit[7], c.kind);
        EXPECT_EQ(unit[8], 0) << "a client never marks its data plain";
        Bytes clear(unit.begin() + 9, unit.end());
        if (c.encrypted > 0) {
            const Bytes plain = fake_drevik::aesDecrypt(cipher, clear.data(), c.encrypted);
            std::copy(plain.begin(), plain.end(), clear.begin());
        }
        EXPECT_EQ(Bytes(clear.begin(), clear.begin() + static_cast<std::ptrdiff_t>(c.body)), body);
        EXPECT_EQ(Bytes(clear.begin() + static_cast<std::ptrdiff_t>(c.body), clear.end()),
                  Bytes(c.wire_body - c.body, 0));
        if (c.encrypted > 0 && c.encrypted < c.wire_body) {
            EXPECT_EQ(Bytes(unit.begin() + 9 + static_cast<std::ptrdiff_t>(c.encrypted), unit.end()),
                      Bytes(body.begin() + static_cast<std::ptrdiff_t>(c.encrypted), body.end()))
                << "the rest travels as it is";
        }
    }
}

TEST_F(StreamsService, ApplicationMessageMarkedPlainOnAServiceConnectionIsSentPlain) {
    PeerLink camera;
    ServiceRecorder& r = recorder();
    const uint32_t conn = serviceWithCamera(camera, r);
    const SessionCipher cipher = installCipher(conn);
    const Bytes body = pattern(40);
    ASSERT_EQ(sendData(conn, 6, body, 1), 0);
    Bytes unit;
    ASSERT_TRUE(camera.receive(unit, 2000));
    auto plain = fake_drevik::decode(unit, nullptr);
    ASSERT_TRUE(plain.has_value());
    EXPECT_EQ(plain->data.flag, 1);
    EXPECT_EQ(plain->data.body, body);
    ASSERT_EQ(sendData(conn, 6, body, 0), 0);
    ASSERT_TRUE(camera.receive(unit, 2000));
    EXPECT_EQ(unit.size(), 9u + 48u);
    auto decoded = fake_drevik::decode(unit, &cipher);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->data.body, body);
}

TEST_F(StreamsService, BadMessagesAreDroppedAndTheConnectionStays) {
    PeerLink camera;
    ServiceRecorder& r = recorder();
    const uint32_t id = introducedClient(camera, 0, r);
    const SessionCipher cipher = installCipher(id);
    fake_drevik::DataMessage good;
    good.channel = 2;
    good.stream = 5;
    good.kind = 6;
    auto goodOne = [&](uint8_t seed) {
        good.body = pattern(30, seed);
        camera.send(fake_drevik::encodeData(good, &cipher));
    };
    struct Bad {
        const char* name;
        Bytes message;
        const char* log;
    };
    fake_drevik::DataMessage odd{1, 0, 6, 0, pattern(20)};
    Bytes overlong = fake_drevik::encodeData(fake_drevik::DataMessage{1, 0, 2, 0, pattern(10)}, nullptr);
    overlong[1] = 100;
    Bytes odd_control{1, 21, 0, 0, 0};
    odd_control.resize(5 + 20, 'x');
    const Bad bad[] = {
        {"encrypted part not a multiple of 16", fake_drevik::encodeData(odd, nullptr), "decrypt err size = 24\n"},
        {"control under its header", Bytes{1, 0, 0}, "size = 3 under its header"},
        {"data under its header", Bytes{2, 0, 0, 0, 0, 1, 1, 6}, "size = 8 under its header"},
        {"body length over what arrived", overlong, "body length = 100 over received = 10"},
        {"unknown type", Bytes{7, 1, 2, 3, 4, 5}, "type = 7 size = 6"},
        {"control text not a multiple of 16", odd_control, "decrypt err size = 20\n"},
        {"control text not JSON", fake_drevik::encodeControl("not json at all", &cipher), "data err\n"},
        {"no operation", fake_drevik::encodeControl("{\"op\":\"handshake\"}", &cipher), "data err\n"},
        {"operation not a string", fake_drevik::encodeControl("{\"operation\":7}", &cipher), "data err\n"},
    };
    goodOne(0);
    ASSERT_TRUE(r.waitMessages(1));
    uint8_t seed = 1;
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.name);
        LogCapture::take();
        camera.send(b.message);
        goodOne(seed);
        ASSERT_TRUE(r.waitMessages(seed + 1u));
        EXPECT_EQ(r.messages().back().body, pattern(30, seed)) << "the next valid message comes through";
        EXPECT_TRUE(LogCapture::contains(LogCapture::take(), b.log));
        ++seed;
    }
    EXPECT_EQ(r.messages().size(), static_cast<size_t>(seed));
    EXPECT_TRUE(r.statuses().empty());
}

TEST_F(StreamsService, ReceivedMediaReachesBothCallbacks) {
    PeerLink camera;
    ServiceRecorder& r = recorder();
    const uint32_t id = introducedClient(camera, 0, r);
    const SessionCipher cipher = installCipher(id);
    const fake_drevik::DataMessage key{4, 1, 1, 0, pattern(300, 9)};
    camera.send(fake_drevik::encodeData(key, &cipher));
    ASSERT_TRUE(r.waitMessages(1));
    const auto m = r.messages()[0];
    EXPECT_EQ(m.nodeid, id);
    EXPECT_EQ(m.usrdata, r.self());
    EXPECT_EQ(m.channel, 4);
    EXPECT_EQ(m.stream, 1);
    EXPECT_EQ(m.kind, 1);
    EXPECT_EQ(m.body, key.body) << "the first 128 bytes were decrypted, the rest came plain";
    EXPECT_EQ(m.msgtype, 2u);
    ASSERT_EQ(r.raws().size(), 1u);
    const auto raw = r.raws()[0];
    ASSERT_EQ(raw.data.size(), 304u);
    EXPECT_EQ(Bytes(raw.data.begin(), raw.data.begin() + 4), (Bytes{4, 1, 1, 0}));
    EXPECT_EQ(Bytes(raw.data.begin() + 4, raw.data.end()), key.body);
}

TEST_F(StreamsService, ServiceConnectionsReportToTheirServiceAndLogOut) {
    PeerLink camera;
    ServiceRecorder& r = recorder();
    uint32_t service = 0;
    const uint32_t conn = serviceWithCamera(camera, r, &service);
    ASSERT_NE(conn, 0u);
    ASSERT_EQ(sservice_bind_usrdata(conn, 4242), 0);
    camera.send(fake_drevik::encodeData(fake_drevik::DataMessage{0, 16, 6, 0, pattern(64)}, nullptr));
    ASSERT_TRUE(r.waitMessages(1));
    EXPECT_EQ(r.messages()[0].nodeid, conn);
    EXPECT_EQ(r.messages()[0].usrdata, 4242u);

    ss_serviceinfo_s* info = new ss_serviceinfo_s;
    ASSERT_EQ(sservice_getserviceinfo(service, 0, info), 0);
    EXPECT_EQ(info->servertype, 3u);
    EXPECT_EQ(info->connectcounts, 1u);
    EXPECT_EQ(info->clients[0].servertype, 13u);
    EXPECT_EQ(info->clients[0].ip, drevik_test::loopback());
    EXPECT_EQ(info->clients[0].port, camera.port());
    EXPECT_EQ(info->clients[0].streambufflen, 1048576u);
    EXPECT_EQ(sservice_getserviceinfo(r.self(), 1, info), 0) << "found by its user data";
    EXPECT_EQ(sservice_getserviceinfo(conn, 0, info), -3);
    delete info;

    camera.send(fake_drevik::encodeControl("{\"operation\":\"logout\"}", nullptr));
    EXPECT_TRUE(gone(conn));
    EXPECT_TRUE(r.statuses().empty()) << "a connection that never logged in goes without reports";
}

TEST_F(StreamsService, ClientInfoByIdAndByUserData) {
    PeerLink camera;
    ServiceRecorder& r = recorder();
    const uint32_t id = connect(camera, 2, r);
    ASSERT_NE(id, 0u);
    ss_clientinfo_s info{};
    ASSERT_EQ(sservice_getclientinfo(id, 0, &info), 0);
    EXPECT_EQ(info.servertype, 13u);
    EXPECT_EQ(info.roletype, 5u);
    EXPECT_EQ(info.ip, drevik_test::loopback());
    EXPECT_EQ(info.port, camera.port());
    EXPECT_EQ(info.streambufflen, 1048576u);
    EXPECT_EQ(sservice_getclientinfo(r.self(), 1, &info), 0);
    EXPECT_EQ(sservice_getclientinfo(999999, 0, &info), -1);
    EXPECT_EQ(sservice_getclientinfo(12345, 1, &info), -2);
    ssystem_meminfo_stat mem{};
    EXPECT_EQ(sservice_get_meminfo(&mem), 0);
}

TEST_F(StreamsService, LoginTimeOutRunsFromTheConnectCall) {
    PeerLink silent;
    silent.setSilent(true);
    ServiceRecorder& r = recorder();
    const auto start = Clock::now();
    const uint32_t id = connect(silent, 2, r, 2);
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(r.waitStatuses(1, 4000));
    const auto s = r.statuses()[0];
    EXPECT_EQ(s.nodeid, id);
    EXPECT_EQ(s.status, 2u);
    EXPECT_EQ(s.role, 5u);
    EXPECT_GE(s.at - start, std::chrono::milliseconds(2000));
    EXPECT_LT(s.at - start, std::chrono::milliseconds(2500));
    EXPECT_TRUE(gone(id));
    EXPECT_EQ(r.statuses().size(), 1u);
    EXPECT_EQ(r.clientCloses(), 1);
}

TEST_F(StreamsService, HeartbeatTimeOutWithoutLoginTimeOut) {
    PeerLink silent;
    silent.setSilent(true);
    ServiceRecorder& r = recorder();
    ss_param_s param = drevik_test::connectParam(silent.port(), 0, r.self());
    param.logintimeout = 0;
    param.heartbeat_timeinterval = 1;
    param.heartbeat_timeoutcounts = 2;
    const ss_callbacks_s cbs = r.callbacks();
    const auto start = Clock::now();
    const uint32_t id = sservice_connect(&param, &cbs);
    ASSERT_TRUE(r.waitStatuses(1, 4000));
    EXPECT_EQ(r.statuses()[0].status, 5u);
    EXPECT_GE(r.statuses()[0].at - start, std::chrono::milliseconds(2000));
    EXPECT_LT(r.statuses()[0].at - start, std::chrono::milliseconds(2500));
    EXPECT_TRUE(LogCapture::contains(LogCapture::take(), "handshake time out nodeid = " + std::to_string(id) + "\n"));
}

TEST_F(StreamsService, DestroyReportsStatusThreeOnce) {
    PeerLink camera;
    ServiceRecorder& r = recorder();
    const uint32_t id = connect(camera, 2, r);
    ASSERT_EQ(sservice_destroy(id), 0);
    // The sweep reports before the node goes: once gone, nothing follows.
    EXPECT_TRUE(gone(id));
    ASSERT_EQ(r.statuses().size(), 1u);
    EXPECT_EQ(r.statuses()[0].status, 3u);
    EXPECT_EQ(r.clientCloses(), 1);
    EXPECT_EQ(sservice_destroy(id), -1);
}

TEST_F(StreamsService, LoggedInClientSendsHandshakesEveryInterval) {
    PeerLink camera;
    ServiceRecorder& r = recorder();
    ss_param_s param = drevik_test::connectParam(camera.port(), 0, r.self());
    param.heartbeat_timeinterval = 1;
    param.heartbeat_timeoutcounts = 30;
    const ss_callbacks_s cbs = r.callbacks();
    const uint32_t id = sservice_connect(&param, &cbs);
    Bytes login;
    ASSERT_TRUE(camera.receive(login, 2000));
    tree_node* node = sservice_find_node(id);
    ss_client_of(node)->last_handshake_tick.store(ss_now_tick());
    ss_client_of(node)->logged_in.store(1);  // as the login answer leaves it
    tree_node_unref(node);
    std::vector<Clock::time_point> at;
    Bytes unit;
    while (at.size() < 3 && camera.receive(unit, 2500)) {
        auto d = fake_drevik::decode(unit, nullptr);
        ASSERT_TRUE(d.has_value());
        EXPECT_EQ(d->text, "{\"operation\":\"handshake\"}");
        at.push_back(Clock::now());
    }
    ASSERT_EQ(at.size(), 3u);
    for (size_t i = 1; i < at.size(); ++i) {
        EXPECT_GT(at[i] - at[i - 1], std::chrono::milliseconds(800));
        EXPECT_LT(at[i] - at[i - 1], std::chrono::milliseconds(1300));
    }
}

TEST_F(StreamsService, LoggedInClientClosedHereSaysLogoutFirst) {
    PeerLink camera;
    ServiceRecorder& r = recorder();
    const uint32_t id = introducedClient(camera, 0, r);
    tree_node* node = sservice_find_node(id);
    ss_client_of(node)->logged_in.store(1);
    tree_node_unref(node);
    ASSERT_EQ(sservice_destroy(id), 0);
    Bytes unit;
    ASSERT_TRUE(camera.receive(unit, 2000));
    auto decoded = fake_drevik::decode(unit, nullptr);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->text, "{\"operation\":\"logout\"}");
    ASSERT_TRUE(r.waitStatuses(1));
    EXPECT_EQ(r.statuses()[0].status, 3u);
}

TEST_F(StreamsService, ChannelStatisticsRollAboutOnceASecond) {
    PeerLink camera;
    ServiceRecorder& r = recorder();
    const uint32_t conn = serviceWithCamera(camera, r);
    ASSERT_NE(conn, 0u);
    const Bytes frame = pattern(500);
    for (int i = 0; i < 5; ++i) ASSERT_EQ(sendData(conn, 1, frame, 0, 2, 1), 0);
    ss_clientinfo_s info{};
    // Channel 2, stream 1 among the connection's channels (the handshake
    // answer went out on channel 0).
    auto entry = [&]() -> const ss_channelinfo_s* {
        sservice_getclientinfo(conn, 0, &info);
        for (uint32_t i = 0; i < info.channelcounts; ++i)
            if (info.channels[i].channel == 2 && info.channels[i].streamtype == 1) return &info.channels[i];
        return nullptr;
    };
    // The frames land in the running period; a roll makes them the last one.
    ASSERT_TRUE(waitUntil([&] { return entry() != nullptr && entry()->invideoframecounts == 5; }, 2500));
    EXPECT_EQ(entry()->inallvideoframecounts, 5u);
    EXPECT_EQ(entry()->lostallvideoframecounts, 0u);
    ASSERT_TRUE(waitUntil([&] { return entry()->invideoframecounts == 0; }, 2500))
        << "the next roll closes an empty period";
    EXPECT_EQ(entry()->inallvideoframecounts, 5u);
}

TEST_F(StreamsService, FailedStreamSendClosesTheConnection) {
    PeerLink camera;
    ServiceRecorder& r = recorder();
    const uint32_t id = connect(camera, 0, r);
    tree_node* held = sservice_find_node(id);
    const Bytes huge(70000, 1);  // no datagram carries it
    EXPECT_EQ(sendData(id, 6, huge), 0);
    EXPECT_EQ(tree_node_get_errtype(held), 9);
    tree_node_unref(held);
    ASSERT_TRUE(r.waitStatuses(1));
    EXPECT_EQ(r.statuses()[0].status, 5u);
}

TEST_F(StreamsService, ControlFrameTheStreamCannotQueueClosesTheConnection) {
    PeerLink camera;
    camera.useKcp(0);
    ServiceRecorder& r = recorder();
    const uint32_t id = connect(camera, 2, r);
    ASSERT_NE(id, 0u);
    // Two parts that add up to more than a KCP send takes. Only address space:
    // a refused send reads none of it.
    const uint32_t part1 = 0x7FFFFFF0u, part2 = 0x20u;
    const size_t span = size_t{part1} + part2;
    void* area = mmap(nullptr, span, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (area == MAP_FAILED) GTEST_SKIP() << "no room for 2 GiB of address space";
    const char* bytes = static_cast<const char*>(area);
    tree_node* held = sservice_find_node(id);
    EXPECT_EQ(sservice_stream_senddata(id, 0, 16, 6, bytes, bytes + part1, part1, part2, 0, 0), 0);
    EXPECT_EQ(tree_node_get_errtype(held), 9);
    tree_node_unref(held);
    munmap(area, span);
    ASSERT_TRUE(r.waitStatuses(1));
    EXPECT_EQ(r.statuses()[0].status, 5u);
}

TEST_F(StreamsService, SendWithoutIdOrDataOrNodeIsRefused) {
    EXPECT_EQ(sservice_stream_senddata(0, 0, 0, 6, "x", nullptr, 1, 0, 0, 0), -1);
    EXPECT_EQ(sservice_stream_senddata(5, 0, 0, 6, nullptr, nullptr, 0, 0, 0, 0), -1);
    EXPECT_EQ(sservice_stream_senddata(999999, 0, 0, 6, "x", nullptr, 1, 0, 0, 0), -2);
}

TEST_F(StreamsService, ExitClosesEveryConnection) {
    PeerLink camera;
    ServiceRecorder& r = recorder();
    connect(camera, 2, r);
    connect(camera, 0, r);
    ASSERT_EQ(sservice_exit(), 0);
    ASSERT_EQ(r.statuses().size(), 2u);
    for (const auto& s : r.statuses()) EXPECT_EQ(s.status, 3u);
    EXPECT_EQ(sservice_exit(), 0) << "a second exit has nothing to do";
    ASSERT_EQ(sservice_init(), 0) << "and the service starts again";
}

TEST_F(StreamsService, SessionCipherReplacedWhileOthersSend) {
    PeerLink camera;
    ServiceRecorder& r = recorder();
    const uint32_t id = introducedClient(camera, 0, r);
    std::atomic<bool> stop{false};
    std::vector<std::thread> senders;
    for (int t = 0; t < 3; ++t)
        senders.emplace_back([&, t] {
            const Bytes body = pattern(200, static_cast<uint8_t>(t));
            while (!stop) sendData(id, t == 0 ? 6 : 1, body);
        });
    std::atomic<int> replaced{0};
    std::thread replacer([&] {
        while (!stop) {
            installCipher(id);
            ++replaced;
        }
    });
    // Long enough for sends to meet many replacements.
    waitUntil([&] { return replaced >= 200 && camera.datagrams() >= 200; });
    stop = true;
    for (auto& s : senders) s.join();
    replacer.join();
    EXPECT_GT(camera.datagrams(), 0u);
    EXPECT_TRUE(r.statuses().empty()) << "no send failed";
}
