// The camera connection commands over the qerpc front end on 127.0.0.1,
// against cameras of the qerpc peer's camera mode that the agent finds by
// the LAN search and dials the LAN way: opening and closing, the device
// list, the polled A/V queue, a card listing with a bad name, the LAN search
// command, the push client and a replaced session's connections.
#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "common/global/conf.h"
#include "common/global/wswriter.h"
#include "controller/apicontroller.h"
#include "controller_server.h"
#include "fake_glbs.h"
#include "fake_qemq_broker.h"
#include "peer_proto.h"
#include "logic/lclosedevice.h"
#include "model/session.h"
#include "model/sessiontasks.h"
#include "pbjson/encode.h"
#include "support/camerahelper.h"
#include "support/gate.h"
#include "support/session_tables.h"
#include "support/websocket_pair.h"
#include "testsupport/wait.h"

namespace pellwin::controller {
namespace {

using namespace std::chrono_literals;
using ostrel::testsupport::waitUntil;
using testsupport::LanCameras;
using testsupport::OpenOutcome;
using testsupport::StoredLink;

int64_t nowMs() { return LanCameras::NowMs(); }

// Close has already run on the link: a second one is refused.
bool closedLink(const uauser::RavlinkPtr& l) {
    auto st = l->Close();
    return !st.ok() && st.error().text() == "conn is close";
}

// Some commands here take seconds (a held dial, a five-second search):
// the client waits for them.
qerpc::RPCCliConnPtr patient(qerpc::RPCCliConnPtr conn) {
    if (auto tcp = std::dynamic_pointer_cast<qerpc::TCPCliConn>(conn)) tcp->SyncWriteTimeoutMs.store(30000);
    return conn;
}

// A command of the API over the fixture's client (or the one given).
#define ASK(Cmd, ...) Ask<Cmd::Module, Cmd::Resp>(Cmd::kCmdID, __VA_ARGS__)

struct CameraCommands : ControllerServer {
    static void SetUpTestSuite() { global::InitPackage(); }
    void SetUp() override {
        saved = global::PrivateConf;
        ControllerServer::SetUp();
        patient(client);
    }
    void TearDown() override {
        model::SessionTasks().JoinAll();
        (void)global::ConnectionCache.IterCb([](const std::string& k, const global::ConnectionInfoPtr& ci) {
            if (ci && ci->Conn) (void)ci->Conn->Close();
            global::ConnectionCache.Remove(k);
        });
        (void)global::SessionCache.IterCb([](const std::string& k, const global::SessionInfoPtr& s) {
            s->SetWebsocketConn(nullptr);
            if (auto mq = s->TakeMqcli()) mq->Stop();
            global::SessionCache.Remove(k);
        });
        (void)global::Closecache.IterCb([](const std::string& k, const int64_t&) { global::Closecache.Remove(k); });
        ControllerServer::TearDown();
        global::PrivateConf = saved;
    }

    // The answer's code and response; no answer: code ~0.
    template <typename Module, typename Resp, typename Req>
    std::pair<uint64_t, std::shared_ptr<Resp>> Ask(uint64_t id, const Req& req,
                                                   const qerpc::RPCCliConnPtr& on = nullptr) {
        auto r = Module::Call(on ? *on : *client, id, pellwin::Context::Background(), req);
        EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().text());
        if (!r.ok() || !r.value().packet) return {~uint64_t(0), nullptr};
        return {r.value().packet->Code, r.value().resp};
    }

    // OpenDevice over this front end, each open on a client of its own so
    // that opens held by a camera never queue behind each other.
    testsupport::OpenDeviceFace QerpcFace() {
        return [this](const std::string& sid, const std::string& did) {
            auto conn = patient(Client());
            OpenDevice::Req req;
            req.set_session_id(sid);
            req.set_did(did);
            auto [code, resp] = ASK(OpenDevice, req, conn);
            if (conn) (void)conn->Close();
            return OpenOutcome{code, "", resp ? resp->localip() : ""};
        };
    }

    uint64_t CloseOver(const std::string& sid, const std::string& did, int must = 0) {
        CloseDevice::Req req;
        req.set_session_id(sid);
        req.set_did(did);
        req.set_must(must);
        return ASK(CloseDevice, req).first;
    }

