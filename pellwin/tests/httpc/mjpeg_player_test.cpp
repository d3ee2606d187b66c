// The MJPEG link as players open it: handed out by ConnGetFlv and fetched
// with no token header by curl and by ffmpeg, which get the pictures; the
// same link with its signature changed or its time past gets the view's
// codes.
#include <atomic>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "liveengine/child.h"
#include "live_links.h"

namespace pellwin::httpc_test {
namespace {

using liveengine::testing::Child;
using liveengine::testing::TempDir;

class MjpegPlayer : public LiveLinks {
protected:
    std::string linkOf(const Opened& o) {
        scriptPlays(o);
        Links links;
        EXPECT_EQ(getFlv(o, &links).result, 0u);
        sendAudio(o);
        return links.mjpeg;
    }
    static std::string fileText(const std::string& path) {
        std::ifstream f(path, std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
    // The camera's pictures at its own pace until stopped.
    struct Camera {
        std::atomic<bool> stop{false};
        std::thread thread;
        Camera(const Opened& o) {
            thread = std::thread([this, &o] {
                const auto jpegs = fake_media::makeJpegFrames(10, 320, 240);
                for (size_t i = 0; !stop.load(); ++i) {
                    sendVideo(o, kJpegFormat, jpegs[i % jpegs.size()], true);
                    std::this_thread::sleep_for(std::chrono::milliseconds(40));
                }
            });
        }
        ~Camera() {
            stop.store(true);
            thread.join();
        }
    };
};

TEST_F(MjpegPlayer, CurlWithoutTheTokenGetsThePictures) {
    auto o = open("mp-curl");
    const std::string link = linkOf(o);
    ASSERT_EQ(link.rfind("http://127.0.0.1:", 0), 0u) << link;
    TempDir dir;
    Child curl({"/usr/bin/curl", "-s", "-N", "-D", dir.path + "/head", "-o", dir.path + "/body", link}, dir.path,
               "curl");
    ASSERT_TRUE(curl.Started());
    ASSERT_TRUE(waitUntil([&] { return viewers("mp-curl") == 1; }, 60s)) << curl.Stderr();
    const auto jpegs = fake_media::makeJpegFrames(2, 320, 240);
    for (const auto& j : jpegs) {
        sendVideo(o, kJpegFormat, j, true);
        const std::string want(j.begin(), j.end());
        ASSERT_TRUE(waitUntil([&] { return fileText(dir.path + "/body").find(want) != std::string::npos; }, 60s));
    }
    live_->srv->Session->CloseSession("mp-curl");
    EXPECT_EQ(curl.Wait(std::chrono::seconds(60)), 0) << curl.Stderr();
    const std::string head = fileText(dir.path + "/head");
    EXPECT_EQ(head.rfind("HTTP/1.1 200", 0), 0u) << head;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(head, m, std::regex("Content-Type: multipart/x-mixed-replace;boundary=([0-9a-f]{60})",
                                                      std::regex::icase)))
        << head;
    const MultipartBody parts = ParseMultipart(fileText(dir.path + "/body"), m[1].str());
    EXPECT_TRUE(parts.closed);
    ASSERT_EQ(parts.bodies.size(), 2u);
    for (size_t i = 0; i < 2; ++i) EXPECT_EQ(parts.bodies[i], std::string(jpegs[i].begin(), jpegs[i].end()));

    // The handed-out link altered: the view's codes, nothing subscribed.
    struct Case {
        const char* what;
        std::string link;
        uint64_t result;
    };
    const std::regex sign("sign_key=([0-9a-f]{32})"), time("req_time=(\\d+)");
    std::string changedSign = link;
    {
        std::smatch s;
        ASSERT_TRUE(std::regex_search(link, s, sign));
        std::string k = s[1].str();
        k[0] = k[0] == '0' ? '1' : '0';
        changedSign.replace(static_cast<size_t>(s.position(1)), 32, k);
    }
    std::string expired = link;
    {
        std::smatch t;
        ASSERT_TRUE(std::regex_search(link, t, time));
        expired.replace(static_cast<size_t>(t.position(1)), t[1].length(),
                        std::to_string(std::stoll(t[1].str()) - 301));
    }
    for (const Case& c : {Case{"a changed signature", changedSign, 102}, Case{"a time past the window", expired, 123}}) {
        SCOPED_TRACE(c.what);
        Child refused({"/usr/bin/curl", "-s", "-D", dir.path + "/rhead", "-o", dir.path + "/rbody", c.link}, dir.path,
                      "refused");
        ASSERT_EQ(refused.Wait(std::chrono::seconds(60)), 0) << refused.Stderr();
        EXPECT_EQ(fileText(dir.path + "/rhead").rfind("HTTP/1.1 200", 0), 0u);
        const Envelope e = ParseEnvelope(fileText(dir.path + "/rbody"));
        ASSERT_TRUE(e.ok) << fileText(dir.path + "/rbody");
        EXPECT_EQ(e.result, c.result);
    }
    EXPECT_EQ(viewers("mp-curl"), -1) << "the session stays closed";
}

TEST_F(MjpegPlayer, FfmpegReadsFivePicturesFromTheLink) {
    auto o = open("mp-ffmpeg");
    const std::string link = linkOf(o);
    TempDir dir;
    Child ffmpeg({"/usr/bin/ffmpeg", "-v", "error", "-nostdin", "-i", link, "-frames:v", "5", "-f", "null", "-"},
                 dir.path, "ffmpeg");
    ASSERT_TRUE(ffmpeg.Started());
    ASSERT_TRUE(waitUntil([&] { return viewers("mp-ffmpeg") == 1; }, 60s)) << ffmpeg.Stderr();
    int code = -3;
    {
        Camera camera(o);
        code = ffmpeg.Wait(std::chrono::seconds(60));
    }
    EXPECT_EQ(code, 0) << ffmpeg.Stderr();
    ASSERT_TRUE(waitUntil([&] { return viewers("mp-ffmpeg") == 0; }));
}

}  // namespace
}  // namespace pellwin::httpc_test
