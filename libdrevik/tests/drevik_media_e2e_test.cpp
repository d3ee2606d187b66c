// Media end to end: the fake camera streams FFmpeg-made H.264 and G.711 to
// the library over real sessions, and what the callbacks receive is held
// against what the camera sent: every frame once, in order, byte-identical,
// with its fields, and still decodable. Also playback, download, the
// playback query reply, unsolicited notices and a broken frame mid-stream.
// The library is process-wide, so every case runs in a process of its own.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "drevik_command_fixture.h"
#include "drevik/mirv_client.h"
#include "drevik_media_recorder.h"
#include "fake_media/media_check.h"
#include "fake_media/media_source.h"

using drevik_test::bytesOf;
using drevik_test::Delivered;
using drevik_test::Delivery;
using drevik_test::waitUntil;
using drevik_test::kChannel;
using drevik_test::LogCapture;
using drevik_test::MediaRecorder;
using drevik_test::sameFrames;
using drevik_test::sentOf;
using fake_drevik::Camera;
using fake_drevik::CameraScript;
using fake_drevik::MediaFormat;
using fake_drevik::SentFrame;
using fake_drevik::StreamKind;
using fake_drevik::StreamScript;
using fake_media::Bytes;
using fake_media::G711Law;

namespace {

int g_user_tag;
void* const kUser = &g_user_tag;

constexpr int kGop = 25;

using Frames = std::shared_ptr<const std::vector<Bytes>>;

Frames h264(int count, int width, int height) {
    return std::make_shared<const std::vector<Bytes>>(fake_media::makeH264Frames(count, width, height, kGop));
}

Frames g711(G711Law law) { return std::make_shared<const std::vector<Bytes>>(fake_media::makeG711Frames(8, 320, law)); }

size_t countOf(const std::vector<SentFrame>& sent, StreamKind kind, uint32_t id) {
    return sentOf(sent, kind, id).size();
}

bool endSent(const Camera& camera, uint32_t playback_id) {
    for (const auto& f : camera.sentFrames())
        if (f.kind == StreamKind::Playback && f.id == playback_id && f.empty) return true;
    return false;
}

std::vector<Delivered> framesOnly(const std::vector<Delivered>& got) {
    std::vector<Delivered> out;
    for (const auto& d : got)
        if (d.has_frame) out.push_back(d);
    return out;
}

// One live run: `streams` started at once, each sending `frames` video
// frames (and as many audio frames) of real H.264 and G.711, then stopped;
// every frame is checked against what the camera sent and then decoded.
struct LiveRun {
    uint32_t version;
    MediaFormat format;
    std::vector<uint8_t> streams;
    int frames;
};

class MediaSession : public drevik_test::CommandSession {
protected:
    void SetUp() override {
        CommandSession::SetUp();
        MediaRecorder::install(init_);
        MediaRecorder::clear();
        MediaRecorder::keepBytes(true);
    }

    // Logs in with the test's user context; null on failure.
    mirv_session_s* open(const Camera& camera, uint32_t version) {
        drevik_connect_param_s p = drevik_test::loginParam(camera, version);
        p.userdata = kUser;
        mirv_session_s* session = nullptr;
        EXPECT_EQ(drevik_connect(&p, &session), 100) << "connect with version " << std::hex << version;
        return session;
    }

    void runLive(const LiveRun& run);

