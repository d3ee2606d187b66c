// The login exchange and the stream channels with both ends in the library:
// a service on 127.0.0.1 and version-2 clients of the streams service; raw
// peers (the fake camera's link) where a misbehaving client is needed.
#include <cjson/cJSON.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "service_fixture.h"

using drevik_test::waitUntil;
using drevik_test::LogCapture;
using drevik_test::ServiceRecorder;
using fake_drevik::Bytes;
using fake_drevik::PeerLink;

namespace {

class ServiceLogin : public drevik_test::ServiceFixture {
protected:
    void SetUp() override {
        ServiceFixture::SetUp();
        port_ = drevik_test::freeUdpPort();
        service_ = listen(port_, served_, max_);
        ASSERT_NE(service_, 0u);
    }

    // A version-2 client of the service; its statuses go to `r`.
    uint32_t client(ServiceRecorder& r, const char* user = "viewer", const char* password = "pass-1234",
                    uint32_t version = 2) {
        ss_param_s p = drevik_test::connectParam(port_, version, r.self());
        std::strncpy(p.user, user, sizeof p.user - 1);
        std::strncpy(p.password, password, sizeof p.password - 1);
        p.logintimeout = 3;
        const ss_callbacks_s cbs = r.callbacks();
        return sservice_connect(&p, &cbs);
    }

    // Waits for the client's first status.
    uint32_t statusOf(ServiceRecorder& r) {
        if (!r.waitStatuses(1, 4000)) return 0;
        return r.statuses()[0].status;
    }

    // A raw peer of the service, speaking KCP with conversation 0.
    PeerLink& rawPeer() {
        PeerLink& p = peers_.emplace_back();
        p.setRemote(drevik_test::loopback(), port_);
        p.useKcp(0);
        return p;
    }

    // The answer to a text, both under `cipher` (none: plain).
    std::string ask(PeerLink& peer, const std::string& text, int timeout_ms = 2000,
                    const fake_drevik::SessionCipher* cipher = nullptr) {
        peer.send(fake_drevik::encodeControl(text, cipher));
        Bytes unit;
        if (!peer.receive(unit, timeout_ms)) return "";
        auto d = fake_drevik::decode(unit, cipher);
        return d ? d->text : "";
    }

    // A raw peer's login with these heartbeat members (JSON values as
    // written); the session cipher it gets into *cipher. False when refused.
    bool loginRaw(PeerLink& peer, const std::string& interval, const std::string& count,
                  fake_drevik::SessionCipher* cipher) {
        char key[PACKET_AES_KEY_TEXT_LEN + 1] = {0};
        char user[PACKET_AES_WORK_SIZE] = {0};
        char password[PACKET_AES_WORK_SIZE] = {0};
        if (getencrypt_user_pass(key, "viewer", "pass-1234", user, password, PACKET_AES_WORK_SIZE) != 0) return false;
        const std::string answer = ask(peer, std::string("{\"operation\":\"login\", \"param\":{\"user\":\"") + user +
                                                 "\", \"password\":\"" + password +
                                                 "\", \"heartbeat_timeinterval\":" + interval +
                                                 ", \"heartbeat_timeoutcounts\":" + count +
                                                 ", \"sessionid\":0, \"encryptionkey\":\"" + key +
                                                 "\", \"roletype\":5}}");
        cJSON* json = cJSON_Parse(answer.c_str());
        const cJSON* code = cJSON_GetObjectItem(json, "code");
        const cJSON* text = cJSON_GetObjectItem(json, "encryptionkey");
        std::optional<Bytes> iv;
        if (cJSON_IsNumber(code) && code->valueint == 0 && cJSON_IsString(text))
            iv = fake_drevik::base64Decode(text->valuestring);
        cJSON_Delete(json);
        if (!iv || iv->size() != 16) return false;
        cipher->key = keys_.packetKey();
        std::copy(iv->begin(), iv->end(), cipher->iv.begin());
        return true;
    }

    // The heartbeat interval and count a service connection keeps.
    std::pair<uint32_t, uint32_t> heartbeatOf(uint32_t nodeid) {
        tree_node* n = sservice_find_node(nodeid);
        std::pair<uint32_t, uint32_t> values{0, 0};
        if (ss_serviceconn_node_s* s = ss_serviceconn_of(n)) values = {s->hb_interval.load(), s->hb_count.load()};
        tree_node_unref(n);
        return values;
    }

