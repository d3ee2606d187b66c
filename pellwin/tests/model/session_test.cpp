// Session creation, replacement and removal against a fake directory
// service, with a real WebSocket bound to the session.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <regex>
#include <set>
#include <thread>

#include "CustomCmd.qerpc.h"
#include "common/global/conf.h"
#include "common/global/global.h"
#include "common/global/sessiontimeout.h"
#include "common/global/startup.h"
#include "fake_glbs.h"
#include "model/session.h"
#include "model/sessiontasks.h"
#include "support/dialled_camera.h"
#include "support/free_port.h"
#include "support/log_capture.h"
#include "support/manual_idle_clock.h"
#include "support/run_key.h"
#include "support/running_broker.h"
#include "support/websocket_pair.h"
#include "uauser/recording_sdkcb.h"

namespace pellwin::model {
namespace {

using namespace std::chrono_literals;

class BoundSocket : public global::WebsocketConnection {
public:
    explicit BoundSocket(testsupport::WebSocketPair& pair) : pair_(pair) {}
    std::string RemoteAddr() const override { return pair_.RemoteAddr(); }
    void Close() override { pair_.CloseServer(); }

private:
    testsupport::WebSocketPair& pair_;
};

// A camera command over the link, answered with code 0.
bool commandAnswered(const uauser::RavlinkPtr& link) {
    CustomCmd::Req req;
    req.add_arg_int32(5);
    auto r = CustomCmd::NewCustomCmdClient(link->GetConn()).QECall(::pellwin::Context::Background(), req);
    return r.ok() && r.value().packet->Code == 0;
}

CreateSession::Req request(const std::string& user, const std::string& id = "", const std::string& secret = "") {
    CreateSession::Req req;
    req.set_country_code("86");
    req.set_user(user);
    req.set_pass("pw-secret-" + user);
    req.set_client_id(id);
    req.set_client_seckey(secret);
    req.set_iotgw("127.0.0.1");
    req.set_glbs("127.0.0.1");
    return req;
}

class Sessions : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = global::PrivateConf;
        fake_glbs::FakeGlbs::Config cfg;
        cfg.proto = "udp";
        cfg.key = testsupport::RunKey();
        cfg.clientId = "cid";
        cfg.clientSecret = "csecret";
        glbs_ = std::make_unique<fake_glbs::FakeGlbs>(cfg);
        std::string error;
        ASSERT_TRUE(glbs_->Start(error)) << error;
        global::PrivateConf.GlbsPorts = {glbs_->Port()};
        global::PrivateConf.UpnpIgdUrl = "http://127.0.0.1:1/igd.xml";
        global::PrivateConf.DefaultClientID = "default-id";
        global::PrivateConf.DefaultClientSecret = "default-secret-value";
    }
    void TearDown() override {
        SessionTasks().JoinAll();
        std::vector<std::string> keys;
        (void)global::SessionCache.IterCb([&](const std::string& k, const global::SessionInfoPtr&) { keys.push_back(k); });
        for (const auto& k : keys) global::SessionCache.Remove(k);
        keys.clear();
        (void)global::ConnectionCache.IterCb(
            [&](const std::string& k, const global::ConnectionInfoPtr&) { keys.push_back(k); });
        for (const auto& k : keys) global::ConnectionCache.Remove(k);
        glbs_->Stop();
        global::PrivateConf = saved_;
    }
    std::string create(const CreateSession::Req& req) {
        auto [resp, code, err] = MCreateSession(qorvtx::Context::Background(), req);
        EXPECT_EQ(code, 0u);
        EXPECT_FALSE(err.has_value());
        EXPECT_EQ(resp->expired_time(), 0);
        return resp->session_id();
    }

    global::PrivateConfig saved_;
    std::unique_ptr<fake_glbs::FakeGlbs> glbs_;
};

