// ConnGetFlv at the HTTP face: the record limit checked before the session,
// the waits before the camera's audio and video, the three links (the MJPEG
// one naming this agent's HTTP listener), a stream joined by a second call,
// the failures that close a stream made for the call, and CloseDevice,
// DestroyedSession and the WebSocket's end sparing a watched stream.
#include <atomic>
#include <regex>
#include <thread>

#include "common/global/flvctx.h"
#include "liveengine/child.h"
#include "live_links.h"

namespace pellwin::httpc_test {
namespace {

// The opened cameras, scripted answers, stream lookups and the getFlv helper come from the base.
// This fixture adds fixed link settings and a request body for calls whose session or did has no
// opened camera behind it.
class ConnGetFlvHttp : public LiveLinks {
protected:
    // The base runs first so that the values set here win. The ports 8443 and 1935 are the ones
    // the link patterns below expect, and with object storage off a call that asks for recording
    // must leave no trace of it.
    void SetUp() override {
        LiveLinks::SetUp();
        global::PrivateConf.FlvhttpsPort = 8443;
        global::PrivateConf.RtmpPort = 1935;
        global::PrivateConf.Oss.Enable = false;
    }
    // The argument more holds extra members without a leading comma, and the comma is written only
    // when there are some, so the JSON stays valid either way. With "record_sec":301 the text ends
    // in "format":1,"record_sec":301}.
    static std::string flvBody(const std::string& sid, const std::string& did, const std::string& more = "") {
        return Sprintf(R"({"session_id":"%s","did":"%s","channel":0,"qos":2,"format":1%s%s})", sid, did,
                       more.empty() ? "" : ",", more);
    }
};

TEST_F(ConnGetFlvHttp, TheRecordLimitIsCheckedBeforeTheSession) {
    struct Case {
        const char* recordSec;
        uint64_t result;
        const char* text;
    };
    // The session "nobody" does not exist, so the error tells which check ran first. 301 stops at
    // the limit with 104, while 300 gets past it and fails on the session with 120, which makes
    // the limit inclusive. A negative value also passes the limit check.
    const std::vector<Case> cases = {
        {"301", 104, "RecordSec(301) > 300"},
        {"300", 120, "SessionId: nobody, 不存在"},
        {"-5", 120, "SessionId: nobody, 不存在"},
    };
    Client c(agent());
    for (const auto& row : cases) {
        SCOPED_TRACE(row.recordSec);
        const Envelope e = c.Command("ConnGetFlv", flvBody("nobody", "gf-x", std::string("\"record_sec\":") + row.recordSec));
        EXPECT_EQ(e.result, row.result);
        EXPECT_EQ(e.errorMsg, row.text);
    }
}

TEST_F(ConnGetFlvHttp, NoConnectionAnswers15100AndClosesTheNewStream) {
    // The session is real but no camera was opened for gf-none, so the call passes the session
    // check and fails at the connection.
    testsupport::CameraSession(kUser, "gf-s-none");
    Client c(agent());
    const Envelope e = c.Command("ConnGetFlv", flvBody("gf-s-none", "gf-none"));
    EXPECT_EQ(e.result, 15100u);
    EXPECT_EQ(e.errorMsg, Sprintf("uid: %s, did: gf-none, 没有发现连接", kUser));
    EXPECT_EQ(liveOf("gf-none"), nullptr);
}

TEST_F(ConnGetFlvHttp, LinksWaitsAndASecondCallJoiningTheStream) {
    auto o = open("gf-cam");
    scriptPlays(o);
    answer(o, kScreenshot, R"({"format":3,"body":"/9j/4A=="})");
    using Clock = std::chrono::steady_clock;
    // The hooks may run on another thread than the test's, so the list of arrival times is guarded
    // both where it is filled and where it is read.
    std::mutex mu;
    std::vector<std::pair<uint64_t, Clock::time_point>> seen;
    for (uint64_t id : {kAudioPlay, kVideoPlay})
        o.cam->BeforeAnswer(id, [&, id] {
            std::lock_guard<std::mutex> l(mu);
            seen.emplace_back(id, Clock::now());
        });
    const auto start = Clock::now();
    Links first;
    const Envelope e = getFlv(o, &first, R"("channel":0,"qos":2,"format":1,"record_sec":10)");
    ASSERT_EQ(e.result, 0u) << e.errorMsg;
    {
        std::lock_guard<std::mutex> l(mu);
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_EQ(seen[0].first, kAudioPlay);
        EXPECT_EQ(seen[1].first, kVideoPlay);
        // Only lower bounds are checked, because a slow machine can lengthen the gaps but not
        // shorten them: at least 200 ms from the call to the audio request, then at least 100 ms
        // more to the video one.
        EXPECT_GE(seen[0].second - start, std::chrono::milliseconds(200));
        EXPECT_GE(seen[1].second - seen[0].second, std::chrono::milliseconds(100));
    }
    // The hooks hold references to this test's locals, so they are taken off while those still
    // exist and before the second call asks the camera again.
    o.cam->BeforeAnswer(kAudioPlay, nullptr);
    o.cam->BeforeAnswer(kVideoPlay, nullptr);
    EXPECT_TRUE(requests(o, kScreenshot).empty()) << "object storage off: nothing recorded, no cover";
    // The call asked for record_sec 10, yet the stream's context must not be marked for recording,
    // since SetUp turned object storage off.
    auto flv = global::FlvCtxOf(*liveOf("gf-cam"));
    ASSERT_NE(flv, nullptr);
    EXPECT_FALSE(flv->NeedRecord);

    // The FLV name is 32 hex digits without the did, whereas the RTMP name starts with the did and
    // an underscore.
    EXPECT_TRUE(std::regex_match(first.flv, std::regex(R"(^https://127\.0\.0\.1:8443/live/[0-9a-f]{32}\.flv$)")))
        << first.flv;
    EXPECT_TRUE(std::regex_match(first.rtmp, std::regex(R"(^rtmp://127\.0\.0\.1:1935/live/gf-cam_[0-9a-f]{32}$)")))
        << first.rtmp;
    const std::string mjpegBase = "http://127.0.0.1:" + std::to_string(agent().Port()) + "/v3/useragent/mjpeg/";
    std::smatch m;
    // The dots of the base address are escaped so that they match only dots. Group 1 captures the
    // request time and group 2 the signature.
    ASSERT_TRUE(std::regex_match(first.mjpeg, m,
                                 std::regex("^" + std::regex_replace(mjpegBase, std::regex(R"([.])"), R"(\.)") +
                                            R"([0-9a-f]{32}\?did=gf-cam&&req_time=(\d+)&&sign_key=([0-9a-f]{32})$)")))
        << first.mjpeg;
    // The signature is computed again from the did and the time read out of the link, so a link
    // signed for another did or time would not match.
    EXPECT_EQ(m[2].str(), global::GetFlvSignKey("gf-cam", std::stoll(m[1].str())));

    Links second;
    // The FLV link names the shared stream and stays the same, while the RTMP and MJPEG links are
    // made anew for the second call.
    ASSERT_EQ(getFlv(o, &second).result, 0u);
    EXPECT_EQ(second.flv, first.flv) << "the stream is joined";
    EXPECT_NE(second.rtmp, first.rtmp);
    EXPECT_NE(second.mjpeg, first.mjpeg);
}

TEST_F(ConnGetFlvHttp, AnAudioRefusalAnswers49AndClosesTheStream) {
    auto o = open("gf-refused");
    // The camera refuses with its own code 4, which shows up only in the text; the caller's result
    // is 49. No video answer is scripted here because the call is to end at the audio.
    answer(o, kAudioPlay, "{}", 4);
    const Envelope e = getFlv(o, nullptr, R"("channel":0,"qos":2,"format":1)");
    EXPECT_EQ(e.result, 49u);
    EXPECT_EQ(e.errorMsg, "did: gf-refused , conn.AudioPlay(0), AudioPlay, Code: 4");
    EXPECT_EQ(liveOf("gf-refused"), nullptr);
}

TEST_F(ConnGetFlvHttp, AnotherUsersStreamIsNotJoinedWithoutItsOwnConnection) {
    auto o = open("gf-shared");
    scriptPlays(o);
    ASSERT_EQ(getFlv(o).result, 0u);
    // The second user has a valid session but no connection to this camera. Because the stream
    // already exists, the code is the same 15100 as with no stream at all, but the text differs.
    auto other = testsupport::CameraSession("gf-other-user", "gf-s-other");
    Client c(agent());
    const Envelope e = c.Command("ConnGetFlv", flvBody(other->SessionID, "gf-shared"));
    EXPECT_EQ(e.result, 15100u);
    EXPECT_EQ(e.errorMsg, "did: gf-shared, 连接未建立");
    // The single audio request is the one from the owner's own call. A second would mean that the
    // other user's call had reached the camera over the owner's connection.
    EXPECT_EQ(requests(o, kAudioPlay).size(), 1u) << "the owner's connection was not used";
}

// CloseDevice spares the camera's connection while the stream it feeds has
// two FLV viewers, unless it must close; DestroyedSession and the end of
// the session's WebSocket leave it open too; with one viewer all close it.
TEST_F(ConnGetFlvHttp, AStreamWatchedTwiceKeepsItsConnectionUnlessItMustClose) {
    struct Case {
        const char* name;
        int viewers;
        int must;  // -1: DestroyedSession, -2: the WebSocket ends, instead of CloseDevice
        bool closes;
    };
    const std::vector<Case> cases = {{"closedevice, two viewers", 2, 0, false},
                                     {"closedevice, two viewers, must", 2, 1, true},
                                     {"closedevice, one viewer", 1, 0, true},
                                     {"destroyedsession, two viewers", 2, -1, false},
                                     {"destroyedsession, one viewer", 1, -1, true},
                                     {"websocket teardown, two viewers", 2, -2, false},
                                     {"websocket teardown, one viewer", 1, -2, true}};
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets its own did, so the log lines awaited below cannot come from an earlier
        // row.
        const std::string did = Sprintf("gf-spare-%d", ++round);
        auto o = open(did);
        scriptPlays(o);
        Links links;
        ASSERT_EQ(getFlv(o, &links).result, 0u);
        // The link carries the configured port 8443, but the viewers connect to the port the
        // test's server really listens on, so only the path is kept.
        const size_t at = links.flv.find("/live/");
        ASSERT_NE(at, std::string::npos) << links.flv;
        const std::string path = links.flv.substr(at);
        std::vector<std::unique_ptr<MjpegViewer>> players;
        for (int i = 0; i < c.viewers; ++i)
            players.push_back(std::make_unique<MjpegViewer>(live_->srv->baseServer->HttpFlvPort(), path, ""));
        auto live = liveOf(did);
        ASSERT_NE(live, nullptr);
        // Viewers are counted some time after they connect. Acting sooner could let a row with two
        // viewers be judged as having one, and its connection would be closed.
        ASSERT_TRUE(waitUntil([&] { return live->SubCount() == c.viewers; })) << live->SubCount();

        if (c.must == -2) {
            testsupport::WsClient::Options opts;
            opts.headers.emplace_back("X-Pellwin-Token", agent().Token());
            testsupport::WsClient ws(agent().Port(), opts);
            ASSERT_TRUE(ws.Open());
            // The count is taken before the login is sent, so the wait ends on this login and not
            // on an earlier one.
            const int bound = logs.Count("WebsocketLogin OK");
            ws.SendBinary(R"({"session_id":")" + o.sid + R"("})");
            ASSERT_TRUE(logs.WaitFor("WebsocketLogin OK", 20s, bound + 1));
            ws.Close();
            // The end of the socket is handled after Close returns. Waiting for either log line,
            // skipped or closed, lets a wrong decision fail in the checks below instead of as a
            // timeout.
            ASSERT_TRUE(waitUntil([&] {
                return logs.Count("did: " + did + ",  close skip") + logs.Count("did: " + did + ",  Close.") > 0;
            }));
        } else {
            Client client(agent());
            const Envelope e = c.must < 0 ? client.Command("DestroyedSession", Sprintf(R"({"session_id":"%s"})", o.sid))
                                          : client.Command("CloseDevice", body(o, Sprintf("\"must\":%d", c.must)));
            EXPECT_EQ(e.result, 0u) << e.errorMsg;
        }
        if (c.closes) {
            // The close has to travel to the camera, so its live connections are awaited down to 0
            // before the agent's table is checked.
            EXPECT_TRUE(o.cam->Peer().WaitLive(0, 30s));
            EXPECT_FALSE(global::GetRavlink(kUser, did).second);
        } else {
            EXPECT_TRUE(global::GetRavlink(kUser, did).second) << "the watched stream keeps its connection";
            EXPECT_EQ(o.cam->Peer().Live(), 1);
        }
        // The viewers leave before the sessions are closed, so the next row starts with no players
        // from this one.
        players.clear();
        closeLiveSessions();
    }
}

// A player opens the FLV link as the agent wrote it and finds the camera's
// H.264 and AAC in it: over TLS, trusting the test CA, while HTTPS-FLV is
// served; over plain HTTP-FLV when it is not (no certificate, as shipped).
TEST_F(ConnGetFlvHttp, ThePlayerOpensTheFlvLinkOnThePortThatServes) {
    struct Case {
        const char* what;
        bool httpsServing;
        const char* scheme;
    };
    for (const Case& c : {Case{"HTTPS-FLV served", true, "https"}, Case{"no HTTPS-FLV", false, "http"}}) {
        SCOPED_TRACE(c.what);
        logic::SetHttpsFlvServing(c.httpsServing);
        // Here the link is really opened, so the fixed ports from SetUp give way to the ones the
        // server listens on.
        global::PrivateConf.FlvhttpsPort = live_->srv->baseServer->HttpsFlvPort();
        global::PrivateConf.FlvhttpPort = live_->srv->baseServer->HttpFlvPort();
        const std::string did = std::string("gf-play-") + c.scheme;
        auto o = open(did);
        scriptPlays(o);
        Links links;
        ASSERT_EQ(getFlv(o, &links, R"("channel":0,"qos":2,"format":1)").result, 0u);
        const int64_t port = c.httpsServing ? global::PrivateConf.FlvhttpsPort : global::PrivateConf.FlvhttpPort;
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test on scheme, host and port.
        ASSERT_EQ(links.flv.rfind(std::string(c.scheme) + "://127.0.0.1:" + std::to_string(port) + "/live/", 0), 0u)
            << links.flv;

        liveengine::testing::TempDir dir;
        std::vector<std::string> argv{"/usr/bin/ffprobe", "-v", "error"};
        // With verification on, ffprobe refuses a certificate that the test CA does not vouch for,
        // so success also proves the TLS side.
        if (c.httpsServing)
            for (const std::string& a : {std::string("-tls_verify"), std::string("1"), std::string("-ca_file"),
                                         testsupport::Pki().caCert})
                argv.push_back(a);
        for (const std::string& a : {std::string("-show_entries"), std::string("stream=codec_name,width,height"),
                                     std::string("-of"), std::string("default=nw=1"), links.flv})
            argv.push_back(a);
        liveengine::testing::Child probe(argv, dir.path, "probe");
        ASSERT_TRUE(probe.Started());
        // Frames are sent only once the player is counted, so the first key frame finds it already
        // there.
        ASSERT_TRUE(waitUntil([&] { return liveOf(did) && liveOf(did)->SubCount() == 1; }, 60s));
        // The camera at its own pace (25 fps) until the player has what it needs.
        std::atomic<bool> stop{false};
        std::thread camera([&] {
            const auto h264 = fake_media::makeH264Frames(50, 320, 240, 25);
            const auto aac = fake_media::makeAacFrames(100);
            for (size_t i = 0; !stop.load(); ++i) {
                qerpc_peer::AvOut a;
                a.format = kAacFormat;
                a.seq = i;
                // Each step adds 40 ms to match the sleep below: i = 25 gives 2000, one second
                // after the first frame. Audio and video of one step share the time.
                a.timestamp = 1000 + i * 40;
                a.payload = aac[i % aac.size()];
                (void)o.cam->SendAV(a);
                qerpc_peer::AvOut v;
                v.format = kH264Format;
                // The clip repeats, and its first frame is the key frame. With 50 frames, i = 0,
                // 50 and 100 are marked, one every two seconds.
                v.keyFrame = i % h264.size() == 0;
                v.seq = i;
                v.timestamp = 1000 + i * 40;
                v.payload = h264[i % h264.size()];
                (void)o.cam->SendAV(v);
                std::this_thread::sleep_for(std::chrono::milliseconds(40));  // pacing: 25 fps
            }
        });
        const int code = probe.Wait(std::chrono::seconds(60));
        // The thread uses the flag and the camera by reference and must be joined before they go.
        // The result checks come after the join, so none of them can leave the scope with the
        // thread still running.
        stop.store(true);
        camera.join();
        EXPECT_EQ(code, 0) << probe.Stderr();
        const std::string out = probe.Stdout();
        EXPECT_NE(out.find("codec_name=h264"), std::string::npos) << out;
        EXPECT_NE(out.find("width=320"), std::string::npos) << out;
        EXPECT_NE(out.find("codec_name=aac"), std::string::npos) << out;
        closeLiveSessions();
    }
}

}  // namespace
}  // namespace pellwin::httpc_test
