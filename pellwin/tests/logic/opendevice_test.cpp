// Opening and closing device connections against fake cameras, the close
// callback and its notice to the client.
#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <future>

#include "common/global/flvcheck.h"
#include "common/global/flvctx.h"
#include "common/global/ravlink_av.h"
#include "liveengine/inproc.h"
#include "device_rig.h"
#include "logic/lclosedevice.h"
#include "logic/lopendevice.h"
#include "support/gate.h"
#include "support/log_capture.h"
#include "testsupport/wait.h"

namespace pellwin::logic::testing {
namespace {

using namespace std::chrono_literals;
using ostrel::testsupport::waitUntil;

CloseDevice::Req closeReq(const global::SessionInfoPtr& s, const std::string& did, int must = 0) {
    CloseDevice::Req r;
    r.set_session_id(s->SessionID);
    r.set_did(did);
    r.set_must(must);
    return r;
}

uauser::RavlinkPtr stored(const std::string& user, const std::string& did) {
    auto [link, ok] = global::GetRavlink(user, did);
    return ok ? link : nullptr;
}

bool closed(const uauser::RavlinkPtr& l) {
    auto st = l->Close();
    return !st.ok() && st.error().text() == "conn is close";
}

class Devices : public ::testing::Test {
protected:
    static void SetUpTestSuite() { global::InitPackage(); }
    void TearDown() override {
        (void)global::ConnectionCache.IterCb([](const std::string& k, const global::ConnectionInfoPtr& ci) {
            if (ci && ci->Conn) (void)ci->Conn->Close();
            global::ConnectionCache.Remove(k);
        });
        (void)global::SessionCache.IterCb([](const std::string& k, const global::SessionInfoPtr& s) {
            s->SetWebsocketConn(nullptr);
            global::SessionCache.Remove(k);
        });
        (void)global::Closecache.IterCb([](const std::string& k, const int64_t&) { global::Closecache.Remove(k); });
    }
    // The session's open connection to the device.
    uauser::RavlinkPtr Opened(const global::SessionInfoPtr& s, const std::string& did) {
        auto [r, code, err] = LOpenDevice(ctxOf(s), openReq(s, did));
        EXPECT_EQ(code, 0u) << (err ? err->text() : "");
        return stored(s->Username, did);
    }
    Cameras cams_;
};

TEST_F(Devices, ReopenTellsTheClientFirstAndLeavesOneNewConnection) {
    auto& cam = cams_.Add("cam-reopen");
    auto s = makeSession("u1", "s1");
    BoundClient client(s);
    auto [r1, c1, e1] = LOpenDevice(ctxOf(s), openReq(s, "cam-reopen"));
    ASSERT_EQ(c1, 0u) << (e1 ? e1->text() : "");
    auto first = stored("u1", "cam-reopen");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(r1->localip(), "") << "filled in factory mode only";
    EXPECT_TRUE(cam.cam->Peer().WaitLive(1, 30s));

    auto [r2, c2, e2] = LOpenDevice(ctxOf(s), openReq(s, "cam-reopen"));
    ASSERT_EQ(c2, 0u) << (e2 ? e2->text() : "");
    // The notice was queued by the old connection's close, inside the open.
    ASSERT_TRUE(client.pair.WaitMessages(1, 30s));
    EXPECT_EQ(client.pair.Messages().front(), R"({"did":"cam-reopen","method":"CloseconnCallback"})");
    auto second = stored("u1", "cam-reopen");
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_NE(second->String(), first->String());
    EXPECT_TRUE(closed(first));
    EXPECT_EQ(global::ConnectionCache.Len(), 1);
    EXPECT_TRUE(cam.cam->Peer().WaitLive(1, 30s));
}

TEST_F(Devices, FactoryModeGivesTheOpenConnectionsAddressAndKeepsIt) {
    cams_.Add("cam-factory");
    auto s = makeSession(global::kFactoryUser, "sf");
    FactoryMode factory;
    auto [r1, c1, e1] = LOpenDevice(ctxOf(s), openReq(s, "cam-factory"));
    ASSERT_EQ(c1, 0u) << (e1 ? e1->text() : "");
    EXPECT_EQ(r1->localip(), "127.0.0.1");
    auto first = stored(global::kFactoryUser, "cam-factory");
    ASSERT_NE(first, nullptr);
    auto [r2, c2, e2] = LOpenDevice(ctxOf(s), openReq(s, "cam-factory"));
    EXPECT_EQ(c2, 0u);
    EXPECT_EQ(r2->localip(), "127.0.0.1");
    EXPECT_EQ(stored(global::kFactoryUser, "cam-factory"), first);
    EXPECT_EQ(first->State(), uauser::Ravlink::kStateConnected);
}

TEST_F(Devices, DialFailureReportsTheConnectionsCodeOr99) {
    auto& refusing = cams_.Add("cam-refuse");
    auto script = LanCamera::Script();
    script.refuse = 7;
    refusing.cam->ScriptLanAuth(script);
    auto s = makeSession("u1", "s1");
    struct Case {
        const char* name;
        bool factory;
        std::string did;
        uint64_t code;
    } cases[] = {
        {"camera's refusal", false, "cam-refuse", 7},
        {"no code of its own", true, "cam-unknown", 99},
    };
    for (const auto& c : cases) {
        testsupport::LogCapture log;
        global::PrivateConf.Factory.Enable = c.factory;
        auto [r, code, err] = LOpenDevice(ctxOf(s), openReq(s, c.did));
        global::PrivateConf.Factory.Enable = false;
        EXPECT_EQ(code, c.code) << c.name;
        ASSERT_TRUE(err.has_value()) << c.name;
        EXPECT_TRUE(log.Has("fc.Dail(), code: " + std::to_string(c.code) + ", " + err->text() + ".", "error"))
            << c.name;
        EXPECT_EQ(stored("u1", c.did), nullptr) << c.name;
    }
}

// An open held inside the camera's LAN authentication, released by the test.
struct HeldOpen {
    testsupport::Gate gate;
    std::atomic<int> entered{0};
    std::future<LogicResult<OpenDevice::Resp>> result;