TEST_F(Sessions, SettingsFollowTheRequestAndThePrivateConfiguration) {
    struct Case {
        std::string name, id, secret, wantId, wantSecret;
    } cases[] = {
        {"own client", "cid", "csecret", "cid", "csecret"},
        {"id without secret", "cid", "", "", ""},
        {"no id: the defaults", "", "ignored", "default-id", "default-secret-value"},
    };
    for (const auto& c : cases) {
        auto conf = SessionConfig(request("u", c.id, c.secret));
        EXPECT_EQ(conf->ClientID(), c.wantId) << c.name;
        EXPECT_EQ(conf->ClientSecret(), c.wantSecret) << c.name;
        EXPECT_TRUE(conf->upnp) << c.name;
        EXPECT_EQ(conf->Uid(), "u");
        EXPECT_EQ(conf->Pass(), "pw-secret-u");
        EXPECT_EQ(conf->iotgwAddr, "127.0.0.1");
        EXPECT_EQ(conf->failhb, 38);
        EXPECT_EQ(conf->failms, 19000);
    }

    global::PrivateConf.GlbsPorts = {53, 465, 8000};
    global::PrivateConf.IotgwPort = 8080;
    global::PrivateConf.Factory.Enable = true;
    auto req = request("u");
    req.set_glbs("dir.example");
    auto conf = SessionConfig(req);
    EXPECT_EQ(conf->GlbsAddrs(), (std::vector<std::string>{"udp://dir.example:53", "udp://dir.example:465",
                                                           "udp://dir.example:8000", "tcp://dir.example:53",
                                                           "tcp://dir.example:465", "tcp://dir.example:8000"}));
    EXPECT_EQ(conf->iotgwPort, 8080);
    EXPECT_EQ(conf->failhb, 10);
    EXPECT_EQ(conf->failms, 5000);
}

TEST_F(Sessions, StartUpGivesEverySessionTheCallbacksAndReadsSkipAudio) {
    struct Case {
        const char* env;  // none: unset
        std::vector<std::string> want;
    } cases[] = {{nullptr, {}}, {"", {}}, {"cam-1,cam-2", {"cam-1", "cam-2"}}};
    for (const auto& c : cases) {
        if (c.env) ::setenv("skipaudio", c.env, 1);
        else ::unsetenv("skipaudio");
        auto cb = std::make_shared<uauser::testing::RecordingSdkCB>();
        global::Init(cb);
        EXPECT_EQ(global::SkipAudioDids(), c.want) << (c.env ? c.env : "unset");
        EXPECT_EQ(SessionConfig(request("u"))->Callbacks(), cb);
    }
    ::unsetenv("skipaudio");
    global::Init(nullptr);
}