    GetAVQueue::Resp Poll(const std::string& sid, uint64_t wantCode = 0) {
        GetAVQueue::Req req;
        req.set_session_id(sid);
        auto [code, resp] = ASK(GetAVQueue, req);
        EXPECT_EQ(code, wantCode);
        return resp ? *resp : GetAVQueue::Resp();
    }

    // The command has run to its end, after-step included.
    bool Finished(const std::string& command, int times) {
        return logs.WaitFor(", " + command + ", DestructHandle, useMs: ", 30s, times, "info");
    }

    global::PrivateConfig saved;
    LanCameras cams;
};

TEST_F(CameraCommands, OpenDeviceRefusesOpensAndReopens) {
    OpenDevice::Req empty;
    EXPECT_EQ((ASK(OpenDevice, empty).first), 104u);
    const auto err = PreCall(PreKind::Dev, qorvtx::Context::Background(), empty).second;
    ASSERT_TRUE(err.has_value());
    EXPECT_EQ(err->text(), "SessionId, Did 不能为空");
    OpenDevice::Req unknown;
    unknown.set_session_id("s-nobody");
    unknown.set_did("cam-x");
    EXPECT_EQ((ASK(OpenDevice, unknown).first), 120u);

    auto& cam = cams.Add("cam-open");
    auto s = testsupport::CameraSession("u1", "s-open");
    auto first = cams.OpenCamera(s, "cam-open", QerpcFace());
    ASSERT_EQ(first.code, 0u);
    EXPECT_EQ(first.localip, "") << "filled in factory mode only";
    EXPECT_TRUE(cam.Peer().WaitLive(1, 30s));
    auto link = StoredLink("u1", "cam-open");
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->State(), uauser::Ravlink::kStateConnected);
    // A following live-view command finds the connection.
    ConnVideoPlay::Req play;
    play.set_session_id("s-open");
    play.set_did("cam-open");
    EXPECT_FALSE(PreCall(PreKind::DevLink, qorvtx::Context::Background(), play).second.has_value());

    ASSERT_EQ(cams.OpenCamera(s, "cam-open", QerpcFace()).code, 0u);
    auto second = StoredLink("u1", "cam-open");
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, link);
    EXPECT_TRUE(closedLink(link)) << "the old connection was closed first";
    EXPECT_EQ(cam.LanAuths().size(), 2u);
    EXPECT_TRUE(cam.Peer().WaitLive(1, 30s)) << "one link left at the camera";
    EXPECT_EQ(global::ConnectionCache.Len(), 1);
}

TEST_F(CameraCommands, AStoppedCameraGivesTheDialsCodeAndTextAndNothingIsStored) {
    auto& cam = cams.Add("cam-down");
    std::string error;
    ASSERT_TRUE(cams.ListOnLan({"cam-down"}, error)) << error;
    cam.Stop();
    auto s = testsupport::CameraSession("u1", "s-down");
    const auto direct = testsupport::OpenThroughLogic("s-down", "cam-down");
    EXPECT_NE(direct.code, 0u);
    EXPECT_FALSE(direct.error.empty());
    EXPECT_TRUE(logs.Has("fc.Dail(), code: " + std::to_string(direct.code) + ", " + direct.error + ".", "error"));
    EXPECT_EQ(cams.OpenCamera(s, "cam-down", QerpcFace()).code, direct.code) << "the same code on the wire";
    EXPECT_EQ(StoredLink("u1", "cam-down"), nullptr);
    EXPECT_EQ(global::ConnectionCache.Len(), 0);
}

TEST_F(CameraCommands, CloseDeviceClosesOnceThenFindsNothing) {
    auto& cam = cams.Add("cam-close");
    auto s = testsupport::CameraSession("u1", "s-close");
    ASSERT_EQ(cams.OpenCamera(s, "cam-close", QerpcFace()).code, 0u);
    ASSERT_TRUE(cam.Peer().WaitLive(1, 30s));
    const int64_t before = nowMs();
    EXPECT_EQ(CloseOver("s-close", "cam-close"), 0u);
    EXPECT_TRUE(cam.Peer().WaitLive(0, 30s));
    EXPECT_EQ(StoredLink("u1", "cam-close"), nullptr);
    EXPECT_EQ(CloseOver("s-close", "cam-close"), 15100u);
    CloseDevice::Req again;
    again.set_session_id("s-close");
    again.set_did("cam-close");
    auto [r, code, err] = logic::LCloseDevice(testsupport::SessionContext(s), again);
    EXPECT_EQ(code, 15100u);
    ASSERT_TRUE(err.has_value());
    EXPECT_EQ(err->text(), "did: cam-close, 没有发现连接");
    auto closems = global::Closecache.Get(global::ConnKey("u1", "cam-close"));
    ASSERT_TRUE(closems.ok()) << "recorded even when nothing was found";
    EXPECT_GE(closems.value(), before);
    EXPECT_EQ(cam.LanAuths().size(), 1u) << "one link was ever made, and it was closed";
}

