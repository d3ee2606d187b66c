// The RTMP server against FFmpeg's own tools and our pull client: publish,
// probe, decode and copy; headers first and key-frame starts; hooks and
// counts; refusals; and bad peers that close only their own connection.
#include "liveengine/rtmp/server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

#include "child.h"
#include "fake_media/flv_writer.h"
#include "liveengine/rtmp/pullsession.h"
#include "rtmp_peer.h"
#include "support/log_capture.h"
#include "testsupport/wait.h"

namespace pellwin::liveengine {
namespace {

using namespace std::chrono_literals;
using ostrel::testsupport::waitUntil;
using testing::Child;
using testing::RawPeer;
using testing::TempDir;

// The tests run both tools as child processes by absolute path, so both must be installed at these
// places.
const std::string kFfmpeg = "/usr/bin/ffmpeg";
const std::string kFfprobe = "/usr/bin/ffprobe";

// Hook records, in order, as "<hook> <stream> <protocol> <remote>".
struct HookLog {
    // mu guards both lines and connects. Only add() signals cv, so a test can wait for a line but
    // not for a connect record, and code that reads connects directly has to hold mu itself.
    std::mutex mu;
    std::condition_variable cv;
    std::vector<std::string> lines;
    std::vector<hub::RtmpConnectInfo> connects;
    void add(const std::string& l) {
        std::lock_guard<std::mutex> g(mu);
        lines.push_back(l);
        cv.notify_all();
    }
    hub::Hooks hooks() {
        hub::Hooks h;
        // Builds one callback per session hook. Each keeps a pointer to this HookLog, so the
        // HookLog must outlive the server that holds the callbacks.
        auto ev = [this](const char* name) {
            return [this, name](const hub::SessionEventInfo& e) {
                add(std::string(name) + " " + e.StreamName + " " + e.Protocol + " " + e.RemoteAddr);
            };
        };
        h.OnPubStart = ev("OnPubStart");
        h.OnPubStop = ev("OnPubStop");
        h.OnSubStart = ev("OnSubStart");
        h.OnSubStop = ev("OnSubStop");
        h.OnRtmpConnect = [this](const hub::RtmpConnectInfo& i) {
            std::lock_guard<std::mutex> g(mu);
            connects.push_back(i);
        };
        return h;
    }
    int count(const std::string& prefix) {
        std::lock_guard<std::mutex> g(mu);
        int n = 0;
        for (auto& l : lines) n += l.rfind(prefix, 0) == 0;
        return n;
    }
    // Counts afresh at each wake-up and asks for at least n matches since the log began, not n new
    // ones: with one viewer already logged, waiting for a second means n = 2. Returns false when
    // the time runs out.
    bool waitCount(const std::string& prefix, int n, std::chrono::seconds t = 20s) {
        std::unique_lock<std::mutex> g(mu);
        return cv.wait_for(g, t, [&] {
            int k = 0;
            for (auto& l : lines) k += l.rfind(prefix, 0) == 0;
            return k >= n;
        });
    }
};

struct Env {
    // Member order matters: flv is built from dir, and srv comes last so that it is destroyed
    // first, while the directory and the hook log its callbacks point to still exist.
    TempDir dir;
    std::string flv = dir.path + "/x.flv";
    HookLog hooks;
    std::unique_ptr<rtmp::Server> srv;

