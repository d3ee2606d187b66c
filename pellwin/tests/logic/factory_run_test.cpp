// Factory mode as the service runner starts it: the factory search against
// a discovery responder on 127.0.0.1 naming cameras of the qerpc peer's
// camera mode, the factory session made by session creation with a real
// WebSocket bound, a running live server, and the notices read back by the
// factory tool's end of the socket; a player on a reported FLV link.
#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <thread>

#include "common/global/factory.h"
#include "common/global/flvcheck.h"
#include "common/global/flvctx.h"
#include "common/global/flvsign.h"
#include "device_rig.h"
#include "flv_player.h"
#include "fake_media/media_source.h"
#include "liveengine/child.h"
#include "logic/factoryflv.h"
#include "logic/factorystart.h"
#include "logic/lopendevice.h"
#include "model/session.h"
#include "model/sessiontasks.h"
#include "support/free_port.h"
#include "support/live_server.h"
#include "support/log_capture.h"
#include "support/connection_churn.h"
#include "testsupport/wait.h"

namespace pellwin::logic::testing {
namespace {

using namespace std::chrono_literals;
using ostrel::testsupport::waitUntil;

// Drives factory mode end to end: a responder answers the search, the passes started by
// StartFactoryTools dial the cameras and start their streams, and each pass sends a FactoryNotify
// message that the tool's WebSocket collects. The FactoryRun fixture owns these parts and the
// global settings that join them, and takes them down in a fixed order, the search first. Two
// cases leave out the search and call global::Alldevicecb with their own device lists, to fix what
// a pass sees. The tests compare the notices with the connection table, the live sessions and what
// the cameras received.
constexpr uint64_t kAudioPlay = 2614, kVideoPlay = 2610, kExecIOTCMD = 2780;

// The texts go in as they stand and must already be a JSON array. With
// ["ver","rom-a-1.0","hw-a-2"] the second entry is later expected as romver and the third as
// hwver.
std::string classSeventy(const char* texts) {
    return std::string(R"({"iot_cmds":{"t":5,"cmds":[{"cid":70,"pstr":)") + texts + "}]}}";
}

// Tells only that the table has an entry for the factory user and this did, not whether its link
// is up.
bool factoryConnected(const std::string& did) {
    return global::ConnectionCache.Get(global::ConnKey(global::kFactoryUser, did)).ok();
}

// The dids of a notice's body, in order.
std::vector<std::string> bodyDids(const rapidjson::Value& notice) {
    std::vector<std::string> out;
    // A notice with nothing to list carries a string as its body, so a body that is no array
    // counts as an empty list and not as an error.
    if (!notice.IsObject() || !notice.HasMember("body") || !notice["body"].IsArray()) return out;
    for (const auto& r : notice["body"].GetArray()) out.push_back(r["did"].GetString());
    return out;
}

// The result points into the notice and is good only while that document lives; null when the did
// is not listed.
const rapidjson::Value* reportOf(const rapidjson::Value& notice, const std::string& did) {
    if (!notice.IsObject() || !notice["body"].IsArray()) return nullptr;
    for (const auto& r : notice["body"].GetArray())
        if (did == r["did"].GetString()) return &r;
    return nullptr;
}

// The answer to the LAN search, from 127.0.0.1, naming cameras that listen
// elsewhere.
struct DiscoveryResponder {
    std::unique_ptr<qerpc_peer::CameraMode> udp;
    // Kept as a flag because a constructor cannot use ASSERT; the fixture's SetUp stops the case
    // on it.
    bool up = false;

    DiscoveryResponder() {
        qerpc_peer::CameraMode::Config c;
        c.proto = "udp";
        c.key = testsupport::RunKey();
        c.bindAddr = "127.0.0.1";
        udp = std::make_unique<qerpc_peer::CameraMode>(c);
        std::string error;
        up = udp->Start(error);
        EXPECT_TRUE(up) << error;
    }
    ~DiscoveryResponder() { udp->Stop(); }

