// The streams service over the WebSocket transport (types 1 and 11), and the
// message thread pool's handler into its frame delivery.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "log_capture.h"
#include "streams_service/ss_param.h"
#include "streams_service/ss_wrap.h"
#include "streams_service/ws/ws.h"
#include "streams_service_app/message_deal_threadpool.h"
#include "streams_service_app/ss_node.h"
#include "streams_service_app/streams_service_app.h"
#include "testsupport/wait.h"
#include "ws_test_peer.h"

using drevik_test::freePort;
using drevik_test::LogCapture;
using namespace std::chrono_literals;

namespace {

struct Media {
    uint64_t service;
    uint32_t nodeid;
    uint64_t usrdata;
    uint8_t channel, stream, kind;
    std::string body;
    pthread_t thread;
};

class MediaRecorder {
public:
    static MediaRecorder& get() {
        static MediaRecorder r;
        return r;
    }
    static void onmessage_ex(uint64_t service, uint32_t nodeid, uint64_t usrdata, uint8_t channel, uint8_t stream,
                             uint8_t kind, const uint8_t* body, uint32_t len, uint32_t) {
        MediaRecorder& r = get();
        std::lock_guard<std::mutex> g(r.m_);
        r.got_.push_back({service, nodeid, usrdata, channel, stream, kind,
                          std::string(reinterpret_cast<const char*>(body), len), pthread_self()});
        r.cv_.notify_all();
    }
    std::vector<Media> waitFor(uint64_t usrdata, size_t n, std::chrono::milliseconds limit = 30000ms) {
        std::unique_lock<std::mutex> l(m_);
        auto mine = [&] {
            std::vector<Media> out;
            for (const auto& m : got_)
                if (m.usrdata == usrdata) out.push_back(m);
            return out;
        };
        cv_.wait_for(l, limit, [&] { return mine().size() >= n; });
        return mine();
    }
    size_t count(uint64_t usrdata) {
        std::lock_guard<std::mutex> g(m_);
        return static_cast<size_t>(
            std::count_if(got_.begin(), got_.end(), [&](const Media& m) { return m.usrdata == usrdata; }));
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    std::vector<Media> got_;
};

class StreamsEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        ssystem_set_log_cb(LogCapture::serviceSink);
        ASSERT_EQ(sservice_init(), 0);
    }
    void TearDown() override {
        sservice_exit();
        ssystem_set_log_cb(nullptr);
    }
};

const auto* g_env = ::testing::AddGlobalTestEnvironment(new StreamsEnvironment);

uint32_t acceptEveryAccount(uint64_t, uint32_t, uint64_t, const char*, const char*, uint32_t, const uint8_t*, uint32_t) {
    return 1;
}

// The service accepts the client's login: a refused one closes both ends,
// and whatever is still on its way to the client is dropped.
ss_callbacks_s mediaCallbacks() {
    ss_callbacks_s cbs{};
    cbs.onmessage_ex = MediaRecorder::onmessage_ex;
    cbs.oncheckauth = acceptEveryAccount;
    return cbs;
}

// A service on a free port and a client connected to it over WebSocket; the
// service side's connection id once a message has come through.
struct Pair {
    uint32_t service = 0;
    uint32_t client = 0;
};

Pair connectPair(uint64_t serviceData, uint64_t clientData) {
    Pair p;
    const uint16_t port = freePort();
    ss_service_param_s sp{};
    sp.transport = SS_TRANSPORT_WS;
    sp.port = port;
    sp.usrdata = serviceData;
    const ss_callbacks_s cbs = mediaCallbacks();
    p.service = sservice_create(&sp, &cbs);
    ss_param_s cp{};
    cp.transport = SS_TRANSPORT_WS_CONN;
    cp.ip = htonl(INADDR_LOOPBACK);
    cp.port = port;
    cp.usrdata = clientData;
    std::strcpy(cp.user, "viewer");
    std::strcpy(cp.password, "pw");
    p.client = sservice_connect(&cp, &cbs);
    return p;
}

std::string header64(char fill) { return std::string(64, fill); }

// Sends a media frame until `n` messages for `usrdata` have arrived. On a
// loaded machine a connection's congestion check may refuse the frame (a
// chunk, such as the handshake, queued longer than 3 s) and says so in the
// log; the frame is then sent again instead of being waited for.
bool deliver(MediaRecorder& r, uint64_t usrdata, size_t n, const std::function<int()>& send) {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (r.count(usrdata) < n && std::chrono::steady_clock::now() < deadline) {
        LogCapture::take();
        if (send() != 0) return false;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        ostrel::testsupport::waitUntil(
            [&] { return r.count(usrdata) >= n || LogCapture::seen("ws_buffer_indata err ret = -2"); }, left);
    }
    return r.count(usrdata) >= n;
}

}  // namespace