    explicit Env(rtmp::ServerConfig cfg = {}, hub::Admission admission = nullptr) {
        std::string error;
        // gtest's ASSERT macros return from the function and cannot be used in a constructor, so
        // failures here are recorded with EXPECT and construction goes on.
        EXPECT_TRUE(fake_media::writeFlv(flv, {}, error)) << error;
        srv = std::make_unique<rtmp::Server>(cfg, logs::DefaultLog(), hooks.hooks(), std::move(admission));
        auto st = srv->Start();
        EXPECT_TRUE(st.ok()) << (st.ok() ? "" : st.error().text());
    }
    std::string url(const std::string& name) const {
        return "rtmp://127.0.0.1:" + std::to_string(srv->Port()) + "/live/" + name;
    }
    std::unique_ptr<Child> publish(const std::string& name, const std::string& tag) {
        // -re makes ffmpeg read the file at its own frame rate, so the publisher stays live about
        // as long as the media lasts and viewers can join meanwhile; -c copy sends the stored
        // frames without encoding them again.
        return std::make_unique<Child>(
            std::vector<std::string>{kFfmpeg, "-v", "error", "-re", "-i", flv, "-c", "copy", "-f", "flv", url(name)},
            dir.path, tag);
    }
    // Waits until the name has a publisher.
    bool waitLive(const std::string& name, std::chrono::seconds t = 20s) {
        return waitUntil(
            [&] {
                // A name can be known to the hub with only viewers waiting on it, so a result from
                // Stat is not enough: Pub must be set too.
                auto st = srv->Hub().Stat(name);
                return st && st->Pub;
            },
            t);
    }
};

TEST(RtmpServer, FfmpegPublishesAndFfmpegPlays) {
    Env env;
    auto pub = env.publish("x", "pub");
    ASSERT_TRUE(env.waitLive("x"));
    // The three clients run side by side on one publisher and are waited for later, so they must
    // join while the file is still being sent.
    Child probe({kFfprobe, "-v", "error", "-show_streams", env.url("x")}, env.dir.path, "probe");
    Child decode({kFfmpeg, "-v", "error", "-i", env.url("x"), "-t", "2", "-f", "null", "-"}, env.dir.path, "null");
    std::string out = env.dir.path + "/out.flv";
    Child copy({kFfmpeg, "-v", "error", "-i", env.url("x"), "-t", "2", "-c", "copy", out}, env.dir.path, "copy");
    ASSERT_EQ(probe.Wait(30s), 0) << probe.Stderr();
    std::string streams = probe.Stdout();
    EXPECT_NE(streams.find("codec_name=h264"), std::string::npos) << streams;
    EXPECT_NE(streams.find("width=320"), std::string::npos);
    EXPECT_NE(streams.find("height=240"), std::string::npos);
    EXPECT_NE(streams.find("codec_name=aac"), std::string::npos);
    EXPECT_EQ(decode.Wait(30s), 0) << decode.Stderr();
    EXPECT_EQ(decode.Stderr(), "") << "decoding logs no error";
    ASSERT_EQ(copy.Wait(30s), 0) << copy.Stderr();
    // ffprobe prints one csv line per video packet, with the flags after "packet," and K first for
    // a key frame. Finding "packet,K" at position 0 therefore tests the first packet of the copy.
    Child packets({kFfprobe, "-v", "error", "-select_streams", "v", "-show_entries", "packet=flags", "-of", "csv", out},
                  env.dir.path, "packets");
    ASSERT_EQ(packets.Wait(30s), 0) << packets.Stderr();
    EXPECT_EQ(packets.Stdout().rfind("packet,K", 0), 0u) << "the copy starts with a key frame: " << packets.Stdout();
    EXPECT_EQ(pub->Wait(30s), 0) << pub->Stderr();
    auto stat = env.srv->Hub().Stat("x");
    // Either result will do: the name is gone, or it is still known but has no publisher.
    EXPECT_FALSE(stat && stat->Pub) << "the publisher left";
}

struct Pulled {
    std::mutex mu;
    std::vector<rtmp::Message> msgs;
    // The callback points to this object, which must outlive the pull session that uses it. It
    // keeps only audio, video and AMF0 data, so protocol messages don't shift the positions that
    // expectHeadersThenKeyFrame checks. The lock is needed because messages arrive on the pulling
    // thread while the test counts them.
    rtmp::OnReadRtmp handler() {
        return [this](uint32_t csid, uint32_t, uint8_t type, uint32_t sid, uint32_t ts, const Bytes& payload) {
            if (type != rtmp::kAudio && type != rtmp::kVideo && type != rtmp::kDataAmf0) return;
            std::lock_guard<std::mutex> l(mu);
            msgs.push_back(rtmp::Message{csid, ts, type, sid, payload});
        };
    }
    size_t videoCount() {
        std::lock_guard<std::mutex> l(mu);
        return static_cast<size_t>(std::count_if(msgs.begin(), msgs.end(), [](auto& m) { return m.typeId == rtmp::kVideo; }));
    }
    std::vector<rtmp::Message> all() {
        std::lock_guard<std::mutex> l(mu);
        return msgs;
    }
};

// The first messages must be the metadata and both sequence headers, then
// a key frame at 0; timestamps never go back.
void expectHeadersThenKeyFrame(const std::vector<rtmp::Message>& m) {
    // A failed ASSERT ends only this helper, not the calling test. Five messages cover the four
    // fixed positions and at least one that follows.
    ASSERT_GE(m.size(), 5u);
    EXPECT_EQ(m[0].typeId, rtmp::kDataAmf0);
    auto meta = amf0::DecodeAll(m[0].payload.data(), m[0].payload.size());
    ASSERT_TRUE(meta.ok());
    EXPECT_EQ(meta.value().at(0).Text(), "onMetaData");
    EXPECT_EQ(m[1].typeId, rtmp::kVideo);
    EXPECT_EQ(m[1].payload.at(1), 0) << "AVC sequence header";
    EXPECT_EQ(m[2].typeId, rtmp::kAudio);
    EXPECT_EQ(m[2].payload.at(1), 0) << "AAC sequence header";
    EXPECT_EQ(m[3].typeId, rtmp::kVideo);
    // The high four bits give the frame type and the low four the codec: 0x17 is 1, a key frame,
    // and 7, AVC.
    EXPECT_EQ(m[3].payload.at(0), 0x17) << "a key frame first";
    EXPECT_EQ(m[3].timestamp, 0u);
    // Indexed by message type; the types that Pulled keeps are 8, 9 and 18, so 32 slots are
    // enough.
    uint32_t last[32] = {};
    for (size_t i = 3; i < m.size(); ++i) {
        // Order is checked within each type, as audio and video are interleaved. A step back of up
        // to 50 ms passes: after 100, 50 is accepted and 49 is not. Adding on the left avoids an
        // unsigned subtraction that could wrap.
        EXPECT_GE(m[i].timestamp + 50, last[m[i].typeId]) << "message " << i;
        last[m[i].typeId] = m[i].timestamp;
    }
}

TEST(RtmpServer, EarlyAndLateViewersHooksAndCounts) {
    Env env;
    Pulled early, late;
    rtmp::PullSession earlyPull(logs::DefaultLog());
    earlyPull.WithOnReadRtmp(early.handler());
    // Starts as an error so that the ok() check at the end can pass only if Pull itself returned
    // success. The result is read after the join, so it needs no lock.
    Status earlyDone = Error("running");
    std::thread earlyThread([&] { earlyDone = earlyPull.Pull(env.url("x")); });
    // The publisher must not start before this viewer is known to be subscribed; otherwise the
    // test would not cover a player that waits for its stream.
    ASSERT_TRUE(env.hooks.waitCount("OnSubStart x", 1));
    EXPECT_EQ(env.srv->Hub().Stat("x")->Subs.size(), 1u) << "the early player waits, subscribed";

    auto pub = env.publish("x", "pub");
    ASSERT_TRUE(env.waitLive("x"));
    // Joins well inside the stream, at some frame of a GOP.
    EXPECT_TRUE(waitUntil([&] { return early.videoCount() >= 37; }, 20s));
    rtmp::PullSession latePull(logs::DefaultLog());
    latePull.WithOnReadRtmp(late.handler());
    Status lateDone = Error("running");
    std::thread lateThread([&] { lateDone = latePull.Pull(env.url("x")); });
    ASSERT_TRUE(env.hooks.waitCount("OnSubStart x", 2));
    EXPECT_EQ(env.srv->Hub().Stat("x")->Subs.size(), 2u);
    EXPECT_TRUE(waitUntil([&] { return late.videoCount() >= 10; }, 20s));
    // Dispose makes the blocked Pull return while the publisher is still live; joining first would
    // wait until the stream ended.
    ASSERT_TRUE(latePull.Dispose().ok());
    lateThread.join();
    // The server learns of the departure on its own time, so the hook is awaited before the viewer
    // count is read.
    ASSERT_TRUE(env.hooks.waitCount("OnSubStop x", 1));
    EXPECT_EQ(env.srv->Hub().Stat("x")->Subs.size(), 1u);
    EXPECT_EQ(pub->Wait(30s), 0) << pub->Stderr();
    earlyThread.join();  // players end with their publisher
    EXPECT_TRUE(earlyDone.ok());
    EXPECT_TRUE(lateDone.ok());
    EXPECT_FALSE(env.srv->Hub().Stat("x").has_value()) << "no viewer left";
    ASSERT_TRUE(env.hooks.waitCount("OnSubStop x", 2));

    expectHeadersThenKeyFrame(early.all());
    expectHeadersThenKeyFrame(late.all());
    EXPECT_GT(early.videoCount(), 90u);
    EXPECT_EQ(env.hooks.count("OnPubStart x RTMP 127.0.0.1:"), 1);
    EXPECT_EQ(env.hooks.count("OnPubStop x RTMP 127.0.0.1:"), 1);
    // Taken only after the count() calls above: they lock the same mutex, which is not recursive.
    // At least three connects are due, from the publisher and the two players.
    std::lock_guard<std::mutex> l(env.hooks.mu);
    ASSERT_GE(env.hooks.connects.size(), 3u);
    for (auto& c : env.hooks.connects) {
        EXPECT_EQ(c.App, "live");
        EXPECT_EQ(c.TcUrl, "rtmp://127.0.0.1:" + std::to_string(env.srv->Port()) + "/live");
    }
}

uint16_t freePort() {
    // Binding with port 0 lets the kernel pick an unused port, and getsockname reads the number
    // back. The socket never listens; it is closed so that ffmpeg can bind the port.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

TEST(PullSession, PullsFromFfmpegsOwnServer) {
    TempDir dir;
    std::string flv = dir.path + "/x.flv", error;
    ASSERT_TRUE(fake_media::writeFlv(flv, {}, error)) << error;
    uint16_t port = freePort();
    std::string url = "rtmp://127.0.0.1:" + std::to_string(port) + "/live/x";
    // With -listen 1 ffmpeg takes the server's part and waits for a client, so the pull client is
    // tested here without our own server.
    Child server({kFfmpeg, "-v", "error", "-re", "-i", flv, "-c", "copy", "-f", "flv", "-listen", "1", url}, dir.path,
                 "listen");
    Pulled got;
    rtmp::PullSession pull(logs::DefaultLog());
    pull.WithOnReadRtmp(got.handler());
    // ffmpeg listens once it has read its input: retry the dial until then.
    Status st = Error("not tried");
    (void)waitUntil(
        [&] {
            // Pull blocks until the stream ends, so a successful call has already received the
            // file when the wait returns. Only an error that mentions "dial" is tried again; a
            // different one ends the wait at once and is shown by the assertion below.
            st = pull.Pull(url);
            return st.ok() || st.error().text().find("dial") == std::string::npos;
        },
        20s, 20ms);
    ASSERT_TRUE(st.ok()) << st.error().text();
    EXPECT_EQ(server.Wait(30s), 0) << server.Stderr();
    auto msgs = got.all();
    uint32_t last = 0;
    int audio = 0;
    for (auto& m : msgs) {
        if (m.typeId != rtmp::kAudio) continue;
        if (audio++ > 0) {
            EXPECT_GE(m.timestamp, last);
        }
        last = m.timestamp;
    }
    EXPECT_GT(audio, 100);
    EXPECT_GT(last, 3000u) << "timestamps grow through the file";
}

TEST(RtmpServer, NamesAreNeverTakenOverAndAdmissionRefuses) {
    Env env({}, [](const std::string& name, const std::string&) { return name != "refused"; });
    auto first = env.publish("x", "first");
    ASSERT_TRUE(env.waitLive("x"));
    auto second = env.publish("x", "second");
    EXPECT_NE(second->Wait(30s), 0) << "the second publisher of a live name is refused";
    auto refused = env.publish("refused", "refused");
    EXPECT_NE(refused->Wait(30s), 0);
    EXPECT_FALSE(env.srv->Hub().Stat("refused").has_value());
    EXPECT_EQ(first->Wait(30s), 0) << first->Stderr();
    // With no stream name in the prefix this counts publishers of both names, so neither refused
    // attempt reached the hook.
    EXPECT_EQ(env.hooks.count("OnPubStart"), 1);
}

// An in-process publisher that writes a key frame every 40 ms.
struct Ticker : hub::Publisher {
    hub::PublisherStat PubStat() const override { return {"TEST", "here", 0, 0, "h264", "", 0, 0}; }
    hub::SessionEventInfo Event() const override {
        hub::SessionEventInfo e;
        e.StreamName = "v";
        return e;
    }
};

TEST(RtmpServer, BadPeersCloseOnlyTheirOwnConnection) {
    testsupport::LogCapture logs;
    rtmp::ServerConfig cfg;
    // Short enough that the peer which stops in its handshake is closed well within the 10 s waits
    // below.
    cfg.HandshakeTimeout = 300ms;
    Env env(cfg);
    auto ticker = std::make_shared<Ticker>();
    ASSERT_TRUE(env.srv->Hub().StartPublish("v", ticker).ok());
    std::atomic<bool> stop{false};
    std::thread feed([&] {
        // The second byte, 0, makes this an AVC sequence header. The packets in the loop are
        // filled with 0x17, so they start as key frames and their second byte is not 0. Timestamps
        // rise by 40 ms for each 10 ms of sleep, so the stream runs up to four times faster than
        // its own clock.
        env.srv->Hub().Write("v", ticker.get(), hub::MakePacket(hub::kTypeVideo, 0, Bytes{0x17, 0, 0, 0, 0, 1}));
        for (uint32_t ts = 0; !stop.load(); ts += 40) {
            env.srv->Hub().Write("v", ticker.get(), hub::MakePacket(hub::kTypeVideo, ts, Bytes(200, 0x17)));
            std::this_thread::sleep_for(10ms);  // pacing of the publisher
        }
    });
    Pulled viewer;
    rtmp::PullSession pull(logs::DefaultLog());
    pull.WithOnReadRtmp(viewer.handler());
    std::thread viewing([&] { (void)pull.Pull(env.url("v")); });

    using amf0::Value;
    Bytes deep;
    {
        Value v = Value::Number(1);
        // Each turn wraps the value in one more object, so 17 turns give one level more than the
        // 16 that the expected log text names.
        for (int i = 0; i < 17; ++i) v = Value::Object({{"k", v}});
        deep = rtmp::CommandMsg({Value::String("connect"), Value::Number(1), v}, 0, rtmp::kDefaultChunkSize);
    }
    Bytes longString = rtmp::CommandMsg({Value::String("connect")}, 0, rtmp::kDefaultChunkSize);
    longString[12 + 2] = 0x40;  // the string claims 0x40xx bytes
    struct Row {
        const char* name;
        bool handshake;
        Bytes bytes;
        const char* log;  // in the close line
    };
    Bytes badC0 = rtmp::ClientHello();
    badC0[0] = 6;
    // Rows without a handshake send their bytes first thing; the others complete one before
    // sending. For example, 0xC9 is binary 11 001001, header type 3 on chunk stream 9, which has
    // no earlier header to build on.
    const Row rows[] = {
        {"a bad C0 version", false, badC0, "handshake version 6 not supported"},
        {"a handshake that stops", false, Bytes{3, 1, 2, 3}, "handshake time-out"},
        {"a type-3 header on an unknown chunk stream", true, Bytes{0xC9, 1, 2}, "on unknown chunk stream 9"},
        {"a message length of 2^24 - 1", true, Bytes{0x03, 0, 0, 0, 0xFF, 0xFF, 0xFF, 20, 0, 0, 0, 0},
         "message length 16777215 over 8388608"},
        {"an AMF string longer than its message", true, longString, "amf0: string longer than its message"},
        {"AMF nested 17 deep", true, deep, "amf0: nesting deeper than 16"},
        {"an app we do not serve", true,
         rtmp::CommandMsg({Value::String("connect"), Value::Number(1), Value::Object({{"app", Value::String("vod")}})},
                          0, rtmp::kDefaultChunkSize),
         "app \"vod\" is not served"},
    };
    // The bad peers come one at a time while the viewer keeps pulling. Each must see its
    // connection end and leave its own reason in a warning.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        RawPeer peer(env.srv->Port());
        ASSERT_TRUE(peer.ok());
        if (r.handshake) {
            ASSERT_TRUE(peer.Handshake());
        }
        ASSERT_TRUE(peer.Send(r.bytes));
        EXPECT_TRUE(peer.WaitEnd(10s));
        EXPECT_TRUE(logs.WaitFor(r.log, 10s, 1, "warn"));
    }
    // A cut extended timestamp: the header and half of its timestamp, then
    // the peer ends its side.
    {
        RawPeer peer(env.srv->Port());
        ASSERT_TRUE(peer.Handshake());
        // The first 12 bytes are a full type-0 header for chunk stream 4. Its timestamp field FF
        // FF FF announces a four-byte extended timestamp, of which only 01 00 is sent. Once the
        // writing side is shut the rest can never come, yet the peer can still read the server's
        // close.
        ASSERT_TRUE(peer.Send(Bytes{0x04, 0xFF, 0xFF, 0xFF, 0, 0, 5, 8, 1, 0, 0, 0, 0x01, 0x00}));
        peer.ShutdownWrite();
        EXPECT_TRUE(peer.WaitEnd(10s));
    }
    // Counted after the last bad peer has gone, so ten more frames can only be ones that arrived
    // later.
    size_t before = viewer.videoCount();
    (void)waitUntil([&] { return viewer.videoCount() >= before + 10; });
    EXPECT_GE(viewer.videoCount(), before + 10) << "the viewer goes on";
    // The feed thread is joined first, so its Write calls are over when StopPublish ends the
    // stream. That in turn lets the viewer's Pull return; joining the viewer before it would
    // block.
    stop.store(true);
    feed.join();
    env.srv->Hub().StopPublish("v", ticker.get());
    viewing.join();
}

TEST(RtmpServer, StopJoinsAndLeavesNoConnection) {
    Env env;
    // Finishes the handshake and then sends nothing, so its connection is still open when Stop is
    // called.
    RawPeer idle(env.srv->Port());
    ASSERT_TRUE(idle.Handshake());
    (void)waitUntil([&] { return env.srv->Connections() >= 1; });
    EXPECT_EQ(env.srv->Connections(), 1u);
    env.srv->Stop();
    // Read without a wait: the connections must be gone by the time Stop returns, not some time
    // after.
    EXPECT_EQ(env.srv->Connections(), 0u);
    EXPECT_TRUE(idle.WaitEnd(10s));
    RawPeer late(env.srv->Port());
    EXPECT_FALSE(late.ok()) << "the listener is closed";
}

}  // namespace
}  // namespace pellwin::liveengine