    // The service connections of this raw peer (by its port): a peer of an
    // earlier case may still be heard after its connection went.
    std::vector<uint32_t> connectionsOf(const PeerLink& peer) {
        std::vector<uint32_t> mine;
        for (uint32_t id : drevik_test::nodeIds(sservice_root(), 5)) {
            tree_node* n = sservice_find_node(id);
            if (ss_serviceconn_node_s* s = ss_serviceconn_of(n))
                if (s->port == peer.port()) mine.push_back(id);
            tree_node_unref(n);
        }
        return mine;
    }

    uint32_t max_ = 0;
    uint16_t port_ = 0;
    uint32_t service_ = 0;
    ServiceRecorder& served_ = recorder();
    std::list<PeerLink> peers_;
};

class ServiceLoginOfTwo : public ServiceLogin {
protected:
    void SetUp() override {
        max_ = 2;
        ServiceLogin::SetUp();
    }
};

// One connection at most, and a login time-out of one second.
class ServiceLoginOfOne : public ServiceLogin {
protected:
    void SetUp() override {
        max_ = 1;
        keys_.rewrite(keys_.settingsText() + "drevik_login_timeout_s = 1\n");
        ServiceLogin::SetUp();
    }
};

const char kHandshake[] = "{\"operation\":\"handshake\"}";

}  // namespace

TEST_F(ServiceLogin, VersionTwoClientLogsInWithPreloginAndTwoKeys) {
    ServiceRecorder& r = recorder();
    const uint32_t id = client(r, "viewer", "pass-1234");
    ASSERT_EQ(statusOf(r), 1u);
    EXPECT_EQ(r.statuses()[0].role, 5u);
    EXPECT_EQ(r.logins(), 1);
    ASSERT_TRUE(served_.waitStatuses(1));
    EXPECT_EQ(served_.statuses()[0].status, 1u);
    EXPECT_EQ(served_.statuses()[0].role, 5u);
    ASSERT_EQ(served_.auths().size(), 1u);
    EXPECT_EQ(served_.auths()[0].user, "viewer");
    EXPECT_EQ(served_.auths()[0].password, "pass-1234");
    // Both ends hold the second key: data goes through encrypted and back.
    const auto conns = serviceConnections(1);
    ASSERT_EQ(conns.size(), 1u);
    const std::vector<uint8_t> body(300, 0x5a);
    ASSERT_EQ(sservice_stream_senddata(conns[0], 1, 16, 6, reinterpret_cast<const char*>(body.data()), nullptr, 300, 0,
                                       0, 0),
              0);
    ASSERT_TRUE(r.waitMessages(1));
    EXPECT_EQ(r.messages()[0].body, body);
    ASSERT_EQ(sservice_stream_senddata(id, 2, 16, 6, reinterpret_cast<const char*>(body.data()), nullptr, 300, 0, 0, 0),
              0);
    ASSERT_TRUE(served_.waitMessages(1));
    EXPECT_EQ(served_.messages()[0].body, body);
}

TEST_F(ServiceLogin, CheckAuthVerdicts) {
    struct Case {
        uint32_t verdict;
        uint32_t status;  // at the client
    } const cases[] = {{0, 7}, {0xFFFFFFFFu, 8}, {1, 1}, {0xFFFFFFFEu, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.verdict);
        served_.auth_verdict = c.verdict;
        ServiceRecorder& r = recorder();
        const uint32_t id = client(r);
        EXPECT_EQ(statusOf(r), c.status);
        sservice_destroy(id);
        EXPECT_TRUE(gone(id));
    }
}

TEST_F(ServiceLogin, ServiceWithoutCheckAuthRefusesEveryLogin) {
    ss_service_param_s param{};
    param.transport = SS_TRANSPORT_UDP;
    param.port = drevik_test::freeUdpPort();
    ServiceRecorder& open = recorder();
    ss_callbacks_s cbs = open.callbacks();
    cbs.oncheckauth = nullptr;
    param.usrdata = open.self();
    ASSERT_NE(sservice_create(&param, &cbs), 0u);
    port_ = param.port;
    ServiceRecorder& r = recorder();
    client(r);
    EXPECT_EQ(statusOf(r), 7u) << "answered -4, the client closes with reason 7";
    EXPECT_TRUE(open.statuses().empty());
}

