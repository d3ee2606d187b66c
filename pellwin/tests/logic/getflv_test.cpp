// Live-stream links end to end: ConnGetFlv against a running live server and
// its players (flvcheck, FFmpeg's probe), cameras of the qerpc peer's camera mode over real LAN connections, the
// reuse of a stream, who may join it, the failures that close it, the
// recording key and the clip it uploads, and the close handler running twice.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <sstream>
#include <thread>

#include "baselib/common/clock.h"
#include "common/aconvert/aconvert.h"
#include "common/global/flvcheck.h"
#include "common/global/flvctx.h"
#include "common/global/ravlink_av.h"
#include "device_rig.h"
#include "flv_player.h"
#include "liveengine/child.h"
#include "fake_aconvert.h"
#include "fake_cloud.h"
#include "fake_media/media_source.h"
#include "fake_object_storage/object_storage.h"
#include "logic/flvclose.h"
#include "logic/flvlinks.h"
#include "logic/lconngetflv.h"
#include "logic/lopendevice.h"
#include "micro/common/clouds/oss/alioss/init.h"
#include "oss/core/settings.h"
#include "oss/storage_fixture.h"
#include "qorvrtsp/qorvlivesrv/server.h"
#include "support/live_server.h"
#include "support/log_capture.h"
#include "support/test_pki.h"
#include "testsupport/wait.h"

namespace pellwin::logic::testing {
namespace {

using namespace std::chrono_literals;
using ostrel::testsupport::waitUntil;

// Runs the live-stream request handler against a real live server, scripted cameras and, for some
// tests, a fake audio converter or fake object storage. A test scripts the camera's answers, opens
// a connection for a session, asks for the stream, and then compares three views: the reply, the
// live session with its FlvCtx, and the requests the camera received. Media enters through the
// agent's AudioVideoCB and is read back from a player or from the uploaded clip. Server sessions,
// the connection table and PrivateConf are process-wide, so the fixture and the helpers put them
// back in a fixed order.
constexpr uint64_t kAudioPlay = 2614, kVideoPlay = 2610, kScreenshot = 2663;

// The requests of one command the camera received, as JSON.
std::vector<std::string> asked(LanCamera& cam, uint64_t cmdId) {
    std::vector<std::string> out;
    // Frames are kept in the order they arrived, so index 1 of the result is the camera's second
    // request of that command. The tests use this to tell the first stream request from the one
    // that joined it.
    for (const auto& f : cam.cam->Frames())
        if (f.frame.rpcType == packets::kRPCRequest && f.frame.cmdId == cmdId) out.push_back(f.json);
    return out;
}

// The answers must be in place before a stream is asked for. A test may script the same command
// again afterwards to replace one of them. A failed ASSERT leaves only this helper, not the
// calling test.
void scriptPlays(LanCamera& cam) {
    std::string error;
    ASSERT_TRUE(cam.cam->ScriptJson(kAudioPlay, R"({"codec":101,"rate":16000,"bit":16,"track":1})", error)) << error;
    ASSERT_TRUE(cam.cam->ScriptJson(kVideoPlay, R"({"qos":2,"fps":25,"format":1})", error)) << error;
    ASSERT_TRUE(cam.cam->ScriptJson(kScreenshot, R"({"format":3,"body":"/9j/4A=="})", error)) << error;
}

// The recording fields stay unset, so a request built here asks for no recording until the test
// sets record_sec itself.
ConnGetFlv::Req flvReq(const global::SessionInfoPtr& s, const std::string& did, int32_t channel, int32_t qos,
                       int32_t format) {
    ConnGetFlv::Req r;
    r.set_session_id(s->SessionID);
    r.set_did(did);
    r.set_channel(channel);
    r.set_qos(qos);
    r.set_format(format);
    return r;
}

// Gives the 32 hex digits of the path, or "" for any other shape, including a plain http link or
// another port. Callers therefore check for an empty string before they use the path.
std::string flvPath(const std::string& link) {
    std::smatch m;
    static const std::regex shape(R"(^https://127\.0\.0\.1:8443/live/([0-9a-f]{32})\.flv$)");
    return std::regex_match(link, m, shape) ? m[1].str() : "";
}

class GetFlv : public ::testing::Test {
protected:
    static void SetUpTestSuite() { global::InitPackage(); }
    void SetUp() override {
        // When this fails, the test body is skipped but TearDown still runs.
        ASSERT_TRUE(live_.up);
        global::SetLiveSessions(live_.srv->Session);
        global::PrivateConf.LiveDomain = "127.0.0.1";
        global::PrivateConf.FlvhttpsPort = 8443;
        global::PrivateConf.MjpeghttpsPort = 5443;
        global::PrivateConf.RtmpPort = 1935;
        // The links of a live server that serves HTTPS-FLV.
        SetHttpsFlvServing(true);
    }
    void TearDown() override {
        // The streams go first, while the connection table and the global session pointer still
        // stand, because closing a stream also closes the connection it was fed from. Connections,
        // then user sessions, follow.
        CloseLiveSessions(live_);
        CloseAndForgetConnections();
        ForgetSessions();
        // The live server is a member and ends with the fixture, so the global must let go of its
        // sessions before that.
        global::SetLiveSessions(nullptr);
        global::PrivateConf = global::PrivateConfig{};
        SetHttpsFlvServing(false);
    }
    // The connection is taken from the table under the user's name and the did, the same key the
    // tests use to remove it. A failed open is recorded without stopping the test, so callers must
    // check for null.
    uauser::RavlinkPtr open(const global::SessionInfoPtr& s, const std::string& did) {
        auto [r, code, err] = LOpenDevice(ctxOf(s), openReq(s, did));
        EXPECT_EQ(code, 0u) << (err ? err->text() : "");
        auto [link, ok] = global::GetRavlink(s->Username, did);
        return ok ? link : nullptr;
    }
    // The camera's plays scripted, a session of `user` connected to it and
    // its stream asked for: the FLV link, or "" with the failure recorded.
    std::string firstStream(LanCamera& cam, const std::string& user, const std::string& sid) {
        scriptPlays(cam);
        auto s = makeSession(user, sid);
        const std::string did = cam.dev.Did;
        // The comma operator records the failure first and then returns its right-hand side, the
        // empty string, so one statement does both.
        if (!open(s, did)) return ADD_FAILURE() << "no connection to " << did, "";
        auto [r, code, e] = LConnGetFlv(ctxOf(s), nullptr, nullptr, flvReq(s, did, 1, 2, 1));
        EXPECT_EQ(code, 0u) << (e ? e->text() : "");
        return code == 0 ? r->flv_link() : "";
    }
    // The live server keys its sessions by did, not by user, so one camera has at most one stream
    // to find here. Null means there is none.
    qorvlivesrv::SessionPtr liveOf(const std::string& did) {
        auto [live, found] = live_.srv->Session->GetSession(did);
        return found ? live : nullptr;
    }