namespace pellwin::liveengine {
namespace {

TEST(RtmpServer, ASlowViewerIsDroppedWhileTheOthersGoOn) {
    rtmp::ServerConfig cfg;
    // 1 MiB, low enough to be reached while the ten-second stream is still running.
    cfg.QueueBytes = 1u << 20;
    Env env(cfg);
    // Lossless 720p: some 2 MB/s, more than the kernel's socket buffers and
    // the queue of a viewer that reads nothing can take in ten seconds.
    Child pub({kFfmpeg, "-v", "error", "-re", "-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=25", "-t", "10",
               "-c:v", "libx264", "-preset", "ultrafast", "-qp", "0", "-g", "25", "-f", "flv", env.url("x")},
              env.dir.path, "pub");
    ASSERT_TRUE(env.waitLive("x"));
    RawPeer slow(env.srv->Port(), 4096);
    ASSERT_TRUE(slow.Handshake());
    ASSERT_TRUE(slow.Connect());
    ASSERT_TRUE(slow.Play("x"));  // and never reads again
    std::string progress = env.dir.path + "/progress";
    Child viewer({kFfmpeg, "-v", "error", "-progress", progress, "-i", env.url("x"), "-f", "null", "-"}, env.dir.path,
                 "viewer");
    ASSERT_TRUE(env.hooks.waitCount("OnSubStart x", 2));
    uint64_t most = 0;
    bool dropped = false;
    // Until the publisher ends: the queues are looked at all along.
    (void)waitUntil(
        [&] {
            // A drop counts only while the publisher is live, because the poll returns before it
            // looks at the hooks once Pub is gone. The hook line does not tell which viewer left;
            // slow.WaitEnd and the ffmpeg viewer's exit code settle that.
            auto st = env.srv->Hub().Stat("x");
            if (!st || !st->Pub) return true;
            for (auto& s : st->Subs) most = std::max(most, s.QueuedBytes);
            if (env.hooks.count("OnSubStop x") >= 1) dropped = true;
            return false;
        },
        40s);
    EXPECT_TRUE(dropped) << "the slow viewer was dropped; most queued " << most;
    EXPECT_TRUE(slow.WaitEnd(20s));
    EXPECT_LE(most, cfg.QueueBytes) << "queued bytes stay within the limit";
    EXPECT_EQ(pub.Wait(40s), 0) << "the publisher's sends complete: " << pub.Stderr();
    EXPECT_EQ(viewer.Wait(40s), 0) << viewer.Stderr();
    EXPECT_EQ(viewer.Stderr(), "") << "every frame decodes";
    std::ifstream f(progress);
    std::string line, frames;
    // ffmpeg adds key=value lines at each progress report, so the last frame= line holds the final
    // count.
    while (std::getline(f, line))
        if (line.rfind("frame=", 0) == 0) frames = line.substr(6);
    // The stream has 25 * 10 = 250 frames; the floor of 200 allows for those sent before the
    // viewer joined. With no frame= line at all, atoi gives 0 and the check fails.
    EXPECT_GE(std::atoi(frames.c_str()), 200) << "the viewer decoded the stream to its end";
}

TEST(RtmpServer, ASilentPublisherIsClosed) {
    testsupport::LogCapture logs;
    rtmp::ServerConfig cfg;
    cfg.PublishIdle = 300ms;
    Env env(cfg);
    RawPeer quiet(env.srv->Port());
    ASSERT_TRUE(quiet.Handshake());
    ASSERT_TRUE(quiet.Connect());
    using amf0::Value;
    // The answers are not read: the publish that follows goes out on message stream 1, taken to be
    // the id that createStream gives.
    ASSERT_TRUE(quiet.Send(rtmp::CommandMsg({Value::String("createStream"), Value::Number(2), Value::Null()}, 0,
                                            rtmp::kDefaultChunkSize)));
    ASSERT_TRUE(quiet.Send(rtmp::CommandMsg(
        {Value::String("publish"), Value::Number(3), Value::Null(), Value::String("q"), Value::String("live")}, 1,
        rtmp::kDefaultChunkSize)));
    // Shows that the publisher was accepted, so the close that follows comes from its silence and
    // not from a refusal.
    ASSERT_TRUE(env.hooks.waitCount("OnPubStart q", 1));
    EXPECT_TRUE(quiet.WaitEnd(10s));
    EXPECT_TRUE(env.hooks.waitCount("OnPubStop q", 1));
    EXPECT_TRUE(logs.Has("publisher silent", "warn"));
}

TEST(RtmpServer, ServerStartAndPeriodicUpdates) {
    std::mutex mu;
    std::condition_variable cv;
    std::vector<std::string> seen;
    hub::Hooks h;
    h.OnServerStart = [&](const hub::ServerStartInfo& i) {
        std::lock_guard<std::mutex> l(mu);
        seen.push_back("start " + i.ServerId);
        cv.notify_all();
    };
    h.OnUpdate = [&](const hub::UpdateInfo& i) {
        std::lock_guard<std::mutex> l(mu);
        seen.push_back("update " + i.ServerId + " " + std::to_string(i.Groups.size()));
        cv.notify_all();
        // Unwinding releases the lock, and the entry has been stored and signalled already, so the
        // waiting test still sees this update.
        throw std::runtime_error("a hook that throws");
    };
    rtmp::ServerConfig cfg;
    cfg.UpdateEvery = 50ms;
    rtmp::Server srv(cfg, logs::DefaultLog(), h);
    ASSERT_TRUE(srv.Start().ok());
    // Declared after srv, so it is released before the server is destroyed; a hook that runs
    // during shutdown can still take mu.
    std::unique_lock<std::mutex> l(mu);
    // Three entries are the start and two updates, so at least one update followed the first
    // throw.
    ASSERT_TRUE(cv.wait_for(l, 10s, [&] { return seen.size() >= 3; })) << "updates go on after a hook threw";
    EXPECT_EQ(seen[0], "start 1");
    EXPECT_EQ(seen[1], "update 1 0");
}

}  // namespace
}  // namespace pellwin::liveengine