TEST_F(ServiceLoginOfTwo, ThirdLoginIsOverTheServiceMaximum) {
    ServiceRecorder& a = recorder();
    ServiceRecorder& b = recorder();
    ServiceRecorder& c = recorder();
    client(a);
    ASSERT_EQ(statusOf(a), 1u);
    client(b);
    ASSERT_EQ(statusOf(b), 1u);
    client(c);
    EXPECT_EQ(statusOf(c), 6u);
}

TEST_F(ServiceLogin, PreloginRequestsAreChecked) {
    PeerLink& peer = rawPeer();
    std::string answer = ask(peer, "{\"operation\":\"prelogin\", \"param\":{\"sessionid\":200704}}");  // 3 << 16 | 4096
    EXPECT_NE(answer.find("\"code\":-3"), std::string::npos) << answer;
    EXPECT_NE(answer.find("\"msg\":\"param err\""), std::string::npos);
    EXPECT_EQ(answer, "{\"operation\":\"prelogin_response\",\"code\":-3,\"msg\":\"param err\"}") << "compact, in order";
    PeerLink& other = rawPeer();
    answer = ask(other, "{\"operation\":\"prelogin\"}");
    EXPECT_NE(answer.find("\"code\":-3"), std::string::npos) << answer;
    PeerLink& third = rawPeer();
    answer = ask(third, "{\"operation\":\"prelogin\", \"param\":{\"sessionid\":135168}}");
    EXPECT_NE(answer.find("\"code\":0,\"msg\":\"success\",\"encryptionkey\":\""), std::string::npos) << answer;
}