    // Every delivery went to this session with the test's user context.
    static void expectAddressed(const std::vector<Delivered>& got, mirv_session_s* session, bool with_channel) {
        for (const auto& d : got) {
            EXPECT_EQ(d.session, session);
            EXPECT_EQ(d.userdata, kUser);
            if (with_channel) {
                EXPECT_EQ(d.channel, kChannel);
            }
        }
    }
};

void MediaSession::runLive(const LiveRun& run) {
    const Frames video = h264(2 * kGop, 640, 360);
    const std::map<G711Law, Frames> audio = {{G711Law::MuLaw, g711(G711Law::MuLaw)},
                                             {G711Law::ALaw, g711(G711Law::ALaw)}};
    ASSERT_EQ(video->size(), size_t(2 * kGop)) << "FFmpeg's H.264 encoder is missing";
    ASSERT_FALSE(audio.at(G711Law::ALaw)->empty()) << "FFmpeg's G.711 encoder is missing";
    auto lawOf = [](uint8_t s) { return s % 2 == 0 ? G711Law::MuLaw : G711Law::ALaw; };
    const uint8_t described = run.streams.front();
    const uint8_t no_channel_count = run.streams.back();
    const std::string description = "stream description of the first stream";

    Camera camera;
    camera.script([&](CameraScript& s) {
        for (uint8_t stream : run.streams) {
            StreamScript& sc = s.live[stream];
            sc.format = run.format;
            sc.video = video;
            sc.audio_frames = audio.at(lawOf(stream));
            sc.fps = 50;
            sc.frame_limit = run.frames;
            sc.video_codec = static_cast<uint16_t>(0x60 + stream);
            sc.width = 640;
            sc.height = 360;
            sc.audio_codec = static_cast<uint16_t>(0x70 + stream);
            sc.channels = stream == no_channel_count ? 0 : 1;  // reported as 1
            sc.sample_rate = 8000;
            sc.sample_width = 1u + stream;
            if (stream == described) sc.description = description;
        }
    });
    mirv_session_s* session = open(camera, run.version);
    ASSERT_NE(session, nullptr);
    for (uint8_t stream : run.streams) ASSERT_EQ(drevik_live_start(session, kChannel, stream), 100) << int(stream);

    auto expected = [&](uint8_t stream) { return size_t(2 * run.frames) + (stream == described ? 1 : 0); };
    ASSERT_TRUE(camera.waitFor(
        [&](const Camera& c) {
            const auto sent = c.sentFrames();
            for (uint8_t stream : run.streams)
                if (countOf(sent, StreamKind::Live, stream) < expected(stream)) return false;
            return true;
        },
        30000))
        << "the camera sent its frames";
    size_t total = 0;
    for (uint8_t stream : run.streams) total += expected(stream);
    EXPECT_TRUE(waitUntil([&] { return MediaRecorder::count(Delivery::Live) >= total; }, 15000))
        << "received " << MediaRecorder::count(Delivery::Live) << " of " << total;
    for (uint8_t stream : run.streams) EXPECT_EQ(drevik_live_stop(session, kChannel, stream), 100) << int(stream);
    EXPECT_TRUE(waitUntil([&] { return camera.runningStreams() == 0; }));
    ASSERT_TRUE(drevik_test::roundTrip(camera, session)) << "whatever more came is in before the marker's reply";

    const std::vector<SentFrame> sent = camera.sentFrames();
    const std::vector<Delivered> all = MediaRecorder::of(Delivery::Live);
    EXPECT_EQ(all.size(), total) << "no frame twice, none extra";
    expectAddressed(all, session, true);
    for (uint8_t stream : run.streams) {
        SCOPED_TRACE("stream " + std::to_string(stream));
        const std::vector<Delivered> got = MediaRecorder::of(Delivery::Live, stream);
        const std::vector<SentFrame> mine = sentOf(sent, StreamKind::Live, stream);
        ASSERT_EQ(mine.size(), expected(stream));
        EXPECT_TRUE(sameFrames(mine, got));
        std::vector<Bytes> units;
        int key_frames = 0;
        for (const Delivered& d : got) {
            const mirv_frame_s& f = d.frame;
            ASSERT_TRUE(d.has_frame);
            if (f.frame_type == 5) {
                EXPECT_EQ(stream, described);
                EXPECT_EQ(std::string(d.bytes.begin(), d.bytes.end()), description);
                continue;
            }
            if (f.frame_type == 4) {
                EXPECT_EQ(f.codec, 0x70 + stream);
                EXPECT_EQ(f.audio.channel_count, 1);
                EXPECT_EQ(f.audio.sample_rate, 8000u);
                EXPECT_EQ(f.audio.sample_width, 1u + stream);
                EXPECT_EQ(fake_media::decodeG711(d.bytes, lawOf(stream)).size(), d.bytes.size())
                    << "G.711 of the stream's law decodes to one sample per byte";
                continue;
            }
            const bool key = fake_media::isH264KeyFrame(d.bytes);
            EXPECT_EQ(f.frame_type, key ? 0u : 1u) << "frame type by the slice kind";
            EXPECT_EQ(f.codec, 0x60 + stream);
            EXPECT_EQ(f.video.width, 640);
            EXPECT_EQ(f.video.height, 360);
            if (key) {
                ++key_frames;
                EXPECT_EQ(fake_media::decodeH264Pictures({d.bytes}), 1) << "a key frame decodes on its own";
            }
            units.push_back(d.bytes);
        }
        EXPECT_EQ(key_frames, run.frames / kGop);
        EXPECT_EQ(fake_media::decodeH264Pictures(units), run.frames) << "the whole stream decodes";
    }
    EXPECT_EQ(mirv_client_online_count(), 1u);
}

}  // namespace

