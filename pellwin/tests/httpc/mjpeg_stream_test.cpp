// The MJPEG view, "/v3/useragent/mjpeg/:uuid", as a player reads it: the
// link ConnGetFlv hands out, one part per camera JPEG byte for byte, what is
// no JPEG left out, the closing delimiter when the stream ends, a viewer
// leaving, and who is refused before anything is subscribed.
#include <regex>

#include "live_links.h"

namespace pellwin::httpc_test {
namespace {

class MjpegStream : public LiveLinks {
protected:
    // A camera opened and streaming pictures: the link ConnGetFlv gave.
    std::string streaming(const Opened& o) {
        scriptPlays(o);
        Links links;
        const Envelope e = getFlv(o, &links);
        EXPECT_EQ(e.result, 0u) << e.errorMsg;
        sendAudio(o);
        return links.mjpeg;
    }
    static std::string boundaryOf(const std::string& head) {
        std::smatch m;
        static const std::regex type(R"(Content-Type: multipart/x-mixed-replace;boundary=([0-9a-f]{60})\r\n)",
                                     std::regex::icase);
        return std::regex_search(head, m, type) ? m[1].str() : "";
    }
    // Waits for the viewer's head: the boundary, or "" on none.
    static std::string started(const MjpegViewer& v) {
        if (!waitUntil([&] { return !v.Head().empty(); })) return "";
        return boundaryOf(v.Head());
    }
};

TEST_F(MjpegStream, EachCameraJpegIsOnePartAndTheEndClosesTheBody) {
    auto o = open("mj-cam");
    const std::string link = streaming(o);
    const std::string target = targetOf(link);
    ASSERT_FALSE(target.empty()) << "the link names this agent's HTTP listener: " << link;
    const int64_t now = common::GetTimeSec();
    std::smatch m;
    ASSERT_TRUE(std::regex_match(
        target, m, std::regex(R"(^/v3/useragent/mjpeg/[0-9a-f-]+\?did=mj-cam&&req_time=(\d+)&&sign_key=([0-9a-f]{32})$)")))
        << target;
    EXPECT_LE(std::abs(std::stoll(m[1].str()) - now), 2);

    MjpegViewer v(agent().Port(), target, agent().Token());
    ASSERT_TRUE(v.Sent());
    const std::string boundary = started(v);
    ASSERT_FALSE(boundary.empty()) << v.Head();
    EXPECT_EQ(v.Head().rfind("HTTP/1.1 200", 0), 0u) << v.Head();
    EXPECT_NE(v.Head().find("Cache-Control: no-cache\r\n"), std::string::npos) << v.Head();
    ASSERT_TRUE(waitUntil([&] { return viewers("mj-cam") == 1; }));

    const auto jpegs = fake_media::makeJpegFrames(3, 320, 240);
    ASSERT_EQ(jpegs.size(), 3u);
    // Each picture is waited for before the next: the viewer's queue keeps
    // only the newest.
    sendVideo(o, kJpegFormat, jpegs[0], true);
    ASSERT_TRUE(waitUntil([&] { return v.BodyHas(jpegs[0]); }));
    sendVideo(o, kJpegFormat, Bytes{0xFF, 0xD8}, true);
    sendVideo(o, kJpegFormat, Bytes{0xFF, 0xD8, 0x00, 0x11, 0x22, 0x33}, true);
    sendVideo(o, kJpegFormat, jpegs[1], true);
    ASSERT_TRUE(waitUntil([&] { return v.BodyHas(jpegs[1]); }));
    sendVideo(o, kJpegFormat, jpegs[2], true);
    ASSERT_TRUE(waitUntil([&] { return v.BodyHas(jpegs[2]); }));

    live_->srv->Session->CloseSession("mj-cam");
    ASSERT_TRUE(waitUntil([&] { return v.Ended(); }));
    const MultipartBody parts = ParseMultipart(v.Body(), boundary);
    EXPECT_TRUE(parts.closed) << "the body ends with the closing delimiter";
    ASSERT_EQ(parts.bodies.size(), 3u) << "frames of 2 bytes and FF D8 00 are left out";
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(parts.heads[i], "Content-Type: image/jpeg");
        EXPECT_EQ(parts.bodies[i], std::string(jpegs[i].begin(), jpegs[i].end()));
    }
}

TEST_F(MjpegStream, AViewerLeavingLowersTheSubscribersByOne) {
    auto o = open("mj-leave");
    const std::string target = targetOf(streaming(o));
    MjpegViewer stays(agent().Port(), target, agent().Token());
    ASSERT_FALSE(started(stays).empty());
    {
        MjpegViewer leaves(agent().Port(), target, agent().Token());
        ASSERT_FALSE(started(leaves).empty());
        ASSERT_TRUE(waitUntil([&] { return viewers("mj-leave") == 2; }));
    }
    ASSERT_TRUE(waitUntil([&] { return viewers("mj-leave") == 1; }));
    const auto jpeg = fake_media::makeJpegFrames(1);
    sendVideo(o, kJpegFormat, jpeg[0], true);
    ASSERT_TRUE(waitUntil([&] { return stays.BodyHas(jpeg[0]); })) << "the other viewer goes on";
}

// A viewer that stops reading holds up neither the camera nor a viewer
// beside it: the fast one gets every picture, the stalled one, once it reads
// again, skips to the newest.
TEST_F(MjpegStream, AStalledViewerGetsTheNewestPictureAndAFastOneEveryPicture) {
    auto o = open("mj-slow");
    const std::string target = targetOf(streaming(o));
    MjpegViewer fast(agent().Port(), target, agent().Token());
    MjpegViewer slow(agent().Port(), target, agent().Token(), 4096);
    const std::string fastBoundary = started(fast), slowBoundary = started(slow);
    ASSERT_FALSE(fastBoundary.empty());
    ASSERT_FALSE(slowBoundary.empty());
    ASSERT_TRUE(waitUntil([&] { return viewers("mj-slow") == 2; }));
    slow.Pause();

    // Pictures told apart by their number, together far more than the
    // sockets' buffers hold.
    constexpr int kFrames = 120;
    constexpr size_t kSize = 30 * 1024;
    std::vector<Bytes> frames;
    for (int i = 0; i < kFrames; ++i) {
        Bytes f(kSize, static_cast<uint8_t>(i % 200 + 1));
        f[0] = 0xFF, f[1] = 0xD8, f[2] = 0xFF, f[3] = 0xE0;
        f[4] = static_cast<uint8_t>(i >> 8), f[5] = static_cast<uint8_t>(i & 0xFF);
        frames.push_back(std::move(f));
    }
    // The feeder goes at the fast viewer's pace.
    for (const auto& f : frames) {
        sendVideo(o, kJpegFormat, f, true);
        ASSERT_TRUE(waitUntil([&] { return fast.BodyHas(f, 2 * kSize); }));
    }
    slow.Resume();
    ASSERT_TRUE(waitUntil([&] { return slow.BodyHas(frames.back(), 2 * kSize); }, 30s));
    live_->srv->Session->CloseSession("mj-slow");
    ASSERT_TRUE(waitUntil([&] { return fast.Ended() && slow.Ended(); }));

    const MultipartBody all = ParseMultipart(fast.Body(), fastBoundary);
    ASSERT_EQ(all.bodies.size(), frames.size());
    for (size_t i = 0; i < frames.size(); ++i)
        EXPECT_EQ(all.bodies[i], std::string(frames[i].begin(), frames[i].end())) << i;

    const MultipartBody some = ParseMultipart(slow.Body(), slowBoundary);
    ASSERT_FALSE(some.bodies.empty());
    EXPECT_LT(some.bodies.size(), frames.size()) << "the stalled viewer skipped pictures";
    EXPECT_EQ(some.bodies.back(), std::string(frames.back().begin(), frames.back().end())) << "and got the newest";
    int last = -1;
    for (const auto& b : some.bodies) {
        ASSERT_EQ(b.size(), kSize);
        const int n = static_cast<uint8_t>(b[4]) << 8 | static_cast<uint8_t>(b[5]);
        EXPECT_GT(n, last) << "in order, each whole";
        EXPECT_EQ(b, std::string(frames[n].begin(), frames[n].end()));
        last = n;
    }
}

// The clock's second unchanged over the call, so a link exactly at the
// limit is judged at the second it was made for.
template <class F>
auto atOneSecond(F&& f) {
    for (;;) {
        const int64_t t = common::GetTimeSec();
        auto r = f(t);
        if (common::GetTimeSec() == t) return r;
    }
}

TEST_F(MjpegStream, TheLinkIsCheckedBeforeAnythingIsSubscribed) {
    auto o = open("mj-acc");
    (void)streaming(o);
    const std::string did = "mj-acc";
    struct Case {
        const char* what;
        std::function<std::string(int64_t now)> target;
        uint64_t result;
        const char* text;  // none: "reqtime: <req_time>, expired"
    };
    const std::string key32 = std::string(32, 'a');
    const std::vector<Case> cases = {
        {"301 s old", [&](int64_t t) { return signedTarget(did, t - 301); }, 123, nullptr},
        {"301 s ahead", [&](int64_t t) { return signedTarget(did, t + 301); }, 123, nullptr},
        {"no req_time", [&](int64_t) { return "/v3/useragent/mjpeg/u?did=" + did + "&&sign_key=" + key32; }, 123,
         nullptr},
        {"20 digits",
         [&](int64_t) { return "/v3/useragent/mjpeg/u?did=" + did + "&&req_time=99999999999999999999&&sign_key=" + key32; },
         123, nullptr},
        {"letters in req_time",
         [&](int64_t) { return "/v3/useragent/mjpeg/u?did=" + did + "&&req_time=abc&&sign_key=" + key32; }, 123,
         nullptr},
        {"upper-case sign",
         [&](int64_t t) {
             std::string k = global::GetFlvSignKey(did, t);
             for (auto& c : k) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
             if (k == global::GetFlvSignKey(did, t)) k[0] = 'x';
             return signedTarget(did, t, k);
         },
         102, "参数错误"},
        {"a sign of the wrong length", [&](int64_t t) { return signedTarget(did, t, global::GetFlvSignKey(did, t) + "0"); },
         102, "参数错误"},
        {"did A's link used for did B",
         [&](int64_t t) { return signedTarget("mj-other", t, global::GetFlvSignKey(did, t)); }, 102, "参数错误"},
        {"signed under another secret",
         [&](int64_t t) {
             global::SetFlvSignSecret("some-other-install");
             const std::string k = global::GetFlvSignKey(did, t);
             global::SetFlvSignSecret("live-links-test-secret");
             return signedTarget(did, t, k);
         },
         102, "参数错误"},
        {"no did", [&](int64_t) { return std::string("/v3/useragent/mjpeg/u?req_time=1&&sign_key=") + key32; }, 102,
         "参数错误"},
        {"did ../x", [&](int64_t t) { return signedTarget("../x", t); }, 102, "参数错误"},
        {"did a/b", [&](int64_t t) { return signedTarget("a%2Fb", t, global::GetFlvSignKey("a/b", t)); }, 102,
         "参数错误"},
        {"did with NUL", [&](int64_t t) { return signedTarget("a%00b", t, global::GetFlvSignKey(std::string("a\0b", 3), t)); },
         102, "参数错误"},
        {"did of 200 characters", [&](int64_t t) { return signedTarget(std::string(200, 'd'), t); }, 102, "参数错误"},
        {"a truncated sign", [&](int64_t t) { return signedTarget(did, t, global::GetFlvSignKey(did, t).substr(0, 31)); },
         102, "参数错误"},
        {"a doubled sign",
         [&](int64_t t) { return signedTarget(did, t, global::GetFlvSignKey(did, t) + global::GetFlvSignKey(did, t)); },
         102, "参数错误"},
        {"a sign of non-hex characters", [&](int64_t t) { return signedTarget(did, t, std::string(32, 'z')); }, 102,
         "参数错误"},
        {"an empty sign", [&](int64_t t) { return signedTarget(did, t, ""); }, 102, "参数错误"},
        {"sign_key given twice",
         [&](int64_t t) { return signedTarget(did, t) + "&&sign_key=" + global::GetFlvSignKey(did, t); }, 102,
         "参数错误"},
        {"req_time given twice", [&](int64_t t) { return signedTarget(did, t) + "&&req_time=" + std::to_string(t); },
         102, "参数错误"},
        {"did given twice, the second another camera",
         [&](int64_t t) { return signedTarget(did, t) + "&&did=mj-other"; }, 102, "参数错误"},
        {"no live session for the did", [&](int64_t t) { return signedTarget("mj-nolive", t); }, 102,
         "session is close"},
    };
    // The link is its own credential: the same answers with the token and
    // without it, as a player sends the link.
    for (const bool withToken : {true, false})
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.what) + (withToken ? ", with the token" : ", without the token"));
        std::string target;
        const Answer a = atOneSecond([&](int64_t t) {
            target = c.target(t);
            return mjpegGet(target, withToken);
        });
        EXPECT_EQ(a.status, 200);
        EXPECT_EQ(a.header("content-type"), "application/json; charset=utf-8");
        const Envelope e = ParseEnvelope(a.body);
        ASSERT_TRUE(e.ok) << a.body;
        EXPECT_EQ(e.result, c.result);
        if (c.text) {
            EXPECT_EQ(e.errorMsg, c.text);
        } else {
            const std::regex t(R"(req_time=([^&]*))");
            std::smatch m;
            const std::string asked = std::regex_search(target, m, t) ? m[1].str() : "";
            EXPECT_EQ(e.errorMsg.rfind("reqtime: ", 0), 0u) << e.errorMsg;
            EXPECT_NE(e.errorMsg.find(", expired"), std::string::npos) << e.errorMsg;
            if (asked == "99999999999999999999")
                EXPECT_EQ(e.errorMsg, "reqtime: 9223372036854775807, expired") << "read as the nearest limit";
        }
        EXPECT_EQ(viewers(did), 0) << "nothing subscribed";
    }
    EXPECT_TRUE(std::filesystem::is_empty(runtime_)) << "no file for any refused did";
    for (const auto& line : logs.RawLines()) EXPECT_EQ(line.find(key32), std::string::npos) << line;

    // At the limit either way the stream opens.
    for (int64_t off : {-300, 300}) {
        SCOPED_TRACE(off);
        std::string head;
        atOneSecond([&](int64_t t) {
            MjpegViewer v(agent().Port(), signedTarget(did, t + off), agent().Token());
            waitUntil([&] { return !v.Head().empty(); });
            head = v.Head();
            return 0;
        });
        EXPECT_EQ(head.rfind("HTTP/1.1 200", 0), 0u) << head;
        EXPECT_FALSE(boundaryOf(head).empty()) << head;
    }
    ASSERT_TRUE(waitUntil([&] { return viewers(did) == 0; }));

    Client c(agent());
    const Answer post = c.Call("POST", signedTarget(did, common::GetTimeSec()));
    EXPECT_EQ(post.status, 405);
    EXPECT_EQ(post.body, "Method Not Allowed");

    // The signature opens GET of the view only: everything else still needs
    // the token first.
    HttpClient bare(agent().Port());
    const std::string link = signedTarget(did, common::GetTimeSec());
    for (const auto& [method, target] : std::vector<std::pair<std::string, std::string>>{
             {"POST", link}, {"PUT", link}, {"DELETE", link}, {"GET", "/v3/useragent/chekiframe?did=" + did},
             {"GET", "/ws/pellora"}, {"GET", link.substr(0, link.find('?')) + "/more" + link.substr(link.find('?'))}}) {
        SCOPED_TRACE(method + " " + target);
        const Answer refused = bare.Call(method, target);
        EXPECT_EQ(refused.status, 401);
        const Envelope e = ParseEnvelope(refused.body);
        EXPECT_EQ(e.result, 201u);
        EXPECT_EQ(e.errorMsg, "token check failed");
    }
    EXPECT_EQ(viewers(did), 0);
}

TEST_F(MjpegStream, ASessionNotMadeForMjpegOrNoLiveServerIsRefused) {
    auto made = live_->srv->Session->SessionReady("mj-plain", "p-plain",
                                                  {qorvlivesrv::WithKind(qorvlivesrv::kKindLive)});
    ASSERT_TRUE(made.ok());
    ASSERT_FALSE(made.value()->HasMjpeg());
    Envelope e = ParseEnvelope(mjpegGet(signedTarget("mj-plain", common::GetTimeSec())).body);
    EXPECT_EQ(e.result, 102u);
    EXPECT_EQ(e.errorMsg, "session is close");

    global::SetLiveSessions(nullptr);
    e = ParseEnvelope(mjpegGet(signedTarget("mj-plain", common::GetTimeSec())).body);
    EXPECT_EQ(e.result, 102u);
    EXPECT_EQ(e.errorMsg, "参数错误");
    ASSERT_TRUE(waitUntil([&] { return !logs.Records("mjpeg did: mj-plain flvsrv: true", "error").empty(); }));
}

}  // namespace
}  // namespace pellwin::httpc_test