TEST_F(ServiceLogin, LoginRequestsWithMissingOrBadPartsAreRefused) {
    struct Case {
        const char* name;
        std::string text;
        const char* code;
    };
    const std::string big(400, 'A');  // Base64 of 300 bytes: more than the 256 that fit
    const Case cases[] = {
        {"no param", "{\"operation\":\"login\"}", "\"code\":-3"},
        {"no user", "{\"operation\":\"login\", \"param\":{\"password\":\"x\", \"encryptionkey\":\"y\"}}", "\"code\":-4"},
        {"key not Base64 of 16 bytes",
         "{\"operation\":\"login\", \"param\":{\"user\":\"AAAAAAAAAAAAAAAAAAAAAA==\", "
         "\"password\":\"AAAAAAAAAAAAAAAAAAAAAA==\", \"encryptionkey\":\"abc\"}}",
         "\"code\":-1,\"msg\":\"getdecrypt err\""},
        {"extra data over 256 bytes",
         "{\"operation\":\"login\", \"param\":{\"user\":\"a\", \"password\":\"b\", \"encryptionkey\":\"c\", "
         "\"loginadddata\":\"" + big + "\"}}",
         "\"code\":-3,\"msg\":\"param err\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PeerLink& peer = rawPeer();
        const std::string answer = ask(peer, c.text);
        EXPECT_NE(answer.find(c.code), std::string::npos) << answer;
    }
    EXPECT_TRUE(served_.statuses().empty());
}

TEST_F(ServiceLogin, AccountLongerThanTheServiceTakesIsRefused) {
    ServiceRecorder& r = recorder();
    const std::string long_user(70, 'u');
    ss_param_s p = drevik_test::connectParam(port_, 2, r.self());
    std::memcpy(p.user, long_user.data(), sizeof p.user - 1);  // 31 of them
    std::string long_password(70, 'p');  // the client protects it in 108 characters
    std::memcpy(p.password, long_password.data(), long_password.size());
    p.logintimeout = 3;
    const ss_callbacks_s cbs = r.callbacks();
    sservice_connect(&p, &cbs);
    EXPECT_EQ(statusOf(r), 5u) << "code -1 \"getdecrypt err\"";
    EXPECT_TRUE(served_.auths().empty());
}

TEST_F(ServiceLogin, ExtraLoginDataReachesTheCheck) {
    ServiceRecorder& r = recorder();
    ss_param_s p = drevik_test::connectParam(port_, 2, r.self());
    std::strcpy(p.user, "viewer");
    std::strcpy(p.password, "pw");
    p.loginadddatalen = 200;
    for (int i = 0; i < 200; ++i) p.loginadddata[i] = static_cast<uint8_t>(i);
    p.logintimeout = 3;
    const ss_callbacks_s cbs = r.callbacks();
    sservice_connect(&p, &cbs);
    ASSERT_EQ(statusOf(r), 1u);
    ASSERT_EQ(served_.auths().size(), 1u);
    EXPECT_EQ(served_.auths()[0].extra, std::vector<uint8_t>(p.loginadddata, p.loginadddata + 200));
}

namespace {

std::mutex g_info_mutex;
std::string g_info;

void onDebugInfo(void*, const cJSON* info) {
    char* text = cJSON_PrintUnformatted(info);
    std::lock_guard<std::mutex> lock(g_info_mutex);
    g_info = text != nullptr ? text : "";
    cJSON_free(text);
}

}  // namespace

TEST_F(ServiceLogin, ClientGetsTheServiceDebugInformation) {
    ServiceRecorder& r = recorder();
    const uint32_t id = client(r);
    ASSERT_EQ(statusOf(r), 1u);
    {
        std::lock_guard<std::mutex> lock(g_info_mutex);
        g_info.clear();
    }
    ASSERT_EQ(sservice_get_debuginfo(id, nullptr, onDebugInfo), 0);
    ASSERT_TRUE(waitUntil([] {
        std::lock_guard<std::mutex> lock(g_info_mutex);
        return !g_info.empty();
    }));
    std::lock_guard<std::mutex> lock(g_info_mutex);
    EXPECT_EQ(g_info.find("{\"operation\":\"set_debuginfo_info\",\"timestamp\":"), 0u) << g_info;
    EXPECT_NE(g_info.find("\"version\":\"V1.1.8_B20250828_171729\""), std::string::npos);
    EXPECT_NE(g_info.find("\"system_info\":{\"openmempool\":0,"), std::string::npos);
    EXPECT_NE(g_info.find("\"service_info\":[{\"servertype\":3,"), std::string::npos);
    EXPECT_NE(g_info.find("\"connectcounts\":1,\"service_info_list\":[{\"servertype\":13,\"roletype\":5,"),
              std::string::npos)
        << g_info;
    EXPECT_EQ(sservice_get_debuginfo(999999, nullptr, onDebugInfo), -1);
}

TEST_F(ServiceLogin, ServiceStateIsForLoggedInPeersOnly) {
    sservice_streamchannel_open(1, 0);
    PeerLink& peer = rawPeer();
    LogCapture::take();
    EXPECT_EQ(ask(peer, "{\"operation\":\"get_debuginfo_info\", \"timestamp\":5}", 300), "");
    EXPECT_EQ(ask(peer, "{\"operation\":\"openclose_streamchannel\", \"param\":{\"channel\":1, \"streamtype\":0, "
                        "\"openflag\":1}}",
                  300),
              "");
    const auto lines = LogCapture::take();
    EXPECT_TRUE(LogCapture::contains(lines, "get_debuginfo_info before login dropped"));
    EXPECT_TRUE(LogCapture::contains(lines, "openclose_streamchannel before login dropped"));
    EXPECT_TRUE(drevik_test::nodeIds(sservice_root(), 4).empty());
    EXPECT_EQ(ask(peer, "{\"operation\":\"handshake\"}"), "{\"operation\":\"handshake\"}") << "the peer stays";
}

TEST_F(ServiceLogin, HeartbeatSettingsReachTheServiceConnection) {
    ServiceRecorder& r = recorder();
    const uint32_t id = client(r);
    ASSERT_EQ(statusOf(r), 1u);
    ASSERT_EQ(sservice_set_heartbeat(id, 7, 4), 0);
    const auto conns = serviceConnections(1);
    ASSERT_TRUE(waitUntil([&] {
        tree_node* n = sservice_find_node(conns[0]);
        const bool set = ss_serviceconn_of(n)->hb_interval.load() == 7 && ss_serviceconn_of(n)->hb_count.load() == 4;
        tree_node_unref(n);
        return set;
    }));
    tree_node* c = sservice_find_node(id);
    EXPECT_EQ(ss_client_of(c)->hb_interval.load(), 7u);
    tree_node_unref(c);
    EXPECT_EQ(sservice_set_heartbeat(999999, 1, 1), -1);
}

// Heartbeat values come from the peer: whatever it writes, the connection
// keeps 1..3600 s and 1..100 counts (the defaults below 1), in its login and
// in "set_heartbeat_info" alike.
TEST_F(ServiceLogin, PeerHeartbeatValuesAreHeldToTheirRange) {
    struct Row {
        const char* interval;
        const char* count;
        uint32_t kept_interval, kept_count;
    } const rows[] = {
        {"0", "0", 5, 3},
        {"-1", "-7", 5, 3},
        {"-1099511627776", "1", 5, 1},
        {"2", "3", 2, 3},
        {"3600", "100", 3600, 100},
        {"3601", "101", 3600, 100},
        {"4294967301", "4294967297", 3600, 100},  // 2^32 + 5 and + 1: no wrap to a few seconds
        {"1e12", "2.5", 3600, 2},
        {"\"12\"", "true", 5, 3},  // not numbers: read as 0
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.interval) + " / " + row.count);
        PeerLink& peer = rawPeer();
        fake_drevik::SessionCipher cipher;
        ASSERT_TRUE(loginRaw(peer, row.interval, row.count, &cipher));
        const std::vector<uint32_t> conns = connectionsOf(peer);
        ASSERT_EQ(conns.size(), 1u);
        EXPECT_EQ(heartbeatOf(conns[0]), std::make_pair(row.kept_interval, row.kept_count)) << "from the login";

        auto setHeartbeat = [&](const std::string& interval, const std::string& count) {
            peer.send(fake_drevik::encodeControl("{\"operation\":\"set_heartbeat_info\", \"param\":{"
                                                 "\"heartbeat_timeinterval\":" + interval +
                                                     ", \"heartbeat_timeoutcounts\":" + count + "}}",
                                                 &cipher));
            // Handled in order: the handshake's answer follows the settings.
            return ask(peer, kHandshake, 2000, &cipher) == kHandshake;
        };
        ASSERT_TRUE(setHeartbeat("7", "4"));
        EXPECT_EQ(heartbeatOf(conns[0]), std::make_pair(7u, 4u));
        ASSERT_TRUE(setHeartbeat(row.interval, row.count));
        EXPECT_EQ(heartbeatOf(conns[0]), std::make_pair(row.kept_interval, row.kept_count)) << "from set_heartbeat_info";
        ASSERT_EQ(sservice_destroy(conns[0]), 0);
        ASSERT_TRUE(gone(conns[0]));
    }
}