TEST_F(MediaSession, FourLiveStreamsOverVersionTwoArriveOnceInOrderAndIntact) {
    start();
    runLive({0x00020002, MediaFormat::New, {0, 1, 2, 3}, 4 * kGop});
}

// Minor version 1 starts audio and video apart; the camera sends the old
// video and audio headers (and the description as its own command). Version
// 1 moves to KCP after the login, so key frames fit.
TEST_F(MediaSession, OldHeadersOverMinorVersionOneArriveOnceInOrderAndIntact) {
    start();
    runLive({0x00010001, MediaFormat::Old, {1, 6}, 2 * kGop});
}

TEST_F(MediaSession, TwoPlaybacksAtOnceCarryTheirIdsAndEndWithAnEmptyMessage) {
    start();
    const Frames video = h264(kGop, 320, 180);
    ASSERT_FALSE(video->empty());
    Camera camera;
    camera.script([&](CameraScript& s) {
        s.playback.video = video;
        s.playback.audio_frames = g711(G711Law::ALaw);
        s.playback.fps = 100;
        s.playback.frame_limit = 40;
        s.playback.empty_at_end = true;
        s.playback.description = "playback description";
        s.playback.video_codec = 0x61;
        s.playback.width = 320;
        s.playback.height = 180;
    });
    mirv_session_s* session = open(camera, 0x00020002);
    ASSERT_NE(session, nullptr);
    const uint32_t ids[] = {0x0000ABCD, 0x7F000001};
    const std::string ask[] = {"{\"start\":\"2026-03-01 10:00:00\"}", "{\"start\":\"2026-03-02 22:30:00\"}"};
    std::vector<std::future<int>> starts;
    for (int i = 0; i < 2; ++i) {
        starts.push_back(std::async(std::launch::async, [&, i] {
            return drevik_vod_start(session, kChannel, ids[i], reinterpret_cast<const uint8_t*>(ask[i].data()),
                                    static_cast<uint32_t>(ask[i].size()));
        }));
    }
    for (auto& f : starts) EXPECT_EQ(f.get(), 100);
    ASSERT_TRUE(camera.waitFor([&](const Camera& c) { return endSent(c, ids[0]) && endSent(c, ids[1]); }, 20000));
    const size_t total = camera.sentFrameCount();
    EXPECT_TRUE(waitUntil([&] { return MediaRecorder::count(Delivery::Vod) >= total; }, 10000))
        << "received " << MediaRecorder::count(Delivery::Vod) << " of " << total;
    for (uint32_t id : ids) EXPECT_EQ(drevik_vod_stop(session, kChannel, id), 100);

    // The requests carried the ids in the value field and the texts whole.
    for (int i = 0; i < 2; ++i) {
        bool seen = false;
        for (const auto& r : camera.requests()) {
            if (r.head.command != 0x11021001 || r.head.value != ids[i]) continue;
            seen = true;
            EXPECT_EQ(r.payload, bytesOf(ask[i]));
        }
        EXPECT_TRUE(seen) << "start of " << std::hex << ids[i];
    }
    const std::vector<SentFrame> sent = camera.sentFrames();
    const std::vector<Delivered> all = MediaRecorder::of(Delivery::Vod);
    EXPECT_EQ(all.size(), total);
    expectAddressed(all, session, true);
    for (uint32_t id : ids) {
        SCOPED_TRACE("playback " + std::to_string(id));
        const std::vector<Delivered> got = MediaRecorder::of(Delivery::Vod, id);
        ASSERT_FALSE(got.empty());
        EXPECT_FALSE(got.back().has_frame) << "the empty end message comes last, with no frame";
        EXPECT_EQ(got.size(), framesOnly(got).size() + 1) << "one end message";
        const std::vector<Delivered> frames = framesOnly(got);
        EXPECT_TRUE(sameFrames(sentOf(sent, StreamKind::Playback, id), frames));
        ASSERT_FALSE(frames.empty());
        EXPECT_EQ(frames[0].frame.frame_type, 5u);
        EXPECT_EQ(std::string(frames[0].bytes.begin(), frames[0].bytes.end()), "playback description");
        std::vector<Bytes> units;
        for (const Delivered& d : frames) {
            if (d.frame.frame_type > 2) continue;
            EXPECT_EQ(d.frame.codec, 0x61);
            EXPECT_EQ(d.frame.video.width, 320);
            EXPECT_EQ(d.frame.video.height, 180);
            units.push_back(d.bytes);
        }
        EXPECT_EQ(fake_media::decodeH264Pictures(units), 40);
    }
    EXPECT_TRUE(MediaRecorder::of(Delivery::Live).empty());
}