TEST_F(CameraCommands, CloseDuringTheDialCancelsTheOpenOfThatUserOnly) {
    struct Case {
        const char* name;
        bool sameUser;
    } cases[] = {{"same user", true}, {"another user", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string did = std::string("cam-held-") + (c.sameUser ? "a" : "b");
        auto& cam = cams.Add(did);
        std::string error;
        ASSERT_TRUE(cams.ListOnLan({did}, error)) << error;
        auto a = testsupport::CameraSession("ua", "sa-" + did);
        auto b = testsupport::CameraSession("ub", "sb-" + did);
        testsupport::Gate gate;
        std::atomic<int> entered{0};
        auto script = LanCameras::LanAuth();
        script.hold = [&] {
            entered.fetch_add(1);
            gate.Wait();
        };
        cam.ScriptLanAuth(script);
        auto face = QerpcFace();
        const int64_t start = nowMs();
        auto open = std::async(std::launch::async, [&] { return face(a->SessionID, did); });
        ASSERT_TRUE(waitUntil([&] { return entered.load() > 0; }, 30000));
        EXPECT_EQ(CloseOver(c.sameUser ? a->SessionID : b->SessionID, did), 15100u);
        gate.Open();
        const auto opened = open.get();
        EXPECT_EQ(opened.code, 0u);
        if (c.sameUser) {
            EXPECT_GE(nowMs() - start, logic::kOpenCancelPauseMs) << "the camera is not hung up on at once";
            EXPECT_EQ(StoredLink("ua", did), nullptr);
            EXPECT_TRUE(cam.Peer().WaitLive(0, 30s));
        } else {
            EXPECT_NE(StoredLink("ua", did), nullptr) << "another user's close leaves this open alone";
            EXPECT_TRUE(cam.Peer().WaitLive(1, 30s));
        }
        cam.ScriptLanAuth(LanCameras::LanAuth());
    }
}

TEST_F(CameraCommands, ClearDeviceAllClosesOnlyAfterAPassedCheck) {
    ClearDeviceAll::Req empty;
    EXPECT_EQ((ASK(ClearDeviceAll, empty).first), 104u);
    auto refused = PreCall(PreKind::SessNt, qorvtx::Context::Background(), empty);
    ASSERT_TRUE(refused.second.has_value());
    EXPECT_EQ(refused.second->text(), "SessionId 不能为空");

    auto& c1 = cams.Add("cam-all-1");
    auto& c2 = cams.Add("cam-all-2");
    std::string error;
    ASSERT_TRUE(cams.ListOnLan({"cam-all-1", "cam-all-2"}, error)) << error;
    // Recorded under an id no session has: only the hook can make these.
    auto conf = uauser::NewConfig(global::UserAgentCB());
    ASSERT_TRUE(conf->SetUserPass("u1", "pw-u1").ok());
    auto l1 = cams.RegisterLink("u1", "s-gone", "cam-all-1", conf);
    auto l2 = cams.RegisterLink("u1", "s-gone", "cam-all-2", conf);
    ASSERT_TRUE(c1.Peer().WaitLive(1, 30s));
    ASSERT_TRUE(c2.Peer().WaitLive(1, 30s));
    ClearDeviceAll::Req gone;
    gone.set_session_id("s-gone");
    EXPECT_EQ((ASK(ClearDeviceAll, gone).first), 120u);
    ASSERT_TRUE(Finished("ClearDeviceAll", 2));
    EXPECT_EQ(l1->Conn->State(), uauser::Ravlink::kStateConnected);
    EXPECT_EQ(l2->Conn->State(), uauser::Ravlink::kStateConnected);
    EXPECT_EQ(c1.Peer().Live(), 1);
    EXPECT_EQ(c2.Peer().Live(), 1);

    // Once the id is a session's again, the same request closes both.
    testsupport::AddSession("u1", "s-gone");
    auto [code, resp] = ASK(ClearDeviceAll, gone);
    EXPECT_EQ(code, 0u);
    ASSERT_NE(resp, nullptr);
    EXPECT_EQ(pbjson::ToJson(*resp).value(), "{}");
    EXPECT_TRUE(c1.Peer().WaitLive(0, 30s));
    EXPECT_TRUE(c2.Peer().WaitLive(0, 30s));
    EXPECT_TRUE(closedLink(l1->Conn));
    EXPECT_TRUE(closedLink(l2->Conn));
}

// A directory on 127.0.0.1 and a session whose cache asks it.
struct DirectoryRig {
    static constexpr const char* kClient = "client-dev";
    static constexpr const char* kSecret = "secret-dev";
    std::unique_ptr<fake_glbs::FakeGlbs> dir;
    global::SessionInfoPtr session;

    DirectoryRig(const std::string& sid, bool up) {
        fake_glbs::FakeGlbs::Config cfg;
        cfg.key = testsupport::RunKey();
        cfg.clientId = kClient;
        cfg.clientSecret = kSecret;
        for (const char* d : {"a", "b"}) {
            GetConnServersByUser::Conninfo c;
            c.set_did(d);
            c.mutable_p2p()->set_ipaddr("127.0.0.1");
            c.mutable_p2p()->add_ports(4000);
            cfg.conns.push_back(c);
        }
        dir = std::make_unique<fake_glbs::FakeGlbs>(cfg);
        std::string error;
        EXPECT_TRUE(dir->Start(error)) << error;
        session = testsupport::AddSession("u-dir", sid);
        EXPECT_TRUE(session->UserConfig->SetClientID(kClient, kSecret).ok());
        EXPECT_TRUE(session->UserConfig->AddGlbsAddr(Sprintf("udp://127.0.0.1:%d", dir->Port())).ok());
        session->UserConnCache = std::make_shared<uauser::ConnCache>(session->UserConfig);
        if (!up) dir->Stop();
    }
    ~DirectoryRig() { dir->Stop(); }
    std::vector<GetConnServersByUser::Req> Asked() const {
        return qerpc_peer::Requests<GetConnServersByUser::Req>(dir->Peer().Frames(), fake_glbs::kConnServersByUser);
    }
};

AddDevices::Req addReq(const std::string& sid, std::vector<std::string> dids) {
    AddDevices::Req r;
    r.set_session_id(sid);
    for (auto& d : dids) r.add_dids(d);
    return r;
}

TEST_F(CameraCommands, AddDevicesAsksTheDirectoryForEachDeviceOnce) {
    DirectoryRig rig("s-add", true);
    EXPECT_EQ((ASK(AddDevices, addReq("s-add", {"a", "b", "a", ""})).first), 0u);
    ASSERT_TRUE(Finished("AddDevices", 1));
    const auto asked = rig.Asked();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(std::vector<std::string>(asked[0].dids().begin(), asked[0].dids().end()),
              (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(rig.session->UserConnCache->Dids(), (std::vector<std::string>{"a", "b"}));

    // Nothing to add, and a session nobody has: the directory hears nothing.
    EXPECT_EQ((ASK(AddDevices, addReq("s-add", {})).first), 0u);
    EXPECT_EQ((ASK(AddDevices, addReq("s-add", {"", ""})).first), 0u);
    EXPECT_EQ((ASK(AddDevices, addReq("s-nobody", {"c"})).first), 120u);
    ASSERT_TRUE(Finished("AddDevices", 4));
    EXPECT_EQ(rig.Asked().size(), 1u);
    EXPECT_EQ(rig.session->UserConnCache->Dids(), (std::vector<std::string>{"a", "b"}));
}

TEST_F(CameraCommands, AddDevicesWithTheDirectoryDownAddsNothing) {
    DirectoryRig rig("s-add-down", false);
    EXPECT_EQ((ASK(AddDevices, addReq("s-add-down", {"a", "b"})).first), 0u);
    ASSERT_TRUE(Finished("AddDevices", 1));
    EXPECT_TRUE(rig.session->UserConnCache->Dids().empty());
}

qerpc_peer::AvOut frame(uint64_t seq, bool keyFrame = false) {
    qerpc_peer::AvOut f;
    f.format = 1;
    f.keyFrame = keyFrame;
    f.seq = seq;
    f.timestamp = 1700000000000ull + seq;
    f.payload = Bytes(64 + seq % 7, static_cast<uint8_t>(seq));
    return f;
}

TEST_F(CameraCommands, GetAVQueueHandsOutTheCamerasFramesOldestFirst) {
    auto& cam = cams.Add("cam-poll");
    auto s = testsupport::CameraSession("u1", "s-poll");
    auto none = Poll("s-poll");
    EXPECT_FALSE(none.exist());
    EXPECT_FALSE(none.has_av_packet());
    EXPECT_EQ(pbjson::ToJson(none).value(), R"({"exist":false,"av_packet":null})");
    Poll("s-nobody", 120);

    ASSERT_EQ(cams.OpenCamera(s, "cam-poll", QerpcFace()).code, 0u);
    const std::vector<qerpc_peer::AvOut> sent{frame(1, true), frame(2), frame(3)};
    for (const auto& f : sent) ASSERT_EQ(cam.SendAV(f), 1);
    ASSERT_TRUE(waitUntil([&] { return s->AVQueue->Len() == 3; }, 30000));
    for (const auto& f : sent) {
        auto got = Poll("s-poll");
        ASSERT_TRUE(got.exist());
        const auto& p = got.av_packet();
        EXPECT_EQ(p.did(), "cam-poll");
        EXPECT_EQ(p.av_seq(), static_cast<int32_t>(f.seq));
        EXPECT_EQ(p.iframe(), f.seq == 1);
        EXPECT_EQ(p.timestamp_ms(), static_cast<int64_t>(f.timestamp));
        EXPECT_EQ(p.payload(), std::string(f.payload.begin(), f.payload.end()));
    }
    EXPECT_FALSE(Poll("s-poll").exist());
}

TEST_F(CameraCommands, TheQueueKeepsItsLimitAndClearEmptiesIt) {
    auto& cam = cams.Add("cam-full");
    auto s = testsupport::CameraSession("u1", "s-full");
    ASSERT_EQ(cams.OpenCamera(s, "cam-full", QerpcFace()).code, 0u);
    for (uint64_t i = 1; i <= 1005; ++i) ASSERT_EQ(cam.SendAV(frame(i)), 1);
    ASSERT_TRUE(waitUntil([&] { return s->AVQueue->Len() == 1001; }, 30000));
    // One taken out, one marker sent after the rest: had any of the extra
    // four been kept, the marker would find no room.
    EXPECT_EQ(Poll("s-full").av_packet().av_seq(), 1);
    ASSERT_EQ(cam.SendAV(frame(9999)), 1);
    ASSERT_TRUE(waitUntil([&] { return s->AVQueue->Back() && s->AVQueue->Back()->Value.AVSeq == 9999; }, 30000));
    EXPECT_EQ(s->AVQueue->Len(), 1001u);

    AVQueueClear::Req clear;
    clear.set_session_id("s-full");
    auto [code, resp] = ASK(AVQueueClear, clear);
    EXPECT_EQ(code, 0u);
    ASSERT_NE(resp, nullptr);
    EXPECT_FALSE(Poll("s-full").exist()) << "cleared before the answer";
    AVQueueClear::Req nobody;
    nobody.set_session_id("s-nobody");
    EXPECT_EQ((ASK(AVQueueClear, nobody).first), 120u);
}

// A card listing whose middle name is no UTF-8 (FF FE), as the camera sends
// it on the wire: the client is handed the other two entries in order and the
// left-out one is logged, as over the HTTP route.
TEST_F(CameraCommands, ConnDirListLeavesOutANameThatIsNotUtf8) {
    constexpr uint64_t kDirList = 2703;
    auto& cam = cams.Add("cam-list");
    auto s = testsupport::CameraSession("u1", "s-list");
    ASSERT_EQ(cams.OpenCamera(s, "cam-list", QerpcFace()).code, 0u);
    ASSERT_TRUE(cam.Peer().WaitLive(1, 30s));
    qerpc_peer::Reply listing;
    listing.payload = Bytes{0x08, 0x03, 0x12, 0x07, 0x0a, 0x05, 'a', '.', 'm', 'p', '4', 0x12, 0x06, 0x0a, 0x02, 0xff,
                            0xfe, 0x58, 0x07, 0x12, 0x07, 0x0a, 0x05, 'b', '.', 'm', 'p', '4'};
    cam.Script(kDirList, listing);

    ConnDirList::Req req;
    req.set_session_id("s-list");
    req.set_did("cam-list");
    req.set_dir_path("/sd/rec/20261228");
    req.set_page_size(50);
    auto [code, resp] = ASK(ConnDirList, req);
    ASSERT_EQ(code, 0u);
    ASSERT_NE(resp, nullptr);
    EXPECT_EQ(resp->total(), 3);
    ASSERT_EQ(resp->lists_size(), 2) << pbjson::ToJson(*resp).value();
    EXPECT_EQ(resp->lists(0).name(), "a.mp4");
    EXPECT_EQ(resp->lists(1).name(), "b.mp4");
    for (const auto& entry : resp->lists()) EXPECT_NE(entry.file_id(), 7u) << "the bad entry is left out whole";
    EXPECT_TRUE(
        logs.WaitFor("DirList.Resp: an entry of lists holds text that is not UTF-8; it is left out.", 30s, 1, "warn"));
}

// Two answers to one probe, as two cameras of one responder give them.
struct SearchResponder {
    std::unique_ptr<qerpc_peer::CameraMode> cam;
    explicit SearchResponder(const std::vector<qerpc_peer::DiscoveryReply>& answers) {
        qerpc_peer::CameraMode::Config cfg;
        cfg.proto = "udp";
        cfg.key = testsupport::RunKey();
        cam = std::make_unique<qerpc_peer::CameraMode>(cfg);
        std::string error;
        EXPECT_TRUE(cam->Start(error)) << error;
        if (answers.empty()) {
            qerpc_peer::Reply silent;
            silent.silent = true;
            cam->Script(qerpc_peer::kDiscoveryCmd, silent);
        } else {
            EXPECT_TRUE(cam->ScriptDiscovery(answers[0], error, 0,
                                             std::vector<qerpc_peer::DiscoveryReply>(answers.begin() + 1, answers.end())))
                << error;
        }
    }
    ~SearchResponder() { cam->Stop(); }
};

void searchOnLoopback() {
    global::PrivateConf.DiscoveryTarget = "127.0.0.1";
    global::PrivateConf.DiscoveryApAddrs = {};
    global::PrivateConf.DiscoverySubnetAddrs = {};
}

UADiscovery::Req searchReq(uint16_t port, int32_t timeoutms) {
    UADiscovery::Req r;
    r.set_port(port);
    r.set_timeoutms(timeoutms);
    r.set_did("");
    return r;
}

TEST_F(CameraCommands, UADiscoveryReportsEachAnswerAtTheConfiguredTarget) {
    searchOnLoopback();
    qerpc_peer::DiscoveryReply a("UAD-A", "10.9.9.9"), b("UAD-B");
    a.netmask = "255.255.0.0";
    a.lisPort = 6012;
    a.sdkVer = "3.4.5";
    a.mode = 2;
    a.lsign = "ls-a";
    a.skill = R"({"prod_name":"pa"})";
    b.lisPort = 6013;
    b.sdkVer = "2.00.04.16";
    b.mode = 1;
    b.lsign = "ls-b";
    SearchResponder responder({a, b});
    UADiscovery::Req req = searchReq(responder.cam->Port(), 500);
    req.set_session_id("any, never looked at");
    auto [code, resp] = ASK(UADiscovery, req);
    EXPECT_EQ(code, 0u);
    ASSERT_NE(resp, nullptr);
    ASSERT_EQ(resp->devices_size(), 2);
    struct Want {
        std::string did, netmask, sdk, lsign, skill;
        int32_t port;
        uint32_t mode;
    } want[] = {{"UAD-A", "255.255.0.0", "3.4.5", "ls-a", R"({"prod_name":"pa"})", 6012, 2},
                {"UAD-B", "255.255.255.0", "2.00.04.16", "ls-b", "", 6013, 1}};
    for (int i = 0; i < 2; ++i) {
        const auto& d = resp->devices(i);
        const auto& w = want[i];
        EXPECT_EQ(d.did(), w.did);
        EXPECT_EQ(d.ipaddr(), "127.0.0.1") << "where the answer came from";
        EXPECT_EQ(d.netmask(), w.netmask);
        EXPECT_EQ(d.lis_port(), w.port);
        EXPECT_EQ(d.sdk_ver(), w.sdk);
        EXPECT_EQ(d.mode(), w.mode);
        EXPECT_EQ(d.lsign(), w.lsign);
        EXPECT_EQ(d.skill(), w.skill);
        EXPECT_FALSE(d.iotdevice());
    }
    EXPECT_GE(responder.cam->Probes(), 1u) << "the probe went to the configured target";
}

TEST_F(CameraCommands, UADiscoveryWithNoAnswerAndAHugeTimeout) {
    searchOnLoopback();
    SearchResponder silent({});
    auto [code, resp] = ASK(UADiscovery, searchReq(silent.cam->Port(), 500));
    EXPECT_EQ(code, 0u);
    ASSERT_NE(resp, nullptr);
    EXPECT_EQ(pbjson::ToJson(*resp).value(), R"({"devices":null})");

    // The search caps its own listening: 600000 ms listens 5000.
    const int64_t start = nowMs();
    auto [code2, resp2] = ASK(UADiscovery, searchReq(silent.cam->Port(), 600000));
    const int64_t took = nowMs() - start;
    EXPECT_EQ(code2, 0u);
    EXPECT_GE(took, 4500);
    EXPECT_LT(took, 60000);
}

TEST_F(CameraCommands, PushClientStartsOnceAndStopsOnce) {
    fake_qemq_broker::FakeQemqBroker::Config cfg;
    cfg.proto = "udp";
    cfg.key = testsupport::RunKey();
    cfg.account = "u-mq";
    cfg.password = "pw-u-mq";
    fake_qemq_broker::FakeQemqBroker broker(cfg);
    std::string error;
    ASSERT_TRUE(broker.Start(error)) << error;
    auto s = testsupport::AddSession("u-mq", "s-mq");
    s->UserConfig->iotgwAddr = "127.0.0.1";
    s->UserConfig->iotgwPort = broker.Port();
    UAStartPush::Req start;
    start.set_session_id("s-mq");
    UAStopPush::Req stop;
    stop.set_session_id("s-mq");

    EXPECT_EQ((ASK(UAStartPush, start).first), 0u);
    EXPECT_EQ((ASK(UAStartPush, start).first), 0u);
    ASSERT_TRUE(waitUntil([&] { return broker.Subscribes().size() == 1; }, 30000));
    EXPECT_EQ(broker.Connects().size(), 1u);
    auto disconnects = [&] {
        size_t n = 0;
        for (const auto& f : broker.Peer().Frames())
            n += f.cmdId == fake_qemq_broker::kDisconnect && f.rpcType == packets::kRPCRequest;
        return n;
    };
    EXPECT_EQ((ASK(UAStopPush, stop).first), 0u);
    ASSERT_TRUE(waitUntil([&] { return disconnects() == 1; }, 30000));
    EXPECT_EQ((ASK(UAStopPush, stop).first), 0u);
    EXPECT_TRUE(logs.Has("session_id: s-mq, not exist.", "debug"));
    EXPECT_EQ(disconnects(), 1u);
    EXPECT_EQ(broker.Connects().size(), 1u);
    UAStartPush::Req unknown;
    unknown.set_session_id("s-nobody");
    EXPECT_EQ((ASK(UAStartPush, unknown).first), 120u);
    UAStopPush::Req unknownStop;
    unknownStop.set_session_id("s-nobody");
    EXPECT_EQ((ASK(UAStopPush, unknownStop).first), 120u);
    broker.Stop();
}

// The client end of a session's WebSocket.
struct BoundClient {
    testsupport::WebSocketPair pair;
    global::SessionInfoPtr session;
    explicit BoundClient(const global::SessionInfoPtr& s) : session(s) {
        auto ws = global::QueuedWebsocket::Make(pair.TakeServerSocket(), {});
        pair.RunIo();
        s->SetWebsocketConn(ws);
    }
    ~BoundClient() { session->SetWebsocketConn(nullptr); }
};

CreateSession::Req createReq(const std::string& user) {
    CreateSession::Req req;
    req.set_country_code("86");
    req.set_user(user);
    req.set_pass("pw-" + user);
    req.set_iotgw("127.0.0.1");
    req.set_glbs("127.0.0.1");
    return req;
}

TEST_F(CameraCommands, AReplacedSessionsConnectionsServeTheNewOne) {
    fake_glbs::FakeGlbs::Config gcfg;
    gcfg.key = testsupport::RunKey();
    fake_glbs::FakeGlbs glbs(gcfg);
    std::string error;
    ASSERT_TRUE(glbs.Start(error)) << error;
    global::PrivateConf.GlbsPorts = {glbs.Port()};
    global::PrivateConf.UpnpIgdUrl = "http://127.0.0.1:1/igd.xml";

    auto& c1 = cams.Add("cam-move-1");
    auto& c2 = cams.Add("cam-move-2");
    auto first = model::MCreateSession(qorvtx::Context::Background(), createReq("alice"));
    const std::string oldId = std::get<0>(first)->session_id();
    auto old = global::SessionCache.Get(oldId).value();
    ASSERT_EQ(cams.OpenCamera(old, "cam-move-1", QerpcFace()).code, 0u);
    ASSERT_EQ(cams.OpenCamera(old, "cam-move-2", QerpcFace()).code, 0u);

    auto second = model::MCreateSession(qorvtx::Context::Background(), createReq("alice"));
    const std::string newId = std::get<0>(second)->session_id();
    ASSERT_NE(newId, oldId);
    EXPECT_EQ(Poll(oldId, 120).exist(), false);
    EXPECT_TRUE(global::GetConnInfosBySessionID(oldId).empty());
    EXPECT_EQ(global::GetConnInfosBySessionID(newId).size(), 2u);
    EXPECT_EQ(c1.Peer().Live(), 1);
    EXPECT_EQ(c2.Peer().Live(), 1);

    auto fresh = global::SessionCache.Get(newId).value();
    BoundClient client(fresh);
    global::PrivateConf.WsVideo = true;
    ASSERT_EQ(c2.SendAV(frame(7)), 1);
    ASSERT_TRUE(client.pair.WaitMessages(1, 30s));
    rapidjson::Document d;
    d.Parse(client.pair.Messages().front().c_str());
    ASSERT_FALSE(d.HasParseError());
    EXPECT_STREQ(d["method"].GetString(), "AudioVideoCallback");
    EXPECT_STREQ(d["body"]["did"].GetString(), "cam-move-2");

    DestroyedSession::Req destroy;
    destroy.set_session_id(newId);
    EXPECT_EQ((ASK(DestroyedSession, destroy).first), 0u);
    EXPECT_TRUE(c1.Peer().WaitLive(0, 30s));
    EXPECT_TRUE(c2.Peer().WaitLive(0, 30s));
    glbs.Stop();
}

TEST_F(CameraCommands, ParallelOpensAndClosesLeaveTheTablesConsistent) {
    constexpr int kCameras = 32;
    std::vector<std::string> dids;
    for (int i = 0; i < kCameras; ++i) {
        dids.push_back("cam-par-" + std::to_string(i));
        cams.Add(dids.back());
    }
    std::string error;
    ASSERT_TRUE(cams.ListOnLan(dids, error)) << error;
    auto s = testsupport::CameraSession("u-par", "s-par");
    std::atomic<int> opened{0}, closed{0};
    std::vector<std::thread> pairs;
    for (const auto& did : dids)
        pairs.emplace_back([&, did] {
            if (testsupport::OpenThroughLogic("s-par", did).code == 0) opened.fetch_add(1);
            CloseDevice::Req req;
            req.set_session_id("s-par");
            req.set_did(did);
            if (std::get<1>(logic::LCloseDevice(testsupport::SessionContext(s), req)) == 0) closed.fetch_add(1);
        });
    for (auto& t : pairs) t.join();
    EXPECT_EQ(opened.load(), kCameras);
    EXPECT_EQ(closed.load(), kCameras);
    EXPECT_EQ(global::ConnectionCache.Len(), 0);
    EXPECT_EQ(global::Closecache.Len(), kCameras);
    for (const auto& did : dids) {
        EXPECT_EQ(StoredLink("u-par", did), nullptr) << did;
        EXPECT_TRUE(cams.Camera(did).Peer().WaitLive(0, 30s)) << did;
    }
}

}  // namespace
}  // namespace pellwin::controller