TEST_F(ServiceLogin, HeartbeatSettingsBeforeTheLoginAreRefused) {
    PeerLink& peer = rawPeer();
    LogCapture::take();
    peer.send(fake_drevik::encodeControl("{\"operation\":\"set_heartbeat_info\", \"param\":{"
                                         "\"heartbeat_timeinterval\":100000, \"heartbeat_timeoutcounts\":100000}}",
                                         nullptr));
    ASSERT_EQ(ask(peer, kHandshake), kHandshake);
    EXPECT_TRUE(LogCapture::contains(LogCapture::take(), "set_heartbeat_info before login dropped"));
    const auto conns = serviceConnections(1);
    ASSERT_EQ(conns.size(), 1u);
    EXPECT_EQ(heartbeatOf(conns[0]), std::make_pair(5u, 3u)) << "the defaults stand";
}

TEST_F(ServiceLogin, ALoggedInPeerDoesNotLogInAgain) {
    PeerLink& peer = rawPeer();
    fake_drevik::SessionCipher cipher;
    ASSERT_TRUE(loginRaw(peer, "5", "3", &cipher));
    ASSERT_TRUE(served_.waitStatuses(1));
    LogCapture::take();
    for (const char* again : {"{\"operation\":\"login\", \"param\":{}}",
                              "{\"operation\":\"prelogin\", \"param\":{\"sessionid\":135168}}"}) {
        SCOPED_TRACE(again);
        peer.send(fake_drevik::encodeControl(again, &cipher));
        // No answer to the repeat: the handshake's answer is the next thing.
        EXPECT_EQ(ask(peer, kHandshake, 2000, &cipher), kHandshake);
    }
    const auto lines = LogCapture::take();
    EXPECT_TRUE(LogCapture::contains(lines, "login after login dropped"));
    EXPECT_TRUE(LogCapture::contains(lines, "prelogin after login dropped"));
    EXPECT_EQ(served_.logins(), 1);
    EXPECT_EQ(served_.auths().size(), 1u);
}

