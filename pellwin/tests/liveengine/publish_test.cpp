// In-process publish sessions into the hub: camera Annex B and raw AAC to
// FLV tags that FFmpeg's decoders take back, zero copy, parameter sets that
// change, bad access units, silent audio, and two feeding threads.
#include "liveengine/publish/insession.h"

#include <gtest/gtest.h>

#include <thread>

#include "fake_media/media_check.h"
#include "inproc.h"
#include "liveengine/publish/aac.h"
#include "liveengine/publish/annexb.h"
#include "support/log_capture.h"

namespace pellwin::liveengine::publish {
namespace {

using testing::CameraMedia;
using testing::Keeper;
using testing::MakeCameraMedia;

hub::SharedBytes share(const Bytes& b) { return hub::SharedBytes::Own(b); }

Bytes annexB(std::initializer_list<Bytes> units) {
    Bytes out;
    for (const auto& u : units) {
        out.insert(out.end(), {0, 0, 0, 1});
        Append(out, u);
    }
    return out;
}

struct Session {
    explicit Session(SilentAudio silent = {}, const std::string& name = "x") {
        hub = std::make_shared<hub::Hub>(logs::DefaultLog(), hub::Hooks{});
        viewer = std::make_shared<Keeper>();
        // Subscribed before Start, so the viewer gets the stream from its first tag.
        hub->Subscribe(name, viewer);
        s = std::make_shared<InSession>(name, 1, hub, silent);
        s->SetVideoInput(VideoInput::AnnexB);
        EXPECT_TRUE(s->Start().ok());
    }
    // Stop may already have run in the test body, so it has to bear a second call.
    ~Session() { s->Stop(); }
    // Frames at 25 fps from `from` ms, AAC beside them when `audio`.
    void feed(const CameraMedia& m, bool audio, int payload = kPayloadH264, int64_t from = 1000) {
        size_t a = 0;
        for (size_t i = 0; i < m.video.size(); ++i) {
            const int64_t ts = from + static_cast<int64_t>(i) * 40;
            s->FeedAvPacket(payload, ts, 0, share(m.video[i]));
            // The index a becomes milliseconds by integer division: 1 gives 23 and 2 gives 46. The
            // condition lets audio run up to 40 ms ahead of the video frame just fed, so the first
            // video frame brings audio frames 0 and 1, and frame 2 waits for the next.
            while (audio && a < m.aac.size() && static_cast<int64_t>(a) * 1024 * 1000 / 44100 <= ts - from + 40)
                s->FeedAvPacket(kPayloadAac, from + static_cast<int64_t>(a) * 1024 * 1000 / 44100, 0, share(m.aac[a++]));
        }
    }
    std::shared_ptr<hub::Hub> hub;
    std::shared_ptr<Keeper> viewer;
    std::shared_ptr<InSession> s;
};

// Reads back what the viewer received, not what was fed, so decoding these units tests the whole
// path. A failed extraction is reported here and does not stop the test.
std::vector<Bytes> annexBOf(const Keeper& k) {
    std::vector<Bytes> units;
    std::string error;
    EXPECT_TRUE(flvcheck::extractAnnexB(k.Flv(), units, error)) << error;
    return units;
}

TEST(InSession, H264AndAacBecomeTagsFfmpegDecodes) {
    auto m = MakeCameraMedia(50);
    ASSERT_EQ(m.video.size(), 50u);
    Session x;
    x.s->FeedAudioSpecificConfig(m.asc);
    x.feed(m, true);
    auto r = flvcheck::check(x.viewer->Flv());
    EXPECT_TRUE(r.problems.empty()) << flvcheck::summary(r);
    EXPECT_EQ(r.videoCodec, 7);
    EXPECT_TRUE(r.avcRecord);
    EXPECT_EQ(r.videoSequenceHeaders, 1);
    EXPECT_EQ(r.audioFormat, 10);
    EXPECT_EQ(r.audioSequenceHeaders, 1);
    EXPECT_TRUE(r.metadata);
    EXPECT_EQ(r.videoFrames, 50);

    auto units = annexBOf(*x.viewer);
    EXPECT_EQ(fake_media::decodeH264Pictures(units), 50);
    std::vector<Bytes> adts;
    std::string error;
    ASSERT_TRUE(flvcheck::extractAdts(x.viewer->Flv(), adts, error)) << error;
    EXPECT_FALSE(fake_media::decodeAac(adts).empty());

    // Tags: the AAC header is 0xAF 0x00 + ASC, frames 0xAF 0x01; video has
    // composition time 0 and no parameter sets or delimiters in-band.
    bool sawHeader = false;
    for (const auto& g : x.viewer->Packets()) {
        Bytes b = g.p->Flat();
        if (g.p->typeId == hub::kTypeAudio) {
            ASSERT_GE(b.size(), 2u);
            EXPECT_EQ(b[0], 0xAF);
            if (b[1] == 0) {
                sawHeader = true;
                EXPECT_EQ(Bytes(b.begin() + 2, b.end()), m.asc);
            }
        }
        if (g.p->typeId == hub::kTypeVideo && b[1] == 1) {
            EXPECT_EQ(b[2] | b[3] | b[4], 0);
            // The first five bytes are the tag's own header. Then each NAL unit has a four-byte
            // big-endian length: 0, 0, 1, 2 is 258, and at moves on by 4 + 258. The loop condition
            // ensures that the type byte at index at + 4 exists; its low five bits are the type,
            // so 0x67 gives 7.
            for (size_t at = 5; at + 4 < b.size();) {
                size_t len = size_t{b[at]} << 24 | size_t{b[at + 1]} << 16 | size_t{b[at + 2]} << 8 | b[at + 3];
                int type = b[at + 4] & 0x1F;
                EXPECT_TRUE(type != 7 && type != 8 && type != 9) << "NAL type " << type << " in-band";
                at += 4 + len;
            }
        }
    }
    EXPECT_TRUE(sawHeader);
    auto stat = x.hub->Stat("x");
    ASSERT_TRUE(stat && stat->Pub);
    EXPECT_EQ(stat->Pub->VideoCodec, "h264");
    // The test gives the session no picture size; it has to come from the stream's own parameter
    // sets.
    EXPECT_EQ(stat->Pub->VideoWidth, 320);
    EXPECT_EQ(stat->Pub->VideoHeight, 240);
}

TEST(InSession, FramesAreViewsIntoTheCamerasBuffer) {
    auto m = MakeCameraMedia(2);
    Session x;
    x.s->FeedAudioSpecificConfig(m.asc);
    auto video = share(m.video[1]);
    auto audio = share(m.aac[0]);
    // The key frame has to go first, or the P-frame under test would be dropped. It gets a buffer
    // of its own, which the loop below does not look for.
    x.s->FeedAvPacket(kPayloadH264, 0, 0, share(m.video[0]));
    x.s->FeedAvPacket(kPayloadH264, 40, 0, video);
    x.s->FeedAvPacket(kPayloadAac, 40, 0, audio);
    auto inside = [](const hub::Piece& p, const hub::SharedBytes& b) {
        return p.data >= b.data && p.data + p.size <= b.data + b.size;
    };
    int viewed = 0;
    for (const auto& g : x.viewer->Packets()) {
        // keep names the buffer a message holds alive, so comparing it with the two owners finds
        // the messages made from them. Messages that match neither, such as those of the first
        // frame, are passed over.
        const hub::SharedBytes* from = g.p->keep == video.owner ? &video : g.p->keep == audio.owner ? &audio : nullptr;
        if (!from) continue;
        for (const auto& piece : g.p->pieces)
            if (inside(piece, *from)) ++viewed;
        // Only the small headers are the engine's own bytes.
        EXPECT_LE(g.p->body.size(), 5u + 4u * g.p->pieces.size());
    }
    EXPECT_GE(viewed, 2);
    // The shared message keeps the camera's buffer alive past the caller.
    EXPECT_GE(video.owner.use_count(), 2);
}

TEST(InSession, H265BecomesCodec12WithItsRecord) {
    auto m = MakeCameraMedia(30, fake_media::VideoCodec::H265, false);
    ASSERT_EQ(m.video.size(), 30u);
    Session x;
    x.feed(m, false, kPayloadH265);
    auto r = flvcheck::check(x.viewer->Flv());
    EXPECT_TRUE(r.problems.empty()) << flvcheck::summary(r);
    // 12 is the codec number in common use for HEVC in FLV, beside 7 for AVC.
    EXPECT_EQ(r.videoCodec, 12);
    EXPECT_TRUE(r.hevcRecord);
    EXPECT_EQ(r.videoFrames, 30);
    EXPECT_EQ(fake_media::decodeH265Pictures(annexBOf(*x.viewer)), 30);
    EXPECT_EQ(x.hub->Stat("x")->Pub->VideoCodec, "hevc");
}

TEST(InSession, ChangedParameterSetsBringANewSequenceHeader) {
    fake_media::VideoSettings a, b;
    b.width = 176;
    b.height = 144;
    auto frames = fake_media::makeSizeChange(a, 25, b, 25);
    ASSERT_EQ(frames.size(), 50u);
    Session x;
    CameraMedia m;
    m.video = frames;
    x.feed(m, false);
    auto f = x.viewer->Flv();
    auto r = flvcheck::check(f);
    EXPECT_TRUE(r.problems.empty()) << flvcheck::summary(r);
    EXPECT_EQ(r.videoSequenceHeaders, 2);
    // The new header comes right before the next key frame.
    for (size_t i = 0; i + 1 < f.tags.size(); ++i) {
        const auto& t = f.tags[i];
        // A data[1] of 0 marks a sequence header, and i > 3 leaves out the one that opens the
        // stream. A metadata tag after the new header has no frame type to look at; for other tags
        // the upper four bits must be 1, a key frame: 0x17 >> 4 is 1.
        if (t.type == flvcheck::kTagVideo && t.data[1] == 0 && i > 3) {
            const auto& next = f.tags[i + 1];
            if (next.type == flvcheck::kTagScript) continue;
            EXPECT_EQ(next.data[0] >> 4, 1);
        }
    }
    EXPECT_EQ(fake_media::decodeH264Pictures(annexBOf(*x.viewer)), 50);
    // The hub's figures follow the newest parameter sets, so the first size is gone.
    EXPECT_EQ(x.hub->Stat("x")->Pub->VideoWidth, 176);
}

// Splits the first key frame of the fake media into its NAL units.
struct Units {
    // sps and pps are bare NAL units and go through annexB before they are fed. idr already has
    // its start codes, and p is a whole access unit.
    Bytes sps, pps, idr, p;
};
// Needs at least two frames, the first a key frame with its parameter sets in-band.
Units unitsOf(const CameraMedia& m) {
    Units u;
    auto split = SplitAnnexB(m.video[0].data(), m.video[0].size());
    for (const auto& n : split.value()) {
        Bytes b(n.data, n.data + n.size);
        int t = n.data[0] & 0x1F;
        if (t == 7) u.sps = b;
        if (t == 8) u.pps = b;
        // A key frame may come in several slices, so they are joined, each behind its own start
        // code.
        if (t == 5) Append(u.idr, annexB({b}));
    }
    u.p = m.video[1];
    return u;
}

TEST(InSession, BadAccessUnitsAreDroppedAndTheSessionGoesOn) {
    testsupport::LogCapture logs;
    auto m = MakeCameraMedia(3, fake_media::VideoCodec::H264, false);
    Units u = unitsOf(m);
    // Four bytes are the NAL header, profile, constraint flags and level; the fields that give the
    // picture size are cut off.
    Bytes truncatedSps(u.sps.begin(), u.sps.begin() + 4);
    // A baseline SPS whose pic_width_in_mbs_minus1 is 2^20 - 1.
    const Bytes absurdSps{0x67, 0x42, 0xC0, 0x1E, 0xF8, 0x00, 0x00, 0x20, 0x00, 0x01, 0xC8};
    struct Case {
        const char* name;
        Bytes payload;
        bool dropped;
    };
    // 0x85 is NAL type 5 with the top bit set, which H.264 requires to be 0.
    const Case cases[] = {
        {"no start code", Bytes{0x65, 0x88, 0x84, 0x00}, true},
        {"start code at the end", Bytes{0x00, 0x00, 0x00, 0x01}, true},
        {"zero-length NAL units", Bytes{0, 0, 1, 0, 0, 1, 0, 0, 0, 1}, true},
        {"forbidden bit", annexB({Bytes{0x85, 0x00}}), true},
        {"truncated SPS", annexB({truncatedSps, u.pps}), true},
        {"absurd SPS", annexB({absurdSps, u.pps}), true},
        {"empty", Bytes{}, true},
    };
    Session x;
    for (const auto& c : cases) {
        // All cases run through one session, so Dropped keeps rising and each case is measured
        // against the count just before it.
        auto before = x.s->Counts().Dropped;
        x.s->FeedAvPacket(kPayloadH264, 0, 0, share(c.payload));
        EXPECT_EQ(x.s->Counts().Dropped > before, c.dropped) << c.name;
    }
    EXPECT_TRUE(logs.Has("a video packet dropped")) << "no log line";
    // The session still publishes what is sound.
    x.s->FeedAvPacket(kPayloadH264, 0, 0, share(m.video[0]));
    x.s->FeedAvPacket(kPayloadH264, 40, 0, share(m.video[1]));
    auto r = flvcheck::check(x.viewer->Flv());
    EXPECT_TRUE(r.problems.empty()) << flvcheck::summary(r);
    EXPECT_EQ(r.videoFrames, 2);
}

TEST(InSession, AKeyFrameBeforeItsSetsWaitsForThem) {
    auto m = MakeCameraMedia(3, fake_media::VideoCodec::H264, false);
    Units u = unitsOf(m);
    Session x;
    x.s->FeedAvPacket(kPayloadH264, 0, 0, share(m.video[1]));  // a P-frame before anything: dropped
    x.s->FeedAvPacket(kPayloadH264, 0, 0, share(u.idr));        // the key frame without its sets: held
    x.s->FeedAvPacket(kPayloadH264, 40, 0, share(m.video[1]));  // follows it in the hold
    EXPECT_EQ(flvcheck::check(x.viewer->Flv()).videoFrames, 0);
    x.s->FeedAvPacket(kPayloadH264, 80, 0, share(annexB({u.sps, u.pps})));  // only the sets
    auto r = flvcheck::check(x.viewer->Flv());
    EXPECT_TRUE(r.problems.empty()) << flvcheck::summary(r);
    EXPECT_EQ(r.videoSequenceHeaders, 1);
    // The sets release the hold: the key frame and the P-frame behind it go out, while the packet
    // with just the sets is not a frame of its own. The drop counted below is the opening P-frame;
    // held packets do not count as dropped.
    EXPECT_EQ(r.videoFrames, 2);
    EXPECT_EQ(fake_media::decodeH264Pictures(annexBOf(*x.viewer)), 2);
    EXPECT_EQ(x.s->Counts().Dropped, 1u);
}

TEST(InSession, PayloadTypesThreeAndUnknown) {
    testsupport::LogCapture logs;
    Session x;
    x.s->FeedAvPacket(kPayloadTaken, 0, 0, share(Bytes{1, 2, 3}));
    x.s->FeedAvPacket(kPayloadTaken, 40, 0, share(Bytes{1, 2, 3}));
    x.s->FeedAvPacket(55, 0, 0, share(Bytes{1}));
    x.s->FeedAvPacket(55, 40, 0, share(Bytes{1}));
    // The two types are counted apart: kPayloadTaken goes to Other, 55 to Dropped. The second 55
    // is counted too but adds no log line, so a camera that keeps sending it does not flood the
    // log.
    auto c = x.s->Counts();
    EXPECT_EQ(c.Other, 2u);
    EXPECT_EQ(c.Dropped, 2u);
    EXPECT_TRUE(x.viewer->Packets().empty());
    EXPECT_EQ(logs.Count("unknown payload type"), 1);
}

TEST(InSession, AudioConfigurationErrors) {
    testsupport::LogCapture logs;
    Session x;
    x.s->FeedAvPacket(kPayloadAac, 0, 0, share(Bytes{0x21, 0x10}));  // before any ASC
    // 0x12 0x40, read as five, four and four bits, is object type 2, rate index 4 and channel
    // configuration 8.
    for (const Bytes& asc : {Bytes{0x12}, Bytes{0x07, 0x88}, Bytes{0x17, 0x88}, Bytes{0x12, 0x40}}) {
        x.s->FeedAudioSpecificConfig(asc);  // short, no object type, reserved rate, 8 channels
    }
    // The early frame and the four configurations: a refused configuration counts like a refused
    // packet.
    EXPECT_EQ(x.s->Counts().Dropped, 5u);
    EXPECT_TRUE(logs.Has("audio configuration dropped"));
    EXPECT_TRUE(x.viewer->Packets().empty());
}

// Puts a seven-byte ADTS header on a raw frame so that the decoder can take it. The length
// includes the header and is 13 bits spread over three bytes: 300 is split into 0, 37 and 4, the
// last in the top three bits of its byte. A raw frame may therefore have at most 8184 bytes.
Bytes adts(const Bytes& raw) {
    size_t len = raw.size() + 7;
    // AAC-LC, 44.1 kHz, mono.
    Bytes f{0xFF, 0xF1, 0x50, static_cast<uint8_t>(0x40 | len >> 11), static_cast<uint8_t>(len >> 3),
            static_cast<uint8_t>((len & 7) << 5 | 0x1F), 0xFC};
    Append(f, raw);
    return f;
}

TEST(SilentAudio, TheConstantFrameDecodesToZeros) {
    auto info = ParseAudioSpecificConfig(SilentAacConfig());
    ASSERT_TRUE(info.ok());
    EXPECT_EQ(info.value().objectType, 2u);
    EXPECT_EQ(info.value().sampleRate, kSilentRate);
    EXPECT_EQ(info.value().channels, 1u);
    std::vector<Bytes> frames(8, adts(SilentAacFrame()));
    auto samples = fake_media::decodeAac(frames);
    // Checked before the loop, which would pass on an empty result.
    ASSERT_EQ(samples.size(), 8u * kSilentSamples);
    for (auto s : samples) ASSERT_EQ(s, 0);
}

TEST(SilentAudio, AVideoOnlyStreamGainsSilenceAfterTheWait) {
    testsupport::LogCapture logs;
    // Audio is made although the feed leaves it out: the end of the test needs a real
    // configuration and real frames.
    auto m = MakeCameraMedia(100, fake_media::VideoCodec::H264, true);
    Session x(SilentAudio{true, 2000});
    CameraMedia videoOnly = m;
    x.feed(videoOnly, false);
    auto f = x.viewer->Flv();
    auto r = flvcheck::check(f);
    EXPECT_TRUE(r.problems.empty()) << flvcheck::summary(r);
    EXPECT_EQ(r.audioSequenceHeaders, 1);
    EXPECT_EQ(r.videoFrames, 100);
    // Silence along the video clock: 4 s of video, one frame every 1024
    // samples from its start.
    EXPECT_NEAR(r.audioFrames, 3960 * 44100 / 1024 / 1000 + 1, 2);
    // The viewer starts at the key frame; a silent frame beside it may go
    // before.
    EXPECT_NEAR(static_cast<double>(x.s->Counts().Silent), r.audioFrames, 1);
    // Nothing was seen before the wait was decided: the first tags carry
    // both configurations.
    bool audioFirst = false;
    for (const auto& t : f.tags) {
        if (t.type == flvcheck::kTagAudio) audioFirst = true;
        // A data[1] of 1 is coded picture data; the AVC header before it has 0 and does not end
        // the search.
        if (t.type == flvcheck::kTagVideo && t.data[1] == 1) {
            EXPECT_TRUE(audioFirst) << "a frame went out before the audio configuration";
            break;
        }
    }
    // Real audio later is dropped with one line.
    x.s->FeedAudioSpecificConfig(m.asc);
    x.s->FeedAvPacket(kPayloadAac, 6000, 0, share(m.aac[0]));
    x.s->FeedAvPacket(kPayloadAac, 6023, 0, share(m.aac[1]));
    EXPECT_EQ(logs.Count("real audio after silent audio began"), 1);
    // The real configuration must not be passed on, or the viewer would get a second sequence
    // header in the middle of the silent track.
    EXPECT_EQ(flvcheck::check(x.viewer->Flv()).audioSequenceHeaders, 1);
    std::vector<Bytes> frames;
    std::string error;
    ASSERT_TRUE(flvcheck::extractAdts(x.viewer->Flv(), frames, error)) << error;
    auto samples = fake_media::decodeAac(frames);
    ASSERT_FALSE(samples.empty());
    for (auto s : samples) ASSERT_EQ(s, 0);
}

TEST(SilentAudio, AStreamWithAudioNeverGetsSilence) {
    auto m = MakeCameraMedia(100);
    Session x(SilentAudio{true, 2000});
    x.s->FeedAudioSpecificConfig(m.asc);
    x.feed(m, true);
    EXPECT_EQ(x.s->Counts().Silent, 0u);
    auto r = flvcheck::check(x.viewer->Flv());
    EXPECT_TRUE(r.problems.empty()) << flvcheck::summary(r);
    EXPECT_EQ(r.audioSequenceHeaders, 1);
    // 4 s at 44.1 kHz is about 172 frames of 1024 samples, so 150 leaves some room.
    EXPECT_GT(r.audioFrames, 150);
}

TEST(SilentAudio, ANonPositiveWaitIsTenSeconds) {
    auto m = MakeCameraMedia(25, fake_media::VideoCodec::H264, false);
    Session x(SilentAudio{true, 0});
    // Video timestamps 9.6 s long: nothing yet.
    for (int i = 0; i < 240; ++i) x.s->FeedAvPacket(kPayloadH264, i * 40, 0, share(m.video[i % 25]));
    // Not even the video goes out: tags wait until it is settled whether silence is needed.
    EXPECT_TRUE(x.viewer->Packets().empty());
    // These run from 9600 to 10360 ms and reach 10000 at i = 250. The 25 pictures are reused, so
    // each round begins at the key frame again.
    for (int i = 240; i < 260; ++i) x.s->FeedAvPacket(kPayloadH264, i * 40, 0, share(m.video[i % 25]));
    EXPECT_GT(x.s->Counts().Silent, 0u);
    EXPECT_EQ(flvcheck::check(x.viewer->Flv()).audioSequenceHeaders, 1);
}

TEST(InSession, TwoFeedingThreadsKeepEachKindInOrder) {
    auto m = MakeCameraMedia(100);
    Session x;
    // Set before the threads start; otherwise the first audio frames could come ahead of it and be
    // dropped.
    x.s->FeedAudioSpecificConfig(m.asc);
    std::thread video([&] {
        for (size_t i = 0; i < m.video.size(); ++i)
            x.s->FeedAvPacket(kPayloadH264, static_cast<int64_t>(i) * 40, 0, share(m.video[i]));
    });
    std::thread audio([&] {
        for (size_t i = 0; i < m.aac.size(); ++i)
            x.s->FeedAvPacket(kPayloadAac, static_cast<int64_t>(i) * 1024 * 1000 / 44100, 0, share(m.aac[i]));
    });
    // Both threads must end before the viewer is read, and before m and x, which the lambdas hold
    // by reference, go away.
    video.join();
    audio.join();
    auto f = x.viewer->Flv();
    auto r = flvcheck::check(f);
    // The threads may interleave in many ways, so of the reported problems just those that speak
    // of timestamps fail the test. The counts below show that no frame was lost.
    for (const auto& p : r.problems) EXPECT_EQ(p.find("timestamp"), std::string::npos) << p;
    EXPECT_EQ(r.videoFrames, 100);
    EXPECT_EQ(r.audioFrames, static_cast<int>(m.aac.size()));
    EXPECT_EQ(fake_media::decodeH264Pictures(annexBOf(*x.viewer)), 100);
}

TEST(InSession, StopClosesViewersAndLaterFeedsAreDropped) {
    auto m = MakeCameraMedia(2, fake_media::VideoCodec::H264, false);
    Session x;
    x.s->FeedAvPacket(kPayloadH264, 0, 0, share(m.video[0]));
    x.s->Stop();
    EXPECT_TRUE(x.viewer->Closed());
    // Counted after Stop, so that what Stop itself may send is not mistaken for the packet fed
    // next.
    const auto n = x.viewer->Packets().size();
    x.s->FeedAvPacket(kPayloadH264, 40, 0, share(m.video[1]));
    EXPECT_EQ(x.viewer->Packets().size(), n);
    EXPECT_FALSE(x.hub->Stat("x"));
}

}  // namespace
}  // namespace pellwin::liveengine::publish
