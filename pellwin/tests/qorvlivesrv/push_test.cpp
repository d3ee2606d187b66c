// The media path of a session against an engine without listeners: a
// viewer of the engine's hub keeps every tag, flvcheck reads them. The
// start rule, the wait for audio, the AAC configuration, the format map,
// shared payloads, and the recording with its replay.
#include <gtest/gtest.h>

#include <thread>

#include "camera.h"
#include "fake_media/media_check.h"
#include "flvcheck/flv_reader.h"
#include "liveengine/inproc.h"
#include "qorvrtsp/qorvlivesrv/group.h"
#include "support/log_capture.h"

namespace pellwin::qorvlivesrv {
namespace {

using liveengine::testing::Keeper;
using namespace testing;

// Joins one session to one viewer of the same path. The viewer subscribes in the constructor,
// before a test can push, so it holds the stream from its first tag and counts can be compared
// with what was pushed.
struct Bench {
    EnginePtr engine = std::make_shared<liveengine::Engine>(liveengine::Config{}, logs::DefaultLog());
    std::shared_ptr<Keeper> viewer = std::make_shared<Keeper>();
    SessionPtr s;
    explicit Bench(SessionOptions opts = {}, const std::string& path = "cam") {
        auto r = NewSession(engine, path, opts);
        EXPECT_TRUE(r.ok());
        s = r.value();
        engine->Hub().Subscribe(path, viewer);
    }
    // A test may have closed the session itself, as ReplayEndsWithTheSession does, so this depends
    // on Close being harmless the second time.
    ~Bench() { s->Close(); }
    // Reads what the viewer holds at this moment. Tests call waitCount first, otherwise the report
    // could cover a stream that is still arriving.
    flvcheck::Report report() const { return flvcheck::check(viewer->Flv()); }
    size_t count(uint8_t type) const { return Count(viewer->Packets(), type); }
    // Waits until the viewer holds n media tags of the type.
    bool waitCount(uint8_t type, size_t n, std::chrono::seconds t = 30s) {
        return viewer->WaitFor([&](const std::vector<Keeper::Got>& got) { return Count(got, type) >= n; }, t);
    }
    static size_t Count(const std::vector<Keeper::Got>& got, uint8_t type) {
        size_t n = 0;
        // Sequence headers have the same typeId as media but carry codec configuration. Leaving
        // them out makes 25 pushed frames count as 25, however many headers come with them.
        for (const auto& g : got) n += g.p->typeId == type && !g.p->sequenceHeader;
        return n;
    }
};

TEST(Push, PublishesFromTheFirstKeyFrameAndStripsAdts) {
    Bench b;
    const Clip& c = H264Clip();
    // The clip is two groups of 25 frames with key frames at 0 and 25. The index ranges in these
    // tests depend on that layout.
    ASSERT_EQ(c.video.size(), 50u);
    // P-frames and sound before any key frame: nothing published, the
    // sound's header gives the configuration.
    for (size_t i = 1; i < 4; ++i) {
        // Dropping a packet before the start is a normal result: started is false while the error
        // stays ok.
        auto [started, err] = b.s->Push(VideoPacket(c, i));
        EXPECT_FALSE(started);
        EXPECT_TRUE(err.ok());
    }
    EXPECT_FALSE(b.s->IsSetASC());
    // The sound itself is dropped, yet its header is still parsed, so the configuration is ready
    // before the first key frame arrives.
    EXPECT_FALSE(b.s->Push(AudioPacket(c, 0)).first);
    EXPECT_TRUE(b.s->IsSetASC());
    EXPECT_TRUE(b.viewer->Packets().empty());

    // Started must be true from the first packet on, so the range has to open with key frame 25
    // and not with a sound of the same time.
    for (const auto& p : Interleaved(c, 25, 50)) {
        auto [started, err] = b.s->Push(p);
        EXPECT_TRUE(started);
        EXPECT_TRUE(err.ok()) << err.error().text();
    }
    ASSERT_TRUE(b.waitCount(flvcheck::kTagVideo, 25));
    auto r = b.report();
    EXPECT_TRUE(r.problems.empty()) << flvcheck::summary(r);
    EXPECT_EQ(r.videoCodec, 7);
    EXPECT_EQ(r.videoFrames, 25);
    // 25 frames of 40 ms make one second. At 44.1 kHz with 1024 samples per AAC frame, that second
    // holds about 43 sounds, hence more than 40.
    EXPECT_GT(r.audioFrames, 40);
    // The first video frame is the key frame; AAC tags carry the raw frame.
    auto flv = b.viewer->Flv();
    for (const auto& t : flv.tags) {
        // In an FLV video tag the second byte is 1 for a coded frame and 0 for the sequence
        // header, so the header is skipped. The high four bits of the first byte are the frame
        // type, where 1 means key frame.
        if (t.type == flvcheck::kTagVideo && t.data[1] == 1) {
            EXPECT_EQ(t.data[0] >> 4, 1) << "a key frame first";
            break;
        }
    }
    std::vector<Bytes> adts;
    std::string error;
    ASSERT_TRUE(flvcheck::extractAdts(flv, adts, error)) << error;
    ASSERT_FALSE(adts.empty());
    // Looks for the first camera sound at or after 1000 ms, the time of video frame 25. Sound 0
    // was pushed before the start, so it must not be the first one published.
    size_t firstAudio = 0;
    while (AudioTimeMs(firstAudio) < 25 * 40) ++firstAudio;
    const Bytes& camera = c.adts[firstAudio];
    // extractAdts puts headers back on the raw frames, so 7 bytes are skipped on both sides and
    // just the AAC data is compared.
    EXPECT_EQ(Bytes(adts.front().begin() + 7, adts.front().end()), Bytes(camera.begin() + 7, camera.end()))
        << "the tag holds the frame without its ADTS header";
    // Decoding shows that the raw frames and the published configuration belong together, which
    // the byte comparison of one frame can't show.
    EXPECT_FALSE(fake_media::decodeAac(adts).empty());
}

TEST(Push, H265IsCodec12) {
    Bench b;
    const Clip& c = H265Clip();
    ASSERT_EQ(c.video.size(), 50u);
    // Frame 0 is a key frame, so the session starts at once and all 25 pushes report started.
    for (size_t i = 0; i < 25; ++i) ASSERT_TRUE(b.s->Push(VideoPacket(c, i)).first);
    ASSERT_TRUE(b.waitCount(flvcheck::kTagVideo, 25));
    auto r = b.report();
    EXPECT_EQ(r.videoCodec, 12);
    EXPECT_TRUE(r.hevcRecord);
    EXPECT_TRUE(r.problems.empty()) << flvcheck::summary(r);
}

TEST(Push, WaitAudioReadyDropsUpToTheFirstAacAndStartsAtTheNextKeyFrame) {
    Bench b({WaitAudioReady()});
    const Clip& c = H264Clip();
    // Without the option this key frame would start the stream, as the other tests show. Here it
    // is lost because no AAC configuration is known yet.
    EXPECT_FALSE(b.s->Push(VideoPacket(c, 0)).first) << "key frame before the sound";
    for (size_t i = 1; i < 5; ++i) EXPECT_FALSE(b.s->Push(VideoPacket(c, i)).first);
    EXPECT_FALSE(b.s->Push(AudioPacket(c, 0)).first) << "the AAC that sets the configuration";
    EXPECT_TRUE(b.s->IsSetASC());
    // The configuration is known now, but frames 5 to 24 are P-frames. Starting on one of them
    // would give viewers a picture they can't decode.
    for (size_t i = 5; i < 25; ++i) EXPECT_FALSE(b.s->Push(VideoPacket(c, i)).first) << i;
    EXPECT_FALSE(b.s->Push(AudioPacket(c, 1)).first) << "not started again";
    EXPECT_TRUE(b.viewer->Packets().empty());
    for (const auto& p : Interleaved(c, 25, 50)) EXPECT_TRUE(b.s->Push(p).first);
    ASSERT_TRUE(b.waitCount(flvcheck::kTagVideo, 25));
    auto r = b.report();
    EXPECT_TRUE(r.problems.empty()) << flvcheck::summary(r);
    // One key frame, number 25, proves that the dropped frame 0 was not kept back and published
    // later.
    EXPECT_EQ(r.keyFrames, 1);
}

TEST(Push, AacConfigurationErrors) {
    Bytes good = H264Clip().adts.at(0);
    Bytes zeroLed = good;
    // Clearing the second byte breaks the ADTS sync word, which is twelve set bits across the
    // first two bytes. The expected text prints the first three bytes in decimal.
    zeroLed[1] = 0;
    Bytes noLength = good;
    // The 13-bit frame length sits in the low two bits of byte 3, all of byte 4 and the top three
    // bits of byte 5. Masking just those bits gives length 0 and leaves the object type, frequency
    // index and channels as they were.
    noLength[3] &= 0xfc;
    noLength[4] = 0;
    noLength[5] &= 0x1f;
    struct Case {
        const char* name;
        Bytes in;
        std::string error;  // empty: accepted
    } cases[] = {
        {"seven bytes", Bytes(good.begin(), good.begin() + 7), "adt foramt error len < 8"},
        {"zero-led", zeroLed, "adt foramt error body: [" + std::to_string(good[0]) + " 0 " + std::to_string(good[2]) + "]"},
        {"frame length 0", noLength,
         "adt foramt error adt: {AudioObjectType:2 SamplingFrequencyIndex:4 ChannelConfiguration:1 FrameLength:0}"},
        {"good", good, ""},
    };
    // Two sessions per case: one calls ParseAAC directly to check the error text and that a failed
    // parse sets no configuration, the other sends the same bytes through Push.
    for (const auto& k : cases) {
        Bench b;
        auto st = b.s->ParseAAC(k.in);
        if (k.error.empty()) {
            EXPECT_TRUE(st.ok()) << k.name;
            EXPECT_TRUE(b.s->IsSetASC()) << k.name;
        } else {
            ASSERT_FALSE(st.ok()) << k.name;
            EXPECT_EQ(st.error().text(), k.error) << k.name;
            EXPECT_FALSE(b.s->IsSetASC()) << k.name;
        }
        // Through Push the error comes back and the packet is dropped.
        Bench p;
        // The key frame comes first so that started is true. The bad sound then has to report its
        // error without undoing the start.
        ASSERT_TRUE(p.s->Push(VideoPacket(H264Clip(), 0)).first);
        auto [started, err] = p.s->Push(Packet(kFormatAac, false, kCameraEpochMs, k.in));
        EXPECT_TRUE(started) << k.name;
        EXPECT_EQ(err.ok(), k.error.empty()) << k.name;
    }
    // Known configuration: ParseAACOnce reads nothing more; a packet that
    // cannot lose its header is refused and the session goes on.
    Bench b;
    ASSERT_TRUE(b.s->Push(VideoPacket(H264Clip(), 0)).first);
    ASSERT_TRUE(b.s->Push(AudioPacket(H264Clip(), 0)).second.ok());
    // These bytes fail in ParseAAC. With a configuration already set they are ignored, and the old
    // configuration stays.
    b.s->ParseAACOnce(zeroLed);
    EXPECT_TRUE(b.s->IsSetASC());
    // Three bytes are shorter than the 7-byte ADTS header, so there is no frame left to publish.
    // The packet fails on its own and started stays true.
    auto [started, err] = b.s->Push(Packet(kFormatAac, false, kCameraEpochMs + 30, Bytes{0xff, 0xf1, 0x50}));
    EXPECT_TRUE(started);
    EXPECT_FALSE(err.ok());
    EXPECT_TRUE(b.s->Push(AudioPacket(H264Clip(), 1)).second.ok());
    ASSERT_TRUE(b.waitCount(flvcheck::kTagAudio, 2));
}

TEST(Push, FormatsJpegOtherVideoAndUnknown) {
    testsupport::LogCapture logs;
    Bench b;
    auto mjpeg = b.s->Mjpeg()->Sub();
    ASSERT_TRUE(b.s->Push(VideoPacket(H264Clip(), 0)).first);
    auto jpeg = Packet(kFormatJpeg, true, kCameraEpochMs + 40, Bytes{0xff, 0xd8, 1, 2, 3, 0xff, 0xd9});
    ASSERT_TRUE(b.s->Push(jpeg).first);
    Picture got;
    ASSERT_EQ(mjpeg->Frame().RecvFor(30s, got), RecvStatus::Ok);
    // Comparing pointers and not contents proves that the subscriber got a view of the payload and
    // no copy of it.
    EXPECT_EQ(got.data, jpeg->Payload.data()) << "the camera's own bytes";
    EXPECT_EQ(got.size, jpeg->Payload.size());

    ASSERT_TRUE(b.s->Push(Packet(kFormatOtherVideo, false, kCameraEpochMs + 80, Bytes(100, 7))).first);
    ASSERT_TRUE(b.s->PushNoIFrame(Packet(kFormatOtherVideo, false, kCameraEpochMs + 90, Bytes(10, 7))).ok());
    // One packet went through Push and one through PushNoIFrame, so both paths must reach the same
    // counter.
    EXPECT_EQ(b.s->Publisher()->Counts().Other, 2u);
    // Six packets with two unknown formats, 9 and 77, leave a single error line. The limit is for
    // the session and not for each format, so the line names 9, the first one seen.
    for (int i = 0; i < 3; ++i) {
        auto [started, err] = b.s->Push(Packet(9, false, kCameraEpochMs + 120, Bytes(5, 1)));
        EXPECT_TRUE(started);
        EXPECT_TRUE(err.ok());
        EXPECT_TRUE(b.s->PushNoIFrame(Packet(77, false, kCameraEpochMs + 120, Bytes(5, 1))).ok());
    }
    EXPECT_EQ(logs.Count("unsupported id: ", "error"), 1) << "logged once per session";
    EXPECT_TRUE(logs.Has("PayloadType: 9, Timestamp: 1700000000120, payload len: 5"));
    ASSERT_TRUE(b.s->Push(VideoPacket(H264Clip(), 1)).first);
    ASSERT_TRUE(b.waitCount(flvcheck::kTagVideo, 2));
    for (const auto& g : b.viewer->Packets()) EXPECT_NE(g.p->typeId, 0) << "only the key frame and the P-frame";
    EXPECT_EQ(b.report().videoFrames, 2) << "JPEG and format 3 reach no viewer";
}

TEST(Push, AnMjpegOnlySessionPublishesNothing) {
    auto engine = std::make_shared<liveengine::Engine>(liveengine::Config{}, logs::DefaultLog());
    auto s = NewSession(engine, "pics", {WithKind(kKindMjpeg)}).value();
    EXPECT_EQ(s->Kind(), kKindMjpeg);
    EXPECT_TRUE(s->HasMjpeg());
    // A session of the MJPEG kind alone registers no stream in the engine, so the path has no
    // statistics at all.
    EXPECT_FALSE(engine->Stat("pics").has_value());
    auto sub = s->Mjpeg()->Sub();
    // Push still answers started for the key frame, although no engine stream exists to receive
    // it.
    ASSERT_TRUE(s->Push(VideoPacket(H264Clip(), 0)).first);
    ASSERT_TRUE(s->Push(Packet(kFormatJpeg, false, kCameraEpochMs, Bytes{1, 2, 3})).first);
    Picture got;
    ASSERT_EQ(sub->Frame().RecvFor(30s, got), RecvStatus::Ok);
    EXPECT_EQ(got.size, 3u);
    EXPECT_EQ(s->SubCount(), 1);
    s->Close();
}

TEST(Push, OnePayloadForEveryViewerAndSubscriber) {
    Bench b;
    std::vector<std::shared_ptr<Keeper>> more;
    // With the viewer in Bench this makes 32 viewers, all subscribed before the push so that none
    // can miss the frame.
    for (int i = 0; i < 31; ++i) {
        more.push_back(std::make_shared<Keeper>());
        b.engine->Hub().Subscribe("cam", more.back());
    }
    std::vector<MjpegSubPtr> subs;
    for (int i = 0; i < 8; ++i) subs.push_back(b.s->Mjpeg()->Sub());
    auto key = VideoPacket(H264Clip(), 0);
    // These raw bounds stay valid because key holds the packet until the test ends.
    const uint8_t* begin = key->Payload.data();
    const uint8_t* end = begin + key->Payload.size();
    ASSERT_TRUE(b.s->Push(key).first);
    auto jpeg = Packet(kFormatJpeg, false, kCameraEpochMs + 1, Bytes(1000, 0x55));
    ASSERT_TRUE(b.s->Push(jpeg).first);
    more.push_back(b.viewer);
    for (const auto& v : more) {
        ASSERT_TRUE(v->WaitFor([](auto& got) {
            for (const auto& g : got)
                if (g.p->typeId == flvcheck::kTagVideo && !g.p->sequenceHeader) return true;
            return false;
        }));
    }
    // Every viewer holds the same packet, whose frame bytes are views into
    // the camera's own payload.
    liveengine::hub::PacketPtr frame;
    for (const auto& g : b.viewer->Packets())
        if (g.p->typeId == flvcheck::kTagVideo && !g.p->sequenceHeader) frame = g.p;
    ASSERT_TRUE(frame);
    bool viewsCamera = false;
    // A published frame is a list of pieces. It is enough that one of them points into the
    // camera's buffer, since others, such as tag headers, may lie elsewhere.
    for (const auto& piece : frame->pieces) viewsCamera |= piece.data >= begin && piece.data < end;
    EXPECT_TRUE(viewsCamera);
    // The test holds one reference, so a count above 1 means the published frame holds another.
    // Without it the views would dangle once the camera lets go of its packet.
    EXPECT_GT(key.use_count(), 1) << "the published frame keeps the camera's packet, not a copy";
    for (const auto& v : more) {
        for (const auto& g : v->Packets()) {
            if (g.p->typeId == flvcheck::kTagVideo && !g.p->sequenceHeader) {
                EXPECT_EQ(g.p.get(), frame.get());
            }
        }
    }
    for (const auto& s : subs) {
        Picture got;
        ASSERT_EQ(s->Frame().RecvFor(30s, got), RecvStatus::Ok);
        EXPECT_EQ(got.data, jpeg->Payload.data());
        EXPECT_EQ(got.owner.get(), jpeg.get()) << "kept alive by the camera's packet itself";
    }
}

TEST(Push, WritePacketOfAnUnknownIdIsNoError) {
    auto engine = std::make_shared<liveengine::Engine>(liveengine::Config{}, logs::DefaultLog());
    SessionGroup g(engine);
    EXPECT_TRUE(g.WritePacket("nobody", VideoPacket(H264Clip(), 0)).ok());
    auto s = g.CreateSession("dev", "path1").value();
    // Seven bytes are below the minimum of 8 that ParseAAC demands, so WritePacket must hand the
    // session's error back to the caller.
    Bytes bad(7, 0xff);
    ASSERT_TRUE(g.WritePacket("dev", VideoPacket(H264Clip(), 0)).ok());
    EXPECT_FALSE(g.WritePacket("dev", Packet(kFormatAac, false, kCameraEpochMs, bad)).ok());
}

TEST(Record, ReplayLoopsTheClipWithGrowingTimestamps) {
    Bench b;
    const Clip& c = H264Clip();
    auto live = Interleaved(c, 0, 25);
    b.s->StopRecord();
    EXPECT_FALSE(b.s->IsRecording()) << "StopRecord when idle changes nothing";
    b.s->StartRecord();
    EXPECT_TRUE(b.s->IsRecording());
    size_t i = 0;
    // Stops one packet short, because the last one is needed after StopRecord to close the
    // recording.
    for (; i + 1 < live.size(); ++i) ASSERT_TRUE(b.s->Push(live[i]).first);
    b.s->StopRecord();
    EXPECT_FALSE(b.s->IsRecording());
    ASSERT_TRUE(b.s->Push(live[i]).first) << "the packet that ends the recording";
    const auto recorded = b.s->GetRecord();
    // StopRecord lets one more packet in: i packets before it and the closing one after it make i
    // + 1. Recorded times count from the start of the clip, not from the camera's epoch.
    ASSERT_EQ(recorded.size(), i + 1);
    EXPECT_EQ(recorded.back().Timestamp, static_cast<int64_t>(live[i]->Timestamp - kCameraEpochMs))
        << "the closing packet keeps the time line";
    // A second StopRecord with nothing running must leave the finished recording as it is.
    b.s->StopRecord();
    EXPECT_EQ(b.s->GetRecord().size(), i + 1);

    const size_t liveVideo = 25;
    ASSERT_TRUE(b.waitCount(flvcheck::kTagVideo, liveVideo));
    // Replay blocks and loops until it is stopped, so it needs its own thread, and ReplayStop has
    // to come before the join.
    std::thread replay([&] { b.s->Replay(); });
    ASSERT_TRUE(waitUntil([&] { return b.s->IsReplaying(); }, 30s));
    EXPECT_FALSE(b.s->Push(live.back()).first) << "live packets drop while replaying";
    // Into the second loop.
    ASSERT_TRUE(b.waitCount(flvcheck::kTagVideo, 2 * liveVideo + 3, 60s));
    b.s->ReplayStop();
    replay.join();
    EXPECT_FALSE(b.s->IsReplaying());
    auto r = b.report();
    EXPECT_TRUE(r.problems.empty()) << flvcheck::summary(r);
    // One key frame from the live part and one from each of the two loops reached give 3.
    EXPECT_GE(r.keyFrames, 3) << "live, then each loop from its key frame";
    uint32_t last = 0;
    for (const auto& g : b.viewer->Packets()) {
        if (g.p->typeId != flvcheck::kTagVideo) continue;
        EXPECT_GE(g.ts, last);
        last = g.ts;
    }
    // Live and the first loop last about a second each, so frames of the second loop lie past 2000
    // ms. Restarted timestamps would stay below that.
    EXPECT_GT(last, 2000u) << "timestamps grow from loop to loop";
    // Frame 30 is a P-frame, so being accepted shows that the session is still started and needs
    // no new key frame after a replay.
    ASSERT_TRUE(b.s->Push(VideoPacket(c, 30)).first) << "live flows again";
}

TEST(Record, AnEmptyReplayReturnsAndLiveFlows) {
    Bench b;
    // Called on the test's own thread: with nothing recorded, Replay must return by itself, or the
    // test would hang here.
    b.s->Replay();
    EXPECT_FALSE(b.s->IsReplaying());
    EXPECT_TRUE(b.s->Push(VideoPacket(H264Clip(), 0)).first);
}

TEST(Record, ReplayEndsWithTheSession) {
    Bench b;
    b.s->StartRecord();
    for (const auto& p : Interleaved(H264Clip(), 0, 25)) ASSERT_TRUE(b.s->Push(p).first);
    b.s->StopRecord();
    std::thread replay([&] { b.s->Replay(); });
    ASSERT_TRUE(waitUntil([&] { return b.s->IsReplaying(); }, 30s));
    // Nobody calls ReplayStop here. Close alone has to end the loop, or the join below would not
    // return.
    b.s->Close();
    replay.join();
    // Even a key frame can't start a closed session again.
    EXPECT_FALSE(b.s->Push(VideoPacket(H264Clip(), 0)).first);
    EXPECT_TRUE(b.s->PushNoIFrame(VideoPacket(H264Clip(), 0)).ok()) << "a closed session drops";
}

TEST(Record, TheCapsEndARecordingWithOneLine) {
    testsupport::LogCapture logs;
    struct Case {
        const char* name;
        // Each case makes one cap tight and the other loose: 20000 bytes with 300 seconds, then 64
        // MiB with 0 seconds.
        int64_t bytes, sec;
    } cases[] = {{"bytes", 20000, 300}, {"time", 64 << 20, 0}};
    for (const auto& k : cases) {
        Bench b({WithRecordLimits(k.bytes, k.sec)});
        b.s->StartRecord();
        // No StopRecord follows, so the cap itself must end the recording. The pushes after that
        // still report started, because live media is not affected.
        for (const auto& p : Interleaved(H264Clip(), 0, 50)) ASSERT_TRUE(b.s->Push(p).first);
        EXPECT_FALSE(b.s->IsRecording()) << k.name;
        auto rec = b.s->GetRecord();
        int64_t bytes = 0;
        for (const auto& p : rec) bytes += static_cast<int64_t>(p.Payload.size);
        EXPECT_LE(bytes, k.bytes) << k.name;
        // With a cap of 0 seconds, packets later than time 0 must not be in the recording.
        for (const auto& p : rec) EXPECT_LE(p.Timestamp, k.sec * 1000) << k.name;
    }
    // One line for each of the two sessions, although many packets arrive after the cap is
    // reached.
    EXPECT_EQ(logs.Count("record limit reached"), 2);
}

}  // namespace
}  // namespace pellwin::qorvlivesrv