// A peer that never logs in keeps its connection heard with handshakes; the
// login time-out closes it all the same, and its slot takes a new peer.
TEST_F(ServiceLoginOfOne, PeerThatNeverLogsInLosesItsSlot) {
    PeerLink& idle = rawPeer();
    ASSERT_EQ(ask(idle, kHandshake), kHandshake);
    const auto conns = serviceConnections(1);
    ASSERT_EQ(conns.size(), 1u);

    ServiceRecorder& refused = recorder();
    client(refused);
    EXPECT_EQ(statusOf(refused), 6u) << "the silent peer holds the one slot";

    bool closed = false;
    for (int i = 0; i < 40 && !closed; ++i) {
        ask(idle, kHandshake, 200);
        closed = gone(conns[0], 100);
    }
    ASSERT_TRUE(closed) << "closed within the login time-out though it answered";
    EXPECT_TRUE(served_.statuses().empty()) << "a connection that never logged in is removed without reports";
    // The refused client's own service connection goes in a sweep of its own.
    ASSERT_TRUE(waitUntil([] { return drevik_test::nodeIds(sservice_root(), 5).empty(); }));

    ServiceRecorder& admitted = recorder();
    client(admitted);
    EXPECT_EQ(statusOf(admitted), 1u) << "the freed slot takes a new peer";
}

// Stream channels: a logged-in client subscribes, the service sends frames.
class StreamChannels : public ServiceLogin {
protected:
    void SetUp() override {
        ServiceLogin::SetUp();
        viewer_ = client(r_);
        ASSERT_EQ(statusOf(r_), 1u);
        channel_ = sservice_streamchannel_open(3, 1);
        ASSERT_NE(channel_, 0u);
    }

    void send(uint8_t kind, uint8_t tag) {
        const char body[4] = {static_cast<char>(kind), static_cast<char>(tag), 0, 0};
        ASSERT_EQ(sservice_stream_senddata(channel_, 3, 1, kind, body, nullptr, 4, 0, 0, 0), 0);
    }
    // The tags of what the viewer received: everything sent before an
    // application message that always goes through (a fence, tag 200 and
    // up) and arrives after them on the same connection.
    std::vector<int> received() {
        const char fence[4] = {6, static_cast<char>(fence_), 0, 0};
        EXPECT_EQ(sservice_stream_senddata(channel_, 3, 1, 6, fence, nullptr, 4, 0, 0, 0), 0);
        const int waited = fence_++;
        EXPECT_TRUE(waitUntil([&] {
            for (const auto& m : r_.messages())
                if (m.channel == 3 && m.body.size() == 4 && m.body[1] == waited) return true;
            return false;
        }));
        std::vector<int> tags;
        for (const auto& m : r_.messages())
            if (m.channel == 3 && m.body.size() == 4 && m.body[1] < 200) tags.push_back(m.body[1]);
        return tags;
    }
    // Whether the viewer's subscription has its audio switched on.
    bool audioOpen() {
        bool open = false;
        for (uint32_t id : drevik_test::nodeIds(sservice_root(), 4)) {
            tree_node* n = sservice_find_node(id);
            if (ss_subscriber_node_s* sub = ss_subscriber_of(n)) open = sub->audioopen.load() != 0;
            tree_node_unref(n);
        }
        return open;
    }
    size_t subscribers() {
        waitUntil([] { return false; }, 150);  // one sweep
        return drevik_test::nodeIds(sservice_root(), 4).size();
    }

    ServiceRecorder& r_ = recorder();
    uint32_t viewer_ = 0;
    uint32_t channel_ = 0;
    int fence_ = 200;
};