TEST_F(Sessions, CreateGivesACanonicalIdAsksTheDirectoryAndLogsNoSecret) {
    testsupport::LogCapture log;
    const std::string id = create(request("alice", "cid", "csecret"));
    EXPECT_TRUE(std::regex_match(id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
        << id;
    auto si = global::SessionCache.Get(id);
    ASSERT_TRUE(si.ok());
    EXPECT_EQ(si.value()->Username, "alice");
    EXPECT_NE(si.value()->AVQueue, nullptr);
    EXPECT_NE(si.value()->BleWifi, nullptr);
    EXPECT_NE(si.value()->SafeChan, nullptr);
    EXPECT_NE(si.value()->UserConnCache, nullptr);
    EXPECT_GT(si.value()->LastPingSec(), 0);
    EXPECT_FALSE(glbs_->Peer().Frames().empty()) << "the directory was asked";
    EXPECT_TRUE(log.Has("CS req_id: "));
    EXPECT_TRUE(log.Has(", 创建完毕"));

    create(request("bob"));  // the default credentials
    for (const auto& line : log.RawLines()) {
        EXPECT_EQ(line.find("pw-secret-"), std::string::npos) << line;
        EXPECT_EQ(line.find("csecret"), std::string::npos) << line;
        EXPECT_EQ(line.find("default-secret-value"), std::string::npos) << line;
        EXPECT_EQ(line.find(global::PrivateConf.LocalConnKey), std::string::npos) << line;
    }
}

TEST_F(Sessions, AnyUserTextIsStoredAsGiven) {
    struct Case {
        std::string name, user;
    } cases[] = {
        {"empty", ""},
        {"huge", std::string(64 * 1024, 'u')},
        {"not UTF-8", std::string("\xff\xfe\xc3(user", 8)},
        {"path and command characters", "../../etc/passwd; rm -rf / $(id)"},
    };
    for (const auto& c : cases) {
        auto req = request(c.user);
        req.set_client_id(c.user);
        const std::string id = create(req);
        EXPECT_EQ(id.size(), 36u) << c.name;
        auto si = global::SessionCache.Get(id);
        ASSERT_TRUE(si.ok()) << c.name;
        EXPECT_EQ(si.value()->Username, c.user) << c.name;
        EXPECT_EQ(si.value()->UserConfig->Uid(), c.user) << c.name;
        EXPECT_EQ(global::GetSessionByUser(c.user), id) << c.name;
    }
}

TEST_F(Sessions, WithNoServerAnsweringCreateStillSucceeds) {
    glbs_->Stop();
    global::PrivateConf.GlbsPorts = {testsupport::FreePort(SOCK_DGRAM), testsupport::FreePort(SOCK_STREAM)};
    global::PrivateConf.UpnpIgdUrl = "http://127.0.0.1:" + std::to_string(testsupport::FreePort()) + "/igd.xml";
    testsupport::LogCapture log;
    const std::string id = create(request("carol", "cid", "csecret"));
    EXPECT_EQ(id.size(), 36u) << id;
    auto si = global::SessionCache.Get(id);
    ASSERT_TRUE(si.ok());
    EXPECT_NE(si.value()->UserConnCache, nullptr);
    EXPECT_TRUE(log.Has("ConnCache.Start()")) << "the silent directory is only logged";
}

TEST_F(Sessions, ReplacementWithAWebSocketClosesTheOldSessionsWorld) {
    testsupport::WebSocketPair ws;
    const std::string oldId = create(request("alice"));
    auto old = global::SessionCache.Get(oldId).value();
    old->SetWebsocketConn(std::make_shared<BoundSocket>(ws));
    (void)global::WebSocketCache.Set(ws.RemoteAddr(), oldId);
    testsupport::RunningBroker broker("alice", "pw-secret-alice");
    old->SetMqcli(broker.Connect(old->UserConfig));
    auto closes = std::make_shared<testsupport::ClientLookupCloseCB>();
    testsupport::DialledCamera c1(old, "cam-1", closes);
    testsupport::DialledCamera c2(old, "cam-2", closes);

    const std::string newId = create(request("alice"));
    EXPECT_NE(newId, oldId);
    EXPECT_FALSE(global::SessionCache.Get(oldId).ok());
    EXPECT_TRUE(global::SessionCache.Get(newId).ok());

    EXPECT_TRUE(ws.WaitClientClosed(10s));
    EXPECT_TRUE(c1.CameraSawClose());
    EXPECT_TRUE(c2.CameraSawClose());
    SessionTasks().JoinAll();
    const auto calls = closes->Calls();
    EXPECT_EQ(calls.size(), 2u) << "each link told of its close";
    for (const auto& c : calls) EXPECT_FALSE(c.sessionFound) << c.did << ": the replaced session's client is not told";
    EXPECT_FALSE(global::WebSocketCache.Get(ws.RemoteAddr()).ok());
    EXPECT_EQ(old->WebsocketConn(), nullptr);
    EXPECT_EQ(old->Mqcli(), nullptr);
    EXPECT_EQ(broker.Disconnects(), 1u);
    EXPECT_TRUE(broker.WaitNoLink());
}

TEST_F(Sessions, ReplacementWithoutAWebSocketHandsTheConnectionsOn) {
    const std::string oldId = create(request("alice"));
    auto closes = std::make_shared<testsupport::ClientLookupCloseCB>();
    testsupport::DialledCamera c1(global::SessionCache.Get(oldId).value(), "cam-1", closes);
    const std::string newId = create(request("alice"));
    SessionTasks().JoinAll();
    EXPECT_FALSE(global::SessionCache.Get(oldId).ok());
    EXPECT_TRUE(global::SessionCache.Get(newId).ok());
    auto [link, found] = global::GetRavlink("alice", "cam-1");
    ASSERT_TRUE(found);
    EXPECT_EQ(link, c1.Link());
    EXPECT_TRUE(c1.Connected());
    EXPECT_TRUE(commandAnswered(link)) << "the camera still answers over it";
    EXPECT_TRUE(closes->Calls().empty());
    // Recorded under the new id: pushes and clean-ups of the new session
    // reach it, nothing is left under the removed one.
    EXPECT_TRUE(global::GetConnInfosBySessionID(oldId).empty());
    ASSERT_EQ(global::GetConnInfosBySessionID(newId).size(), 1u);
    EXPECT_EQ(global::GetConnInfosBySessionID(newId)[0]->Conn, c1.Link());
    auto byDid = global::GetSessionInfoByDidAdv("alice", "cam-1");
    ASSERT_NE(byDid.Session, nullptr);
    EXPECT_EQ(byDid.Session->SessionID, newId);
}

TEST_F(Sessions, DestroyRemovesTheSessionStopsItsBrokerClientKeepsTheSocket) {
    testsupport::WebSocketPair ws;
    const std::string id = create(request("alice"));
    auto si = global::SessionCache.Get(id).value();
    si->SetWebsocketConn(std::make_shared<BoundSocket>(ws));
    si->SetMqcli(std::make_shared<qemq::QEMQClient>(si->UserConfig));

    testsupport::LogCapture log;
    DestroyedSession::Req req;
    req.set_session_id(id);
    auto [resp, code, err] = MDestroyedSession(qorvtx::Context::Background(), req);
    EXPECT_NE(resp, nullptr);
    EXPECT_EQ(code, 0u);
    EXPECT_FALSE(err.has_value());
    EXPECT_FALSE(global::SessionCache.Get(id).ok());
    EXPECT_EQ(si->Mqcli(), nullptr);
    EXPECT_TRUE(log.Has("QEMQClient.Stop()"));
    EXPECT_TRUE(log.Has("global.SessionCache.Remove(" + id + "), OK.", "debug"));
    EXPECT_FALSE(ws.ClientClosed());

    // An unknown id answers the same.
    req.set_session_id("not-there");
    EXPECT_EQ(std::get<1>(MDestroyedSession(qorvtx::Context::Background(), req)), 0u);
}

TEST_F(Sessions, ConcurrentCreatesOfOneUserWithTheSweepAndLookupsRunning) {
    std::atomic<bool> done{false};
    global::SessionTimeoutSweep sweep([] { return int64_t(10); },
                                      std::make_shared<testsupport::ManualIdleClock>(0));
    std::thread sweeping([&] {
        int64_t now = 0;
        while (!done.load()) sweep.RunOnce(now += 100000, 30s);
    });
    std::thread looking([&] {
        while (!done.load()) {
            (void)global::GetSessionInfoByUser("alice");
            (void)global::GetSessionInfoByUserAdv("alice");
            (void)global::GetSessionInfoByDidAdv("alice", "cam-1");
            (void)global::GetConnInfosBySessionID(global::GetSessionByUser("alice"));
        }
    });
    constexpr int kCreators = 4, kEach = 3;
    std::vector<std::string> ids[kCreators];
    std::vector<std::thread> creators;
    for (int t = 0; t < kCreators; ++t)
        creators.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                auto [resp, code, err] = MCreateSession(qorvtx::Context::Background(), request("alice"));
                EXPECT_EQ(code, 0u);
                ids[t].push_back(resp->session_id());
                if (auto si = global::SessionCache.Get(resp->session_id()); si.ok())
                    si.value()->SetMqcli(std::make_shared<qemq::QEMQClient>(si.value()->UserConfig));
            }
        });
    for (auto& c : creators) c.join();
    done.store(true);
    sweeping.join();
    looking.join();
    SessionTasks().JoinAll();

    std::set<std::string> all;
    for (const auto& v : ids) all.insert(v.begin(), v.end());
    EXPECT_EQ(all.size(), size_t(kCreators * kEach)) << "every create has an id of its own";
    // Creates that ran together may each miss the other; the last one stays
    // and whatever is left is a whole session of the user under its own id.
    EXPECT_GE(global::SessionCache.Len(), 1);
    (void)global::SessionCache.IterCb([&](const std::string& key, const global::SessionInfoPtr& si) {
        EXPECT_EQ(si->SessionID, key);
        EXPECT_EQ(si->Username, "alice");
        EXPECT_EQ(all.count(key), 1u);
        EXPECT_NE(si->UserConnCache, nullptr);
    });
}

}  // namespace
}  // namespace pellwin::model
