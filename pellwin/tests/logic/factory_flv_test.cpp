// The factory's live stream of a camera: the plain HTTP links a production
// tool opens (signed and registered as the client's), a fresh stream context
// on every call, the camera asked for video before audio on channel 0, and
// refusals that end the stream but keep the camera's connection. Against a
// running live server and cameras of the qerpc peer's camera mode dialled
// over the LAN.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

#include "common/global/flvcheck.h"
#include "common/global/flvctx.h"
#include "common/global/flvsign.h"
#include "device_rig.h"
#include "logic/factoryflv.h"
#include "logic/flvlinks.h"
#include "logic/lopendevice.h"
#include "pbjson/encode.h"
#include "support/live_server.h"
#include "support/log_capture.h"
#include "testsupport/wait.h"

namespace pellwin::logic::testing {
namespace {

using namespace std::chrono_literals;
using ostrel::testsupport::waitUntil;

// Checks the factory's link builders on their own, then FactoryGetFlv against a live server and
// scripted cameras. The FactoryStream fixture publishes the server's sessions globally and makes a
// factory session; its open() puts a camera's connection into the shared table, where
// FactoryGetFlv expects it. The cases with a camera keep one order: list the camera, script its
// play answers, open it, ask for the stream. They then compare the reply with the live session,
// its context and the frames the camera saw.
constexpr uint64_t kAudioPlay = 2614, kVideoPlay = 2610, kScreenshot = 2663;
// A fixed signing time, so that the age checks below need no clock.
constexpr int64_t kNow = 1'800'000'000;
const std::string kLinkDid = "QORV-000901-FACT";

// Matches a factory MJPEG link: random segment, did, time, signature.
const std::regex kMjpegShape(
    R"(^http://([^/:]+):5080/v3/useragent/mjpeg/([0-9a-f]{32})\?did=([^&]+)&&req_time=(\d+)&&sign_key=([0-9a-f]{32})$)");

// Builds links from the settings alone, without server or camera, and puts the settings back to
// their defaults at both ends.
TEST(FactoryLinks, PlainHttpOnTheFactoryPortsSignedLikeTheClients) {
    global::PrivateConf = global::PrivateConfig{};
    global::PrivateConf.LiveDomain = "live.factory.test";
    global::PrivateConf.FlvhttpPort = 8080;
    global::PrivateConf.FlvhttpsPort = 8443;
    global::PrivateConf.RtmpPort = 1935;
    // Set before the first link is signed, since signing and checking have to work under the same
    // secret.
    global::SetFlvSignSecret(std::string(32, 'f'));

    EXPECT_EQ(GetFlvLinkLocal("0123456789abcdef0123456789abcdef"),
              "http://live.factory.test:8080/live/0123456789abcdef0123456789abcdef.flv");
    // RTMP has no factory form of its own: both builders must give the same link.
    EXPECT_EQ(GetRtmpLinkLocal(kLinkDid + "_x"), GetRtmpLink(kLinkDid + "_x"));
    EXPECT_EQ(GetRtmpLinkLocal(kLinkDid + "_x"), "rtmp://live.factory.test:1935/live/" + kLinkDid + "_x");

    // Whatever the client's MJPEG port and its listener speak, the factory
    // link is plain HTTP on 5080.
    struct Case {
        int64_t mjpegPort;
        bool https;
        int64_t httpsPort;
    } cases[] = {{5443, false, 0}, {5443, true, 5443}, {5080, true, 5080}, {0, false, 0}};
    std::set<std::string> segments;
    for (const auto& c : cases) {
        global::PrivateConf.MjpeghttpsPort = c.mjpegPort;
        global::PrivateConf.HTTP.Https = c.https;
        global::PrivateConf.HTTP.HttpsPort = c.httpsPort;
        const std::string link = GetMjpegLinkLocalAt(kLinkDid, kNow);
        std::smatch m;
        // The pattern holds the claim: it fixes http and 5080, so the row {5443, true, 5443}
        // matches only if none of its three settings reaches the link. On a mismatch the groups
        // read below would be empty.
        ASSERT_TRUE(std::regex_match(link, m, kMjpegShape)) << link;
        EXPECT_EQ(m[1], "live.factory.test");
        // The set drops repeats, so four rows give a size of four only if no segment came twice.
        segments.insert(m[2]);
        EXPECT_EQ(m[3], kLinkDid);
        EXPECT_EQ(std::stoll(m[4]), kNow);
        // The one signer: what the MJPEG endpoint checks, bound to the did.
        EXPECT_EQ(m[5].str(), global::GetFlvSignKey(kLinkDid, kNow));
        EXPECT_TRUE(global::VerifyFlvSignKey(kLinkDid, kNow, m[5].str(), kNow));
        // The same time and signature under another did must not pass.
        EXPECT_FALSE(global::VerifyFlvSignKey("QORV-000902-FACT", kNow, m[5].str(), kNow));
        // One second past the greatest age, counted from kNow, is refused.
        EXPECT_FALSE(global::VerifyFlvSignKey(kLinkDid, kNow, m[5].str(), kNow + global::kFlvSignMaxAgeSec + 1));
    }
    EXPECT_EQ(segments.size(), 4u) << "a new segment on every link";

    std::smatch m;
    const std::string now = GetMjpegLinkLocal(kLinkDid);
    ASSERT_TRUE(std::regex_match(now, m, kMjpegShape)) << now;
    // No time was handed in for this link, so the signed one is read back out of it.
    EXPECT_TRUE(global::VerifyFlvSignKey(kLinkDid, std::stoll(m[4]), m[5].str()));
    global::PrivateConf = global::PrivateConfig{};
}

// The requests of one command the camera received, as JSON, with their
// places among all frames.
std::vector<std::pair<size_t, std::string>> asked(LanCamera& cam, uint64_t cmdId) {
    std::vector<std::pair<size_t, std::string>> out;
    const auto frames = cam.cam->Frames();
    // The index runs over all frames and not just the matching ones, so the places of two
    // different commands can be compared.
    for (size_t i = 0; i < frames.size(); ++i)
        if (frames[i].frame.rpcType == packets::kRPCRequest && frames[i].frame.cmdId == cmdId)
            out.emplace_back(i, frames[i].json);
    return out;
}

// Gives good answers to both play commands. A case that wants a refusal has to script over one of
// them afterwards. The qos 2 and format 1 given here are what the factory reply is later expected
// to hold.
void scriptPlays(LanCamera& cam) {
    std::string error;
    ASSERT_TRUE(cam.cam->ScriptJson(kAudioPlay, R"({"codec":101,"rate":16000,"bit":16,"track":1})", error)) << error;
    ASSERT_TRUE(cam.cam->ScriptJson(kVideoPlay, R"({"qos":2,"fps":25,"format":1})", error)) << error;
}

// TearDown runs before the members are destroyed, so the device connections are closed while
// cameras and server still exist. The members then go in reverse order: the cameras stop before
// factory mode is switched off, and the live server goes last.
class FactoryStream : public ::testing::Test {
protected:
    static void SetUpTestSuite() { global::InitPackage(); }
    void SetUp() override {
        // Without a running server there are no ports to read below.
        ASSERT_TRUE(live_.up);
        global::SetLiveSessions(live_.srv->Session);
        global::PrivateConf.LiveDomain = "127.0.0.1";
        // The running server's real port, as the link has to name it. The fixed 8443 and 5443 are
        // settings the plain links must not pick up.
        global::PrivateConf.FlvhttpPort = live_.srv->baseServer->HttpFlvPort();
        global::PrivateConf.FlvhttpsPort = 8443;
        global::PrivateConf.MjpeghttpsPort = 5443;
        global::PrivateConf.RtmpPort = live_.srv->baseServer->RtmpPort();
        // Made for the factory user because open() looks the connection up under that user.
        session_ = makeSession(global::kFactoryUser, "factory-sid");
    }
    void TearDown() override {
        CloseLiveSessions(live_);
        CloseAndForgetConnections();
        ForgetSessions();
        // Cleared while live_ still exists, so the global does not outlast the server it refers
        // to.
        global::SetLiveSessions(nullptr);
        global::PrivateConf = global::PrivateConfig{};
    }
    // The camera connected under the factory user as a factory open does.
    uauser::RavlinkPtr open(const std::string& did) {
        // The helper returns a value, so it cannot use ASSERT: a failed open is reported and the
        // table decides what comes back, null when it has no entry.
        auto [r, code, err] = LOpenDevice(ctxOf(session_), openReq(session_, did));
        EXPECT_EQ(code, 0u) << (err ? err->text() : "");
        auto [link, ok] = global::GetRavlink(global::kFactoryUser, did);
        return ok ? link : nullptr;
    }
    // Live sessions are found by did, so null means that no stream is left for the camera.
    qorvlivesrv::SessionPtr liveOf(const std::string& did) {
        auto [live, found] = live_.srv->Session->GetSession(did);
        return found ? live : nullptr;
    }