TEST_F(StreamChannels, OpeningAPairTwiceGivesZero) {
    EXPECT_EQ(sservice_streamchannel_open(3, 1), 0u);
    EXPECT_NE(sservice_streamchannel_open(3, 2), 0u);
    EXPECT_EQ(sservice_streamchannel_close(999999), -1);
    EXPECT_EQ(sservice_streamchannel_close(service_), -2);
    EXPECT_EQ(sservice_streamchannel_close(viewer_), -2);
    EXPECT_EQ(sservice_streamchannel_close(channel_), 0);
}

TEST_F(StreamChannels, VideoWaitsForTheFirstKeyFrameAndAudioForItsSwitch) {
    ASSERT_EQ(sservice_openclose_streamchannel(viewer_, 3, 1, 1), 0);
    ASSERT_TRUE(waitUntil([&] { return subscribers() == 1; }));
    ASSERT_EQ(served_.channelAsks().size(), 1u);
    EXPECT_EQ(served_.channelAsks()[0].open, 1);
    send(2, 1);  // no key frame yet
    send(3, 2);
    send(4, 3);  // audio is off
    send(6, 4);  // application data always goes
    send(1, 5);
    send(2, 6);
    send(3, 7);
    send(5, 8);
    EXPECT_EQ(received(), (std::vector<int>{4, 5, 6, 7}));
    ASSERT_EQ(sservice_setaudiomute(viewer_, 3, 1, 1), 0);
    ASSERT_TRUE(waitUntil([&] { return audioOpen(); }));
    send(4, 9);
    send(5, 10);
    EXPECT_EQ(received(), (std::vector<int>{4, 5, 6, 7, 9, 10}));
    ASSERT_EQ(sservice_setaudiomute(viewer_, 3, 1, 0), 0);
    ASSERT_TRUE(waitUntil([&] { return !audioOpen(); }));
    send(4, 11);
    send(1, 12);
    EXPECT_EQ(received(), (std::vector<int>{4, 5, 6, 7, 9, 10, 12}));
}

TEST_F(StreamChannels, UnknownPairIsLoggedAndNotAnswered) {
    LogCapture::take();
    ASSERT_EQ(sservice_openclose_streamchannel(viewer_, 9, 9, 1), 0);
    ASSERT_TRUE(waitUntil(
        [] { return LogCapture::contains(LogCapture::take(), "streamchannel haven not open err channel = 9\n"); }));
    EXPECT_EQ(subscribers(), 0u);
    EXPECT_TRUE(served_.channelAsks().empty());
}

TEST_F(StreamChannels, RefusedOpenIsAnsweredMinusOneAndLeavesNoSubscriber) {
    served_.channel_verdict = 1;
    LogCapture::take();
    ASSERT_EQ(sservice_openclose_streamchannel(viewer_, 3, 1, 1), 0);
    ASSERT_TRUE(waitUntil([] {
        return LogCapture::contains(LogCapture::take(), "openclosestreamchannel_response_deal code: -1\n");
    }));
    EXPECT_TRUE(waitUntil([&] { return subscribers() == 0; }));
}

TEST_F(StreamChannels, ClosingASubscriptionAndRemovingTheConnection) {
    ASSERT_EQ(sservice_openclose_streamchannel(viewer_, 3, 1, 1), 0);
    ASSERT_TRUE(waitUntil([&] { return subscribers() == 1; }));
    ASSERT_EQ(sservice_openclose_streamchannel(viewer_, 3, 1, 0), 0);
    ASSERT_TRUE(waitUntil([&] { return subscribers() == 0; }));
    EXPECT_EQ(served_.channelAsks().back().open, 0);

    ASSERT_EQ(sservice_openclose_streamchannel(viewer_, 3, 1, 1), 0);
    ASSERT_TRUE(waitUntil([&] { return subscribers() == 1; }));
    const auto conns = serviceConnections(1);
    ASSERT_EQ(sservice_destroy(conns[0]), 0);
    EXPECT_TRUE(gone(conns[0]));
    EXPECT_EQ(drevik_test::nodeIds(sservice_root(), 4).size(), 0u) << "gone in the same sweep";
}