    // Names the camera's own port, not the responder's. Version and salt come from the camera's
    // DeviceInfo, so that the dial after the search speaks to the camera in the way it was set up
    // for.
    static qerpc_peer::DiscoveryReply replyFor(const LanCamera& cam, const std::string& skill) {
        qerpc_peer::DiscoveryReply r(cam.dev.Did);
        r.lisPort = static_cast<int32_t>(cam.cam->Port());
        r.sdkVer = cam.dev.SdkVer;
        r.lsign = cam.dev.Lsign;
        r.skill = skill;
        return r;
    }
    // Every probe from now on is answered for these cameras.
    void answerFor(const std::vector<const LanCamera*>& cams) {
        std::vector<qerpc_peer::DiscoveryReply> replies;
        for (const auto* c : cams) replies.push_back(replyFor(*c, R"({"ptz":1})"));
        std::string error;
        // No cameras means silence: the search then gets no answer at all, instead of one with an
        // empty list.
        if (replies.empty()) {
            qerpc_peer::Reply silent;
            silent.silent = true;
            udp->Script(qerpc_peer::kDiscoveryCmd, silent);
            return;
        }
        // Copied before the erase, which would otherwise move the next reply into its place. For
        // {a, b} this leaves a as the first reply and b as the only further one.
        const auto first = replies.front();
        replies.erase(replies.begin());
        ASSERT_TRUE(udp->ScriptDiscovery(first, error, 0, replies)) << error;
    }
};

// The factory tool's end: its session made by session creation and its
// bound WebSocket.
struct FactoryToolClient {
    global::SessionInfoPtr session;
    std::unique_ptr<BoundClient> client;

    // Leaves session and client null when the new session is not in the cache. SetUp asserts on
    // the session, and notices() gives an empty list without a client.
    FactoryToolClient() {
        CreateSession::Req req;
        req.set_country_code("86");
        req.set_user(global::kFactoryUser);
        req.set_pass("factory-line-pass");
        req.set_iotgw("127.0.0.1");
        req.set_glbs("127.0.0.1");
        auto [resp, code, err] = model::MCreateSession(qorvtx::Context::Background(), req);
        EXPECT_EQ(code, 0u);
        auto got = global::SessionCache.Get(resp->session_id());
        EXPECT_TRUE(got.ok());
        if (!got.ok()) return;
        session = got.value();
        session->CallbackURL.clear();
        client = std::make_unique<BoundClient>(session);
    }