namespace pellwin::liveengine {
namespace {

TEST(RtmpServer, TwoPublishersAndEightViewersOnFourThreads) {
    rtmp::ServerConfig cfg;
    cfg.Threads = 4;
    Env env(cfg);
    struct Viewer {
        // handler() hands out a pointer to got, so a Viewer must stay at one address. Holding it
        // by unique_ptr lets the vector grow without moving it.
        Pulled got;
        std::unique_ptr<rtmp::PullSession> pull = std::make_unique<rtmp::PullSession>(logs::DefaultLog());
        std::thread t;
    };
    std::vector<std::unique_ptr<Viewer>> viewers;
    for (int i = 0; i < 8; ++i) {
        auto v = std::make_unique<Viewer>();
        v->pull->WithOnReadRtmp(v->got.handler());
        std::string url = env.url(i % 2 ? "b" : "a");
        v->t = std::thread([p = v->pull.get(), url] { (void)p->Pull(url); });
        viewers.push_back(std::move(v));
    }
    // The prefix names no stream, so viewers of a and b, four each, are counted together.
    // Publishing starts only once the eight are subscribed, so each must see its stream from the
    // first header.
    ASSERT_TRUE(env.hooks.waitCount("OnSubStart", 8));
    auto a = env.publish("a", "a");
    auto b = env.publish("b", "b");
    EXPECT_EQ(a->Wait(30s), 0) << a->Stderr();
    EXPECT_EQ(b->Wait(30s), 0) << b->Stderr();
    for (auto& v : viewers) {
        v->t.join();  // each ends with its publisher
        expectHeadersThenKeyFrame(v->got.all());
        EXPECT_GT(v->got.videoCount(), 90u);
    }
    env.srv->Stop();
    EXPECT_EQ(env.srv->Connections(), 0u);
}

}  // namespace
}  // namespace pellwin::liveengine