    HeldOpen(LanCamera& cam, const global::SessionInfoPtr& s, const std::string& did) {
        auto script = LanCamera::Script();
        script.hold = [this] {
            entered.fetch_add(1);
            gate.Wait();
        };
        cam.cam->ScriptLanAuth(script);
        auto ctx = ctxOf(s);
        auto req = openReq(s, did);
        result = std::async(std::launch::async, [ctx, req] { return LOpenDevice(ctx, req); });
        EXPECT_TRUE(waitUntil([&] { return entered.load() > 0; }, 30000));
    }
    ~HeldOpen() { gate.Open(); }
};

TEST_F(Devices, CloseDuringTheDialCancelsTheOpenOfThatUserOnly) {
    struct Case {
        const char* name;
        bool sameUser;
        bool cancelled;
    } cases[] = {{"same user", true, true}, {"another user", false, false}};
    for (const auto& c : cases) {
        auto& cam = cams_.Add(std::string("cam-held-") + (c.sameUser ? "a" : "b"));
        const std::string did = cam.dev.Did;
        auto s = makeSession("u1", "s1");
        auto other = makeSession("u2", "s2");
        testsupport::LogCapture log;
        HeldOpen open(cam, s, did);
        auto [cr, ccode, cerr] = LCloseDevice(ctxOf(c.sameUser ? s : other), closeReq(s, did));
        EXPECT_EQ(ccode, 15100u) << c.name;
        ASSERT_TRUE(cerr.has_value());
        EXPECT_EQ(cerr->text(), "did: " + did + ", 没有发现连接");
        open.gate.Open();
        auto [r, code, err] = open.result.get();
        EXPECT_EQ(code, 0u) << c.name;
        EXPECT_FALSE(err.has_value()) << c.name;
        EXPECT_EQ(stored("u1", did) != nullptr, !c.cancelled) << c.name;
        EXPECT_EQ(log.Count("OpenDevice OK, global.Closecache.Get(" + did + ") find"), c.cancelled ? 1 : 0);
        if (c.cancelled) EXPECT_TRUE(cam.cam->Peer().WaitLive(0, 30s)) << c.name;
        TearDown();
    }
}

TEST_F(Devices, SessionGoneDuringTheDialClosesTheNewConnection) {
    auto& cam = cams_.Add("cam-gone");
    auto s = makeSession("u1", "s-gone");
    testsupport::LogCapture log;
    HeldOpen open(cam, s, "cam-gone");
    global::SessionCache.Remove("s-gone");
    open.gate.Open();
    auto [r, code, err] = open.result.get();
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(stored("u1", "cam-gone"), nullptr);
    EXPECT_TRUE(log.Has("OpenDevice, sid: s-gone not find, did: cam-gone, sleep: 1500ms, Close Conn.", "warn"));
    EXPECT_TRUE(cam.cam->Peer().WaitLive(0, 30s));
}

TEST_F(Devices, TwoOpensOfOneUserLeaveOneConnection) {
    auto& cam = cams_.Add("cam-twice");
    auto a = makeSession("u1", "sa");
    auto b = makeSession("u1", "sb");
    // Both dials are inside the camera before either is answered, so
    // neither open sees the other's connection. The camera keeps the run's
    // key: it speaks one key for all its links, and two links switching it
    // at once would garble one answer.
    testsupport::Gate gate;
    std::atomic<int> entered{0};
    auto script = LanCamera::Script();
    script.switchKey = false;
    script.hold = [&] {
        entered.fetch_add(1);
        gate.Wait();
    };
    cam.cam->ScriptLanAuth(script);
    testsupport::LogCapture log;
    auto ra = std::async(std::launch::async, [&] { return LOpenDevice(ctxOf(a), openReq(a, "cam-twice")); });
    auto rb = std::async(std::launch::async, [&] { return LOpenDevice(ctxOf(b), openReq(b, "cam-twice")); });
    const bool both = waitUntil([&] { return entered.load() == 2; }, 30000);
    gate.Open();
    ASSERT_TRUE(both);
    EXPECT_EQ(std::get<1>(ra.get()), 0u);
    EXPECT_EQ(std::get<1>(rb.get()), 0u);
    ASSERT_NE(stored("u1", "cam-twice"), nullptr);
    EXPECT_EQ(global::ConnectionCache.Len(), 1);
    EXPECT_EQ(log.Count("stored by another open, Close Conn."), 1);
    EXPECT_TRUE(cam.cam->Peer().WaitLive(1, 30s)) << "the connection that lost the store is closed";
}

TEST_F(Devices, CloseDeviceClosesAndTheCallbackRemovesTheEntry) {
    auto& cam = cams_.Add("cam-close");
    auto s = makeSession("u1", "s1");
    BoundClient client(s);
    auto link = Opened(s, "cam-close");
    ASSERT_NE(link, nullptr);
    testsupport::LogCapture log;
    auto [r, code, err] = LCloseDevice(ctxOf(s), closeReq(s, "cam-close"));
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(stored("u1", "cam-close"), nullptr);
    EXPECT_TRUE(log.Has("did: cam-close, uid: u1, sid: s1, conn close", "debug"));
    EXPECT_TRUE(log.Has("did: cam-close, uid: u1, close conn.", "debug"));
    ASSERT_TRUE(client.pair.WaitMessages(1, 30s));
    EXPECT_EQ(client.pair.Messages().front(), R"({"did":"cam-close","method":"CloseconnCallback"})");
    EXPECT_TRUE(cam.cam->Peer().WaitLive(0, 30s));
    EXPECT_EQ(std::get<1>(LCloseDevice(ctxOf(s), closeReq(s, "cam-close"))), 15100u);
}

TEST_F(Devices, CloseDeviceKeepsAWatchedStreamUnlessForced) {
    struct Case {
        const char* name;
        int viewers;
        int must;
        bool closes;
    } cases[] = {{"two viewers", 2, 0, false}, {"two viewers, forced", 2, 1, true}, {"one viewer", 1, 0, true}};
    for (const auto& c : cases) {
        const std::string did = std::string("cam-watched-") + std::to_string(c.viewers) + std::to_string(c.must);
        cams_.Add(did);
        auto s = makeSession("u1", "s1");
        auto link = Opened(s, did);
        ASSERT_NE(link, nullptr) << c.name;
        auto engine =
            std::make_shared<liveengine::Engine>(liveengine::Config{}, logs::DefaultLog(), liveengine::hub::Hooks{});
        auto group = std::make_shared<qorvlivesrv::SessionGroup>(engine);
        global::SetLiveSessions(group);
        auto live = group->SessionReady(did, "live/" + did);
        ASSERT_TRUE(live.ok()) << c.name;
        live.value()->SetValue("ctx", std::make_shared<global::FlvCtx>("u1"));
        std::vector<std::shared_ptr<liveengine::testing::Keeper>> viewers;
        for (int v = 0; v < c.viewers; ++v) {
            viewers.push_back(std::make_shared<liveengine::testing::Keeper>());
            engine->Hub().Subscribe("live/" + did, viewers.back());
        }
        ASSERT_EQ(live.value()->SubCount(), c.viewers) << c.name;

        auto [r, code, err] = LCloseDevice(ctxOf(s), closeReq(s, did, c.must));
        EXPECT_EQ(code, 0u) << c.name;
        EXPECT_EQ(stored("u1", did) == nullptr, c.closes) << c.name;
        EXPECT_EQ(group->GetSession(did).second, !c.closes) << c.name << ": the callback closes the user's stream";
        if (!c.closes) EXPECT_TRUE(live.value()->IsAutoClose()) << c.name;
        group->CloseSession(did);
        group->Stop();
        global::SetLiveSessions(nullptr);
        TearDown();
    }
}

TEST_F(Devices, LateCloseOfAnOlderConnectionKeepsTheNewerEntry) {
    cams_.Add("cam-late");
    auto s = makeSession("u1", "s1");
    BoundClient client(s);
    auto link = Opened(s, "cam-late");
    ASSERT_NE(link, nullptr);
    testsupport::LogCapture log;
    global::SharedHandleClose()->CloseCB("u1", "cam-late", "an older connection");
    ASSERT_TRUE(client.pair.WaitMessages(1, 30s));
    EXPECT_EQ(client.pair.Messages().front(), R"({"did":"cam-late","method":"CloseconnCallback"})");
    EXPECT_EQ(stored("u1", "cam-late"), link);

    // Without any entry the device's conversion channels go, and the line says so.
    global::SharedHandleClose()->CloseCB("u9", "cam-none", "x");
    EXPECT_TRUE(log.Has("websocket, ClosecbNotice, uid: u9, did: cam-none, session not find.", "warn"));
    EXPECT_TRUE(log.Has("Close, uid: u9, did: cam-none, 没有发现连接", "error"));
}

TEST_F(Devices, CameraFramesReachTheOpeningSessionsWebSocket) {
    auto& cam = cams_.Add("cam-frames");
    auto s = makeSession("u1", "s1");
    BoundClient client(s);
    global::PrivateConf.WsVideo = true;
    ASSERT_EQ(std::get<1>(LOpenDevice(ctxOf(s), openReq(s, "cam-frames"))), 0u);
    for (int i = 1; i <= 5; ++i) {
        qerpc_peer::AvOut f;
        f.format = 1;
        f.keyFrame = i == 1;
        f.seq = static_cast<uint64_t>(i);
        f.timestamp = 1700000000000ull + static_cast<uint64_t>(i);
        f.payload = Bytes(100 + static_cast<size_t>(i), static_cast<uint8_t>(i));
        ASSERT_EQ(cam.cam->SendAV(f), 1);
    }
    ASSERT_TRUE(client.pair.WaitMessages(5, 30s));
    global::PrivateConf.WsVideo = false;
    const auto got = client.pair.Messages();
    for (int i = 0; i < 5; ++i) {
        rapidjson::Document d;
        d.Parse(got[static_cast<size_t>(i)].c_str());
        ASSERT_FALSE(d.HasParseError());
        EXPECT_STREQ(d["method"].GetString(), "AudioVideoCallback");
        EXPECT_STREQ(d["body"]["did"].GetString(), "cam-frames");
        EXPECT_STREQ(d["body"]["userid"].GetString(), "u1");
        EXPECT_EQ(d["body"]["av_seq"].GetInt(), i + 1);
    }
}

}  // namespace
}  // namespace pellwin::logic::testing