    testsupport::LiveServer live_;
    FactoryMode factory_;
    Cameras cams_;
    global::SessionInfoPtr session_;
};

// Three calls on one connection: quality 0, quality 3, then 0 again in the JSON form. Live session
// and path carry over from the first call to the second, while the context, the MJPEG link and the
// RTMP link have to be new.
TEST_F(FactoryStream, EachCallMakesAFreshContextAndHandsOutPlainLinks) {
    auto& cam = cams_.Add("cam-fac-flv");
    scriptPlays(cam);
    ASSERT_NE(open("cam-fac-flv"), nullptr);
    // Listed for dumps: the client's streams would count it, the factory's not.
    global::PrivateConf.RecordAacDids = {"cam-fac-flv"};

    testsupport::LogCapture logs;
    auto first = FactoryGetFlv(session_, "cam-fac-flv", 0);
    ASSERT_TRUE(first.ok()) << first.error().text();
    const auto& r = first.value();
    EXPECT_EQ(r.code(), 0);
    EXPECT_EQ(r.qos(), 2);
    EXPECT_EQ(r.format(), 1);
    auto live = liveOf("cam-fac-flv");
    ASSERT_NE(live, nullptr);
    EXPECT_EQ(r.flv_link(), "http://127.0.0.1:" + std::to_string(live_.srv->baseServer->HttpFlvPort()) + "/live/" +
                                live->Path() + ".flv");
    // The path is 32 hex digits and does not give the did away, unlike the RTMP name below.
    EXPECT_TRUE(std::regex_match(live->Path(), std::regex("^[0-9a-f]{32}$"))) << live->Path();
    std::smatch m;
    ASSERT_TRUE(std::regex_match(r.mjpeg_link(), m, kMjpegShape)) << r.mjpeg_link();
    EXPECT_EQ(m[3], "cam-fac-flv");
    EXPECT_TRUE(global::VerifyFlvSignKey("cam-fac-flv", std::stoll(m[4]), m[5].str()));
    const std::string rtmpBase =
        "rtmp://127.0.0.1:" + std::to_string(live_.srv->baseServer->RtmpPort()) + "/live/";
    // Tests the start only: what follows the did and its underscore changes with each call and is
    // checked against the context's issued names below.
    ASSERT_EQ(r.rtmp_link().rfind(rtmpBase + "cam-fac-flv_", 0), 0u) << r.rtmp_link();

    EXPECT_TRUE(live->HasMjpeg());
    EXPECT_FALSE(live->IsAutoClose());
    auto ctx = global::FlvCtxOf(*live);
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(ctx->Uid, global::kFactoryUser);
    // The context keeps the quality that was asked for, 0, while the reply's 2 above is the
    // camera's answer.
    EXPECT_EQ(ctx->Qos, 0);
    EXPECT_EQ(ctx->Idx, 0);
    // Stays false although the did is listed for dumps above.
    EXPECT_FALSE(ctx->NeedRecord);
    EXPECT_TRUE(ctx->IsIssuedRtmpStream(r.rtmp_link().substr(rtmpBase.size())))
        << "only issued names pass publish admission";

    // Video first, then audio, both on channel 0 (the plain form leaves
    // zeros out); no cover.
    const auto video = asked(cam, kVideoPlay), audio = asked(cam, kAudioPlay);
    ASSERT_EQ(video.size(), 1u);
    ASSERT_EQ(audio.size(), 1u);
    EXPECT_EQ(video[0].second, "{}");
    EXPECT_EQ(audio[0].second, "{}");
    // Smaller place means earlier arrival, so this is the check that video was asked for before
    // audio.
    EXPECT_LT(video[0].first, audio[0].first);
    EXPECT_TRUE(asked(cam, kScreenshot).empty());
    EXPECT_TRUE(logs.Has("did: cam-fac-flv, VideoPlay ok.", "debug"));
    EXPECT_TRUE(logs.Has("did: cam-fac-flv, create NewFlvCtx starting..."));

    // Again at another quality: the same session and path, a new context.
    auto second = FactoryGetFlv(session_, "cam-fac-flv", 3);
    ASSERT_TRUE(second.ok()) << second.error().text();
    EXPECT_EQ(liveOf("cam-fac-flv"), live);
    EXPECT_EQ(second.value().flv_link(), r.flv_link());
    EXPECT_NE(second.value().mjpeg_link(), r.mjpeg_link());
    EXPECT_NE(second.value().rtmp_link(), r.rtmp_link());
    auto ctx2 = global::FlvCtxOf(*live);
    ASSERT_NE(ctx2, nullptr);
    EXPECT_NE(ctx2, ctx);
    EXPECT_EQ(ctx2->Qos, 3);
    EXPECT_TRUE(ctx2->IsIssuedRtmpStream(second.value().rtmp_link().substr(rtmpBase.size())));
    const auto video2 = asked(cam, kVideoPlay);
    ASSERT_EQ(video2.size(), 2u);
    // The list still holds the first call's request, so the new one is at index 1. A 3 is written
    // out where the 0 was left out.
    EXPECT_EQ(video2[1].second, R"({"qos":3})");

    // The API form the factory report carries.
    auto json = FactoryGetFlvJson(session_, "cam-fac-flv", 0);
    ASSERT_TRUE(json.ok()) << json.error().text();
    // Anchored at both ends, so the field order counts and no further field may appear.
    EXPECT_TRUE(std::regex_match(
        json.value(), std::regex(R"(^\{"code":0,"flv_link":"http://[^"]+\.flv","mjpeg_link":"http://[^"]+",)"
                                 R"("qos":2,"format":1,"rtmp_link":"rtmp://[^"]+"\}$)")))
        << json.value();
    // Three signed links have been made by now; no log line may hold a signature.
    for (const auto& line : logs.RawLines()) EXPECT_EQ(line.find("sign_key="), std::string::npos) << line;
}

// Either play command refused with 7 fails the call, and the text starts with code 49, not with
// the camera's number. Since video is asked first, refusing it leaves audio unasked (1 and 0
// requests), while a refused audio follows an accepted video (1 and 1).
TEST_F(FactoryStream, ARefusalEndsTheStreamWithItsCodeAndKeepsTheConnection) {
    struct Case {
        const char* did;
        uint64_t refused;
        const char* text;
        size_t videoAsks, audioAsks;
    } cases[] = {
        {"cam-fac-novideo", kVideoPlay,
         "did: cam-fac-novideo, code: 49, devicePlay err: did: cam-fac-novideo , conn.VideoPlay(0, 0, 0), ", 1, 0},
        {"cam-fac-noaudio", kAudioPlay,
         "did: cam-fac-noaudio, code: 49, devicePlay err: did: cam-fac-noaudio , conn.AudioPlay(0), ", 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.did);
        auto& cam = cams_.Add(c.did);
        scriptPlays(cam);
        qerpc_peer::Reply no;
        no.code = 7;
        // Has to come after scriptPlays, whose good answer it replaces.
        cam.cam->Script(c.refused, no);
        auto link = open(c.did);
        ASSERT_NE(link, nullptr);

        auto got = FactoryGetFlv(session_, c.did, 0);
        ASSERT_FALSE(got.ok());
        EXPECT_EQ(got.error().text().rfind(c.text, 0), 0u) << got.error().text();
        EXPECT_EQ(asked(cam, kVideoPlay).size(), c.videoAsks);
        EXPECT_EQ(asked(cam, kAudioPlay).size(), c.audioAsks);
        EXPECT_EQ(liveOf(c.did), nullptr);
        // The connection stays: still in the table, still up at the camera.
        auto [kept, found] = global::GetRavlink(global::kFactoryUser, c.did);
        // The very same link object, so the connection was not dropped and dialled anew.
        EXPECT_TRUE(found && kept == link);
        EXPECT_EQ(link->State(), uauser::Ravlink::kStateConnected);
        EXPECT_EQ(cam.cam->Peer().Live(), 1);
    }
}

TEST_F(FactoryStream, WithoutAConnectionOrALiveServerNoStreamIsLeft) {
    auto none = FactoryGetFlv(session_, "cam-fac-none", 0);
    ASSERT_FALSE(none.ok());
    EXPECT_EQ(none.error().text(),
              "did: cam-fac-none, code: 15100, devicePlay err: uid: PelloraFactoryTools, did: cam-fac-none, "
              "没有发现连接");
    EXPECT_EQ(liveOf("cam-fac-none"), nullptr);

    global::SetLiveSessions(nullptr);
    testsupport::LogCapture logs;
    // Now both the server and the connection are lacking, and the error speaks of the session:
    // that step comes before the play commands. TearDown works from live_, so clearing the global
    // here does not hinder it.
    auto noServer = FactoryGetFlv(session_, "cam-fac-none", 0);
    ASSERT_FALSE(noServer.ok());
    EXPECT_EQ(noServer.error().text().rfind("SessionReady err: ", 0), 0u) << noServer.error().text();
    EXPECT_TRUE(logs.Has("did: cam-fac-none , err: ", "error"));
}

}  // namespace
}  // namespace pellwin::logic::testing