    // Declared before the cameras and so destroyed after them.
    testsupport::LiveServer live_;
    Cameras cams_;
};

TEST_F(GetFlv, ANewStreamThenTheSameStreamJoined) {
    auto& cam = cams_.Add("cam-flv");
    scriptPlays(cam);
    auto s = makeSession("u1", "s1");
    ASSERT_NE(open(s, "cam-flv"), nullptr);

    // Capturing starts before the first request, so that the check at the end of the test covers
    // the log lines of both requests.
    testsupport::LogCapture logs;
    auto [r1, c1, e1] = LConnGetFlv(ctxOf(s), nullptr, nullptr, flvReq(s, "cam-flv", 1, 2, 1));
    ASSERT_EQ(c1, 0u) << (e1 ? e1->text() : "");
    EXPECT_EQ(r1->qos(), 2);
    EXPECT_EQ(r1->format(), 1);
    const std::string path = flvPath(r1->flv_link());
    ASSERT_FALSE(path.empty()) << r1->flv_link();
    EXPECT_EQ(r1->rtmp_link().rfind("rtmp://127.0.0.1:1935/live/cam-flv_", 0), 0u) << r1->rtmp_link();
    EXPECT_EQ(r1->mjpeg_link().rfind("http://127.0.0.1:5443/v3/useragent/mjpeg/", 0), 0u) << r1->mjpeg_link();

    auto live = liveOf("cam-flv");
    ASSERT_NE(live, nullptr);
    EXPECT_EQ(live->Path(), path);
    EXPECT_FALSE(live->IsAutoClose());
    EXPECT_TRUE(live->HasMjpeg());
    auto ctx = global::FlvCtxOf(*live);
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(ctx->Uid, "u1");
    EXPECT_EQ(ctx->Qos, 2);
    EXPECT_FALSE(ctx->NeedRecord);
    // The context records the bare stream name, so the address part of the link is cut off before
    // asking.
    const std::string name1 = r1->rtmp_link().substr(std::string("rtmp://127.0.0.1:1935/live/").size());
    EXPECT_TRUE(ctx->IsIssuedRtmpStream(name1));
    EXPECT_EQ(asked(cam, kAudioPlay), std::vector<std::string>{R"({"channel":1})"});
    ASSERT_EQ(asked(cam, kVideoPlay).size(), 1u);
    EXPECT_TRUE(asked(cam, kScreenshot).empty()) << "a cover only for a recording";

    // This request differs in channel, qos and format (2, 3, 0 against 1, 2, 1). The FLV link, the
    // session and its context stay the same, while the signed MJPEG link and the RTMP name are
    // new. The camera is asked again with the new channel and qos, yet the context keeps the qos
    // of the request that made the stream, 2.
    auto [r2, c2, e2] = LConnGetFlv(ctxOf(s), nullptr, nullptr, flvReq(s, "cam-flv", 2, 3, 0));
    ASSERT_EQ(c2, 0u) << (e2 ? e2->text() : "");
    EXPECT_EQ(r2->flv_link(), r1->flv_link());
    EXPECT_NE(r2->mjpeg_link(), r1->mjpeg_link());
    EXPECT_NE(r2->rtmp_link(), r1->rtmp_link());
    EXPECT_EQ(liveOf("cam-flv"), live);
    EXPECT_EQ(global::FlvCtxOf(*live), ctx) << "the stream's context is kept";
    EXPECT_EQ(ctx->Qos, 2);
    const auto audio = asked(cam, kAudioPlay);
    ASSERT_EQ(audio.size(), 2u);
    EXPECT_EQ(audio[1], R"({"channel":2})");
    const auto video = asked(cam, kVideoPlay);
    ASSERT_EQ(video.size(), 2u);
    EXPECT_NE(video[1].find(R"("channel":2)"), std::string::npos) << video[1];
    EXPECT_NE(video[1].find(R"("qos":3)"), std::string::npos) << video[1];

    // The MJPEG link carries its own signature, so neither its path nor its key may appear in any
    // log line.
    for (const auto& line : logs.RawLines()) {
        EXPECT_EQ(line.find("sign_key="), std::string::npos) << line;
        EXPECT_EQ(line.find("/v3/useragent/mjpeg/"), std::string::npos) << line;
    }
}

TEST_F(GetFlv, AnotherUserJoinsOnlyUnderItsOwnConnection) {
    auto& cam = cams_.Add("cam-shared");
    const std::string ownersLink = firstStream(cam, "u1", "s1");
    ASSERT_FALSE(ownersLink.empty());

    // The second user has a session but no connection to this camera yet. A running stream is not
    // enough to join: the handler wants a connection under the caller's own name, and the camera
    // must see no further request until there is one.
    auto other = makeSession("u2", "s2");
    auto [r2, c2, e2] = LConnGetFlv(ctxOf(other), nullptr, nullptr, flvReq(other, "cam-shared", 1, 2, 1));
    EXPECT_EQ(c2, kCodeNoConnection);
    ASSERT_TRUE(e2.has_value());
    EXPECT_EQ(e2->text(), "did: cam-shared, 连接未建立");
    EXPECT_TRUE(r2->flv_link().empty());
    EXPECT_EQ(asked(cam, kAudioPlay).size(), 1u) << "the owner's connection was not used";

    auto own = open(other, "cam-shared");
    ASSERT_NE(own, nullptr);
    auto [r3, c3, e3] = LConnGetFlv(ctxOf(other), nullptr, nullptr, flvReq(other, "cam-shared", 1, 2, 1));
    ASSERT_EQ(c3, 0u) << (e3 ? e3->text() : "");
    EXPECT_EQ(r3->flv_link(), ownersLink);
    // Joining does not change the owner: the context still names the user who made the stream.
    EXPECT_EQ(global::FlvCtxOf(*liveOf("cam-shared"))->Uid, "u1");
}

// The camera's audio converted towards the client: a channel opened by the
// camera's codec marks the connection; a refused channel marks nothing.
TEST_F(GetFlv, TheCamerasAudioGetsAConversionChannelOnlyWhenOneOpens) {
    fakeaconvert::FakeAconvert service;
    global::SetAudioHander(aconvert::AudioConvert::NewAConvert(service.Path()));
    // `open` holds the integers the open request must carry, and its first one is also the type
    // kept on the connection. Codec 101 needs no channel, so no request is expected. In the last
    // row the request is still sent, but the service's refusal leaves the state at 0. The stream
    // itself must succeed in all four rows.
    struct Case {
        const char* did;
        const char* audio;
        bool refuse;
        std::vector<int64_t> open;  // empty: none asked for
        int state;
    } cases[] = {
        {"cam-cv21", R"({"codec":21,"rate":8000,"bit":16,"track":1})", false, {2, 8000, 8000, 1}, 1},
        {"cam-cv121", R"({"codec":121,"rate":8000,"bit":16,"track":1})", false, {0, 8000, 16000, 1}, 1},
        {"cam-cv101", R"({"codec":101,"rate":16000,"bit":16,"track":1})", false, {}, 0},
        {"cam-cvbad", R"({"codec":41,"rate":8000,"bit":16,"track":1})", true, {1, 8000, 8000, 1}, 0},
    };
    for (const auto& c : cases) {
        auto& cam = cams_.Add(c.did);
        scriptPlays(cam);
        std::string error;
        // This has to follow scriptPlays, since it replaces the audio answer given there.
        ASSERT_TRUE(cam.cam->ScriptJson(kAudioPlay, c.audio, error)) << error;
        if (c.refuse) service.Script(fakeaconvert::Action::NoInteger);
        auto s = makeSession(std::string("u-") + c.did, std::string("s-") + c.did);
        auto link = open(s, c.did);
        ASSERT_NE(link, nullptr) << c.did;
        // The service is shared by all cases and keeps its requests, so only those after this
        // count belong to the current one.
        const size_t before = service.Requests().size();
        auto [r, code, e] = LConnGetFlv(ctxOf(s), nullptr, nullptr, flvReq(s, c.did, 1, 2, 1));
        ASSERT_EQ(code, 0u) << c.did << " " << (e ? e->text() : "");
        std::vector<std::vector<int64_t>> opens;
        const auto requests = service.Requests();
        for (size_t i = before; i < requests.size(); ++i)
            if (requests[i].cid == aconvert::kCidOpen) opens.push_back(requests[i].ints);
        if (c.open.empty()) {
            EXPECT_TRUE(opens.empty()) << c.did;
        } else {
            ASSERT_EQ(opens.size(), 1u) << c.did;
            EXPECT_EQ(opens[0], c.open) << c.did;
        }
        EXPECT_EQ(link->C2aState.load(), c.state) << c.did;
        if (c.state == 1) EXPECT_EQ(link->C2aCtype.load(), c.open[0]) << c.did;
    }
    // The service ends with this test, so the global handler that talks to its path is dropped
    // first.
    global::SetAudioHander(nullptr);
}

TEST_F(GetFlv, NoConnectionLeavesNoStream) {
    auto s = makeSession("u1", "s1");
    auto [r, c, e] = LConnGetFlv(ctxOf(s), nullptr, nullptr, flvReq(s, "cam-none", 1, 2, 1));
    EXPECT_EQ(c, kCodeNoConnection);
    ASSERT_TRUE(e.has_value());
    // This text differs from the one a user gets when joining a stream that exists: here the uid
    // is named as well, because a new stream was being made. The stream started for it must not
    // stay behind.
    EXPECT_EQ(e->text(), "uid: u1, did: cam-none, 没有发现连接");
    EXPECT_EQ(liveOf("cam-none"), nullptr);
}

TEST_F(GetFlv, AReusedStreamWhoseOwnerIsGoneIsRemadeForTheCaller) {
    auto& cam = cams_.Add("cam-gone");
    scriptPlays(cam);
    auto owner = makeSession("u1", "s1");
    // The pointer is held until the end of the test, so the connection object outlives its removal
    // from the table and can still be closed.
    auto link = open(owner, "cam-gone");
    ASSERT_NE(link, nullptr);
    auto [r1, c1, e1] = LConnGetFlv(ctxOf(owner), nullptr, nullptr, flvReq(owner, "cam-gone", 1, 2, 1));
    ASSERT_EQ(c1, 0u) << (e1 ? e1->text() : "");
    // The owner's connection leaves the table without closing the stream.
    global::ConnectionCache.Remove(global::ConnKey("u1", "cam-gone"));

    auto caller = makeSession("u2", "s2");
    ASSERT_NE(open(caller, "cam-gone"), nullptr);
    // The caller has its own connection, so the stream is served under it.
    auto [r2, c2, e2] = LConnGetFlv(ctxOf(caller), nullptr, nullptr, flvReq(caller, "cam-gone", 1, 2, 1));
    ASSERT_EQ(c2, 0u) << (e2 ? e2->text() : "");
    // The link is unchanged, so the existing stream was joined through the caller's connection
    // although the owner's entry was already gone.
    EXPECT_EQ(r2->flv_link(), r1->flv_link());

    // The owner asking again finds its connection gone: the stream is
    // closed and remade, and with no connection of the owner's either
    // nothing is left.
    auto [r3, c3, e3] = LConnGetFlv(ctxOf(owner), nullptr, nullptr, flvReq(owner, "cam-gone", 1, 2, 1));
    EXPECT_EQ(c3, kCodeNoConnection);
    EXPECT_EQ(liveOf("cam-gone"), nullptr);
    (void)link->Close();
}

// Audio is asked before video, which explains the counts. When audio is refused on a new stream,
// video is not asked at all, and the stream is taken down with its connection. On a reused stream
// the first request asks for video once and the refused one asks again, giving 2, and the stream
// stays up because others may be watching it.
TEST_F(GetFlv, CameraRefusals) {
    struct Case {
        const char* name;
        bool reused;
        uint64_t refused;
        const char* text;
        size_t videoAsks;
        bool streamKept;
    } cases[] = {
        {"new stream, audio refused", false, kAudioPlay, "did: cam-refuse , conn.AudioPlay(1), ", 0, false},
        {"reused stream, video refused", true, kVideoPlay, "did: cam-refuse , conn.VideoPlay(1, 2, 0), ", 2, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh camera for each row starts the request counts at zero, although both rows use
        // the same did.
        Cameras cams;
        LanCamera& cam = cams.Add("cam-refuse");
        scriptPlays(cam);
        auto s = makeSession("u1", "s1");
        auto link = open(s, "cam-refuse");
        ASSERT_NE(link, nullptr);
        if (c.reused) {
            auto [r0, c0, e0] = LConnGetFlv(ctxOf(s), nullptr, nullptr, flvReq(s, "cam-refuse", 1, 2, 1));
            ASSERT_EQ(c0, 0u) << (e0 ? e0->text() : "");
        }
        qerpc_peer::Reply no;
        no.code = 7;
        // The refusal is scripted only now, after the setup request of the reused row, which needs
        // both plays to succeed.
        cam.cam->Script(c.refused, no);
        auto [r, code, err] = LConnGetFlv(ctxOf(s), nullptr, nullptr, flvReq(s, "cam-refuse", 1, 2, 1));
        EXPECT_EQ(code, kCodeDeviceFailed);
        ASSERT_TRUE(err.has_value());
        EXPECT_EQ(err->text().rfind(c.text, 0), 0u) << err->text();
        EXPECT_TRUE(r->flv_link().empty());
        EXPECT_EQ(asked(cam, kVideoPlay).size(), c.videoAsks);
        EXPECT_EQ(liveOf("cam-refuse") != nullptr, c.streamKept);
        if (!c.streamKept) {
            // The close handler closed the connection with the stream.
            EXPECT_TRUE(cam.cam->Peer().WaitLive(0, 30s));
            // Both a missing entry and an entry with a null link count as gone, so the two results
            // are tested together.
            auto [gone, found] = global::GetRavlink("u1", "cam-refuse");
            EXPECT_FALSE(found && gone);
        }
        // In the row that keeps its stream nothing has closed it yet. Stream, connection and table
        // entry are removed here so that the next row starts with none of them.
        live_.srv->Session->CloseSession("cam-refuse");
        (void)link->Close();
        global::ConnectionCache.Remove(global::ConnKey("u1", "cam-refuse"));
    }
}

TEST_F(GetFlv, RecordKeyOfTheWrongLengthMakesNoStream) {
    auto& cam = cams_.Add("cam-key");
    scriptPlays(cam);
    auto s = makeSession("u1", "s1");
    ASSERT_NE(open(s, "cam-key"), nullptr);
    // With storage disabled the handler would reset record_sec to 0, as the next test shows, and
    // this would no longer be a request to record.
    global::PrivateConf.Oss.Enable = true;
    auto req = flvReq(s, "cam-key", 1, 2, 1);
    req.set_record_sec(2);
    // One byte short of the 32 that the recording test uses with success.
    const std::string key(31, 'k');
    req.set_record_key(key);
    testsupport::LogCapture logs;
    auto [r, c, e] = LConnGetFlv(ctxOf(s), nullptr, nullptr, req);
    EXPECT_EQ(c, kCodeEmptyField);
    ASSERT_TRUE(e.has_value());
    // The error may say that the key is wrong but must not quote it, and the same holds for the
    // log lines below.
    EXPECT_EQ(e->text().find(key), std::string::npos);
    EXPECT_EQ(liveOf("cam-key"), nullptr);
    // The key is checked before the camera is asked for anything, so a bad one costs no play
    // request and leaves no stream to clean up.
    EXPECT_TRUE(asked(cam, kAudioPlay).empty());
    for (const auto& line : logs.RawLines()) EXPECT_EQ(line.find(key), std::string::npos) << line;
}

TEST_F(GetFlv, WithoutObjectStorageNothingIsRecorded) {
    auto& cam = cams_.Add("cam-norec");
    scriptPlays(cam);
    auto s = makeSession("u1", "s1");
    ASSERT_NE(open(s, "cam-norec"), nullptr);
    auto req = flvReq(s, "cam-norec", 1, 2, 1);
    req.set_record_sec(30);
    testsupport::LogCapture logs;
    auto [r, c, e] = LConnGetFlv(ctxOf(s), nullptr, nullptr, req);
    ASSERT_EQ(c, 0u) << (e ? e->text() : "");
    // SetUp leaves Oss.Enable at its default of false. The 30 seconds asked for are dropped and
    // the request still succeeds, just without a recording or a cover.
    EXPECT_TRUE(logs.Has("ConnGetFlv, global.PConf.Oss.Enable: false, reset req.RecordSec: 0."));
    auto ctx = global::FlvCtxOf(*liveOf("cam-norec"));
    ASSERT_NE(ctx, nullptr);
    EXPECT_FALSE(ctx->NeedRecord);
    EXPECT_TRUE(asked(cam, kScreenshot).empty());
}

// A player on the stream's link sees only sequence headers until the first
// key frame, the AAC configuration before any sound, and then video and
// sound that decode; what the camera sent before its first key frame never
// reaches it.
TEST_F(GetFlv, APlayerOnTheFlvLinkStartsAtAKeyFrame) {
    const std::string link = firstStream(cams_.Add("cam-play"), "u1", "s1");
    const std::string path = flvPath(link);
    ASSERT_FALSE(path.empty()) << link;
    auto live = liveOf("cam-play");
    ASSERT_NE(live, nullptr);

    // Declared before the player, so the directory is removed only after the process that writes
    // into it has been dealt with.
    liveengine::testing::TempDir dir;
    const std::string video = dir.path + "/play.h264", audio = dir.path + "/play.aac";
    // The live server of the test serves plain HTTP-FLV on its own port;
    // the link's path is what the player asks for.
    liveengine::testing::Child player({FlvcheckTool(), "--list", "--seconds", "120", "--video", video, "--audio", audio,
                                       live_.flvUrl(path)},
                                      dir.path, "player");
    ASSERT_TRUE(player.Started());
    // The frames may be sent only once the player has subscribed. Otherwise it could join after
    // some of them, and the exact counts below would depend on timing.
    ASSERT_TRUE(waitUntil([&] { return live->SubCount() == 1; }, 60s)) << live->SubCount();

    const auto frames = fake_media::makeH264Frames(50, 320, 240);
    const auto sound = fake_media::makeAacFrames(90, 44100, 1);
    ASSERT_EQ(frames.size(), 50u);
    const int64_t base = 1700000000000;
    int32_t seq = 0;
    size_t a = 0;
    // An AAC frame holds 1024 samples, so at 44100 Hz frame 1 starts at 1024000 / 44100 = 23 ms
    // and frame 2 at 46 ms, rounded down.
    auto soundMs = [](size_t i) { return static_cast<int64_t>(i * 1024 * 1000 / 44100); };
    auto send = [&](int32_t format, bool key, int64_t ts, const Bytes& payload) {
        uauser::CallAVPacket p;
        p.Did = "cam-play";
        p.Userid = "u1";
        p.AVFormat = format;
        // Audio and video share one sequence counter, so the numbers rise in sending order across
        // both.
        p.AVSeq = ++seq;
        p.AVIFrame = key ? 1 : 0;
        p.Timestamp = base + ts;
        p.Payload = payload;
        (void)global::UserAgentCB()->AudioVideoCB("u1", "cam-play", p);
    };
    // Frames 1 to 24 come before the camera's first key frame (25).
    for (size_t i = 1; i < frames.size(); ++i) {
        send(1, i % 25 == 0, static_cast<int64_t>(i) * 40, frames[i]);
        // Sends the sound that starts within this video frame's 40 ms. For i = 1 the window is 40
        // to 79 ms: sounds 0 and 1 (0 and 23 ms) are passed over and not sent later, sounds 2 and
        // 3 (46 and 69 ms) go out, and sound 4 (92 ms) waits for the next round.
        for (; a < sound.size() && soundMs(a) < static_cast<int64_t>(i + 1) * 40; ++a)
            if (soundMs(a) >= static_cast<int64_t>(i) * 40) send(101, false, soundMs(a), sound[a]);
    }
    // Closing the stream ends the player's input, so it can exit and its list and files are
    // complete before they are read.
    live_.srv->Session->CloseSession("cam-play");
    ASSERT_EQ(player.Wait(120s), 0) << player.Stdout() << player.Stderr();

    std::istringstream tags(player.Stdout());
    std::string line;
    bool keySeen = false, audioConfig = false;
    int keyFrames = 0;
    while (std::getline(tags, line)) {
        const bool header = line.find(" header") != std::string::npos;
        if (line.rfind("video ", 0) == 0 && !header) {
            // The flag is updated before the check, so the first key frame itself passes while any
            // video frame ahead of it fails.
            keySeen = keySeen || line.find(" key") != std::string::npos;
            EXPECT_TRUE(keySeen) << "before the first key frame: " << line;
            if (line.find(" key") != std::string::npos) ++keyFrames;
        } else if (line.rfind("audio ", 0) == 0) {
            EXPECT_NE(line.find("format 10"), std::string::npos) << line;
            if (header) audioConfig = true;
            else {
                EXPECT_TRUE(keySeen) << "sound before the first key frame: " << line;
                EXPECT_TRUE(audioConfig) << "sound before the AAC configuration: " << line;
            }
        }
    }
    // Of the frames sent, 1 to 49, only 25 is a multiple of 25 and marked as key.
    EXPECT_EQ(keyFrames, 1) << player.Stdout();
    EXPECT_TRUE(audioConfig) << player.Stdout();
    EXPECT_EQ(CountFrames("h264", video, dir.path), 25) << "frames 25 to 49";
    EXPECT_GT(CountFrames("aac", audio, dir.path), 0);
}

// The fake object storage and cloud for the recordings of one case.
struct RecordingStorage {
    static constexpr const char* kId = "LTAIgetflvrec";
    static constexpr const char* kSecret = "getflv-record-secret";
    static constexpr const char* kBucket = "bkt";

    RecordingStorage() {
        fake_object_storage::Options o;
        o.accessId = kId;
        o.secret = kSecret;
        o.tls = oss::testing::StorageTls();
        // A constructor cannot use the ASSERT macros, so the outcome of each start is gathered in
        // `up`, which the test asserts before going on.
        up = storage.start(o) && cloud.start();
        oss::core::StorageSettings s;
        s.http.caFile = testsupport::Pki().caCert;
        const std::string at = "127.0.0.1:" + std::to_string(storage.port());
        // The client keeps using the host name, which the certificate check needs, while the
        // connection goes to the fake's local port. The wildcard covers names below the domain.
        // These settings are installed before Init opens the storage.
        s.http.resolve = {{"oss.test", at}, {"*.oss.test", at}};
        oss::core::SetStorageSettings(s);
        up = up && micro::clouds::alioss::Init("oss.test", kId, kSecret).ok();
        global::PrivateConf.ApiAddr = cloud.baseUrl();
        global::PrivateConf.CaFile = cloud.caFile();
        global::PrivateConf.Oss.Enable = true;
        global::PrivateConf.Oss.Bucket = kBucket;
        global::PrivateConf.Oss.WanUrl = ".oss.test";
    }
    // Only the storage settings are restored here. The PrivateConf values are reset by the
    // fixture's TearDown, which runs after this local object is gone.
    ~RecordingStorage() {
        cloud.stop();
        storage.stop();
        oss::core::SetStorageSettings(oss::core::StorageSettings());
    }
    // Finds the clip by its did prefix and the ".qorv" in its name, which passes over other
    // objects such as a cover. The first match is returned, or "" when there is none.
    std::string media(const std::string& did) {
        for (const auto& k : storage.keys(kBucket))
            if (k.rfind(did + "/", 0) == 0 && k.find(".qorv") != std::string::npos)
                return storage.object(kBucket, k).value_or("");
        return "";
    }

    fake_object_storage::FakeObjectStorage storage;
    fake_cloud::FakeCloud cloud{fake_cloud::FakeCloud::Config{}};
    bool up = false;
};

// The defaults describe a failed read: encType starts at -1 so that it cannot be taken for 0, the
// value of an unencrypted clip.
struct ReadBack {
    bool header = false;
    int encType = -1;
    std::vector<Bytes> payloads;
};

// The key has to be set before the data is written in, and an empty key means that none is set. A
// failure does not raise an error: whatever was read up to then is returned, so a wrong key shows
// up as a missing header or as other payloads.
ReadBack readClip(const std::string& data, const std::string& key) {
    ReadBack out;
    qorvcloud::QorvFile f;
    if (!key.empty() && !f.SetAesKey(ToBytes(key)).ok()) return out;
    if (!f.StreamWrite(ToBytes(data)).ok() || !f.UnpackHeader().ok()) return out;
    out.header = true;
    out.encType = f.Head.EncType;
    for (;;) {
        qorvcloud::AVPacket av;
        // Reading stops when no frame is returned or when the frame's type is 0, so a clip that
        // ends early simply yields fewer payloads.
        if (!f.GetAVFrame(av) || av.T == 0) break;
        out.payloads.push_back(av.Payload);
    }
    return out;
}

// A recording asked with the stream: the camera's frames go through the
// agent's frame callback into the clip, which uploads once its time is up
// and reads back only with the key it was asked with.
TEST_F(GetFlv, ARecordingUploadsAndReadsBackOnlyWithItsKey) {
    const std::string key(32, 'K'), otherKey(32, 'Q');
    struct Case {
        const char* did;
        std::string key;
        int encType;
    } cases[] = {{"cam-rec-plain", "", 0}, {"cam-rec-key", key, 3}};
    // One storage serves both rows. Their clips are kept apart by the did, which starts the
    // object's key.
    RecordingStorage rs;
    ASSERT_TRUE(rs.up);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.did);
        auto& cam = cams_.Add(c.did);
        scriptPlays(cam);
        auto s = makeSession(std::string("u-") + c.did, std::string("s-") + c.did);
        ASSERT_NE(open(s, c.did), nullptr);
        auto req = flvReq(s, c.did, 1, 2, 1);
        req.set_record_sec(2);
        req.set_lslat("salt-rec");
        req.set_record_key(c.key);
        testsupport::LogCapture logs;
        auto [r, code, e] = LConnGetFlv(ctxOf(s), nullptr, nullptr, req);
        ASSERT_EQ(code, 0u) << (e ? e->text() : "");
        auto live = liveOf(c.did);
        ASSERT_NE(live, nullptr);
        auto ctx = global::FlvCtxOf(*live);
        ASSERT_NE(ctx, nullptr);
        EXPECT_TRUE(ctx->NeedRecord);
        EXPECT_EQ(asked(cam, kScreenshot).size(), 1u) << "a cover for the recording";
        auto rec = ctx->GetRecordCtx();
        ASSERT_NE(rec, nullptr);

        // A key frame, audio, and a frame that follows it.
        std::vector<Bytes> sent;
        const int64_t base = common::GetTimeMs();
        int32_t seq = 0;
        auto send = [&](int32_t format, bool keyFrame, uint8_t fill) {
            uauser::CallAVPacket p;
            p.Did = c.did;
            p.Userid = s->Username;
            p.AVFormat = format;
            p.AVSeq = ++seq;
            p.AVIFrame = keyFrame ? 1 : 0;
            // The counter was raised just above, so the three frames lie at 40, 80 and 120 ms
            // after the base, well inside the two seconds asked for.
            p.Timestamp = base + 40 * seq;
            p.Payload = Bytes(200, fill);
            sent.push_back(p.Payload);
            // A failed ASSERT here leaves only the lambda. The payload has already been added to
            // `sent`, so the comparison below would fail too.
            ASSERT_TRUE(global::UserAgentCB()->AudioVideoCB(s->Username, c.did, p).ok());
        };
        send(1, true, 0x21);
        send(101, false, 0x22);
        send(1, false, 0x23);
        // The upload happens after the recording time is up, on its own schedule, so the storage
        // may be read only after this wait.
        ASSERT_TRUE(rec->WaitUploaded(60s));

        const std::string media = rs.media(c.did);
        ASSERT_FALSE(media.empty());
        const ReadBack right = readClip(media, c.key);
        ASSERT_TRUE(right.header);
        EXPECT_EQ(right.encType, c.encType);
        // The whole list is compared, so a lost, repeated or reordered frame fails, and so does
        // sound missing between the two video frames.
        EXPECT_EQ(right.payloads, sent);
        if (!c.key.empty()) {
            // Only the payloads are compared, because a wrong key may fail at the header or yield
            // other bytes, and either outcome is acceptable.
            EXPECT_NE(readClip(media, otherKey).payloads, sent) << "another key reads nothing of it";
            EXPECT_NE(readClip(media, "").payloads, sent) << "nor does none";
            // The first frame was 200 bytes of 0x21, a run that would stand out in the stored file
            // if it had not been encrypted.
            EXPECT_EQ(media.find(std::string(200, '\x21')), std::string::npos) << "no frame in the clear";
            for (const auto& line : logs.RawLines()) EXPECT_EQ(line.find(c.key), std::string::npos) << line;
        }
        live_.srv->Session->CloseSession(c.did);
    }
}

TEST_F(GetFlv, TheCloseHandlerTwiceClosesOnce) {
    auto& cam = cams_.Add("cam-close");
    auto s = makeSession("u1", "s1");
    auto link = open(s, "cam-close");
    ASSERT_NE(link, nullptr);
    // The session is made directly on the live server, without the stream handler, so the test
    // alone decides which context and recording hang on it.
    auto made = live_.srv->Session->CreateSession("cam-close", "0123456789abcdef0123456789abcdef");
    ASSERT_TRUE(made.ok());
    auto live = made.value();
    auto ctx = std::make_shared<global::FlvCtx>("u1");
    ctx->NeedRecord = true;
    // FlvClose receives only the log, the user and the session, so the context has to be attached
    // to the session for the recording to be found.
    ctx->SetFlvCtx(*live);
    auto record = ctx->GetRecordCtx();
    record->StartRecord();
    // A nonzero status first proves that the recording runs, so the 0 after the close is a real
    // change.
    ASSERT_NE(record->GetStatus(), 0);

    testsupport::LogCapture logs;
    auto log = logs::DefaultLog();
    FlvClose(log, "u1", *live);
    EXPECT_TRUE(cam.cam->Peer().WaitLive(0, 30s));
    EXPECT_EQ(record->GetStatus(), 0);
    // The same session is passed again, as when two paths report the end of one stream. The second
    // run must accept a stopped recording and a connection that is no longer in the table.
    FlvClose(log, "u1", *live);
    EXPECT_EQ(record->GetStatus(), 0);
    EXPECT_FALSE(logs.Has(",Close err:")) << "the second run found no connection to close";
    auto [gone, found] = global::GetRavlink("u1", "cam-close");
    EXPECT_FALSE(found && gone);
}

}  // namespace
}  // namespace pellwin::logic::testing
