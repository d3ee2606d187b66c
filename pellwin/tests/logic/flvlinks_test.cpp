// The links a live stream hands out: their exact shapes on the configured
// domain and ports, the MJPEG link's signature as the checker sees it, and
// the RTMP names recorded as issued.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

#include "common/global/conf.h"
#include "common/global/flvctx.h"
#include "common/global/flvsign.h"
#include "logic/flvlinks.h"

namespace pellwin::logic {
namespace {

// Checks the link builders against literal strings and regular expressions, and feeds the MJPEG
// link's signature back into the verifier. The builders take no domain or port as arguments: they
// read the process-wide PrivateConf and the HTTPS-FLV flag, so the fixture fills the configuration
// before a test and resets both after it. Issued RTMP names go into a FlvCtx, which the last test
// asks which names it still knows.
constexpr int64_t kNow = 1'800'000'000;
const std::string kDid = "QORV-000777-LINKS";

class FlvLinks : public ::testing::Test {
protected:
    void SetUp() override {
        global::PrivateConf = global::PrivateConfig{};
        global::PrivateConf.LiveDomain = "live.example.test";
        global::PrivateConf.FlvhttpsPort = 8443;
        global::PrivateConf.MjpeghttpsPort = 5443;
        global::PrivateConf.RtmpPort = 1935;
        // TearDown leaves this secret in place; the next SetUp writes the same 32 bytes again, so
        // signing and verifying agree in every test here.
        global::SetFlvSignSecret(std::string(32, 's'));
    }
    void TearDown() override {
        global::PrivateConf = global::PrivateConfig{};
        SetHttpsFlvServing(false);
    }
};

TEST_F(FlvLinks, FlvAndRtmpLinksHaveTheirShapes) {
    global::PrivateConf.FlvhttpPort = 8080;
    SetHttpsFlvServing(true);
    EXPECT_EQ(GetFlvLink("0123456789abcdef0123456789abcdef"),
              "https://live.example.test:8443/live/0123456789abcdef0123456789abcdef.flv");
    SetHttpsFlvServing(false);
    EXPECT_EQ(GetFlvLink("0123456789abcdef0123456789abcdef"),
              "http://live.example.test:8080/live/0123456789abcdef0123456789abcdef.flv")
        << "without HTTPS-FLV the link names the HTTP-FLV port";
    EXPECT_EQ(GetRtmpLink(kDid + "_feed"), "rtmp://live.example.test:1935/live/" + kDid + "_feed");

    const std::regex name("^" + kDid + "_[0-9a-f]{32}$");
    const std::string a = NewRtmpStreamName(kDid), b = NewRtmpStreamName(kDid);
    EXPECT_TRUE(std::regex_match(a, name)) << a;
    EXPECT_TRUE(std::regex_match(b, name)) << b;
    EXPECT_NE(a, b);
}

TEST_F(FlvLinks, MjpegLinkIsSignedAndNewEachTime) {
    // The parameters are joined by a doubled "&&", and did stops at the first "&", so m[3], m[4]
    // and m[5] are the id, the time and the signature.
    const std::regex shape(R"(^(https?)://live\.example\.test:5443/v3/useragent/mjpeg/([0-9a-f]{32})\?did=([^&]+)&&req_time=(\d+)&&sign_key=([0-9a-f]{32})$)");
    std::set<std::string> segments;
    for (int i = 0; i < 3; ++i) {
        const std::string link = GetMjpegLinkAt(kDid, kNow + i);
        std::smatch m;
        ASSERT_TRUE(std::regex_match(link, m, shape)) << link;
        EXPECT_EQ(m[1], "http") << "the listener on that port speaks plain HTTP";
        segments.insert(m[2]);
        EXPECT_EQ(m[3], kDid);
        EXPECT_EQ(std::stoll(m[4]), kNow + i);
        // The current time is passed in and equals the signed time, so the age is zero. The next
        // check changes only the did, which shows that the signature covers it.
        EXPECT_TRUE(global::VerifyFlvSignKey(kDid, kNow + i, m[5].str(), kNow + i));
        EXPECT_FALSE(global::VerifyFlvSignKey("QORV-000778-LINKS", kNow + i, m[5].str(), kNow + i));
    }
    EXPECT_EQ(segments.size(), 3u);

    // The link made now carries the time it was made.
    std::smatch m;
    const std::string now = GetMjpegLink(kDid);
    ASSERT_TRUE(std::regex_match(now, m, shape)) << now;
    EXPECT_TRUE(global::VerifyFlvSignKey(kDid, std::stoll(m[4]), m[5].str()));
}

TEST_F(FlvLinks, MjpegSchemeFollowsTheListener) {
    // The scheme is https only when HTTPS is on and its port is the MJPEG port set in SetUp: 5443
    // matches, while 6443 falls back to http although HTTPS is on.
    struct Case {
        bool https;
        int64_t httpsPort;
        const char* scheme;
    } cases[] = {{false, 0, "http://"}, {true, 5443, "https://"}, {true, 6443, "http://"}};
    for (const auto& c : cases) {
        global::PrivateConf.HTTP.Https = c.https;
        global::PrivateConf.HTTP.HttpsPort = c.httpsPort;
        const std::string link = GetMjpegLinkAt(kDid, kNow);
        EXPECT_EQ(link.rfind(std::string(c.scheme) + "live.example.test:5443/", 0), 0u) << link;
    }
}

TEST_F(FlvLinks, IssuedRtmpNamesAreRecordedAndCapped) {
    global::FlvCtx ctx("u1");
    const std::string prefix = "rtmp://live.example.test:1935/live/";
    const std::string first = IssueRtmpLink(ctx, kDid);
    ASSERT_EQ(first.rfind(prefix, 0), 0u) << first;
    const std::string firstName = first.substr(prefix.size());
    EXPECT_TRUE(ctx.IsIssuedRtmpStream(firstName));
    EXPECT_FALSE(ctx.IsIssuedRtmpStream(NewRtmpStreamName(kDid)));

    std::string last;
    // With the first link this makes 65 issued names: the newest is still known and the first has
    // been dropped.
    for (int i = 0; i < 64; ++i) last = IssueRtmpLink(ctx, kDid).substr(prefix.size());
    EXPECT_TRUE(ctx.IsIssuedRtmpStream(last));
    EXPECT_FALSE(ctx.IsIssuedRtmpStream(firstName)) << "the oldest name goes past the cap";
}

}  // namespace
}  // namespace pellwin::logic