    // Picks messages by the text of their method, so other callbacks on the same socket do not
    // count. Each call goes over all messages again and returns copies, which stay good while more
    // arrive.
    std::vector<std::string> notices() {
        std::vector<std::string> out;
        if (!client) return out;
        for (const auto& m : client->pair.Messages())
            if (m.find(R"("method":"FactoryNotify")") != std::string::npos) out.push_back(m);
        return out;
    }
    // The first notice (from the n-th on) that `pred` accepts, parsed; null
    // when none came in time.
    rapidjson::Document waitNotice(const std::function<bool(const rapidjson::Document&)>& pred, size_t from = 0,
                                   std::chrono::milliseconds timeout = 60s) {
        rapidjson::Document found;
        (void)waitUntil(
            [&] {
                // Each poll begins again at `from`, so `pred` can see the same notice many times
                // and should keep no state of its own.
                const auto all = notices();
                for (size_t i = from; i < all.size(); ++i) {
                    rapidjson::Document d;
                    d.Parse(all[i].data(), all[i].size());
                    // Text that does not parse is passed over here; cases that care about the form
                    // parse the notices themselves.
                    if (!d.HasParseError() && pred(d)) {
                        // A rapidjson document can be moved but not copied.
                        found = std::move(d);
                        return true;
                    }
                }
                return false;
            },
            timeout);
        return found;
    }
};

// One factory set-up per case. tool_ is the receiving end; tools_ is the running search and is set
// only in cases that start it. TearDown ends the search, the streams and the connections while
// live_, responder_ and cams_ still exist, since members are destroyed after it.
class FactoryRun : public ::testing::Test {
protected:
    static void SetUpTestSuite() { global::InitPackage(); }
    void SetUp() override {
        ASSERT_TRUE(live_.up);
        ASSERT_TRUE(responder_.up);
        global::SetLiveSessions(live_.srv->Session);
        auto& pc = global::PrivateConf;
        pc.LiveDomain = "127.0.0.1";
        pc.FlvhttpPort = live_.srv->baseServer->HttpFlvPort();
        pc.RtmpPort = live_.srv->baseServer->RtmpPort();
        // StartFactoryTools returns null without this switch.
        pc.Factory.Enable = true;
        pc.Factory.SearchIpaddr = "127.0.0.1";
        // The port the responder was given at its start, so the search reaches it and nothing else
        // has to be agreed on.
        pc.Factory.SearchPort = responder_.udp->Port();
        pc.Factory.TimeoutMs = 0;  // raised to the least the search takes
        pc.Factory.IntervalMs = 0;
        // Nothing answers the directory or the gateway: no search of the
        // session leaves the machine.
        pc.GlbsPorts = {testsupport::FreePort(SOCK_DGRAM)};
        pc.UpnpIgdUrl = "http://127.0.0.1:" + std::to_string(testsupport::FreePort()) + "/igd.xml";
        // The list is global and would carry one case's cameras into the next, so it is emptied
        // here and again in TearDown.
        global::ResetFactoryPreviousList();
        tool_ = std::make_unique<FactoryToolClient>();
        ASSERT_NE(tool_->session, nullptr);
    }
    void TearDown() override {
        // First of all: a pass still running could dial a camera or start a stream after the steps
        // below have cleared them.
        if (tools_) tools_->Stop();
        tools_.reset();
        global::SetFactoryFlvStart(nullptr);
        CloseLiveSessions(live_);
        CloseAndForgetConnections();
        tool_.reset();
        // Waits for the tasks that belong to sessions before the sessions themselves are dropped
        // from the cache.
        model::SessionTasks().JoinAll();
        ForgetSessions();
        global::SetLiveSessions(nullptr);
        global::ResetFactoryPreviousList();
        global::FactoryLocalDevs().SetDevs({});
        global::PrivateConf = global::PrivateConfig{};
    }
    qorvlivesrv::SessionPtr liveOf(const std::string& did) {
        auto [live, found] = live_.srv->Session->GetSession(did);
        return found ? live : nullptr;
    }
    // The camera streams when asked and sends its class-70 command with
    // these texts first, held until the agent has it.
    void playsWithVersions(LanCamera& cam, const char* texts) {
        std::string error;
        ASSERT_TRUE(cam.cam->ScriptJson(kAudioPlay, R"({"codec":101,"rate":16000,"bit":16,"track":1})", error))
            << error;
        ASSERT_TRUE(cam.cam->ScriptJson(kVideoPlay, R"({"qos":2,"fps":25,"format":1})", error)) << error;
        const std::string did = cam.dev.Did;
        const std::string cmd = classSeventy(texts);
        // The hook runs after this method has returned, so it copies did and cmd. The camera can
        // be a plain pointer, because the hook is kept by the very camera it points to.
        auto* camera = cam.cam.get();
        // Holding back the video answer fixes the order: once the stream has started, the versions
        // are already there for the report. Without it the notice could go out before the command
        // arrived.
        cam.cam->BeforeAnswer(kVideoPlay, [camera, did, cmd] {
            EXPECT_TRUE(camera->Request(kExecIOTCMD, cmd).ok());
            EXPECT_TRUE(waitUntil(
                [&] {
                    auto [link, ok] = global::GetRavlink(global::kFactoryUser, did);
                    // Finding the link is not enough; the agent must also have stored the command,
                    // or the wait goes on.
                    return ok && link && link->GoGetLastCmd70().ok();
                },
                30s));
        });
    }

    testsupport::LiveServer live_;
    DiscoveryResponder responder_;
    std::vector<std::unique_ptr<LanCamera>> cams_;
    std::unique_ptr<FactoryToolClient> tool_;
    std::unique_ptr<uauser::FactoryTools> tools_;

