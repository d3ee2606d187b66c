// The live server on real sockets of 127.0.0.1 against FFmpeg's own ffmpeg
// and ffprobe and flvcheck: a camera pushed at 25 fps seen over RTMP and
// HTTP-FLV, H.265, publish hooks, viewer counts, the listen host, and the
// RTMP pull of a stream ffmpeg publishes under admission.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "camera.h"
#include "fake_media/flv_writer.h"
#include "liveengine/child.h"
#include "qorvrtsp/qorvlivesrv/client.h"
#include "qorvrtsp/qorvlivesrv/server.h"
#include "support/loopback_socket.h"

namespace pellwin::qorvlivesrv {
namespace {

using liveengine::testing::Child;
using liveengine::testing::TempDir;
using namespace testing;

const std::string kFfmpeg = "/usr/bin/ffmpeg";
const std::string kFfprobe = "/usr/bin/ffprobe";

std::string flvcheckTool() {
    const char* t = std::getenv("FLVCHECK");
    return t ? t : "flvcheck";
}

// Tests ask the running server for its ports instead of assuming them. With the dummy audio off,
// the aac stream a probe finds has to come from the camera.
ServerConfig testConfig() {
    ServerConfig c = StartupConfig(0, 0, 0);
    c.HttpsFlvEnable = false;
    c.DummyAudioEnable = false;
    return c;
}

// Hooks may be called on server threads while the test thread looks, so both sides take the lock.
struct Hooked {
    std::mutex mu;
    std::vector<std::string> lines;
    void add(const std::string& l) {
        std::lock_guard<std::mutex> g(mu);
        lines.push_back(l);
    }
    bool has(const std::string& l) {
        std::lock_guard<std::mutex> g(mu);
        return std::find(lines.begin(), lines.end(), l) != lines.end();
    }
};

// Runs a server on a thread of its own for the life of the object. The thread captures this, so
// the object must stay where it is; the thread member and the declared destructor rule out copies
// and moves.
struct Running {
    std::shared_ptr<Server> srv;
    std::thread runner;
    Status result;
    bool up = false;
    explicit Running(ServerConfig c, std::vector<LiveOption> opts = {}) {
        auto s = Server::NewServer(opts, c);
        // ASSERT macros return from the function and cannot be used in a constructor. On failure
        // srv stays null and up stays false, so tests assert up before they use the server.
        EXPECT_TRUE(s.ok());
        if (!s.ok()) return;
        srv = s.value();
        runner = std::thread([this] { result = srv->Run(); });
        up = srv->baseServer->WaitRunning(60s);
    }
    ~Running() {
        if (!srv) return;
        // Stop has to come before join, since Run on a working server returns only once it is
        // stopped. The runner thread writes result, so it may be read only after the join.
        srv->Stop();
        runner.join();
    }
    uint16_t rtmpPort() const { return srv->baseServer->RtmpPort(); }
    bool waitLive(const std::string& name) const {
        return waitUntil([&] {
            auto st = srv->baseServer->Stat(name);
            return st && st->Pub;
        }, 30s);
    }
    std::string rtmp(const std::string& name) const {
        return "rtmp://127.0.0.1:" + std::to_string(rtmpPort()) + "/live/" + name;
    }
    std::string http(const std::string& name) const {
        return "http://127.0.0.1:" + std::to_string(srv->baseServer->HttpFlvPort()) + "/live/" + name + ".flv";
    }
};

bool connects(const char* host, uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    ::inet_pton(AF_INET, host, &a.sin_addr);
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

TEST(LiveServer, ListensOnLoopbackUnlessConfigured) {
    {
        // The inner block ends this server before the next one starts. Linux treats the whole 127
        // range as loopback, so the second host needs no setup.
        Running r(testConfig());
        ASSERT_TRUE(r.up);
        EXPECT_TRUE(connects("127.0.0.1", r.rtmpPort()));
        EXPECT_FALSE(connects("127.0.0.2", r.rtmpPort())) << "bound to 127.0.0.1 only";
    }
    ServerConfig c = testConfig();
    c.ListenHost = "127.0.0.2";
    Running r(c);
    ASSERT_TRUE(r.up);
    EXPECT_TRUE(connects("127.0.0.2", r.rtmpPort()));
    EXPECT_FALSE(connects("127.0.0.1", r.rtmpPort()));

    // A port in use is Run's error.
    ServerConfig clash = testConfig();
    // r still holds this port, and the clash must use the same host, because the port could be
    // free on the default one. NewServer succeeds here and the listening is done in Run, so the
    // error appears there.
    clash.RtmpAddr = ":" + std::to_string(r.rtmpPort());
    clash.ListenHost = "127.0.0.2";
    auto s = Server::NewServer({}, clash).value();
    EXPECT_FALSE(s->Run().ok());
}

TEST(LiveServer, ACameraSeenOverRtmpAndHttpFlv) {
    // Declared before r so that it outlives the server, whose hooks refer to it until the server
    // has stopped.
    Hooked hooks;
    Running r(testConfig(), {WithNotifyOnPubStart([&](const hub::SessionEventInfo& e) { hooks.add("start " + e.StreamName); }),
                             WithNotifyOnPubStop([&](const hub::SessionEventInfo& e) { hooks.add("stop " + e.StreamName); })});
    ASSERT_TRUE(r.up);
    auto& g = *r.srv->Session;
    auto s = g.CreateSession("dev1", "stream1", {WithKind(kKindMjpeg), WithKind(kKindLive)}).value();
    // Checked without waiting: the start hook must have run by the time CreateSession returns,
    // before any packet is pushed.
    EXPECT_TRUE(hooks.has("start stream1"));
    TempDir dir;
    {
        CameraFeed feed(s, H264Clip());
        const std::vector<std::string> probe = {kFfprobe, "-v", "error", "-show_entries",
                                                "stream=codec_name,width,height", "-of", "default=nw=1"};
        auto argv = [&](const std::string& url) {
            auto a = probe;
            a.push_back(url);
            return a;
        };
        Child overRtmp(argv(r.rtmp("stream1")), dir.path, "rtmp");
        Child overHttp(argv(r.http("stream1")), dir.path, "http");
        Child check({flvcheckTool(), "--seconds", "3", r.http("stream1")}, dir.path, "flvcheck");
        for (Child* c : {&overRtmp, &overHttp}) {
            ASSERT_EQ(c->Wait(60s), 0) << c->Stderr();
            const std::string out = c->Stdout();
            EXPECT_NE(out.find("codec_name=h264"), std::string::npos) << out;
            EXPECT_NE(out.find("width=320"), std::string::npos) << out;
            EXPECT_NE(out.find("height=240"), std::string::npos) << out;
            EXPECT_NE(out.find("codec_name=aac"), std::string::npos) << out;
        }
        EXPECT_EQ(check.Wait(60s), 0) << check.Stdout() << check.Stderr();
        // 7 is the FLV codec id of H.264; the H.265 test expects 12.
        EXPECT_NE(check.Stdout().find("video codec 7"), std::string::npos) << check.Stdout();

        // Counts follow the viewers: two ffmpeg viewers and an MJPEG one.
        EXPECT_FALSE(g.SessionHasSub("dev1"));
        Child v1({kFfmpeg, "-v", "error", "-i", r.http("stream1"), "-f", "null", "-"}, dir.path, "v1");
        Child v2({kFfmpeg, "-v", "error", "-i", r.rtmp("stream1"), "-f", "null", "-"}, dir.path, "v2");
        auto sub = s->Mjpeg()->Sub();
        // SubCount adds both kinds of viewers, 2 + 1, while SessionHasSub looks at the engine's
        // only. The ffmpeg viewers connect and leave in their own time, so the counts are waited
        // for.
        ASSERT_TRUE(waitUntil([&] { return s->SubCount() == 3; }, 30s)) << s->SubCount();
        EXPECT_TRUE(g.SessionHasSub("dev1"));
        EXPECT_TRUE(s->HasSub());
        v1.Kill();
        v2.Kill();
        ASSERT_TRUE(waitUntil([&] { return s->SubCount() == 1; }, 30s)) << s->SubCount();
        EXPECT_FALSE(g.SessionHasSub("dev1")) << "MJPEG subscribers are not the engine's";
        EXPECT_TRUE(s->HasSub());
        s->Mjpeg()->UnSub(sub);
        EXPECT_FALSE(s->HasSub());
    }
    // The feed has ended with its block, so nothing pushes into the session while it is closed.
    // The stop hook may come later, hence the wait.
    g.CloseSession("dev1");
    EXPECT_TRUE(waitUntil([&] { return hooks.has("stop stream1"); }, 30s));
}

TEST(LiveServer, H265ShowsCodec12) {
    Running r(testConfig());
    ASSERT_TRUE(r.up);
    auto s = r.srv->Session->CreateSession("dev", "hevc").value();
    TempDir dir;
    // This clip has no sound, so only the video thread runs. The feed is destroyed before r, and
    // pushing ends before the server stops.
    CameraFeed feed(s, H265Clip());
    Child check({flvcheckTool(), "--seconds", "3", r.http("hevc")}, dir.path, "flvcheck");
    ASSERT_EQ(check.Wait(60s), 0) << check.Stdout() << check.Stderr();
    EXPECT_NE(check.Stdout().find("video codec 12"), std::string::npos) << check.Stdout();
}

// The handler runs during Pull while another thread may poll audioCount, so the counters are
// locked. It captures this, so the object must outlive the client's use of it. Type 8 is RTMP
// audio.
struct PulledMessages {
    std::mutex mu;
    int audio = 0, other = 0;
    liveengine::rtmp::OnReadRtmp handler() {
        return [this](uint32_t, uint32_t, uint8_t type, uint32_t, uint32_t, const Bytes&) {
            std::lock_guard<std::mutex> l(mu);
            (type == 8 ? audio : other)++;
        };
    }
    int audioCount() {
        std::lock_guard<std::mutex> l(mu);
        return audio;
    }
};

TEST(Client, PullsWhatFfmpegPublishesUnderAdmission) {
    TempDir dir;
    const std::string file = dir.path + "/talk.flv";
    fake_media::FlvSettings fs;
    fs.video = false;
    fs.seconds = 2;
    std::string error;
    ASSERT_TRUE(fake_media::writeFlv(file, fs, error)) << error;

    // This list and its mutex are declared before r, as the admission check uses them until the
    // server has stopped.
    std::vector<std::string> asked;
    std::mutex askedMu;
    Running r(testConfig(), {WithPublishAdmission([&](const std::string& name, const std::string&) {
                  std::lock_guard<std::mutex> l(askedMu);
                  asked.push_back(name);
                  return name == "talk";
              })});
    ASSERT_TRUE(r.up);
    auto publish = [&](const std::string& name, const std::string& tag) {
        // With -re ffmpeg sends at the file's own speed, so two seconds of sound keep the stream
        // live long enough to be joined.
        return std::make_unique<Child>(
            std::vector<std::string>{kFfmpeg, "-v", "error", "-re", "-i", file, "-c", "copy", "-f", "flv", r.rtmp(name)},
            dir.path, tag);
    };

    auto refused = publish("other", "refused");
    EXPECT_NE(refused->Wait(60s), 0) << "a name the check refuses";

    // Pull ends with the publisher.
    auto pub = publish("talk", "talk");
    ASSERT_TRUE(r.waitLive("talk"));
    PulledMessages got;
    Client client;
    client.WithOnReadRtmp(got.handler());
    const std::string url = LocalPullURL(":" + std::to_string(r.rtmpPort()), "talk");
    EXPECT_EQ(url, "rtmp://127.0.0.1:" + std::to_string(r.rtmpPort()) + "/live/talk");
    // Pull blocks until the stream ends, so the count is final when it returns, and a publisher
    // that finishes counts as success.
    Status pulled = client.Pull(url);
    EXPECT_TRUE(pulled.ok());
    EXPECT_GT(got.audioCount(), 10);
    EXPECT_EQ(pub->Wait(60s), 0) << pub->Stderr();

    // Or by Dispose from another thread.
    auto again = publish("talk", "again");
    ASSERT_TRUE(r.waitLive("talk"));
    PulledMessages more;
    Client second;
    second.WithOnReadRtmp(more.handler());
    std::atomic<bool> done{false};
    // Pull blocks, so it gets its own thread. The wait for audio below makes sure it is receiving
    // before Dispose is called.
    std::thread t([&] {
        (void)second.Pull(url);
        done.store(true);
    });
    ASSERT_TRUE(waitUntil([&] { return more.audioCount() > 0; }, 30s));
    EXPECT_TRUE(second.Dispose().ok());
    t.join();
    EXPECT_TRUE(done.load());
    EXPECT_FALSE(second.Pull(url).ok()) << "a disposed client pulls no more";
    again->Kill();

    // Nothing published under the name: the pull fails or ends at once.
    std::lock_guard<std::mutex> l(askedMu);
    // The name must have reached the check, which tells a refusal there from an ffmpeg that never
    // connected. The lock was taken after r was made, so it is released before r stops the server.
    EXPECT_NE(std::find(asked.begin(), asked.end(), "other"), asked.end());
}

}  // namespace
}  // namespace pellwin::qorvlivesrv