TEST(WsStreamsService, DispatchFillsTheWebSocketTable) {
    for (uint32_t type : {uint32_t{SS_TRANSPORT_WS}, uint32_t{SS_TRANSPORT_WS_CONN}}) {
        const ss_wrap_ops_s* ops = ss_wrap_get_ops(type);
        ASSERT_NE(ops, nullptr);
        EXPECT_EQ(ops->getpeeraddr, ws_get_addr);
        EXPECT_EQ(ops->sendframe, ws_sendframe);
        EXPECT_EQ(ops->create, ws_socket_create);
        EXPECT_EQ(ops->set_security_ssession, nullptr);
        uint16_t conv = 1;
        EXPECT_EQ(ss_wrap_set_security_ssession(1, type, &conv), -1);
    }
}

TEST(WsStreamsService, DataMessagesBothWays) {
    MediaRecorder& r = MediaRecorder::get();
    const Pair p = connectPair(0x51, 0x61);
    ASSERT_NE(p.service, 0u);
    ASSERT_NE(p.client, 0u);

    // Client to service: the client layer's form (kind 6, a 64-byte header
    // and the payload), then a key frame.
    const std::string head = header64('h');
    const std::string payload(70 * 1024, 'p');
    // The connection opens asynchronously: a send before onopen may find the
    // transport still connecting, which only queues behind the request.
    ASSERT_EQ(sservice_stream_senddata(p.client, 1, 0, 6, head.data(), payload.data(), 64,
                                       static_cast<uint32_t>(payload.size()), 0, 0),
              0);
    // A service connection's own user data is 0 until bound.
    ASSERT_TRUE(deliver(r, 0, 2, [&] { return sservice_stream_senddata(p.client, 2, 1, 1, "key", "frame", 3, 5, 0, 0); }));
    auto got = r.waitFor(0, 2, 0ms);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].service, 0x51u);
    EXPECT_EQ(got[0].channel, 1);
    EXPECT_EQ(got[0].kind, 6);
    EXPECT_EQ(got[0].body, head + payload);
    EXPECT_EQ(got[1].channel, 2);
    EXPECT_EQ(got[1].stream, 1);
    EXPECT_EQ(got[1].kind, 1);
    EXPECT_EQ(got[1].body, "keyframe");
    const uint32_t serviceconn = got[0].nodeid;
    EXPECT_NE(serviceconn, p.client);

    // Service connection to client.
    ASSERT_TRUE(
        deliver(r, 0x61, 1, [&] { return sservice_stream_senddata(serviceconn, 3, 0, 2, "video", nullptr, 5, 0, 0, 0); }));
    got = r.waitFor(0x61, 1, 0ms);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].service, 0u);
    EXPECT_EQ(got[0].nodeid, p.client);
    EXPECT_EQ(got[0].body, "video");

    // Closing the client here drops the service's side of it too.
    EXPECT_EQ(sservice_destroy(p.client), 0);
    EXPECT_TRUE(ostrel::testsupport::waitUntil(
        [&] { return sservice_stream_senddata(serviceconn, 0, 0, 6, "x", nullptr, 1, 0, 0, 0) == -2; }, 5000, 20));
    sservice_destroy(p.service);
}

TEST(WsStreamsService, ThreadPoolHandsMediaToTheClientsDelivery) {
    MediaRecorder& r = MediaRecorder::get();
    const Pair p = connectPair(0x52, 0x62);
    ASSERT_NE(p.client, 0u);

    // The media message as the service hands it on: channel, stream, kind,
    // flag, then the body.
    const std::string msg = std::string("\x04\x01\x02\x00", 4) + "pooled";
    ASSERT_EQ(messsage_deal_threadpool_create(2, threadpool_deal_message_cb), 0);
    ASSERT_EQ(messsage_deal_threadpool_post(p.client, reinterpret_cast<const uint8_t*>(msg.data()),
                                            static_cast<int>(msg.size()), 2),
              0);
    auto got = r.waitFor(0x62, 1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].channel, 4);
    EXPECT_EQ(got[0].stream, 1);
    EXPECT_EQ(got[0].kind, 2);
    EXPECT_EQ(got[0].body, "pooled");
    EXPECT_FALSE(pthread_equal(got[0].thread, pthread_self()));
    EXPECT_EQ(messsage_deal_threadpool_destroy(), 0);

    std::vector<uint8_t> bytes(msg.begin(), msg.end());
    EXPECT_EQ(threadpool_deal_message_cb(0xFFFFFF0u, bytes.data(), static_cast<int>(bytes.size()), 2), 0);
    LogCapture::take();
    // Held, so the sweep cannot free the closed node before the handler sees it.
    tree_node* held = sservice_find_node(p.client);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(sservice_destroy(p.client), 0);
    EXPECT_EQ(threadpool_deal_message_cb(p.client, bytes.data(), static_cast<int>(bytes.size()), 2), -1);
    tree_node_unref(held);
    EXPECT_TRUE(LogCapture::contains(LogCapture::take(),
                                     "clientnodeid = " + std::to_string(p.client) + " errtype = 3"));
    // The handler delivers within the call: nothing of it can come later.
    EXPECT_EQ(r.waitFor(0x62, 2, 0ms).size(), 1u);
    sservice_destroy(p.service);
}