    // Does not put the camera on the LAN dial's list as Cameras::Add does: a pass, or the case
    // itself, has to bring it in. The vector holds pointers, so a returned reference stays good
    // when more cameras are added.
    LanCamera& camera(const std::string& did) {
        cams_.push_back(std::make_unique<LanCamera>(did));
        return *cams_.back();
    }
};

TEST_F(FactoryRun, OutsideFactoryModeNothingStarts) {
    // SetUp has switched it on, so it is taken back for this case.
    global::PrivateConf.Factory.Enable = false;
    EXPECT_EQ(StartFactoryTools(), nullptr);
}

// The whole way for two cameras, from the search to the notice, then on to a player that opens
// camera A's link as it was reported.
TEST_F(FactoryRun, TwoCamerasAreReportedWithTheirLinksAndVersionsAndAPlayerGetsVideo) {
    auto& a = camera("fac-run-a");
    auto& b = camera("fac-run-b");
    playsWithVersions(a, R"(["ver","rom-a-1.0","hw-a-2"])");
    // Two texts instead of three: the report is then expected with both versions empty, not just
    // the one that is lacking.
    playsWithVersions(b, R"(["ver","rom-b-1.0"])");
    responder_.answerFor({&a, &b});

    testsupport::LogCapture logs;
    tools_ = StartFactoryTools();
    ASSERT_NE(tools_, nullptr);
    EXPECT_EQ(tools_->TimeoutMs(), uauser::kFactoryMinTimeoutMs);
    EXPECT_EQ(tools_->IntervalMs(), uauser::kFactoryMinIntervalMs);
    // Waits for a notice with two entries instead of taking the first one, which may list fewer.
    auto n = tool_->waitNotice([](const rapidjson::Document& d) { return bodyDids(d).size() == 2; });
    // Compares the order as well, which is that of answerFor.
    ASSERT_EQ(bodyDids(n), (std::vector<std::string>{"fac-run-a", "fac-run-b"}));
    EXPECT_TRUE(logs.Has("Newdevicecb, did: fac-run-a, lanip: 127.0.0.1, port: " + std::to_string(a.cam->Port()),
                         "debug"));

    const std::string flvBase = "http://127.0.0.1:" + std::to_string(live_.srv->baseServer->HttpFlvPort()) + "/live/";
    const std::string rtmpBase = "rtmp://127.0.0.1:" + std::to_string(live_.srv->baseServer->RtmpPort()) + "/live/";
    const std::regex mjpeg(
        R"(^http://127\.0\.0\.1:5080/v3/useragent/mjpeg/[0-9a-f]{32}\?did=([^&]+)&&req_time=(\d+)&&sign_key=([0-9a-f]{32})$)");
    struct Want {
        LanCamera* cam;
        const char* romver;
        const char* hwver;
    } wants[] = {{&a, "rom-a-1.0", "hw-a-2"}, {&b, "", ""}};
    std::string flvA;
    for (const auto& w : wants) {
        const std::string did = w.cam->dev.Did;
        SCOPED_TRACE(did);
        const auto* r = reportOf(n, did);
        ASSERT_NE(r, nullptr);
        EXPECT_STREQ((*r)["skill"].GetString(), R"({"ptz":1})");
        EXPECT_STREQ((*r)["sdkver"].GetString(), w.cam->dev.SdkVer.c_str());
        EXPECT_TRUE((*r)["skill_cmds"].IsNull());
        EXPECT_STREQ((*r)["ipaddr"].GetString(), "127.0.0.1");
        EXPECT_STREQ((*r)["romver"].GetString(), w.romver);
        EXPECT_STREQ((*r)["hwver"].GetString(), w.hwver);
        ASSERT_TRUE((*r)["flv"].IsObject());
        const auto& flv = (*r)["flv"];
        EXPECT_EQ(flv["code"].GetInt(), 0);
        EXPECT_EQ(flv["qos"].GetInt(), 2);
        auto live = liveOf(did);
        ASSERT_NE(live, nullptr);
        EXPECT_EQ(std::string(flv["flv_link"].GetString()), flvBase + live->Path() + ".flv");
        std::smatch m;
        const std::string mj = flv["mjpeg_link"].GetString();
        ASSERT_TRUE(std::regex_match(mj, m, mjpeg)) << mj;
        EXPECT_EQ(m[1], did);
        EXPECT_TRUE(global::VerifyFlvSignKey(did, std::stoll(m[2]), m[3].str()));
        const std::string rtmp = flv["rtmp_link"].GetString();
        ASSERT_EQ(rtmp.rfind(rtmpBase + did + "_", 0), 0u) << rtmp;
        auto ctx = global::FlvCtxOf(*live);
        ASSERT_NE(ctx, nullptr);
        EXPECT_EQ(ctx->Uid, global::kFactoryUser);
        EXPECT_TRUE(ctx->IsIssuedRtmpStream(rtmp.substr(rtmpBase.size())));
        EXPECT_TRUE(factoryConnected(did));
        // Kept past the loop, because the player has to open the link exactly as the notice gave
        // it.
        if (w.cam == &a) flvA = flv["flv_link"].GetString();
    }
    EXPECT_TRUE(logs.WaitFor("Alldevicecb, count: 2, notify, FactoryNotify OK.", 30s, 1, "debug"));

    // A player on camera A's reported link: the camera's own frames reach it.
    auto live = liveOf("fac-run-a");
    ASSERT_NE(live, nullptr);
    liveengine::testing::TempDir dir;
    const std::string video = dir.path + "/factory.h264";
    liveengine::testing::Child player({FlvcheckTool(), "--list", "--seconds", "120", "--video", video, flvA}, dir.path,
                                      "player");
    ASSERT_TRUE(player.Started());
    // Sending starts only once the player is subscribed, so that it does not miss the beginning.
    ASSERT_TRUE(waitUntil([&] { return live->SubCount() == 1; }, 60s)) << live->SubCount();
    // Every frame traced: the trace of the last one, on the connection's one
    // receive task, tells that all before it are in the live session.
    global::PrivateConf.Factory.Debugav = true;
    const auto frames = fake_media::makeH264Frames(31, 320, 240);
    ASSERT_EQ(frames.size(), 31u);
    for (size_t i = 0; i < frames.size(); ++i) {
        qerpc_peer::AvOut f;
        f.format = 1;
        // Frames 0 and 25 are key frames. With timestamps 40 ms apart, 25 frames make one second,
        // the fps the camera was scripted with.
        f.keyFrame = i % 25 == 0;
        f.seq = i + 1;
        f.timestamp = 1700000000000ull + i * 40;
        f.payload = frames[i];
        ASSERT_EQ(a.cam->SendAV(f), 1);
    }
    ASSERT_TRUE(logs.WaitFor("AudioVideoCB, uid: PelloraFactoryTools, did: fac-run-a, seq: 31, format: 1", 60s));
    // The search ends first, so that no further pass deals with the camera while its live session
    // is closed. The close ends the player's stream and lets it finish.
    tools_->Stop();
    live_.srv->Session->CloseSession("fac-run-a");
    ASSERT_EQ(player.Wait(120s), 0) << player.Stdout() << player.Stderr();
    EXPECT_NE(player.Stdout().find(" key"), std::string::npos) << player.Stdout();
    const int got = CountFrames("h264", video, dir.path);
    // 31 frames were sent and the session is closed right behind the last one, so that one may be
    // lacking in the player's file.
    EXPECT_GE(got, 30) << "frames 1 to 30 at least";
    EXPECT_LE(got, 31);
}

TEST_F(FactoryRun, WithoutLiveStreamsTheReportHoldsNullAndThePauseComesBeforeTheVersions) {
    // Set before the start, so that the first pass already runs without streams.
    global::PrivateConf.Factory.FlvDisable = true;
    auto& c = camera("fac-run-nolive");
    responder_.answerFor({&c});
    tools_ = StartFactoryTools();
    ASSERT_NE(tools_, nullptr);
    // The connection is stored just before the pause; the camera's version
    // command sent now arrives within it.
    ASSERT_TRUE(waitUntil([] { return factoryConnected("fac-run-nolive"); }, 60s));
    const auto connectedAt = std::chrono::steady_clock::now();
    // With streams off no video is asked for, so the hook of playsWithVersions would have nothing
    // to run on. The command is sent by hand as soon as the connection is stored.
    ASSERT_TRUE(c.cam->Request(kExecIOTCMD, classSeventy(R"(["ver","rom-c-3","hw-c-4"])")).ok());
    auto n = tool_->waitNotice([](const rapidjson::Document& d) { return !bodyDids(d).empty(); });
    const auto notedAt = std::chrono::steady_clock::now();
    ASSERT_EQ(bodyDids(n), std::vector<std::string>{"fac-run-nolive"});
    const auto& r = n["body"][0];
    EXPECT_TRUE(r["flv"].IsNull());
    EXPECT_STREQ(r["romver"].GetString(), "rom-c-3");
    EXPECT_STREQ(r["hwver"].GetString(), "hw-c-4");
    // Loosely: the 215 ms lie between the connection and the report.
    EXPECT_GE(notedAt - connectedAt, 150ms);
    EXPECT_EQ(liveOf("fac-run-nolive"), nullptr);
    for (const auto& f : c.cam->Frames()) EXPECT_NE(f.frame.cmdId, kVideoPlay) << "no stream asked for";
}

TEST_F(FactoryRun, ACameraWhoseStreamFailsStaysConnectedButUnlisted) {
    auto& c = camera("fac-run-refuse");
    qerpc_peer::Reply no;
    no.code = 7;
    // Refusing video alone is enough: it is asked first, so the stream fails before audio comes
    // up.
    c.cam->Script(kVideoPlay, no);
    responder_.answerFor({&c});
    testsupport::LogCapture logs;
    tools_ = StartFactoryTools();
    ASSERT_NE(tools_, nullptr);
    ASSERT_TRUE(logs.WaitFor("Alldevicecb, GetFlv(), did: fac-run-refuse, did: fac-run-refuse, code: 49, devicePlay "
                             "err: did: fac-run-refuse , conn.VideoPlay(0, 0, 0), ",
                             60s, 1, "error"));
    // Two more passes find it connected, with no report to list.
    const size_t seen = tool_->notices().size();
    ASSERT_TRUE(waitUntil([&] { return tool_->notices().size() >= seen + 2; }, 60s));
    tools_->Stop();
    for (const auto& text : tool_->notices()) {
        rapidjson::Document d;
        d.Parse(text.data(), text.size());
        ASSERT_TRUE(d.IsObject()) << text;
        // With no report to list, the body is a string and not an empty array.
        EXPECT_TRUE(d["body"].IsString()) << text;
    }
    EXPECT_TRUE(factoryConnected("fac-run-refuse"));
    EXPECT_EQ(c.cam->Peer().Live(), 1);
    // One such entry over all passes: the later ones kept the connection and did not dial again.
    EXPECT_EQ(logs.Count("Alldevicecb, did: fac-run-refuse, lanip: 127.0.0.1, connection ok."), 1);
    EXPECT_EQ(liveOf("fac-run-refuse"), nullptr);
}

TEST_F(FactoryRun, OnlyDidsLeavesANewCameraAloneAndAnOpenedOneWithoutAReportUnlisted) {
    // This case does not go through StartFactoryTools, so the stream starter is set by hand;
    // TearDown takes it out again.
    global::SetFactoryFlvStart(FactoryGetFlvJson);
    global::PrivateConf.Factory.OnlyDids = {"fac-only-a"};
    auto& a = camera("fac-only-a");
    auto& b = camera("fac-only-b");
    auto& c = camera("fac-only-c");
    std::string error;
    ASSERT_TRUE(a.cam->ScriptJson(kVideoPlay, R"({"qos":1,"format":1})", error)) << error;
    // The tool opened "c" itself before the pass: its connection holds no report.
    global::FactoryLocalDevs().SetDevs({c.dev});
    auto [opened, code, err] = LOpenDevice(ctxOf(tool_->session), openReq(tool_->session, "fac-only-c"));
    ASSERT_EQ(code, 0u) << (err ? err->text() : "");
    ASSERT_TRUE(factoryConnected("fac-only-c"));

    // Called directly with all three cameras, so there is exactly one pass and its first notice is
    // the one to check. Of the three, "a" is allowed, "b" is not, and "c" is connected already.
    global::Alldevicecb({a.dev, b.dev, c.dev});
    auto n = tool_->waitNotice([](const rapidjson::Document& d) { return d.IsObject(); });
    EXPECT_EQ(bodyDids(n), std::vector<std::string>{"fac-only-a"});
    EXPECT_FALSE(factoryConnected("fac-only-b"));
    EXPECT_EQ(b.cam->Peer().Live(), 0);
    // Not even a login was tried, so the camera was passed over before the dial and not dropped
    // after it.
    EXPECT_TRUE(b.cam->LanAuths().empty());
    // "c" is left as the tool opened it: not dialled again, no stream.
    EXPECT_TRUE(factoryConnected("fac-only-c"));
    // The one login is from the tool's own open above.
    EXPECT_EQ(c.cam->LanAuths().size(), 1u);
    EXPECT_EQ(liveOf("fac-only-c"), nullptr);
    EXPECT_NE(liveOf("fac-only-a"), nullptr);
}

// Passes on their own task with live streams started for every camera they
// connect, while the test closes one camera's connections under them: every
// pass sends one well-formed notice, every listed camera carries its links,
// and the tables end consistent.
TEST_F(FactoryRun, TwentyPassesWithCamerasComingAndGoingAndTheirStreams) {
    // Needed here too, since the passes are called directly.
    global::SetFactoryFlvStart(FactoryGetFlvJson);
    auto& a = camera("fac-many-a");
    auto& b = camera("fac-many-b");
    for (auto* cam : {&a, &b}) {
        std::string error;
        ASSERT_TRUE(cam->cam->ScriptJson(kAudioPlay, R"({"codec":101,"rate":16000})", error)) << error;
        ASSERT_TRUE(cam->cam->ScriptJson(kVideoPlay, R"({"qos":1,"format":1})", error)) << error;
    }
    constexpr size_t kPasses = 20;
    std::atomic<bool> done{false};
    std::thread search([&] {
        for (size_t i = 0; i < kPasses; ++i) {
            std::vector<uauser::DeviceInfo> devs;
            // "a" is left out when i % 3 is 2, and "b" is there on even i. Pass 0 names both, 1
            // only "a", 2 only "b" and 5 neither. The last pass, 19, names "a" alone, which the
            // checks at the end rest on.
            if (i % 3 != 2) devs.push_back(a.dev);
            if (i % 2 == 0) devs.push_back(b.dev);
            global::Alldevicecb(devs);
        }
        // Set after the last pass, so the closing loop on the test's own thread covers all of them
        // and then ends.
        done = true;
    });
    const size_t closes = testsupport::CloseEachConnectionUntilDone(global::kFactoryUser, "fac-many-b", done, 60s);
    search.join();
    // Exactly one notice per pass, those with nothing to list included. The join ends the passes,
    // but the last messages may still be on their way to the client.
    ASSERT_TRUE(waitUntil([&] { return tool_->notices().size() == kPasses; }, 60s)) << tool_->notices().size();
    // Without at least one close the passes would have run undisturbed and the case would show
    // nothing.
    EXPECT_GT(closes, 0u);
    for (const auto& text : tool_->notices()) {
        rapidjson::Document d;
        d.Parse(text.data(), text.size());
        ASSERT_TRUE(d.IsObject()) << text;
        auto dids = bodyDids(d);
        std::sort(dids.begin(), dids.end());
        // Sorting puts equal dids side by side, so adjacent_find meets a camera listed twice in
        // one notice.
        EXPECT_TRUE(std::adjacent_find(dids.begin(), dids.end()) == dids.end()) << text;
        for (const auto& did : dids) {
            EXPECT_TRUE(did == "fac-many-a" || did == "fac-many-b") << did;
            const auto* r = reportOf(d, did);
            ASSERT_NE(r, nullptr);
            // A listed camera must have its links even if its connection was closed in the
            // meantime.
            ASSERT_TRUE((*r)["flv"].IsObject()) << text;
            EXPECT_EQ(std::string((*r)["flv"]["flv_link"].GetString()).rfind("http://127.0.0.1:", 0), 0u) << text;
        }
    }
    // "a" was found by the last pass and never closed: connected, listed,
    // streaming under the factory user.
    EXPECT_TRUE(factoryConnected("fac-many-a"));
    const auto previous = global::FactoryPreviousList();
    EXPECT_TRUE(std::any_of(previous.begin(), previous.end(),
                            [](const global::FactoryNotify& n) { return n.Did == "fac-many-a"; }));
    auto live = liveOf("fac-many-a");
    ASSERT_NE(live, nullptr);
    auto ctx = global::FlvCtxOf(*live);
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(ctx->Uid, global::kFactoryUser);
}

}  // namespace
}  // namespace pellwin::logic::testing