namespace pellwin::liveengine {
namespace {

TEST(RtmpServer, ConnectIsAnsweredAndPingsAreReturned) {
    Env env;
    RawPeer peer(env.srv->Port());
    ASSERT_TRUE(peer.Handshake());
    ASSERT_TRUE(peer.Connect());
    ASSERT_TRUE(peer.Send(rtmp::UserControlMsg(rtmp::kPingRequest, 4242, 0, false, rtmp::kDefaultChunkSize)));
    rtmp::ChunkReader reader;
    std::vector<rtmp::Message> got;
    bool success = false, pong = false, window = false, chunkSize = false;
    auto until = std::chrono::steady_clock::now() + 10s;
    // Connect and the ping were sent back to back, and their answers are gathered in whatever
    // order they come. The messages behind window and chunkSize are not waited for: they must have
    // arrived by the time both answers have.
    while (!(success && pong) && std::chrono::steady_clock::now() < until) {
        Bytes b = peer.Recv(1s);
        if (b.empty()) continue;
        ASSERT_TRUE(reader.Feed(b.data(), b.size(), got).ok());
        for (auto& m : got) {
            if (m.typeId == rtmp::kWindowAckSize) window = true;
            if (m.typeId == rtmp::kSetChunkSize) chunkSize = rtmp::ReadBe32(m.payload.data()) == rtmp::kOutChunkSize;
            // A user control payload is a two-byte event type and then its value, so six bytes are
            // needed for the echoed 4242, which starts at offset 2.
            if (m.typeId == rtmp::kUserControl && m.payload.size() >= 6 && m.payload[1] == rtmp::kPingResponse)
                pong = rtmp::ReadBe32(m.payload.data() + 2) == 4242;
            if (m.typeId == rtmp::kCommandAmf0) {
                auto v = amf0::DecodeAll(m.payload.data(), m.payload.size());
                ASSERT_TRUE(v.ok());
                // A _result carries the command name, the transaction number, the properties and
                // then the information object. The code sits in that fourth value, hence the size
                // check before index 3.
                if (v.value()[0].Text() == "_result" && v.value().size() > 3)
                    success = v.value()[3].Get("code")->Text() == "NetConnection.Connect.Success";
            }
        }
        got.clear();
    }
    EXPECT_TRUE(window && chunkSize) << "Window Acknowledgement Size and our chunk size 4096 come first";
    EXPECT_TRUE(success);
    EXPECT_TRUE(pong) << "a Ping Request is answered with its own value";
}

}  // namespace
}  // namespace pellwin::liveengine
