// HTTP-FLV and HTTPS-FLV of the engine against FFmpeg's own tools, curl
// and flvcheck, with in-process publishers fed the fake media at 25 fps:
// probe and decode over HTTP, HTTPS and RTMP, H.265, parameter sets that
// change, silent audio, key-frame starts, routing, bad requests, a viewer
// that does not trust the certificate, slow viewers and shared buffers.
#include "liveengine/engine/engine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "child.h"
#include "inproc.h"
#include "liveengine/httpflv/server.h"
#include "liveengine/publish/annexb.h"
#include "support/log_capture.h"
#include "support/loopback_socket.h"
#include "support/test_pki.h"
#include "testsupport/wait.h"

namespace pellwin::liveengine {
namespace {

using namespace std::chrono_literals;
using ostrel::testsupport::waitUntil;
using publish::InSession;
using testing::CameraMedia;
using testing::Child;
using testing::MakeCameraMedia;
using testing::TempDir;
using testsupport::Pki;
using testsupport::Socket;

const std::string kFfmpeg = "/usr/bin/ffmpeg";
const std::string kFfprobe = "/usr/bin/ffprobe";
const std::string kCurl = "/usr/bin/curl";

// The environment variable FLVCHECK overrides the tool; without it the bare name is used.
std::string flvcheckTool() {
    const char* t = std::getenv("FLVCHECK");
    return t ? t : "flvcheck";
}

// Runs an engine on a thread of its own for as long as the object lives. The constructor returns
// once the engine is up or 60 s have passed, so a test has to check `running` before it uses the
// ports or URLs.
struct Live {
    explicit Live(Config c = defaults()) : cfg(std::move(c)), engine(cfg, logs::DefaultLog()) {
        runner = std::thread([this] { result = engine.Run(); });
        running = engine.WaitRunning(60s);
    }
    ~Live() {
        // Stop makes Run return, and only then can the join finish. Destroying the thread while it
        // is still joinable would terminate the test program.
        engine.Stop();
        runner.join();
    }
    static Config defaults() {
        Config c;
        c.RtmpEnable = c.HttpFlvEnable = c.HttpsFlvEnable = true;
        c.HttpsCertFile = Pki().serverCert;
        c.HttpsKeyFile = Pki().serverKey;
        return c;
    }
    std::string http(const std::string& name) const {
        // The port is asked of the running engine, not taken from the configuration, so the URL is
        // good only after start-up.
        return "http://127.0.0.1:" + std::to_string(engine.HttpFlvPort()) + "/live/" + name + ".flv";
    }
    std::string https(const std::string& name) const {
        return "https://127.0.0.1:" + std::to_string(engine.HttpsFlvPort()) + "/live/" + name + ".flv";
    }
    std::string rtmp(const std::string& name) const {
        return "rtmp://127.0.0.1:" + std::to_string(engine.RtmpPort()) + "/live/" + name;
    }
    // Counts the subscribers of a name, in-process ones as well as sockets. An unknown name also
    // gives 0, so 0 alone does not tell whether the stream exists.
    size_t viewers(const std::string& name) const {
        auto s = engine.Stat(name);
        return s ? s->Subs.size() : 0;
    }
    // Declared before `engine`, which is constructed from it; members are initialised in this
    // order.
    Config cfg;
    Engine engine;
    // Written by the runner thread, so it may be read only after the join.
    Status result;
    std::thread runner;
    bool running = false;
};

// Feeds a session at 25 fps, looping over the media, until stopped.
class Feeder {
public:
    // `from` is the index of the first frame, so timestamps start at from * 40 ms. A test that has
    // already fed frames passes a later index to keep time moving forward.
    Feeder(std::shared_ptr<InSession> s, CameraMedia m, int payload = publish::kPayloadH264, int64_t from = 0)
        : s_(std::move(s)), m_(std::move(m)) {
        // The input format and the audio configuration are set before the thread starts, so they
        // are in place for the first packet.
        s_->SetVideoInput(publish::VideoInput::AnnexB);
        if (!m_.asc.empty()) s_->FeedAudioSpecificConfig(m_.asc);
        thread_ = std::thread([this, payload, from] {
            // Index of the AAC frame that belongs to the starting time, at 1024 samples a frame
            // and 44100 Hz. With from = 25 the start is 1000 ms, which gives frame 43, stamped 998
            // ms.
            size_t a = static_cast<size_t>(from * 40 * 44100 / 1024 / 1000);
            auto next = std::chrono::steady_clock::now();
            for (int64_t i = from; !stop_.load(); ++i) {
                const int64_t ts = i * 40;
                // The picture index wraps around the media while the timestamp keeps growing, so
                // the loop looks like one endless stream.
                s_->FeedAvPacket(payload, ts, 0, hub::SharedBytes::Own(m_.video[static_cast<size_t>(i) % m_.video.size()]));
                // Sends the audio that is due up to this picture's time. Frames fall at 0, 23, 46,
                // 69 and 92 ms, so the picture at 40 ms brings one and the picture at 80 ms brings
                // two. The check for empty audio also keeps the modulo below from dividing by
                // zero.
                for (; !m_.aac.empty() && static_cast<int64_t>(a) * 1024 * 1000 / 44100 <= ts; ++a)
                    s_->FeedAvPacket(publish::kPayloadAac, static_cast<int64_t>(a) * 1024 * 1000 / 44100, 0,
                                     hub::SharedBytes::Own(m_.aac[a % m_.aac.size()]));
                // The deadline moves by a fixed step from the previous deadline, not from now, so
                // a late wake-up is made up and the rate does not drift.
                next += 40ms;
                std::this_thread::sleep_until(next);  // pacing: 25 frames a second
            }
        });
    }
    ~Feeder() {
        // The thread uses the session and the media, so it has to be joined before those members
        // are destroyed. The wait is about one frame, until the sleeping loop sees the flag.
        stop_.store(true);
        thread_.join();
    }

private:
    std::shared_ptr<InSession> s_;
    CameraMedia m_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Sends raw text and returns what came back up to the end of the headers, perhaps with the start
// of the body. A failed connection or send gives an empty string, which no status check accepts.
std::string request(uint16_t port, const std::string& text, std::chrono::milliseconds t = 10s) {
    Socket s(SOCK_STREAM, port);
    if (!s.ok() || !s.Send(Bytes(text.begin(), text.end()))) return "";
    std::string out;
    auto until = std::chrono::steady_clock::now() + t;
    while (std::chrono::steady_clock::now() < until && out.find("\r\n\r\n") == std::string::npos) {
        bool ended = false;
        // Short reads let the loop look at its deadline again even when the server stays silent.
        // Bytes that arrive together with the close are appended before the loop ends.
        Bytes b = s.Recv(200ms, &ended);
        out.append(b.begin(), b.end());
        if (ended) break;
    }
    return out;
}

TEST(HttpFlv, H264AndAacOverHttpHttpsAndRtmp) {
    Live live;
    ASSERT_TRUE(live.running);
    auto session = live.engine.AddInSession("x");
    ASSERT_TRUE(session.ok());
    // Declared after `live`, so it is destroyed first and feeding stops before the engine does.
    // The 50 frames last two seconds and then repeat.
    Feeder feed(session.value(), MakeCameraMedia(50));
    // Declared before the child processes, so the directory with their output outlives them.
    TempDir dir;

    const std::vector<std::string> probe = {"-v", "error", "-show_entries", "stream=codec_name,width,height",
                                            "-of", "default=nw=1"};
    // Only starts the tool and returns. The probes therefore overlap, and the checks further down
    // wait for each in turn.
    auto ffprobe = [&](std::vector<std::string> extra, const std::string& url, const std::string& tag) {
        std::vector<std::string> argv{kFfprobe};
        argv.insert(argv.end(), probe.begin(), probe.end());
        argv.insert(argv.end(), extra.begin(), extra.end());
        argv.push_back(url);
        return std::make_unique<Child>(argv, dir.path, tag);
    };
    auto expectH264Aac = [](Child& c, const char* what) {
        EXPECT_EQ(c.Wait(60s), 0) << what << ": " << c.Stderr();
        const std::string out = c.Stdout();
        EXPECT_NE(out.find("codec_name=h264"), std::string::npos) << what << ": " << out;
        EXPECT_NE(out.find("width=320"), std::string::npos) << what << ": " << out;
        EXPECT_NE(out.find("height=240"), std::string::npos) << what << ": " << out;
        EXPECT_NE(out.find("codec_name=aac"), std::string::npos) << what << ": " << out;
    };

    // A decode of 3 s runs beside everything else, the untrusting viewer too.
    Child decode({kFfmpeg, "-v", "error", "-i", live.http("x"), "-t", "3", "-f", "null", "-"}, dir.path, "decode");
    auto http = ffprobe({}, live.http("x"), "http");
    // Verification is switched on explicitly, so neither this probe nor the one with the foreign
    // CA depends on the tool's default. Together they show that the right CA is accepted and
    // another one is refused.
    auto https = ffprobe({"-tls_verify", "1", "-ca_file", Pki().caCert}, live.https("x"), "https");
    auto rtmp = ffprobe({}, live.rtmp("x"), "rtmp");
    auto untrusting = ffprobe({"-tls_verify", "1", "-ca_file", Pki().foreignCaCert}, live.https("x"), "foreign");
    std::string curlOut = dir.path + "/curl.flv";
    Child curl({kCurl, "-s", "--cacert", Pki().caCert, "--max-time", "3", "-o", curlOut, live.https("x")}, dir.path,
               "curl");

    expectH264Aac(*http, "http");
    expectH264Aac(*https, "https");
    expectH264Aac(*rtmp, "rtmp");
    EXPECT_NE(untrusting->Wait(60s), 0) << "a viewer trusting another CA got the stream";
    EXPECT_EQ(untrusting->Stdout().find("codec_name"), std::string::npos);
    // curl ends by its own time limit (28) with the stream it had.
    EXPECT_EQ(curl.Wait(60s), 28) << curl.Stderr();
    // The file is read only after curl has exited, so nothing is still being written to it.
    std::ifstream f(curlOut, std::ios::binary);
    Bytes got((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    flvcheck::Flv flv;
    std::string error;
    ASSERT_TRUE(flvcheck::parseFlv(got, flv, error)) << error;
    EXPECT_TRUE(flv.audioFlag && flv.videoFlag);
    auto r = flvcheck::check(flv);
    EXPECT_TRUE(r.problems.empty()) << flvcheck::summary(r);
    EXPECT_EQ(decode.Wait(60s), 0);
    // At log level "error" an empty stderr means that the decoder had nothing to complain about,
    // which the exit code alone would not show.
    EXPECT_EQ(decode.Stderr(), "");
}

// Runs flvcheck on the stream while `publish` publishes, then checks it;
// the stream ends with the session.
struct Checked {
    std::unique_ptr<Child> tool;
    std::string video;
};

// Returns as soon as the tool is started. The caller waits until the viewer is subscribed, feeds
// its frames and deletes the session; the end of the stream then lets the tool finish before its
// 60 seconds are up.
Checked startCheck(Live& live, const TempDir& dir, const std::string& name, const std::string& ext) {
    Checked c;
    c.video = dir.path + "/video." + ext;
    c.tool = std::make_unique<Child>(
        std::vector<std::string>{flvcheckTool(), "--seconds", "60", "--video", c.video, live.http(name)}, dir.path,
        "flvcheck");
    return c;
}

// Decodes the extracted video and counts the frames that come out. A failing ffprobe gives -1,
// which can match no expected count.
int countFrames(const std::string& format, const std::string& file, const TempDir& dir) {
    Child c({kFfprobe, "-v", "error", "-f", format, "-count_frames", "-show_entries", "stream=nb_read_frames", "-of",
             "csv=p=0", file},
            dir.path, "count");
    if (c.Wait(60s) != 0) return -1;
    return std::atoi(c.Stdout().c_str());
}

TEST(HttpFlv, H265InProcessIsCodec12AndDecodes) {
    Live live;
    ASSERT_TRUE(live.running);
    auto m = MakeCameraMedia(50, fake_media::VideoCodec::H265, false);
    ASSERT_EQ(m.video.size(), 50u);
    auto s = live.engine.AddInSession("hevc").value();
    s->SetVideoInput(publish::VideoInput::AnnexB);
    TempDir dir;
    auto check = startCheck(live, dir, "hevc", "h265");
    // Without this wait the frames, which are fed with no pacing, could be gone before the viewer
    // joins, and the count of 50 at the end would fall short.
    ASSERT_TRUE(waitUntil([&] { return live.viewers("hevc") == 1; }, 30s));
    for (size_t i = 0; i < m.video.size(); ++i)
        s->FeedAvPacket(publish::kPayloadH265, static_cast<int64_t>(i) * 40, 0, hub::SharedBytes::Own(m.video[i]));
    // Ends the stream for the viewer, so the tool exits and its output can be read.
    live.engine.DelInSession("hevc");
    ASSERT_EQ(check.tool->Wait(60s), 0) << check.tool->Stdout() << check.tool->Stderr();
    const std::string out = check.tool->Stdout();
    // 12 is the codec number used for H.265 in the FLV video tag header, the same one that gives
    // 0x1C for a key frame.
    EXPECT_NE(out.find("video codec 12"), std::string::npos) << out;
    EXPECT_NE(out.find("hevc record"), std::string::npos) << out;
    EXPECT_EQ(countFrames("hevc", check.video, dir), 50);
}

TEST(HttpFlv, ChangedParameterSetsDecodeOnBothSides) {
    Live live;
    ASSERT_TRUE(live.running);
    fake_media::VideoSettings a, b;
    b.width = 640;
    b.height = 360;
    // 25 frames at the default size followed by 25 at 640x360, in one session, so new parameter
    // sets arrive halfway.
    auto frames = fake_media::makeSizeChange(a, 25, b, 25);
    auto s = live.engine.AddInSession("change").value();
    s->SetVideoInput(publish::VideoInput::AnnexB);
    TempDir dir;
    auto check = startCheck(live, dir, "change", "h264");
    ASSERT_TRUE(waitUntil([&] { return live.viewers("change") == 1; }, 30s));
    for (size_t i = 0; i < frames.size(); ++i)
        s->FeedAvPacket(publish::kPayloadH264, static_cast<int64_t>(i) * 40, 0, hub::SharedBytes::Own(frames[i]));
    live.engine.DelInSession("change");
    ASSERT_EQ(check.tool->Wait(60s), 0) << check.tool->Stdout() << check.tool->Stderr();
    // One sequence header for the first size and one for the second. A single one would leave the
    // decoder with the wrong sets for the second half.
    EXPECT_NE(check.tool->Stdout().find("2 sequence headers"), std::string::npos) << check.tool->Stdout();
    // All 50 frames have to decode, so neither side of the change may lose a picture.
    EXPECT_EQ(countFrames("h264", check.video, dir), 50);
}

TEST(HttpFlv, AVideoOnlyStreamGainsSilentAudio) {
    Config c = Live::defaults();
    c.DummyAudioEnable = true;
    // A short stream without audio would not do here: the feeder keeps sending video, so this wait
    // can run out while the probe is still connected.
    c.DummyAudioWaitMs = 2000;
    Live live(c);
    ASSERT_TRUE(live.running);
    auto s = live.engine.AddInSession("quiet").value();
    Feeder feed(s, MakeCameraMedia(50, fake_media::VideoCodec::H264, false));
    TempDir dir;
    Child probe({kFfprobe, "-v", "error", "-show_entries", "stream=codec_name", "-of", "default=nw=1", live.http("quiet")},
                dir.path, "probe");
    ASSERT_EQ(probe.Wait(60s), 0) << probe.Stderr();
    // The media holds no audio, so an AAC stream can only have come from the engine.
    EXPECT_NE(probe.Stdout().find("codec_name=aac"), std::string::npos) << probe.Stdout();
    // volumedetect prints its result at level "info" on stderr, hence the higher log level and the
    // check on Stderr. -nostats keeps the progress lines out of it.
    Child volume({kFfmpeg, "-v", "info", "-nostats", "-i", live.http("quiet"), "-t", "3", "-vn", "-af", "volumedetect",
                  "-f", "null", "-"},
                 dir.path, "volume");
    ASSERT_EQ(volume.Wait(60s), 0) << volume.Stderr();
    // -91.0 dB is what volumedetect reports when each sample is zero, so this asks for true
    // silence and not merely quiet sound.
    EXPECT_NE(volume.Stderr().find("max_volume: -91.0 dB"), std::string::npos) << volume.Stderr();
}

TEST(HttpFlv, AMidGopViewerStartsAtAKeyFrame) {
    Live live;
    ASSERT_TRUE(live.running);
    auto s = live.engine.AddInSession("gop").value();
    Feeder feed(s, MakeCameraMedia(50));
    // Joins once some frames went by, so almost surely inside a group.
    ASSERT_TRUE(waitUntil([&] { return s->Counts().Video >= 13; }, 30s));
    TempDir dir;
    Child tool({flvcheckTool(), "--seconds", "2", live.http("gop")}, dir.path, "flvcheck");
    EXPECT_EQ(tool.Wait(60s), 0) << tool.Stdout() << tool.Stderr();
    EXPECT_NE(tool.Stdout().find("video codec 7"), std::string::npos) << tool.Stdout();
}

TEST(HttpFlv, RoutesAndRefusals) {
    Config c = Live::defaults();
    // With a single origin on the list, the CORS header has to appear for that one and stay away
    // for another origin or for none.
    c.AllowOrigins = {"http://ok.test"};
    Live live(c);
    ASSERT_TRUE(live.running);
    // Nothing is fed to this session. The 200 answers below come from the name being known, not
    // from media having arrived.
    auto s = live.engine.AddInSession("x").value();
    const uint16_t port = live.engine.HttpFlvPort();
    struct Case {
        const char* name;
        std::string req;
        std::string status;
        bool cors;
    };
    const Case cases[] = {
        {"unknown name", "GET /live/nobody.flv HTTP/1.1\r\nHost: h\r\n\r\n", "HTTP/1.1 404", false},
        {"other path", "GET /other/x.flv HTTP/1.1\r\nHost: h\r\n\r\n", "HTTP/1.1 404", false},
        {"not flv", "GET /live/x HTTP/1.1\r\nHost: h\r\n\r\n", "HTTP/1.1 404", false},
        {"post", "POST /live/x.flv HTTP/1.1\r\nHost: h\r\nContent-Length: 0\r\n\r\n", "HTTP/1.1 405", false},
        {"head", "HEAD /live/x.flv HTTP/1.1\r\nHost: h\r\n\r\n", "HTTP/1.1 200", false},
        {"allowed origin", "HEAD /live/x.flv HTTP/1.1\r\nHost: h\r\nOrigin: http://ok.test\r\n\r\n", "HTTP/1.1 200",
         true},
        {"other origin", "HEAD /live/x.flv HTTP/1.1\r\nHost: h\r\nOrigin: http://evil.test\r\n\r\n", "HTTP/1.1 200",
         false},
        {"bad request line", "GARBAGE\r\n\r\n", "HTTP/1.1 400", false},
        {"oversized header", "GET /live/x.flv HTTP/1.1\r\nX: " + std::string(20000, 'a') + "\r\n\r\n", "HTTP/1.1 400",
         false},
    };
    for (const auto& k : cases) {
        std::string got = request(port, k.req);
        // rfind with position 0 is a "starts with" test. An empty reply gives npos and fails as
        // well.
        EXPECT_EQ(got.rfind(k.status, 0), 0u) << k.name << ": " << got.substr(0, 80);
        EXPECT_EQ(got.find("Access-Control-Allow-Origin") != std::string::npos, k.cors) << k.name;
        if (k.status == "HTTP/1.1 200") {
            EXPECT_NE(got.find("video/x-flv"), std::string::npos) << k.name;
        }
    }
    // Too many header fields.
    std::string many = "GET /live/x.flv HTTP/1.1\r\n";
    // The hundred fields come to about 900 bytes, far less than the 20000 of the oversized case,
    // so it is their number that gets refused.
    for (int i = 0; i < 100; ++i) many += "X-" + std::to_string(i) + ": 1\r\n";
    EXPECT_EQ(request(port, many + "\r\n").rfind("HTTP/1.1 400", 0), 0u);
    // The stream is still served to a sound viewer after all that.
    EXPECT_EQ(request(port, "HEAD /live/x.flv HTTP/1.1\r\n\r\n").rfind("HTTP/1.1 200", 0), 0u);
}

TEST(HttpFlv, SlowHeadersTimeOut) {
    // The server is run directly on a hub without an engine, so that its header time-out can be
    // cut to 300 ms.
    auto hub = std::make_shared<hub::Hub>(logs::DefaultLog(), hub::Hooks{});
    httpflv::ServerConfig cfg;
    cfg.HeaderTimeout = 300ms;
    httpflv::Server srv(cfg, hub);
    ASSERT_TRUE(srv.Start().ok());
    Socket slow(SOCK_STREAM, srv.Port());
    // The request line is begun but never finished, so only the time-out can end this connection.
    ASSERT_TRUE(slow.Send(Bytes{'G', 'E', 'T', ' '}));
    bool ended = false;
    auto until = std::chrono::steady_clock::now() + 30s;
    while (!ended && std::chrono::steady_clock::now() < until) slow.Recv(100ms, &ended);
    EXPECT_TRUE(ended) << "the connection outlived its header time-out";
    // Others are served meanwhile and after.
    EXPECT_EQ(request(srv.Port(), "GET /live/x.flv HTTP/1.1\r\n\r\n").rfind("HTTP/1.1 404", 0), 0u);
}

TEST(HttpFlv, ListenersBindLoopbackAndBindFailuresAreRunsError) {
    Live live;
    ASSERT_TRUE(live.running);
    // The same port again cannot be bound: Run says why.
    Config c = Live::defaults();
    // Takes the port that the first engine really got, while that engine is still alive and
    // holding it.
    c.HttpFlvAddr = "127.0.0.1:" + std::to_string(live.engine.HttpFlvPort());
    Engine second(c, logs::DefaultLog());
    // Run is called on the test's own thread because it is expected to fail at start-up and
    // return; after a successful start it would block.
    auto st = second.Run();
    ASSERT_FALSE(st.ok());
    EXPECT_NE(st.error().text().find("http-flv"), std::string::npos) << st.error().text();
    Config bad = Live::defaults();
    // A file that is not PEM, so start-up has to fail on the certificate and say so.
    bad.HttpsCertFile = Pki().notPem;
    Engine third(bad, logs::DefaultLog());
    auto st3 = third.Run();
    ASSERT_FALSE(st3.ok());
    EXPECT_NE(st3.error().text().find("certificate"), std::string::npos) << st3.error().text();
}

TEST(HttpFlv, ASlowViewerIsDropped) {
    Config c = Live::defaults();
    // The queue limit is kept small so that the viewer falls behind after a modest amount of
    // video.
    c.QueueBytes = 256 * 1024;
    Live live(c);
    ASSERT_TRUE(live.running);
    auto s = live.engine.AddInSession("x").value();
    s->SetVideoInput(publish::VideoInput::AnnexB);
    auto m = MakeCameraMedia(50, fake_media::VideoCodec::H264, false);
    Socket slow(SOCK_STREAM, live.engine.HttpFlvPort(), 4096);
    std::string get = "GET /live/x.flv HTTP/1.1\r\n\r\n";
    ASSERT_TRUE(slow.Send(Bytes(get.begin(), get.end())));
    ASSERT_TRUE(waitUntil([&] { return live.viewers("x") == 1; }, 30s));
    // It never reads: as fast as the camera can go, its queue fills past
    // what the sockets hold, and the hub lets it go.
    int64_t i = 0;
    // The upper bound ends the loop even if the viewer is never dropped; the wait below then fails
    // the test instead of hanging it.
    for (; i < 200000 && live.viewers("x") == 1; ++i)
        s->FeedAvPacket(publish::kPayloadH264, i * 40, 0, hub::SharedBytes::Own(m.video[static_cast<size_t>(i) % 50]));
    EXPECT_TRUE(waitUntil([&] { return live.viewers("x") == 0; }, 30s));
    // The stream goes on for a viewer that reads.
    Feeder feed(s, m, publish::kPayloadH264, i + 1);
    TempDir dir;
    Child tool({flvcheckTool(), "--seconds", "2", live.http("x")}, dir.path, "flvcheck");
    EXPECT_EQ(tool.Wait(60s), 0) << tool.Stdout() << tool.Stderr();
    EXPECT_NE(tool.Stdout().find("video codec 7"), std::string::npos) << tool.Stdout();
}

TEST(HttpFlv, ThirtyTwoViewersShareOneBufferPerPacket) {
    Config c = Live::defaults();
    // 16 MiB leaves room for the 8 MiB frame below. With a smaller queue the viewers could be
    // dropped and the reference counts would mean nothing.
    c.QueueBytes = 16u << 20;
    Live live(c);
    ASSERT_TRUE(live.running);
    auto s = live.engine.AddInSession("x").value();
    s->SetVideoInput(publish::VideoInput::AnnexB);
    // An in-process subscriber that holds on to the packets it is given, which lets the test get
    // at the very packet the viewers share.
    auto keeper = std::make_shared<testing::Keeper>();
    live.engine.Hub().Subscribe("x", keeper);
    std::vector<std::unique_ptr<Socket>> viewers;
    std::string get = "GET /live/x.flv HTTP/1.1\r\n\r\n";
    for (int i = 0; i < 32; ++i) {
        viewers.push_back(std::make_unique<Socket>(SOCK_STREAM, live.engine.HttpFlvPort(), 4096));
        ASSERT_TRUE(viewers.back()->Send(Bytes(get.begin(), get.end())));
    }
    // 32 sockets plus the keeper. Feeding earlier would let some viewers miss the frame.
    ASSERT_TRUE(waitUntil([&] { return live.viewers("x") == 33; }, 30s));
    // A key frame far larger than what the sockets take: it stays with the
    // viewers while they do not read.
    auto frame = fake_media::makeH264Frames(1, 320, 240)[0];
    Bytes big = frame;
    // Appends a second unit with a type 5 header (0x65 & 0x1F), a key-frame slice, and pads it
    // with 0x55. The padding has no zero bytes, so no start code can turn up inside it and split
    // the unit.
    big.insert(big.end(), {0, 0, 0, 1, 0x65});
    big.resize(big.size() + (8u << 20), 0x55);
    auto payload = hub::SharedBytes::Own(big);
    s->FeedAvPacket(publish::kPayloadH264, 0, 0, payload);
    hub::PacketPtr sent;
    for (const auto& g : keeper->Packets())
        if (g.p->typeId == hub::kTypeVideo && !g.p->sequenceHeader) sent = g.p;
    ASSERT_TRUE(sent);
    // The packet keeps the very owner that was passed in, so the camera's buffer was taken over
    // and not copied.
    EXPECT_EQ(sent->keep, payload.owner);
    // One packet, held by the keeper, this test and the 32 viewers; one
    // camera buffer, held by the caller and that one packet.
    EXPECT_GE(sent.use_count(), 34);
    // A copy of the owner per viewer would raise this count. It stays at 2 because the viewers
    // hold the packet, and the packet holds the buffer once.
    EXPECT_EQ(payload.owner.use_count(), 2);
    // None of the viewers was dropped, so the counts above were taken with all of them still
    // attached.
    EXPECT_EQ(live.viewers("x"), 33u);
}

}  // namespace
}  // namespace pellwin::liveengine