TEST_F(MediaSession, PlaybackQueryReplyReachesTheCallerAndTheQueryCallback) {
    start();
    Camera camera;
    mirv_session_s* session = open(camera, 0x00020002);
    ASSERT_NE(session, nullptr);
    struct Case {
        const char* name;
        uint32_t result;
        std::string reply;
        uint32_t id;
        bool callback;
    } const cases[] = {
        {"accepted", 100, "[{\"begin\":\"10:00:00\",\"end\":\"10:15:00\"}]", 0x1234, true},
        {"refused, with a payload", 130, "{\"error\":\"no disk\"}", 0xFFFFFFFF, true},
        {"accepted, empty", 100, "", 7, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MediaRecorder::clear();
        camera.script([&](CameraScript& s) {
            s.replies[0x11021000].result = c.result;
            s.replies[0x11021000].payload = bytesOf(c.reply);
        });
        const std::string ask = "{\"day\":\"2026-03-01\"}";
        EXPECT_EQ(drevik_vod_query(session, kChannel, c.id, reinterpret_cast<const uint8_t*>(ask.data()),
                                   static_cast<uint32_t>(ask.size())),
                  static_cast<int>(c.result));
        if (c.callback) {
            ASSERT_TRUE(waitUntil([] { return MediaRecorder::count(Delivery::VodQuery) > 0; }));
        } else {
            // A callback of the reply would have run before the marker's reply.
            ASSERT_TRUE(drevik_test::roundTrip(camera, session));
        }
        const std::vector<Delivered> got = MediaRecorder::of(Delivery::VodQuery);
        ASSERT_EQ(got.size(), c.callback ? 1u : 0u);
        if (!got.empty()) {
            expectAddressed(got, session, true);
            EXPECT_EQ(got[0].id, c.id);
            EXPECT_EQ(got[0].bytes, bytesOf(c.reply));
        }
    }
}

TEST_F(MediaSession, DownloadBlocksAndPlaybackDownloadFramesArriveIntactAndInOrder) {
    start();
    Camera camera;
    camera.script([&](CameraScript& s) {
        s.download.block_bytes = 48 * 1024 + 3;
        s.download.blocks = 24;
        s.playback.fps = 200;
        s.playback.frame_limit = 60;
        s.playback.synthetic = {20000, 2000, 10};
        s.playback.audio_frames = g711(G711Law::MuLaw);
    });
    mirv_session_s* session = open(camera, 0x00020002);
    ASSERT_NE(session, nullptr);

    const std::string which = "{\"file\":\"ch03_20260301_1000.mp4\"}";
    const auto* which_bytes = reinterpret_cast<const uint8_t*>(which.data());
    ASSERT_EQ(drevik_download_start(session, kChannel, which_bytes, static_cast<uint32_t>(which.size())), 100);
    const uint32_t id = 0x00C0FFEE;
    ASSERT_EQ(drevik_vod_download_start(session, kChannel, id, which_bytes, static_cast<uint32_t>(which.size())), 100);
    ASSERT_TRUE(camera.waitFor(
        [&](const Camera& c) {
            const auto sent = c.sentFrames();
            return countOf(sent, StreamKind::Download, 0) >= 24 && countOf(sent, StreamKind::Playback, id) >= 120;
        },
        20000));
    EXPECT_TRUE(waitUntil(
        [&] { return MediaRecorder::count(Delivery::Download) >= 24 && MediaRecorder::count(Delivery::Vod) >= 120; },
        10000));
    EXPECT_EQ(drevik_download_stop(session, kChannel), 100);
    EXPECT_EQ(drevik_vod_download_stop(session, kChannel, id), 100);
    EXPECT_TRUE(waitUntil([&] { return camera.runningStreams() == 0; }));
    ASSERT_TRUE(drevik_test::roundTrip(camera, session)) << "whatever more came is in before the marker's reply";

    const std::vector<SentFrame> sent = camera.sentFrames();
    const std::vector<Delivered> blocks = MediaRecorder::of(Delivery::Download);
    expectAddressed(blocks, session, true);
    EXPECT_TRUE(sameFrames(sentOf(sent, StreamKind::Download, 0), blocks));
    for (const Delivered& b : blocks) EXPECT_EQ(b.frame.data_len, 48u * 1024 + 3);

    const std::vector<Delivered> frames = MediaRecorder::of(Delivery::Vod);
    expectAddressed(frames, session, true);
    for (const Delivered& f : frames) {
        EXPECT_EQ(f.id, id) << "every playback download frame carries its id";
        EXPECT_TRUE(f.has_frame);
    }
    EXPECT_TRUE(sameFrames(sentOf(sent, StreamKind::Playback, id), frames));

    bool seen = false;
    for (const auto& r : camera.requests()) {
        if (r.head.command != 0x11041000) continue;
        seen = true;
        EXPECT_EQ(r.payload, bytesOf(which));
    }
    EXPECT_TRUE(seen);
}

TEST_F(MediaSession, UnsolicitedNoticesReachTheirCallbacksWhileMediaFlows) {
    start();
    Camera camera;
    camera.script([&](CameraScript& s) {
        s.live_default.fps = 200;
        s.live_default.synthetic = {8000, 800, 10};
    });
    mirv_session_s* session = open(camera, 0x00020002);
    ASSERT_NE(session, nullptr);
    ASSERT_EQ(drevik_live_start(session, kChannel, 0), 100);
    ASSERT_TRUE(waitUntil([] { return MediaRecorder::count(Delivery::Live) >= 10; }));

    const std::pair<uint16_t, std::string> alarms[] = {
        {0x1000, "{\"type\":\"motion\",\"channel\":3}"},
        {0x1005, "{\"type\":\"human\",\"score\":87}"},
        {0xFFFF, "{\"type\":\"tamper\"}"},
    };
    const uint32_t progress[] = {0, 37, 100};
    const uint32_t events[] = {1, 4096, 0x7FFFFFFF};
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(camera.sendAlarm(kChannel, alarms[i].first, alarms[i].second));
        ASSERT_TRUE(camera.sendFormatProgress(kChannel, progress[i]));
        ASSERT_TRUE(camera.sendEvent(kChannel, events[i]));
    }
    EXPECT_TRUE(waitUntil([] {
        return MediaRecorder::count(Delivery::Alarm) >= 3 && MediaRecorder::count(Delivery::DiskFormat) >= 3 &&
               MediaRecorder::count(Delivery::Event) >= 3;
    }));
    EXPECT_EQ(drevik_live_stop(session, kChannel, 0), 100);

    const auto got_alarms = MediaRecorder::of(Delivery::Alarm);
    const auto got_progress = MediaRecorder::of(Delivery::DiskFormat);
    const auto got_events = MediaRecorder::of(Delivery::Event);
    ASSERT_EQ(got_alarms.size(), 3u);
    ASSERT_EQ(got_progress.size(), 3u);
    ASSERT_EQ(got_events.size(), 3u);
    expectAddressed(got_alarms, session, true);
    expectAddressed(got_progress, session, false);
    expectAddressed(got_events, session, false);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(got_alarms[i].bytes, bytesOf(alarms[i].second)) << "alarm " << i << ", in order";
        EXPECT_EQ(got_progress[i].value, static_cast<int>(progress[i]));
        EXPECT_EQ(got_events[i].value, static_cast<int>(events[i]));
    }
    EXPECT_TRUE(MediaRecorder::of(Delivery::Vod).empty());
    EXPECT_TRUE(MediaRecorder::of(Delivery::VodQuery).empty());
}

// A frame whose header declares more data than the message carries, in each
// of the three formats, put between the streamer's frames: it reaches no
// callback, the warning is logged, the session stays up and the frames
// after it arrive.
TEST_F(MediaSession, BrokenFrameMidStreamIsDroppedAndTheStreamGoesOn) {
    start();
    Camera camera;
    camera.script([&](CameraScript& s) {
        s.live_default.fps = 100;
        s.live_default.synthetic = {6000, 600, 10};
        s.live_default.audio_frames = g711(G711Law::MuLaw);
    });
    mirv_session_s* session = open(camera, 0x00020002);
    ASSERT_NE(session, nullptr);
    ASSERT_EQ(drevik_live_start(session, kChannel, 2), 100);
    ASSERT_TRUE(waitUntil([] { return MediaRecorder::count(Delivery::Live) >= 20; }));
    LogCapture::take();

    // Timestamps far above the streamer's mark the injected frames.
    constexpr uint64_t kBroken = 1000000;
    constexpr uint64_t kGood = 2000000;
    struct Broken {
        MediaFormat format;
        uint8_t type;
    } const broken[] = {{MediaFormat::New, 0}, {MediaFormat::New, 4}, {MediaFormat::Old, 1}, {MediaFormat::Old, 4}};
    uint64_t at = kBroken;
    for (const Broken& b : broken) {
        fake_drevik::MediaFrame f;
        f.type = b.type;
        f.timestamp = at++;
        f.data = drevik_test::pattern(700, static_cast<uint8_t>(at));
        fake_drevik::WireFault fault;
        fault.declared_length = 701;
        ASSERT_TRUE(camera.sendLiveFrame(kChannel, 2, 2, f, b.format, fault));
    }
    fake_drevik::MediaFrame good;
    good.type = 1;
    good.timestamp = kGood;
    good.codec = 0x60;
    good.data = drevik_test::pattern(900, 0x33);
    ASSERT_TRUE(camera.sendLiveFrame(kChannel, 2, 2, good));
    ASSERT_TRUE(waitUntil([&] {
        for (const auto& d : MediaRecorder::of(Delivery::Live))
            if (d.frame.timestamp == kGood) return true;
        return false;
    }));
    const size_t before_stop = MediaRecorder::count(Delivery::Live);
    EXPECT_TRUE(waitUntil([&] { return MediaRecorder::count(Delivery::Live) >= before_stop + 20; }))
        << "the stream goes on";
    EXPECT_EQ(drevik_live_stop(session, kChannel, 2), 100);
    // A batch picked before the stop may still be on its way: count once it is out.
    EXPECT_TRUE(waitUntil([&] { return camera.runningStreams() == 0; }));
    const size_t streamed = countOf(camera.sentFrames(), StreamKind::Live, 2);
    EXPECT_TRUE(waitUntil([&] { return MediaRecorder::count(Delivery::Live) >= streamed + 1; }));

    std::vector<Delivered> from_streamer;
    int good_seen = 0;
    for (const auto& d : MediaRecorder::of(Delivery::Live)) {
        EXPECT_FALSE(d.frame.timestamp >= kBroken && d.frame.timestamp < kBroken + 100)
            << "broken frame " << d.frame.timestamp - kBroken << " reached the callback";
        if (d.frame.timestamp == kGood) {
            ++good_seen;
            EXPECT_EQ(d.bytes, good.data);
        } else {
            from_streamer.push_back(d);
        }
    }
    EXPECT_EQ(good_seen, 1);
    EXPECT_TRUE(sameFrames(sentOf(camera.sentFrames(), StreamKind::Live, 2), from_streamer)) << "none lost";
    char who[32];
    std::snprintf(who, sizeof who, "session %p", static_cast<void*>(session));
    int warnings = 0;
    for (const auto& line : LogCapture::take())
        if (line.level == 2 && line.text.find(who) != std::string::npos) ++warnings;
    EXPECT_GE(warnings, 4) << "one warning per dropped frame";
    EXPECT_EQ(mirv_client_online_count(), 1u);
    uint8_t reply[16];
    uint32_t len = sizeof reply;
    EXPECT_EQ(drevik_get_datetime(session, kChannel, reply, &len), 100) << "the session still answers";
}
